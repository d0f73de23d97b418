package kestrel.blockrun;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.Parameter;
import kestrel.control.OpenLoop;
import kestrel.control.ParameterOrder;
import kestrel.drive.Trace;

import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.io.IOException;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What a run needs, derived from the command line and checked once: the block and its --set
 * values, the source of its samples, the sinks of its rows and the comparison. Every file is
 * opened here, so that a path that cannot be read or written fails before the run; nothing after
 * this looks at an option again.
 */
final class Plan {
    final Block<?> block;
    /** The --set values, each parameter once (the last value given), in the order first given. */
    final Map<String, Double> settings;
    /** realInfo[1] of a user-code block; NaN where the block takes none. */
    final double samplePeriod;
    final Source source;
    /** The result, the plot, the metrics and the comparison. */
    final Outputs outputs;
    final boolean trace;
    /** When the --set values reach the block. */
    final ParameterOrder order;
    /** Whether a run whose first samples are not finite goes on. */
    final boolean allowNonfinite;
    /** What drove the block, for the plot's title. */
    final String drive;
    /** The warning that sample 0 runs with the defaults on an input not 0 ({@link SampleZero}), or null. */
    final String sampleZero;

    private Plan(Arguments a, Options options, PrintStream out, PrintStream err) {
        if (a.block == null) {
            throw new UsageException("missing BLOCK: one of " + String.join(", ", Blocks.names())
                    + " (or --examples, or --help)");
        }
        if (!Blocks.names().contains(a.block)) {
            throw new UsageException(unknownBlock(a.block));
        }
        block = Blocks.named(a.block);
        LoopPlan.refuseLoopOptions(a, options);
        Map<String, String> map = map(a.map);
        settings = parameters(block, a.settings);
        options.checkCombinations();
        check(block, a, map);
        SignalReader.Format format = new SignalReader.Format(separator(a.delimiter), comment(a.comment, a.delimiter),
                err);
        trace = a.trace;
        order = a.parameterOrder;
        allowNonfinite = a.allowNonfinite;
        drive = a.inputFile != null ? "input " + (a.inputFile.equals("-") ? "from standard input" : a.inputFile)
                : block.inputs().isEmpty() ? "no inputs"
                : a.stimulus != null ? "stimulus " + a.stimulus : "the worked example's inputs";

        if (a.inputFile != null) {
            Source.File file = new Source.File(a.inputFile, block, map, format, a.timeColumn);
            source = file;
            samplePeriod = a.stepSize != null ? file.stepSize(a.stepSize)
                    : block.isUserCode() ? file.periodFromSpacing() : Double.NaN;
        } else {
            Decimal step = a.stepSize != null ? a.stepSize : Decimal.parse(block.exampleStepText());
            Decimal start = a.startTime != null ? a.startTime : Decimal.parse(block.exampleStartText());
            Decimal stop = a.stopTime != null ? a.stopTime : start.add(step.multiply(block.exampleSamples() - 1L));
            Stimulus stimulus = a.stimulus != null ? Stimulus.shape(a.stimulus, a.amplitude, a.period)
                    : (k, sinceStart, u) -> block.exampleInputs(sinceStart, u);
            source = new Source.Grid(start, step, samples(start, stop, step), stimulus);
            samplePeriod = step.doubleValue();
        }

        sampleZero = SampleZero.warning(block.name(), block, settings.keySet(), order, block.inputs(),
                source.firstInputs(block.inputs().size()), "start the input at 0");
        List<String> columns = block.columns();
        double band = a.settlingBand;
        try {
            outputs = new Outputs(a, columns,
                    () -> new Plotter(a.plot, a.plotSize, a.plotStyle, columns, block.inputs(), block.outputs(),
                            block.states(), a.plotSignals, a.plotWindow, err),
                    () -> new Comparison(a.compare, block.outputs(), 1 + block.inputs().size(), a.absTol, a.relTol,
                            a.ulpTol, format),
                    rows -> new OpenLoop(block, settings, order, samplePeriod, Trace.NONE).metrics(rows, band),
                    out, err);
        } catch (RuntimeException e) {
            source.close();
            throw e;
        }
    }

    /** The plan of the parsed command line {@code arguments}, whose combinations {@code options} checks. */
    static Plan of(Arguments arguments, Options options, PrintStream out, PrintStream err) {
        return new Plan(arguments, options, out, err);
    }

    /** Leaves every file as it was before the run, and closes what was read. */
    void abandon() {
        outputs.abandon();
        source.close();
    }

    /** The --map entries as input to column, each input once. */
    static Map<String, String> map(List<Options.Assignment> mappings) {
        Map<String, String> map = new LinkedHashMap<>();
        for (Options.Assignment mapping : mappings) {
            String earlier = map.putIfAbsent(mapping.name(), mapping.value());
            if (earlier != null) {
                throw new UsageException("--map " + mapping.name() + "=" + mapping.value() + ": " + mapping.name()
                        + " is taken from column " + earlier + " already (--map " + mapping.name() + "=" + earlier
                        + "); map each input once");
            }
        }
        return map;
    }

    /** "unknown block 'x'", then the closest name, or the list of them when none is close. */
    static String unknownBlock(String name) {
        return Suggestion.unknown("block '" + name + "'", name, Blocks.names());
    }

    /** The --set values, checked against the names the block's setters or its object reach. */
    private static Map<String, Double> parameters(Block<?> block, List<Options.Assignment> settings) {
        return parameters(block, settings, "--set");
    }

    /** The values of {@code option}, such as --controller-set, for {@code block}. */
    static Map<String, Double> parameters(Block<?> block, List<Options.Assignment> settings, String option) {
        Map<String, Double> values = new LinkedHashMap<>();
        for (Options.Assignment setting : settings) {
            String name = setting.name();
            Parameter<?> parameter = block.parameter(name);
            if (parameter == null || !parameter.hasSetter()) {
                throw new UsageException(unknownParameter(block, name, option));
            }
            try {
                values.put(name, Numbers.parse(setting.value()));
            } catch (Numbers.OutOfRange e) {
                throw new UsageException(option + " " + name + "=" + setting.value() + ": " + e.getMessage());
            } catch (NumberFormatException e) {
                throw new UsageException(option + " " + name + "=" + setting.value() + ": '" + setting.value()
                        + "' is not a number");
            }
        }
        return values;
    }

    /** "unknown parameter 'x' for BLOCK", then the closest name, or the block's names when none is close. */
    static String unknownParameter(Block<?> block, String name, String option) {
        return block.settableParameters().isEmpty() ? block.name() + " has no parameters to " + option
                : Suggestion.unknown("parameter '" + name + "' for " + block.name(), name, block.settableParameters());
    }

    /** The values that the options' types allow but the run does not, and the files read and written. */
    private static void check(Block<?> block, Arguments a, Map<String, String> map) {
        if ("-".equals(a.inputFile) && "-".equals(a.compare)) {
            throw new UsageException("--input-file - and --compare - cannot both read standard input");
        }
        Outputs.check(a);
        if (a.stimulus != null && block.inputs().isEmpty()) {
            throw new UsageException(block.name() + " has no inputs, so --stimulus has nothing to drive");
        }
        if (!Double.isFinite(a.amplitude)) {
            throw new UsageException("--amplitude " + a.amplitude + ": must be a finite number");
        }
        if (!(a.period > 0 && Double.isFinite(a.period))) {
            throw new UsageException("--period " + a.period + ": must be a finite number above 0");
        }
        if (a.stepSize != null && a.stepSize.signum() <= 0) {
            throw new UsageException("--step-size " + a.stepSize.toPlainString() + ": must be above 0");
        }
        if (!(a.absTol >= 0)) {
            throw new UsageException("--abs-tol " + a.absTol + ": must be 0 or more");
        }
        if (!(a.relTol >= 0)) {
            throw new UsageException("--rel-tol " + a.relTol + ": must be 0 or more");
        }
        if (a.timeColumn != null && a.timeColumn.isBlank()) {
            throw new UsageException("--time-column: no column named");
        }
        for (Map.Entry<String, String> entry : map.entrySet()) {
            String option = "--map " + entry.getKey() + "=" + entry.getValue();
            if (entry.getKey().equals("time")) {
                throw new UsageException(option + ": the time is no input; give --time-column " + entry.getValue());
            }
            if (!block.inputs().contains(entry.getKey())) {
                throw new UsageException(block.inputs().isEmpty() ? block.name() + " has no inputs to --map"
                        : option + ": " + block.name() + " has no input '" + entry.getKey() + "': use "
                                + String.join(", ", block.inputs()));
            }
            if (entry.getValue().isBlank()) {
                throw new UsageException(option + ": no column named");
            }
        }
        if (a.ulpTol < 0) {
            throw new UsageException("--ulp-tol " + a.ulpTol + ": must be 0 or more");
        }
    }

    static boolean sameFile(String a, String b) {
        try {
            Path pa = Path.of(a);
            Path pb = Path.of(b);
            return pa.toAbsolutePath().normalize().equals(pb.toAbsolutePath().normalize())
                    || (Files.exists(pa) && Files.exists(pb) && Files.isSameFile(pa, pb));
        } catch (IOException | InvalidPathException e) {
            return false;
        }
    }

    /** The --delimiter as the character it names. */
    static char separator(String delimiter) {
        if (delimiter.equals(",")) {
            return ',';
        }
        if (delimiter.equals(";")) {
            return ';';
        }
        if (delimiter.equals("\t") || delimiter.equalsIgnoreCase("tab")) {
            return '\t';
        }
        throw new UsageException("--delimiter '" + delimiter + "': use ',', ';' or tab");
    }

    /** The --comment as the character it names, or none for ''. */
    static int comment(String comment, String delimiter) {
        if (comment.isEmpty()) {
            return CsvReader.NO_COMMENT;
        }
        char c = comment.charAt(0);
        if (comment.length() > 1 || c <= ' ' || c > '~' || c == '"' || "0123456789+-.".indexOf(c) >= 0
                || c == separator(delimiter)) {
            throw new UsageException("--comment '" + comment + "': use one character that no header or number"
                    + " starts with, such as '#', or '' for none");
        }
        return c;
    }

    /** The number of grid points from start to stop, which must be a whole number of steps apart. */
    static long samples(Decimal start, Decimal stop, Decimal step) {
        String grid = "--start-time " + start.toPlainString() + ", --stop-time " + stop.toPlainString()
                + ", --step-size " + step.toPlainString();
        if (stop.compareTo(start) < 0) {
            throw new UsageException(grid + ": the stop time lies before the start time");
        }
        Decimal steps = stop.subtract(start).wholeQuotient(step);
        if (steps == null) {
            throw new UsageException(grid + ": the stop time is not a whole number of steps after the start time");
        }
        Decimal count = steps.add(Decimal.of(1));
        if (count.compareTo(Decimal.of(1_000_000_000_000L)) > 0) {
            throw new UsageException(grid + ": " + count.toPlainString() + " samples is too many");
        }
        return count.longValueExact();
    }
}
