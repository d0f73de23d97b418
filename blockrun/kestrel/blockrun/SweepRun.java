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

    int run() {
        if (plan.worker) {
            Sweep.run(plan.grid, plan.from, plan.to, plan.sweepCase, outcome -> {
                warnIfNonFinite(outcome);
                out.println(outcome.row());
            });
            Output.check(out);
            return 0;
        }
        if (!plan.allowNonfinite) {
            refuseNonFiniteStarts();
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
                    warnIfNonFinite(outcome);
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

    /**
     * Refuses the sweep, as a single run is refused, when the first samples of one of its cases
     * are not finite: checked on every case before any is run, each from a fresh start.
     */
    private void refuseNonFiniteStarts() {
        for (long index = plan.from; index < plan.to; index++) {
            Map<String, Double> point = plan.grid.point(index);
            List<NonFinite.Finding> findings = plan.sweepCase.firstSamples(point, plan.order);
            if (!findings.isEmpty()) {
                List<NonFinite.Finding> other = plan.sweepCase.firstSamples(point, BlockRun.other(plan.order));
                throw new UsageException("the sweep's case " + describe(point) + ": "
                        + BlockRun.notFiniteAtStart(plan.subject, plan.order, findings)
                        + BlockRun.otherOrderGives(plan.order, other.equals(findings) ? null : other)
                        + "; pass --allow-nonfinite to sweep anyway");
            }
        }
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

    /** The rows of the cases, computed by {@code count} workers on contiguous parts, in order. */
    private List<String> workers(int count) {
        List<Process> processes = new ArrayList<>();
        List<Path> files = new ArrayList<>();
        long cases = plan.to - plan.from;
        try {
            for (int w = 0; w < count; w++) {
                long from = plan.from + cases * w / count;
                long to = plan.from + cases * (w + 1) / count;
                Path rows = Files.createTempFile("blockrun-sweep-", ".csv");
                files.add(rows);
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
                processes.add(new ProcessBuilder(command).redirectOutput(rows.toFile())
                        .redirectError(ProcessBuilder.Redirect.INHERIT).start());
            }
            List<String> rows = new ArrayList<>();
            for (int w = 0; w < count; w++) {
                int status = processes.get(w).waitFor();
                if (status != 0) {
                    throw new WriteFailure("a sweep worker failed with exit status " + status);
                }
                rows.addAll(Files.readAllLines(files.get(w), StandardCharsets.UTF_8));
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
