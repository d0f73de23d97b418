#!/usr/bin/env bash
# The toolchain matrix: the libraries of the block catalogue built by every compiler and flag set a packager might
# choose, each build held against the same tests, which must all give the same bits.
#   x86-64: {g++, clang++} x {-O0, -O3} x {no -march, -march=native}
#   arm64, armhf, i386, s390x, riscv64: Debian's cross g++ at -O3, in their own JVMs under qemu-user
#           (i386 natively where the kernel runs 32-bit programs): a differential run
#           (KESTREL_MATRIX_CROSS_CALLS, default 20000) and the hostile-caller suites of their
#           presets; their native tests only with --all-architectures (building them is most of
#           the time a cross architecture takes)
#   ppc64el, armel, mips64el, mipsel: Debian's cross g++ at -O3, the shape check only
# With --all-architectures, every cross architecture gets both optimisation levels, its native
# tests under qemu-user, the full differential run, and every JVM suite and the install check of
# its preset; those again in each JVM of its other releases (Debian 13's OpenJDK 21 beside
# Debian 12's 17), and in each further JVM of a release (OpenJDK 25) the differential run and the
# hostile callers.
# Each cell builds only the libraries (CMAKE_CXX_FLAGS = the cell's flags, no build type), then
#   shape:        exports, needed libraries, no load-time code, no fused multiply-add;
#   native:       the GoogleTest suites of the release or the architecture's preset, which find
#                 the cell's libraries first through LD_LIBRARY_PATH (they carry a RUNPATH, which
#                 the loader searches after it);
#   differential: kestrel.jvmtests.DifferentialRun, random calls of every library against the
#                 Java reference formulas, in a JVM of the cell's architecture under -Xcheck:jni
#                 (tools/java-for runs the foreign ones).
# Prints one line per cell, ending in its verdict (ok, FAILED, or skipped for the JVMs of a release
# that the mirror does not serve), and exits with status 1 if any cell fails; logs in build/matrix.
# The x86-64 cells are named after the compiler's major version (x86_64-gcc14-O3), so that each
# line says which release's compiler gave it.
# Usage: tools/matrix.sh [--all-architectures] [calls per library, default 100000]
#        (seed: KESTREL_MATRIX_SEED, default 1)
#   KESTREL_MATRIX_ONLY=<regex>: only the cells whose names match, e.g. '^x86_64-' (another
#   architecture's set-up is then skipped unless one of its cells, <arch>-…, matches)
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
if [[ ${1:-} == --all-architectures ]]; then
    all=1
    shift
fi
calls=${1:-100000}
cross_calls=${KESTREL_MATRIX_CROSS_CALLS:-20000}
if ((all)); then cross_calls=$calls; fi
seed=${KESTREL_MATRIX_SEED:-1}
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
root=build/matrix
mkdir -p "$root"

# What HotSpot's checked JNI prints when it objects (the forms of KESTREL_JVM_REPORTS in
# tests/CMakeLists.txt, less the sanitizers' reports).
jni_reports='WARNING in native method|FATAL ERROR|WARNING: JNI local refs|Calling other JNI functions in the scope'

# quiet <log> <command>...: runs the command with its output in <log>, shown only if it fails.
quiet() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        echo "failed: $*" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
}

# Debian's cross compiler prefix of an architecture (cmake/toolchains/architectures).
prefix_of() {
    awk -v arch="$1" '$1 == arch {print $3}' cmake/toolchains/architectures
}

# Debian 12's mipsel JVM (Zero) does not start under qemu-user (SIGBUS at address 0 in its
# interpreter, under qemu 7.2 and 10.0 alike): there the JVM suites and differential runs are
# left out and said so.
no_jvm=" mipsel "

# Debian 13's OpenJDK 25 for i386 is Zero (JDK 25 has no 32-bit x86 HotSpot), built for the
# release's x87 baseline: Java's own arithmetic there rounds twice, so the Java reference formulas
# are a last bit off now and then and cannot judge the libraries (which match OpenJDK 17 and 21
# there bit for bit): that JVM gets the hostile callers alone.
java_not_strict=" i386-trixie-jdk25 "

only_cells=${KESTREL_MATRIX_ONLY:-}
selected() { [[ -z $only_cells || $1 =~ $only_cells ]]; }
# selected_architectures <arch>...: those of them that a selected cell belongs to.
selected_architectures() {
    local arch
    for arch in "$@"; do
        selected "$arch-" && echo "$arch"
    done
    return 0
}

# Which architectures get which checks (see the head of this file).
suites=(arm64 armhf i386 s390x riscv64)
shape_only=(ppc64el armel mips64el mipsel)
if ((all)); then
    # The interpreter-only JVMs (Zero) of armel and mips64el take longest: they go first.
    suites=(armel mips64el arm64 armhf s390x ppc64el riscv64 i386 mipsel)
    shape_only=()
fi
mapfile -t suites < <(selected_architectures "${suites[@]}")
mapfile -t shape_only < <(selected_architectures "${shape_only[@]}")

# releases_of <arch>: the Debian releases whose JVMs it runs in (cmake/toolchains/architectures).
releases_of() {
    awk -v arch="$1" '$1 == arch {gsub(",", " ", $5); print $5}' cmake/toolchains/architectures
}
# release_setup <arch> <release>: the sysroot of a release's JVMs besides the build release's. One
# that the mirror does not serve (tools/cross-setup.sh's status 3) is no failure: its JVMs' line
# says why they did not run.
release_setup() {
    local log=$root/sysroot-$1-$2.log status=0
    rm -f "$root/not-served-$1-$2"
    tools/cross-setup.sh --release "$2" "$1" >"$log" 2>&1 || status=$?
    if ((status == 3)); then
        grep '^cross-setup: ' "$log" | tail -n 1 >"$root/not-served-$1-$2"
    elif ((status != 0)); then
        echo "failed: tools/cross-setup.sh --release $2 $1" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
}
# The sysroots first, all at once (downloads, mostly), then the test programs and jars: x86-64
# from the release preset, the others from their own presets.
start=$SECONDS
setups=()
for arch in "${suites[@]}"; do
    quiet "$root/sysroot-$arch.log" tools/setup.sh "cross-$arch" &
    setups+=($!)
    if ((all)); then
        for release in $(releases_of "$arch" | cut -s -d' ' -f2-); do
            release_setup "$arch" "$release" &
            setups+=($!)
        done
    fi
done
for arch in "${shape_only[@]}"; do
    quiet "$root/setup-$arch.log" tools/cross-setup.sh --compiler-only "$arch" &
    setups+=($!)
done
quiet "$root/setup-release.log" tools/setup.sh release
for pid in "${setups[@]}"; do
    wait "$pid" || { echo "toolchain matrix: a set-up failed" >&2; exit 1; }
done
# The libraries and the Java class of each (without its package), as the build lists them.
mapfile -t libraries < <(cut -d' ' -f1 build/release/blocks.list)
declare -A class
while read -r name _ java_class; do class[$name]=${java_class##*.}; done <build/release/blocks.list
# quick <arch>: whether the default run holds the architecture to its JVM suites alone.
quick() {
    ((!all))
}
# The presets all at once: each configure runs on one core, which the others' builds fill.
builds=()
for arch in "${suites[@]}"; do
    if quick "$arch"; then
        # The libraries, the shape probes and the jars of the JVM suites, not the native test
        # programs.
        probes=(shape_probe_fused)
        [[ $arch == i386 ]] && probes+=(shape_probe_x87)
        { quiet "$root/setup-$arch.log" cmake --preset "$arch" &&
            quiet "$root/setup-$arch.log" cmake --build --preset "$arch" \
                --target "${libraries[@]}" "${probes[@]}" kestrel-host kestrel-reference kestrel-jvm-tests; } &
    else
        quiet "$root/setup-$arch.log" tools/setup.sh "$arch" &
    fi
    builds+=($!)
done
for pid in "${builds[@]}"; do
    wait "$pid" || { echo "toolchain matrix: a preset's build failed" >&2; exit 1; }
done
echo "toolchain matrix: seed $seed, $calls calls per library in each differential run" \
     "($cross_calls under qemu)"

# preset_suites <arch>: the architecture's preset's own JVM suites, shape checks and install check
# (its native tests and the differential run are the cells' affair); in the default run only
# the suites that hold the numerics and the hostile callers. With --all-architectures, then in
# each JVM of its releases but the first (tools/java-for --release, --jdk) the JVM suites, the
# install check and the differential run, or in a release's further JVMs the differential run
# and the hostile callers; one line per JVM.
preset_suites() {
    local arch=$1 verdict=ok
    local -a select=(-L 'jvm|shape|install' -E '^jvm\.differential$')
    if quick "$arch"; then
        select=(-R '^(jvm\.(ucb|model)_hostile_callers|library_shape\..*|shape_probe\..*)$')
    fi
    if [[ $no_jvm == *" $arch "* ]]; then
        select=(-L shape)
    fi
    suites_in "$arch-preset" "$arch JVM" "$arch" "" "" "${select[@]}" || verdict=FAILED
    if ((all)) && [[ $no_jvm != *" $arch "* ]]; then
        local release jdk first=1
        for release in $(releases_of "$arch"); do
            if [[ -e $root/not-served-$arch-$release ]]; then
                printf '%-24s %s  skipped\n' "$arch-$release" \
                    "JVM suites in Debian $release's JVMs not run: $(sed 's/^cross-setup: //' "$root/not-served-$arch-$release")"
                continue
            fi
            for jdk in $(jdks_in "$arch" "$release"); do
                if ((first)); then
                    first=0
                elif [[ $jdk == "$(jdks_in "$arch" "$release" | head -n 1)" ]]; then
                    suites_in "$arch-$release-jdk$jdk" "Debian $release's OpenJDK $jdk" "$arch" "$release" "$jdk" \
                        -L 'jvm|install' || verdict=FAILED
                elif [[ $java_not_strict == *" $arch-$release-jdk$jdk "* ]]; then
                    suites_in "$arch-$release-jdk$jdk" "Debian $release's OpenJDK $jdk; its own doubles not IEEE's: no differential run" \
                        "$arch" "$release" "$jdk" -R '^jvm\.(ucb|model)_hostile_callers$' || verdict=FAILED
                else
                    suites_in "$arch-$release-jdk$jdk" "Debian $release's OpenJDK $jdk" "$arch" "$release" "$jdk" \
                        -R '^jvm\.(differential|ucb_hostile_callers|model_hostile_callers)$' || verdict=FAILED
                fi
            done
        done
    fi
    [[ $verdict == ok ]]
}

# jdks_in <arch> <release>: the versions of the JVMs in the architecture's sysroot of the release.
jdks_in() {
    local sysroot=${KESTREL_SYSROOTS:-/var/cache/kestrel-sysroots}/$1
    [[ $2 == "$(releases_of "$1" | cut -d' ' -f1)" ]] || sysroot+=-$2
    find "$sysroot/usr/lib/jvm" -mindepth 1 -maxdepth 1 -regex ".*/java-[0-9]+-openjdk-$1" -printf '%f\n' \
        | cut -d- -f2 | sort -n
}

# suites_in <name> <what JVM> <arch> <release> <jdk> <ctest selection>...: the preset's tests
# selected, in the given JVM (the preset's own where release and jdk are empty); one line.
suites_in() {
    local name=$1 jvm=$2 arch=$3 release=$4 jdk=$5 start=$SECONDS verdict=ok
    shift 5
    KESTREL_JAVA_FOR_RELEASE=$release KESTREL_JAVA_FOR_JDK=$jdk \
        ctest --preset "$arch" "$@" -j "$build_jobs" >"$root/$name.log" 2>&1 || verdict=FAILED
    printf '%-24s JVM suites (%s), shape, install: %s  (%d s) %s\n' "$name" "$jvm" \
        "$(grep -E 'tests passed' "$root/$name.log" || echo 'no summary')" \
        $((SECONDS - start)) "$verdict"
    [[ $verdict == ok ]]
}

# cell <name> <architecture> <compiler> <flags> [shape|jvm]: with "shape", only the shape check;
# with "jvm", the shape check and the differential run.
cell() {
    local name=$1 arch=$2 compiler=$3 flags=$4 only=${5:-} start=$SECONDS
    local dir=$root/$name verdict=ok
    local -a configure=(-S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=$flags"
                        -DKESTREL_BUILD_TESTS=OFF -DKESTREL_WARNINGS_AS_ERRORS=ON)
    local tests binutils java jars
    if [[ $arch == x86_64 ]]; then
        configure+=("-DCMAKE_CXX_COMPILER=$compiler")
        tests=release binutils=
        java=(java)
    else
        configure+=("-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/toolchains/debian-cross.cmake" "-DKESTREL_ARCH=$arch")
        tests=$arch binutils=$compiler-
        java=(tools/java-for "$arch")
    fi
    jars=build/$tests/tests/jvm/kestrel-jvm-tests.jar:build/$tests/reference/kestrel-reference.jar:build/$tests/kestrel-host.jar

    rm -rf "$dir"
    quiet "$root/$name.build.log" cmake "${configure[@]}" || { echo "$name: configure FAILED"; return 1; }
    quiet "$root/$name.build.log" cmake --build "$dir" -j "$build_jobs" --target "${libraries[@]}" \
        || { echo "$name: build FAILED"; return 1; }

    local shape=0 library
    for library in "${libraries[@]}"; do
        if cmake -DLIBRARY="$dir/lib$library.so" \
                 -DHEADER="$dir/jni-headers/Kestrel_SequentialDataProcessing_${class[$library]}.h" \
                 -DNM="${binutils}nm" -DREADELF="${binutils}readelf" -DOBJDUMP="${binutils}objdump" \
                 -P tests/check_library.cmake >>"$root/$name.shape.log" 2>&1; then
            shape=$((shape + 1))
        else
            verdict=FAILED
        fi
    done

    if [[ $only == shape ]]; then
        printf '%-24s %-22s shape %d/7  (%d s) %s\n' "$name" "$flags" "$shape" $((SECONDS - start)) "$verdict"
        [[ $verdict == ok ]]
        return
    fi

    : >"$root/$name.native.log"
    if [[ $only != jvm ]]; then
        # The seeds' check does not touch the cell's libraries, and its scratch folder is shared
        # by the cells that run at once: it runs with the preset, not here. It is left out by its
        # label, as -E would replace the preset's own exclusions (i386's).
        LD_LIBRARY_PATH=$PWD/$dir ctest --preset "$tests" -L native -LE '^seeds$' -j "$build_jobs" \
            >"$root/$name.native.log" 2>&1 || verdict=FAILED
    fi
    local native
    native=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$root/$name.native.log" \
             | awk '{print $6 - $1 "/" $6}' || true)

    if [[ $no_jvm == *" $arch "* ]]; then
        printf '%-24s %-22s shape %d/7  native tests %-8s differential not run: no %s JVM under qemu  (%d s) %s\n' \
            "$name" "$flags" "$shape" "${native:-not run}" "$arch" $((SECONDS - start)) "$verdict"
        [[ $verdict == ok ]]
        return
    fi
    local cell_calls=$calls
    [[ $arch == x86_64 ]] || cell_calls=$cross_calls
    "${java[@]}" -Xcheck:jni -Djava.library.path="$PWD/$dir" -cp "$jars" \
        kestrel.jvmtests.DifferentialRun "$seed" "$cell_calls" >"$root/$name.differential.log" 2>&1 \
        || verdict=FAILED
    if grep -qE "$jni_reports" "$root/$name.differential.log"; then verdict=FAILED; fi
    local total mismatches
    total=$(awk '/ calls /{sum += $2} END {print sum + 0}' "$root/$name.differential.log")
    mismatches=$(awk '/ calls /{sum += $7} END {print sum + 0}' "$root/$name.differential.log")

    printf '%-24s %-22s shape %d/7  native tests %-8s differential %d calls, %d mismatches  (%d s) %s\n' \
        "$name" "$flags" "$shape" "${native:-not run}" "$total" "$mismatches" \
        $((SECONDS - start)) "$verdict"
    [[ $verdict == ok ]]
}

# The tasks, longest first so that the slow ones under qemu overlap the rest. They run two at a
# time (KESTREL_MATRIX_JOBS), each writing its line to <name>.result, printed in this order.
tasks=()
for arch in "${suites[@]}"; do
    prefix=$(prefix_of "$arch")
    mode=
    quick "$arch" && mode=jvm
    tasks+=("$arch-gcc-O3 cell $arch-gcc-O3 $arch $prefix -O3 $mode")
    if ((all)); then
        tasks+=("$arch-gcc-O0 cell $arch-gcc-O0 $arch $prefix -O0")
    fi
    tasks+=("$arch-preset preset_suites $arch")
done
for arch in "${shape_only[@]}"; do
    tasks+=("$arch-gcc-O3 cell $arch-gcc-O3 $arch $(prefix_of "$arch") -O3 shape")
done
for compiler in g++ clang++; do
    family=gcc
    [[ $compiler == clang++ ]] && family=clang
    family+=$("$compiler" -dumpversion | cut -d. -f1)
    for opt in -O0 -O3; do
        for march in "" "-march=native"; do
            name=x86_64-$family$opt${march:+-native}
            tasks+=("$name cell $name x86_64 $compiler $opt${march:+ $march}")
        done
    done
done

parallel=${KESTREL_MATRIX_JOBS:-2}
names=()
for task in "${tasks[@]}"; do
    read -r name function arguments <<<"$task"
    selected "$name" || continue
    names+=("$name")
    while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
    # The flags are the last argument and may hold a space.
    read -r -a words <<<"$arguments"
    if [[ $function == cell ]]; then
        only=
        if [[ ${words[-1]} == shape || ${words[-1]} == jvm ]]; then
            only=${words[-1]}
            unset 'words[-1]'
        fi
        ( cell "${words[0]}" "${words[1]}" "${words[2]}" "${words[*]:3}" $only >"$root/$name.result" 2>&1 ) &
    else
        ( "$function" "${words[@]}" >"$root/$name.result" 2>&1 ) &
    fi
done
wait

failed=0
for name in "${names[@]}"; do
    while IFS= read -r line; do
        echo "$line"
        [[ $line == *" ok" || $line == *" skipped" ]] || failed=1
    done <"$root/$name.result"
done
if ((failed)); then
    echo "toolchain matrix: FAILED (logs in $root)"
    exit 1
fi
echo "toolchain matrix: every cell gives the same bits in $((SECONDS - start)) s"
