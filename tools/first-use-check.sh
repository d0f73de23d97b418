#!/usr/bin/env bash
# The JVM set-up is safe to start many times at once: several `tools/java-for ARCH -version`,
# started together on an empty sysroot folder, must all start the JVM, and the sysroot must be
# made once.
# Usage: tools/first-use-check.sh [ARCH] [CALLS]   (default riscv64, 4 calls)
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-riscv64}
calls=${2:-4}
scratch=$(mktemp -d /var/tmp/kestrel-first-use.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/sysroots"

for ((i = 1; i <= calls; i++)); do
    KESTREL_SYSROOTS=$scratch/sysroots tools/java-for "$arch" -version >"$scratch/$i.log" 2>&1 &
done
failed=0
for ((i = 1; i <= calls; i++)); do
    wait -n || failed=$((failed + 1))
done
made=$(cat "$scratch"/*.log | grep -c "sysroot of Debian .* ready" || true)
for ((i = 1; i <= calls; i++)); do
    if ! grep -q '^OpenJDK .*VM' "$scratch/$i.log"; then
        echo "first-use: call $i of $calls did not start the $arch JVM; the end of its output:" >&2
        tail -n 5 "$scratch/$i.log" >&2
    fi
done
if ((failed > 0 || made != 1)); then
    echo "first-use: $failed of $calls calls at once failed, the $arch sysroot was made $made times" >&2
    exit 1
fi
echo "first-use: $calls calls of tools/java-for $arch at once on an empty sysroot folder:" \
     "each started the JVM, the sysroot was made once ($(grep -h '^openjdk version' "$scratch/1.log"))"
