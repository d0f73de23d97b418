#!/usr/bin/env bash
# Instructions and heap allocations per call of every export path, through the pass-through JNI
# table of direct_jni.hpp (which allocates nothing itself).
#   instructions  callgrind, counting only what runs inside the path's exports and what they
#                 call, the JNI functions (--toggle-collect)
#   allocations   memcheck's count of malloc, new and the like in the whole process
# Each path runs N and 2N times after one set-up call, and a figure is (count(2N) - count(N)) / N,
# so the first call, lazy symbol binding and anything else that happens once drop out.
# Usage: bench/count_instructions.sh <instruction_count program> [N]
set -euo pipefail

program=${1:?usage: count_instructions.sh <instruction_count program> [calls]}
calls=${2:-1000}

# The library's own instructions per call at or below these targets: what a plain,
# straight-line bridge, protocol and block take through the same table. A model's target is a
# rough one, the same for every model: its few instructions move with the compiler. The
# families come from the build's list of blocks, beside the program's folder.
declare -A target=([threeterm]=440 [halfstep]=415 [slopeacc]=427 [lagdiff]=392)
model_target=30
declare -A family
while read -r name value _; do family[$name]=$value; done <"$(dirname "$program")/../blocks.list"

collected() {  # <path> <exports> <calls>: instructions callgrind collected
    local toggles=() symbol out
    IFS=, read -ra symbols <<<"$2"
    for symbol in "${symbols[@]}"; do toggles+=("--toggle-collect=$symbol"); done
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${toggles[@]}" \
              "$program" "$1" "$3" 2>&1 >/dev/null) || { echo "$out" >&2; return 1; }
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out"
}

allocations() {  # <path> <calls>: heap blocks allocated in the whole run
    local out
    out=$(valgrind --tool=memcheck "$program" "$1" "$2" 2>&1 >/dev/null) || { echo "$out" >&2; return 1; }
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' <<<"$out" | tr -d ,
}

row() {  # <path> <exports>: the path's line of the table
    local path=$1 exports=$2 once twice per_call heap_once heap_twice heap_per_call goal verdict=""
    once=$(collected "$path" "$exports" "$calls")
    twice=$(collected "$path" "$exports" $((2 * calls)))
    per_call=$(( (twice - once + calls / 2) / calls ))
    heap_once=$(allocations "$path" "$calls")
    heap_twice=$(allocations "$path" $((2 * calls)))
    heap_per_call=$(awk -v a="$heap_once" -v b="$heap_twice" -v n="$calls" 'BEGIN { print (b - a) / n }')
    goal=${target[$path]:-}
    [[ ${family[$path]:-} == model ]] && goal=$model_target
    if [[ -n $goal ]]; then
        if ((per_call <= goal)); then verdict=met; else verdict=missed; fi
        [[ ${family[$path]:-} == model ]] && verdict="$verdict (about $goal)"
    fi
    printf '%-16s %12d %8s %-18s %s\n' "$path" "$per_call" "${goal:+≤ $goal}" "${verdict:+ $verdict}" "$heap_per_call"
}

# The paths run in parallel, one per core; their lines are printed in the program's order.
rows=$(mktemp -d)
trap 'rm -rf "$rows"' EXIT
mapfile -t paths < <("$program" --list)
jobs_running=0
for i in "${!paths[@]}"; do
    IFS=$'\t' read -r path exports <<<"${paths[$i]}"
    row "$path" "$exports" >"$rows/$i" &
    if ((++jobs_running >= $(nproc))); then wait -n; ((jobs_running--)); fi
done
wait

printf '\nPer call of each export path (pass-through JNI table; counts of %d and %d calls)\n' "$calls" $((2 * calls))
printf '%-16s %12s %8s %-18s %s\n' path instructions target "" allocations
for i in "${!paths[@]}"; do
    [[ -s $rows/$i ]] || { echo "counting ${paths[$i]%%$'\t'*} failed" >&2; exit 1; }
    cat "$rows/$i"
done
