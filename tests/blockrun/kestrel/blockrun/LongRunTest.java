package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * A million samples through the CSV both ways. Checked JNI copies every array of every call, so
 * these runs go without it; the calls are the same as in the shorter runs that have it.
 */
class LongRunTest {
    private static final Map<String, String> UNCHECKED = Map.of("BLOCKRUN_JAVA_OPTS", "");

    private static Launcher.Result run(Path dir, String... args) {
        return Launcher.exec(Launcher.BLOCKRUN, dir, null, List.of(args), UNCHECKED);
    }

    /**
     * Runs {@code command} (a shell command line) on a terminal of its own, as script(1) gives it,
     * with the bar shown from the start: however fast the machine, the run has one to show.
     */
    private static Launcher.Result onTerminal(Path dir, String command) {
        return Launcher.exec(Path.of("script"), dir, null, List.of("-qec", command, "/dev/null"),
                Map.of("BLOCKRUN_JAVA_OPTS", "-Dblockrun.progress.after=0"));
    }

    @Test
    void millionSamples(@TempDir Path dir) throws IOException {
        // halfstep, T = 0.5, u = 0 at the init call and 1 after: y(k) = 2 (10 + 0.5 (k - 0.5)) for
        // k >= 1 and x(k) = 10 + 0.5 (k - 1), every one exact in binary64.
        // On a terminal (script(1) gives it one) a run shows its progress.
        Launcher.Result run = onTerminal(dir,
                Launcher.BLOCKRUN.toAbsolutePath() + " halfstep --stimulus step --stop-time 499999.5 --output-file out.csv");
        assertEquals(0, run.exit(), run.out() + run.err());
        assertTrue(run.out().matches("(?s).*\\[#+ *\\] +\\d+%  [\\d,]+ samples, [\\d,]+ samples/s, \\d+ s left.*"),
                run.out());
        // The bar is erased, and one line sums the run up.
        assertTrue(run.out().matches("(?s).*\r {100}\r1,000,000 samples in \\d+\\.\\d s, [\\d,]+ samples/s\r?\n"),
                run.out());
        // The result read back in as input, and compared with itself.
        try (BufferedReader out = Files.newBufferedReader(dir.resolve("out.csv"));
                var in = Files.newBufferedWriter(dir.resolve("in.csv"))) {
            assertEquals("time,u,y,x", out.readLine());
            in.write("time,u\n");
            long k = 0;
            for (String line = out.readLine(); line != null; line = out.readLine(), k++) {
                String[] cells = line.split(",");
                in.write(cells[0] + "," + cells[1] + "\n");
                double y = Double.parseDouble(cells[2]);
                double x = Double.parseDouble(cells[3]);
                assertEquals(0.5 * k, Double.parseDouble(cells[0]));
                if (k == 0) {
                    assertEquals(20.0, y);
                    assertEquals(0.0, x);
                } else {
                    assertEquals(2 * (10 + 0.5 * (k - 0.5)), y, "sample " + k);
                    assertEquals(10 + 0.5 * (k - 1), x, "sample " + k);
                }
            }
            assertEquals(1_000_000, k);
        }
        Launcher.Result compare = run(dir, "halfstep", "--input-file", "in.csv", "--compare", "out.csv");
        assertEquals(0, compare.exit(), compare.err());
        assertEquals("", compare.err(), "no progress bar without a terminal");
        assertEquals("compare with out.csv: 1000000 samples, abs-tol 0.0, rel-tol 0.0, ulp-tol 0\n"
                + "  y: largest deviation 0.0 at time 0.0, 0 ULP at time 0.0: pass\n",
                compare.out());
    }

    @Test
    void barOnStandardInputAndBeforeAMessage(@TempDir Path dir) throws IOException {
        try (var in = Files.newBufferedWriter(dir.resolve("in.csv"))) {
            in.write("time,u\n");
            for (int k = 0; k < 1_000_000; k++) {
                in.write(0.5 * k + ",1\n");
            }
        }
        // From standard input, whose length is unknown: the count, the rate and the time so far.
        Launcher.Result piped = onTerminal(dir, "cat in.csv | " + Launcher.BLOCKRUN.toAbsolutePath()
                + " halfstep --input-file - --output-file /dev/null");
        assertEquals(0, piped.exit(), piped.out());
        assertTrue(piped.out().matches("(?s)\r  [\\d,]+ samples, [\\d,]+ samples/s, \\d+ s   .*"), piped.out());

        // A message during the run comes after the bar is erased, and the failed run has no summary.
        Files.writeString(dir.resolve("in.csv"), "499999.75,x\n", java.nio.file.StandardOpenOption.APPEND);
        Launcher.Result failed = onTerminal(dir, Launcher.BLOCKRUN.toAbsolutePath()
                + " halfstep --input-file in.csv --output-file out.csv");
        assertEquals(2, failed.exit(), failed.out());
        assertTrue(failed.out().matches("(?s).*s left   \r {100}\rblockrun: in.csv, line 1000002, column 2 \\(u\\):"
                + " 'x' is not a number\r?\n"), failed.out());
    }

    @Test
    void stoppedRunErasesTheBar(@TempDir Path dir) throws Exception {
        // The terminal's output goes to a file as it comes (script -f), so the run can be stopped
        // once its bar shows. SIGTERM: a shell without job control starts its background
        // commands with SIGINT ignored; both signals end the run through the same path.
        Path terminal = dir.resolve("terminal");
        Process script = new ProcessBuilder("script", "-qfec", Launcher.BLOCKRUN.toAbsolutePath()
                + " halfstep --stimulus step --stop-time 99999999 --output-file out.csv & echo $! > pid; wait $!;"
                + " echo \"exit $?\"", terminal.toString())
                .directory(dir.toFile()).redirectErrorStream(true).redirectOutput(dir.resolve("log").toFile()).start();
        try {
            while (!(Files.exists(terminal) && Files.readString(terminal).contains("s left"))) {
                assertTrue(script.isAlive(), "ended before its bar showed");
                Thread.sleep(100);
            }
            String pid = Files.readString(dir.resolve("pid")).strip();
            assertEquals(0, new ProcessBuilder("/bin/bash", "-c", "kill " + pid).start().waitFor());
            assertTrue(script.waitFor(60, java.util.concurrent.TimeUnit.SECONDS));
        } finally {
            script.destroyForcibly();
        }
        String shown = Files.readString(terminal);
        assertTrue(shown.matches("(?s).*\\[#* *\\] +\\d+%  [\\d,]+ samples, .*s left   \r {100}\rexit 143\r?\n.*"),
                shown);
        assertEquals(List.of("log", "pid", "terminal"), java.util.Arrays.stream(dir.toFile().list()).sorted().toList(),
                "no file left");
    }

    @Test
    void tenMillionSamplesPlotInSixtyFourMegabytes(@TempDir Path dir) throws IOException {
        Launcher.Result run = Launcher.exec(Launcher.BLOCKRUN, dir, null, List.of("scaler", "--stimulus", "sine",
                "--period", "2500000", "--stop-time", "9999999", "--plot", "p.png"), Map.of("BLOCKRUN_JAVA_OPTS", "-Xmx64m"));
        assertEquals(0, run.exit(), run.err());
        assertEquals("", run.err());
        java.awt.image.BufferedImage image = javax.imageio.ImageIO.read(dir.resolve("p.png").toFile());
        assertEquals(1000, image.getWidth());
    }
}
