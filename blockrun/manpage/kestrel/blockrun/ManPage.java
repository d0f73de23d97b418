package kestrel.blockrun;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.List;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Model.OptionSpec;

/**
 * Writes blockrun's manual page: the template's prose, with the description, the blocks, the
 * options and the exit statuses written in roff from the command line that --help shows and
 * from the block catalogue. Each line of the template that is {@code .\" generated: SECTION}
 * is replaced by that section. A build tool, never installed.
 */
final class ManPage {
    private static final String GENERATED = ".\\\" generated: ";

    private ManPage() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 2) {
            System.err.println("usage: ManPage TEMPLATE FILE");
            System.exit(2);
        }
        CommandSpec model = Options.model(new BlockRun(System.out, System.err));
        StringBuilder page = new StringBuilder();
        for (String line : Files.readAllLines(Path.of(args[0]), StandardCharsets.UTF_8)) {
            page.append(line.startsWith(GENERATED) ? section(line.substring(GENERATED.length()).strip(), model)
                    : line + "\n");
        }
        Path target = Path.of(args[1]);
        Path partial = target.resolveSibling(target.getFileName() + ".partial");
        Files.writeString(partial, page, StandardCharsets.UTF_8);
        Files.move(partial, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    }

    private static String section(String name, CommandSpec model) {
        return switch (name) {
            case "DESCRIPTION" -> paragraphs(List.of(model.usageMessage().description()));
            case "BLOCKS" -> blocks(Blocks.all());
            case "OPTIONS" -> options(model);
            case "EXIT STATUS" -> exitStatuses();
            default -> throw new IllegalArgumentException("no generated section " + name);
        };
    }

    private static String paragraphs(List<String> texts) {
        StringBuilder roff = new StringBuilder();
        for (String text : texts) {
            roff.append(text(text)).append("\n.PP\n");
        }
        return roff.toString();
    }

    /** Each block: its summary, its equation, its signals and the parameters --set reaches. */
    private static String blocks(List<Block<?>> blocks) {
        StringBuilder roff = new StringBuilder();
        for (Block<?> block : blocks) {
            roff.append(".TP\n.B ").append(text(block.name())).append('\n')
                    .append(text(block.summary() + " (" + block.javaClass() + ", a "
                            + (block.isUserCode() ? "user-code" : "model") + " block)")).append('\n')
                    .append(".nf\n");
            for (String line : block.equation()) {
                roff.append("    ").append(text(line)).append('\n');
            }
            roff.append(".fi\n")
                    .append(text("Inputs " + names(block.inputs()) + "; outputs " + names(block.outputs())
                            + "; states " + names(block.states()) + "; "
                            + (block.settableParameters().isEmpty() ? "no parameters for --set"
                                    : "parameters for --set " + names(block.settableParameters())) + "."))
                    .append('\n');
        }
        roff.append(".PP\n").append(text("blockrun help BLOCK shows a block's parameters with their defaults"
                + " and the calls that set them, its worked example as a command, and its page.")).append('\n');
        return roff.toString();
    }

    /** Each option as --help lists it, its defaults filled in; a hidden one (a worker's) is left out. */
    private static String options(CommandSpec model) {
        StringBuilder roff = new StringBuilder();
        for (OptionSpec option : model.options()) {
            if (option.hidden()) {
                continue;
            }
            roff.append(".TP\n");
            String[] names = option.names();
            StringBuilder head = new StringBuilder();
            for (String name : names) {
                head.append(head.length() == 0 ? "" : ", ").append("\\fB").append(text(name)).append("\\fR");
            }
            if (option.arity().max() > 0) {
                head.append(" \\fI").append(text(option.paramLabel())).append("\\fR");
            }
            roff.append(head).append('\n').append(text(String.join(" ", option.description()))).append('\n');
        }
        return roff.toString();
    }

    private static String exitStatuses() {
        StringBuilder roff = new StringBuilder();
        for (String[] status : Options.EXIT_STATUSES) {
            roff.append(".TP\n.B ").append(status[0]).append('\n').append(text(status[1])).append('\n');
        }
        return roff.toString();
    }

    private static String names(List<String> names) {
        return names.isEmpty() ? "none" : String.join(", ", names);
    }

    /** Text for roff: backslashes and hyphens escaped, no line taken for a request. */
    static String text(String plain) {
        String escaped = plain.replace("\\", "\\e").replace("-", "\\-");
        return escaped.startsWith(".") || escaped.startsWith("'") ? "\\&" + escaped : escaped;
    }
}
