#!/usr/bin/env bash
# What CI proves in a fresh root of a release (tools/fresh-root.sh trixie tools/root-checks.sh):
#   1. the main command, ./run.sh, with the release's default JDK and compilers;
#   2. the x86-64 cells of the toolchain matrix with the release's GCC and clang (calls per
#      library: $KESTREL_ROOT_MATRIX_CALLS, default 20000), on the default JDK;
#   3. the jvm and blockrun suites, built with the release's default JDK, on it and on every
#      newer JDK that the release offers; a JVM that prints any WARNING line
#      (a checked-JNI report, or the restricted-method notice of JDK 24 and later) fails them.
#      Installing the newer JDKs makes the newest one the java on PATH (update-alternatives).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CTEST_PARALLEL_LEVEL:-$(($(nproc) < 4 ? $(nproc) : 4))}

step() {
    local name=$1 start=$SECONDS
    shift
    echo "=== root: $name"
    "$@"
    echo "=== root: $name: done in $((SECONDS - start)) s"
}

# The jvm and blockrun labels of build/release on its own JDK, the release's default, but for
# blockrun's long runs (the release step's, see tools/newer-jdks.sh); a JVM that prints any
# WARNING line fails them, and this catches any that escaped a test.
default_jdk_suites() {
    local log=build/release/suites.log
    if ! ctest --test-dir build/release -L '^(jvm|blockrun)$' -E '^blockrun\.long_(run|log)$' -j "$jobs" \
            -V >"$log" 2>&1; then
        tail -n 80 "$log"
        return 1
    fi
    if grep -n 'WARNING' "$log"; then
        echo "a JVM printed a warning (the lines above; the whole run in $log)"
        return 1
    fi
    echo "$(java -version 2>&1 | head -n 1): $(grep 'tests passed' "$log")"
}

step run.sh ./run.sh
echo "compilers: $(g++ --version | head -n 1); $(clang++ --version | head -n 1)"
step "toolchain matrix, x86-64 cells" \
    env KESTREL_MATRIX_ONLY='^x86_64-' tools/matrix.sh "${KESTREL_ROOT_MATRIX_CALLS:-20000}"
# The default JDK first: build/release runs the java on PATH, which the newer JDKs take over.
default=$(realpath /usr/lib/jvm/default-java | sed -E 's/.*java-([0-9]+)-openjdk.*/\1/')
step "jvm and blockrun suites on JDK $default" default_jdk_suites
step jdks tools/setup.sh jdks
# The same build's suites on every newer JDK, as an application built once runs on whatever JDK
# the machine has.
step "jvm and blockrun suites on the newer JDKs" tools/newer-jdks.sh build/release
