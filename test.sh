#!/usr/bin/env bash
# Builds and runs every test:
#   release       GCC: native unit tests, bridge tests, library shape checks, JVM end-to-end tests
#   native-clang  clang with -march=native (fused multiply-add where the CPU has it): all again,
#                 proving the results do not depend on compiler or CPU
#   debug         AddressSanitizer and UndefinedBehaviorSanitizer: the native tests
set -euo pipefail
cd "$(dirname "$0")"
for preset in release native-clang debug; do
    echo "=== $preset"
    tools/setup.sh "$preset"
    ctest --preset "$preset"
done
