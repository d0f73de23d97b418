#!/usr/bin/env bash
# What CI proves in a fresh root of a release (tools/fresh-root.sh trixie tools/root-checks.sh):
#   1. the README's main command, ./run.sh, with the release's default JDK and compilers;
#   2. the x86-64 cells of the toolchain matrix with the release's GCC and clang (calls per
#      library: $KESTREL_ROOT_MATRIX_CALLS, default 20000), on the default JDK;
#   3. the jvm and blockrun suites on every JDK (17 or later) that the release offers, each
#      built with that JDK and run on it; a JVM that prints any WARNING line
#      (a checked-JNI report, or the restricted-method notice of JDK 24 and later) fails it.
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

# jdk_suites <N>: the jvm and blockrun labels, built and run with JDK N (in build/jdk-<N>, or in
# build/release for the release's default JDK).
jdk_suites() {
    local version=$1 home dir=build/jdk-$1
    home=/usr/lib/jvm/java-$version-openjdk-$(dpkg --print-architecture)
    if [[ $(realpath /usr/lib/jvm/default-java) == "$home" ]]; then
        # The release's default JDK built build/release (run.sh): test that build.
        dir=build/release
    else
        # Only what the two labels run: the libraries, the jars, the test jars and the completion.
        mkdir -p "$dir"
        JAVA_HOME=$home cmake --preset release -B "$dir" >"$dir/configure.log" 2>&1 \
            || { tail -n 20 "$dir/configure.log"; return 1; }
        JAVA_HOME=$home cmake --build "$dir" --target kestrel-jvm-tests kestrel-jvm-variant-tests \
            kestrel-blockrun-tests kestrel-blockrun-variant blockrun-completion >"$dir/build.log" 2>&1 \
            || { tail -n 30 "$dir/build.log"; return 1; }
    fi
    if ! JAVA_HOME=$home ctest --test-dir "$dir" -L '^(jvm|blockrun)$' -j "$jobs" -V >"$dir/suites.log" 2>&1; then
        tail -n 80 "$dir/suites.log"
        return 1
    fi
    # The suites fail on a JVM's warning themselves; this catches any that escaped them.
    if grep -n 'WARNING' "$dir/suites.log"; then
        echo "JDK $version: a JVM printed a warning (the lines above; the whole run in $dir/suites.log)"
        return 1
    fi
    echo "JDK $version ($("$home/bin/java" -version 2>&1 | head -n 1)): $(grep 'tests passed' "$dir/suites.log")"
}

step run.sh ./run.sh
echo "compilers: $(g++ --version | head -n 1); $(clang++ --version | head -n 1)"
step "toolchain matrix, x86-64 cells" \
    env KESTREL_MATRIX_ONLY='^x86_64-' tools/matrix.sh "${KESTREL_ROOT_MATRIX_CALLS:-20000}"
# The default JDK first: build/release runs the java on PATH, which the newer JDKs take over.
default=$(realpath /usr/lib/jvm/default-java | sed -E 's/.*java-([0-9]+)-openjdk.*/\1/')
step "jvm and blockrun suites on JDK $default" jdk_suites "$default"
step jdks tools/setup.sh jdks
for package in $(dpkg-query -W -f='${Package} ${Status}\n' 'openjdk-*-jdk-headless' 2>/dev/null \
                 | awk '$NF == "installed" {print $1}' | sort -t- -k2,2n); do
    version=$(cut -d- -f2 <<<"$package")
    ((version == default)) || step "jvm and blockrun suites on JDK $version" jdk_suites "$version"
done
