#!/usr/bin/env bash
# The toolchain matrix: the seven libraries built by every compiler and flag set a packager might
# choose, each build held against the same tests, which must all give the same bits.
#   x86-64: {g++, clang++} x {-O0, -O3} x {no -march, -march=native}
#   arm64:  aarch64-linux-gnu-g++ x {-O0, -O3}, run under qemu-user
# Each cell builds only the libraries (CMAKE_CXX_FLAGS = the cell's flags, no build type), then
#   shape:        exports, needed libraries, no load-time code, no fused multiply-add;
#   native:       the GoogleTest suites of the release (x86-64) or arm64 preset, which find the
#                 cell's libraries first through LD_LIBRARY_PATH (they carry a RUNPATH, which the
#                 loader searches after it);
#   differential: kestrel.jvmtests.DifferentialRun, random calls of every library against the
#                 Java reference formulas, in a JVM of the cell's architecture under -Xcheck:jni.
# Besides, the arm64 preset's JVM suites run in Debian's arm64 JVM under qemu, with its shape and
# install checks.
# Prints one line per cell and exits with status 1 if any cell fails; logs in build/matrix.
# The x86-64 cells are named after the compiler's major version (x86_64-gcc14-O3), so that each
# line says which release's compiler gave it.
# Usage: tools/matrix.sh [calls per library, default 100000]  (seed: KESTREL_MATRIX_SEED, default 1)
#   KESTREL_MATRIX_ONLY=<regex>: only the cells whose names match, e.g. '^x86_64-' (the arm64 set-up
#   is then skipped unless an arm64 cell or arm64-preset matches)
set -euo pipefail
cd "$(dirname "$0")/.."

calls=${1:-100000}
seed=${KESTREL_MATRIX_SEED:-1}
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
root=build/matrix
mkdir -p "$root"

libraries=(threeterm halfstep slopeacc lagdiff scaler runsum recur)
declare -A class=([threeterm]=DadudUcbPidBlock [halfstep]=DadudUcbIntegratorTest
                  [slopeacc]=DadudUcbRampTest [lagdiff]=DadudUcbFirstTest
                  [scaler]=ScalerBlock [runsum]=RunsumBlock [recur]=RecurBlock)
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

# The test programs and jars: x86-64 from the release preset, arm64 from the arm64 preset.
start=$SECONDS
only=${KESTREL_MATRIX_ONLY:-}
selected() { [[ -z $only || $1 =~ $only ]]; }
quiet "$root/setup-release.log" tools/setup.sh release
if selected arm64-gcc-O3 || selected arm64-gcc-O0 || selected arm64-preset; then
    quiet "$root/setup-arm64.log" tools/setup.sh arm64
fi
echo "toolchain matrix: seed $seed, $calls calls per library in each differential run"

# arm64_preset: the arm64 preset's own JVM suites, shape checks and install check (its native
# tests and the differential run are the cells' affair).
arm64_preset() {
    local start=$SECONDS verdict=ok
    ctest --preset arm64 -L 'jvm|shape|install' -E '^jvm\.differential$' >"$root/arm64-preset.log" 2>&1 \
        || verdict=FAILED
    printf '%-24s JVM suites (arm64 JVM under qemu), shape, install: %s  (%d s) %s\n' arm64-preset \
        "$(grep -E 'tests passed' "$root/arm64-preset.log" || echo 'no summary')" \
        $((SECONDS - start)) "$verdict"
    [[ $verdict == ok ]]
}

# cell <name> <architecture> <compiler or toolchain file> <flags>
cell() {
    local name=$1 arch=$2 compiler=$3 flags=$4 start=$SECONDS
    local dir=$root/$name verdict=ok
    local -a configure=(-S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=$flags"
                        -DKESTREL_BUILD_TESTS=OFF -DKESTREL_WARNINGS_AS_ERRORS=ON)
    local tests binutils java jars
    if [[ $arch == arm64 ]]; then
        configure+=("-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/toolchains/aarch64-linux-gnu.cmake")
        tests=build/arm64 binutils=aarch64-linux-gnu-
        java=(qemu-aarch64 /usr/lib/jvm/java-17-openjdk-arm64/bin/java)
    else
        configure+=("-DCMAKE_CXX_COMPILER=$compiler")
        tests=build/release binutils=
        java=(java)
    fi
    jars=$tests/tests/jvm/kestrel-jvm-tests.jar:$tests/kestrel-host.jar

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

    # The seeds' check does not touch the cell's libraries, and its scratch folder is shared by
    # the cells that run at once: it runs with the preset, not here.
    LD_LIBRARY_PATH=$PWD/$dir ctest --test-dir "$tests" -L native -E '^fuzz_seeds\.' -j "$build_jobs" --output-on-failure \
        >"$root/$name.native.log" 2>&1 || verdict=FAILED
    local native
    native=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$root/$name.native.log" \
             | awk '{print $6 - $1 "/" $6}' || true)

    "${java[@]}" -Xcheck:jni -Djava.library.path="$PWD/$dir" -cp "$jars" \
        kestrel.jvmtests.DifferentialRun "$seed" "$calls" >"$root/$name.differential.log" 2>&1 \
        || verdict=FAILED
    if grep -qE "$jni_reports" "$root/$name.differential.log"; then verdict=FAILED; fi
    local total mismatches
    total=$(awk '/ calls /{sum += $2} END {print sum + 0}' "$root/$name.differential.log")
    mismatches=$(awk '/ calls /{sum += $7} END {print sum + 0}' "$root/$name.differential.log")

    printf '%-24s %-22s shape %d/7  native tests %-8s differential %d calls, %d mismatches  (%d s) %s\n' \
        "$name" "$flags" "$shape" "${native:-none}" "$total" "$mismatches" \
        $((SECONDS - start)) "$verdict"
    [[ $verdict == ok ]]
}

# The tasks, longest first so that the slow ones under qemu overlap the rest. They run two at a
# time (KESTREL_MATRIX_JOBS), each writing its line to <name>.result, printed in this order.
tasks=("arm64-gcc-O3 cell arm64-gcc-O3 arm64 aarch64-linux-gnu-g++ -O3"
       "arm64-gcc-O0 cell arm64-gcc-O0 arm64 aarch64-linux-gnu-g++ -O0"
       "arm64-preset arm64_preset")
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
        ( cell "${words[0]}" "${words[1]}" "${words[2]}" "${words[*]:3}" >"$root/$name.result" 2>&1 ) &
    else
        ( "$function" >"$root/$name.result" 2>&1 ) &
    fi
done
wait

failed=0
for name in "${names[@]}"; do
    line=$(cat "$root/$name.result")
    echo "$line"
    [[ $line == *" ok" ]] || failed=1
done
if ((failed)); then
    echo "toolchain matrix: FAILED (logs in $root)"
    exit 1
fi
echo "toolchain matrix: every cell gives the same bits in $((SECONDS - start)) s"
