package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Where results go: a file is replaced only by a run that succeeds, and is left exactly as it
 * was by one that fails in any way; devices and pipes are written straight; every write error
 * stops the run with one line, a closed pipe quietly.
 */
class OutputTest {
    private static final byte[] OLD_CSV = "the previous result\n".getBytes(StandardCharsets.UTF_8);
    private static final byte[] OLD_PNG = {(byte) 0x89, 'P', 'N', 'G', 'o', 'l', 'd'};
    private static final int S_IFMT = 0170000;
    private static final int S_IFCHR = 0020000;
    private static final int S_IFIFO = 0010000;
    private static final Map<String, String> UNCHECKED = Map.of("BLOCKRUN_JAVA_OPTS", "");

    /** An input of {@code rows} samples at T = 0.1 with {@code bad} in place of u at file line {@code badLine}. */
    private static String input(int rows, int badLine, String bad) {
        StringBuilder s = new StringBuilder("time,u\n");
        for (int k = 0; k < rows; k++) {
            s.append(k / 10).append('.').append(k % 10).append(',').append(k + 2 == badLine ? bad : "1").append('\n');
        }
        return s.toString();
    }

    private static void writeOld(Path dir) throws IOException {
        Files.write(dir.resolve("out.csv"), OLD_CSV);
        Files.write(dir.resolve("p.png"), OLD_PNG);
    }

    /** The old files are there, as they were, and nothing else that the run left behind. */
    private static void assertOldAndNothingElse(Path dir, String... others) throws IOException {
        assertArrayEquals(OLD_CSV, Files.readAllBytes(dir.resolve("out.csv")));
        assertArrayEquals(OLD_PNG, Files.readAllBytes(dir.resolve("p.png")));
        List<String> names = new ArrayList<>(List.of("out.csv", "p.png"));
        names.addAll(List.of(others));
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(names.stream().sorted().toList(), files.map(p -> p.getFileName().toString()).sorted().toList());
        }
    }

    static Stream<Arguments> failures() {
        return Stream.of(
            Arguments.of("bad cell at line 4002", input(5000, 4002, "x"), null, 2,
                    "blockrun: in.csv, line 4002, column 2 (u): 'x' is not a number"),
            Arguments.of("time that stops increasing", input(3000, 2500, "1").replace("\n249.8,", "\n0,"), null, 2,
                    "blockrun: in.csv, line 2500: time 0.0 does not increase (the row before has 249.7)"),
            Arguments.of("reference that ends early", input(3000, 0, ""), "time,y\n0,1000\n", 2,
                    "blockrun: ref.csv: the reference ends after 1 rows, but the run goes on at time 0.1"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("failures")
    void failedRunLeavesTheFilesAsTheyWere(String name, String in, String ref, int exit, String message,
            @TempDir Path dir) throws IOException {
        writeOld(dir);
        Files.writeString(dir.resolve("in.csv"), in);
        List<String> args = new ArrayList<>(List.of("threeterm", "--input-file", "in.csv", "--output-file", "out.csv",
                "--plot", "p.png"));
        if (ref != null) {
            Files.writeString(dir.resolve("ref.csv"), ref);
            args.addAll(List.of("--compare", "ref.csv"));
        }
        Launcher.Result result = Launcher.exec(Launcher.BLOCKRUN, dir, null, args, UNCHECKED);
        assertEquals(exit, result.exit(), result.err());
        assertEquals(List.of(message), result.errLines());
        assertOldAndNothingElse(dir, ref != null ? new String[] {"in.csv", "ref.csv"} : new String[] {"in.csv"});
    }

    /** scaler's worked example carried on to time 5: six samples. */
    private static final List<String> SIX_SAMPLES = List.of("scaler", "--stop-time", "5");
    /** A reference on the same grid with one row more than the run. */
    private static final String LONGER_REFERENCE = "time,y\n0,0\n1,0\n2,0\n3,0\n4,0\n5,0\n6,0\n";
    private static final String GOES_ON = "blockrun: ref.csv, line 8: the reference goes on at time 6.0, but the run"
            + " ended after 6 samples";
    private static final String HEAP = "-Xmx32m";

    static Stream<Arguments> lateFailures() {
        List<String> csv = List.of("--output-file", "out.csv");
        List<String> gzip = List.of("--output-file", "out.csv.gz");
        List<String> plot = List.of("--plot", "p.png");
        List<String> bigPlot = List.of("--plot", "p.png", "--plot-size", "10000x10000");
        List<String> compare = List.of("--compare", "ref.csv");
        return Stream.of(
            // The last row is in, every output written out in full, then the reference has one more.
            Arguments.of("reference goes on: CSV", List.of(csv, compare), "", 2, GOES_ON),
            Arguments.of("reference goes on: gzip CSV", List.of(gzip, compare), "", 2, GOES_ON),
            Arguments.of("reference goes on: plot", List.of(plot, compare), "", 2, GOES_ON),
            Arguments.of("reference goes on: CSV and plot", List.of(csv, plot, compare), "", 2, GOES_ON),
            Arguments.of("reference goes on: gzip CSV and plot", List.of(gzip, plot, compare), "", 2, GOES_ON),
            // The CSV is complete when the plot, drawn at the end, runs out of memory.
            Arguments.of("plot out of memory: CSV and plot", List.of(csv, bigPlot), HEAP, 3, OUT_OF_MEMORY),
            Arguments.of("plot out of memory: gzip CSV and plot", List.of(gzip, bigPlot), HEAP, 3, OUT_OF_MEMORY),
            Arguments.of("plot out of memory: CSV, plot and comparison", List.of(csv, bigPlot, compare), HEAP, 3,
                    OUT_OF_MEMORY));
    }

    private static final String OUT_OF_MEMORY = "blockrun: out of memory: the JVM's heap is too small for this run;"
            + " give it more with BLOCKRUN_JAVA_OPTS=-Xmx2g (or more)";

    /**
     * A failure found only after the last row, once some output is complete: every output stays
     * as it was, the comparison's verdict is not printed, and no temporary file is left.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("lateFailures")
    void lateFailureLeavesEveryOutputAsItWas(String name, List<List<String>> outputs, String javaOptions, int exit,
            String message, @TempDir Path dir) throws IOException {
        Map<String, byte[]> old = new java.util.TreeMap<>();
        List<String> args = new ArrayList<>(SIX_SAMPLES);
        for (List<String> output : outputs) {
            args.addAll(output);
            String file = output.get(1);
            if (file.equals("ref.csv")) {
                Files.writeString(dir.resolve(file), LONGER_REFERENCE);
            } else {
                old.put(file, file.endsWith(".png") ? OLD_PNG : OLD_CSV);
                Files.write(dir.resolve(file), old.get(file));
            }
        }
        Map<String, Long> modified = new java.util.TreeMap<>();
        for (String file : old.keySet()) {
            Files.setLastModifiedTime(dir.resolve(file), java.nio.file.attribute.FileTime.fromMillis(1_000_000_000_000L));
            modified.put(file, Files.getLastModifiedTime(dir.resolve(file)).toMillis());
        }
        Launcher.Result result = Launcher.exec(Launcher.BLOCKRUN, dir, null, args,
                Map.of("BLOCKRUN_JAVA_OPTS", javaOptions));
        assertEquals(exit, result.exit(), result.err());
        assertEquals(List.of(message), result.errLines());
        assertEquals("", result.out(), "no verdict, no table");
        for (Map.Entry<String, byte[]> file : old.entrySet()) {
            assertArrayEquals(file.getValue(), Files.readAllBytes(dir.resolve(file.getKey())), file.getKey());
            assertEquals(modified.get(file.getKey()), Files.getLastModifiedTime(dir.resolve(file.getKey())).toMillis(),
                    file.getKey() + " untouched");
        }
        List<String> names = new ArrayList<>(old.keySet());
        if (outputs.stream().anyMatch(o -> o.get(1).equals("ref.csv"))) {
            names.add("ref.csv");
        }
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(names.stream().sorted().toList(), files.map(p -> p.getFileName().toString()).sorted().toList());
        }
    }

    static Stream<Arguments> placesTaken() {
        return Stream.of(Arguments.of("p.png", "out.csv"), Arguments.of("out.csv", "p.png"));
    }

    /**
     * A file whose place a folder takes while the run goes on cannot be replaced: the run fails
     * when it commits its outputs, the CSV first, then the plot. An output committed before the
     * failing one has its own file put back: the same file, its inode and time unchanged.
     */
    @ParameterizedTest(name = "{0} taken by a folder")
    @MethodSource("placesTaken")
    void outputThatCannotTakeItsPlaceLeavesTheOthersAsTheyWere(String taken, String other, @TempDir Path dir)
            throws Exception {
        writeOld(dir);
        Path kept = dir.resolve(other);
        byte[] bytes = Files.readAllBytes(kept);
        Files.setLastModifiedTime(kept, java.nio.file.attribute.FileTime.fromMillis(1_000_000_000_000L));
        Object inode = Files.getAttribute(kept, "unix:ino");
        ProcessBuilder builder = new ProcessBuilder(Launcher.BLOCKRUN.toAbsolutePath().toString(), "scaler",
                "--input-file", "-", "--output-file", "out.csv", "--plot", "p.png")
                .directory(dir.toFile()).redirectErrorStream(true).redirectOutput(dir.resolve("log").toFile());
        builder.environment().putAll(UNCHECKED);
        Process run = builder.start();
        try (java.io.Writer in = new java.io.OutputStreamWriter(run.getOutputStream(), StandardCharsets.UTF_8)) {
            in.write("time,u\n0,1\n1,2\n");
            in.flush();
            // Both temporary files are open before the first sample.
            long open = 0;
            while (open < 2) {
                assertTrue(run.isAlive(), () -> "ended early: " + read(dir.resolve("log")));
                Thread.sleep(20);
                try (Stream<Path> files = Files.list(dir)) {
                    open = files.filter(p -> p.getFileName().toString().endsWith(".tmp")).count();
                }
            }
            Files.delete(dir.resolve(taken));
            Files.createDirectories(dir.resolve(taken).resolve("results"));
        }
        assertTrue(run.waitFor(60, TimeUnit.SECONDS));
        assertEquals(3, run.exitValue(), read(dir.resolve("log")));
        assertEquals("blockrun: " + taken + ": cannot write: Is a directory\n", read(dir.resolve("log")));
        assertArrayEquals(bytes, Files.readAllBytes(kept));
        assertEquals(inode, Files.getAttribute(kept, "unix:ino"), "the same file");
        assertEquals(1_000_000_000_000L, Files.getLastModifiedTime(kept).toMillis());
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(List.of("log", "out.csv", "p.png"), files.map(p -> p.getFileName().toString()).sorted().toList());
        }
    }

    @Test
    void successReplacesTheTargetOfALinkAndKeepsItsPermissions(@TempDir Path dir) throws IOException {
        Path real = Files.createDirectories(dir.resolve("results")).resolve("out.csv");
        Files.write(real, OLD_CSV);
        Files.setPosixFilePermissions(real, PosixFilePermissions.fromString("rw-r-----"));
        // As root (so in CI), the owner is kept too, as writing into the file would keep it.
        boolean root = System.getProperty("user.name").equals("root");
        if (root) {
            Files.setOwner(real, real.getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName("nobody"));
        }
        Path link = Files.createSymbolicLink(dir.resolve("latest.csv"), Path.of("results/out.csv"));
        Launcher.Result result = Launcher.runIn(dir, "scaler", "--output-file", "latest.csv");
        assertEquals(0, result.exit(), result.err());
        assertTrue(Files.isSymbolicLink(link));
        assertEquals("time,u,y\n0.0,2.5,3.05\n1.0,-4.0,-4.88\n", Files.readString(real));
        assertEquals("rw-r-----", PosixFilePermissions.toString(Files.getPosixFilePermissions(real)));
        if (root) {
            assertEquals("nobody", Files.getOwner(real).getName());
        }
        try (Stream<Path> files = Files.list(real.getParent())) {
            assertEquals(1, files.count(), "no temporary file left");
        }
    }

    @Test
    void devicesAndPipesAreWrittenStraight(@TempDir Path dir) throws Exception {
        Launcher.Result toNull = Launcher.run("scaler", "--output-file", "/dev/null");
        assertEquals(0, toNull.exit(), toNull.err());
        assertEquals(S_IFCHR, (int) Files.getAttribute(Path.of("/dev/null"), "unix:mode") & S_IFMT,
                "/dev/null is still the device");

        Path fifo = dir.resolve("fifo");
        assertEquals(0, new ProcessBuilder("mkfifo", fifo.toString()).inheritIO().start().waitFor());
        CompletableFuture<String> read = CompletableFuture.supplyAsync(() -> {
            // A plain read loop to the end: the readAllBytes of newer JDKs sizes its read from the
            // file's length, which a FIFO does not have.
            try (InputStream in = new java.io.FileInputStream(fifo.toFile())) {
                java.io.ByteArrayOutputStream got = new java.io.ByteArrayOutputStream();
                byte[] buffer = new byte[4096];
                for (int n; (n = in.read(buffer)) >= 0; ) {
                    got.write(buffer, 0, n);
                }
                return got.toString(StandardCharsets.UTF_8);
            } catch (IOException e) {
                throw new java.io.UncheckedIOException(e);
            }
        });
        Launcher.Result toFifo = Launcher.runIn(dir, "scaler", "--output-file", "fifo");
        assertEquals(0, toFifo.exit(), toFifo.err());
        assertEquals("time,u,y\n0.0,2.5,3.05\n1.0,-4.0,-4.88\n", read.get(60, TimeUnit.SECONDS));
        assertEquals(S_IFIFO, (int) Files.getAttribute(fifo, "unix:mode") & S_IFMT, "still a FIFO");
    }

    /** Runs blockrun through bash, so that its standard output can be redirected as a user would. */
    private static Launcher.Result shell(String script, String... args) {
        List<String> all = new ArrayList<>(List.of("-c", script, Launcher.BLOCKRUN.toAbsolutePath().toString()));
        all.addAll(List.of(args));
        return Launcher.exec(Path.of("/bin/bash"), null, null, all, Map.of());
    }

    static Stream<Arguments> fullStandardOutput() {
        return Stream.of(Arguments.of(List.of("threeterm", "--stop-time", "1", "--output-file", "-")),
                Arguments.of(List.of("threeterm", "--stop-time", "1")),
                Arguments.of(List.of("--examples")),
                Arguments.of(List.of("--help")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("fullStandardOutput")
    void writeErrorOnStandardOutputIsOneLineAndExitThree(List<String> args) {
        Launcher.Result result = shell("\"$0\" \"$@\" > /dev/full", args.toArray(new String[0]));
        assertEquals(3, result.exit(), result.err());
        assertEquals(List.of("blockrun: standard output: cannot write: No space left on device"), result.errLines());
    }

    @Test
    void closedPipeStopsTheRunQuietly() {
        // A hundred million samples, were it to go on after head has left.
        Launcher.Result result = shell("\"$0\" scaler --stop-time 99999999 --output-file - | head -n 3;"
                + " echo \"blockrun exited ${PIPESTATUS[0]}\"");
        assertEquals("time,u,y\n0.0,2.5,3.05\n1.0,-4.0,-4.88\nblockrun exited 141\n", result.out());
        assertEquals("", result.err());
    }

    @Test
    void heapTooSmallIsOneLineThatNamesTheJvmOptions(@TempDir Path dir) throws IOException {
        writeOld(dir);
        // A 10000 x 10000 image takes 400 MB.
        Launcher.Result result = Launcher.exec(Launcher.BLOCKRUN, dir, null,
                List.of("recur", "--plot", "p.png", "--plot-size", "10000x10000"), Map.of("BLOCKRUN_JAVA_OPTS", "-Xmx32m"));
        assertEquals(3, result.exit(), result.err());
        assertEquals(List.of("blockrun: out of memory: the JVM's heap is too small for this run; give it more with"
                + " BLOCKRUN_JAVA_OPTS=-Xmx2g (or more)"), result.errLines());
        assertOldAndNothingElse(dir);
    }

    static Stream<Arguments> signals() {
        return Stream.of(Arguments.of("INT", 130), Arguments.of("TERM", 143));
    }

    @ParameterizedTest(name = "SIG{0}")
    @MethodSource("signals")
    void stoppedRunLeavesTheFilesAsTheyWere(String signal, int exit, @TempDir Path dir) throws Exception {
        writeOld(dir);
        Process run = new ProcessBuilder(Launcher.BLOCKRUN.toAbsolutePath().toString(), "halfstep", "--stimulus", "sine",
                "--stop-time", "99999999", "--output-file", "out.csv", "--plot", "p.png")
                .directory(dir.toFile()).redirectErrorStream(true).redirectOutput(dir.resolve("log").toFile()).start();
        // Stopped once the run is under way, with both temporary files open and the CSV growing.
        Path temporary = null;
        while (temporary == null || Files.size(temporary) < 1_000_000) {
            assertTrue(run.isAlive(), () -> "ended early: " + read(dir.resolve("log")));
            Thread.sleep(50);
            try (Stream<Path> files = Files.list(dir)) {
                temporary = files.filter(p -> p.getFileName().toString().startsWith(".out.csv.")).findFirst()
                        .orElse(null);
            } catch (java.nio.file.NoSuchFileException e) {
                temporary = null;
            }
        }
        assertEquals(0, new ProcessBuilder("/bin/bash", "-c", "kill -s " + signal + " " + run.pid()).start().waitFor());
        assertTrue(run.waitFor(60, TimeUnit.SECONDS));
        assertEquals(exit, run.exitValue());
        assertEquals("", read(dir.resolve("log")));
        assertOldAndNothingElse(dir, "log");
    }

    private static String read(Path file) {
        try {
            return Files.readString(file);
        } catch (IOException e) {
            return e.toString();
        }
    }

    static Stream<Arguments> fullDisk() {
        return Stream.of(
            Arguments.of(List.of("threeterm", "--stop-time", "1000", "--output-file", "out.csv"),
                    "blockrun: out.csv: cannot write: No space left on device"),
            Arguments.of(List.of("threeterm", "--stimulus", "sine", "--stop-time", "1000", "--plot", "p.png"),
                    "blockrun: p.png: cannot write: No space left on device"));
    }

    /**
     * A disk that fills up during the run: a 16 KiB tmpfs, which needs root (CI runs as root);
     * skipped where mounting is not allowed.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("fullDisk")
    void fullDiskLeavesTheFilesAsTheyWere(List<String> args, String message, @TempDir Path dir) throws Exception {
        Path disk = Files.createDirectories(dir.resolve("disk"));
        Process mount = new ProcessBuilder("mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", disk.toString())
                .redirectErrorStream(true).start();
        String why = new String(mount.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
        Assumptions.assumeTrue(mount.waitFor() == 0, "cannot mount a small tmpfs to fill up (needs root): " + why);
        try {
            writeOld(disk);
            Launcher.Result result = Launcher.exec(Launcher.BLOCKRUN, disk, null, args, UNCHECKED);
            assertEquals(3, result.exit(), result.err());
            // One line: no trace from ImageIO's own threads either.
            assertEquals(List.of(message), result.errLines());
            assertOldAndNothingElse(disk);
        } finally {
            // Lazily: a process that another test thread starts at that moment inherits this
            // JVM's open files for a while, and the disk is busy until it closes them.
            new ProcessBuilder("umount", "--lazy", disk.toString()).inheritIO().start().waitFor();
        }
    }
}
