package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

import javax.imageio.ImageIO;
import java.awt.image.BufferedImage;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** blockrun from the outside: what it writes, shows, plots and compares. */
class RunTest {
    /** A CSV as its header and its rows, every cell read as a double. */
    record Csv(List<String> header, List<double[]> rows, List<String[]> cells) {
        static Csv parse(String text) {
            String[] lines = text.split("\n");
            List<double[]> rows = new ArrayList<>();
            List<String[]> cells = new ArrayList<>();
            for (int i = 1; i < lines.length; i++) {
                String[] row = lines[i].split(",", -1);
                cells.add(row);
                rows.add(Arrays.stream(row).mapToDouble(Double::parseDouble).toArray());
            }
            return new Csv(List.of(lines[0].split(",")), rows, cells);
        }

        double[] column(String name) {
            int c = header.indexOf(name);
            return rows.stream().mapToDouble(row -> row[c]).toArray();
        }
    }

    static Csv csv(String... args) {
        List<String> all = new ArrayList<>(List.of(args));
        all.addAll(List.of("--output-file", "-"));
        Launcher.Result result = Launcher.run(null, null, all);
        assertEquals(0, result.exit(), result.err());
        return Csv.parse(result.out());
    }

    private static long bits(double d) {
        return Double.doubleToRawLongBits(d);
    }

    @Test
    void csvRoundTripsAwkwardDoublesExactly(@TempDir Path dir) throws IOException {
        // lagdiff copies u0 into its state bit for bit and outputs the previous u0 minus u1 (0 here).
        String[] written = {"NaN", "Infinity", "-Infinity", "-0.0", "-0", "4.9E-324", "5e-324",
            "2.225073858507201E-308", "2.2250738585072014E-308", "0.30000000000000004", "1.7976931348623157E308",
            "1e23", ".5", "+2", "1E-3", "-inf", "nan", "123456789012345678901234567890", "0.1"};
        StringBuilder in = new StringBuilder("\uFEFFtime,u1,u0\r\n");
        for (int k = 0; k < written.length; k++) {
            in.append(k).append(",0.0,").append(written[k]).append(k % 3 == 0 ? "\r\n\r\n" : "\n");
        }
        Files.writeString(dir.resolve("in.csv"), in, StandardCharsets.UTF_8);
        Launcher.Result result = Launcher.runIn(dir, "lagdiff", "--input-file", "in.csv", "--output-file", "out.csv");
        assertEquals(0, result.exit(), result.err());
        Csv out = Csv.parse(Files.readString(dir.resolve("out.csv")));
        assertEquals(List.of("time", "u0", "u1", "y", "x"), out.header());
        assertEquals(written.length, out.rows().size());
        for (int k = 0; k < written.length; k++) {
            double value = Numbers.parse(written[k]);
            String[] cells = out.cells().get(k);
            assertEquals(Double.toString(value), cells[1], "u0 as written back, row " + k);
            assertEquals(bits(value), bits(out.rows().get(k)[1]), "u0 read back, row " + k);
            if (k > 0) {
                double previous = Numbers.parse(written[k - 1]);
                assertEquals(bits(previous), bits(out.rows().get(k)[4]), "state entering row " + k);
                assertEquals(bits(previous - 0.0), bits(out.rows().get(k)[3]), "y, row " + k);
            }
        }
    }

    static Stream<Arguments> settings() {
        return Stream.of(
            // The defaults, then each --set, which must show in the very first output.
            Arguments.of(List.of("threeterm"), new double[] {1000.0, 1000.0001, 1000.0002, 2000.0104}),
            Arguments.of(List.of("threeterm", "--set", "Kp=5"), new double[] {5.0, 5.0001, 5.0002, 10.0104}),
            Arguments.of(List.of("threeterm", "--set", "Kp=0", "--set", "Ki=1"),
                    new double[] {0.0, 0.1, 0.2, 0.4 + 0.01}),
            // An init that runs with Kd = 0 divides by it: x0 and every output are NaN.
            Arguments.of(List.of("threeterm", "--set", "Kd=0", "--allow-nonfinite"), new double[] {Double.NaN, Double.NaN, Double.NaN,
                Double.NaN}),
            Arguments.of(List.of("slopeacc"), new double[] {15.0, 15.0, 15.0, 16.25, 20.0, 26.25}),
            Arguments.of(List.of("slopeacc", "--set", "startTime=19"), new double[] {15.0, 16.25, 20.0, 26.25, 35.0, 46.25}),
            Arguments.of(List.of("halfstep", "--set", "slope=7"), new double[] {20.0, 21.5, 24.0, 27.5}),
            Arguments.of(List.of("scaler", "--set", "initGain=3"), new double[] {7.5, -12.0}),
            Arguments.of(List.of("scaler", "--set", "gain=2", "--set", "initGain=3"), new double[] {5.0, -8.0}),
            Arguments.of(List.of("runsum", "--set", "gain=2"), new double[] {0.0, 4.0, 8.0, 4.0}),
            Arguments.of(List.of("recur"), new double[] {1.0, 0.0, 1.0, 2.0, -1.5}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("settings")
    void setHoldsFromTheFirstSample(List<String> args, double[] expected) {
        assertArrayEquals(expected, csv(args.toArray(new String[0])).column("y"));
    }

    @Test
    void traceShowsTheCallsInTheirOrder() {
        Launcher.Result set = Launcher.run("threeterm", "--set", "Kd=0.5", "--trace");
        List<String> lines = set.errLines();
        assertTrue(lines.get(0).startsWith("before sample 0: ucbHook(intInfo=[0, 1, 0, 1]"), lines.get(0));
        assertTrue(lines.get(0).endsWith("-> parameters reset, no array changed"), lines.get(0));
        assertEquals("before sample 0: setKd(0.5)", lines.get(1));
        assertEquals("sample 0: ucbHook(intInfo=[0, -1, 0, 0], realInfo=[0.0, 0.1], inputs=[1.0], states=[0.0, 0.0])"
                + " -> outputs=[1000.0], nextStates=[10.0, 0.0]", lines.get(2));
        assertEquals("sample 3: ucbHook(intInfo=[0, 0, 0, 0], realInfo=[0.3, 0.1], inputs=[2.0], states=[10.0, 0.2])"
                + " -> outputs=[2005.0004], nextStates=[20.0, 0.4]", lines.get(5));
        assertEquals(6, lines.size());

        List<String> plain = Launcher.run("threeterm", "--trace").errLines();
        assertEquals("sample 0: ucbHook(intInfo=[0, 1, 0, 0], realInfo=[0.0, 0.1], inputs=[1.0], states=[0.0, 0.0])"
                + " -> outputs=[1000.0], nextStates=[10.0, 0.0], states=[10.0, -0.1]", plain.get(0));

        List<String> model = Launcher.run("runsum", "--set", "gain=3", "--set", "initGain=2", "--trace").errLines();
        assertEquals(List.of("before sample 0: field initGain = 2.0", "before sample 0: init(true)",
                "before sample 0: ErrorStatus() = null", "before sample 0: setGain(3.0)",
                "sample 0: setInputSignal(2.0)", "sample 0: step()", "sample 0: getOutputSignal() = 0.0",
                "sample 0: ErrorStatus() = null"), model.subList(0, 8));
        assertEquals("after the last sample: term()", model.get(model.size() - 1));
    }

    static Stream<Arguments> reportedParameters() {
        return Stream.of(
            Arguments.of(List.of("threeterm", "--set", "Kp=5", "--set", "Ki=-0", "--set", "Kd=2.5e-7"),
                    "threeterm: Kp = 5.0, Ki = -0.0, Kd = 2.5E-7, T = 0.1",
                    List.of("setKp(5.0)", "setKi(-0.0)", "setKd(2.5E-7)"),
                    List.of("getKp() = 5.0", "getKi() = -0.0", "getKd() = 2.5E-7")),
            Arguments.of(List.of("halfstep", "--set", "slope=7", "--step-size", "0.25"),
                    "halfstep: gain = 2.0, initial value = 10.0, slope = 7.0, T = 0.25", List.of("setSlope(7.0)"),
                    List.of("getIntegratorGain() = 2.0", "getIntegratorInit() = 10.0", "getSlope() = 7.0")),
            // startTime has no getter: the value set is the value shown, else the one after init.
            Arguments.of(List.of("slopeacc", "--set", "startTime=19.5"),
                    "slopeacc: gain = 5.0, initial value = 3.0, slope = 2.0, startTime = 19.5, T = 0.5",
                    List.of("setStartTime(19.5)"),
                    List.of("getIntegratorGain() = 5.0", "getIntegratorInit() = 3.0", "getSlope() = 2.0")),
            Arguments.of(List.of("slopeacc", "--start-time", "18"),
                    "slopeacc: gain = 5.0, initial value = 3.0, slope = 2.0, startTime = 20.0, T = 0.5", List.of(),
                    List.of("getIntegratorGain() = 5.0", "getIntegratorInit() = 3.0", "getSlope() = 2.0")),
            // init(true) loads the gain from initGain: the getter reads back what the field gave.
            Arguments.of(List.of("scaler", "--set", "initGain=3"), "scaler: gain = 3.0",
                    List.of("field initGain = 3.0"), List.of("getGain() = 3.0")),
            Arguments.of(List.of("runsum", "--set", "gain=1e-300", "--set", "initGain=3"), "runsum: gain = 1.0E-300",
                    List.of("field initGain = 3.0", "setGain(1.0E-300)"), List.of("getGain() = 1.0E-300")),
            Arguments.of(List.of("lagdiff"), "lagdiff: no parameters, T = 1.0", List.of(), List.of()),
            Arguments.of(List.of("recur"), "recur: no parameters", List.of(), List.of()));
    }

    /**
     * The plot's title shows each parameter as the block holds it after the run: read back
     * through its getter (which the trace shows with the value it returned), or, without one, as
     * set; the trace shows each value set as it was stored.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("reportedParameters")
    void titleAndTraceReportTheParameters(List<String> run, String title, List<String> stored, List<String> read,
            @TempDir Path dir) throws IOException {
        List<String> args = new ArrayList<>(run);
        args.addAll(List.of("--plot", "p.svg", "--trace"));
        // The JDK's own font rasteriser trips checked JNI, so plots are drawn without it.
        Launcher.Result result = Launcher.exec(Launcher.BLOCKRUN, dir, null, args, Map.of("BLOCKRUN_JAVA_OPTS", ""));
        assertEquals(0, result.exit(), result.err());
        assertTrue(Files.readString(dir.resolve("p.svg")).contains(">" + title + "<"), "title " + title);
        String before = "before sample 0: ";
        assertEquals(stored, result.errLines().stream().filter(l -> l.startsWith(before) && !l.contains("(intInfo=")
                && !l.contains("init(true)") && !l.contains("ErrorStatus()")).map(l -> l.substring(before.length()))
                .toList());
        String after = "after the last sample: ";
        assertEquals(read, result.errLines().stream().filter(l -> l.startsWith(after) && !l.endsWith("term()"))
                .map(l -> l.substring(after.length())).toList());
    }

    static Stream<Arguments> comparisons() {
        // The reference is the run's own output with y of the row at time 0.2 replaced.
        return Stream.of(
            Arguments.of("1000.0002", List.of(), 0, "y: largest deviation 0.0 at time 0.0, 0 ULP at time 0.0: pass"),
            Arguments.of("1000.0002000000001", List.of(), 1,
                    "y: largest deviation 1.1368683772161603E-13 at time 0.2, 1 ULP at time 0.2: FAIL, 1 sample out of"
                            + " tolerance, the first at time 0.2"),
            Arguments.of("1000.0002000000001", List.of("--ulp-tol", "1"), 0, ": pass"),
            Arguments.of("1000.0002000000002", List.of("--ulp-tol", "1"), 1, "2 ULP at time 0.2: FAIL"),
            Arguments.of("1000.0002000000002", List.of("--abs-tol", "3e-13"), 0, ": pass"),
            Arguments.of("1000.0003", List.of("--abs-tol", "1e-5", "--ulp-tol", "1"), 1, ": FAIL"),
            Arguments.of("1000.0003", List.of("--abs-tol", "2e-4"), 0, ": pass"),
            // Relative to the reference: 2 ULP here are 2.3e-16 of it, 1e-4 is 1e-7 of it.
            Arguments.of("1000.0002000000002", List.of("--rel-tol", "3e-16"), 0, ": pass"),
            Arguments.of("1000.0002000000002", List.of("--rel-tol", "1e-16"), 1, ": FAIL"),
            Arguments.of("1000.0003", List.of("--rel-tol", "2e-7"), 0, ": pass"),
            Arguments.of("1000.0003", List.of("--rel-tol", "5e-8", "--abs-tol", "5e-5", "--ulp-tol", "2"), 1, ": FAIL"),
            Arguments.of("1000.0003", List.of("--rel-tol", "5e-8", "--abs-tol", "2e-4"), 0, ": pass"),
            Arguments.of("NaN", List.of("--abs-tol", "1e300", "--ulp-tol", "9000000000000000000"), 1,
                    "1000.0002 against the reference's NaN at time 0.2: FAIL"));
    }

    @ParameterizedTest(name = "y = {0} {1}")
    @MethodSource("comparisons")
    void compareHonoursTheTolerances(String y, List<String> tolerances, int exit, String verdict, @TempDir Path dir)
            throws IOException {
        String reference = "time,u,y,x0,x1\n0.0,1.0,1000.0,0.0,0.0\n0.1,1.0,1000.0001,10.0,0.0\n0.2,1.0," + y
                + ",10.0,0.1\n0.3,2.0,2000.0104,10.0,0.2\n";
        Files.writeString(dir.resolve("ref.csv"), reference);
        List<String> args = new ArrayList<>(List.of("threeterm", "--compare", "ref.csv"));
        args.addAll(tolerances);
        Launcher.Result result = Launcher.run(dir, null, args);
        assertEquals(exit, result.exit(), result.out() + result.err());
        assertTrue(result.out().contains(verdict), result.out());
        // Without --output-file the comparison is all there is to see: no table before it.
        assertTrue(result.out().startsWith("compare with ref.csv: 4 samples, abs-tol "), result.out());
        assertEquals("", result.err());
    }

    @Test
    void nanMatchesNaN(@TempDir Path dir) throws IOException {
        // runsum: a NaN input makes every later output NaN.
        Files.writeString(dir.resolve("in.csv"), "time,u\n0,NaN\n1,1\n2,-Infinity\n");
        Files.writeString(dir.resolve("ref.csv"), "time,y\n0,0.0\n1,NaN\n2,NaN\n");
        Launcher.Result result = Launcher.runIn(dir, "runsum", "--input-file", "in.csv", "--compare", "ref.csv");
        assertEquals(0, result.exit(), result.out() + result.err());
        assertTrue(result.out().contains("y: largest deviation 0.0 at time 0.0, 0 ULP at time 0.0: pass"), result.out());
    }

    @Test
    void verdictStaysOutOfTheCsvOnStandardOutput(@TempDir Path dir) throws IOException {
        Files.writeString(dir.resolve("ref.csv"), "time,y\n0,2.5\n1,-4.0\n");
        Launcher.Result result = Launcher.runIn(dir, "scaler", "--set", "gain=1", "--compare", "ref.csv",
                "--output-file", "-");
        assertEquals(0, result.exit(), result.err());
        assertEquals("time,u,y\n0.0,2.5,2.5\n1.0,-4.0,-4.0\n", result.out());
        assertTrue(result.err().contains("y: largest deviation 0.0 at time 0.0, 0 ULP at time 0.0: pass"), result.err());
    }

    @Test
    void examplesPrintTheWorkedExamples() throws IOException {
        Launcher.Result result = Launcher.run("--examples");
        assertEquals(0, result.exit(), result.err());
        assertEquals(Files.readString(Path.of(System.getProperty("blockrun.examples"))), result.out());
    }

    static Stream<Arguments> tables() {
        return Stream.of(Arguments.of("3.9", 40, 0), Arguments.of("4", 41, 1), Arguments.of("10", 101, 61));
    }

    @ParameterizedTest(name = "{1} rows")
    @MethodSource("tables")
    void longTablesShowTheFirstAndLastTwenty(String stop, int rows, int left) {
        Launcher.Result result = Launcher.run("threeterm", "--stop-time", stop);
        assertEquals(0, result.exit(), result.err());
        List<String> lines = List.of(result.out().split("\n"));
        assertEquals(List.of("time", "u", "y", "x0", "x1"), List.of(lines.get(0).trim().split(" +")));
        assertEquals(left == 0 ? rows + 1 : 42, lines.size());
        assertTrue(lines.get(1).trim().startsWith("0.0 "), lines.get(1));
        assertTrue(lines.get(lines.size() - 1).trim().startsWith(Double.toString(Double.parseDouble(stop)) + " "));
        if (left > 0) {
            assertEquals("... " + left + " rows not shown ...", lines.get(21));
            assertTrue(lines.get(22).trim().startsWith(Double.toString((rows - 20) / 10.0) + " "), lines.get(22));
        }
        // Aligned: every row as wide as the header.
        for (String line : lines) {
            if (!line.startsWith("...")) {
                assertEquals(lines.get(0).length(), line.length(), line);
            }
        }
    }

    @Test
    void standardInputServesAsTheInputFile(@TempDir Path dir) throws IOException {
        String in = "time,u\n0,1\n0.5,2\n1,3\n1.5,4\n";
        Files.writeString(dir.resolve("in.csv"), in);
        Launcher.Result piped = Launcher.run(dir, in, List.of("halfstep", "--input-file", "-", "--output-file", "-"));
        Launcher.Result file = Launcher.runIn(dir, "halfstep", "--input-file", "in.csv", "--output-file", "-");
        assertEquals(0, piped.exit(), piped.err());
        assertEquals("time,u,y,x\n0.0,1.0,20.0,0.0\n0.5,2.0,21.5,10.25\n1.0,3.0,24.0,11.25\n1.5,4.0,27.5,12.75\n",
                piped.out());
        assertEquals(file.out(), piped.out());
    }

    @Test
    void samplePeriodIsTheSpacingOfTheTimesAsWritten(@TempDir Path dir) throws IOException {
        // 0.3 - 0.2 is 0.09999999999999998 in doubles; the file means 0.1, and threeterm's
        // worked example needs exactly that.
        Files.writeString(dir.resolve("in.csv"), "time,u\n0.2,1\n0.3,1\n0.4,1\n0.5,2\n");
        Csv out = Csv.parse(Launcher.runIn(dir, "threeterm", "--input-file", "in.csv", "--output-file", "-").out());
        assertArrayEquals(new double[] {1000.0, 1000.0001, 1000.0002, 2000.0104}, out.column("y"));
        assertArrayEquals(new double[] {0.0, 10.0, 10.0, 10.0}, out.column("x0"));
        assertArrayEquals(new double[] {0.0, 0.0, 0.1, 0.2}, out.column("x1"));
    }

    @Test
    void stepSizeOverridesTheFileSpacing(@TempDir Path dir) throws IOException {
        // The first two times agree with the step; the later ones need not (a drifting clock).
        Files.writeString(dir.resolve("in.csv"), "time,u\n0,1\n0.5,2\n3,3\n");
        Csv out = Csv.parse(Launcher.runIn(dir, "halfstep", "--input-file", "in.csv", "--step-size", "0.5",
                "--output-file", "-").out());
        assertArrayEquals(new double[] {20.0, 21.5, 24.0}, out.column("y"));
    }

    static Stream<Arguments> plots() {
        String[] size = Plotter.DEFAULT_SIZE.split("x");
        int width = Integer.parseInt(size[0]);
        int height = Integer.parseInt(size[1]);
        return Stream.of(Arguments.of("threeterm", "p.png", null, width, height),
                Arguments.of("lagdiff", "p.svg", null, width, height),
                Arguments.of("slopeacc", "p.PNG", "640x480", 640, 480),
                Arguments.of("recur", "p.svg", "1200x300", 1200, 300));
    }

    @ParameterizedTest(name = "{0} {1} {2}")
    @MethodSource("plots")
    void plotsHaveTheirSize(String block, String file, String size, int width, int height, @TempDir Path dir)
            throws IOException {
        List<String> args = new ArrayList<>(List.of(block, "--stop-time", "30", "--plot", file));
        if (size != null) {
            args.addAll(List.of("--plot-size", size));
        }
        if (block.equals("slopeacc")) {
            args.set(1, "--step-size");
            args.set(2, "0.25");
        }
        // The JDK's own font rasteriser trips checked JNI, so plots are drawn without it.
        Launcher.Result result = Launcher.exec(Launcher.BLOCKRUN, dir, null, args, Map.of("BLOCKRUN_JAVA_OPTS", ""));
        assertEquals(0, result.exit(), result.err());
        Path plot = dir.resolve(file);
        assertTrue(Files.size(plot) > 1000);
        if (file.toLowerCase().endsWith(".png")) {
            BufferedImage image = ImageIO.read(plot.toFile());
            assertEquals(width, image.getWidth());
            assertEquals(height, image.getHeight());
        } else {
            String svg = Files.readString(plot);
            // JFreeSVG 4 (Debian 12) writes width="1000", JFreeSVG 5 (Debian 13) width='1000.0'.
            String dimensions = "width=([\"'])" + width + "(\\.0)?\\1 height=\\1" + height + "(\\.0)?\\1";
            assertTrue(java.util.regex.Pattern.compile(dimensions).matcher(svg).find(), svg.substring(0, 300));
            // The title names the block and its parameters; the legend names the signals.
            assertTrue(svg.contains(block + ": "), "title");
        }
    }

    /** The segments drawn in u's colour in an SVG plot, each {x1, y1, x2, y2}. */
    private static List<double[]> segmentsOfU(String svg) {
        java.util.regex.Matcher line = java.util.regex.Pattern.compile(
                // JFreeSVG 4 (Debian 12) quotes with " and writes "stroke: rgb", JFreeSVG 5 (Debian 13)
                // quotes with ' and writes "stroke:rgb".
                "<line x1=[\"']([^\"']+)[\"'] y1=[\"']([^\"']+)[\"'] x2=[\"']([^\"']+)[\"'] y2=[\"']([^\"']+)[\"']"
                        + " style=[\"'][^\"']*stroke: ?rgb\\(31,119,180\\)")
                .matcher(svg);
        List<double[]> segments = new ArrayList<>();
        while (line.find()) {
            segments.add(new double[] {Double.parseDouble(line.group(1)), Double.parseDouble(line.group(2)),
                Double.parseDouble(line.group(3)), Double.parseDouble(line.group(4))});
        }
        return segments;
    }

    @Test
    void samplesAreHeldByDefaultAndJoinedWithLines(@TempDir Path dir) throws IOException {
        Files.writeString(dir.resolve("in.csv"), "time,u\n0,0\n1,1\n2,1\n3,-1\n");
        Map<String, String> unchecked = Map.of("BLOCKRUN_JAVA_OPTS", "");
        for (String style : new String[] {"steps", "lines"}) {
            List<String> args = new ArrayList<>(List.of("scaler", "--input-file", "in.csv", "--plot", style + ".svg"));
            if (style.equals("lines")) {
                args.addAll(List.of("--plot-style", "lines"));
            }
            Launcher.Result result = Launcher.exec(Launcher.BLOCKRUN, dir, null, args, unchecked);
            assertEquals(0, result.exit(), result.err());
            List<double[]> segments = segmentsOfU(Files.readString(dir.resolve(style + ".svg")));
            long slanted = segments.stream().filter(d -> d[0] != d[2] && d[1] != d[3]).count();
            long level = segments.stream().filter(d -> d[0] != d[2] && d[1] == d[3]).count();
            if (style.equals("steps")) {
                assertEquals(0, slanted, "held: level and upright segments only");
                assertEquals(3, level, "one level segment per sample but the last");
            } else {
                assertEquals(2, slanted, "0 to 1 and 1 to -1");
                assertEquals(1, level, "1 to 1");
            }
        }
    }

    @Test
    void nonFiniteFirstSamplesStopTheRunUnlessAllowed(@TempDir Path dir) throws IOException {
        // threeterm's init divides by Kd: by 0, -0, and 1e-320, whose reciprocal overflows.
        for (String kd : List.of("Kd=0", "Kd=-0", "Kd=1e-320")) {
            Launcher.Result stopped = Launcher.runIn(dir, "threeterm", "--set", kd, "--output-file", "out.csv");
            assertEquals(2, stopped.exit(), kd);
            assertEquals("", stopped.out(), kd);
            assertFalse(Files.exists(dir.resolve("out.csv")), kd);
            assertEquals(1, stopped.errLines().size(), stopped.err());
            String line = stopped.errLines().get(0);
            assertTrue(line.startsWith("blockrun: threeterm's first samples are not finite with --param-order init:"
                    + " y is "), line);
            assertTrue(line.endsWith("; --param-order host (sample 0 with the defaults, the --set values from sample 1"
                    + " on) gives finite first samples; pass --allow-nonfinite to run anyway"), line);
        }
        // Finite, and said to start from the defaults: the worked example's input is 1 at sample 0.
        Launcher.Result host = Launcher.run("threeterm", "--set", "Kd=0", "--param-order", "host");
        assertEquals(0, host.exit(), host.err());
        assertEquals(List.of("blockrun: warning: --param-order host: threeterm computed sample 0 with its defaults"
                + " Kd=0.001 (the values given apply from sample 1 on), and its input u is 1.0 there; start the input"
                + " at 0, or use --param-order init"), host.errLines());
        assertFalse(host.out().contains("NaN"), host.out());

        Launcher.Result allowed = Launcher.run("threeterm", "--set", "Kd=-0", "--allow-nonfinite");
        assertEquals(0, allowed.exit(), allowed.err());
        assertEquals(List.of("blockrun: warning: threeterm's first samples are not finite with --param-order init:"
                + " y is nan at time 0.0 (sample 0), its first non-finite sample; x0 is nan at time 0.1 (sample 1),"
                + " its first non-finite sample"), allowed.errLines());
        assertTrue(allowed.out().contains(" NaN "), allowed.out());

        Launcher.Result plotted = Launcher.exec(Launcher.BLOCKRUN, dir, null,
                List.of("threeterm", "--set", "Kd=0", "--stop-time", "100", "--plot", "p.svg", "--allow-nonfinite"),
                Map.of("BLOCKRUN_JAVA_OPTS", ""));
        assertEquals(0, plotted.exit(), plotted.err());
        assertEquals(List.of(allowed.errLines().get(0), "blockrun: warning: 2001 plotted samples are NaN or infinite,"
                + " the first in y at time 0.0; the plot marks them on the time axis, and has no line for y, which has"
                + " no finite value"), plotted.errLines());
        String svg = Files.readString(dir.resolve("p.svg"));
        assertTrue(svg.contains(">y (all NaN)<") && svg.contains(">time (s)<"), "legend and axis");

        Launcher.Result fine = Launcher.run("threeterm", "--set", "Kd=1e-300");
        assertEquals("", fine.err());

        // A series that turns non-finite later is told once, at its first non-finite sample.
        Files.writeString(dir.resolve("late.csv"), "time,u\n0,1\n1,2\n2,1e308\n3,1e308\n4,1\n");
        Launcher.Result late = Launcher.runIn(dir, "scaler", "--input-file", "late.csv", "--set", "gain=10");
        assertEquals(0, late.exit(), late.err());
        assertEquals(List.of("blockrun: warning: y is inf at time 2.0 (sample 2), its first non-finite sample"),
                late.errLines());

        Files.writeString(dir.resolve("in.csv"), "time,u\n0,inf\n1,-inf\n");
        Launcher.Result infinite = Launcher.exec(Launcher.BLOCKRUN, dir, null,
                List.of("scaler", "--input-file", "in.csv", "--plot", "inf.svg"), Map.of("BLOCKRUN_JAVA_OPTS", ""));
        assertEquals(List.of("blockrun: warning: 4 plotted samples are NaN or infinite, the first in u at time 0.0; the"
                + " plot marks them on the time axis, and has no line for u, y, which have no finite value"),
                infinite.errLines());
        assertTrue(Files.readString(dir.resolve("inf.svg")).contains(">y (no finite value)<"), "legend");
    }

    @Test
    void launcherFollowsSymbolicLinksAndReportsAMissingLibrary(@TempDir Path dir) throws IOException {
        Path link = dir.resolve("blockrun");
        Files.createSymbolicLink(link, Launcher.BLOCKRUN.toAbsolutePath());
        Launcher.Result linked = Launcher.exec(link, dir, null, List.of("recur"), Map.of());
        assertEquals(0, linked.exit(), linked.err());

        // A copy of the build tree with the jars but no libraries.
        Path tree = Launcher.BLOCKRUN.toAbsolutePath().getParent().getParent();
        Files.createDirectories(dir.resolve("tree/bin"));
        Files.createDirectories(dir.resolve("tree/blockrun"));
        Launcher.install(Launcher.BLOCKRUN, dir.resolve("tree/bin/blockrun"));
        Files.createSymbolicLink(dir.resolve("tree/kestrel-host.jar"), tree.resolve("kestrel-host.jar"));
        Files.createSymbolicLink(dir.resolve("tree/blockrun/kestrel-blockrun.jar"), tree.resolve("blockrun/kestrel-blockrun.jar"));
        Launcher.Result missing = Launcher.exec(dir.resolve("tree/bin/blockrun"), dir, null, List.of("scaler"), Map.of());
        assertEquals(2, missing.exit(), missing.err());
        assertEquals(List.of("blockrun: cannot load the block's library from " + dir.toRealPath().resolve("tree/bin/..")
                + ": no scaler in java.library.path: " + dir.toRealPath().resolve("tree/bin/..")), missing.errLines());
    }
}
