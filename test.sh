#!/usr/bin/env bash
# Builds and runs every test, one step after another; the first failing step stops the run.
#   release       GCC: native unit tests, bridge tests, library shape checks, JVM end-to-end tests
#   native-clang  clang with -march=native (fused multiply-add where the CPU has it): all again,
#                 proving the results do not depend on compiler or CPU
#   debug         AddressSanitizer and UndefinedBehaviorSanitizer: the native tests, and the JVM
#                 tests in JVMs started with the sanitizer runtimes preloaded
#   fuzz          clang libFuzzer targets, a few seconds each from their seed corpora
#                 (tools/fuzz.sh --long for a longer run)
#   matrix        gcc and clang, -O0 and -O3, with and without -march=native, and the other Debian
#                 architectures under qemu: a differential run against the Java reference in each
#                 one's own JVM (arm64, armhf, i386, s390x; native tests: arm64), the shape check
#                 (all of them); --all-architectures: every architecture with every test of arm64
#   packages      the Debian packages: lintian, then (on CI) apt-get install, run, purge
#   bench         both benchmarks in their quick mode: they still run (figures are not judged)
set -euo pipefail
cd "$(dirname "$0")"

matrix=()
for argument in "$@"; do
    case $argument in
        --all-architectures) matrix=(--all-architectures) ;;
        *) echo "usage: ./test.sh [--all-architectures]" >&2; exit 2 ;;
    esac
done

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
step fuzz tools/fuzz.sh
step matrix tools/matrix.sh "${matrix[@]}"
step packages tools/package-check.sh amd64 arm64
step bench ./bench.sh --quick
