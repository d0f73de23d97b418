#!/usr/bin/env bash
# Runs the shell sessions that a markdown file shows and compares their output with the text.
# Usage: tests/docs/docs-test.sh --source DIR (--build DIR | --installed) [FILE.md...]
#   --source DIR  the source tree: each session starts in a fresh copy of it
#   --build DIR   the release build tree, which the copy holds as build/release; runs every
#                 console block but those marked installed
#   --installed   runs only the blocks marked installed (the Debian packages are installed here)
#   FILE.md       the pages to run (default: README.md and every page under docs/ of the source)
#
# A file is one session, in one bash, with no LANG and only PATH and a fresh HOME set. A
# ```console block holds commands, each a line starting "$ " (a line ending in \ goes on), and
# after each its expected output, stdout and stderr together; a line of "..." matches any number
# of lines. The HTML comment on the line just before a fence says more about the block:
#   <!-- docs-test: skip: REASON -->  not run
#   <!-- docs-test: installed -->     run where the packages are installed (--installed)
#   <!-- docs-test: file NAME -->     the block's text is written to NAME (from the folder the
#                                     session is in at that point)
# README.md and docs/*.md outside docs/dev/ show no ```sh, ```bash or ```shell block: a command
# for users is a console block, so it is run.
# Each command that differs is reported as FILE:LINE with a diff of the docs against the program;
# the status is 1 if any differs or a file breaks these rules, 2 on bad usage.
set -euo pipefail

usage="usage: tests/docs/docs-test.sh --source DIR (--build DIR | --installed) [FILE.md...]"
source_dir= build_dir= installed=false files=()
while (($#)); do
    case $1 in
        --source) source_dir=${2:?$usage}; shift 2 ;;
        --build) build_dir=${2:?$usage}; shift 2 ;;
        --installed) installed=true; shift ;;
        -*) echo "$usage" >&2; exit 2 ;;
        *) files+=("$1"); shift ;;
    esac
done
[[ -n $source_dir ]] || { echo "$usage" >&2; exit 2; }
if [[ -n $build_dir && $installed == true || -z $build_dir && $installed == false ]]; then
    echo "$usage" >&2
    exit 2
fi
source_dir=$(cd "$source_dir" && pwd -P)
[[ -z $build_dir ]] || build_dir=$(cd "$build_dir" && pwd -P)
if ((${#files[@]} == 0)); then
    files=("$source_dir/README.md")
    mapfile -t -O 1 files < <(find "$source_dir/docs" -name '*.md' | LC_ALL=C sort)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Stopped (ctest's timeout, Ctrl-C), it stops the session that runs, and removes its scratch folder.
session_group=
stop() {
    [[ -z $session_group ]] || kill -- "-$session_group" 2>/dev/null || true
    exit "$1"
}
trap 'stop 143' TERM
trap 'stop 130' INT

# The name a report gives a file: relative to the source tree where it lies in it.
shown_name() {
    local path
    path=$(realpath -m "$1")
    echo "${path#"$source_dir"/}"
}

# matches EXPECTED ACTUAL: whether the lines of ACTUAL are those of EXPECTED, each "..." line
# standing for any number of lines. The literal runs between them are found leftmost first.
matches() {
    local -a want got
    mapfile -t want <"$1"
    mapfile -t got <"$2"
    local w=0 g=0 nw=${#want[@]} ng=${#got[@]} run_start run_end k
    # The lines before the first "..." stand at the start.
    while ((w < nw)) && [[ ${want[w]} != ... ]]; do
        ((g < ng)) && [[ ${got[g]} == "${want[w]}" ]] || return 1
        ((w++, g++))
    done
    ((w == nw)) && { ((g == ng)); return; }
    while ((w < nw)); do
        [[ ${want[w]} == ... ]] && { ((w++)); continue; }
        run_start=$w
        while ((w < nw)) && [[ ${want[w]} != ... ]]; do ((w++)); done
        run_end=$w
        if ((run_end == nw)); then
            # The lines after the last "..." stand at the end.
            ((ng - g >= run_end - run_start)) || return 1
            g=$((ng - (run_end - run_start)))
        fi
        while :; do
            ((ng - g >= run_end - run_start)) || return 1
            for ((k = 0; k < run_end - run_start; k++)); do
                [[ ${got[g + k]} == "${want[run_start + k]}" ]] || break
            done
            ((k == run_end - run_start)) && break
            ((run_end == nw)) && return 1
            ((g++))
        done
        ((g += run_end - run_start))
    done
    return 0
}

# The lines that open and close a fence, and the comment that says more about the next block.
fence_opening='^([[:space:]]*)(```+)[[:space:]]*([^[:space:]`]*)'
fence_closing='^[[:space:]]*(```+)[[:space:]]*$'
note_comment='^[[:space:]]*<!--[[:space:]]*docs-test:[[:space:]]*(.*[^[:space:]])[[:space:]]*-->[[:space:]]*$'

# runs_here MODE: whether a console block of MODE (run or installed) runs in this mode of the runner.
runs_here() {
    [[ $1 == run && -n $build_dir || $1 == installed && $installed == true ]]
}

failures=0
# rule FILE LINE TEXT: a break of the docs' conventions, which fails the run.
rule() {
    echo "$1:$2: ${*:3}"
    failures=$((failures + 1))
}

# session FILE: extracts FILE's blocks into a script, runs it, compares every command's output.
session() {
    local file=$1 name dir=$work/session script
    name=$(shown_name "$file")
    rm -rf "$dir" "$work/expected" "$work/actual" "$work/files"
    mkdir -p "$dir/home" "$work/expected" "$work/actual" "$work/files"
    script=$work/session.sh
    : >"$script"
    local user_doc=false
    [[ $name == README.md || ($name == docs/*.md && $name != docs/dev/*) ]] && user_doc=true

    local -a command_line=() command_text=()
    local line number=0 note= note_line=0 in_fence=false fence= indent= kind= mode= target=
    local count=0 body= file_count=0 current=-1 text
    while IFS= read -r line || [[ -n $line ]]; do
        number=$((number + 1))
        if ! $in_fence; then
            if [[ $line =~ $fence_opening ]]; then
                in_fence=true indent=${BASH_REMATCH[1]} fence=${BASH_REMATCH[2]} kind=${BASH_REMATCH[3]}
                mode=run target=
                if ((note_line == number - 1)) && [[ -n $note ]]; then
                    case $note in
                        skip:*[^[:space:]]*) mode=skip ;;
                        skip*) rule "$name" "$note_line" "a skipped block says why: <!-- docs-test: skip: REASON -->"
                            ;;
                        installed) mode=installed ;;
                        file\ *) mode=file target=${note#file }; target=${target%"${target##*[![:space:]]}"} ;;
                        *) rule "$name" "$note_line" \
                               "unknown docs-test comment '$note' (skip: REASON, installed, or file NAME)" ;;
                    esac
                fi
                note=
                if $user_doc && [[ $kind == @(sh|bash|shell) ]]; then
                    rule "$name" "$number" "a \`\`\`$kind block: show a command as \`\`\`console" \
                        "(the docs test runs it), other text as \`\`\`text"
                fi
                if [[ $mode == file ]]; then
                    file_count=$((file_count + 1)) body=$work/files/$file_count
                    : >"$body"
                    printf 'mkdir -p -- "$(dirname -- %q)" && cp -- %q %q\n' "$target" "$body" "$target" >>"$script"
                elif [[ $kind == console ]] && runs_here "$mode"; then
                    mode=console
                else
                    mode=ignore
                fi
                current=-1
                continue
            fi
            if [[ $line =~ $note_comment ]]; then
                note=${BASH_REMATCH[1]} note_line=$number
            elif [[ -n $note ]]; then
                rule "$name" "$note_line" "a docs-test comment stands on the line just before a fence"
                note=
            fi
            continue
        fi
        if [[ $line =~ $fence_closing && ${BASH_REMATCH[1]} == "$fence" ]]; then
            in_fence=false
            continue
        fi
        text=${line#"$indent"}
        case $mode in
            file) printf '%s\n' "$text" >>"$body" ;;
            console)
                if [[ $text == '$ '* || $text == '$' ]]; then
                    current=$count count=$((count + 1))
                    command_line[current]=$number command_text[current]=${text#'$'}
                    command_text[current]=${command_text[current]# }
                    : >"$work/expected/$current"
                    # A command goes on while its last line ends in a backslash.
                    while [[ $text == *\\ ]] && IFS= read -r line; do
                        number=$((number + 1)) text=${line#"$indent"}
                        command_text[current]+=$'\n'$text
                    done
                    # The exit status of the command before is restored, for `echo $?`.
                    printf '( exit $__docs_status )\n{ %s\n} >%q 2>&1 </dev/null\n__docs_status=$?\n' \
                        "${command_text[current]}" "$work/actual/$current" >>"$script"
                elif ((current >= 0)); then
                    printf '%s\n' "$text" >>"$work/expected/$current"
                else
                    rule "$name" "$number" "output before the first command of a console block"
                fi
                ;;
        esac
    done <"$file"
    $in_fence && rule "$name" "$number" "the fence opened above is not closed"
    # A page with no command to run here needs no session.
    ((count > 0)) || return 0

    # The session's folder: the source tree as a clone holds it, the build tree as build/release.
    (cd "$source_dir" && tar --exclude=./build --exclude=./.git -cf - .) | (cd "$dir" && tar -xf -)
    if [[ -n $build_dir ]]; then
        mkdir -p "$dir/build"
        ln -s "$build_dir" "$dir/build/release"
    fi
    # In a process group of its own, which stop() ends whole.
    (cd "$dir" && exec setsid env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$dir/home" \
        bash --noprofile --norc -c "__docs_status=0; $(<"$script")" bash) >"$work/session.log" 2>&1 &
    session_group=$!
    wait "$session_group" || true
    session_group=
    if [[ -s $work/session.log ]]; then
        echo "$name: the session itself printed:"
        cat "$work/session.log"
        failures=$((failures + 1))
    fi

    local i differing=0
    for ((i = 0; i < count; i++)); do
        [[ -f $work/actual/$i ]] || : >"$work/actual/$i"
        matches "$work/expected/$i" "$work/actual/$i" && continue
        differing=$((differing + 1))
        echo "$name:${command_line[i]}: the output of this command differs from the docs:"
        sed 's/^/  $ /; 2,$s/^  \$ /    /' <<<"${command_text[i]}"
        diff -u --label "$name:${command_line[i]} (the docs)" --label "the output" \
            "$work/expected/$i" "$work/actual/$i" || true
    done
    failures=$((failures + differing))
    echo "docs-test: $name: $((count - differing)) of $count commands print what the docs show"
}

for file in "${files[@]}"; do
    [[ -f $file ]] || { echo "docs-test: no such file: $file" >&2; exit 2; }
    session "$file"
done
if ((failures)); then
    echo "docs-test: $failures failures, reported above"
    exit 1
fi
