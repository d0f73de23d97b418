package kestrel.control;

import kestrel.blocks.Block;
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
    private final Block<?> block;
    private final Map<String, Double> settings;
    private final ParameterOrder order;
    private final double samplePeriod;
    private final Trace trace;

    public OpenLoop(Block<?> block, Map<String, Double> settings, ParameterOrder order, double samplePeriod,
            Trace trace) {
        this.block = block;
        this.settings = Map.copyOf(settings);
        this.order = order;
        this.samplePeriod = samplePeriod;
        this.trace = trace;
    }

    public List<String> columns() {
        List<String> columns = new ArrayList<>();
        columns.add("time");
        columns.addAll(block.inputs());
        columns.addAll(block.outputs());
        columns.addAll(block.states());
        return columns;
    }

    /** Runs every sample of {@code time}; {@code inputs[i]} is the series of input i. */
    public void run(double[] time, double[][] inputs, Rows rows) {
        if (inputs.length != block.inputs().size()) {
            throw new IllegalArgumentException(block.name() + " takes " + block.inputs().size() + " inputs, not "
                    + inputs.length);
        }
        Sampler sampler = order.start(block, settings, samplePeriod, trace);
        double[] in = new double[inputs.length];
        double[] out = new double[block.outputs().size()];
        double[] states = new double[block.states().size()];
        double[] row = new double[1 + in.length + out.length + states.length];
        for (int k = 0; k < time.length; k++) {
            for (int i = 0; i < in.length; i++) {
                in[i] = inputs[i][k];
            }
            sampler.sample(time[k], in, out, states);
            row[0] = time[k];
            System.arraycopy(in, 0, row, 1, in.length);
            System.arraycopy(out, 0, row, 1 + in.length, out.length);
            System.arraycopy(states, 0, row, 1 + in.length + out.length, states.length);
            rows.row(row);
        }
        sampler.finish();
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
        double[] input = block.inputs().isEmpty() ? new double[run.rows()] : run.column(block.inputs().get(0));
        return StepMetrics.of(run.column("time"), input, run.column(block.outputs().get(0)), null, samplePeriod,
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
        List<String> watched = new ArrayList<>(block.outputs());
        watched.addAll(block.states());
        OpenLoop quiet = new OpenLoop(block, settings, order, samplePeriod, Trace.NONE);
        return NonFinite.collect(columns(), watched, rows -> quiet.run(Arrays.copyOf(time, n), first, rows));
    }
}
