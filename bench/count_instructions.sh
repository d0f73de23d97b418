#!/usr/bin/env bash
# Instructions per call of every export path, counted by callgrind through the pass-through JNI
# table of direct_jni.hpp. Only instructions executed inside the path's exports (and what they
# call: the JNI functions) are counted (--toggle-collect). Each path runs N and 2N times after
# one set-up call, and the figure is (count(2N) - count(N)) / N, so the first call, lazy symbol
# binding and anything else that happens once drop out.
# Usage: bench/count_instructions.sh <instruction_count program> [N]
set -euo pipefail

program=${1:?usage: count_instructions.sh <instruction_count program> [calls]}
calls=${2:-1000}

# The library's own instructions per call at or below these are the targets: what a plain,
# straight-line bridge, protocol and block take through the same table.
declare -A target=([threeterm]=440 [halfstep]=415 [slopeacc]=427 [lagdiff]=392
                   [scaler]=30 [runsum]=30 [recur]=30)

collected() {  # <path> <exports> <calls>: instructions callgrind collected
    local toggles=() symbol out
    IFS=, read -ra symbols <<<"$2"
    for symbol in "${symbols[@]}"; do toggles+=("--toggle-collect=$symbol"); done
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${toggles[@]}" \
              "$program" "$1" "$3" 2>&1 >/dev/null) || { echo "$out" >&2; return 1; }
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out"
}

printf '\nInstructions per call (callgrind, pass-through JNI table, %d and %d calls)\n' "$calls" $((2 * calls))
printf '%-16s %12s %8s  %s\n' path instructions target ""
while IFS=$'\t' read -r path exports; do
    once=$(collected "$path" "$exports" "$calls")
    twice=$(collected "$path" "$exports" $((2 * calls)))
    per_call=$(( (twice - once + calls / 2) / calls ))
    goal=${target[$path]:-}
    verdict=""
    if [[ -n $goal ]]; then
        if ((per_call <= goal)); then verdict=met; else verdict=missed; fi
        [[ $path == scaler || $path == runsum || $path == recur ]] && verdict="$verdict (about $goal)"
    fi
    printf '%-16s %12d %8s  %s\n' "$path" "$per_call" "${goal:+≤ $goal}" "$verdict"
done < <("$program" --list)
