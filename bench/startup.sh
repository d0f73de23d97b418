#!/usr/bin/env bash
# Start-up of blockrun: the median wall time of a 4-sample run (threeterm's worked example), of
# --version and of a short run with a PNG plot, each beside a bare JVM of the same JDK that prints
# one line, all in one hyperfine session, so that the ratios hold on a loaded machine too. On the
# build's JDK also a run without the class-data archive, as blockrun's first run for a user is;
# then the same on each newer JDK under /usr/lib/jvm (its archive the JVM's own).
# Usage: bench/startup.sh BUILD [RUNS]   (BUILD: a build tree with bin/blockrun)
set -euo pipefail

build=$(cd "${1:?usage: bench/startup.sh BUILD [RUNS]}" && pwd)
runs=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
javac=$(sed -n 's/^Java_JAVAC_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
blockrun=$build/bin/blockrun

# release_field <jdk> <name>: a field of the JDK's release file, such as JAVA_VERSION="25.0.1".
release_field() {
    sed -n "s/^$2=\"\\(.*\\)\"\$/\\1/p" "$1/release"
}
own=$(dirname "$(dirname "$(readlink -f "$javac")")")
floor=$(release_field "$own" JAVA_VERSION)
jdks=("$own")
for release in /usr/lib/jvm/*/release; do
    jdk=$(readlink -f "$(dirname "$release")")
    version=$(release_field "$jdk" JAVA_VERSION)
    if [[ -x $jdk/bin/java && $(release_field "$jdk" OS_ARCH) == "$(release_field "$own" OS_ARCH)"
          && ${version%%.*} -gt ${floor%%.*} && " ${jdks[*]} " != *" $jdk "* ]]; then
        jdks+=("$jdk")
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$javac" --release 17 -d "$work" "$here/startup/Hello.java"
# Each JDK keeps its archive in a fresh cache, made by a first run; a cache that is a file stands
# for one that cannot be written.
export XDG_CACHE_HOME=$work/cache
touch "$work/no-cache"
commands=() labels=() bases=()
for jdk in "${jdks[@]}"; do
    name="JDK $(release_field "$jdk" JAVA_VERSION)"
    JAVA_HOME=$jdk "$blockrun" threeterm >/dev/null
    bases+=(${#commands[@]})
    commands+=("$jdk/bin/java -Xshare:auto -cp $work Hello"
               "env JAVA_HOME=$jdk $blockrun threeterm"
               "env JAVA_HOME=$jdk $blockrun --version"
               "env JAVA_HOME=$jdk $blockrun threeterm --plot $work/x.png")
    labels+=("$name: bare JVM, one line" "$name: blockrun threeterm (4 samples)" "$name: blockrun --version"
             "$name: blockrun threeterm --plot x.png")
    if [[ $jdk == "$own" ]]; then
        commands+=("env JAVA_HOME=$jdk XDG_CACHE_HOME=$work/no-cache $blockrun threeterm")
        labels+=("$name: blockrun threeterm, no archive")
    fi
done
if ! compgen -G "$XDG_CACHE_HOME/kestrel-blockrun/*.jsa" >/dev/null; then
    echo "bench/startup.sh: blockrun made no class-data archive in $XDG_CACHE_HOME" >&2
    exit 1
fi
hyperfine --style none -N --warmup 3 --runs "$runs" --export-csv "$work/times.csv" "${commands[@]}" >/dev/null

# times.csv: command,mean,stddev,median,user,system,min,max (seconds), one row per command. The
# CPU time (user + system, mean) is shown too: on a loaded machine it moves less than the wall
# time. Each ratio is to the bare JVM of the same JDK.
printf '%-46s %8s %6s %8s %6s\n' "median of $runs runs" "wall, s" "ratio" "CPU, s" "ratio"
tail -n +2 "$work/times.csv" | awk -F, -v names="$(printf '%s\n' "${labels[@]}")" -v bases="${bases[*]}" '
    BEGIN { split(names, label, "\n"); n = split(bases, b, " "); for (i = 1; i <= n; i++) base[b[i] + 1] = 1 }
    { wall = $(NF - 4); cpu = $(NF - 3) + $(NF - 2)
      if (NR in base) { base_wall = wall; base_cpu = cpu }
      printf "%-46s %8.3f %6.2f %8.3f %6.2f\n", label[NR], wall, wall / base_wall, cpu, cpu / base_cpu }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
