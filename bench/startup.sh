#!/usr/bin/env bash
# Start-up of blockrun: the median wall time of a 4-sample run (threeterm's worked example), of
# --version and of a short run with a PNG plot, each beside a bare JVM that prints one line, in
# the same hyperfine session, so that the ratios hold on a loaded machine too. Also a run
# without the class-data archive, as blockrun's first run for a user is.
# Usage: bench/startup.sh BUILD [RUNS]   (BUILD: a build tree with bin/blockrun)
set -euo pipefail

build=$(cd "${1:?usage: bench/startup.sh BUILD [RUNS]}" && pwd)
runs=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
java=$(sed -n 's/^Java_JAVA_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
javac=$(sed -n 's/^Java_JAVAC_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
blockrun=$build/bin/blockrun

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$javac" -d "$work" "$here/startup/Hello.java"
# blockrun and the baseline run the same JVM; blockrun keeps its archive in a fresh cache, and
# a cache that is a file stands for one that cannot be written.
JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$java")")")
XDG_CACHE_HOME=$work/cache
export JAVA_HOME XDG_CACHE_HOME
touch "$work/no-cache"

# The first run makes the archive in the background; wait for it.
"$blockrun" threeterm >/dev/null
for _ in $(seq 120); do
    compgen -G "$XDG_CACHE_HOME/kestrel-blockrun/*.jsa" >/dev/null && break
    sleep 0.5
done
if ! compgen -G "$XDG_CACHE_HOME/kestrel-blockrun/*.jsa" >/dev/null; then
    echo "bench/startup.sh: blockrun made no class-data archive in $XDG_CACHE_HOME" >&2
    exit 1
fi

labels=("bare JVM, one line" "blockrun threeterm (4 samples)" "blockrun --version"
        "blockrun threeterm --plot x.png" "blockrun threeterm, no archive")
hyperfine --style none -N --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
    "$JAVA_HOME/bin/java -cp $work Hello" \
    "$blockrun threeterm" \
    "$blockrun --version" \
    "$blockrun threeterm --plot $work/x.png" \
    "env XDG_CACHE_HOME=$work/no-cache $blockrun threeterm" >/dev/null

# times.csv: command,mean,stddev,median,user,system,min,max (seconds), one row per command. The
# CPU time (user + system, mean) is shown too: on a loaded machine it moves less than the wall
# time.
printf '%-34s %8s %6s %8s %6s\n' "median of $runs runs" "wall, s" "ratio" "CPU, s" "ratio"
tail -n +2 "$work/times.csv" | awk -F, -v names="$(printf '%s\n' "${labels[@]}")" '
    BEGIN { split(names, label, "\n") }
    { wall = $(NF - 4); cpu = $(NF - 3) + $(NF - 2)
      if (NR == 1) { base_wall = wall; base_cpu = cpu }
      printf "%-34s %8.3f %6.2f %8.3f %6.2f\n", label[NR], wall, wall / base_wall, cpu, cpu / base_cpu }'
