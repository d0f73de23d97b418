#!/usr/bin/env bash
# Runs both benchmarks on this machine and prints their tables (a few minutes):
#   native  Google Benchmark: one sample through each library's exports, on a pass-through JNI
#           table; then callgrind's count of instructions per call of every export path
#   JVM     ns per sample from Java, in fresh JVMs, beside the floor and the other baselines,
#           and where the time of one ucbHook call goes
#   start-up  blockrun's short runs and --version beside a bare JVM that prints one line (hyperfine)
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

if $quick; then
    benchmark_args=(--benchmark_min_time=0.001)
    calls=200
    jvm_args=(--quick)
    startup_runs=3
else
    benchmark_args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
    calls=1000
    jvm_args=()
    startup_runs=30
fi

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo
echo "=== native: one sample through each library's exports (Google Benchmark)"
"$build/bench/blocks_benchmark" "${benchmark_args[@]}"

echo
echo "=== native: instructions per call (callgrind)"
bench/count_instructions.sh "$build/bench/instruction_count" "$calls"

echo
echo "=== JVM: one sample from Java"
"$java" -Djava.library.path="$build:$build/bench" \
    -cp "$build/kestrel-host.jar:$build/bench/kestrel-jvm-benchmark.jar" \
    kestrel.bench.JvmBenchmark "${jvm_args[@]}"

echo
echo "=== start-up: blockrun beside a bare JVM"
bench/startup.sh "$build" "$startup_runs"
