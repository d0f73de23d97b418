package kestrel.blockrun;

import picocli.CommandLine;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.Parameter;

import java.io.PrintStream;
import java.math.BigDecimal;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * The help of one block, {@code blockrun help BLOCK} or {@code blockrun BLOCK --help}, written
 * from the catalogue: what it computes, its signals, its parameters with their defaults and the
 * calls that set them, its worked example as a command and its page. Only a help request loads
 * this class.
 */
final class Help {
    /**
     * Where the block pages (docs/NAME.md) and the worked examples (examples/NAME/) lie: the
     * source tree for the build's launcher, the package's documentation folder once installed.
     */
    static final String DOC_ROOT_PROPERTY = "blockrun.doc";

    private Help() {
    }

    /** {@code blockrun help [BLOCK]}: the general help, or the block's; the exit status. */
    static int command(List<String> words, CommandLine general, PrintStream out, PrintStream err) {
        if (words.isEmpty() || words.equals(List.of("--help")) || words.equals(List.of("-h"))) {
            general.usage(out);
            return 0;
        }
        if (words.size() > 1) {
            err.println("blockrun: help takes one BLOCK, not '" + String.join(" ", words) + "' (see blockrun --help)");
            return 2;
        }
        return block(words.get(0), general, out, err);
    }

    /**
     * Prints the help of the block named {@code name}; for {@code loop}, whose options the general
     * help lists, that help. An unknown name is bad usage.
     */
    static int block(String name, CommandLine general, PrintStream out, PrintStream err) {
        if (name.equals(BlockRun.LOOP)) {
            general.usage(out);
            return 0;
        }
        if (!Blocks.names().contains(name)) {
            err.println("blockrun: " + Plan.unknownBlock(name));
            return 2;
        }
        out.print(text(Blocks.named(name), docRoot()));
        return 0;
    }

    /** The block's help; {@code docRoot} holds docs/ and examples/. */
    static String text(Block<?> block, Path docRoot) {
        StringBuilder text = new StringBuilder();
        text.append(block.name()).append(": ").append(block.summary()).append(" (")
                .append(block.className()).append(", a ")
                .append(block.isUserCode() ? "user-code" : "model").append(" block)\n\n");
        for (String line : block.equation()) {
            text.append("    ").append(line).append('\n');
        }
        text.append('\n')
                .append("Inputs:  ").append(names(block.inputs())).append('\n')
                .append("Outputs: ").append(names(block.outputs())).append('\n')
                .append("States:  ").append(block.states().isEmpty() ? "none that the block reports" : names(block.states()))
                .append('\n');
        text.append('\n').append(parameters(block));
        text.append('\n').append("Worked example, ").append(block.exampleSamples()).append(" samples from t = ")
                .append(block.exampleStartText()).append(" every ")
                .append(block.exampleStepText()).append(", the default run:\n")
                .append("    blockrun ").append(block.name()).append('\n')
                .append("and checked bit for bit against its reference:\n")
                .append("    blockrun ").append(block.name()).append(" --compare ")
                .append(existing(docRoot.resolve("examples").resolve(block.name()).resolve("worked.reference.csv")))
                .append('\n');
        text.append('\n').append("Page: ")
                .append(existing(docRoot.resolve("docs").resolve(block.name() + ".md"))).append('\n');
        return text.toString();
    }

    /** The parameters as a table: name, default, the call that sets it and the one that reads it. */
    private static String parameters(Block<?> block) {
        if (block.parameters().isEmpty()) {
            return "Parameters: none\n";
        }
        List<String[]> rows = new ArrayList<>();
        rows.add(new String[] {"name", "default", "--set calls", "read by"});
        for (Parameter<?> parameter : block.parameters()) {
            rows.add(new String[] {
                parameter.name(),
                number(parameter.resetByInit() ? parameter.initValue() : parameter.loadValue()),
                parameter.isField() ? "field " + parameter.name()
                        : parameter.hasSetter() ? parameter.setterName() + "(double)" : "(cannot be set)",
                parameter.isField() ? "field " + parameter.name()
                        : parameter.hasGetter() ? parameter.getterName() + "()" : "-",
            });
        }
        int[] widths = new int[4];
        for (String[] row : rows) {
            for (int i = 0; i < row.length; i++) {
                widths[i] = Math.max(widths[i], row[i].length());
            }
        }
        StringBuilder text = new StringBuilder("Parameters:\n");
        for (String[] row : rows) {
            StringBuilder line = new StringBuilder("    ");
            for (int i = 0; i < row.length; i++) {
                line.append(row[i]).append(" ".repeat(widths[i] - row[i].length() + 2));
            }
            text.append(line.toString().stripTrailing()).append('\n');
        }
        return text.toString();
    }

    /** A default as the user would type it: 1000, not 1000.0. */
    private static String number(double value) {
        return BigDecimal.valueOf(value).stripTrailingZeros().toPlainString();
    }

    private static String names(List<String> names) {
        return names.isEmpty() ? "none" : String.join(", ", names);
    }

    /** The file, or its compressed copy where the package compressed it. */
    private static String existing(Path file) {
        Path compressed = file.resolveSibling(file.getFileName() + ".gz");
        return (!Files.exists(file) && Files.exists(compressed) ? compressed : file).toString();
    }

    /** The folder of the pages and examples: as the launcher says, else the working folder (a source tree). */
    private static Path docRoot() {
        String root = System.getProperty(DOC_ROOT_PROPERTY);
        return (root == null || root.isEmpty() ? Path.of("") : Path.of(root)).toAbsolutePath().normalize();
    }
}
