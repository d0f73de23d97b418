#!/usr/bin/env bash
# Installs the Debian packages the build needs, then configures and builds one CMake preset.
# Usage: tools/setup.sh [--packages-only] <preset>
#   --packages-only: install what the preset needs, and neither configure nor build it
#                    (tools/package-check.sh, whose packages dpkg-buildpackage builds).
set -euo pipefail

packages_only=false
if [[ ${1:-} == --packages-only ]]; then
    packages_only=true
    shift
fi
preset=${1:?usage: tools/setup.sh [--packages-only] <preset>}
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang binutils libgtest-dev libbenchmark-dev
          openjdk-17-jdk-headless junit5
          # blockrun: its options, CSV, plots in PNG and SVG, and a font for their text
          libpicocli-java libjfreechart-java libjfreesvg-java fonts-dejavu-core
          # the Debian packages: dpkg-buildpackage with debhelper builds them, lintian reviews
          # them, apt-ftparchive indexes the local repository, piuparts (test.sh --long) tries
          # them in a fresh root (tools/package-check.sh, tools/build-debs.sh, tools/piuparts.sh)
          lintian debhelper apt-utils piuparts
          )
# libFuzzer and clang's sanitizer runtimes, for the fuzz preset
packages+=(libclang-rt-14-dev)
# The arm64 cross build and its tests under qemu-user: the native tests need GoogleTest for
# arm64, the JVM tests Debian's arm64 JVM (both from the foreign architecture arm64).
foreign_architectures=()
if [[ $preset == arm64 || $preset == arm64-packages ]]; then
    packages+=(g++-aarch64-linux-gnu qemu-user libgtest-dev:arm64 openjdk-17-jre-headless:arm64)
    # dpkg-buildpackage -a arm64: the cross build's essentials and the arm64 C library, whose
    # symbols dpkg-shlibdeps reads for the package's dependency
    packages+=(crossbuild-essential-arm64 libc6-dev:arm64)
    foreign_architectures+=(arm64)
fi
packages+=(valgrind)  # bench.sh: instructions per call under callgrind
packages+=(hyperfine)  # bench.sh: start-up times
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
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
        fi
    done
    echo "Installing ${missing[*]}"
    apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi

if ! $packages_only; then
    cmake --preset "$preset"
    cmake --build --preset "$preset"
fi
