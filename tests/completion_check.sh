#!/usr/bin/env bash
# Loads blockrun's generated bash completion into this bash and checks, case by case, what it
# offers: each command line is split into words as readline splits it (at blanks, and '=' a word
# of its own, as COMP_WORDBREAKS has it), and the function that `complete -p blockrun` names is
# called on it, in a folder of sample files.
# Usage: tests/completion_check.sh <completion script> <the build's blocks.list>
# Not -e or -u: completion functions are written for an interactive shell, which sets neither.
script=${1:?usage: completion_check.sh <completion script> <blocks.list>}
[[ -f $script ]] || { echo "no completion script $script"; exit 1; }
# shellcheck source=/dev/null
source "$script"
function=$(complete -p blockrun 2>/dev/null | sed -n 's/.*-F \([^ ]*\) blockrun$/\1/p')
[[ -n $function ]] || { echo "the script registers no completion function for blockrun"; exit 1; }

blocks=$(cut -d' ' -f1 "${2:?usage: completion_check.sh <completion script> <blocks.list>}" | tr '\n' ' ')
blocks=${blocks% }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir plots
touch example.csv example.txt step.png step.svg step.pdf other.csv

failures=0
# offers "<command line, the last word being completed>" "<what is offered, in any order>"
offers() {
    local line=$1 wanted=$2 got word='' i char words
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        char=${line:i:1}
        if [[ $char == ' ' ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=
        elif [[ $char == = ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            COMP_WORDS+=("=")
            word=
        else
            word+=$char
        fi
    done
    if [[ -n $word || $line == *' ' ]]; then
        COMP_WORDS+=("$word")
    fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$function" blockrun "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    got=$( ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
    got=${got% }
    read -r -a words <<<"$wanted"
    wanted=$( ((${#words[@]})) && printf '%s\n' "${words[@]}" | LC_ALL=C sort | tr '\n' ' ')
    wanted=${wanted% }
    if [[ $got != "$wanted" ]]; then
        echo "completing '$line': got '$got', expected '$wanted'"
        failures=$((failures + 1))
    fi
}

while IFS='|' read -r line wanted; do
    [[ -z $line || $line == '#'* ]] && continue
    line=${line%"${line##*[! ]}"}
    [[ $line == *'<space>' ]] && line="${line%<space>} "
    wanted=${wanted# }
    offers "$line" "${wanted//@BLOCKS@/$blocks}"
done <<'CASES'
# command line (<space>: ends in a blank)  | offered
blockrun<space>                            | @BLOCKS@ help loop
blockrun lo                                | loop
blockrun loop --tr                         | --trace
blockrun th                                | threeterm
blockrun help<space>                       | @BLOCKS@
blockrun help threeterm<space>             |
blockrun --st                              | --start-time --step-size --stimulus --stop-time
blockrun threeterm --in                    | --input-file
blockrun threeterm --ulp                   | --ulp-tol
blockrun --ver                             | --version
blockrun threeterm --input-file ex         | example.csv example.txt
blockrun threeterm --input-file=ex         | example.csv example.txt
blockrun threeterm --input-file=           | example.csv example.txt other.csv plots step.pdf step.png step.svg
blockrun threeterm --compare o             | other.csv
blockrun threeterm --output-file e         | example.csv example.txt
blockrun threeterm --plot<space>           | plots step.png step.svg
blockrun threeterm --plot=st               | step.png step.svg
blockrun threeterm --plot ex               | example.csv example.txt
blockrun threeterm --plot-style<space>     | lines steps
blockrun threeterm --plot-style=l          | lines
blockrun threeterm --stimulus s            | sine step
blockrun threeterm --stop-time<space>      |
blockrun threeterm --stop-time 1 --plot-   | --plot-size --plot-style
blockrun threeterm --set<space>            | Kd= Ki= Kp=
blockrun threeterm --set K                 | Kd= Ki= Kp=
blockrun --set K                           |
blockrun --set Kp=1 threeterm --set K      | Kd= Ki= Kp=
blockrun threeterm --set Kp=               |
blockrun scaler --set i                    | initGain=
blockrun scaler --se                       | --set --settling-band
blockrun lagdiff --set<space>              |
blockrun lagdiff --map<space>              | u0= u1=
blockrun lagdiff --plot p.svg --signals u0,| u0,u0 u0,u1 u0,x u0,y
blockrun --time-column threeterm<space>    | @BLOCKS@
CASES

((failures == 0)) || exit 1
echo "blockrun's completion offers the options, their values, the blocks and the blocks' names"
