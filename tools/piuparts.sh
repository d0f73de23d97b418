#!/usr/bin/env bash
# piuparts on the amd64 packages in a fresh root of a Debian release: install and purge, then
# install the previous version (1.0.0-1, as its own build made it on Debian 12: no earlier build
# of any other release exists), upgrade to these, and purge.
# Usage: tools/piuparts.sh [RELEASE] [DIR]
#   RELEASE  bookworm (Debian 12, the default) or trixie (Debian 13)
#   DIR      the packages, built on that release: for bookworm build/debs/amd64 (built here if
#            missing), for trixie build/release-check/trixie/debs (tools/release-check.sh trixie
#            builds them in a fresh Debian 13 root, and runs here if they are missing)
# Root only. It needs the network (deb.debian.org) for the root and for what the packages depend
# on. The base tarball of each release and the previous version's packages are made once and kept
# outside the clone, in ${KESTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel-native-blocks};
# the previous version is the tree before the commit that moved CMake's version out of
# CMakeLists.txt (KESTREL_PREVIOUS_COMMIT names another).
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
[[ $(id -u) -eq 0 ]] || { echo "piuparts: needs root" >&2; exit 1; }

release=bookworm
if [[ ${1:-} == bookworm || ${1:-} == trixie ]]; then
    release=$1
    shift
fi
case $release in
    bookworm) debs=${1:-$source/build/debs/amd64} ;;
    trixie) debs=${1:-$source/build/release-check/trixie/debs} ;;
esac
if ! compgen -G "$debs/kestrel-blockrun_*_all.deb" >/dev/null; then
    if [[ $release == bookworm ]]; then
        tools/build-debs.sh -o "$debs"
    elif [[ -z ${1:-} ]]; then
        tools/release-check.sh trixie
    else
        echo "piuparts: no packages in $debs" >&2
        exit 1
    fi
fi
debs=$(cd "$debs" && pwd -P)
cache=${KESTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel-native-blocks}
mirror=http://deb.debian.org/debian
mkdir -p "$cache"

# The base root: a minimal root of the release, packed as piuparts wants it.
base=$cache/piuparts-$release-amd64.tar.gz
if [[ ! -f $base ]]; then
    root=$(mktemp -d "$cache/root.XXXXXX")
    debootstrap --variant=minbase "$release" "$root" "$mirror"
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
# the upgrade from there to the packages given. Its whole log stays in build/piuparts-RELEASE.log.
log=$source/build/piuparts-$release.log
mkdir -p "$(dirname "$log")"
status=0
# Debian 13's debconf leaves its own empty scratch folder behind once it has configured a
# package (here the JVM's dependencies; these packages ask nothing), which Debian 12's piuparts
# does not know to overlook.
ignore=()
[[ $release == trixie ]] && ignore=(--ignore=/var/cache/debconf/tmp.ci/)
echo "piuparts: $release, $(cd "$debs" && echo libkestrel-blocks-jni_*_amd64.deb kestrel-blockrun_*_all.deb)"
piuparts --basetgz="$base" --distribution="$release" --mirror="$mirror" "${ignore[@]}" \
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
