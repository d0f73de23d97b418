#!/usr/bin/env bash
# Builds and runs every test, one step after another; the first failing step stops the run.
#   release       GCC: native unit tests, bridge tests, library shape checks, JVM end-to-end tests
#   native-clang  clang with -march=native (fused multiply-add where the CPU has it): all again,
#                 proving the results do not depend on compiler or CPU
#   debug         AddressSanitizer and UndefinedBehaviorSanitizer: the native tests
#   bench         both benchmarks in their quick mode: they still run (figures are not judged)
set -euo pipefail
cd "$(dirname "$0")"

step() {
    local name=$1 start=$SECONDS
    shift
    echo "=== $name"
    "$@"
    echo "=== $name: done in $((SECONDS - start)) s"
}

preset() {
    tools/setup.sh "$1"
    ctest --preset "$1"
}

step release preset release
step native-clang preset native-clang
step debug preset debug
step bench ./bench.sh --quick
