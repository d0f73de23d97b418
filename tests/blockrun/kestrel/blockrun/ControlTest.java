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

import kestrel.control.StepMetrics;

import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The step-response metrics, closed loops and sweeps on blockrun's command line. */
class ControlTest {
    /** A metric's line and its CSV row, and the definitions of StepMetrics on the run's own rows. */
    @Test
    void metricsAreStepMetricsOfTheRunWritten(@TempDir Path dir) throws IOException {
        Launcher.Result run = Launcher.runIn(dir, "threeterm", "--set", "Kp=1", "--set", "Ki=1", "--set", "Kd=0",
                "--param-order", "host", "--stimulus", "step", "--stop-time", "3", "--output-file", "out.csv",
                "--metrics", "--metrics-file", "m.csv", "--settling-band", "0.05");
        assertEquals(0, run.exit(), run.err());
        RunTest.Csv out = RunTest.Csv.parse(Files.readString(dir.resolve("out.csv")));
        StepMetrics.Result expected = StepMetrics.of(out.column("time"), out.column("u"), out.column("y"), null, 0.1,
                0.05);
        assertEquals(String.join("\n", expected.lines()) + "\n", run.out());
        assertEquals(expected.csv(), Files.readString(dir.resolve("m.csv")));
        assertEquals(String.join("\n", expected.warnings().stream().map(w -> "blockrun: warning: " + w).toList()),
                run.err().strip());

        // Without --output-file, the metrics are the answer; the band changes the settling time.
        Launcher.Result narrow = Launcher.runIn(dir, "threeterm", "--set", "Kp=1", "--set", "Ki=1", "--set", "Kd=0",
                "--param-order", "host", "--stimulus", "step", "--stop-time", "3", "--metrics");
        assertEquals(10, narrow.out().lines().count(), narrow.out());
        assertTrue(run.err().contains("within ±5.0 %") && narrow.err().contains("within ±2.0 %"), narrow.err());
    }

    /**
     * In host order a user-code block computes sample 0 with its defaults: one warning when its
     * input there is not 0 and values were given for it, naming the defaults in force and what to
     * do; none where sample 0 is harmless. up.csv's first input is 1, zero.csv's 0.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "single run | threeterm --set Kp=0.3 --set Kd=0 --param-order host --input-file up.csv"
                + " | threeterm computed sample 0 with its defaults Kp=1000.0, Kd=0.001 (the values given apply"
                + " from sample 1 on), and its input u is 1.0 there; start the input at 0",
        "loop | loop --controller threeterm --plant runsum --controller-set Kp=0.3 --controller-set Ki=0.5"
                + " --controller-set Kd=0 --param-order host --input-file up.csv --map r=u"
                + " | the controller threeterm computed sample 0 with its defaults Kp=1000.0, Ki=0.001, Kd=0.001 (the"
                + " values given apply from sample 1 on), and its input e is 1.0 there; start the set point r at 0",
        "sweep, once for all cases | loop --controller threeterm --plant runsum --controller-set Kd=0"
                + " --param-order host --input-file up.csv --map r=u --sweep Kp=0.1:0.4:0.1 --jobs 2"
                + " | the controller threeterm computed sample 0 with its defaults Kd=0.001, Kp=1000.0 (the values"
                + " given apply from sample 1 on), and its input e is 1.0 there; start the set point r at 0",
        "input 0 at sample 0 | threeterm --set Kp=0.3 --set Kd=0 --param-order host --input-file zero.csv | ''",
        "loop on the default step | loop --controller threeterm --plant runsum --controller-set Kd=0"
                + " --param-order host | ''",
        "init order | threeterm --set Kp=0.3 --set Kd=0.5 --param-order init --input-file up.csv | ''",
        "no values given | threeterm --param-order host --input-file up.csv | ''",
        "model block | runsum --set gain=2 --param-order host --input-file up.csv | ''"})
    void hostOrderWarnsOfTheDefaultsAtSampleZero(String name, String args, String warning, @TempDir Path dir)
            throws IOException {
        Files.writeString(dir.resolve("up.csv"), "time,u\n0.0,1\n0.1,1\n0.2,1\n0.3,1\n");
        Files.writeString(dir.resolve("zero.csv"), "time,u\n0.0,0\n0.1,1\n0.2,1\n0.3,1\n");
        List<String> command = new ArrayList<>(List.of(args.split(" ")));
        command.addAll(List.of("--output-file", "out.csv"));
        Launcher.Result run = Launcher.run(dir, null, command);
        assertEquals(0, run.exit(), run.err());
        List<String> warnings = run.err().lines().filter(line -> line.contains("--param-order host:")).toList();
        assertEquals(warning.isEmpty() ? List.of() : List.of("blockrun: warning: --param-order host: " + warning
                + ", or use --param-order init"), warnings);
    }

    /**
     * Each side of a loop run on its own, on the loop's column of its input, with the same values
     * and order, gives the loop's column of its output, digit for digit.
     */
    @ParameterizedTest(name = "{0} around {1}, --param-order {2}")
    @CsvSource({"threeterm, runsum, host, Kp=0.5 Ki=1 Kd=0, gain=1", "threeterm, recur, host, Kp=0.4 Kd=0, ''",
            "threeterm, runsum, init, Kp=0.6 Ki=0.2 Kd=0.001, gain=0.5 initGain=2"})
    void eachSideOfTheLoopIsTheOpenLoopRun(String controller, String plant, String order, String controllerSet,
            String plantSet, @TempDir Path dir) throws IOException {
        List<String> loop = new ArrayList<>(List.of("loop", "--controller", controller, "--plant", plant,
                "--param-order", order, "--stop-time", "3", "--output-file", "loop.csv"));
        List<String> controllerRun = new ArrayList<>(List.of(controller, "--input-file", "loop.csv", "--map", "u=e",
                "--param-order", order, "--output-file", "c.csv"));
        List<String> plantRun = new ArrayList<>(List.of(plant, "--input-file", "loop.csv", "--param-order", order,
                "--output-file", "p.csv"));
        for (String set : controllerSet.split(" ")) {
            loop.addAll(List.of("--controller-set", set));
            controllerRun.addAll(List.of("--set", set));
        }
        for (String set : plantSet.isEmpty() ? new String[0] : plantSet.split(" ")) {
            loop.addAll(List.of("--plant-set", set));
            plantRun.addAll(List.of("--set", set));
        }
        for (List<String> args : List.of(loop, controllerRun, plantRun)) {
            Launcher.Result run = Launcher.run(dir, null, args);
            assertEquals(0, run.exit(), args + ": " + run.err());
        }
        Cells closed = Cells.read(dir.resolve("loop.csv"));
        assertEquals("time,r,e,u,y", String.join(",", closed.header.subList(0, 5)));
        assertEquals(closed.column("u"), Cells.read(dir.resolve("c.csv")).column("y"));
        assertEquals(closed.column("y"), Cells.read(dir.resolve("p.csv")).column("y"));
        assertEquals(closed.column("controller.x0"), Cells.read(dir.resolve("c.csv")).column("x0"));
        assertEquals(31, closed.column("y").size());
    }

    /** A CSV's cells as written, by column. */
    private record Cells(List<String> header, List<String[]> rows) {
        static Cells read(Path file) throws IOException {
            List<String> lines = Files.readAllLines(file);
            return new Cells(List.of(lines.get(0).split(",")),
                    lines.subList(1, lines.size()).stream().map(line -> line.split(",", -1)).toList());
        }

        List<String> column(String name) {
            int c = header.indexOf(name);
            return rows.stream().map(row -> row[c]).toList();
        }
    }

    @Test
    void loopPlotsAndMetrics(@TempDir Path dir) throws IOException {
        // The JDK's font code draws the text under checked JNI with reports of its own: the plot runs without.
        Launcher.Result run = Launcher.exec(Launcher.BLOCKRUN, dir, null, List.of("loop", "--controller", "threeterm",
                "--plant", "recur", "--controller-set", "Kp=0.4", "--controller-set", "Kd=0", "--param-order", "host",
                "--stop-time", "5", "--plot", "loop.svg", "--metrics"), Map.of("BLOCKRUN_JAVA_OPTS", ""));
        assertEquals(0, run.exit(), run.err());
        assertEquals(StepMetrics.NAMES, run.out().lines().map(line -> line.split(" ")[0]).toList());
        String svg = Files.readString(dir.resolve("loop.svg"));
        for (String axis : List.of(">set point r<", ">control signal u<", ">output y<")) {
            assertTrue(svg.contains(axis), axis);
        }
        Launcher.Result stopped = Launcher.runIn(dir, "loop", "--controller", "threeterm", "--plant", "recur",
                "--controller-set", "Kd=0", "--output-file", "never.csv");
        assertEquals(2, stopped.exit(), stopped.err());
        assertTrue(stopped.err().contains("--param-order host (sample 0 with the defaults, the --set values from"
                + " sample 1 on) gives finite first samples"), stopped.err());
        assertFalse(Files.exists(dir.resolve("never.csv")));
        for (List<String> args : List.of(List.of("loop", "--plant", "recur"),
                List.of("loop", "--controller", "runsum", "--plant", "recur"),
                List.of("loop", "--controller", "threeterm", "--plant", "recur", "--set", "Kp=1"),
                List.of("recur", "--controller", "threeterm"))) {
            Launcher.Result refused = Launcher.run(dir, null, args);
            assertEquals(2, refused.exit(), args.toString());
            assertEquals(1, refused.errLines().size(), refused.err());
        }
    }

    private static final List<String> SWEEP = List.of("loop", "--controller", "threeterm", "--plant", "runsum",
            "--controller-set", "Kd=0", "--param-order", "host", "--stop-time", "5", "--sweep", "Kp=0.1:1:0.1",
            "--sweep", "Ki=0.1:1:0.1");

    /**
     * A 10 × 10 sweep over three workers: its rows are the single runs' --metrics, also for cases
     * that a worker ran after others; its shards, joined under one header, are the sweep.
     */
    @Test
    void sweepRowsAreTheSingleRunsMetrics(@TempDir Path dir) throws IOException {
        List<String> args = new ArrayList<>(SWEEP);
        args.addAll(List.of("--jobs", "3", "--output-file", "sweep.csv", "--sweep-best", "iae"));
        Launcher.Result sweep = Launcher.run(dir, null, args);
        assertEquals(0, sweep.exit(), sweep.err());
        List<String> lines = Files.readAllLines(dir.resolve("sweep.csv"));
        assertEquals("Kp,Ki," + String.join(",", StepMetrics.NAMES), lines.get(0));
        assertEquals(101, lines.size());
        assertEquals(List.of("0.1", "0.1"), List.of(lines.get(1).split(",")).subList(0, 2));
        assertEquals(List.of("0.1", "0.2"), List.of(lines.get(2).split(",")).subList(0, 2), "the last varies fastest");
        for (int row : new int[] {1, 34, 67, 100}) {
            String[] cells = lines.get(row).split(",");
            List<String> single = new ArrayList<>(SWEEP.subList(0, 11));
            single.addAll(List.of("--controller-set", "Kp=" + cells[0], "--controller-set", "Ki=" + cells[1],
                    "--metrics"));
            Launcher.Result run = Launcher.run(dir, null, single);
            assertEquals(0, run.exit(), run.err());
            List<String> expected = new ArrayList<>(List.of(cells[0], cells[1]));
            run.out().lines().forEach(line -> expected.add(line.split(" ")[1]));
            assertEquals(String.join(",", expected), lines.get(row), "row " + row);
        }
        String best = lines.stream().skip(1).min(java.util.Comparator.comparingDouble(
                line -> Double.parseDouble(line.split(",")[2 + StepMetrics.NAMES.indexOf("iae")]))).orElseThrow();
        assertEquals(lines.get(0) + "\n" + best + "\n", sweep.out());

        StringBuilder joined = new StringBuilder(lines.get(0) + "\n");
        for (int k = 1; k <= 3; k++) {
            List<String> part = new ArrayList<>(SWEEP);
            part.addAll(List.of("--jobs", "1", "--shard", k + "/3"));
            Launcher.Result shard = Launcher.run(dir, null, part);
            assertEquals(0, shard.exit(), shard.err());
            assertTrue(shard.out().startsWith(lines.get(0) + "\n"), shard.out());
            joined.append(shard.out().substring(lines.get(0).length() + 1));
        }
        assertEquals(Files.readString(dir.resolve("sweep.csv")), joined.toString());
    }

    /**
     * A case whose first samples are not finite stops the sweep as it stops the single run, before
     * anything is written; with --allow-nonfinite, and for a case that diverges later, its row is
     * the single run's (every metric nan), one warning names it, and it is never the best.
     */
    @Test
    void sweepReportsNonFiniteCasesAsTheSingleRun(@TempDir Path dir) throws IOException {
        List<String> pi = List.of("threeterm", "--param-order", "init", "--stimulus", "step", "--stop-time", "3",
                "--sweep", "Kd=0:0.002:0.001", "--sweep-best", "iae", "--output-file", "sweep.csv");
        for (String jobs : List.of("1", "2")) {
            Files.writeString(dir.resolve("sweep.csv"), "kept\n");
            List<String> args = new ArrayList<>(pi);
            args.addAll(List.of("--jobs", jobs));
            Launcher.Result refused = Launcher.run(dir, null, args);
            assertEquals(2, refused.exit(), refused.err());
            assertEquals(1, refused.errLines().size(), refused.err());
            assertTrue(refused.err().startsWith("blockrun: the sweep's case Kd=0.0: threeterm's first samples are not"
                    + " finite with --param-order init: y is nan at time 0.0 (sample 0)"), refused.err());
            assertTrue(refused.err().contains("--param-order host (sample 0 with the defaults, the --set values from"
                    + " sample 1 on) gives finite first samples; pass --allow-nonfinite"), refused.err());
            assertEquals("kept\n", Files.readString(dir.resolve("sweep.csv")));

            args.add("--allow-nonfinite");
            Launcher.Result allowed = Launcher.run(dir, null, args);
            assertEquals(0, allowed.exit(), allowed.err());
            assertEquals(List.of("blockrun: warning: the sweep's case Kd=0.0: the output y is nan at time 0.0, so its"
                    + " metrics are nan"), allowed.errLines());
            List<String> rows = Files.readAllLines(dir.resolve("sweep.csv"));
            assertEquals("0.0," + String.join(",", java.util.Collections.nCopies(10, "nan")), rows.get(1));
            assertEquals(rows.get(0) + "\n" + rows.get(2) + "\n", allowed.out(), "the lowest iae, not the nan case");
        }

        // Kp = 3 makes the loop diverge until its output is nan at 85.1 s; Kp = 0.5 settles.
        List<String> loop = List.of("loop", "--controller", "threeterm", "--plant", "runsum", "--controller-set",
                "Kd=0", "--param-order", "host", "--stop-time", "100", "--sweep", "Kp=3:0.5:-2.5", "--sweep-best",
                "iae", "--jobs", "2");
        Launcher.Result diverging = Launcher.run(dir, null, loop);
        assertEquals(0, diverging.exit(), diverging.err());
        List<String> lines = diverging.out().lines().toList();
        assertEquals(3, lines.size(), diverging.out());
        assertTrue(lines.get(1).startsWith("3.0,nan,"), lines.get(1));
        // The CSV is on standard output, so the best row goes to standard error.
        assertEquals(List.of("blockrun: warning: the sweep's case Kp=3.0: the output y is nan at time 85.1, so its"
                + " metrics are nan", lines.get(0), lines.get(2)), diverging.errLines(), "the best is the case that settles");

        // No case has a value of the metric: no row is best, and a warning says so.
        Launcher.Result none = Launcher.run(dir, null, List.of("threeterm", "--param-order", "init", "--stimulus",
                "step", "--stop-time", "3", "--sweep", "Kd=0:0:1", "--sweep-best", "iae", "--allow-nonfinite"));
        assertEquals(0, none.exit(), none.err());
        assertEquals(2, none.out().lines().count(), none.out());
        assertTrue(none.err().endsWith("blockrun: warning: --sweep-best iae: iae is nan in every case, so no row is"
                + " best\n"), none.err());
    }

    /** The shards of a sweep through GNU parallel, joined under one header, are the sweep. */
    @Test
    void sweepShardsThroughParallel(@TempDir Path dir) throws IOException, InterruptedException {
        Assumptions.assumeTrue(onPath("parallel"), "GNU parallel is not installed (tools/setup.sh installs it)");
        List<String> args = new ArrayList<>(SWEEP);
        args.addAll(List.of("--jobs", "1", "--output-file", "whole.csv"));
        assertEquals(0, Launcher.run(dir, null, args).exit());
        StringBuilder command = new StringBuilder("parallel --will-cite -k " + Launcher.BLOCKRUN.toAbsolutePath());
        for (String arg : SWEEP) {
            command.append(' ').append(arg);
        }
        command.append(" --jobs 1 --shard {}/4 --output-file part{}.csv ::: 1 2 3 4 && head -n 1 part1.csv > joined.csv"
                + " && for k in 1 2 3 4; do tail -n +2 part$k.csv >> joined.csv; done");
        Process parallel = new ProcessBuilder("sh", "-c", command.toString()).directory(dir.toFile())
                .redirectErrorStream(true).start();
        String output = new String(parallel.getInputStream().readAllBytes());
        assertEquals(0, parallel.waitFor(), output);
        assertEquals(Files.readString(dir.resolve("whole.csv")), Files.readString(dir.resolve("joined.csv")));
    }

    static boolean onPath(String program) {
        for (String folder : System.getenv().getOrDefault("PATH", "").split(":")) {
            if (Files.isExecutable(Path.of(folder, program))) {
                return true;
            }
        }
        return false;
    }

    @Test
    void metricsOptionsRefuseWhatTheyCannotDo(@TempDir Path dir) throws IOException {
        Files.writeString(dir.resolve("m.csv"), "kept\n");
        for (List<String> args : List.of(List.of("runsum", "--settling-band", "0.05"),
                List.of("runsum", "--metrics", "--settling-band", "1"),
                List.of("runsum", "--metrics-file", "m.csv", "--set", "gain=nope"),
                List.of("runsum", "--sweep", "gain=1:2:1", "--metrics-file", "m.csv"),
                List.of("runsum", "--sweep", "gain=1:2:0.3"), List.of("runsum", "--sweep", "Kp=1:2:1"),
                List.of("runsum", "--sweep", "gain=1:2:1", "--shard", "3/2"), List.of("runsum", "--jobs", "2"),
                List.of("loop", "--controller", "threeterm", "--plant", "runsum", "--metrics-file", "m.csv",
                        "--output-file", "m.csv"),
                List.of("loop", "--controller", "threeterm", "--plant", "runsum", "--metrics", "--settling-band", "0"))) {
            Launcher.Result refused = Launcher.run(dir, null, args);
            assertEquals(2, refused.exit(), args.toString());
            assertEquals(1, refused.errLines().size(), refused.err());
        }
        assertEquals("kept\n", Files.readString(dir.resolve("m.csv")));
        assertTrue(Launcher.run(dir, null, List.of("runsum", "--settling-band", "0.05")).err()
                .contains("--settling-band needs --metrics or --metrics-file"));
    }
}
