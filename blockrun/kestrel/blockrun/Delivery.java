package kestrel.blockrun;

import kestrel.control.NonFinite;
import kestrel.control.Rows;

import java.util.ArrayList;
import java.util.List;

/**
 * Hands a run's rows to its sinks and its comparison, watching every output and state for its
 * first non-finite sample. The first {@link NonFinite#DRY_RUN_SAMPLES} rows are held until the
 * block has computed them: what they made non-finite goes to {@link Findings#atStart}, which may
 * stop the run before a single row is written; a series that becomes non-finite later goes to
 * {@link Findings#later}, once. Only what the block made of finite inputs is reported: from the
 * first non-finite input on, its outputs and states are the input's, as the user gave it.
 */
final class Delivery implements Rows {
    /** Where the non-finite series are reported. */
    interface Findings {
        /** The series that the first samples made non-finite (possibly none); may throw to stop the run. */
        void atStart(List<NonFinite.Finding> findings, List<double[]> firstRows);

        void later(NonFinite.Finding finding);
    }

    /** Reports nothing: for runs that show every value as it is, such as {@code --examples}. */
    static final Findings QUIET = new Findings() {
        @Override
        public void atStart(List<NonFinite.Finding> findings, List<double[]> firstRows) {
        }

        @Override
        public void later(NonFinite.Finding finding) {
        }
    };

    private final List<RowSink> sinks;
    private final Comparison comparison;
    private final Progress progress;
    private final Findings findings;
    private final NonFinite.Watch watch;
    private final List<NonFinite.Finding> atStart = new ArrayList<>();
    private final List<double[]> held = new ArrayList<>();
    private final int inputs;
    private boolean inputsFinite = true;
    private boolean released;
    private long samples;

    /**
     * Rows of {@code columns}, of which {@code watched} are watched and columns 1 to
     * {@code inputs} are the inputs; {@code comparison} may be null.
     */
    Delivery(List<String> columns, List<String> watched, List<RowSink> sinks, Comparison comparison,
            Progress progress, int inputs, Findings findings) {
        this.inputs = inputs;
        this.sinks = sinks;
        this.comparison = comparison;
        this.progress = progress;
        this.findings = findings;
        watch = new NonFinite.Watch(columns, watched, finding -> {
            if (!inputsFinite) {
                return;
            }
            if (released) {
                findings.later(finding);
            } else {
                atStart.add(finding);
            }
        });
    }

    long samples() {
        return samples;
    }

    @Override
    public void row(double[] row) {
        for (int i = 1; i <= inputs && inputsFinite; i++) {
            inputsFinite = Double.isFinite(row[i]);
        }
        watch.row(row);
        samples++;
        if (!released) {
            held.add(row.clone());
            if (held.size() == NonFinite.DRY_RUN_SAMPLES) {
                release(true);
            }
        } else {
            dispatch(row);
        }
        progress.update(samples);
    }

    /** The run is over: the rows still held go on, checked as after the first samples. */
    void end() {
        release(true);
        progress.finish(samples);
    }

    /** The block has failed: the rows held go on unchecked, so that the table shows them. */
    void failed() {
        release(false);
        progress.finish(samples);
    }

    private void release(boolean check) {
        if (released) {
            return;
        }
        if (check) {
            findings.atStart(List.copyOf(atStart), List.copyOf(held));
        }
        released = true;
        for (double[] row : held) {
            dispatch(row);
        }
        held.clear();
    }

    private void dispatch(double[] row) {
        for (RowSink sink : sinks) {
            sink.row(row);
        }
        if (comparison != null) {
            comparison.row(row);
        }
    }
}
