package kestrel.control;

import kestrel.blocks.Block;
import kestrel.drive.Trace;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;

/**
 * A unity-feedback loop: a user-code controller with one input and one output, and a plant,
 * any block with one input and one output.
 *
 * <pre>
 *   r ──►(+)── e ──► controller ── u ──► plant ──┬──► y
 *         ▲ −                                    │
 *         └────────────── z⁻¹ ◄──────────────────┘
 * </pre>
 *
 * Sample k, at time t[k], with y[−1] = 0:
 * <pre>
 *   e[k] = r[k] − y[k−1],   u[k] = controller_k(e[k]),   y[k] = plant_k(u[k])
 * </pre>
 * The one-sample delay sits in the feedback path, because neither family can give the plant's
 * output of sample k before it is handed that sample's input: a model's {@code step()} forms the
 * output and advances the state in one call, and a user-code block's {@code ucbHook} returns its
 * output and next states together. The controller (threeterm passes Kp·e straight through)
 * must therefore see the output of the sample before. The plant's output before its first
 * sample is taken as 0 and is never read from the library, where it could be an earlier run's
 * ({@code recur} keeps its last output over {@code init(true)}).
 *
 * <p>Each block gets exactly the calls of an {@link OpenLoop} run on the loop's column of its
 * input, in the same order, with the same time and sample period, so each side reproduces the
 * loop bit for bit when run alone. Rows: {@code time, r, e, u, y}, then the states that entered
 * each call of the controller, then the plant's, each named after its role ({@code
 * controller.x0}).
 *
 * <p>Example, threeterm as a PI controller around runsum, a unit step of r at the second sample:
 * <pre>{@code
 * Loop loop = new Loop(Blocks.named("threeterm"), Map.of("Kp", 0.5, "Ki", 1.0, "Kd", 0.0),
 *         Blocks.named("runsum"), Map.of(), ParameterOrder.HOST, 0.1, Trace.NONE);
 * Table run = loop.run(time, setPoint);
 * StepMetrics.Result metrics = loop.metrics(run, StepMetrics.DEFAULT_SETTLING_BAND);
 * }</pre>
 */
public final class Loop {
    private final Block<?> controller;
    private final Map<String, Double> controllerSettings;
    private final Block<?> plant;
    private final Map<String, Double> plantSettings;
    private final ParameterOrder order;
    private final double samplePeriod;
    private final Trace trace;

    public Loop(Block<?> controller, Map<String, Double> controllerSettings, Block<?> plant,
            Map<String, Double> plantSettings, ParameterOrder order, double samplePeriod, Trace trace) {
        if (!controller.isUserCode() || controller.inputs().size() != 1 || controller.outputs().size() != 1) {
            throw new IllegalArgumentException("a loop's controller is a user-code block with one input and one output, "
                    + "which " + controller.name() + " is not");
        }
        if (plant.inputs().size() != 1 || plant.outputs().size() != 1) {
            throw new IllegalArgumentException("a loop's plant is a block with one input and one output, which "
                    + plant.name() + " is not");
        }
        this.controller = controller;
        this.controllerSettings = Map.copyOf(controllerSettings);
        this.plant = plant;
        this.plantSettings = Map.copyOf(plantSettings);
        this.order = order;
        this.samplePeriod = samplePeriod;
        this.trace = trace;
    }

    public List<String> columns() {
        List<String> columns = new ArrayList<>(List.of("time", "r", "e", "u", "y"));
        controller.states().forEach(state -> columns.add("controller." + state));
        plant.states().forEach(state -> columns.add("plant." + state));
        return columns;
    }

    /** Runs the loop over every sample of {@code time}, the set point {@code r}. */
    public void run(double[] time, double[] r, Rows rows) {
        if (r.length != time.length) {
            throw new IllegalArgumentException("the set point has " + r.length + " samples, the time " + time.length);
        }
        Sampler c = order.start(controller, controllerSettings, samplePeriod, trace);
        Sampler p = order.start(plant, plantSettings, samplePeriod, trace);
        double[] in = new double[1];
        double[] out = new double[1];
        double[] cStates = new double[controller.states().size()];
        double[] pStates = new double[plant.states().size()];
        double[] row = new double[5 + cStates.length + pStates.length];
        double y = 0.0;
        for (int k = 0; k < time.length; k++) {
            double e = r[k] - y;
            in[0] = e;
            c.sample(time[k], in, out, cStates);
            double u = out[0];
            in[0] = u;
            p.sample(time[k], in, out, pStates);
            y = out[0];
            row[0] = time[k];
            row[1] = r[k];
            row[2] = e;
            row[3] = u;
            row[4] = y;
            System.arraycopy(cStates, 0, row, 5, cStates.length);
            System.arraycopy(pStates, 0, row, 5 + cStates.length, pStates.length);
            rows.row(row);
        }
        c.finish();
        p.finish();
    }

    /** The rows of a run, by column. */
    public Table run(double[] time, double[] r) {
        Table table = new Table(columns());
        run(time, r, table);
        return table;
    }

    /** The step-response metrics of a run of this loop: of y against r, with the loop's e. */
    public StepMetrics.Result metrics(Table run, double settlingBand) {
        return StepMetrics.of(run.column("time"), run.column("r"), run.column("y"), run.column("e"), samplePeriod,
                settlingBand);
    }

    /**
     * Runs the first {@code samples} samples ({@link NonFinite#DRY_RUN_SAMPLES} before a run) on
     * new host objects and reports the series (e, u, y and the states) they made non-finite. A
     * later run starts the libraries afresh, as every run does, so the dry run leaves nothing
     * behind in them.
     */
    public List<NonFinite.Finding> dryRun(int samples, double[] time, double[] r) {
        int n = Math.min(samples, time.length);
        List<String> columns = columns();
        Loop quiet = new Loop(controller, controllerSettings, plant, plantSettings, order, samplePeriod, Trace.NONE);
        return NonFinite.collect(columns, columns.subList(2, columns.size()),
                rows -> quiet.run(Arrays.copyOf(time, n), Arrays.copyOf(r, n), rows));
    }
}
