#!/bin/sh
# Reads the block catalogue (blocks/catalogue.txt) for the shell tools.
#   blocks/catalogue.sh names          the blocks' names, one a line, in catalogue order
#   blocks/catalogue.sh KEY            per block that has KEY: its name and the key's values
#                                      ("threeterm Kestrel.SequentialDataProcessing.DadudUcbPidBlock"
#                                      for class); a key given more than once (param, example,
#                                      expect, next) gives one line each
# e.g. in bash: libraries=($(blocks/catalogue.sh names))
#               declare -A class; while read -r name value; do class[$name]=${value##*.}; done \
#                   < <(blocks/catalogue.sh class)
set -eu
catalogue=${KESTREL_CATALOGUE:-$(dirname "$0")/catalogue.txt}
if [ $# -ne 1 ]; then
    echo "usage: $0 names | KEY" >&2
    exit 2
fi
exec awk -v key="$1" '
    /^[ \t]*(#|$)/ { next }
    $1 == "block" { block = $2; if (key == "names") print block; next }
    key != "names" && $1 == key {
        $1 = ""
        sub(/^[ \t]+/, "")
        print block ($0 == "" ? "" : " " $0)
    }
' "$catalogue"
