#!/usr/bin/env bash
# Builds the Debian packages with dpkg-buildpackage, in a clean copy of this tree, and collects
# them in one folder.
# Usage: tools/build-debs.sh [-a ARCH] [-o DIR] [-v VERSION] [-T] [-- dpkg-buildpackage options…]
#   -a ARCH  the Debian architecture to build for (default: this machine's); another one is a
#            cross build of the libraries alone (dpkg-buildpackage -B -a ARCH), without tests.
#   -o DIR   where the packages land (default: build/debs/ARCH); packages, .buildinfo and
#            .changes files already there are removed first.
#   -v VERSION  build the tree as VERSION, a newer version than debian/changelog's, by adding
#            an entry to the copy's changelog: packages to test an upgrade with.
#   -T       date every file of the copy back to 1970, older than any changelog entry: the
#            packages must not change (tools/package-check.sh's second build).
# The copy holds the files git tracks (as they are in the working tree) plus untracked files that
# are not ignored, so a stale build/ never leaks in; it lies in DIR/src, which dpkg-buildpackage's
# output (the parent folder) is. The build needs no network.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

arch=$(dpkg --print-architecture)
out=
version=
old_times=false
while getopts a:o:v:T option; do
    case $option in
        a) arch=$OPTARG ;;
        o) out=$OPTARG ;;
        v) version=$OPTARG ;;
        T) old_times=true ;;
        *) echo "usage: tools/build-debs.sh [-a ARCH] [-o DIR] [-v VERSION] [-T] [-- dpkg-buildpackage options…]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
out=${out:-$source/build/debs/$arch}
mkdir -p "$out"
out=$(cd "$out" && pwd -P)

rm -rf "$out/src"
rm -f "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes
mkdir "$out/src"
tree=$out/src/kestrel-native-blocks
mkdir "$tree"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source" ls-files -z --cached --others --exclude-standard |
        (cd "$source" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
        tar -C "$source" --null -T - -cf - | tar -C "$tree" -xf -
else
    tar -C "$source" --exclude=./build -cf - . | tar -C "$tree" -xf -
fi

if $old_times; then
    find "$tree" -exec touch --no-dereference --date=@0 {} +
fi

if [[ -n $version ]]; then
    current=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
    dpkg --compare-versions "$version" gt "$current" ||
        { echo "build-debs: $version is not newer than $current" >&2; exit 2; }
    maintainer=$(sed -n 's/^Maintainer: //p' "$tree/debian/control")
    {
        printf 'kestrel-native-blocks (%s) unstable; urgency=medium\n\n' "$version"
        printf '  * Rebuild of %s as %s, to test an upgrade.\n\n' "$current" "$version"
        printf ' -- %s  %s\n\n' "$maintainer" "$(date -R)"
        cat "$tree/debian/changelog"
    } >"$tree/debian/changelog.new"
    mv "$tree/debian/changelog.new" "$tree/debian/changelog"
fi

options=(-us -uc)
# dpkg-buildpackage's own default job count is every processor of the machine, not those that
# this run may use (taskset, a container's CPU set), which nproc counts.
[[ " ${DEB_BUILD_OPTIONS:-} " == *" parallel="* ]] || options+=("-J$(nproc)")
if [[ $arch == "$(dpkg --print-architecture)" ]]; then
    options+=(-b)
else
    # The runner is Architecture: all and comes from the native build; a cross build makes the
    # libraries of ARCH and their debug symbols.
    options+=(-B -a "$arch" -Pnocheck)
    export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
    # dpkg-shlibdeps needs the target's libc6: the installed libc6-dev:ARCH (arm64), or else the
    # libc6 of the sysroot that tools/cross-setup.sh unpacks, with its symbols file.
    if ! dpkg-query -W -f='${Status}\n' "libc6-dev:$arch" 2>/dev/null | grep -q '^install ok installed$'; then
        libc6_root=${KESTREL_SYSROOTS:-/var/cache/kestrel-sysroots}/$arch
        [[ -s $libc6_root/DEBIAN/symbols ]] ||
            { echo "build-debs: no $arch libc6 to depend on: run tools/setup.sh --packages-only $arch-packages" >&2; exit 1; }
        export KESTREL_LIBC6_ROOT=$libc6_root
    fi
fi
(cd "$tree" && dpkg-buildpackage "${options[@]}" "$@")
mv "$out"/src/*.deb "$out"/src/*.buildinfo "$out"/src/*.changes "$out"/
rm -rf "$out/src"
ls -l "$out"
