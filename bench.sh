#!/usr/bin/env bash
# Runs both benchmarks on this machine and prints their tables (a few minutes):
#   native  Google Benchmark: one sample through each library's exports, on a pass-through JNI
#           table; then callgrind's count of instructions per call of every export path
#   JVM     ns per sample from Java, in fresh JVMs, beside the floor and the other baselines,
#           and where the time of one ucbHook call goes
#   stream  a million samples through blockrun scaler, file to file, beside a minimal Java
#           program that does the same reading and writing
#   CSV     blockrun's CSV reader beside commons-csv and a readLine floor, on the same file
#   start-up  blockrun's short runs and --version beside a bare JVM that prints one line (hyperfine)
#   sweep   1000 loop runs of 1000 samples over 2 workers and over every core, against the bound
# With --quick every part runs only a few thousand calls in one JVM: that shows the benchmarks
# still work (CI runs it) and its figures mean nothing.
set -euo pipefail
cd "$(dirname "$0")"

quick=false
case ${1:-} in
    --quick) quick=true ;;
    "") ;;
    *) echo "usage: ./bench.sh [--quick]" >&2; exit 2 ;;
esac

tools/setup.sh bench >/dev/null
build=build/bench
java=$(sed -n 's/^Java_JAVA_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")

# The figures of a whole run also go to $figures, with when, where and how they were taken: the
# one place the docs take performance figures from. It is written beside and renamed when the
# run has succeeded, so a failed run leaves the last good figures.
figures=$build/figures.md
command="./bench.sh${1:+ $1}"

benchmarks() {
    if $quick; then
        # Google Benchmark 1.8 (Debian 13) wants the unit of the time; 1.7 (Debian 12) takes a bare
        # number, and refuses the unit.
        min_time=0.001
        usage=$("$build/bench/blocks_benchmark" --help 2>&1 || true)
        [[ $usage == *'<float>s'* ]] && min_time=0.001s
        benchmark_args=("--benchmark_min_time=$min_time")
        calls=200
        jvm_args=(--quick)
        startup_runs=3
        sweep_cases=20 sweep_rounds=1
    else
        benchmark_args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
        calls=1000
        jvm_args=()
        startup_runs=30
        sweep_cases=1000 sweep_rounds=3
    fi

    echo "=== native: one sample through each library's exports (Google Benchmark)"
    "$build/bench/blocks_benchmark" "${benchmark_args[@]}"

    echo
    echo "=== native: instructions per call (callgrind)"
    bench/count_instructions.sh "$build/bench/instruction_count" "$calls"

    echo
    echo "=== JVM: one sample from Java"
    "$java" -Djava.library.path="$build:$build/bench" \
        -cp "$build/kestrel-host.jar:$build/reference/kestrel-reference.jar:$build/bench/kestrel-jvm-benchmark.jar" \
        kestrel.bench.JvmBenchmark "${jvm_args[@]}"

    echo
    echo "=== stream: a CSV file through blockrun scaler, against a minimal Java program"
    # Both turn time,u into time,u,y = 2u; their outputs must be the same bytes. Rounds alternate
    # the two, and each round's ratio is taken on its own, so that a busy machine slows both alike.
    stream=$build/bench/stream
    mkdir -p "$stream"
    baseline=("$java" -cp "$build/bench/kestrel-stream-baseline.jar" kestrel.bench.StreamBaseline)
    if $quick; then rows=10000 rounds=1; else rows=1000000 rounds=5; fi
    "${baseline[@]}" --generate "$rows" "$stream/in.csv"
    now() { date +%s%N; }
    ratios=()
    for ((round = 1; round <= rounds; round++)); do
        start=$(now)
        "${baseline[@]}" "$stream/in.csv" "$stream/baseline.csv"
        middle=$(now)
        "$build/bin/blockrun" scaler --set gain=2 --input-file "$stream/in.csv" --output-file "$stream/blockrun.csv"
        end=$(now)
        cmp -s "$stream/baseline.csv" "$stream/blockrun.csv" || { echo "the outputs differ" >&2; exit 1; }
        ratio=$(awk -v b=$((middle - start)) -v r=$((end - middle)) 'BEGIN { printf "%.2f", r / b }')
        ratios+=("$ratio")
        printf "round %d: %d samples, minimal program %.2f s, blockrun %.2f s, ratio %s\n" "$round" "$rows" \
            "$(awk -v n=$((middle - start)) 'BEGIN { print n / 1e9 }')" "$(awk -v n=$((end - middle)) 'BEGIN { print n / 1e9 }')" "$ratio"
    done
    printf "median ratio %s (target at most 1.5)\n" "$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
    if command -v /usr/bin/time >/dev/null; then
        /usr/bin/time -f "blockrun's peak memory: %M KB" "$build/bin/blockrun" scaler --set gain=2 \
            --input-file "$stream/in.csv" --output-file "$stream/blockrun.csv"
    fi

    echo
    echo "=== CSV: blockrun's reader beside commons-csv, on the same file in one JVM"
    if $quick; then csv_rows=10000 csv_rounds=1; else csv_rows=1000000 csv_rounds=5; fi
    "$java" -cp "$build/bench/kestrel-csv-benchmark.jar:$build/blockrun/kestrel-blockrun.jar:$build/kestrel-host.jar:$(
        sed -n 's/^KESTREL_COMMONS_CSV_JAR:[A-Z]*=//p' "$build/CMakeCache.txt")" \
        kestrel.blockrun.CsvReaders "$csv_rows" "$csv_rounds" "$stream/csv.csv"

    echo
    echo "=== start-up: blockrun beside a bare JVM"
    bench/startup.sh "$build" "$startup_runs"

    echo
    echo "=== sweep: worker processes against 1.1 x the runs' compute time / workers"
    bench/sweep.sh "$build" "$sweep_cases" "$sweep_rounds"
}

{
    echo "# Benchmark figures"
    echo
    echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- machine: $(uname -m), $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "- command: \`$command\`$($quick && echo ' (a smoke run: its figures mean nothing)')"
    echo
    echo '```text'
    benchmarks
    echo '```'
} | tee "$figures.partial"
mv "$figures.partial" "$figures"
echo "bench: the figures are in $figures"
