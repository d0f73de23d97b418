#!/usr/bin/env bash
# Builds and runs every test, one step after another; the first failing step stops the run.
#   release       GCC: native unit tests, bridge tests, library shape checks, JVM end-to-end tests
#   newer-jdks    the JVM and blockrun tests again on each newer JDK the machine has (none: skipped)
#   bookworm-root, trixie-root
#                 a clean clone in a fresh minimal Debian 12 and Debian 13 root, no LANG: ./run.sh in
#                 both; in Debian 13 also the JVM and blockrun suites on OpenJDK 21 and 25 and the
#                 x86-64 matrix cells with GCC 14 and clang 19 (tools/fresh-root.sh, root-checks.sh);
#                 where this machine cannot make a root (inside one, a chroot, an unprivileged
#                 container), each says why it is skipped, and this run is the proof for its release
#   native-clang  clang with -march=native (fused multiply-add where the CPU has it): the native,
#                 jvm, shape, install, examples and soak tests again, proving the results do not
#                 depend on compiler or CPU
#   debug         AddressSanitizer and UndefinedBehaviorSanitizer: the native tests, and the JVM
#                 tests in JVMs started with the sanitizer runtimes preloaded
#   fuzz          clang libFuzzer targets, a few seconds each from their seed corpora
#                 (tools/fuzz.sh --long for a longer run)
#   first-use     several tools/java-for riscv64 at once on an empty sysroot folder: each starts
#                 the JVM, the sysroot is made once (tools/first-use-check.sh)
#   matrix        gcc and clang, -O0 and -O3, with and without -march=native, and the other Debian
#                 architectures under qemu: a differential run (20 000 calls per library; 100 000
#                 with --all-architectures) against the Java reference in each
#                 one's own JVM (arm64, armhf, i386, s390x, riscv64), the shape check (all of
#                 them); --all-architectures: every architecture with its native tests under qemu
#                 and every JVM suite, in each JVM of Debian 12 and 13 that it has
#   windows       the Windows x64 DLLs (mingw-w64): their shape, the differential driver's digests
#                 under wine against the release build's, the zip built twice to the same bytes
#                 (tools/windows.sh); --all-architectures: also the native tests under wine
#   packages      the Debian packages (dpkg-buildpackage, amd64 and a cross build for arm64):
#                 built twice to the same bytes, lintian --pedantic, both architectures side by
#                 side, then (on CI) apt-get install from a local repository, the docs' examples
#                 marked installed (tests/docs/docs-test.sh --installed), upgrade, purge;
#                 --all-architectures: the packages of every Debian 12 architecture, each checked
#                 as arm64's and loaded in its own JVM (tools/package-check.sh all)
#   bench         both benchmarks in their quick mode: they still run (figures are not judged)
# ./test.sh --long adds what takes long or needs the network, after all of the above:
#   piuparts      install, purge, and upgrade from 1.0.0-1 in a fresh Debian 12 root
#   trixie-packages  the packages built in a fresh Debian 13 root; their glibc floor; installed
#                 there with apt beside each of its JDKs (21, 25), as are the Debian 12 ones of
#                 the packages step: blockrun's worked example and every library loaded by name
#                 (tools/release-check.sh)
#   piuparts-trixie  piuparts on the Debian 13 packages in a fresh Debian 13 root
set -euo pipefail
cd "$(dirname "$0")"

long=false
# The default run gives each matrix cell 20 000 random calls per library against the reference
# formulas (tools/matrix.sh alone, and --all-architectures, give 100 000).
matrix=(20000)
windows=()
for argument in "$@"; do
    case $argument in
        --long) long=true ;;
        --all-architectures) matrix=(--all-architectures 100000) windows=(--all) ;;
        *) echo "usage: ./test.sh [--long] [--all-architectures]" >&2; exit 2 ;;
    esac
done

step() {
    local name=$1 start=$SECONDS
    shift
    echo "=== $name"
    "$@"
    echo "=== $name: done in $((SECONDS - start)) s"
}

# preset <preset> [ctest options]: install, configure, build and test one preset.
preset() {
    tools/setup.sh "$1"
    ctest --preset "$@"
}

step release preset release
step newer-jdks tools/newer-jdks.sh build/release
# Whether this machine can make a fresh root, found out from what it allows: if not, why.
no_root=$(tools/fresh-root.sh --check) || true
# root_step <name> <command>...: a step that makes a fresh root, where one can be made.
root_step() {
    if [[ -n $no_root ]]; then
        echo "=== $1: skipped: $no_root"
    else
        step "$@"
    fi
}
root_step bookworm-root tools/fresh-root.sh bookworm ./run.sh
root_step trixie-root tools/fresh-root.sh trixie tools/root-checks.sh
# The libraries again, built by clang: blockrun's own suites and the block pages' plots test the
# Java around them, which the release step has run, and are left out here.
step native-clang preset native-clang -LE '^(blockrun|docs)$'
step debug preset debug
step fuzz tools/fuzz.sh
step first-use tools/first-use-check.sh riscv64
step matrix tools/matrix.sh "${matrix[@]}"
step windows tools/windows.sh "${windows[@]}"
if [[ ${matrix[0]} == --all-architectures ]]; then
    step packages tools/package-check.sh all
else
    step packages tools/package-check.sh amd64 arm64
fi
step bench ./bench.sh --quick
if $long; then
    step piuparts tools/piuparts.sh
    root_step trixie-packages tools/release-check.sh --install build/debs/amd64 trixie
    if [[ ! -e /.kestrel-fresh-root ]]; then
        step piuparts-trixie tools/piuparts.sh trixie
    fi
fi
