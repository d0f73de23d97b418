package kestrel.blockrun;

import kestrel.control.NonFinite;
import kestrel.control.StepMetrics;
import kestrel.control.Sweep;

import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * Runs a sweep's cases and writes its CSV: the header, then one row per case in the grid's
 * order. The cases are spread over worker processes, each a blockrun of the same command line
 * that runs a contiguous part of them one after another and prints their rows; a process of its
 * own per worker, since a block's library is one per process. One worker, or one case, runs here.
 */
final class SweepRun {
    private final SweepPlan plan;
    private final PrintStream out;
    private final PrintStream err;
    private String bestRow;
    private double bestValue = Double.NaN;

    SweepRun(SweepPlan plan, PrintStream out, PrintStream err) {
        this.plan = plan;
        this.out = out;
        this.err = err;
    }

    /** A worker's status when a case's first samples are not finite: the cases before it have their rows. */
    private static final int FIRST_SAMPLES_NOT_FINITE = 2;

    int run() {
        if (plan.worker) {
            try {
                Sweep.run(plan.grid, plan.from, plan.to, plan.sweepCase, outcome -> {
                    check(outcome);
                    out.println(outcome.row());
                });
            } catch (NonFiniteStart e) {
                // The sweep names the case: the first of this worker's with no row.
                Output.check(out);
                return FIRST_SAMPLES_NOT_FINITE;
            }
            Output.check(out);
            return 0;
        }
        if (plan.sampleZero != null) {
            err.println("blockrun: warning: " + plan.sampleZero);
        }
        Output output = Output.open(plan.outputFile);
        boolean done = false;
        try {
            OutputStream csv = output.stream();
            write(csv, Sweep.header(plan.grid) + "\n");
            long cases = plan.to - plan.from;
            int workers = (int) Math.min(plan.jobs, cases);
            if (workers <= 1) {
                Sweep.run(plan.grid, plan.from, plan.to, plan.sweepCase, outcome -> {
                    check(outcome);
                    String row = outcome.row();
                    consider(row, outcome.metrics());
                    write(csv, row + "\n");
                });
            } else {
                for (String row : workers(workers)) {
                    consider(row, null);
                    write(csv, row + "\n");
                }
            }
            output.sync();
            output.commit();
            output.keep();
            done = true;
        } catch (NonFiniteStart e) {
            throw refusal(e.index, e.findings);
        } finally {
            if (!done) {
                output.abandon();
            }
        }
        if (plan.best != null && bestRow == null) {
            err.println("blockrun: warning: --sweep-best " + plan.best + ": " + plan.best + " is nan in every case,"
                    + " so no row is best");
        } else if (plan.best != null) {
            PrintStream to = plan.outputFile.equals("-") ? err : out;
            to.println(Sweep.header(plan.grid));
            to.println(bestRow);
            Output.check(to);
        }
        return 0;
    }

    /** A case whose first samples are not finite, which stops the sweep unless --allow-nonfinite. */
    private static final class NonFiniteStart extends RuntimeException {
        private static final long serialVersionUID = 1L;

        final long index;
        final transient List<NonFinite.Finding> findings;

        NonFiniteStart(long index, List<NonFinite.Finding> findings) {
            super(null, null, false, false);
            this.index = index;
            this.findings = findings;
        }
    }

    /** Stops the sweep at a case that a single run would refuse to run; else warns if it became non-finite. */
    private void check(Sweep.Outcome outcome) {
        if (!plan.allowNonfinite && !outcome.firstSamples().isEmpty()) {
            throw new NonFiniteStart(outcome.index(), outcome.firstSamples());
        }
        warnIfNonFinite(outcome);
    }

    /**
     * The refusal of case {@code index}, whose first samples made {@code findings} non-finite, in
     * the single run's words, with what the other order gives from a fresh start.
     */
    private UsageException refusal(long index, List<NonFinite.Finding> findings) {
        Map<String, Double> point = plan.grid.point(index);
        List<NonFinite.Finding> other = plan.sweepCase.firstSamples(point, BlockRun.other(plan.order));
        return new UsageException("the sweep's case " + describe(point) + ": "
                + BlockRun.notFiniteAtStart(plan.subject, plan.order, findings)
                + BlockRun.otherOrderGives(plan.order, other.equals(findings) ? null : other)
                + "; pass --allow-nonfinite to sweep anyway");
    }

    /** A case whose series became non-finite keeps its row, every metric nan; one warning says why. */
    private void warnIfNonFinite(Sweep.Outcome outcome) {
        String nonFinite = outcome.metrics().nonFinite();
        if (nonFinite != null) {
            err.println("blockrun: warning: the sweep's case " + describe(outcome.point()) + ": " + nonFinite
                    + ", so its metrics are nan");
        }
    }

    /** The swept values of a case, as its row has them: "Kp=0.5, Ki=0.1". */
    private static String describe(Map<String, Double> point) {
        List<String> values = new ArrayList<>();
        point.forEach((name, value) -> values.add(name + "=" + StepMetrics.format(value)));
        return String.join(", ", values);
    }

    /**
     * The rows of the cases, computed by {@code count} workers on contiguous parts, in order.
     * What each worker says goes to standard error in that order too, whole, as one process
     * running the cases in turn would say it.
     */
    private List<String> workers(int count) {
        List<Process> processes = new ArrayList<>();
        List<Path> files = new ArrayList<>();
        List<Path> messages = new ArrayList<>();
        long cases = plan.to - plan.from;
        try {
            for (int w = 0; w < count; w++) {
                long from = plan.from + cases * w / count;
                long to = plan.from + cases * (w + 1) / count;
                Path rows = Files.createTempFile("blockrun-sweep-", ".csv");
                files.add(rows);
                Path said = Files.createTempFile("blockrun-sweep-", ".err");
                messages.add(said);
                List<String> command = new ArrayList<>();
                // This JVM's own launcher (ProcessHandle's view of the command makes checked JNI report).
                command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
                command.addAll(ManagementFactory.getRuntimeMXBean().getInputArguments());
                // A worker's cases are short JNI-bound runs: the quick compiler alone reaches their
                // speed sooner than the optimising one repays its compile time.
                command.add("-XX:TieredStopAtLevel=1");
                command.addAll(List.of("-cp", System.getProperty("java.class.path"), BlockRun.class.getName()));
                command.addAll(plan.commandLine);
                command.addAll(List.of("--sweep-cases", from + ":" + to));
                processes.add(new ProcessBuilder(command).redirectOutput(rows.toFile()).redirectError(said.toFile())
                        .start());
            }
            List<String> rows = new ArrayList<>();
            for (int w = 0; w < count; w++) {
                int status = processes.get(w).waitFor();
                err.print(Files.readString(messages.get(w), StandardCharsets.UTF_8));
                err.flush();
                List<String> part = Files.readAllLines(files.get(w), StandardCharsets.UTF_8);
                if (status == FIRST_SAMPLES_NOT_FINITE) {
                    // The worker's first case with no row; its first samples run again here.
                    long index = plan.from + cases * w / count + part.size();
                    List<NonFinite.Finding> findings = plan.sweepCase.firstSamples(plan.grid.point(index), plan.order);
                    if (!findings.isEmpty()) {
                        throw refusal(index, findings);
                    }
                }
                if (status != 0) {
                    throw new WriteFailure("a sweep worker failed with exit status " + status);
                }
                rows.addAll(part);
            }
            return rows;
        } catch (IOException e) {
            throw new WriteFailure("cannot run the sweep's workers: " + e.getMessage());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new WriteFailure("the sweep was interrupted");
        } finally {
            for (Process process : processes) {
                process.destroy();
            }
            files.addAll(messages);
            for (Path file : files) {
                try {
                    Files.deleteIfExists(file);
                } catch (IOException e) {
                    // A temporary file left behind; the sweep's result stands.
                }
            }
        }
    }

    /**
     * Keeps the row if its --sweep-best metric is the lowest so far (the first of equal ones). A
     * case whose series became non-finite has every metric nan, so it is never the best.
     */
    private void consider(String row, StepMetrics.Result metrics) {
        if (plan.best == null) {
            return;
        }
        String[] cells = row.split(",");
        int column = plan.grid.names().size() + StepMetrics.NAMES.indexOf(plan.best);
        double value = metrics != null ? metrics.get(plan.best) : parse(cells[column]);
        if (!Double.isNaN(value) && (bestRow == null || value < bestValue)) {
            bestRow = row;
            bestValue = value;
        }
    }

    private static double parse(String cell) {
        return switch (cell) {
            case "nan" -> Double.NaN;
            case "inf" -> Double.POSITIVE_INFINITY;
            case "-inf" -> Double.NEGATIVE_INFINITY;
            default -> Double.parseDouble(cell);
        };
    }

    private static void write(OutputStream stream, String text) {
        try {
            stream.write(text.getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new WriteFailure("cannot write the sweep: " + e.getMessage());
        }
    }
}
