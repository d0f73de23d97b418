#!/usr/bin/env bash
# Builds the Debian packages of one or more architectures and checks them as a user gets them.
# Usage: tools/package-check.sh [amd64] [ARCH…] | all     (default: amd64)
#
#   amd64  tools/build-debs.sh (with its quick tests), then a second build of the same tree in
#          another folder, later and without the tests, which must give the same bytes; the
#          control fields, file lists, debug symbols and libraries of the packages; lintian
#          --pedantic, which must report nothing that debian/*.lintian-overrides does not explain.
#   ARCH   any other architecture of cmake/toolchains/architectures: the same checks on a cross
#          build of the libraries (tools/build-debs.sh -a ARCH; its second build only with `all`
#          or KESTREL_PACKAGE_REPRODUCE=all, as it takes as long again), the compiler flags recorded in
#          their debug symbols, and, in Debian's JVM of ARCH (tools/java-for; mipsel's does not
#          start under qemu-user), a Java program loads and runs every unpacked library.
#   arm64  besides: unpacked into one scratch prefix beside the amd64 libraries and the runner,
#          that prefix's blockrun passes its shipped reference in the amd64 JVM (every block's, and
#          the check its manual page describes) and, under qemu, in Debian's arm64 JVM: each finds
#          the libraries of its own architecture.
#   all    amd64 and every other architecture (./test.sh --all-architectures); and where the
#          target's libc6-dev is installed (arm64), a build that takes libc6 from the sysroot
#          instead, as the others do, gives the same bytes.
# With CI=true or KESTREL_PACKAGE_INSTALL=1 (root only, as it changes this machine), afterwards:
#   the packages go into a flat apt repository (tools/apt-repo.sh) and `apt-get install
#   kestrel-blockrun` installs them by name from it; the installed blockrun passes its reference and
#   the check its manual page describes (tests/install_self_check.cmake), a Java program loads
#   every library with no -Djava.library.path, the docs' blocks marked installed print what they show
#   (tests/docs/docs-test.sh --installed); with arm64 built,
#   libkestrel-blocks-jni:arm64 installs beside the amd64 one and the arm64 JVM finds its own;
#   then a newer version of them in the repository reaches the machine by `apt-get upgrade`, and `apt-get
#   purge` leaves no file behind and keeps what apt pulled in.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

# The cross architectures, their triplets and compiler prefixes (binutils are named alike).
declare -A triplet_of=([amd64]=x86_64-linux-gnu) binutils_of=([amd64]=)
cross_architectures=()
while read -r name triplet prefix _; do
    cross_architectures+=("$name")
    triplet_of[$name]=$triplet
    binutils_of[$name]=$prefix-
done < <(grep -vE '^(#|$)' cmake/toolchains/architectures)
# The machine readelf names in each architecture's ELF header.
declare -A machine_of=([amd64]="Advanced Micro Devices X86-64" [arm64]=AArch64 [armhf]=ARM [armel]=ARM
    [i386]="Intel 80386" [ppc64el]=PowerPC64 [s390x]="IBM S/390" [mips64el]="MIPS R3000"
    [mipsel]="MIPS R3000" [riscv64]=RISC-V)
# Debian 12's mipsel JVM does not start under qemu-user: its libraries are not loaded here.
no_jvm=(mipsel)

architectures=("$@")
((${#architectures[@]} > 0)) || architectures=(amd64)
all=false
if [[ ${architectures[*]} == all ]]; then
    all=true
    architectures=(amd64 "${cross_architectures[@]}")
fi
for arch in "${architectures[@]}"; do
    [[ -n ${triplet_of[$arch]:-} ]] ||
        { echo "package-check: unknown architecture '$arch' (amd64, ${cross_architectures[*]} or all)" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# apt reads the local repository as its unprivileged user _apt.
chmod 755 "$scratch"

fail() {
    echo "package-check: $*" >&2
    exit 1
}

# read_blocks: the libraries, as the build lists them (the release preset's configure writes
# blocks.list), and the Java class of each (without its package), whose javac header lists the
# library's exports.
libraries=()
declare -A java_class
read_blocks() {
    local list=$source/build/release/blocks.list name class
    [[ -f $list ]] || cmake --preset release >/dev/null
    mapfile -t libraries < <(cut -d' ' -f1 "$list")
    while read -r name _ class; do java_class[$name]=${class##*.}; done <"$list"
}

debs=$source/build/debs
runner_deb=

# build <arch>: the packages of <arch> into build/debs/<arch>; sets libs_deb, dbgsym_deb and,
# for the build machine's architecture, runner_deb.
build() {
    local arch=$1 out=$debs/$1
    if [[ $arch == "$(dpkg --print-architecture)" ]]; then
        tools/build-debs.sh -o "$out"
        runner_deb=$(echo "$out"/kestrel-blockrun_*_all.deb)
    else
        tools/build-debs.sh -a "$arch" -o "$out"
    fi
    libs_deb=$(echo "$out"/libkestrel-blocks-jni_*_"$arch".deb)
    dbgsym_deb=$(echo "$out"/libkestrel-blocks-jni-dbgsym_*_"$arch".deb)
    [[ -f $libs_deb && -f $dbgsym_deb ]] || fail "no $arch packages in $out"
}

# reproducible <arch>: a second build of the same tree, in another folder, at a later time,
# without the tests and with every source file dated 1970, gives the same bytes in every package.
reproducible() {
    local arch=$1 again=$debs/$1-again deb name
    local options=(-o "$again" -T)
    [[ $arch == "$(dpkg --print-architecture)" ]] || options+=(-a "$arch")
    DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" tools/build-debs.sh "${options[@]}" >"$scratch/again.log" 2>&1 ||
        { tail -n 30 "$scratch/again.log"; fail "the second $arch build failed"; }
    echo "--- sha256 of both $arch builds"
    for deb in "$debs/$arch"/*.deb; do
        name=$(basename "$deb")
        [[ -f $again/$name ]] || fail "the second build made no $name"
        sha256sum "$deb" "$again/$name" | sed "s,$source/,,"
        cmp -s "$deb" "$again/$name" ||
            fail "$name differs between two builds of one tree (diffoscope $deb $again/$name shows how)"
    done
}

# sysroot_libc6 <arch>: built with the sysroot's libc6 (what the architectures whose libc6-dev
# apt refuses depend through) instead of the installed libc6-dev:<arch>, the packages are the same
# bytes, their libc6 dependency included.
sysroot_libc6() {
    local arch=$1 other=$debs/$1-sysroot-libc6 deb
    KESTREL_LIBC6_ROOT=${KESTREL_SYSROOTS:-/var/cache/kestrel-sysroots}/$arch \
        tools/build-debs.sh -a "$arch" -o "$other" >"$scratch/sysroot-libc6.log" 2>&1 ||
        { tail -n 30 "$scratch/sysroot-libc6.log"; fail "the $arch build with the sysroot's libc6 failed"; }
    grep -q "dh_shlibdeps -- -S" "$scratch/sysroot-libc6.log" || fail "the $arch build did not use the sysroot's libc6"
    for deb in "$debs/$arch"/*.deb; do
        cmp -s "$deb" "$other/$(basename "$deb")" ||
            fail "$(basename "$deb") differs when built with the sysroot's libc6"
    done
    echo "the $arch packages are the same bytes built with the sysroot's libc6 as with libc6-dev:$arch"
}

# inspect <arch>: control fields and file lists of the packages, the debug symbols of each
# library, then lintian over the whole upload.
inspect() {
    local arch=$1 triplet=${triplet_of[$1]} deb field
    local packages=("$libs_deb" "$dbgsym_deb")
    [[ $arch == "$(dpkg --print-architecture)" ]] && packages+=("$runner_deb")
    for deb in "${packages[@]}"; do
        echo "--- $(basename "$deb")"
        dpkg-deb -I "$deb"
        dpkg-deb -c "$deb"
        # Files are root's, read-only for all but the owner; only the launcher is executable.
        if dpkg-deb -c "$deb" | awk '$1 !~ /^d/ && $2 != "root/root"' | grep .; then
            fail "$deb: files not owned by root"
        fi
        if dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && $1 != ($6 == "./usr/bin/blockrun" ? "-rwxr-xr-x" : "-rw-r--r--")' |
            grep .; then
            fail "$deb: unexpected permissions"
        fi
    done
    field=$(dpkg-deb -f "$libs_deb" Architecture)
    [[ $field == "$arch" ]] || fail "$libs_deb: Architecture is '$field', not $arch"
    [[ $(dpkg-deb -f "$libs_deb" Multi-Arch) == same ]] || fail "$libs_deb is not Multi-Arch: same"
    local listed wanted
    listed=$(dpkg-deb -c "$libs_deb" | awk '$1 ~ /^-/ {print $6}' | grep '\.so$' | sort)
    wanted=$(for name in "${libraries[@]}"; do echo "./usr/lib/$triplet/jni/lib$name.so"; done | sort)
    [[ $listed == "$wanted" ]] || fail "libraries in $libs_deb:"$'\n'"$listed"$'\n'"expected:"$'\n'"$wanted"
    dpkg-deb -f "$libs_deb" Depends | grep -qx 'libc6 ([^)]*)' ||
        fail "$libs_deb must depend on the C library only: $(dpkg-deb -f "$libs_deb" Depends)"

    # The debug symbols: one file per library, named by the library's build ID.
    mkdir -p "$scratch/root-$arch" "$scratch/dbgsym-$arch"
    dpkg -x "$libs_deb" "$scratch/root-$arch"
    dpkg -x "$dbgsym_deb" "$scratch/dbgsym-$arch"
    local name library id debug
    for name in "${libraries[@]}"; do
        library=$scratch/root-$arch/usr/lib/$triplet/jni/lib$name.so
        id=$(readelf -n "$library" | sed -n 's/^ *Build ID: *//p')
        [[ -n $id ]] || fail "lib$name.so has no build ID"
        debug=$scratch/dbgsym-$arch/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
        [[ -f $debug ]] || fail "$dbgsym_deb holds no debug symbols for lib$name.so (build ID $id)"
        readelf -S -W "$debug" | grep ' \.debug_info ' >/dev/null || fail "$debug has no .debug_info"
    done
    echo "debug symbols of all ${#libraries[@]} $arch libraries, by build ID"

    if [[ $arch == "$(dpkg --print-architecture)" ]]; then
        [[ $(dpkg-deb -f "$runner_deb" Architecture) == all ]] || fail "$runner_deb is not Architecture: all"
        local version
        version=$(dpkg-deb -f "$libs_deb" Version)
        dpkg-deb -f "$runner_deb" Depends | grep -qF "libkestrel-blocks-jni (>= $version), libkestrel-blocks-jni (<< $version.1~)" ||
            fail "$runner_deb does not depend on libkestrel-blocks-jni $version"
        [[ $(dpkg-deb -c "$runner_deb") == *' ./usr/share/bash-completion/completions/blockrun'* ]] ||
            fail "$runner_deb has no bash completion"
    fi

    echo "--- lintian --pedantic --display-info"
    # Every tag fails the check but those that debian/*.lintian-overrides explain (lintian leaves
    # overridden tags out). As root on CI, lintian says so, which is harmless here.
    local status=0
    lintian --pedantic --display-info --fail-on error,warning,info,pedantic \
        "$(echo "$debs/$arch"/*.changes)" >"$scratch/lintian.log" 2>&1 || status=$?
    grep -v '^running with root privileges is not recommended!$' "$scratch/lintian.log" || true
    ((status == 0)) || fail "lintian reports tags (exit status $status)"
    echo "lintian: no tags"
}

# check_libraries <root> <triplet> <binutils prefix> <machine>: the unpacked libraries are built
# for <machine>, export exactly their natives, need only glibc and hold no fused multiply-add.
# (They are stripped, so nm finds only their dynamic symbols; its "no symbols" is dropped.)
check_libraries() {
    local root=$1 triplet=$2 tools=$3 machine=$4 name library
    for name in "${libraries[@]}"; do
        library=$root/usr/lib/$triplet/jni/lib$name.so
        "${tools}readelf" -h "$library" | grep "Machine: *$machine" >/dev/null ||
            fail "$library is not built for $machine: $("${tools}readelf" -h "$library" | grep Machine)"
        cmake -DLIBRARY="$library" \
            -DHEADER="$scratch/jni-headers/Kestrel_SequentialDataProcessing_${java_class[$name]}.h" \
            -DNM="${tools}nm" -DREADELF="${tools}readelf" -DOBJDUMP="${tools}objdump" \
            -P tests/check_library.cmake 2>&1 | grep -v ': no symbols$'
        "${tools}objdump" -T "$library" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' >>"$scratch/glibc"
        # What the hardening flags add (__stack_chk_fail, __snprintf_chk, …) comes from glibc too.
        "${tools}nm" -D --undefined-only "$library" | awk '$1 != "w" {print $NF}' >>"$scratch/imports"
    done
    if grep -v '@GLIBC_[0-9.]*$' "$scratch/imports"; then
        fail "the $triplet libraries import symbols that are not glibc's"
    fi
    echo "the $triplet libraries import only from glibc: $(sed 's/@.*//' "$scratch/imports" | sort -u | tr '\n' ' ')"
    rm -f "$scratch/imports"
    # The fixed libc6 dependency must cover the newest glibc symbol version the libraries use.
    local needed declared
    needed=$(sort -V -u "$scratch/glibc" | tail -n 1)
    declared=$(dpkg-deb -f "$libs_deb" Depends | sed -n 's/^libc6 (>= \(.*\))$/\1/p')
    rm -f "$scratch/glibc"
    dpkg --compare-versions "$declared" ge "${needed:-0}" ||
        fail "$libs_deb depends on libc6 (>= $declared), but its libraries use glibc $needed symbols"
    echo "libraries need glibc ${needed:-(any)}; the package depends on libc6 (>= $declared)"
}

# The Java program that loads every library by name, compiled once against the host jar.
# compile_loader <class path>: the Java program, against the runner's jars (host and catalogue).
compile_loader() {
    local class_path=$1
    if [[ ! -f $scratch/loader/LoadInstalled.class ]]; then
        mkdir -p "$scratch/loader"
        javac --release 17 -encoding UTF-8 -Xlint:all -Werror -d "$scratch/loader" -cp "$class_path" tools/package-check/LoadInstalled.java
    fi
}

# runner_jars <folder>: the class path of the runner's jars that a Java program of the blocks needs.
runner_jars() {
    echo "$1/kestrel-host.jar"
}

# What HotSpot's checked JNI prints when it objects (the forms of KESTREL_JVM_REPORTS in
# tests/CMakeLists.txt, less the sanitizers' reports).
jni_reports='WARNING in native method|FATAL ERROR|WARNING: JNI local refs|Calling other JNI functions in the scope'

# Fails on any report of checked JNI in the output of a JVM run.
no_jni_warnings() {
    if grep -E "$jni_reports" "$1"; then
        fail "checked JNI reported a problem"
    fi
}

# The javac headers that list each library's exports, from the host classes.
javac -h "$scratch/jni-headers" -d "$scratch/host-classes" host/Kestrel/SequentialDataProcessing/*.java

installed_packages() {
    dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" {print $2}' | sort
}

# java_home_for <arch>: a JAVA_HOME whose java starts Debian's JVM of <arch> (tools/java-for,
# under qemu or natively for i386, from a sysroot of its own; files outside the sysroot, such as
# the installed libraries, are the machine's).
java_home_for() {
    mkdir -p "$scratch/$1-java/bin"
    printf '#!/bin/sh\nexec %s/tools/java-for %s "$@"\n' "$source" "$1" >"$scratch/$1-java/bin/java"
    chmod +x "$scratch/$1-java/bin/java"
    echo "$scratch/$1-java"
}

# run_reference <blockrun> [JAVA_HOME]: the blockrun passes its shipped worked example of
# threeterm, under checked JNI.
run_reference() {
    local blockrun=$1 home=${2:-} examples log=$scratch/blockrun.log
    examples=$(dirname "$blockrun")/../share/doc/kestrel-blockrun/examples/threeterm
    (cd "$scratch" && JAVA_HOME=$home BLOCKRUN_JAVA_OPTS=-Xcheck:jni "$blockrun" threeterm \
        --input-file "$examples/worked.input.csv" --compare "$examples/worked.reference.csv") 2>&1 |
        tee "$log" || fail "$blockrun${home:+ with JAVA_HOME=$home} failed"
    no_jni_warnings "$log"
}

# self_check <prefix>: the installed tree passes the check that its manual page describes, and
# every block's shipped input its shipped reference, under checked JNI.
self_check() {
    local prefix=$1 log=$scratch/self-check.log
    (cd "$scratch" && BLOCKRUN_JAVA_OPTS=-Xcheck:jni cmake -DPREFIX="$prefix" \
        "-DBLOCKS=$(IFS=';'; echo "${libraries[*]}")" -P "$source/tests/install_self_check.cmake") >"$log" 2>&1 ||
        { cat "$log"; fail "the tree installed in $prefix fails its own check"; }
    no_jni_warnings "$log"
    echo "the tree installed in $prefix passes its own check: $(grep -c ': pass$' "$log") comparisons"
}

# relocated_coinstall: the amd64 and arm64 libraries and the runner unpacked into one prefix;
# its blockrun picks the libraries of the JVM it starts.
relocated_coinstall() {
    local root=$scratch/relocated
    mkdir -p "$root"
    dpkg -x "$(echo "$debs"/amd64/libkestrel-blocks-jni_*_amd64.deb)" "$root"
    dpkg -x "$(echo "$debs"/arm64/libkestrel-blocks-jni_*_arm64.deb)" "$root"
    dpkg -x "$runner_deb" "$root"
    echo "--- amd64 and arm64 libraries in one relocated prefix: $(cd "$root/usr/lib" && echo */jni)"
    echo "--- its blockrun in the amd64 JVM (java on PATH)"
    run_reference "$root/usr/bin/blockrun"
    self_check "$root/usr"
    echo "--- its blockrun in the arm64 JVM under qemu"
    run_reference "$root/usr/bin/blockrun" "$(java_home_for arm64)"

    load_unpacked arm64 "$root"
}

# load_unpacked <arch> <root>: a Java program loads and runs every library of <arch> unpacked
# into <root> in Debian's JVM of <arch>, with the host classes of the runner package.
load_unpacked() {
    local arch=$1 root=$2 jnidir=$2/usr/lib/${triplet_of[$1]}/jni log=$scratch/load-$1.log jars
    echo "--- a Java program loads every unpacked $arch library in the $arch JVM"
    jars=$(runner_jars "$scratch/runner/usr/share/kestrel-blockrun")
    [[ -f ${jars%%:*} ]] || dpkg -x "$runner_deb" "$scratch/runner"
    compile_loader "$jars"
    (cd "$scratch" && "$(java_home_for "$arch")/bin/java" -Xcheck:jni -Djava.library.path="$jnidir" \
        -cp "$jars:loader" LoadInstalled "$jnidir") 2>&1 |
        tee "$log" || fail "the Java program failed in the $arch JVM"
    grep -q "^all ${#libraries[@]} libraries load and run\$" "$log" || fail "the Java program did not finish in the $arch JVM"
    no_jni_warnings "$log"
}

# compiler_flags <arch>: the options GCC recorded for the libraries' C++ sources in their debug
# information (the producer strings, in the dbgsym package's .debug files and dwz's common file)
# pin exact arithmetic under Debian's build flags: where an option is given more than once the
# last one counts, and it must forbid contraction into fused multiply-adds and fast-math, and on
# i386 keep doubles in SSE2 registers rather than in x87's 80 bits.
compiler_flags() {
    local arch=$1 debug producers producer rule pattern wanted last
    # "<pattern of one option family> <the last one of it, which must stand>"
    local rules=('-ffp-contract=.* -ffp-contract=off' '-f(no-)?fast-math -fno-fast-math'
        '-O(fast|[0-3sgz]?) -O[0-3sgz]?')
    [[ $arch == i386 ]] && rules+=('-m(no-)?sse2 -msse2' '-mfpmath=.* -mfpmath=sse')
    producers=$(find "$scratch/dbgsym-$arch" -name '*.debug' -type f | while read -r debug; do
        "${binutils_of[$arch]}readelf" -z -p .debug_str "$debug" 2>/dev/null
    done | sed -n 's/^ *\[ *[0-9a-f]*\]  \(GNU C++.*\)$/\1/p' | sort -u)
    [[ -n $producers ]] || fail "the $arch debug symbols record no C++ compiler options"
    while read -r producer; do
        for rule in "${rules[@]}"; do
            read -r pattern wanted <<<"$rule"
            last=$(tr ' ' '\n' <<<"$producer" | grep -xE -- "$pattern" | tail -n 1 || true)
            [[ $last =~ ^($wanted)$ ]] ||
                fail "$arch: compiled with ${last:-no $pattern} where $wanted must stand: $producer"
        done
    done <<<"$producers"
    echo "the $arch libraries were compiled with, in the end, $(for rule in "${rules[@]}"; do
        wanted=${rule#* }; [[ $wanted == -O* ]] && wanted="-O (not -Ofast)"; printf '%s ' "$wanted"; done):"
    echo "$producers"
}

# An apt run on this machine that also sees the local repository, through a sources file of its
# own (the machine's sources stay as they are).
repo=$scratch/repo
local_apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=900 \
        -o Dir::Etc::SourceParts="$scratch/sources.list.d" "$@"
}
update_local_repo() {
    tools/apt-repo.sh "$repo" "$@"
    # Refresh the index of the local repository alone, and keep the others' as they are.
    apt-get -q -o DPkg::Lock::Timeout=900 -o Dir::Etc::SourceList="$scratch/sources.list.d/kestrel.list" \
        -o Dir::Etc::SourceParts=- -o APT::Get::List-Cleanup=0 update
}

# Loads every installed library of <triplet> from a Java program in the JVM <java>, which must
# find them on its default library path.
load_installed() {
    local java=$1 triplet=$2 log=$scratch/load-$2.log
    compile_loader "$(runner_jars /usr/share/kestrel-blockrun)"
    (cd "$scratch" && "$java" -Xcheck:jni -cp "$(runner_jars /usr/share/kestrel-blockrun):loader" \
        LoadInstalled "/usr/lib/$triplet/jni") 2>&1 | tee "$log" || fail "the Java program failed"
    grep -q "^all ${#libraries[@]} libraries load and run\$" "$log" || fail "the Java program did not finish"
    no_jni_warnings "$log"
}

install_check() {
    [[ $(id -u) -eq 0 ]] || fail "installing the packages needs root"
    if dpkg-query -W -f='${db:Status-Abbrev}\n' libkestrel-blocks-jni kestrel-blockrun 2>/dev/null | grep -q '^[ih]'; then
        fail "libkestrel-blocks-jni or kestrel-blockrun is installed already; remove it first"
    fi
    mkdir -p "$scratch/sources.list.d"
    cp /etc/apt/sources.list.d/* "$scratch/sources.list.d/" 2>/dev/null || true
    echo "deb [trusted=yes] file:$repo ./" >"$scratch/sources.list.d/kestrel.list"
    local upload=("$libs_deb_amd64" "$runner_deb")
    [[ -n ${libs_deb_arm64:-} ]] && upload+=("$libs_deb_arm64")
    echo "--- a local apt repository: $repo"
    update_local_repo "${upload[@]}"

    local files=$scratch/files dirs=$scratch/dirs deb
    for deb in "${upload[@]}"; do dpkg-deb -c "$deb"; done | awk '{print substr($6, 2)}' | sort -u >"$scratch/listed"
    grep -v '/$' "$scratch/listed" >"$files"
    grep '/$' "$scratch/listed" | sed 's,/$,,' | grep . >"$dirs"
    # Folders of the packages that exist already belong to someone else.
    while read -r dir; do [[ -d $dir ]] && echo "$dir"; done <"$dirs" >"$scratch/dirs-before" || true
    installed_packages >"$scratch/before"

    echo "--- apt-get install kestrel-blockrun"
    local_apt install kestrel-blockrun
    installed_packages >"$scratch/after"
    comm -13 "$scratch/before" "$scratch/after" |
        grep -vx -e 'libkestrel-blocks-jni\(:[a-z0-9]*\)\?' -e kestrel-blockrun >"$scratch/pulled" || true
    echo "apt pulled in: $(tr '\n' ' ' <"$scratch/pulled")"

    echo "--- the installed blockrun"
    [[ $(command -v blockrun) == /usr/bin/blockrun ]] || fail "blockrun is not /usr/bin/blockrun"
    run_reference /usr/bin/blockrun
    self_check /usr
    echo "--- a Java program loads every library with no -Djava.library.path"
    load_installed java x86_64-linux-gnu
    echo "--- the docs' examples marked installed, with these packages"
    tests/docs/docs-test.sh --source "$source" --installed || fail "the docs' installed examples print other than they show"

    if [[ -n ${libs_deb_arm64:-} ]]; then
        echo "--- apt-get install libkestrel-blocks-jni:arm64 beside the amd64 one"
        local_apt install libkestrel-blocks-jni:arm64
        dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' 'libkestrel-blocks-jni:*' |
            tee "$scratch/coinstalled"
        [[ $(grep -c ' ii $' "$scratch/coinstalled") == 2 ]] || fail "the two architectures are not both installed"
        echo "--- each JVM finds its own: the installed blockrun and a Java program, in the amd64 JVM"
        run_reference /usr/bin/blockrun
        load_installed java x86_64-linux-gnu
        echo "--- and in the arm64 JVM under qemu"
        run_reference /usr/bin/blockrun "$(java_home_for arm64)"
        load_installed "$(java_home_for arm64)/bin/java" aarch64-linux-gnu
        # The amd64 upgrade below has no arm64 counterpart, which Multi-Arch: same would need.
        local_apt purge libkestrel-blocks-jni:arm64
    fi

    echo "--- apt-get upgrade to a newer version from the repository"
    rm -rf "$debs/upgrade"
    local installed newer
    installed=$(dpkg-query -W -f='${Version}' kestrel-blockrun)
    newer=$installed+upgradetest1
    # The same packages under a higher version, which is all that apt and dpkg see of an upgrade;
    # a third build would only give the same files again.
    mkdir -p "$debs/upgrade"
    local deb
    for deb in "$runner_deb" "$debs"/amd64/libkestrel-blocks-jni_*_amd64.deb; do
        rm -rf "$scratch/repack"
        dpkg-deb -R "$deb" "$scratch/repack"
        # The version and the runner's exact-version dependency on the libraries move together.
        sed -i "s/$(sed 's/[.+~]/\\&/g' <<<"$installed")/$newer/g" "$scratch/repack/DEBIAN/control"
        dpkg-deb --root-owner-group -Zxz -b "$scratch/repack" "$debs/upgrade" >/dev/null
    done
    update_local_repo "$debs"/upgrade/kestrel-blockrun_*_all.deb "$debs"/upgrade/libkestrel-blocks-jni_*_amd64.deb
    # An upgrade that sees the local repository alone, so that it touches nothing else here.
    DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=900 \
        -o Dir::Etc::SourceList="$scratch/sources.list.d/kestrel.list" -o Dir::Etc::SourceParts=- upgrade
    for package in kestrel-blockrun libkestrel-blocks-jni; do
        [[ $(dpkg-query -W -f='${Version}' "$package") == "$newer" ]] ||
            fail "apt-get upgrade left $package at $(dpkg-query -W -f='${Version}' "$package"), not $newer"
    done
    echo "upgraded $installed -> $newer"
    run_reference /usr/bin/blockrun

    echo "--- apt-get purge"
    local_apt purge libkestrel-blocks-jni kestrel-blockrun
    if dpkg-query -W -f='${db:Status-Abbrev}\n' 'libkestrel-blocks-jni:*' kestrel-blockrun 2>/dev/null | grep -q .; then
        fail "dpkg still knows the packages after the purge"
    fi
    local left=()
    while read -r file; do
        [[ -e $file || -L $file ]] && left+=("$file")
    done <"$files"
    while read -r dir; do
        [[ -d $dir ]] && ! grep -qxF "$dir" "$scratch/dirs-before" && left+=("$dir/")
    done <"$dirs"
    ((${#left[@]} == 0)) || fail "left behind after the purge: ${left[*]}"
    local gone
    gone=$(comm -23 "$scratch/pulled" <(installed_packages))
    [[ -z $gone ]] || fail "the purge removed packages the install had pulled in: $gone"
    echo "nothing left of $(wc -l <"$files") files and $(wc -l <"$dirs") folders; \
$(wc -l <"$scratch/pulled") packages pulled in are still installed"
    # The repository's index of this run goes again with the scratch folder.
    rm -f /var/lib/apt/lists/"${repo//\//_}"_*
}

for arch in "${architectures[@]}"; do
    start=$SECONDS
    # What the package build needs (debhelper; for another architecture its cross compiler and C
    # library, and the sysroot of its JVM).
    tools/setup.sh --packages-only "$([[ $arch == amd64 ]] && echo release || echo "$arch-packages")"
    ((${#libraries[@]})) || read_blocks
    build "$arch"
    declare "libs_deb_$arch=$libs_deb"
    # Two builds of the build machine's packages hold the build to the same bytes; a cross
    # build's second one only with `all` or KESTREL_PACKAGE_REPRODUCE=all.
    if [[ $arch == "$(dpkg --print-architecture)" ]] || $all || [[ ${KESTREL_PACKAGE_REPRODUCE:-} == all ]]; then
        reproducible "$arch"
    fi
    if $all && [[ $arch != amd64 ]] &&
        dpkg-query -W -f='${Status}\n' "libc6-dev:$arch" 2>/dev/null | grep -q '^install ok installed$'; then
        sysroot_libc6 "$arch"
    fi
    inspect "$arch"
    check_libraries "$scratch/root-$arch" "${triplet_of[$arch]}" "${binutils_of[$arch]}" "${machine_of[$arch]}"
    compiler_flags "$arch"
    if [[ $arch != amd64 && $arch != arm64 ]]; then
        [[ -n $runner_deb ]] || runner_deb=$(echo "$debs"/amd64/kestrel-blockrun_*_all.deb)
        [[ -f $runner_deb ]] || fail "the $arch check needs the runner: tools/package-check.sh amd64 $arch"
        if [[ " ${no_jvm[*]} " == *" $arch "* ]]; then
            echo "(not loading the $arch libraries: Debian's $arch JVM does not start under qemu-user)"
        else
            load_unpacked "$arch" "$scratch/root-$arch"
        fi
    fi
    echo "=== package-check $arch: done in $((SECONDS - start)) s"
done
if [[ -n ${libs_deb_arm64:-} ]]; then
    [[ -n $runner_deb ]] || runner_deb=$(echo "$debs"/amd64/kestrel-blockrun_*_all.deb)
    [[ -f $runner_deb ]] || fail "the arm64 check needs the runner: tools/package-check.sh amd64 arm64"
    relocated_coinstall
fi
if [[ ${CI:-} == true || ${KESTREL_PACKAGE_INSTALL:-} == 1 ]]; then
    [[ -n ${libs_deb_amd64:-} ]] || fail "installing needs the amd64 packages: tools/package-check.sh amd64 [arm64]"
    install_check
else
    echo "(not installing: set KESTREL_PACKAGE_INSTALL=1, as root, to install, upgrade and purge the packages here)"
fi
echo "package-check: ${architectures[*]} packages pass"
