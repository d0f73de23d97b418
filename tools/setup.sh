#!/usr/bin/env bash
# Installs the Debian packages the build needs, then configures and builds one CMake preset.
# One script for Debian 12 (bookworm) and Debian 13 (trixie): packages are named by what every
# release has (default-jdk-headless, clang and libclang-rt-dev from llvm-defaults, which always
# match), never by a version that only one release ships.
# Usage: tools/setup.sh <preset>
#        tools/setup.sh --packages-only <preset>
#                                 only install what the preset needs, neither configure nor build
#                                 (tools/package-check.sh, whose packages dpkg-buildpackage builds)
#        tools/setup.sh packages  the same as --packages-only release
#        tools/setup.sh jdks      only install every OpenJDK (17 or later) that the release offers
set -euo pipefail

usage="usage: tools/setup.sh [--packages-only] <preset> | packages | jdks"
packages_only=false
if [[ ${1:-} == --packages-only ]]; then
    packages_only=true
    shift
fi
preset=${1:?$usage}
case $preset in
    packages) packages_only=true preset=release ;;
    jdks) packages_only=true ;;
esac
cd "$(dirname "$0")/.."

apt() {
    tools/host-apt "$@"
}
# The package lists are fetched at most once per run, and only when something is to be installed.
updated=
apt_update() {
    if [[ -z $updated ]]; then
        apt update
        updated=1
    fi
}

packages=(cmake ninja-build g++ clang binutils libgtest-dev libbenchmark-dev
          # Java 17 on Debian 12, 21 on Debian 13: the release's default; the build needs 17
          default-jdk-headless junit5
          # blockrun: its options, CSV, plots in PNG and SVG, and a font for their text; JCommon
          # by name, as Debian 13's JFreeChart 1.5 no longer pulls it in
          libpicocli-java libjfreechart-java libjcommon-java libjfreesvg-java fonts-dejavu-core
          # the JDK's font code for the plots' text, which Debian 13's JDKs only recommend
          libfontconfig1 libfreetype6 libharfbuzz0b
          # the Debian packages: dpkg-buildpackage with debhelper builds them, lintian reviews
          # them, apt-ftparchive indexes the local repository, piuparts (test.sh --long) tries
          # them in a fresh root (tools/package-check.sh, tools/build-debs.sh, tools/piuparts.sh);
          # dpkg-buildpackage refuses to start without build-essential, which a bare root lacks
          lintian debhelper build-essential apt-utils piuparts
          # libFuzzer and clang's sanitizer runtimes (fuzz preset), for the version of clang
          libclang-rt-dev
          valgrind  # bench.sh: instructions per call under callgrind
          hyperfine  # bench.sh: start-up times
          libcommons-csv-java  # bench.sh: the CSV reader beside commons-csv
          # blockrun's sweeps: the shards through GNU parallel, and as a Slurm array job on a
          # one-node cluster that the test brings up
          parallel slurm-wlm munge
          )
# A cross build for another Debian architecture (presets arm64, armhf, ..., and <arch>-packages)
# and its tests under qemu-user: tools/cross-setup.sh installs the cross compiler and qemu-user,
# and unpacks the target's GoogleTest and JVM into a sysroot of their own. "cross-<arch>" does
# only that (tools/java-for runs it on first use).
foreign_architectures=()
if [[ $preset == cross-* ]]; then
    exec tools/cross-setup.sh "${preset#cross-}"
fi
cross=${preset%-packages}
if grep -qE "^$cross[[:space:]]" cmake/toolchains/architectures; then
    tools/cross-setup.sh "$cross"
fi
if [[ $preset == arm64-packages ]]; then
    # dpkg-buildpackage -a arm64: the cross build's essentials and the arm64 C library, whose
    # symbols dpkg-shlibdeps reads for the package's dependency
    packages+=(crossbuild-essential-arm64 libc6-dev:arm64)
    foreign_architectures+=(arm64)
elif [[ $preset == *-packages && $cross != "$preset" ]] && grep -qE "^$cross[[:space:]]" cmake/toolchains/architectures; then
    # dpkg-buildpackage -a ARCH for the others: the cross build's essentials; the target's libc6,
    # with its symbols file for the package's dependency, is the sysroot's (tools/cross-setup.sh),
    # as some of their archives lag the host's libc6 and apt would refuse libc6-dev:ARCH. A
    # release whose archive lacks the architecture (Debian 12, riscv64) has no such package: the
    # cross compiler that cross-setup.sh installs is all there is
    releases=$(awk -v arch="$cross" '$1 == arch {print $5}' cmake/toolchains/architectures)
    host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if [[ ,$releases, == *,"$host_release",* ]]; then
        packages+=(crossbuild-essential-$cross)
    fi
fi
# Windows x64 (preset windows-x64): mingw-w64's compiler, GoogleTest's sources to build with it,
# wine (its command and its 64-bit loader) for the tests, zip and unzip for the package.
if [[ $preset == windows-x64 ]]; then
    packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 zip unzip)
fi
if [[ $preset == jdks ]]; then
    # Every JDK the release has, the newest ones too: the JVM suites run on each of them.
    jdks() {
        apt-cache pkgnames openjdk- | grep -E '^openjdk-[0-9]+-jdk-headless$' | awk -F- '$2 >= 17' \
            | sort -t- -k2,2n
    }
    mapfile -t packages < <(jdks)
    if ((${#packages[@]} == 0)) && [[ $(id -u) -eq 0 ]]; then
        apt_update
        mapfile -t packages < <(jdks)
    fi
    if ((${#packages[@]} == 0)); then
        echo "setup: the package lists name no openjdk-N-jdk-headless (run apt-get update first)" >&2
        exit 1
    fi
fi

installed() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}
missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "These Debian packages are missing. Install them as root, then run this again:" >&2
        for architecture in "${foreign_architectures[@]}"; do
            if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
                echo "  dpkg --add-architecture $architecture" >&2
            fi
        done
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    for architecture in "${foreign_architectures[@]}"; do
        if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
            echo "Adding the package architecture $architecture"
            dpkg --add-architecture "$architecture"
            updated=  # the new architecture's lists are still to be fetched
        fi
    done
    echo "Installing ${missing[*]}"
    apt_update
    apt install -y --no-install-recommends "${missing[@]}"
fi

if ! $packages_only; then
    cmake --preset "$preset"
    cmake --build --preset "$preset"
fi
