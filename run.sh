#!/usr/bin/env bash
# Builds the seven libraries and runs the demo: every block through its worked example in a
# real JVM (with -Xcheck:jni), one table per block.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh release
cmake --build --preset release --target demo
