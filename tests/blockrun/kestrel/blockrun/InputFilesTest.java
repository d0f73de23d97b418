package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InputStream;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.LongFunction;
import java.util.stream.Stream;
import java.util.zip.GZIPInputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Input files as they come from instruments and other tools: long time grids, gzip, other
 * separators, comment lines, time columns and extra columns of other names, chained blocks.
 */
class InputFilesTest {
    private static String times(int rows, LongFunction<String> time) {
        StringBuilder s = new StringBuilder("time,u\n");
        for (long k = 0; k < rows; k++) {
            s.append(time.apply(k)).append(",1\n");
        }
        return s.toString();
    }

    static Stream<Arguments> evenGrids() {
        BigDecimal step = new BigDecimal("0.00001");
        return Stream.of(
            // Exact decimals far from 0: each read rounds by up to half a unit of 64 or 8192.
            Arguments.of("exact decimals at 100 kHz from 64 s",
                    times(20_000, k -> new BigDecimal(64).add(step.multiply(BigDecimal.valueOf(k))).toPlainString())),
            Arguments.of("%.3f at 1 kHz from 8192 s", times(20_000, k -> String.format("%.3f", 8192 + k / 1000.0))),
            // A writer that multiplies the step in binary: 8192.005000000001 and the like.
            Arguments.of("k times 0.001 in binary from 8192 s",
                    times(20_000, k -> Double.toString((8_192_000 + k) * 0.001))),
            // Summed from -1 in steps of 0.1, the tenth sum is -1.3877787807814457E-16, not 0.
            Arguments.of("a clock summed from -1 in steps of 0.1", times(21, new LongFunction<>() {
                double t = -1.0;

                @Override
                public String apply(long k) {
                    String text = Double.toString(t);
                    t += 0.1;
                    return text;
                }
            })));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("evenGrids")
    void evenGridsAreAccepted(String name, String in, @TempDir Path dir) throws IOException {
        Files.writeString(dir.resolve("in.csv"), in);
        Launcher.Result result = Launcher.runIn(dir, "halfstep", "--input-file", "in.csv", "--output-file", "out.csv");
        assertEquals(0, result.exit(), result.err());
        assertEquals(in.lines().count(), Files.readAllLines(dir.resolve("out.csv")).size());
    }

    private static String gunzip(Path file) throws IOException {
        try (InputStream in = new GZIPInputStream(Files.newInputStream(file))) {
            return new String(in.readAllBytes(), StandardCharsets.UTF_8);
        }
    }

    @Test
    void ownGzipOutputReadsBackOnItsOwnGrid(@TempDir Path dir) throws IOException {
        // Ten thousand samples at 1 kHz past 8190 s, where a step-to-step check to 1e-9 failed.
        List<String> grid = List.of("halfstep", "--stimulus", "sine", "--period", "0.1", "--start-time", "8190",
                "--step-size", "0.001", "--stop-time", "8200");
        for (String out : List.of("out.csv", "out.csv.gz")) {
            List<String> args = new ArrayList<>(grid);
            args.addAll(List.of("--output-file", out));
            Launcher.Result result = Launcher.run(dir, null, args);
            assertEquals(0, result.exit(), result.err());
        }
        byte[] compressed = Files.readAllBytes(dir.resolve("out.csv.gz"));
        assertEquals(0x1f, compressed[0] & 0xff);
        assertEquals(0x8b, compressed[1] & 0xff);
        String plain = Files.readString(dir.resolve("out.csv"));
        assertEquals(plain, gunzip(dir.resolve("out.csv.gz")));
        assertEquals(10_002, plain.lines().count());

        Launcher.Result back = Launcher.runIn(dir, "halfstep", "--input-file", "out.csv.gz", "--map", "u=u",
                "--compare", "out.csv.gz", "--output-file", "again.csv.gz");
        assertEquals(0, back.exit(), back.out() + back.err());
        assertTrue(back.out().endsWith(": pass\n"), back.out());
        assertEquals(plain, gunzip(dir.resolve("again.csv.gz")));
    }

    static Stream<Arguments> separators() {
        return Stream.of(
            Arguments.of(";", "time;u\n0;1,5\n1;-2,25\n"),
            Arguments.of(";", "\uFEFFtime ; u\r\n0 ; \"1,5\"\r\n1;-2.25\r\n"),
            Arguments.of("tab", "time\tu\n0\t1,5\n1\t-2,25\n"),
            Arguments.of("\t", "time\tu\n0,0\t1.5\n1\t-2,25\n"),
            Arguments.of(",", "time,u\n0,1.5\n1,-2.25\n"));
    }

    @ParameterizedTest(name = "--delimiter {0}: {1}")
    @MethodSource("separators")
    void delimiterReadsOtherSeparatorsAndDecimalCommas(String delimiter, String in, @TempDir Path dir)
            throws IOException {
        Files.writeString(dir.resolve("in.csv"), in);
        // The reference: one as blockrun writes it, with commas, and one with the input's separator.
        Files.writeString(dir.resolve("ref.csv"), "time,y\n0,1.5\n1,-2.25\n");
        Files.writeString(dir.resolve("ref2.csv"), in.replace("u", "y"));
        for (String ref : List.of("ref.csv", "ref2.csv")) {
            Launcher.Result result = Launcher.runIn(dir, "scaler", "--set", "gain=1", "--input-file", "in.csv",
                    "--delimiter", delimiter, "--compare", ref, "--output-file", "-");
            assertEquals(0, result.exit(), result.err());
            assertEquals("time,u,y\n0.0,1.5,1.5\n1.0,-2.25,-2.25\n", result.out());
        }
    }

    private static Arguments header(String name, String in, String notes, String... args) {
        return Arguments.of(name, in, notes, List.of(args));
    }

    /** A log with many channels, of which one is the input. */
    private static String channels(int extra) {
        StringBuilder s = new StringBuilder("time,u");
        for (int i = 0; i < extra; i++) {
            s.append(",c").append(i);
        }
        for (String row : List.of("\n0,2", "\n0.5,-3")) {
            s.append(row).append(",9".repeat(extra));
        }
        return s.append('\n').toString();
    }

    static Stream<Arguments> headers() {
        String note = "blockrun: note: in.csv: ";
        return Stream.of(
            header("Time", "Time,u\n0,2\n0.5,-3\n", note + "the time is column 1, 'Time'\n"),
            header("time with a unit", "time [s],u\n0,2\n0.5,-3\n", note + "the time is column 1, 'time [s]'\n"),
            header("t", "t,u\n0,2\n0.5,-3\n", note + "the time is column 1, 't'\n"),
            header("--time-column", "u,clock\n2,0\n-3,0.5\n", "", "--time-column", "clock"),
            header("--time-column for a time-like column not first", "u,t,time\n2,0,9\n-3,0.5,9\n",
                    note + "ignoring column time; scaler takes the columns time, u\n", "--time-column", "t"),
            header("comment lines before and after the header",
                    "# logged 2026-12-01 by DAQ\ntime,u\n# start\n0,2\n\n#gap\n0.5,-3\n", ""),
            header("comment lines with a BOM, CRLF and CR, no last line end",
                    "\uFEFF# DAQ\r\n\r\ntime,u\r\n0,2\r\n# end of block\r0.5,-3", ""),
            header("--comment %", "% exported\ntime,u\n0,2\n%\n0.5,-3\n", "", "--comment", "%"),
            header("a pandas index", ",time,u\n0,0,2\n1,0.5,-3\n",
                    note + "ignoring column 1, which has no name (an index); scaler takes the columns time, u\n"),
            header("a pandas index and --map", ",time,v\n0,0,2\n1,0.5,-3\n", note + "ignoring column 1, which has"
                    + " no name (an index); scaler takes the columns time, v, by --map u=v\n", "--map", "u=v"),
            header("extra columns", "time,v,u,w\n0,9,2,9\n0.5,9,-3,9\n",
                    note + "ignoring columns v, w; scaler takes the columns time, u\n"),
            header("extra columns and --map", "time,u,v,w\n0,9,2,9\n0.5,9,-3,9\n",
                    note + "ignoring columns u, w; scaler takes the columns time, v, by --map u=v\n", "--map", "u=v"),
            header("index, unit and extra column", ",Time [s],U,u\n0,0,9,2\n1,0.5,9,-3\n",
                    note + "the time is column 2, 'Time [s]'\n" + note + "ignoring column 1, which has no name (an"
                            + " index), and column U; scaler takes the columns time, u\n"),
            header("5 000 extra columns", channels(5000), note + "ignoring 5000 columns c0, c1, c2, c3, c4 and 4995"
                    + " more; scaler takes the columns time, u\n"),
            header("--step-size as the file is spaced", "time,u\n0,2\n0.5,-3\n", "", "--step-size", "0.5"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("headers")
    void headersAsToolsWriteThemAreRead(String name, String in, String notes, List<String> options, @TempDir Path dir)
            throws IOException {
        Files.writeString(dir.resolve("in.csv"), in);
        List<String> args = new ArrayList<>(List.of("scaler", "--set", "gain=1", "--input-file", "in.csv",
                "--output-file", "-"));
        args.addAll(options);
        Launcher.Result result = Launcher.run(dir, null, args);
        assertEquals(0, result.exit(), result.err());
        assertEquals("time,u,y\n0.0,2.0,2.0\n0.5,-3.0,-3.0\n", result.out());
        assertEquals(notes, result.err());
    }

    @Test
    void referenceIsReadAsTheInputIsButItsExtraColumnsNeedNoNote(@TempDir Path dir) throws IOException {
        Files.writeString(dir.resolve("ref.csv"), "# reference\n,Time,y,x\n0,0,3.05,9\n1,1,-4.88,9\n");
        Launcher.Result result = Launcher.runIn(dir, "scaler", "--compare", "ref.csv");
        assertEquals(0, result.exit(), result.out() + result.err());
        assertEquals("blockrun: note: ref.csv: the time is column 2, 'Time'\n", result.err());
    }

    @Test
    void theAlignedTablePipedOnIsToldToBeWrittenAsCsv(@TempDir Path dir) {
        Launcher.Result table = Launcher.run("threeterm");
        assertEquals(0, table.exit(), table.err());
        Launcher.Result next = Launcher.run(dir, table.out(), List.of("scaler", "--input-file", "-"));
        assertEquals(2, next.exit(), next.err());
        assertEquals("blockrun: standard input, line 1: the columns are separated by spaces, as in blockrun's aligned"
                + " table, which is for reading: to pass a result on, write it as CSV with --output-file -\n",
                next.err());
    }

    @Test
    void mapChainsOneBlockIntoTheNext(@TempDir Path dir) {
        Launcher.Result first = Launcher.run("threeterm", "--stimulus", "step", "--stop-time", "1", "--output-file", "-");
        assertEquals(0, first.exit(), first.err());
        Launcher.Result second = Launcher.run(dir, first.out(),
                List.of("scaler", "--set", "gain=2", "--input-file", "-", "--map", "u=y", "--output-file", "-"));
        assertEquals(0, second.exit(), second.err());
        RunTest.Csv threeterm = RunTest.Csv.parse(first.out());
        RunTest.Csv scaler = RunTest.Csv.parse(second.out());
        assertEquals(List.of("time", "u", "y"), scaler.header());
        assertArrayEquals(threeterm.column("time"), scaler.column("time"));
        assertArrayEquals(threeterm.column("y"), scaler.column("u"));
        double[] doubled = threeterm.column("y");
        for (int i = 0; i < doubled.length; i++) {
            doubled[i] *= 2;
        }
        assertArrayEquals(doubled, scaler.column("y"));
    }

    @Test
    void mapTakesEachInputFromItsColumn(@TempDir Path dir) throws IOException {
        // lagdiff: y is the previous u0 (99 at the init call) minus u1.
        Files.writeString(dir.resolve("in.csv"), "time,a,b,c,note\n0,1,2,3,7\n1,4,5,6,7\n");
        Launcher.Result result = Launcher.runIn(dir, "lagdiff", "--input-file", "in.csv", "--map", "u0=c",
                "--map", "u1=a", "--output-file", "-");
        assertEquals(0, result.exit(), result.err());
        assertEquals("time,u0,u1,y,x\n0.0,3.0,1.0,98.0,0.0\n1.0,6.0,4.0,-1.0,3.0\n", result.out());
    }

    @Test
    void referenceTimesMatchWithinAnAbsoluteMarginNearZero(@TempDir Path dir) throws IOException {
        List<String> grid = List.of("scaler", "--start-time", "-1", "--stop-time", "0", "--step-size", "0.1");
        List<String> write = new ArrayList<>(grid);
        write.addAll(List.of("--output-file", "-"));
        Launcher.Result run = Launcher.run(dir, null, write);
        assertEquals(0, run.exit(), run.err());
        // The same rows, with the times of a writer that sums 0.1 from -1: the last one is
        // -1.3877787807814457E-16, a relative error of 1 against 0.
        List<String> rows = new ArrayList<>(run.out().lines().toList());
        double t = -1.0;
        for (int i = 1; i < rows.size(); i++) {
            rows.set(i, Double.toString(t) + rows.get(i).substring(rows.get(i).indexOf(',')));
            t += 0.1;
        }
        assertTrue(rows.get(11).startsWith("-1.3877787807814457E-16,"), rows.get(11));
        Files.writeString(dir.resolve("ref.csv"), String.join("\n", rows) + "\n");
        List<String> compare = new ArrayList<>(grid);
        compare.addAll(List.of("--compare", "ref.csv"));
        Launcher.Result accepted = Launcher.run(dir, null, compare);
        assertEquals(0, accepted.exit(), accepted.out() + accepted.err());

        // 1e-8 off is another grid.
        rows.set(6, "-0.49999999" + rows.get(6).substring(rows.get(6).indexOf(',')));
        Files.writeString(dir.resolve("ref.csv"), String.join("\n", rows) + "\n");
        Launcher.Result refused = Launcher.run(dir, null, compare);
        assertEquals(2, refused.exit(), refused.out() + refused.err());
        assertEquals("blockrun: ref.csv, line 7: time -0.49999999, but sample 5 of the run is at time -0.5: not the"
                + " same time grid\n", refused.err());
    }
}
