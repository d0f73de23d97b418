#!/usr/bin/env bash
# The Debian packages of one release, built on that release and installed there as a user gets
# them, each step in a fresh root of the release (tools/fresh-root.sh):
#   1. build: tools/setup.sh --packages-only release && tools/build-debs.sh, in a root with what
#      setup.sh installs, into build/release-check/RELEASE;
#   2. what the packages need: the runner's jars hold Java 17 class files at most, and the
#      libraries import only glibc symbols no newer than Debian 12's glibc (2.36), so packages
#      built on a newer release still serve the oldest one; the libc6 dependency covers the
#      newest symbol version they import;
#   3. install: for each OpenJDK runtime (17 or later) of the release, a bare root (only the
#      release's own packages) gets that runtime, then `apt-get install ./….deb` must resolve
#      every dependency of the packages with it, pulling in no other Java runtime; the default
#      runtime is not installed first, apt brings it in. In each, the installed blockrun passes
#      its worked threeterm example, and a Java program loads every library with no
#      -Djava.library.path, both under checked JNI; any JVM warning fails the check.
# Usage: tools/release-check.sh [--install DIR]... RELEASE
#   RELEASE        bookworm (Debian 12) or trixie (Debian 13)
#   --install DIR  also install the amd64 packages in DIR (built elsewhere, e.g. Debian 12's in
#                  build/debs/amd64) in the same way: step 3 only, after the release's own
# Root only, with the network for the release's packages. Like fresh-root.sh it builds HEAD.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

fail() {
    echo "release-check: $*" >&2
    exit 1
}

# What a JVM prints when checked JNI objects, or any other warning (such as the restricted-method
# notice of JDK 24 and later).
jvm_reports='WARNING|FATAL ERROR|Calling other JNI functions in the scope'

# --- Inside a fresh root: `tools/release-check.sh --in-root DEBS LOADER JRE`
# installs JRE (an openjdk-N-jre-headless, or "default" for none before the packages), then the
# packages in DEBS, and runs the checks of step 3. LOADER holds LoadInstalled.class.
if [[ ${1:-} == --in-root ]]; then
    debs=$2 loader=$3 jre=$4
    export DEBIAN_FRONTEND=noninteractive PATH=/usr/local/sbin:/usr/sbin:/sbin:$PATH
    apt() { apt-get -o DPkg::Lock::Timeout=900 -q -y "$@"; }
    installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort; }
    apt update >/dev/null
    if [[ $jre != default ]]; then
        apt install --no-install-recommends "$jre" >/tmp/jre.log 2>&1 ||
            { tail -n 20 /tmp/jre.log; fail "apt-get install $jre failed"; }
    fi
    installed >/tmp/before
    packages=("$debs"/libkestrel-blocks-jni_*_amd64.deb "$debs"/kestrel-blockrun_*_all.deb)
    echo "--- apt-get install ${packages[*]##*/}"
    apt install --no-install-recommends "${packages[@]}" >/tmp/install.log 2>&1 ||
        { tail -n 20 /tmp/install.log; fail "apt-get install of the packages failed"; }
    pulled=$(comm -13 /tmp/before <(installed) | grep -vx -e libkestrel-blocks-jni -e kestrel-blockrun | tr '\n' ' ')
    echo "apt pulled in: $pulled"
    runtimes=$(installed | grep -E '^(openjdk-[0-9]+-jre-headless|default-jre-headless)$' | tr '\n' ' ')
    if [[ $jre != default ]]; then
        [[ $runtimes == "$jre " ]] ||
            fail "with $jre installed, the packages pulled in another Java runtime: $runtimes"
    fi
    echo "Java runtimes installed: $runtimes"
    java -version 2>&1 | head -n 1
    examples=/usr/share/doc/kestrel-blockrun/examples/threeterm
    cd /tmp
    echo "--- blockrun threeterm --input-file $examples/worked.input.csv --compare …reference.csv"
    BLOCKRUN_JAVA_OPTS=-Xcheck:jni blockrun threeterm --input-file "$examples/worked.input.csv" \
        --compare "$examples/worked.reference.csv" >/tmp/blockrun.log 2>&1 ||
        { cat /tmp/blockrun.log; fail "the installed blockrun failed its worked example"; }
    tail -n 1 /tmp/blockrun.log
    ! grep -E "$jvm_reports" /tmp/blockrun.log || fail "the JVM of blockrun printed a warning"
    echo "--- a Java program loads every library, with no -Djava.library.path"
    jnidir=/usr/lib/x86_64-linux-gnu/jni
    java -Xcheck:jni --enable-native-access=ALL-UNNAMED \
        -cp "/usr/share/kestrel-blockrun/kestrel-host.jar:$loader" LoadInstalled "$jnidir" >/tmp/load.log 2>&1 ||
        { cat /tmp/load.log; fail "the Java program failed to load the installed libraries"; }
    count=$(dpkg -L libkestrel-blocks-jni | grep -c '/jni/lib[^/]*\.so$')
    grep -E "^(java.library.path|all $count)" /tmp/load.log
    grep -qx "all $count libraries load and run" /tmp/load.log || fail "the Java program did not finish"
    ! grep -E "$jvm_reports" /tmp/load.log || fail "the JVM of the Java program printed a warning"
    exit 0
fi

also=()
while [[ ${1:-} == --install ]]; do
    [[ $# -ge 2 ]] || fail "--install needs a folder"
    [[ -d $2 ]] || fail "--install $2: no such folder"
    also+=("$(cd "$2" && pwd -P)") || exit 1
    shift 2
done
[[ $# -eq 1 ]] || { echo "usage: tools/release-check.sh [--install DIR]... bookworm|trixie" >&2; exit 2; }
release=$1
[[ $release == bookworm || $release == trixie ]] || fail "unknown release '$release' (bookworm or trixie)"
[[ $(id -u) -eq 0 ]] || fail "needs root (it runs tools/fresh-root.sh)"
for dir in "${also[@]}"; do
    if ! compgen -G "$dir/libkestrel-blocks-jni_*_amd64.deb" >/dev/null ||
        ! compgen -G "$dir/kestrel-blockrun_*_all.deb" >/dev/null; then
        fail "no amd64 packages in $dir"
    fi
done

out=$source/build/release-check/$release
rm -rf "$out"
mkdir -p "$out/debs"

echo "=== $release: the packages, built in a fresh $release root"
tools/fresh-root.sh --out "$out/debs" "$release" \
    sh -c 'tools/setup.sh --packages-only release >/out/setup.log && tools/build-debs.sh -o /out' \
    >"$out/build.log" 2>&1 || { tail -n 40 "$out/build.log"; fail "the $release build failed (all of it: $out/build.log)"; }
libs_deb=$(echo "$out"/debs/libkestrel-blocks-jni_*_amd64.deb)
runner_deb=$(echo "$out"/debs/kestrel-blockrun_*_all.deb)
[[ -f $libs_deb && -f $runner_deb ]] || fail "the $release build made no amd64 packages"
grep -E '^dpkg-buildpackage: info: (source version|host architecture)|tests passed|^ *dh_' "$out/build.log" |
    grep -E 'info|tests passed' || true
for deb in "$out"/debs/*.deb; do echo "${deb#"$source"/} $(stat -c %s "$deb") bytes"; done

echo "=== $release: the C library and the Java runtime the packages need"
root=$out/unpacked
dpkg -x "$libs_deb" "$root"
needed=$(objdump -T "$root"/usr/lib/x86_64-linux-gnu/jni/lib*.so | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' |
         sort -V -u | tail -n 1)
depends=$(dpkg-deb -f "$libs_deb" Depends)
declared=$(sed -n 's/^libc6 (>= \(.*\))$/\1/p' <<<"$depends")
echo "Depends: $depends"
echo "newest glibc symbol version imported: ${needed:-none}"
echo "imported: $(for library in "$root"/usr/lib/x86_64-linux-gnu/jni/lib*.so; do
    nm -D --undefined-only "$library" | awk '$1 != "w" {print $NF}'; done | sort -u | tr '\n' ' ')"
[[ -n $declared ]] || fail "$libs_deb must depend on libc6 (>= …) alone, not: $depends"
dpkg --compare-versions "$declared" ge "${needed:-0}" ||
    fail "the package depends on libc6 (>= $declared), but its libraries use glibc $needed symbols"
floor=2.36
dpkg --compare-versions "${needed:-0}" le "$floor" ||
    fail "the $release libraries need glibc $needed, newer than Debian 12's $floor"
dpkg --compare-versions "$declared" le "$floor" ||
    fail "the $release package depends on libc6 (>= $declared), newer than Debian 12's $floor"
echo "libc floor: libraries need glibc $needed, package depends on libc6 (>= $declared), both <= $floor"

# The runner's jars must run on the oldest runtime its dependency accepts, Java 17 (class file
# version 61), whichever JDK the release builds them with.
dpkg -x "$runner_deb" "$root"
for jar in "$root"/usr/share/kestrel-blockrun/*.jar; do
    newest=$(unzip -Z1 "$jar" | grep '\.class$' | while read -r class; do
                 unzip -p "$jar" "$class" | od -An -N8 -tu1 | awk '{print $7 * 256 + $8}'
             done | sort -n | tail -n 1)
    ((newest <= 61)) || fail "${jar##*/} of the $release build holds class files of version $newest, newer than Java 17's 61"
    echo "${jar##*/}: class files of version ${newest} (Java $((newest - 44))) at most"
done

# The Java program that loads the libraries, built here for Java 17 so that every runtime runs it
# (the roots of step 3 hold a runtime only).
mkdir -p "$out/loader"
javac --release 17 -encoding UTF-8 -Xlint:all -Werror -d "$out/loader" \
    -cp "$root/usr/share/kestrel-blockrun/kestrel-host.jar" \
    tools/package-check/LoadInstalled.java

# install_check <label> <folder of packages>: step 3 for each runtime the release offers.
install_check() {
    local label=$1 debs=$2 jre name
    mkdir -p "$out/install"
    rm -rf "$out/install/debs" && mkdir "$out/install/debs"
    cp "$debs"/libkestrel-blocks-jni_*_amd64.deb "$debs"/kestrel-blockrun_*_all.deb "$out/install/debs/"
    cp -r "$out/loader" "$out/install/"
    local runtimes
    runtimes=$(KESTREL_ROOT_LAYER=0 tools/fresh-root.sh "$release" sh -c \
        'apt-get update -q >/dev/null && apt-cache pkgnames openjdk- | grep -E "^openjdk-[0-9]+-jre-headless$" | sort -t- -k2,2n' |
        grep '^openjdk' | awk -F- '$2 >= 17') || fail "no Java runtimes found in the $release archive"
    for jre in default $runtimes; do
        name=${jre/default/the default runtime, by the dependency}
        echo "=== $release: $label installed with $name"
        KESTREL_ROOT_LAYER=0 tools/fresh-root.sh --out "$out/install" "$release" \
            tools/release-check.sh --in-root /out/debs /out/loader "$jre" >"$out/install.log" 2>&1 ||
            { cat "$out/install.log"; fail "$label: installing with $name failed"; }
        grep -v '^fresh-root: note' "$out/install.log"
    done
}
install_check "the $release packages" "$out/debs"
for dir in "${also[@]}"; do
    install_check "the packages of $(dpkg-deb -f "$(echo "$dir"/kestrel-blockrun_*_all.deb)" Version) in ${dir#"$source"/}" "$dir"
done
echo "release-check: the $release packages pass"
