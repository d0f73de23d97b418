#!/usr/bin/env bash
# Checks blockrun's generated manual page against what blockrun says and does: its sections, every
# option that --help lists, every block, and every exit status that the code returns (blockrun's
# Java and its launcher), and that groff renders it without a warning.
# Usage: tests/man_check.sh <manual page> <blockrun launcher> <source folder> <the build's blocks.list>
set -eu
page=$1 blockrun=$2 source=$3 blocks=$4
failures=0
fail() {
    echo "$page: $*"
    failures=$((failures + 1))
}
# The lines of section $1, up to the next .SH.
section() {
    awk -v name="$1" '/^\.SH / { heading = substr($0, 5); gsub(/"/, "", heading); inside = heading == name; next }
                      inside' "$page"
}

for name in NAME SYNOPSIS DESCRIPTION BLOCKS OPTIONS "THE CSV FORMAT" "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    [[ -n $(section "$name") ]] || fail "no section $name"
done

# Each option as --help lists it: the names at the start of its line.
options=$(section OPTIONS)
for option in $("$blockrun" --help | sed -n 's/^ *\(-[-a-zA-Z]*\)\(, \(--[-a-z]*\)\)\{0,1\}.*/\1 \3/p'); do
    roff=${option//-/\\-}
    grep -qF "\\fB$roff\\fR" <<<"$options" || fail "OPTIONS lacks $option, which --help lists"
done

while read -r block _; do
    section BLOCKS | grep -qx "\.B $block" || fail "BLOCKS lacks $block"
done <"$blocks"

# The statuses the code exits with: what blockrun's main paths return, the broken pipe's, and
# the launcher's own.
statuses=$( { grep -ho 'return [0-9]\+;' "$source"/blockrun/kestrel/blockrun/{BlockRun,Help}.java | tr -dc '0-9\n'
              grep -ho 'STATUS = [0-9]\+' "$source"/blockrun/kestrel/blockrun/WriteFailure.java | tr -dc '0-9\n'
              grep -ho '^ *exit [0-9]\+' "$source"/blockrun/blockrun.in | tr -dc '0-9\n'; } | sort -un)
[[ -n $statuses ]] || fail "found no exit status in the code"
for status in $statuses; do
    section "EXIT STATUS" | grep -qx "\.B $status" || fail "EXIT STATUS lacks $status, which the code returns"
done

if command -v groff >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
    [[ -z $warnings ]] || fail "groff warns: $warnings"
fi

((failures == 0)) || exit 1
echo "the manual page has every section, option, block and exit status"
