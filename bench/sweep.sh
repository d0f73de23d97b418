#!/usr/bin/env bash
# A sweep's speed: CASES loop runs of 1000 samples each (threeterm around runsum), spread over 2
# workers and over every core, against the bound 1.1 × CASES × one run's compute time / workers.
# One run's compute time is that of `blockrun loop ... --metrics` of 1000 samples less that of
# one sample (its start-up). The stricter figure beside it takes instead a case's time in a
# process that runs every case one after another (so warmed up), plus one start-up, which each
# worker pays once and all pay at the same time. Each figure is the median of ROUNDS rounds.
# Usage: bench/sweep.sh BUILD [CASES] [ROUNDS]   (BUILD: a build tree with bin/blockrun)
set -euo pipefail

build=$(cd "${1:?usage: bench/sweep.sh BUILD [CASES] [ROUNDS]}" && pwd)
cases=${2:-1000}
rounds=${3:-3}
blockrun=$build/bin/blockrun
sweep=(loop --controller threeterm --plant runsum --controller-set Kd=0 --param-order host --stop-time 99.9
       --sweep Kp=0.1:1:0.1)
ki=$((cases / 10))

now() { date +%s%N; }
# wall <ki values> <jobs>: the median wall time, in ns, of the sweep.
wall() {
    local times=() start
    for ((round = 1; round <= rounds; round++)); do
        start=$(now)
        "$blockrun" "${sweep[@]}" --sweep "Ki=0.01:$(awk -v n="$1" 'BEGIN { print n / 100 }'):0.01" --jobs "$2" \
            --output-file /dev/null
        times+=($(($(now) - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
seconds() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }

# single <stop time>: the median wall time, in ns, of one loop run with --metrics.
single() {
    local times=() start
    for ((round = 1; round <= rounds; round++)); do
        start=$(now)
        "$blockrun" "${sweep[@]:0:9}" --stop-time "$1" --metrics >/dev/null 2>&1
        times+=($(($(now) - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
alone=$(( $(single 99.9) - $(single 0) ))
printf "one run of 1000 samples: compute time %s ms (beyond its start-up)\n" \
    "$(awk -v n="$alone" 'BEGIN { printf "%.3f", n / 1e6 }')"
one_case=$(wall 1 1)   # 10 cases: a JVM's start-up and next to no computing
serial=$(wall "$ki" 1)
run=$(( (serial - one_case) / (cases - 10) ))
# A short run (--quick) can take less than the start-up's own noise: then there is no figure.
if ((run > 0)); then
    per_case="$(awk -v n="$run" 'BEGIN { printf "%.3f", n / 1e6 }') ms"
else
    run=0 per_case="below this run's noise (too few cases)"
fi
printf "%d cases of 1000 samples: one process %s s, start-up %s s, one run's compute time %s\n" \
    "$cases" "$(seconds "$serial")" "$(seconds "$one_case")" "$per_case"
for jobs in 2 "$(nproc)"; do
    took=$(wall "$ki" "$jobs")
    bound=$(( 11 * cases * alone / (10 * jobs) ))
    strict=$(( 11 * cases * run / (10 * jobs) + one_case ))
    printf "%2d workers: %s s; bound %s s (1.1 x %d runs / %d), ratio %s; warmed-up bound %s s, ratio %s\n" \
        "$jobs" "$(seconds "$took")" "$(seconds "$bound")" "$cases" "$jobs" \
        "$(awk -v t="$took" -v b="$bound" 'BEGIN { printf "%.2f", t / b }')" "$(seconds "$strict")" \
        "$(awk -v t="$took" -v b="$strict" 'BEGIN { printf "%.2f", t / b }')"
done
