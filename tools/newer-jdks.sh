#!/usr/bin/env bash
# Runs a build's JVM suites and blockrun's tests (but its long runs) again on every JDK under
# /usr/lib/jvm that is newer than the build's own and of the same architecture. The tests' JVM is
# then that JDK's (KESTREL_TEST_JAVA_HOME, see tests/CMakeLists.txt), blockrun runs on it too,
# and any JVM line that starts "WARNING:" fails a test, as every checked-JNI report does.
# Usage: tools/newer-jdks.sh [BUILD]   (default: build/release, which must be built)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
# The build's JDK, by the headers it compiled against: /usr/bin/java may since have moved on to
# a newer one (update-alternatives).
own=$(readlink -f "$(dirname "$(sed -n 's/^JAVA_INCLUDE_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")")")

# release_field <jdk> <name>: a field of the JDK's release file, such as JAVA_VERSION="25.0.1".
release_field() {
    sed -n "s/^$2=\"\\(.*\\)\"\$/\\1/p" "$1/release"
}
floor=$(release_field "$own" JAVA_VERSION)
floor=${floor%%.*}
arch=$(release_field "$own" OS_ARCH)

jdks=()
for release in /usr/lib/jvm/*/release; do
    jdk=$(readlink -f "$(dirname "$release")")
    version=$(release_field "$jdk" JAVA_VERSION)
    if [[ -x $jdk/bin/java && $(release_field "$jdk" OS_ARCH) == "$arch" && ${version%%.*} -gt $floor
          && " ${jdks[*]} " != *" $jdk "* ]]; then
        jdks+=("$jdk")
    fi
done
if ((${#jdks[@]} == 0)); then
    echo "No JDK newer than $floor under /usr/lib/jvm: nothing to run."
    exit 0
fi
# The million- and ten-million-sample runs test the CSV and the grid at length, which the build's
# own JDK has run: Java's double arithmetic is the same on every JDK since 17, and they would
# double the time of each pass.
long_runs='^blockrun\.long_(run|log)$'
for jdk in "${jdks[@]}"; do
    echo "--- the jvm and blockrun tests on $jdk ($(release_field "$jdk" JAVA_VERSION))"
    KESTREL_TEST_JAVA_HOME=$jdk ctest --test-dir "$build" -L '^(jvm|blockrun)$' -E "$long_runs" -j2 \
        --output-on-failure
done
