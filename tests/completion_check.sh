#!/usr/bin/env bash
# Sources blockrun's generated bash completion and checks what it offers for a few command
# lines: options by their prefix, block names in the block's place, and options after a block.
# Usage: tests/completion_check.sh <completion script> <the build's blocks.list>
# Not -e or -u: the generated functions rely on neither.
script=${1:?usage: completion_check.sh <completion script> <blocks.list>}
[[ -f $script ]] || { echo "no completion script $script"; exit 1; }
# shellcheck source=/dev/null
source "$script"

failures=0
# expect "<words of the command line, the last one being completed>" "<the completions, sorted>"
expect() {
    local line=$1 wanted=$2 got
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _complete_blockrun 2>/dev/null
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$wanted" ]]; then
        echo "completing '$line': got '$got', expected '$wanted'"
        failures=$((failures + 1))
    fi
}

# The block names are the build's (blocks.list): all of them, and those that start with a given letter.
names=$(cut -d' ' -f1 "$2" | sort)
expect "blockrun " "$(tr '\n' ' ' <<<"$names" | sed 's/ $//')"
expect "blockrun th" "$(grep '^th' <<<"$names" | tr '\n' ' ' | sed 's/ $//')"
expect "blockrun r" "$(grep '^r' <<<"$names" | tr '\n' ' ' | sed 's/ $//')"
expect "blockrun --st" "--start-time --step-size --stimulus --stop-time"
expect "blockrun threeterm --in" "--input-file"
expect "blockrun threeterm --ulp" "--ulp-tol"
expect "blockrun scaler --se" "--set --settling-band"
expect "blockrun --ver" "--version"

((failures == 0)) || exit 1
echo "blockrun's completion offers the options and block names"
