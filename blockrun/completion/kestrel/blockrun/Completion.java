package kestrel.blockrun;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Model.OptionSpec;

/**
 * Writes blockrun's bash completion script, derived from its command line and the block
 * catalogue, to the file its argument names (beside it first, then renamed). It offers the
 * options, the value each option takes (file names for a FILE, .png and .svg first for --plot,
 * the choices of an option that has them), the blocks, and the block's own parameters, inputs
 * and signals for --set, --map and --signals.
 */
final class Completion {
    private Completion() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: Completion FILE");
            System.exit(2);
        }
        Path target = Path.of(args[0]);
        Path partial = target.resolveSibling(target.getFileName() + ".partial");
        Files.writeString(partial, script(Options.model(new BlockRun(System.out, System.err)), Blocks.all()),
                StandardCharsets.UTF_8);
        Files.move(partial, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    }

    /** The options whose values are names of the block's: which of its lists each takes. */
    private static final Map<String, String> BLOCK_VALUES = Map.of(
            "--set", "_blockrun_assign parameters", "--map", "_blockrun_assign inputs",
            "--signals", "_blockrun_list signals");

    static String script(CommandSpec model, List<Block<?>> blocks) {
        List<String> options = new ArrayList<>();
        List<String> valued = new ArrayList<>();
        Map<String, List<String>> branches = new LinkedHashMap<>();
        for (OptionSpec option : model.options()) {
            options.add(option.longestName());
            if (option.arity().max() == 0) {
                continue;
            }
            valued.addAll(List.of(option.names()));
            String action;
            if (BLOCK_VALUES.containsKey(option.longestName())) {
                action = BLOCK_VALUES.get(option.longestName()) + " \"$cur\"";
            } else if (option.longestName().equals("--plot")) {
                action = "_blockrun_files \"$cur\" " + String.join(" ", Plotter.EXTENSIONS);
            } else if (option.paramLabel().equals("FILE")) {
                action = "_blockrun_files \"$cur\"";
            } else if (option.completionCandidates() != null) {
                List<String> choices = new ArrayList<>();
                option.completionCandidates().forEach(choices::add);
                action = "_blockrun_words \"$cur\" '" + String.join(" ", choices) + "'";
            } else {
                action = ":";
            }
            branches.computeIfAbsent(action, a -> new ArrayList<>()).add(String.join(" | ", option.names()));
        }
        StringBuilder lists = new StringBuilder();
        for (Block<?> block : blocks) {
            List<String> signals = new ArrayList<>(block.columns());
            signals.remove("time");
            lists.append("        ").append(block.name()).append(":parameters) echo '")
                    .append(String.join(" ", block.settableParameters())).append("' ;;\n")
                    .append("        ").append(block.name()).append(":inputs) echo '")
                    .append(String.join(" ", block.inputs())).append("' ;;\n")
                    .append("        ").append(block.name()).append(":signals) echo '")
                    .append(String.join(" ", signals)).append("' ;;\n");
        }
        StringBuilder cases = new StringBuilder();
        branches.forEach((action, names) -> cases.append("        ").append(String.join(" | ", names)).append(") ")
                .append(action).append(" ;;\n"));
        return TEMPLATE.replace("@OPTIONS@", String.join(" ", options))
                .replace("@VALUED@", String.join(" ", valued))
                .replace("@BLOCKS@", String.join(" ", Blocks.names()))
                .replace("@LOOP@", BlockRun.LOOP)
                .replace("@LISTS@", lists.toString())
                .replace("@CASES@", cases.toString());
    }

    private static final String TEMPLATE = """
            # shellcheck shell=bash
            # bash completion of blockrun, written by the build from blockrun's command line and its
            # block catalogue.

            _blockrun_options='@OPTIONS@'
            _blockrun_valued=' @VALUED@ '
            _blockrun_blocks='@BLOCKS@'
            # The words that stand in a block's place: help, and loop, which runs two blocks.
            _blockrun_commands='help @LOOP@'

            # The names of block $1's parameters, inputs or signals ($2).
            _blockrun_of() {
                case $1:$2 in
            @LISTS@    esac
            }

            # The block named on the command line so far (or loop), if any: one that is no option's value.
            _blockrun_block() {
                local i
                for ((i = 1; i < COMP_CWORD; i++)); do
                    case " $_blockrun_blocks @LOOP@ " in
                        *" ${COMP_WORDS[i]} "*)
                            case "$_blockrun_valued= " in
                                *" ${COMP_WORDS[i - 1]} "*) ;;
                                *) echo "${COMP_WORDS[i]}"; return ;;
                            esac ;;
                    esac
                done
            }

            # File names that begin with $1; with extensions after it, the folders and the files of
            # those extensions, or every file where none of them matches.
            _blockrun_files() {
                local extension
                compopt -o filenames 2>/dev/null
                if (($# > 1)); then
                    mapfile -t COMPREPLY < <(compgen -d -- "$1")
                    for extension in "${@:2}"; do
                        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -X "!*.$extension" -- "$1")
                    done
                    ((${#COMPREPLY[@]})) && return
                fi
                mapfile -t COMPREPLY < <(compgen -f -- "$1")
            }

            # The words of $2 that begin with $1.
            _blockrun_words() {
                mapfile -t COMPREPLY < <(compgen -W "$2" -- "$1")
            }

            # NAME= for NAME=VALUE, NAME one of the block's $1.
            _blockrun_assign() {
                mapfile -t COMPREPLY < <(compgen -S = -W "$(_blockrun_of "$(_blockrun_block)" "$1")" -- "$2")
                compopt -o nospace 2>/dev/null
            }

            # The last of a comma-separated list of the block's $1.
            _blockrun_list() {
                local head=''
                [[ $2 == *,* ]] && head=${2%,*},
                mapfile -t COMPREPLY < <(compgen -P "$head" -W "$(_blockrun_of "$(_blockrun_block)" "$1")" -- "${2##*,}")
                compopt -o nospace 2>/dev/null
            }

            _complete_blockrun() {
                local cur=${COMP_WORDS[COMP_CWORD]} prev='' before='' option='' joined=''
                ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
                ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
                COMPREPLY=()
                # --option=value: bash makes the = a word of its own (COMP_WORDBREAKS); a value after
                # NAME= of --set or --map is the user's.
                if [[ $cur == -*=* ]]; then
                    option=${cur%%=*} joined=${cur%%=*}= cur=${cur#*=}
                elif [[ $cur == = ]]; then
                    [[ $prev == -* ]] || return 0
                    option=$prev cur=
                elif [[ $prev == = ]]; then
                    [[ $before == -* ]] || return 0
                    option=$before
                elif [[ $_blockrun_valued == *" $prev "* ]]; then
                    option=$prev
                fi
                if [[ -n $option ]]; then
                    case $option in
            @CASES@        *) ;;
                    esac
                    if [[ -n $joined ]]; then
                        COMPREPLY=("${COMPREPLY[@]/#/$joined}")
                    fi
                elif [[ $cur == -* ]]; then
                    _blockrun_words "$cur" "$_blockrun_options"
                elif [[ -z $(_blockrun_block) ]]; then
                    if ((COMP_CWORD == 1)); then
                        _blockrun_words "$cur" "$_blockrun_commands $_blockrun_blocks"
                    elif [[ ${COMP_WORDS[1]} != help ]] || ((COMP_CWORD == 2)); then
                        _blockrun_words "$cur" "$_blockrun_blocks"
                    fi
                elif [[ ${COMP_WORDS[1]} != help ]]; then
                    _blockrun_words "$cur" "$_blockrun_options"
                fi
                return 0
            }

            complete -F _complete_blockrun blockrun
            """;
}
