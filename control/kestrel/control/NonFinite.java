package kestrel.control;

import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;

/**
 * Non-finite results as the blocks computed them: a watch over a run's rows that reports each
 * series once, at its first NaN or infinite sample.
 */
public final class NonFinite {
    private NonFinite() {
    }

    /**
     * The samples a dry run takes before a run: sample 0, where a user-code block's init branch
     * runs, and sample 1, the first with the parameters in force in either order.
     */
    public static final int DRY_RUN_SAMPLES = 2;

    /** The first non-finite sample of a series. */
    public record Finding(String series, long sample, double time, double value) {
        @Override
        public String toString() {
            return series + " is " + StepMetrics.format(value) + " at time " + time + " (sample " + sample
                    + "), its first non-finite sample";
        }
    }

    /** Reports the first non-finite sample of each watched column of rows whose column 0 is the time. */
    public static final class Watch implements Rows {
        private final List<String> columns;
        private final int[] watched;
        private final boolean[] reported;
        private final Consumer<Finding> report;
        private long samples;

        /** Watches the columns named {@code watched} of rows with these {@code columns}. */
        public Watch(List<String> columns, List<String> watched, Consumer<Finding> report) {
            this.columns = List.copyOf(columns);
            this.watched = new int[watched.size()];
            for (int j = 0; j < this.watched.length; j++) {
                this.watched[j] = columns.indexOf(watched.get(j));
                if (this.watched[j] < 0) {
                    throw new IllegalArgumentException("no column '" + watched.get(j) + "' to watch");
                }
            }
            this.reported = new boolean[this.watched.length];
            this.report = report;
        }

        /** Takes the series as reported already, e.g. by a dry run before the run. */
        public void reported(String series) {
            for (int j = 0; j < watched.length; j++) {
                if (columns.get(watched[j]).equals(series)) {
                    reported[j] = true;
                }
            }
        }

        @Override
        public void row(double[] row) {
            for (int j = 0; j < watched.length; j++) {
                double value = row[watched[j]];
                if (!reported[j] && !Double.isFinite(value)) {
                    reported[j] = true;
                    report.accept(new Finding(columns.get(watched[j]), samples, row[0], value));
                }
            }
            samples++;
        }
    }

    /** The findings of a run's first rows, as a watch reports them. */
    static List<Finding> collect(List<String> columns, List<String> watched, Consumer<Rows> run) {
        List<Finding> findings = new ArrayList<>();
        run.accept(new Watch(columns, watched, findings::add));
        return findings;
    }
}
