package kestrel.blockrun;

import kestrel.control.StepMetrics;
import kestrel.control.Table;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.function.Function;

/**
 * The step-response metrics of a run ({@link StepMetrics}): its rows kept by column, the metrics
 * computed when it ends, printed as {@code NAME VALUE} lines and written to the metrics file, which
 * replaces the old one only when the whole run has succeeded.
 */
final class Metrics implements RowSink {
    private final Table rows;
    private final Function<Table, StepMetrics.Result> compute;
    private final PrintStream lines;
    private final Output file;
    private final PrintStream warnings;
    private StepMetrics.Result result;

    /**
     * {@code lines}: where the lines go, or null; {@code file}: the CSV file, or null;
     * {@code warnings}: where to say why a metric is undefined.
     */
    Metrics(List<String> columns, Function<Table, StepMetrics.Result> compute, PrintStream lines, String file,
            PrintStream warnings) {
        this.rows = new Table(columns);
        this.compute = compute;
        this.lines = lines;
        this.file = file == null ? null : Output.open(file);
        this.warnings = warnings;
    }

    @Override
    public void row(double[] row) {
        rows.row(row);
    }

    @Override
    public void finish() {
        result = compute.apply(rows);
        if (file != null) {
            try {
                file.stream().write(result.csv().getBytes(StandardCharsets.UTF_8));
                file.sync();
            } catch (IOException e) {
                throw Output.failure(file.name(), e);
            }
        }
    }

    @Override
    public void commit() {
        if (file != null) {
            file.commit();
        }
    }

    @Override
    public void keep() {
        if (file != null) {
            file.keep();
        }
    }

    @Override
    public void abandon() {
        if (file != null) {
            file.abandon();
        }
    }

    /** After the run: why any metric is undefined, then the lines. */
    void print() {
        for (String warning : result.warnings()) {
            warnings.println("blockrun: warning: " + warning);
        }
        if (lines != null) {
            result.lines().forEach(lines::println);
            Output.check(lines);
        }
    }
}
