#!/usr/bin/env bash
# Installs what a cross build for one Debian architecture and its tests need:
#  - on the host: Debian's cross compiler for it and qemu-user;
#  - a root of the target's own (a sysroot), unpacked, not installed: a release's JVMs for it
#    (openjdk-N-jre-headless:ARCH: 17 in Debian 12; 21 in Debian 13, and 25 where its archive has
#    it) and GoogleTest (libgtest-dev:ARCH), with everything they depend on.
# Each architecture's releases are listed in cmake/toolchains/architectures; the first one is its
# build release, whose sysroot is $KESTREL_SYSROOTS/ARCH (default /var/cache/kestrel-sysroots):
# the cross build takes GoogleTest from there. Another release's is ARCH-RELEASE beside it.
# A sysroot also holds, in DEBIAN/, the control files of the target's libc6 (its symbols and
# shlibs files): dpkg-shlibdeps, given the sysroot as a package build tree (-S), takes the
# libraries' libc6 dependency from them in a cross build of the Debian packages where the
# target's libc6-dev cannot be installed beside the host's (tools/build-debs.sh).
# The sysroot is resolved by apt with a state of its own (an empty package database of the
# target's architecture), so nothing of the target is installed beside the host's packages: a
# foreign archive that lags the host's libc6 by a security release cannot block it, and the
# host's dpkg database is never touched. tools/java-for runs the JVM from it under qemu-user.
# Calls may run at once: one lock per sysroot serialises its set-up, and the sysroot is made
# beside its final name and renamed into place only when complete.
# Usage: tools/cross-setup.sh [--compiler-only] [--release RELEASE] ARCH
#                              (tools/setup.sh cross-ARCH runs it for the build release)
#   --compiler-only: the cross compiler alone, for a build of the libraries without tests
# Exits with status 3 when the mirror lists the release's packages for ARCH but does not serve them.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: tools/cross-setup.sh [--compiler-only] [--release RELEASE] ARCH"

compiler_only=0
release=
while [[ ${1:-} == --* ]]; do
    case $1 in
        --compiler-only) compiler_only=1; shift ;;
        --release) release=${2:?$usage}; shift 2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
arch=${1:?$usage}
read -r _ _ prefix _ releases < <(grep -E "^$arch[[:space:]]" cmake/toolchains/architectures) || {
    echo "cross-setup: unknown architecture '$arch': use one of" \
         "$(grep -vE '^#' cmake/toolchains/architectures | awk '{printf "%s ", $1}')" >&2
    exit 2
}
build_release=${releases%%,*}
release=${release:-$build_release}
if [[ ,$releases, != *,"$release",* ]]; then
    echo "cross-setup: Debian's $release archive has no $arch; $arch is in: ${releases//,/ }" >&2
    exit 2
fi
case $release in
    bookworm) jdks=(17) ;;
    trixie) jdks=(21 25) ;;
esac
sysroots=${KESTREL_SYSROOTS:-/var/cache/kestrel-sysroots}
sysroot=$sysroots/$arch
[[ $release == "$build_release" ]] || sysroot+=-$release

packages=("g++-$prefix" qemu-user)
if ((compiler_only)); then
    packages=("g++-$prefix")
fi
missing() {
    local package
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' \
            || echo "$package"
    done
}
# A sysroot is ready once complete and holding libc6's control files (one made before it kept
# them is made again).
ready() {
    ((compiler_only)) || [[ -e $sysroot/.complete && -s $sysroot/DEBIAN/symbols ]]
}
if ready && [[ -z $(missing) ]]; then
    exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "cross-setup: the $arch toolchain or $release JVM is missing; run this as root:" \
         "tools/cross-setup.sh --release $release $arch" >&2
    exit 1
fi
mkdir -p "$sysroots"
exec 9>"$sysroots/.lock-$(basename "$sysroot")"
flock 9
# Another call may have done it all while this one waited.
mapfile -t missing < <(missing)
if ((${#missing[@]} > 0)); then
    echo "Installing ${missing[*]}"
    tools/host-apt update
    tools/host-apt install -y --no-install-recommends "${missing[@]}"
fi
if ready; then
    exit 0
fi

# apt's state for the target: its package lists, an empty status (nothing installed) and the
# downloaded packages, beside the sysroot (the packages are removed once unpacked).
state=$sysroots/.apt-$(basename "$sysroot")
rm -rf "$state"
mkdir -p "$state/lists/partial" "$state/archives/partial" "$state/cache" "$state/none"
: >"$state/status"
# The release's archive, whatever release the host runs (debian-archive-keyring holds the keys).
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$state/sources.list" <<SOURCES
deb [signed-by=$keyring] http://deb.debian.org/debian $release main
deb [signed-by=$keyring] http://deb.debian.org/debian $release-updates main
deb [signed-by=$keyring] http://deb.debian.org/debian-security $release-security main
SOURCES
# apt takes its locks in the state's folders (dpkg's beside the status file).
apt_target=(-o "Dir::Etc::SourceList=$state/sources.list" -o "Dir::Etc::SourceParts=$state/none"
            -o "Dir::Etc::Preferences=$state/none/preferences" -o "Dir::Etc::PreferencesParts=$state/none"
            -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
            -o "Dir::State::Lists=$state/lists" -o "Dir::State::status=$state/status"
            -o "Dir::Cache=$state/cache" -o "Dir::Cache::archives=$state/archives"
            -o "DPkg::Lock::Timeout=900" -o "APT::Install-Recommends=0" -q)

echo "Unpacking Debian $release's $arch JVM and GoogleTest into $sysroot"
apt-get "${apt_target[@]}" update
java_packages=("openjdk-${jdks[0]}-jre-headless")
for jdk in "${jdks[@]:1}"; do
    if apt-cache "${apt_target[@]}" show "openjdk-$jdk-jre-headless" >/dev/null 2>&1; then
        java_packages+=("openjdk-$jdk-jre-headless")
    fi
done
download_log=$state/download.log
if ! apt-get "${apt_target[@]}" install -y --download-only "${java_packages[@]}" libgtest-dev libc6 \
        2>&1 | tee "$download_log"; then
    # A mirror may list packages that it does not serve (404 for every one it failed to fetch):
    # said in one line, with status 3, which a caller tells from a failure of the set-up.
    failed=$(grep -c '^E: Failed to fetch' "$download_log" || true)
    missing=$(grep '^E: Failed to fetch .* 404 ' "$download_log" | grep -oE '[^/ ]+_[^/ ]+\.deb' || true)
    if [[ -n $missing && $(wc -l <<<"$missing") -eq $failed ]]; then
        echo "cross-setup: deb.debian.org lists Debian $release's $arch packages but does not serve" \
             "$failed of them (404 Not Found, the first $(printf '%b' "$(head -n 1 <<<"$missing" | sed 's/%/\\x/g')")):" \
             "no $arch sysroot of Debian $release from this mirror" >&2
        rm -rf "$state"
        exit 3
    fi
    exit 1
fi

# Unpack into a scratch folder and move it into place only when every package is in, so that an
# interrupted run leaves no half sysroot behind.
partial=$sysroot.partial
rm -rf "$partial"
mkdir -p "$partial"
for deb in "$state"/archives/*.deb; do
    dpkg-deb -x "$deb" "$partial"
done
# libc6's control files, for dpkg-shlibdeps.
dpkg-deb -e "$(echo "$state"/archives/libc6_*_"$arch".deb)" "$partial/DEBIAN"
test -s "$partial/DEBIAN/symbols" || { echo "cross-setup: the $arch libc6 has no symbols file" >&2; exit 1; }
# Debian 13's libc6 ships its files under /usr alone, the program interpreter too: the merged
# /usr of an installed system, whose links base-files makes, with what packages still put in /lib.
for folder in lib lib32 lib64; do
    [[ -d $partial/usr/$folder ]] || continue
    if [[ -d $partial/$folder && ! -L $partial/$folder ]]; then
        cp -a "$partial/$folder/." "$partial/usr/$folder/"
        rm -rf "${partial:?}/$folder"
    fi
    ln -sfn "usr/$folder" "$partial/$folder"
done
# A symbolic link to an absolute path (lib64/ld.so.1 -> /lib/<triplet>/ld.so.1) would lead qemu
# to the host's file of that name: point each into the sysroot instead.
find "$partial" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$partial$target")" "$link"
done
# The JVM finds its libraries through the target's default paths, not through the host's cache.
mkdir -p "$partial/etc"
: >"$partial/etc/ld.so.cache"
for package in "${java_packages[@]}"; do
    jdk=${package#openjdk-}
    jdk=${jdk%%-*}
    test -x "$partial/usr/lib/jvm/java-$jdk-openjdk-$arch/bin/java" || {
        echo "cross-setup: the unpacked $arch packages hold no Java $jdk bin/java" >&2
        exit 1
    }
done
touch "$partial/.complete"
rm -rf "$sysroot.old"
[[ -e $sysroot ]] && mv "$sysroot" "$sysroot.old"
mv "$partial" "$sysroot"
rm -rf "$sysroot.old" "$state"
echo "$arch sysroot of Debian $release ready: $sysroot (Java ${java_packages[*]})"
