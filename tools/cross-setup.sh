#!/usr/bin/env bash
# Installs what a cross build for one Debian architecture and its tests need:
#  - on the host: Debian's cross compiler for it and qemu-user;
#  - a root of the target's own (the sysroot, in $KESTREL_SYSROOTS/ARCH, default
#    /var/cache/kestrel-sysroots/ARCH): Debian's JVM for it (openjdk-17-jre-headless:ARCH) and
#    GoogleTest (libgtest-dev:ARCH) with everything they depend on, unpacked, not installed.
# The sysroot also holds, in DEBIAN/, the control files of the target's libc6 (its symbols and
# shlibs files): dpkg-shlibdeps, given the sysroot as a package build tree (-S), takes the
# libraries' libc6 dependency from them in a cross build of the Debian packages where the
# target's libc6-dev cannot be installed beside the host's (tools/build-debs.sh).
# The sysroot is resolved by apt with a state of its own (an empty package database of the
# target's architecture), so nothing of the target is installed beside the host's packages: a
# foreign archive that lags the host's libc6 by a security release cannot block it, and the
# host's dpkg database is never touched. tools/java-for runs the JVM from it under qemu-user.
# Usage: tools/cross-setup.sh [--compiler-only] ARCH   (what tools/setup.sh cross-ARCH runs)
#   --compiler-only: the cross compiler alone, for a build of the libraries without tests
set -euo pipefail
cd "$(dirname "$0")/.."

compiler_only=0
if [[ ${1:-} == --compiler-only ]]; then
    compiler_only=1
    shift
fi
arch=${1:?usage: tools/cross-setup.sh [--compiler-only] ARCH}
read -r _ triplet prefix qemu < <(grep -E "^$arch[[:space:]]" cmake/toolchains/architectures) || {
    echo "cross-setup: unknown architecture '$arch': use one of" \
         "$(grep -vE '^#' cmake/toolchains/architectures | awk '{printf "%s ", $1}')" >&2
    exit 2
}
sysroots=${KESTREL_SYSROOTS:-/var/cache/kestrel-sysroots}
sysroot=$sysroots/$arch

packages=(g++-$prefix qemu-user)
if ((compiler_only)); then
    packages=(g++-$prefix)
fi
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
done
if ((compiler_only)) && [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi
# A sysroot is ready once complete and holding libc6's control files.
ready=0
if [[ -e $sysroot/.complete && -s $sysroot/DEBIAN/symbols ]]; then
    ready=1
fi
if [[ ( $compiler_only -eq 0 && $ready -eq 0 ) || ${#missing[@]} -gt 0 ]] && [[ $(id -u) -ne 0 ]]; then
    echo "cross-setup: the $arch toolchain and JVM are missing; run this as root: tools/setup.sh cross-$arch" >&2
    exit 1
fi
if ((${#missing[@]} > 0)); then
    echo "Installing ${missing[*]}"
    apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends \
        "${missing[@]}"
fi

if ((compiler_only || ready)); then
    exit 0
fi
# apt's state for the target: its package lists, an empty status (nothing installed) and the
# downloaded packages, beside the sysroot (the packages are removed once unpacked).
state=$sysroots/.apt-$arch
mkdir -p "$state/lists/partial" "$state/archives/partial" "$state/cache" "$state/none"
: >"$state/status"
# Debian 12's archive, whatever release the host runs (its keys are in debian-archive-keyring).
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$state/sources.list" <<EOF
deb [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
apt_target=(-o "Dir::Etc::SourceList=$state/sources.list" -o "Dir::Etc::SourceParts=$state/none"
            -o "Dir::Etc::Preferences=$state/none/preferences" -o "Dir::Etc::PreferencesParts=$state/none"
            -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
            -o "Dir::State::Lists=$state/lists" -o "Dir::State::status=$state/status"
            -o "Dir::Cache=$state/cache" -o "Dir::Cache::archives=$state/archives"
            -o "Debug::NoLocking=1" -o "APT::Install-Recommends=0" -q)

# libc6_control DEB DIR: the control files of the libc6 package DEB, into DIR/DEBIAN.
libc6_control() {
    rm -rf "$2/DEBIAN.partial"
    dpkg-deb -e "$1" "$2/DEBIAN.partial"
    test -s "$2/DEBIAN.partial/symbols" || { echo "cross-setup: $1 has no symbols file" >&2; exit 1; }
    rm -rf "$2/DEBIAN"
    mv "$2/DEBIAN.partial" "$2/DEBIAN"
}

if [[ -e $sysroot/.complete ]]; then
    # A sysroot made before it kept libc6's control files: the same libc6 again, from the
    # package lists it was resolved with; should those lists name another version, the sysroot
    # is made again.
    echo "Adding the control files of the $arch libc6 to $sysroot"
    apt-get "${apt_target[@]}" install -y --download-only libc6
    deb=$(echo "$state"/archives/libc6_*_"$arch".deb)
    unpacked=$(zcat "$sysroot/usr/share/doc/libc6/changelog.Debian.gz" | sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p')
    if [[ $(dpkg-deb -f "$deb" Version) == "$unpacked" ]]; then
        libc6_control "$deb" "$sysroot"
        rm -f "$state"/archives/*.deb
        exit 0
    fi
    echo "The $arch sysroot holds libc6 $unpacked, its package lists $(dpkg-deb -f "$deb" Version): making it again"
    rm -f "$state"/archives/*.deb
fi
echo "Unpacking Debian's $arch JVM and GoogleTest into $sysroot"
apt-get "${apt_target[@]}" update
apt-get "${apt_target[@]}" install -y --download-only openjdk-17-jre-headless libgtest-dev libc6

# Unpack into a scratch folder and move it into place only when every package is in, so that an
# interrupted run leaves no half sysroot behind.
rm -rf "$sysroot.partial"
mkdir -p "$sysroot.partial"
for deb in "$state"/archives/*.deb; do
    dpkg-deb -x "$deb" "$sysroot.partial"
done
libc6_control "$(echo "$state"/archives/libc6_*_"$arch".deb)" "$sysroot.partial"
# A symbolic link to an absolute path (lib64/ld.so.1 -> /lib/<triplet>/ld.so.1) would lead qemu
# to the host's file of that name: point each into the sysroot instead.
find "$sysroot.partial" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot.partial$target")" "$link"
done
# The JVM finds its libraries through the target's default paths, not through the host's cache.
mkdir -p "$sysroot.partial/etc"
: >"$sysroot.partial/etc/ld.so.cache"
test -x "$sysroot.partial/usr/lib/jvm/java-17-openjdk-$arch/bin/java" || {
    echo "cross-setup: the unpacked $arch packages hold no bin/java" >&2
    exit 1
}
touch "$sysroot.partial/.complete"
rm -rf "$sysroot"
mv "$sysroot.partial" "$sysroot"
rm -f "$state"/archives/*.deb
echo "$arch sysroot ready: $sysroot"
