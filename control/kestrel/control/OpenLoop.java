package kestrel.control;

import kestrel.drive.BlockKind;
import kestrel.drive.Trace;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;

/**
 * One block on its own, on given inputs: the run that each side of a {@link Loop} must agree
 * with. Rows: time, the inputs, the outputs, and the states that entered each call.
 */
public final class OpenLoop {
    private final BlockKind kind;
    private final Map<String, Double> settings;
    private final ParameterOrder order;
    private final double samplePeriod;
    private final Trace trace;

    public OpenLoop(BlockKind kind, Map<String, Double> settings, ParameterOrder order, double samplePeriod,
            Trace trace) {
        this.kind = kind;
        this.settings = Map.copyOf(settings);
        this.order = order;
        this.samplePeriod = samplePeriod;
        this.trace = trace;
    }

    public List<String> columns() {
        List<String> columns = new ArrayList<>();
        columns.add("time");
        columns.addAll(kind.inputs());
        columns.addAll(kind.outputs());
        columns.addAll(kind.states());
        return columns;
    }

    /** Runs every sample of {@code time}; {@code inputs[i]} is the series of input i. */
    public void run(double[] time, double[][] inputs, Rows rows) {
        if (inputs.length != kind.inputs().size()) {
            throw new IllegalArgumentException(kind.name() + " takes " + kind.inputs().size() + " inputs, not "
                    + inputs.length);
        }
        Sampler block = order.start(kind, settings, samplePeriod, trace);
        double[] in = new double[inputs.length];
        double[] out = new double[kind.outputs().size()];
        double[] states = new double[kind.states().size()];
        double[] row = new double[1 + in.length + out.length + states.length];
        for (int k = 0; k < time.length; k++) {
            for (int i = 0; i < in.length; i++) {
                in[i] = inputs[i][k];
            }
            block.sample(time[k], in, out, states);
            row[0] = time[k];
            System.arraycopy(in, 0, row, 1, in.length);
            System.arraycopy(out, 0, row, 1 + in.length, out.length);
            System.arraycopy(states, 0, row, 1 + in.length + out.length, states.length);
            rows.row(row);
        }
        block.finish();
    }

    /** The rows of a run, by column. */
    public Table run(double[] time, double[]... inputs) {
        Table table = new Table(columns());
        run(time, inputs, table);
        return table;
    }

    /**
     * The step-response metrics of a run: of the first output against the first input (all
     * zero for a block without inputs), with the error y∞ − y.
     */
    public StepMetrics.Result metrics(Table run, double settlingBand) {
        double[] input = kind.inputs().isEmpty() ? new double[run.rows()] : run.column(kind.inputs().get(0));
        return StepMetrics.of(run.column("time"), input, run.column(kind.outputs().get(0)), null, samplePeriod,
                settlingBand);
    }

    /**
     * Runs the first {@code samples} samples ({@link NonFinite#DRY_RUN_SAMPLES} before a run) on
     * new host objects and reports the outputs and states they made non-finite. A later run
     * starts the libraries afresh, as every run does (an init call, or init(true)), so the dry
     * run leaves nothing behind in them.
     */
    public List<NonFinite.Finding> dryRun(int samples, double[] time, double[]... inputs) {
        int n = Math.min(samples, time.length);
        double[][] first = Arrays.stream(inputs).map(input -> Arrays.copyOf(input, n)).toArray(double[][]::new);
        List<String> watched = new ArrayList<>(kind.outputs());
        watched.addAll(kind.states());
        OpenLoop quiet = new OpenLoop(kind, settings, order, samplePeriod, Trace.NONE);
        return NonFinite.collect(columns(), watched, rows -> quiet.run(Arrays.copyOf(time, n), first, rows));
    }
}
