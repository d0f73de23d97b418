#!/usr/bin/env bash
# Installs the Debian packages the build needs, then configures and builds one CMake preset.
# Usage: tools/setup.sh <preset>
set -euo pipefail

preset=${1:?usage: tools/setup.sh <preset>}
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang binutils libgtest-dev libbenchmark-dev
          openjdk-17-jdk-headless junit5
          # blockrun: its options, CSV, plots in PNG and SVG, and a font for their text
          libpicocli-java libcommons-csv-java libjfreechart-java libjfreesvg-java fonts-dejavu-core
          # the Debian packages: lintian reviews them (tools/package-check.sh)
          lintian
          )
# libFuzzer and clang's sanitizer runtimes, for the fuzz preset
packages+=(libclang-rt-14-dev)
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
packages+=(valgrind)  # bench.sh: instructions per call under callgrind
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
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake --preset "$preset"
cmake --build --preset "$preset"
