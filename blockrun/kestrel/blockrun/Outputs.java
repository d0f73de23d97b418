package kestrel.blockrun;

import kestrel.control.StepMetrics;
import kestrel.control.Table;

import java.io.PrintStream;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Function;
import java.util.function.Supplier;

/**
 * Where a run's rows go: the CSV file or the table, the plot, the metrics and the comparison,
 * each opened before the run, so that a path that cannot be written fails first. A block's run
 * and a loop's open them alike, and put them in place alike: only when the whole run has
 * succeeded ({@link #keep}); until then every file is left as it was ({@link #abandon}).
 */
final class Outputs {
    /** The CSV file or the table; null where the comparison or the metrics are the answer. */
    final RowSink result;
    /** Null without --plot. */
    final Plotter plotter;
    /** Null without --metrics and --metrics-file. */
    final Metrics metrics;
    /** Null without --compare. */
    final Comparison comparison;
    /** The result, the plot and the metrics, as they take each row. */
    final List<RowSink> sinks = new ArrayList<>();
    /** Where the comparison's verdict and the metrics' lines go: never into the CSV on standard output. */
    final PrintStream lines;

    /**
     * Opens the outputs that the command line names, for rows of {@code columns}: {@code plot}
     * and {@code compare} open the plot and the comparison, {@code metrics} computes the metrics
     * of the rows. A sweep writes none of them: its rows are the cases'.
     */
    Outputs(Arguments a, List<String> columns, Supplier<Plotter> plot, Supplier<Comparison> compare,
            Function<Table, StepMetrics.Result> metrics, PrintStream out, PrintStream err) {
        lines = "-".equals(a.outputFile) ? err : out;
        boolean sweeping = !a.sweep.isEmpty();
        RowSink resultSink = null;
        Plotter plotSink = null;
        Comparison comparing = null;
        Metrics metricsSink = null;
        boolean opened = false;
        try {
            if (!sweeping) {
                resultSink = a.outputFile != null ? CsvWriter.open(a.outputFile, columns)
                        : a.compare == null && !a.metrics ? new TableWriter(out, columns) : null;
                if (resultSink != null) {
                    sinks.add(resultSink);
                }
                if (a.plot != null) {
                    plotSink = plot.get();
                    sinks.add(plotSink);
                }
                if (a.compare != null) {
                    comparing = compare.get();
                }
                if (a.metrics || a.metricsFile != null) {
                    metricsSink = new Metrics(columns, metrics, a.metrics ? lines : null, a.metricsFile, err);
                    sinks.add(metricsSink);
                }
            }
            opened = true;
        } finally {
            result = resultSink;
            plotter = plotSink;
            comparison = comparing;
            this.metrics = metricsSink;
            if (!opened) {
                abandon();
            }
        }
    }

    /** Refuses an output that would overwrite what the run reads or another output, and a band outside (0, 1). */
    static void check(Arguments a) {
        for (String written : new String[] {a.outputFile, a.plot, a.metricsFile}) {
            for (String read : new String[] {a.inputFile, a.compare}) {
                if (written != null && read != null && !written.equals("-") && Plan.sameFile(written, read)) {
                    throw new UsageException(written + " is read as input and would be overwritten by the output");
                }
            }
        }
        for (String written : new String[] {a.outputFile, a.plot}) {
            if (written != null && a.metricsFile != null && !written.equals("-") && Plan.sameFile(written, a.metricsFile)) {
                throw new UsageException(a.metricsFile + " is written twice: by --metrics-file and by another output");
            }
        }
        if (!(a.settlingBand > 0 && a.settlingBand < 1)) {
            throw new UsageException("--settling-band " + a.settlingBand + ": must lie between 0 and 1");
        }
    }

    /**
     * Puts every output of a run that succeeded in its place: each written out, then each
     * replacing its file, and only then the files they replaced let go, so that a failure on the
     * way leaves every earlier output as it was.
     */
    void keep() {
        for (RowSink sink : sinks) {
            sink.finish();
        }
        if (comparison != null) {
            comparison.finish();
        }
        for (RowSink sink : sinks) {
            sink.commit();
        }
        for (RowSink sink : sinks) {
            sink.keep();
        }
    }

    /** Leaves every file as it was before the run, and closes the file compared with. */
    void abandon() {
        for (RowSink sink : sinks) {
            sink.abandon();
        }
        if (comparison != null) {
            comparison.close();
        }
    }
}
