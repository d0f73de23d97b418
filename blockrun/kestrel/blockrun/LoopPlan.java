package kestrel.blockrun;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.control.Loop;
import kestrel.control.NonFinite;
import kestrel.control.ParameterOrder;
import kestrel.drive.Trace;

import java.io.PrintStream;
import java.util.ArrayList;
import java.util.Collection;
import java.util.List;
import java.util.Map;

/**
 * What {@code blockrun loop} needs, derived from the command line and checked once: the
 * controller and the plant with their values, the set point r over the whole run, and the outputs
 * of the loop's rows (time, r, e, u, y, then each block's states by role). Each side of the loop
 * gets the calls that the open-loop runner would make on its input column, in the same order.
 */
final class LoopPlan {
    /** The set point's grid without --stop-time: this many steps from the start. */
    static final int DEFAULT_STEPS = 100;

    final Block<?> controller;
    final Block<?> plant;
    final Map<String, Double> controllerSettings;
    final Map<String, Double> plantSettings;
    final ParameterOrder order;
    final boolean allowNonfinite;
    final double samplePeriod;
    final double[] time;
    final double[] r;
    final Loop loop;
    /** The result, the plot and the metrics; a loop compares nothing. */
    final Outputs outputs;
    /** The warning that the controller's sample 0 runs with its defaults on an e not 0 ({@link SampleZero}), or null. */
    final String sampleZero;

    private LoopPlan(Arguments a, Options options, PrintStream out, PrintStream err) {
        if (a.controller == null || a.plant == null) {
            throw new UsageException("blockrun loop needs --controller BLOCK and --plant BLOCK");
        }
        controller = block(a.controller, "--controller");
        plant = block(a.plant, "--plant");
        options.checkCombinations();
        if (!a.settings.isEmpty()) {
            throw new UsageException("--set: a loop has two blocks; use --controller-set or --plant-set");
        }
        if (a.compare != null) {
            throw new UsageException("--compare: blockrun loop compares nothing; compare each side on its own");
        }
        controllerSettings = Plan.parameters(controller, a.controllerSettings, "--controller-set");
        plantSettings = Plan.parameters(plant, a.plantSettings, "--plant-set");
        order = a.parameterOrder;
        allowNonfinite = a.allowNonfinite;
        Outputs.check(a);

        Source source;
        if (a.inputFile != null) {
            SignalReader.Format format = new SignalReader.Format(Plan.separator(a.delimiter),
                    Plan.comment(a.comment, a.delimiter), err);
            Map<String, String> map = Plan.map(a.map);
            for (String input : map.keySet()) {
                if (!input.equals("r")) {
                    throw new UsageException("--map " + input + "=" + map.get(input) + ": a loop's input is r");
                }
            }
            Source.File file = new Source.File(a.inputFile, "the loop", List.of("r"), map, format, a.timeColumn);
            source = file;
            samplePeriod = a.stepSize != null ? file.stepSize(a.stepSize) : file.periodFromSpacing();
        } else {
            Decimal step = a.stepSize != null ? a.stepSize : Decimal.parse(controller.exampleStepText());
            Decimal start = a.startTime != null ? a.startTime : Decimal.parse(controller.exampleStartText());
            Decimal stop = a.stopTime != null ? a.stopTime : start.add(step.multiply(DEFAULT_STEPS));
            source = new Source.Grid(start, step, Plan.samples(start, stop, step),
                    Stimulus.shape(a.stimulus != null ? a.stimulus : "step", a.amplitude, a.period));
            samplePeriod = step.doubleValue();
        }
        double[][] series = SweepPlan.series(source, 1);
        time = series[0];
        r = series[1];
        sampleZero = controllerAtSampleZero(controllerSettings.keySet());
        try {
            loop = new Loop(controller, controllerSettings, plant, plantSettings, order, samplePeriod,
                    new Trace(a.trace ? err : null));
        } catch (IllegalArgumentException e) {
            throw new UsageException(e.getMessage());
        }

        List<String> columns = loop.columns();
        double band = a.settlingBand;
        outputs = new Outputs(a, columns,
                () -> new Plotter(a.plot, a.plotSize, a.plotStyle, columns, List.of("set point", "control signal",
                        "output"), List.of(List.of("r"), List.of("u"), List.of("y")), a.plotSignals, a.plotWindow,
                        err),
                null, rows -> loop.metrics(rows, band), out, err);
    }

    /** The controller's {@link SampleZero} warning with values given for {@code given}: its e at sample 0 is r's. */
    String controllerAtSampleZero(Collection<String> given) {
        return SampleZero.warning("the controller " + controller.name(), controller, given, order, List.of("e"),
                r.length > 0 ? new double[] {r[0]} : null, "start the set point r at 0");
    }

    static LoopPlan of(Arguments arguments, Options options, PrintStream out, PrintStream err) {
        return new LoopPlan(arguments, options, out, err);
    }

    /** Refuses the loop's own options on a run of one block. */
    static void refuseLoopOptions(Arguments a, Options options) {
        if (a.controller != null || a.plant != null || !a.controllerSettings.isEmpty() || !a.plantSettings.isEmpty()) {
            throw new UsageException("--controller, --plant, --controller-set and --plant-set need BLOCK loop:"
                    + " blockrun loop --controller BLOCK --plant BLOCK");
        }
    }

    private static Block<?> block(String name, String option) {
        if (!Blocks.names().contains(name)) {
            throw new UsageException(option + ": " + Plan.unknownBlock(name));
        }
        return Blocks.named(name);
    }

    /** What the first samples of the other order make non-finite, from the same set point. */
    List<NonFinite.Finding> otherOrder(List<double[]> first) {
        ParameterOrder other = order == ParameterOrder.HOST ? ParameterOrder.INIT : ParameterOrder.HOST;
        if (controllerSettings.isEmpty() && (plantSettings.isEmpty() || !plant.isUserCode())) {
            return null;
        }
        double[] t = first.stream().mapToDouble(row -> row[0]).toArray();
        double[] setPoint = first.stream().mapToDouble(row -> row[1]).toArray();
        return new Loop(controller, controllerSettings, plant, plantSettings, other, samplePeriod, Trace.NONE)
                .dryRun(first.size(), t, setPoint);
    }

    /** The title of the plot. */
    String title() {
        return "loop: " + controller.name() + " " + values(controllerSettings) + " controlling " + plant.name() + " "
                + values(plantSettings);
    }

    private static String values(Map<String, Double> settings) {
        List<String> values = new ArrayList<>();
        settings.forEach((name, value) -> values.add(name + " = " + value));
        return "(" + (values.isEmpty() ? "defaults" : String.join(", ", values)) + ")";
    }

}
