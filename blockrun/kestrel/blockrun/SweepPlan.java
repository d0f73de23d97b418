package kestrel.blockrun;

import kestrel.blocks.Block;
import kestrel.blocks.Parameter;
import kestrel.control.Grid;
import kestrel.control.ParameterOrder;
import kestrel.control.StepMetrics;
import kestrel.control.Sweep;

import java.io.PrintStream;
import java.util.Arrays;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

/**
 * What a sweep needs, derived from the command line and checked once: the grid of --sweep, the
 * run that each case makes (a block's, as {@link Plan} derives it, or a loop's, as
 * {@link LoopPlan} does), the cases of this process (the --shard's part, or a worker's), where
 * the rows go and how many workers compute them.
 */
final class SweepPlan {
    final Grid grid;
    final Sweep.Case sweepCase;
    /** The cases [from, to) that this process writes. */
    final long from;
    final long to;
    /** Whether this process is a worker, which prints its cases' rows alone. */
    final boolean worker;
    /** The CSV file, "-" for standard output. */
    final String outputFile;
    /** Null without --sweep-best. */
    final String best;
    /** The block, or "the loop", as a report of non-finite samples names it. */
    final String subject;
    final ParameterOrder order;
    /** Whether cases whose first samples are not finite are swept, not refused. */
    final boolean allowNonfinite;
    final int jobs;
    /** The command line, without any --sweep-cases, that the workers are started with. */
    final List<String> commandLine;
    /** The {@link SampleZero} warning of the block whose values are given or swept, or null. */
    final String sampleZero;

    private SweepPlan(Arguments a, Options options, PrintStream out, PrintStream err) {
        double band = a.settlingBand;
        LoopPlan loop = null;
        Plan plan = null;
        double[][] openLoopSeries = null;
        if (BlockRun.LOOP.equals(a.block)) {
            loop = LoopPlan.of(a, options, out, err);
            sweepCase = Sweep.loop(loop.controller, loop.controllerSettings, loop.plant, loop.plantSettings, loop.order,
                    loop.samplePeriod, loop.time, loop.r, band);
        } else {
            plan = Plan.of(a, options, out, err);
            double[][] series = series(plan.source, plan.block.inputs().size());
            openLoopSeries = series;
            sweepCase = Sweep.openLoop(plan.block, plan.settings, plan.order, plan.samplePeriod, series[0],
                    Arrays.copyOfRange(series, 1, series.length), band);
        }
        try {
            grid = Grid.parse(a.sweep);
        } catch (IllegalArgumentException e) {
            throw new UsageException("--sweep: " + e.getMessage());
        }
        for (String name : grid.names()) {
            if (!sweepCase.names().contains(name)) {
                throw new UsageException("--sweep: " + (loop != null
                        ? Suggestion.unknownPrefixed("parameter '" + name + "' of the loop", name, sweepCase.names())
                        : Plan.unknownParameter(plan.block, name, "--sweep")));
            }
        }
        if (a.sweepBest != null && !StepMetrics.NAMES.contains(a.sweepBest)) {
            throw new UsageException("--sweep-best: " + Suggestion.unknown("metric '" + a.sweepBest + "'", a.sweepBest,
                    StepMetrics.NAMES));
        }
        if (a.jobs < 0) {
            throw new UsageException("--jobs " + a.jobs + ": must be 1 or more");
        }
        if ("-".equals(a.inputFile)) {
            throw new UsageException("--input-file -: a sweep's workers read the input file each; give a file");
        }
        long[] range = {0, grid.size()};
        if (a.sweepCases != null) {
            String[] parts = a.sweepCases.split(":");
            range = new long[] {Long.parseLong(parts[0]), Long.parseLong(parts[1])};
        } else if (a.shard != null) {
            try {
                range = Grid.Shard.parse(a.shard).range(grid.size());
            } catch (IllegalArgumentException e) {
                throw new UsageException("--" + e.getMessage());
            }
        }
        from = range[0];
        to = range[1];
        worker = a.sweepCases != null;
        outputFile = a.outputFile != null ? a.outputFile : "-";
        best = a.sweepBest;
        subject = loop != null ? "the loop" : plan.block.name();
        order = a.parameterOrder;
        allowNonfinite = a.allowNonfinite;
        jobs = a.jobs > 0 ? a.jobs : Runtime.getRuntime().availableProcessors();
        commandLine = a.commandLine;
        sampleZero = loop != null ? loop.controllerAtSampleZero(given(loop.controllerSettings.keySet(), loop.controller))
                : SampleZero.warning(plan.block.name(), plan.block, given(plan.settings.keySet(), plan.block), order,
                        plan.block.inputs(), firstInputs(openLoopSeries), "start the input at 0");
    }

    /** The names given a value, by --set (or --controller-set) and by --sweep, for {@code block}. */
    private Set<String> given(Set<String> set, Block<?> block) {
        Set<String> names = new LinkedHashSet<>(set);
        for (String swept : grid.names()) {
            String bare = swept.startsWith("controller.") ? swept.substring("controller.".length()) : swept;
            Parameter<?> parameter = block.parameter(bare);
            if (!swept.startsWith("plant.") && parameter != null && parameter.hasSetter()) {
                names.add(bare);
            }
        }
        return names;
    }

    /** The inputs at sample 0 of an open-loop sweep's series (time first), or null. */
    private static double[] firstInputs(double[][] series) {
        if (series == null || series[0].length == 0) {
            return null;
        }
        double[] first = new double[series.length - 1];
        for (int i = 0; i < first.length; i++) {
            first[i] = series[1 + i][0];
        }
        return first;
    }

    static SweepPlan of(Arguments arguments, Options options, PrintStream out, PrintStream err) {
        return new SweepPlan(arguments, options, out, err);
    }

    /** The time and each input of every sample of the source, as columns. */
    static double[][] series(Source source, int inputs) {
        double[] t = new double[1];
        double[] in = new double[inputs];
        double[][] columns = new double[1 + inputs][1024];
        int n = 0;
        try {
            while (source.next(t, in)) {
                if (n == columns[0].length) {
                    for (int c = 0; c < columns.length; c++) {
                        columns[c] = Arrays.copyOf(columns[c], 2 * n);
                    }
                }
                columns[0][n] = t[0];
                for (int i = 0; i < inputs; i++) {
                    columns[1 + i][n] = in[i];
                }
                n++;
            }
        } finally {
            source.close();
        }
        for (int c = 0; c < columns.length; c++) {
            columns[c] = Arrays.copyOf(columns[c], n);
        }
        return columns;
    }
}
