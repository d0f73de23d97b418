package kestrel.control;

import kestrel.blocks.Block;
import kestrel.drive.Trace;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import java.util.function.Function;

/**
 * Runs the cases of a {@link Grid} one after another in this process, one CSV row each: the
 * swept values, then the metrics ({@link StepMetrics#NAMES}), every value in
 * {@link StepMetrics#format}. A row is what the single run with those values gives, bit for bit,
 * whichever cases the process ran before: each case runs on new host objects, every run starts
 * its libraries afresh, and what no init call sets is put back to its load-time value first.
 */
public final class Sweep {
    private Sweep() {
    }

    /** What one case runs: the run with the swept values added to its settings. */
    public interface Case {
        Computed run(Map<String, Double> swept);

        /**
         * What the first {@link NonFinite#DRY_RUN_SAMPLES} samples of the case make non-finite in
         * {@code order}, which may be another than the run's, from a fresh start as the run has.
         */
        List<NonFinite.Finding> firstSamples(Map<String, Double> swept, ParameterOrder order);

        /** The names that the case can sweep, in the order a message lists them. */
        List<String> names();

        /** Refuses, with IllegalArgumentException, swept names that the case cannot set. */
        void check(List<String> names);
    }

    /**
     * What a case computed: its metrics, and what its first {@link NonFinite#DRY_RUN_SAMPLES}
     * samples made non-finite, which stops a single run.
     */
    public record Computed(StepMetrics.Result metrics, List<NonFinite.Finding> firstSamples) {
    }

    /** A case's values, its metrics and what its first samples made non-finite. */
    public record Outcome(long index, Map<String, Double> point, StepMetrics.Result metrics,
            List<NonFinite.Finding> firstSamples) {
        /** The CSV row: the swept values in the grid's order, then the metrics. */
        public String row() {
            StringBuilder row = new StringBuilder();
            for (double value : point.values()) {
                row.append(StepMetrics.format(value)).append(',');
            }
            for (double value : metrics.values()) {
                row.append(StepMetrics.format(value)).append(',');
            }
            return row.substring(0, row.length() - 1);
        }
    }

    /** The CSV header: the swept names, then the metrics. */
    public static String header(Grid grid) {
        List<String> columns = new ArrayList<>(grid.names());
        columns.addAll(StepMetrics.NAMES);
        return String.join(",", columns);
    }

    /** Runs the cases [from, to) of the grid in order, handing each outcome on as it is done. */
    public static void run(Grid grid, long from, long to, Case c, Consumer<Outcome> outcomes) {
        c.check(grid.names());
        for (long index = from; index < to; index++) {
            Map<String, Double> point = grid.point(index);
            Computed computed = c.run(point);
            outcomes.accept(new Outcome(index, point, computed.metrics(), computed.firstSamples()));
        }
    }

    /**
     * A closed loop of these blocks on the set point {@code r}. A swept name {@code controller.NAME}
     * or {@code plant.NAME} is the parameter of that role; a bare NAME is the controller's if it
     * has one of that name, else the plant's.
     */
    public static Case loop(Block<?> controller, Map<String, Double> controllerSettings, Block<?> plant,
            Map<String, Double> plantSettings, ParameterOrder order, double samplePeriod, double[] time, double[] r,
            double settlingBand) {
        return new Case() {
            @Override
            public Computed run(Map<String, Double> swept) {
                Loop loop = start(swept, order);
                List<String> columns = loop.columns();
                return compute(columns, columns.subList(2, columns.size()), rows -> loop.run(time, r, rows),
                        table -> loop.metrics(table, settlingBand));
            }

            @Override
            public List<NonFinite.Finding> firstSamples(Map<String, Double> swept, ParameterOrder order) {
                return start(swept, order).dryRun(NonFinite.DRY_RUN_SAMPLES, time, r);
            }

            /** The loop of the case, its libraries as a fresh process has them. */
            private Loop start(Map<String, Double> swept, ParameterOrder order) {
                Map<String, Double> cs = new HashMap<>(controllerSettings);
                Map<String, Double> ps = new HashMap<>(plantSettings);
                swept.forEach((name, value) -> (controllerSide(name) ? cs : ps).put(bare(name), value));
                Catalogue.restoreLoadValues(controller);
                Catalogue.restoreLoadValues(plant);
                return new Loop(controller, cs, plant, ps, order, samplePeriod, Trace.NONE);
            }

            @Override
            public List<String> names() {
                List<String> names = new ArrayList<>(controller.settableParameters());
                plant.settableParameters().stream().filter(name -> !names.contains(name)).forEach(names::add);
                controller.settableParameters().forEach(name -> names.add("controller." + name));
                plant.settableParameters().forEach(name -> names.add("plant." + name));
                return names;
            }

            @Override
            public void check(List<String> names) {
                names.forEach(this::controllerSide);
            }

            private boolean controllerSide(String name) {
                String bare = bare(name);
                boolean inController = Catalogue.has(controller, bare) && !name.startsWith("plant.");
                boolean inPlant = Catalogue.has(plant, bare) && !name.startsWith("controller.");
                if (!inController && !inPlant) {
                    throw new IllegalArgumentException("unknown parameter '" + name + "': the controller "
                            + controller.name() + " takes " + Catalogue.parameterNames(controller) + ", the plant " + plant.name()
                            + " takes " + Catalogue.parameterNames(plant));
                }
                return inController;
            }
        };
    }

    /** An open-loop run of one block on its inputs ({@code inputs[i]} the series of input i). */
    public static Case openLoop(Block<?> block, Map<String, Double> settings, ParameterOrder order, double samplePeriod,
            double[] time, double[][] inputs, double settlingBand) {
        return new Case() {
            @Override
            public Computed run(Map<String, Double> swept) {
                OpenLoop open = start(swept, order);
                List<String> watched = new ArrayList<>(block.outputs());
                watched.addAll(block.states());
                return compute(open.columns(), watched, rows -> open.run(time, inputs, rows),
                        table -> open.metrics(table, settlingBand));
            }

            @Override
            public List<NonFinite.Finding> firstSamples(Map<String, Double> swept, ParameterOrder order) {
                return start(swept, order).dryRun(NonFinite.DRY_RUN_SAMPLES, time, inputs);
            }

            /** The run of the case, its library as a fresh process has it. */
            private OpenLoop start(Map<String, Double> swept, ParameterOrder order) {
                Map<String, Double> all = new HashMap<>(settings);
                all.putAll(swept);
                Catalogue.restoreLoadValues(block);
                return new OpenLoop(block, all, order, samplePeriod, Trace.NONE);
            }

            @Override
            public List<String> names() {
                return block.settableParameters();
            }

            @Override
            public void check(List<String> names) {
                Catalogue.checkParameters(block, names);
            }
        };
    }

    /** The rows of {@code run} in a table, and the {@code watched} series its first samples made non-finite. */
    private static Computed compute(List<String> columns, List<String> watched, Consumer<Rows> run,
            Function<Table, StepMetrics.Result> metrics) {
        Table table = new Table(columns);
        List<NonFinite.Finding> first = new ArrayList<>();
        NonFinite.Watch watch = new NonFinite.Watch(columns, watched, first::add);
        run.accept(row -> {
            if (table.rows() < NonFinite.DRY_RUN_SAMPLES) {
                watch.row(row);
            }
            table.row(row);
        });
        return new Computed(metrics.apply(table), first);
    }

    private static String bare(String name) {
        for (String role : List.of("controller.", "plant.")) {
            if (name.startsWith(role)) {
                return name.substring(role.length());
            }
        }
        return name;
    }
}
