package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Pattern;

import kestrel.blocks.Blocks;
import kestrel.blocks.Parameter;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import picocli.CommandLine;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Model.OptionSpec;

/** blockrun's command line as picocli builds it: the help, the version and the defaults. */
class OptionsTest {
    private static CommandSpec model() {
        return Options.model(new BlockRun(System.out, System.err));
    }

    /** An option with a default shows it through the help's variable, and states no other. */
    @Test
    void eachDefaultIsWrittenOnce() {
        int defaults = 0;
        for (OptionSpec option : model().options()) {
            // As written, before picocli puts the values in.
            String description = String.join(" ", option.toBuilder().description());
            if (option.defaultValue() != null) {
                defaults++;
                assertEquals(description.indexOf("${DEFAULT-VALUE}"), description.lastIndexOf("${DEFAULT-VALUE}"),
                        option.longestName());
                assertTrue(description.contains("(default ${DEFAULT-VALUE})")
                        || description.contains("(default '${DEFAULT-VALUE}')"), option.longestName() + ": " + description);
            } else {
                assertTrue(!description.contains("${DEFAULT-VALUE}"), option.longestName() + ": " + description);
            }
        }
        assertTrue(defaults > 0);
    }

    /** The values an option offers, to the completion too, are values it takes. */
    @Test
    void eachOfferedValueIsAccepted() {
        for (OptionSpec option : model().options()) {
            if (option.completionCandidates() == null || option.arity().max() == 0) {
                continue;
            }
            for (String value : option.completionCandidates()) {
                CommandLine.ParseResult parsed = new CommandLine(model()).parseArgs(option.longestName(), value);
                assertTrue(parsed.hasMatchedOption(option.longestName()), option.longestName() + " " + value);
            }
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "--help|Usage: blockrun [OPTIONS] [BLOCK]",
        "-h|Usage: blockrun [OPTIONS] [BLOCK]",
        "--version|blockrun " + BuildInfo.VERSION,
        "-V|blockrun " + BuildInfo.VERSION})
    void helpAndVersionGoToStandardOutput(String option, String firstLine) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int exit = BlockRun.run(new String[] {option}, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
        assertEquals(0, exit);
        assertEquals("", err.toString(StandardCharsets.UTF_8));
        assertEquals(firstLine, out.toString(StandardCharsets.UTF_8).lines().findFirst().orElse(""));
    }

    /** The output of an in-process run, after its exit status and an empty standard error. */
    private static String output(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int exit = BlockRun.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
        assertEquals("", err.toString(StandardCharsets.UTF_8));
        assertEquals(0, exit);
        return out.toString(StandardCharsets.UTF_8);
    }

    /** help alone is the general help; help BLOCK and BLOCK --help are the block's. */
    @Test
    void helpAloneIsTheGeneralHelp() {
        assertEquals(output("--help"), output("help"));
        assertEquals(output("--help"), output("help", "--help"));
        assertEquals(output("--help"), output("help", "loop"));
        assertEquals(output("--help"), output("loop", "--help"));
    }

    /**
     * The help of a block is the catalogue's entry: its equation, its signals, each parameter
     * with its default and the calls that set and read it, the worked example as commands
     * (the reference file that the package ships), and the block's page.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "threeterm | Inputs:  u | States:  x0, x1 | Kp    1000     setKp(double)    getKp()",
        "threeterm | Outputs: y | Tf    0        (cannot be set)  - | Ki    0.001    setKi(double)    getKi()",
        "halfstep  | Inputs:  u | slope           0        setSlope(double)  getSlope()"
                + " | integratorGain  2        (cannot be set)   getIntegratorGain()",
        "slopeacc  | Inputs:  none | Outputs: y | startTime       20       setStartTime(double)  -",
        "lagdiff   | Inputs:  u0, u1 | States:  x | Parameters: none",
        "scaler    | States:  none that the block reports | gain      1.22     setGain(double)  getGain()"
                + " | initGain  1.22     field initGain   field initGain",
        "recur     | Inputs:  u | States:  none that the block reports | Parameters: none",
    })
    void blockHelpComesFromTheCatalogue(String name, String first, String second, String third) {
        String help = output("help", name);
        assertEquals(help, output(name, "--help"));
        assertEquals(help, output(name, "--stop-time", "1", "-h"));
        kestrel.blocks.Block<?> block = Blocks.named(name);
        assertTrue(help.startsWith(name + ": " + block.summary() + " (" + block.className() + ", a "), help);
        for (String line : block.equation()) {
            assertTrue(help.contains("\n    " + line + "\n"), line);
        }
        for (String part : List.of(first, second, third)) {
            assertTrue(help.contains(part), part + " in\n" + help);
        }
        assertTrue(help.contains("\n    blockrun " + name + "\n"), help);
        assertTrue(help.contains("\n    blockrun " + name + " --compare "), help);
        int compare = help.indexOf(" --compare ");
        String reference = help.substring(compare + " --compare ".length(), help.indexOf('\n', compare));
        String page = help.substring(help.indexOf("\nPage: ") + 7).strip();
        assertTrue(reference.endsWith("examples/" + name + "/worked.reference.csv"), reference);
        assertTrue(page.endsWith("docs/" + name + ".md"), page);
    }

    /**
     * Every block's help, added ones too, lists each signal and each parameter of its catalogue
     * entry, in the catalogue's order, with the setter and the getter that the catalogue names.
     */
    @Test
    void blockHelpShowsEverySignalAndParameter() {
        for (kestrel.blocks.Block<?> block : Blocks.all()) {
            List<String> lines = output("help", block.name()).lines().toList();
            assertTrue(lines.contains("Inputs:  " + names(block.inputs())), block.name() + ": inputs");
            assertTrue(lines.contains("Outputs: " + names(block.outputs())), block.name() + ": outputs");
            String states = block.states().isEmpty() ? "none that the block reports" : names(block.states());
            assertTrue(lines.contains("States:  " + states), block.name() + ": states");
            if (block.parameters().isEmpty()) {
                assertTrue(lines.contains("Parameters: none"), block.name() + ": no parameters");
                continue;
            }
            int header = lines.indexOf("Parameters:") + 1;
            assertTrue(header > 0, block.name() + ": no parameters table");
            List<String> rows = lines.subList(header + 1, header + 1 + block.parameters().size());
            for (int i = 0; i < rows.size(); i++) {
                Parameter<?> parameter = block.parameters().get(i);
                List<String> cells = Arrays.asList(rows.get(i).strip().split(" {2,}"));
                assertEquals(parameter.name(), cells.get(0), block.name() + ": row " + i);
                if (!parameter.isField()) {
                    assertEquals(parameter.hasSetter() ? parameter.setterName() + "(double)" : "(cannot be set)",
                            cells.get(2), block.name() + "." + parameter.name());
                    assertEquals(parameter.hasGetter() ? parameter.getterName() + "()" : "-",
                            cells.get(3), block.name() + "." + parameter.name());
                }
            }
            assertEquals("", lines.get(header + 1 + rows.size()),
                    block.name() + ": a row more than the catalogue has");
        }
    }

    private static String names(List<String> names) {
        return names.isEmpty() ? "none" : String.join(", ", names);
    }

    /** The blocks the help's texts are pinned for; a block added to the catalogue later is left out. */
    private static final List<String> PINNED =
            List.of("threeterm", "halfstep", "slopeacc", "lagdiff", "scaler", "runsum", "recur");

    /** What the help says of the blocks comes from the block table. */
    @Test
    void helpDescribesTheBlockTable() {
        String help = new CommandLine(model()).getUsageMessage(CommandLine.Help.Ansi.OFF);
        String flat = help.replaceAll("\\s+", " ");
        // The last block is "or"-joined, whichever it is: recur, or one added after it.
        assertTrue(Pattern.compile("\\[BLOCK\\] threeterm, halfstep, slopeacc, lagdiff, scaler, runsum"
                + "( or recur |, recur(, [a-z0-9]+)* or [a-z0-9]+ )").matcher(flat).find(), help);
        assertTrue(flat.contains("--plot-size=WxH size of the plot in pixels (default " + Plotter.DEFAULT_SIZE + ")"),
                help);
        assertTrue(flat.contains("first time of the grid (default 0; slopeacc 19, as in its worked example)"), help);
        List<String> footer = Arrays.asList(Options.footer(
                Blocks.all().stream().filter(block -> PINNED.contains(block.name())).toList()));
        assertEquals(List.of(
                "%nSignals: inputs u (slopeacc: none; lagdiff: u0, u1), output y, states x (threeterm: x0, x1;"
                        + " scaler, runsum, recur: none).",
                "Parameters for --set: threeterm Kp, Ki, Kd; halfstep slope; slopeacc startTime; scaler and"
                        + " runsum gain, initGain."), footer.subList(0, 2));
    }
}
