#!/usr/bin/env bash
# Builds the Debian packages of one or more architectures and checks them as a user gets them.
# Usage: tools/package-check.sh [amd64] [arm64]        (default: amd64)
#
# For each architecture: build the preset's `package` target, check the control fields, the file
# lists and the libraries in the .deb files, and run lintian, which must report no error.
# amd64 also runs the blockrun of the tarball, unpacked in a scratch folder.
#   amd64  with CI=true or KESTREL_PACKAGE_INSTALL=1 (root only, as it changes this machine):
#          `apt-get install ./…deb` both packages, run the installed blockrun on its shipped
#          reference, load every library from a Java program with no -Djava.library.path, then
#          `apt-get purge` both and check that no file of theirs is left and that the packages
#          apt pulled in for them are still installed.
#   arm64  cross-built with the arm64-packages preset (arm64 without its tests); the libraries
#          must be AArch64, with exactly their exports and no fused multiply-add; unpacked into
#          a scratch root, the libraries and blockrun run in Debian's arm64 JVM under qemu-aarch64.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

architectures=("$@")
((${#architectures[@]} > 0)) || architectures=(amd64)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "package-check: $*" >&2
    exit 1
}

libraries=(threeterm halfstep slopeacc lagdiff scaler runsum recur)
# The Java class of each library, whose javac header lists the library's exports.
declare -A java_class=([threeterm]=DadudUcbPidBlock [halfstep]=DadudUcbIntegratorTest
    [slopeacc]=DadudUcbRampTest [lagdiff]=DadudUcbFirstTest [scaler]=ScalerBlock
    [runsum]=RunsumBlock [recur]=RecurBlock)

# build <preset> <arch>: makes the packages and sets libs_deb, runner_deb and build.
build() {
    local preset=$1 arch=$2
    tools/setup.sh "$preset"
    cmake --build --preset "$preset" --target package
    build=$source/build/$preset
    libs_deb=$(echo "$build"/libkestrel-blocks-jni_*_"$arch".deb)
    runner_deb=$(echo "$build"/kestrel-blockrun_*_"$arch".deb)
    [[ -f $libs_deb && -f $runner_deb ]] || fail "no $arch packages in $build"
    [[ -f $(echo "$build"/kestrel-native-blocks_*_"$arch".tar.gz) ]] || fail "no $arch tarball in $build"
}

# inspect <arch> <triplet>: control fields and file lists of both packages, then lintian.
inspect() {
    local arch=$1 triplet=$2 deb field
    for deb in "$libs_deb" "$runner_deb"; do
        echo "--- $(basename "$deb")"
        dpkg-deb -I "$deb"
        dpkg-deb -c "$deb"
        field=$(dpkg-deb -f "$deb" Architecture)
        [[ $field == "$arch" ]] || fail "$deb: Architecture is '$field', not $arch"
        # Files are root's, read-only for all but the owner; only the launcher is executable.
        if dpkg-deb -c "$deb" | awk '$1 !~ /^d/ && $2 != "root/root"' | grep .; then
            fail "$deb: files not owned by root"
        fi
        if dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && $1 != ($6 == "./usr/bin/blockrun" ? "-rwxr-xr-x" : "-rw-r--r--")' |
            grep .; then
            fail "$deb: unexpected permissions"
        fi
    done
    local listed
    listed=$(dpkg-deb -c "$libs_deb" | awk '$1 ~ /^-/ {print $6}' | grep '\.so$' | sort)
    local wanted
    wanted=$(for name in "${libraries[@]}"; do echo "./usr/lib/$triplet/jni/lib$name.so"; done | sort)
    [[ $listed == "$wanted" ]] || fail "libraries in $libs_deb:"$'\n'"$listed"$'\n'"expected:"$'\n'"$wanted"
    dpkg-deb -f "$libs_deb" Depends | grep -qx 'libc6 ([^)]*)' ||
        fail "$libs_deb must depend on the C library only: $(dpkg-deb -f "$libs_deb" Depends)"
    local version
    version=$(dpkg-deb -f "$libs_deb" Version)
    dpkg-deb -f "$runner_deb" Depends | grep -qF "libkestrel-blocks-jni (= $version)" ||
        fail "$runner_deb does not depend on libkestrel-blocks-jni (= $version)"

    echo "--- lintian"
    # One run over both packages. As root on CI, lintian says so, which is harmless here.
    local status=0
    lintian --fail-on error --display-info "$libs_deb" "$runner_deb" >"$scratch/lintian.log" 2>&1 ||
        status=$?
    grep -v '^running with root privileges is not recommended!$' "$scratch/lintian.log" || true
    ((status == 0)) || fail "lintian reports errors (exit status $status)"
}

# check_libraries <root> <triplet> <binutils prefix> <machine>: the unpacked libraries are built
# for <machine>, export exactly their natives, need only libc and hold no fused multiply-add.
# (They are stripped, so nm finds only their dynamic symbols; its "no symbols" is dropped.)
check_libraries() {
    local root=$1 triplet=$2 tools=$3 machine=$4 name library
    for name in "${libraries[@]}"; do
        library=$root/usr/lib/$triplet/jni/lib$name.so
        "${tools}readelf" -h "$library" | grep -q "Machine: *$machine" ||
            fail "$library is not built for $machine: $("${tools}readelf" -h "$library" | grep Machine)"
        cmake -DLIBRARY="$library" \
            -DHEADER="$build/jni-headers/Kestrel_SequentialDataProcessing_${java_class[$name]}.h" \
            -DNM="${tools}nm" -DREADELF="${tools}readelf" -DOBJDUMP="${tools}objdump" \
            -P tests/check_library.cmake 2>&1 | grep -v ': no symbols$'
        "${tools}objdump" -T "$library" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' >>"$scratch/glibc"
    done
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
compile_loader() {
    local host_jar=$1
    if [[ ! -f $scratch/loader/LoadInstalled.class ]]; then
        mkdir -p "$scratch/loader"
        javac -Xlint:all -Werror -d "$scratch/loader" -cp "$host_jar" tools/package-check/LoadInstalled.java
    fi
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

# tarball_check <arch>: the tarball holds the install tree relative to its prefix; unpacked
# anywhere, its blockrun finds its libraries and passes its shipped reference.
tarball_check() {
    local tarball tree
    tarball=$(echo "$build"/kestrel-native-blocks_*_"$1".tar.gz)
    mkdir -p "$scratch/tarball"
    tar -xzf "$tarball" -C "$scratch/tarball"
    tree=$scratch/tarball/$(basename "$tarball" .tar.gz)
    echo "--- $(basename "$tarball"), unpacked in $scratch/tarball"
    local examples=$tree/share/doc/kestrel-blockrun/examples/threeterm
    (cd "$scratch" && "$tree/bin/blockrun" threeterm --input-file "$examples/worked.input.csv" \
        --compare "$examples/worked.reference.csv") || fail "the tarball's blockrun failed"
}

installed_packages() {
    dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" {print $2}' | sort
}

install_check() {
    local triplet=$1
    [[ $(id -u) -eq 0 ]] || fail "installing the packages needs root"
    if dpkg-query -W -f='${db:Status-Abbrev}\n' libkestrel-blocks-jni kestrel-blockrun 2>/dev/null | grep -q '^[ih]'; then
        fail "libkestrel-blocks-jni or kestrel-blockrun is installed already; remove it first"
    fi
    local files=$scratch/files dirs=$scratch/dirs
    { dpkg-deb -c "$libs_deb"; dpkg-deb -c "$runner_deb"; } |
        awk '{print substr($6, 2)}' | sort -u >"$scratch/listed"
    grep -v '/$' "$scratch/listed" >"$files"
    grep '/$' "$scratch/listed" | sed 's,/$,,' | grep . >"$dirs"
    # Folders of the packages that exist already belong to someone else.
    while read -r dir; do [[ -d $dir ]] && echo "$dir"; done <"$dirs" >"$scratch/dirs-before" || true
    installed_packages >"$scratch/before"

    echo "--- apt-get install"
    DEBIAN_FRONTEND=noninteractive apt-get install -q -y "$libs_deb" "$runner_deb"
    installed_packages >"$scratch/after"
    comm -13 "$scratch/before" "$scratch/after" | grep -vx -e libkestrel-blocks-jni -e kestrel-blockrun \
        >"$scratch/pulled" || true
    echo "apt pulled in: $(tr '\n' ' ' <"$scratch/pulled")"

    echo "--- the installed blockrun"
    [[ $(command -v blockrun) == /usr/bin/blockrun ]] || fail "blockrun is not /usr/bin/blockrun"
    local examples=/usr/share/doc/kestrel-blockrun/examples/threeterm
    (cd "$scratch" && blockrun threeterm --input-file "$examples/worked.input.csv" \
        --compare "$examples/worked.reference.csv")

    echo "--- a Java program loads every library with no -Djava.library.path"
    compile_loader /usr/share/kestrel-blockrun/kestrel-host.jar
    (cd "$scratch" && java -Xcheck:jni -cp /usr/share/kestrel-blockrun/kestrel-host.jar:loader \
        LoadInstalled "/usr/lib/$triplet/jni") 2>&1 | tee "$scratch/load.log" ||
        fail "the Java program failed"
    grep -q '^all 7 libraries load and run$' "$scratch/load.log" || fail "the Java program did not finish"
    no_jni_warnings "$scratch/load.log"

    echo "--- apt-get purge"
    DEBIAN_FRONTEND=noninteractive apt-get purge -q -y libkestrel-blocks-jni kestrel-blockrun
    if dpkg-query -W -f='${db:Status-Abbrev}\n' libkestrel-blocks-jni kestrel-blockrun 2>/dev/null | grep -q .; then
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
}

# arm64_run: the unpacked libraries and blockrun in the arm64 JVM under qemu (tools/java-for).
arm64_run() {
    local root=$1
    local jnidir=$root/usr/lib/aarch64-linux-gnu/jni
    # A JAVA_HOME whose java starts the arm64 JVM under qemu, for the launcher.
    mkdir -p "$scratch/arm64-java/bin"
    printf '#!/bin/sh\nexec %s/tools/java-for arm64 "$@"\n' "$source" >"$scratch/arm64-java/bin/java"
    chmod +x "$scratch/arm64-java/bin/java"

    echo "--- arm64: a Java program loads every unpacked library in the arm64 JVM"
    compile_loader "$root/usr/share/kestrel-blockrun/kestrel-host.jar"
    (cd "$scratch" && "$scratch/arm64-java/bin/java" -Xcheck:jni -Djava.library.path="$jnidir" \
        -cp "$root/usr/share/kestrel-blockrun/kestrel-host.jar:loader" LoadInstalled "$jnidir") 2>&1 |
        tee "$scratch/load-arm64.log" || fail "the Java program failed in the arm64 JVM"
    grep -q '^all 7 libraries load and run$' "$scratch/load-arm64.log" || fail "the Java program did not finish"
    no_jni_warnings "$scratch/load-arm64.log"

    echo "--- arm64: the unpacked blockrun on its shipped reference"
    local examples=$root/usr/share/doc/kestrel-blockrun/examples/threeterm
    (cd "$scratch" && JAVA_HOME=$scratch/arm64-java BLOCKRUN_JAVA_OPTS=-Xcheck:jni \
        "$root/usr/bin/blockrun" threeterm --input-file "$examples/worked.input.csv" \
        --compare "$examples/worked.reference.csv") 2>&1 | tee "$scratch/blockrun-arm64.log" ||
        fail "blockrun failed in the arm64 JVM"
    no_jni_warnings "$scratch/blockrun-arm64.log"
}

for arch in "${architectures[@]}"; do
    case $arch in
        amd64)
            build release amd64
            inspect amd64 x86_64-linux-gnu
            mkdir -p "$scratch/root-amd64"
            dpkg -x "$libs_deb" "$scratch/root-amd64"
            check_libraries "$scratch/root-amd64" x86_64-linux-gnu "" "Advanced Micro Devices X86-64"
            tarball_check amd64
            if [[ ${CI:-} == true || ${KESTREL_PACKAGE_INSTALL:-} == 1 ]]; then
                install_check x86_64-linux-gnu
            else
                echo "(not installing: set KESTREL_PACKAGE_INSTALL=1, as root, to install and purge the packages here)"
            fi
            ;;
        arm64)
            # The packages' own build, without the tests (the arm64 preset builds and runs those).
            build arm64-packages arm64
            inspect arm64 aarch64-linux-gnu
            root=$scratch/root-arm64
            mkdir -p "$root"
            dpkg -x "$libs_deb" "$root"
            dpkg -x "$runner_deb" "$root"
            check_libraries "$root" aarch64-linux-gnu aarch64-linux-gnu- AArch64
            arm64_run "$root"
            ;;
        *)
            fail "unknown architecture '$arch' (amd64 or arm64)"
            ;;
    esac
done
echo "package-check: ${architectures[*]} packages pass"
