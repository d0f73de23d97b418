#!/usr/bin/env bash
# Applies each fault of tools/mutations.txt, one at a time, to a scratch copy of this tree,
# builds it and runs the suites that should catch the fault; prints per fault whether they
# caught it, whether it survived, or whether it does not compile. The tree itself is never
# edited: the copy lives in $MUTATE_DIR (default build/mutate), each fault is undone in the
# copy before the next one, and the copy is refreshed from the tree at every start.
#
# Usage: tools/mutate.sh [--list] [--rev REV] [NAME...]   (NAME: a fault's name or a shell pattern)
#   --rev REV      try the faults on commit REV (git archive) instead of the tree as it is now,
#                  for example the commit before a restructure, to compare the two verdicts
#   --table FILE   the faults of FILE instead of tools/mutations.txt (say, the table as it was
#                  at REV, whose lines match the code of then)
# Environment: MUTATE_DIR (scratch folder), MUTATE_JOBS (build and ctest jobs, default 2).
# The build needs what tools/setup.sh release installs, and clang for native-clang.
set -euo pipefail
# The whole script is read before it runs (the braces), so that editing it, or checking out
# another commit, cannot change a run that is under way.
{

root=$(cd "$(dirname "$0")/.." && pwd)
table=$root/tools/mutations.txt
scratch=${MUTATE_DIR:-$root/build/mutate}
jobs=${MUTATE_JOBS:-2}
src=$scratch/src
logs=$scratch/logs

die() { echo "mutate: $*" >&2; exit 2; }

# --- the table --------------------------------------------------------------------------
names=() files=() labels=() froms=() tos=()
parse_table() {
    local line name="" file="" label="" from="" to="" n=0
    flush() {
        if [[ -n $name ]]; then
            [[ -n $from ]] || die "$table: fault $name has no \"- \" line"
            names+=("$name") files+=("$file") labels+=("$label") froms+=("$from") tos+=("$to")
        fi
        name="" file="" label="" from="" to=""
    }
    while IFS= read -r line || [[ -n $line ]]; do
        n=$((n + 1))
        case $line in
        '#'*) ;;
        '') flush ;;
        '- '*) from+=${from:+$'\n'}${line:2} ;;
        '-') from+=${from:+$'\n'} ;;
        '+ '*) to+=${to:+$'\n'}${line:2} ;;
        '+') to+=${to:+$'\n'} ;;
        *)
            [[ -z $name ]] || die "$table, line $n: a new fault needs a blank line before it"
            read -r name file label <<<"$line"
            [[ -n $label ]] || die "$table, line $n: expected NAME FILE LABELS"
            ;;
        esac
    done <"$table"
    flush
}
rev=""
list=false
while (($# > 0)); do
    case $1 in
    --list)
        list=true
        shift
        ;;
    --table)
        table=${2:?--table needs a file}
        [[ -r $table ]] || die "cannot read $table"
        shift 2
        ;;
    --rev)
        rev=${2:?--rev needs a commit}
        git -C "$root" rev-parse --verify -q "$rev^{commit}" >/dev/null || die "no commit $rev"
        shift 2
        ;;
    *) break ;;
    esac
done
parse_table
if $list; then
    printf '%s\n' "${names[@]}"
    exit 0
fi
selected=()
for i in "${!names[@]}"; do
    if (($# == 0)); then
        selected+=("$i")
        continue
    fi
    for pattern in "$@"; do
        # shellcheck disable=SC2053  # a pattern on purpose
        if [[ ${names[i]} == $pattern ]]; then
            selected+=("$i")
            break
        fi
    done
done
((${#selected[@]} > 0)) || die "no fault matches $*"

# --- the scratch copy -------------------------------------------------------------------
# Tracked and new (not ignored) files as they are in the tree now, edits included (or commit
# REV's files); the build folders under $src/build survive, so that each build after the first
# is incremental. The files get the time of the copy (tar -m), not their own: a file put back
# with an older time than the build products of a fault tried on it would not be rebuilt. Each
# fault is undone from a copy of its file taken before the edit, never from the tree, which
# may change while the tool runs.
refresh_copy() {
    mkdir -p "$src" "$logs"
    find "$src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
    if [[ -n $rev ]]; then
        git -C "$root" archive "$rev" | tar -C "$src" -xmf -
    else
        (cd "$root" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
            tar --null -T - -cf -) | tar -C "$src" -xmf -
    fi
}

# Puts the file of the fault being tried back as it was: after each fault, and on every way
# out, Ctrl-C included.
current_file=""
saved=$scratch/unmutated
restore() {
    if [[ -n $current_file ]]; then
        cp "$saved" "$src/$current_file"  # a new time stamp: newer than its mutated build products
        current_file=""
    fi
}
trap restore EXIT
trap 'restore; exit 130' INT
trap 'restore; exit 143' TERM

# Replaces the only occurrence of $2 in file $1 by $3; fails when there is none or several.
apply() {
    local path=$1 from=$2 to=$3 text rest
    text=$(cat "$path"; printf x)
    text=${text%x}
    [[ $text == *"$from"* ]] || return 1
    rest=${text#*"$from"}
    [[ $rest != *"$from"* ]] || return 1
    printf '%s' "${text%%"$from"*}$to$rest" >"$path"
}

presets_for() {
    case $1 in
    ucb/* | model/*) echo "release native-clang" ;;
    *) echo "release" ;;
    esac
}

# Builds preset $1 in the copy and runs the tests labelled $2; prints caught, survived or
# "does not compile". The log of the step goes to $3.
try() {
    local preset=$1 label=$2 log=$3
    if ! (cd "$src" && CMAKE_BUILD_PARALLEL_LEVEL=$jobs cmake --build --preset "$preset") >"$log" 2>&1; then
        echo "does not compile"
    elif (cd "$src" && ctest --preset "$preset" -L "$label" -j "$jobs" --timeout 600) >>"$log" 2>&1; then
        echo "survived"
    else
        echo "caught"
    fi
}

refresh_copy
needed=()
for i in "${selected[@]}"; do
    for preset in $(presets_for "${files[i]}"); do
        [[ " ${needed[*]} " == *" $preset "* ]] || needed+=("$preset")
    done
done
for preset in "${needed[@]}"; do
    echo "configuring and building $preset in $src"
    (cd "$src" && cmake --preset "$preset" >"$logs/configure-$preset.log" 2>&1) ||
        die "cannot configure $preset: see $logs/configure-$preset.log"
done
# The suites must pass before any fault is applied, or no verdict means anything.
for preset in "${needed[@]}"; do
    for label in $(for i in "${selected[@]}"; do
                       [[ " $(presets_for "${files[i]}") " == *" $preset "* ]] && echo "${labels[i]}"
                   done | sort -u); do
        log=$logs/baseline-$preset-${label//|/-}.log
        verdict=$(try "$preset" "$label" "$log")
        [[ $verdict == survived ]] || die "without any fault, the $label tests under $preset do not pass: see $log"
    done
done

printf '%-34s %-18s %-18s %s\n' fault release native-clang verdict
caught=0 survived=0 broken=0 stale=0
for i in "${selected[@]}"; do
    name=${names[i]} file=${files[i]}
    # A file that is gone (moved, say) leaves its faults stale, as do lines that no longer match.
    if [[ ! -f $src/$file ]]; then
        printf '%-34s %-18s %-18s %s\n' "$name" - - "stale (no $file)"
        stale=$((stale + 1))
        continue
    fi
    cp -p "$src/$file" "$saved"
    current_file=$file
    if ! apply "$src/$file" "${froms[i]}" "${tos[i]}"; then
        restore
        printf '%-34s %-18s %-18s %s\n' "$name" - - stale
        stale=$((stale + 1))
        continue
    fi
    results=()
    for preset in release native-clang; do
        if [[ " $(presets_for "$file") " == *" $preset "* ]]; then
            results+=("$(try "$preset" "${labels[i]}" "$logs/$name-$preset.log")")
        else
            results+=(-)
        fi
    done
    restore
    if [[ " ${results[*]} " == *" caught "* ]]; then
        verdict=caught caught=$((caught + 1))
    elif [[ " ${results[*]} " == *" survived "* ]]; then
        verdict=SURVIVED survived=$((survived + 1))
    else
        verdict="does not compile" broken=$((broken + 1))
    fi
    printf '%-34s %-18s %-18s %s\n' "$name" "${results[0]}" "${results[1]}" "$verdict"
done
echo "$((caught + survived + broken + stale)) faults: $caught caught, $survived survived, $broken do not compile, $stale stale (logs in $logs)"
exit
}
