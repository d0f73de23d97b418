#!/usr/bin/env bash
# Builds the libraries and blockrun, runs every block through its worked example in a real
# JVM, then one plotted run per block into out/: <block>.csv and <block>.svg.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh release
blockrun=build/release/bin/blockrun

"$blockrun" --examples

mkdir -p out
run() {
    local block=$1
    shift
    "$blockrun" "$block" "$@" --output-file "out/$block.csv" --plot "out/$block.svg"
    echo "  out/$block.csv  out/$block.svg   blockrun $block $*"
}
echo
echo "One run per block, with its result and plot in out/:"
# Each block with the options of its "demo" line in the catalogue.
while read -r block options; do
    read -ra options <<<"$options"
    run "$block" "${options[@]}" </dev/null
done < <(blocks/catalogue.sh demo)
