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
          )
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "These Debian packages are missing. Install them as root, then run this again:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake --preset "$preset"
cmake --build --preset "$preset"
