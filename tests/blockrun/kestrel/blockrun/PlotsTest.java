package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * What a plot says, read from the text of its SVG: the panels by their y-axis labels, the
 * legends, the numbers on the axes, the warning on standard error. Drawn without checked JNI,
 * which the JDK's font code would trip.
 */
class PlotsTest {
    private static final String NON_FINITE = "time,u\n0,1\n1,2\n2,nan\n3,-inf\n4,5\n5,-2\n6,3\n";
    private static final String NANO = "time,u\n0,0\n0.001,1e-9\n0.002,-2e-9\n0.003,0.5e-9\n";
    private static final String GERMAN = "-Duser.language=de -Duser.country=DE";

    /**
     * A run, the input file it reads as in.csv (or null), the JVM options, the y-axis labels
     * from the top panel down, texts the SVG holds, texts it must not, and the lines on standard
     * error.
     */
    private static Arguments plot(String name, String in, String javaOptions, List<String> axes, List<String> holds,
            List<String> lacks, List<String> warnings, String... args) {
        return Arguments.of(name, in, javaOptions, axes, holds, lacks, warnings, List.of(args));
    }

    static Stream<Arguments> plots() {
        List<String> threetermAxes = List.of("input u", "output y", "state x0", "state x1");
        // 1000 is on y's axis; grouped it would read 1,000 (English) or 1.000 (German).
        List<String> noGrouping = List.of("1,000", "1.000", "-1,000", "-1.000");
        return Stream.of(
            plot("threeterm on a sine: a panel per scale", null, "", threetermAxes,
                    List.of("u", "y", "x0", "x1", "1000", "-1000", "0.5", "time (s)"), noGrouping, List.of(),
                    "threeterm", "--stimulus", "sine", "--stop-time", "10"),
            plot("the same in a German locale", null, GERMAN, threetermAxes,
                    List.of("1000", "0.5", "1.5"), List.of("1,000", "1.000", "0,5", "1,5"), List.of(),
                    "threeterm", "--stimulus", "sine", "--stop-time", "10"),
            plot("signals of one role and alike scale share a panel", "time,u0,u1\n0,1,2\n1,3,-4\n", "",
                    List.of("inputs u0, u1", "output y", "state x"), List.of("u0", "u1"), List.of(), List.of(),
                    "lagdiff", "--input-file", "in.csv"),
            plot("signals of one role and scales a thousand apart do not", "time,u0,u1\n0,1,2000\n1,3,-4000\n", "",
                    List.of("input u1", "input u0", "output y", "state x"), List.of(), List.of(), List.of(),
                    "lagdiff", "--input-file", "in.csv"),
            plot("nanounits in exponent form", NANO, "", List.of("input u", "output y"),
                    List.of("1.0E-9", "-2.0E-9", "0.5E-9", "0"), List.of("0.000000001", "1E-9"), List.of(),
                    "recur", "--input-file", "in.csv"),
            plot("millions in exponent form", "time,u\n0,0\n1,3e6\n2,-5e6\n", "", List.of("input u", "output y"),
                    List.of("2E6", "-4E6", "-8E6"), List.of("2000000", "2,000,000", "-0.8E7"), List.of(),
                    "recur", "--input-file", "in.csv"),
            plot("non-finite samples marked and told", NON_FINITE, "", List.of("input u", "output y"),
                    List.of("non-finite"), List.of(),
                    List.of("blockrun: warning: 4 plotted samples are NaN or infinite, the first in u at time 2.0;"
                            + " the plot marks them on the time axis"),
                    "scaler", "--input-file", "in.csv"),
            plot("--signals restricts the series", null, "", List.of("output y", "state x1"),
                    List.of("x1"), List.of("input u", "state x0", "u", "x0", "non-finite"), List.of(),
                    "threeterm", "--stop-time", "1", "--signals", "x1,y"),
            plot("a million samples through --window and --signals", null, "", List.of("input u", "output y"),
                    List.of("50000.0", "50001.0", "50003.0"), List.of("state x0", "state x1", "0.0E5"), List.of(),
                    "threeterm", "--stimulus", "sine", "--stop-time", "99999.9", "--window", "50000:50003",
                    "--signals", "u,y"),
            plot("--window leaves out the non-finite samples outside it", NON_FINITE, "", List.of("input u", "output y"),
                    List.of(), List.of("non-finite"), List.of(),
                    "scaler", "--input-file", "in.csv", "--window", "3.5:6"),
            plot("--window with no sample in it", NON_FINITE, "", List.of("input u", "output y"),
                    List.of(), List.of("non-finite"),
                    List.of("blockrun: warning: no sample lies in --window 7: (the run spans 0.0 to 6.0), so the"
                            + " plot is empty"),
                    "scaler", "--input-file", "in.csv", "--window", "7:"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("plots")
    void plotSaysWhatItShows(String name, String in, String javaOptions, List<String> axes, List<String> holds,
            List<String> lacks, List<String> warnings, List<String> args, @TempDir Path dir) throws IOException {
        if (in != null) {
            Files.writeString(dir.resolve("in.csv"), in);
        }
        List<String> command = new ArrayList<>(args);
        command.addAll(List.of("--plot", "p.svg"));
        Launcher.Result result = Launcher.exec(Launcher.BLOCKRUN, dir, null, command,
                Map.of("BLOCKRUN_JAVA_OPTS", javaOptions));
        assertEquals(0, result.exit(), result.err());
        assertEquals(warnings, result.errLines());
        List<String> texts = texts(Files.readString(dir.resolve("p.svg")));
        List<String> labels = texts.stream().filter(t -> t.matches("(input|output|state)s? .*")).toList();
        assertEquals(axes, labels, "the panels' y-axes, from the top");
        for (String text : holds) {
            assertTrue(texts.contains(text), text + " in " + texts);
        }
        for (String text : lacks) {
            assertFalse(texts.contains(text), text + " in " + texts);
        }
    }

    /** The text elements of an SVG, in the order drawn. */
    private static List<String> texts(String svg) {
        Matcher text = Pattern.compile("<text[^>]*>([^<]*)</text>").matcher(svg);
        List<String> texts = new ArrayList<>();
        while (text.find()) {
            texts.add(text.group(1));
        }
        return texts;
    }
}
