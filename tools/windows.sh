#!/usr/bin/env bash
# The Windows x64 build, proven as far as a Linux machine can without a Windows JVM:
#   build:        the preset windows-x64 (mingw-w64 cross build into build/windows-x64): the
#                 DLLs, the shape probes and the differential driver; with --all, everything;
#   shape:        each DLL's exports (against its Java class and the Linux release build's
#                 library), entry point, TLS, imports and code, and the probes it must refuse;
#   differential: tests/differential's driver, built into the Linux release build and into the
#                 DLLs' build, run with the same seed and count (on Linux, and under wine), its
#                 per-library digests compared bit for bit;
#   native:       with --all, the native test suites under wine;
#   zip:          the Windows package built twice, in two build folders, to the same bytes.
# wine runs in a private prefix that this script makes and removes, with its server stopped at
# the end. Needs the release build (build/release, the release step of test.sh).
# Usage: tools/windows.sh [--all] [calls per library, default 100000]   (seed: KESTREL_WINDOWS_SEED)
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
if [[ ${1:-} == --all ]]; then
    all=1
    shift
fi
calls=${1:-100000}
seed=${KESTREL_WINDOWS_SEED:-1}
build=build/windows-x64
release=build/release
if [[ ! -x $release/tests/differential/differential_run ]]; then
    cmake --build "$release" --target differential_run
fi

# mingw-w64 and wine first: the server below is wine's.
tools/setup.sh --packages-only windows-x64
WINEPREFIX=$(mktemp -d /tmp/kestrel-wine.XXXXXX)/prefix
export WINEPREFIX
stop_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$(dirname "$WINEPREFIX")"
}
trap stop_wine EXIT
# One server for the whole step, until stop_wine (see tools/wine-run).
mkdir -p "$WINEPREFIX"
wineserver -p

# The test programs run in this script's prefix (WINEPREFIX), not the build tree's.
cmake --preset windows-x64 -DKESTREL_REFERENCE_BUILD="$PWD/$release" >/dev/null
if ((all)); then
    cmake --build --preset windows-x64
else
    cmake --build --preset windows-x64 --target windows-checks
fi

ctest --preset windows-x64 -L shape --output-on-failure
if ((all)); then
    ctest --preset windows-x64 -L native --output-on-failure
fi

echo "differential: $calls calls per library, seed $seed; Linux (release build) and Windows (under wine)"
linux=$("$release/tests/differential/differential_run" "$seed" "$calls")
windows=$(tools/wine-run "$build/bin/differential_run.exe" "$seed" "$calls" | tr -d '\r')
paste <(echo "$linux") <(echo "$windows") | awk '{printf "  %-10s %s  %s  %s\n", $1, $2, $4, ($1 == $3 && $2 == $4) ? "same" : "DIFFERENT"}'
if [[ $linux != "$windows" ]]; then
    echo "differential: the Windows DLLs compute other bits than the Linux libraries" >&2
    exit 1
fi

# The zip from a second build folder must have the same bytes.
again=build/windows-x64-again
# quietly <command>...: its output only if it fails (ninja prints a failed command's on stdout).
quietly() {
    local output
    output=$("$@" 2>&1) || { echo "$output" >&2; return 1; }
}
quietly cmake -S . -B "$again" --preset windows-x64
quietly cmake --build "$again" --target windows-zip
quietly cmake --build "$build" --target windows-zip
zip=$(cd "$build" && ls kestrel-native-blocks-*-windows-x64.zip)
sha256sum "$build/$zip" "$again/$zip"
if ! cmp -s "$build/$zip" "$again/$zip"; then
    echo "zip: two builds gave different bytes" >&2
    exit 1
fi
unzip -l "$build/$zip"
