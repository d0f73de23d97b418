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
    "$blockrun" "$block" "$@" --output-file "out/$block.csv" --plot "out/$block.svg" </dev/null
    echo "  out/$block.csv  out/$block.svg   blockrun $block $*"
}
echo
echo "One run per block, with its result and plot in out/:"
# Each block of the build's list: with these options, or the blocks whose options differ with
# their own.
while read -r block _; do
    case $block in
        threeterm) run threeterm --set Kp=1 --set Ki=0.5 --set Kd=0.05 --stimulus step --stop-time 5 ;;
        halfstep) run halfstep --stimulus sine --period 10 --stop-time 20 ;;
        slopeacc) run slopeacc --start-time 15 --stop-time 25 --step-size 0.25 ;;
        lagdiff) run lagdiff --stop-time 10 ;;
        scaler) run scaler --set gain=2.5 --stimulus sine --period 10 --stop-time 20 ;;
        *) run "$block" --stimulus step --stop-time 20 ;;
    esac
done <build/release/blocks.list
