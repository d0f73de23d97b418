#!/usr/bin/env bash
# piuparts on the amd64 packages in a fresh Debian 12 root: install and purge, then install the
# previous version (1.0.0-1, as its own build made it), upgrade to these, and purge.
# Usage: tools/piuparts.sh [DIR]      DIR: the packages (default build/debs/amd64, built if missing)
# Root only. It needs the network (deb.debian.org) for the root and for what the packages depend
# on. The base tarball and the previous version's packages are made once and kept outside the
# clone, in ${KESTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel-native-blocks}; the
# previous version is the tree before the commit that moved CMake's version out of
# CMakeLists.txt (KESTREL_PREVIOUS_COMMIT names another).
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
[[ $(id -u) -eq 0 ]] || { echo "piuparts: needs root" >&2; exit 1; }

debs=${1:-$source/build/debs/amd64}
if ! compgen -G "$debs/kestrel-blockrun_*_all.deb" >/dev/null; then
    tools/build-debs.sh -o "$debs"
fi
debs=$(cd "$debs" && pwd -P)
cache=${KESTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel-native-blocks}
mirror=http://deb.debian.org/debian
mkdir -p "$cache"

# The base root: a minimal Debian 12, packed as piuparts wants it.
base=$cache/piuparts-bookworm-amd64.tar.gz
if [[ ! -f $base ]]; then
    root=$(mktemp -d "$cache/root.XXXXXX")
    debootstrap --variant=minbase bookworm "$root" "$mirror"
    tar -C "$root" -czf "$base.partial" .
    rm -rf "$root"
    mv "$base.partial" "$base"
fi

# The previous version's packages, built once from its own tree with its own build (CPack).
previous=$cache/previous-1.0.0
if ! compgen -G "$previous/repo/kestrel-blockrun_1.0.0-*.deb" >/dev/null; then
    commit=${KESTREL_PREVIOUS_COMMIT:-$(git log -1 --format=%H -G'project\(kestrel-native-blocks VERSION 1\.0\.0' -- CMakeLists.txt)^}
    rm -rf "$previous"
    mkdir -p "$previous/src"
    git archive "$commit" | tar -x -C "$previous/src"
    cmake -S "$previous/src" -B "$previous/src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_BUILD_TESTS=OFF
    cmake --build "$previous/src/build" --target package
    tools/apt-repo.sh "$previous/repo" "$previous"/src/build/*_1.0.0-*.deb
    rm -rf "$previous/src"
fi

# piuparts finds 1.0.0-1 in the extra repository, so after the install and purge it also tests
# the upgrade from there to the packages given. Its whole log stays in build/piuparts.log.
log=$source/build/piuparts.log
mkdir -p "$(dirname "$log")"
status=0
piuparts --basetgz="$base" --distribution=bookworm --mirror="$mirror" \
    --bindmount="$previous/repo" --extra-repo="deb [trusted=yes] file://$previous/repo ./" \
    "$debs"/libkestrel-blocks-jni_*_amd64.deb "$debs"/kestrel-blockrun_*_all.deb >"$log" 2>&1 || status=$?
# The steps it took and its verdict.
grep -E '^[0-9ms.]+ (INFO|ERROR|FAIL|PASS)' "$log" |
    grep -E 'Installation of|Upgrade|Testing|PASS|FAIL|ERROR' | sed 's/^[0-9ms.]* //' || true
if ((status != 0)); then
    tail -n 40 "$log"
    echo "piuparts: failed (exit status $status), see $log" >&2
    exit 1
fi
