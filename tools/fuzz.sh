#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every fuzz target for a bounded time, starting from its committed seed corpus.
#   tools/fuzz.sh                  each target for FUZZ_SECONDS seconds (default 10), as CI does
#   tools/fuzz.sh --long           each target for 600 seconds
#   FUZZ_SECONDS=3600 tools/fuzz.sh
# New inputs that reach new code go to build/fuzz/corpus/<target>/, crashing inputs to
# build/fuzz/artifacts/<target>/; rerun one with build/fuzz/tests/fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-10}
if [[ ${1:-} == --long ]]; then
    seconds=${FUZZ_SECONDS:-600}
elif [[ $# -gt 0 ]]; then
    echo "usage: tools/fuzz.sh [--long]   (FUZZ_SECONDS=<n> sets the time per target)" >&2
    exit 2
fi

tools/setup.sh fuzz

targets=(ucb_entry_fuzz ucb_bridge_fuzz model_fuzz)
for target in "${targets[@]}"; do
    corpus=build/fuzz/corpus/$target
    artifacts=build/fuzz/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    echo "--- $target: $seconds s"
    # The first folder takes the new inputs; the committed seeds are only read.
    if ! build/fuzz/tests/fuzz/$target -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "$corpus" "tests/fuzz/corpus/$target" \
            >"build/fuzz/$target.log" 2>&1; then
        tail -n 60 "build/fuzz/$target.log"
        echo "$target FAILED: the input that broke it is in $artifacts/" >&2
        exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units' "build/fuzz/$target.log"
done
