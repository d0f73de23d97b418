#!/usr/bin/env bash
# Runs a command in a clean clone of this commit inside a minimal Debian root, the way a new user
# starts: a debootstrap root of the release (minbase, nothing of ours installed), entered with a
# bare environment, so no LANG or LC_* (the POSIX locale) and PATH=/usr/bin:/bin.
#
# Usage: tools/fresh-root.sh [--out DIR] RELEASE COMMAND [ARG]...
#        tools/fresh-root.sh --check   whether this machine can make a root: if not, prints why
#                                      (one line) and exits with status 1
#   RELEASE   bookworm (Debian 12) or trixie (Debian 13)
#   COMMAND   runs as root in /root/kestrel, a fresh `git clone` of HEAD (uncommitted changes are
#             not in it), e.g. ./run.sh, or sh -c 'tools/setup.sh release && ctest --preset release'
#   --out DIR the host's DIR (created if missing) appears in the root as /out, for results that
#             must outlive it (packages built there, logs)
#
# What is kept between runs, under $KESTREL_ROOTS (default /var/cache/kestrel-roots):
#   RELEASE/base      the debootstrap root, made on first use and made again when it is older
#                     than $KESTREL_ROOT_MAX_AGE days (default 7). No run changes it: each run
#                     works on an overlay of it that is thrown away afterwards.
#   RELEASE/archives  apt's downloaded .deb files, so that a run does not fetch them again.
#   RELEASE/packages-KEY  what `tools/setup.sh packages` of this commit installed into the bare
#                     base, as a second overlay layer, so that a run does not unpack it all again.
#                     KEY is made of the base's date and setup.sh's content: a new base or any
#                     change to setup.sh makes the layer again from the bare base, so it holds
#                     exactly what this setup.sh installs, and a package that setup.sh fails to
#                     name is missing in the root and the build there fails. With
#                     KESTREL_ROOT_LAYER=0 a run starts from the bare base and installs it all.
# /proc, /sys and /dev are mounted in a mount namespace of its own, so they go away with the
# command whichever way it ends; the overlay is deleted on exit.
# Besides PATH and HOME, only CI, CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL pass into
# the root (when set), so that a build there keeps to the job count of the machine's other work.
set -euo pipefail
# The whole script is read before it runs (the braces), so that editing it, or checking out
# another commit, cannot change a run that is under way.
{

usage() {
    echo "usage: tools/fresh-root.sh [--out DIR] bookworm|trixie COMMAND [ARG]... | --check" >&2
    exit 2
}

cache=${KESTREL_ROOTS:-/var/cache/kestrel-roots}

# cannot_make_root: why this machine cannot make a root (printed), or nothing and status 1. A
# root needs a private mount namespace, which needs / to be a mount point (it is not in a
# chroot) and the privilege to make one (which an unprivileged container lacks), and an overlay
# of the cache's file system (which an overlay of a container's own cannot always give).
cannot_make_root() {
    local probe error
    if [[ -e /.kestrel-fresh-root ]]; then
        echo "this is a root that tools/fresh-root.sh made"
        return 0
    fi
    if [[ $(id -u) -ne 0 ]]; then
        echo "not root (it runs debootstrap, mount and chroot)"
        return 0
    fi
    if ! error=$(unshare --mount --propagation private true 2>&1); then
        case $error in
            *"Invalid argument"*) echo "/ is not a mount point here (a chroot?): no mount namespace can be made ($error)" ;;
            *) echo "no mount namespace can be made here ($error)" ;;
        esac
        return 0
    fi
    mkdir -p "$cache"
    probe=$(mktemp -d "$cache/probe.XXXXXX")
    mkdir "$probe/lower" "$probe/upper" "$probe/work" "$probe/root"
    if ! error=$(unshare --mount --propagation private mount -t overlay overlay \
            -o "lowerdir=$probe/lower,upperdir=$probe/upper,workdir=$probe/work" "$probe/root" 2>&1); then
        rm -rf "$probe"
        echo "no overlay can be mounted in $cache ($error)"
        return 0
    fi
    rm -rf "$probe"
    return 1
}

if [[ ${1:-} == --check ]]; then
    [[ $# -eq 1 ]] || usage
    cannot_make_root && exit 1
    exit 0
fi

out=
if [[ ${1:-} == --out ]]; then
    [[ $# -ge 2 ]] || usage
    out=$2
    shift 2
fi
[[ $# -ge 2 ]] || usage
release=$1
shift
case $release in
    bookworm | trixie) ;;
    *) echo "fresh-root: unknown release '$release' (use bookworm or trixie)" >&2; exit 2 ;;
esac
if [[ $(id -u) -ne 0 ]]; then
    echo "fresh-root: must run as root (it runs debootstrap, mount and chroot)" >&2
    exit 1
fi

top=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$top" rev-parse HEAD)
if [[ -n $(git -C "$top" status --porcelain --untracked-files=no) ]]; then
    echo "fresh-root: note: uncommitted changes are not in the root; it builds $commit" >&2
fi

max_age=${KESTREL_ROOT_MAX_AGE:-7}
mirror=http://deb.debian.org/debian
mkdir -p "$cache/$release/archives/partial"

if ! command -v debootstrap >/dev/null; then
    echo "fresh-root: installing debootstrap"
    "$top/tools/host-apt" update
    "$top/tools/host-apt" install -y --no-install-recommends debootstrap
fi

# One lock per release: a run holds it shared for as long as it uses the base, and the base is
# only made or replaced under the exclusive lock.
exec 9>"$cache/$release.lock"
flock -x 9
# No run holds the lock now, so any overlay left here is one of a run that was killed.
rm -rf "$cache/$release"/run.* "$cache/$release"/layer.*
base=$cache/$release/base
# The stamp names the form of the root this script makes; a root of another form is made again.
stamp="kestrel fresh root 3"
current=
[[ $(head -n 1 "$base/.kestrel-fresh-root" 2>/dev/null) == "$stamp" ]] && current=yes
if [[ -z $current ]] || [[ -n $(find "$base/.kestrel-fresh-root" -mtime "+$max_age") ]]; then
    echo "fresh-root: making a minimal $release root in $base (debootstrap from $mirror)"
    rm -rf "$base.new"
    if ! debootstrap --variant=minbase "$release" "$base.new" "$mirror" >"$cache/$release/debootstrap.log" 2>&1; then
        echo "fresh-root: debootstrap $release failed; the end of $cache/$release/debootstrap.log:" >&2
        tail -n 20 "$cache/$release/debootstrap.log" >&2
        rm -rf "$base.new"
        [[ -n $current ]] || exit 1
        echo "fresh-root: going on with the older root ($(sed -n 2p "$base/.kestrel-fresh-root"))" >&2
    fi
fi
if [[ -d $base.new ]]; then
    # The archives are reached through the overlay's bind mount; apt in the root keeps what it
    # downloads (the default of apt-get, stated so that no later default can change it).
    rm -rf "$base.new/var/cache/apt/archives"/*.deb
    echo 'Binary::apt-get::APT::Keep-Downloaded-Packages "true";' \
        >"$base.new/etc/apt/apt.conf.d/90kestrel-keep-debs"
    # A throw-away root needs no fsync after every file dpkg unpacks, and no manual pages or
    # translations (which Debian's slim container images leave out too).
    echo force-unsafe-io >"$base.new/etc/dpkg/dpkg.cfg.d/90kestrel-unsafe-io"
    printf '%s\n' 'path-exclude /usr/share/man/*' 'path-exclude /usr/share/info/*' \
        'path-exclude /usr/share/locale/*' >"$base.new/etc/dpkg/dpkg.cfg.d/90kestrel-slim"
    printf '%s\nmade %s\n' "$stamp" "$(date -u +%FT%TZ)" >"$base.new/.kestrel-fresh-root"
    rm -rf "$base.old"
    [[ -e $base ]] && mv "$base" "$base.old"
    mv "$base.new" "$base"
    rm -rf "$base.old"
fi
# enter <lower dirs> <run dir> <out dir> <variables...> -- <command...>: mounts an overlay of the
# lower dirs with <run dir>/upper on top at <run dir>/root and runs the command there in the
# clone <run dir>/clone, all in a private mount namespace whose mounts vanish with it.
enter() {
    # shellcheck disable=SC2016 # the inner script expands its own variables
    unshare --mount --propagation private -- bash -euo pipefail -c '
        lower=$1 run=$2 archives=$3 out=$4
        shift 4
        pass=()
        while [[ $1 != -- ]]; do pass+=("$1"); shift; done
        shift
        root=$run/root
        mkdir -p "$run/upper" "$run/work" "$root"
        mount -t overlay overlay -o "lowerdir=$lower,upperdir=$run/upper,workdir=$run/work" "$root"
        mount -t proc proc "$root/proc"
        mount -t sysfs sysfs "$root/sys"
        mount --rbind /dev "$root/dev"
        mount --bind "$archives" "$root/var/cache/apt/archives"
        if [[ -n $out ]]; then
            mkdir -p "$root/out"
            mount --bind "$out" "$root/out"
        fi
        cp -L /etc/resolv.conf "$root/etc/resolv.conf"
        mv "$run/clone" "$root/root/kestrel"
        exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root "${pass[@]}" \
            /bin/bash -c "cd /root/kestrel && exec \"\$@\"" fresh-root "$@"
    ' fresh-root "$@"
}

# clone <dir>: a fresh clone of the commit.
clone() {
    git clone --quiet --no-checkout "$top" "$1"
    git -C "$1" checkout --quiet --detach "$commit"
}

pass=()
for name in CI CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL; do
    [[ -n ${!name:-} ]] && pass+=("$name=${!name}")
done

# The packages layer (see the top): made by running this commit's setup.sh in the bare base.
lower=$base
if [[ ${KESTREL_ROOT_LAYER:-1} != 0 ]]; then
    key=$( { sed -n 2p "$base/.kestrel-fresh-root"; git -C "$top" show "$commit:tools/setup.sh"; } \
           | sha256sum | cut -c1-16)
    layer=$cache/$release/packages-$key
    if [[ ! -d $layer ]]; then
        echo "fresh-root: installing the packages of tools/setup.sh into a layer over the $release root"
        build=$(mktemp -d "$cache/$release/layer.XXXXXX")
        trap 'rm -rf "$build"' EXIT
        clone "$build/clone"
        if ! enter "$base" "$build" "$cache/$release/archives" "" "${pass[@]}" -- tools/setup.sh packages \
                >"$cache/$release/layer.log" 2>&1; then
            echo "fresh-root: tools/setup.sh packages failed in the bare $release root; the end of $cache/$release/layer.log:" >&2
            tail -n 20 "$cache/$release/layer.log" >&2
            exit 1
        fi
        rm -rf "$build/upper/root/kestrel"
        rm -rf "$cache/$release"/packages-*
        mv "$build/upper" "$layer"
        rm -rf "$build"
        trap - EXIT
    fi
    lower=$layer:$base
fi
flock -s 9

run=$(mktemp -d "$cache/$release/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
clone "$run/clone"
[[ -n $out ]] && mkdir -p "$out" && out=$(realpath "$out")
enter "$lower" "$run" "$cache/$release/archives" "$out" "${pass[@]}" -- "$@"
exit
}
