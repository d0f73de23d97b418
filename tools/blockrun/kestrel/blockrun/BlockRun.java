package kestrel.blockrun;

import picocli.CommandLine;
import picocli.CommandLine.Command;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;

import java.io.PrintStream;
import java.math.BigDecimal;
import java.math.BigInteger;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;

/** blockrun: runs one block on a signal, writes or shows the result, plots it, compares it. */
@Command(name = "blockrun", mixinStandardHelpOptions = true, versionProvider = BlockRun.Version.class,
        sortOptions = false, usageHelpAutoWidth = true, abbreviateSynopsis = true,
        description = "Runs a Kestrel block on a signal, one sample at a time, through the block's native"
                + " library in this JVM, and shows the result as a table, writes it as CSV, plots it or"
                + " compares it with a reference.",
        footer = {
            "%nSignals: inputs u (lagdiff: u0, u1; slopeacc: none), output y, states x (threeterm: x0, x1).",
            "Parameters for --set: threeterm Kp, Ki, Kd; halfstep slope; slopeacc startTime; scaler and"
                    + " runsum gain, initGain.",
            "Exit status: 0 done; 1 the block reported an error, or the comparison failed; 2 bad usage or"
                    + " input.",
        })
public final class BlockRun implements Callable<Integer> {
    @Parameters(index = "0", arity = "0..1", paramLabel = "BLOCK", completionCandidates = BlockNames.class,
            description = "threeterm, halfstep, slopeacc, lagdiff, scaler, runsum or recur")
    String blockName;

    /** The block names, for the shell completion that picocli generates from these annotations. */
    static final class BlockNames implements Iterable<String> {
        @Override
        public java.util.Iterator<String> iterator() {
            return Block.names().iterator();
        }
    }

    @Option(names = "--input-file", paramLabel = "FILE",
            description = "CSV input: time, then one column per input ('-' for standard input)")
    String inputFile;

    @Option(names = "--output-file", paramLabel = "FILE",
            description = "write the result as CSV ('-' for standard output); without it, a table goes to"
                    + " standard output")
    String outputFile;

    @Option(names = "--start-time", paramLabel = "T", converter = Decimal.class,
            description = "first time of the grid (default 0; slopeacc 19, as in its worked example)")
    BigDecimal startTime;

    @Option(names = "--stop-time", paramLabel = "T", converter = Decimal.class,
            description = "last time of the grid (default: as many samples as the worked example)")
    BigDecimal stopTime;

    @Option(names = "--step-size", paramLabel = "T", converter = Decimal.class,
            description = "sample period, realInfo[1] of the user-code blocks, and the grid's spacing"
                    + " (default: the worked example's; with --input-file, the spacing of its times)")
    BigDecimal stepSize;

    @Option(names = "--stimulus", paramLabel = "SHAPE",
            description = "step, ramp or sine on the first input, the others 0 (default: the inputs of the"
                    + " block's worked example, held beyond it)")
    String stimulus;

    @Option(names = "--amplitude", paramLabel = "A", description = "height of the stimulus (default 1)")
    Double amplitude;

    @Option(names = "--period", paramLabel = "P",
            description = "period of the sine, time the ramp takes to rise by A (default 1)")
    Double period;

    @Option(names = "--set", paramLabel = "NAME=VALUE",
            description = "set a parameter from the first sample on; repeatable")
    Map<String, String> settings = new LinkedHashMap<>();

    @Option(names = "--plot", paramLabel = "FILE", description = "plot the inputs and outputs into FILE.png or FILE.svg")
    String plot;

    @Option(names = "--plot-size", paramLabel = "WxH", description = "size of the plot in pixels (default 1000x600)")
    String plotSize;

    @Option(names = "--compare", paramLabel = "FILE",
            description = "compare each output with the same column of this reference CSV")
    String compare;

    @Option(names = "--abs-tol", paramLabel = "X", description = "absolute tolerance of --compare (default 0)")
    Double absTol;

    @Option(names = "--ulp-tol", paramLabel = "N", description = "tolerance of --compare in ULPs (default 0)")
    Long ulpTol;

    @Option(names = "--trace", description = "print every native call to standard error")
    boolean trace;

    @Option(names = "--examples", description = "run every block through its worked example and print the tables")
    boolean examples;

    private final PrintStream out;
    private final PrintStream err;

    BlockRun(PrintStream out, PrintStream err) {
        this.out = out;
        this.err = err;
    }

    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the command line and returns the exit status. */
    static int run(String[] args, PrintStream out, PrintStream err) {
        CommandLine command = new CommandLine(new BlockRun(out, err));
        command.setOut(new java.io.PrintWriter(out, true));
        command.setErr(new java.io.PrintWriter(err, true));
        command.setParameterExceptionHandler((e, arguments) -> {
            err.println("blockrun: " + oneLine(e.getMessage()) + " (see blockrun --help)");
            return 2;
        });
        return command.execute(args);
    }

    private static String oneLine(String message) {
        return message == null ? "" : message.strip().replaceAll("\\s*\\R\\s*", "; ");
    }

    @Override
    public Integer call() {
        try {
            return examples ? examples() : runBlock();
        } catch (UsageException e) {
            err.println("blockrun: " + oneLine(e.getMessage()));
            return 2;
        } catch (BlockFailure e) {
            err.println("blockrun: " + oneLine(e.getMessage()));
            return 1;
        } catch (UnsatisfiedLinkError e) {
            err.println("blockrun: cannot load the block's library from " + System.getProperty("java.library.path")
                    + ": " + oneLine(e.getMessage()));
            return 2;
        } catch (RuntimeException | LinkageError e) {
            err.println("blockrun: internal error: " + oneLine(e.toString()));
            return 2;
        }
    }

    private int examples() {
        if (blockName != null || inputFile != null || outputFile != null || startTime != null
                || stopTime != null || stepSize != null || stimulus != null || amplitude != null
                || period != null || !settings.isEmpty() || plot != null || plotSize != null
                || compare != null || absTol != null || ulpTol != null || trace) {
            throw new UsageException("--examples takes no BLOCK and no other option");
        }
        Examples.run(out);
        return 0;
    }

    private int runBlock() {
        if (blockName == null) {
            throw new UsageException("missing BLOCK: one of " + String.join(", ", Block.names())
                    + " (or --examples, or --help)");
        }
        Block block = Block.named(blockName);
        Map<String, Double> values = parameters(block);
        checkOptions(block);

        List<String> columns = block.columns();
        Source source;
        double samplePeriod;
        if (inputFile != null) {
            Source.File file = new Source.File(inputFile, block);
            source = file;
            samplePeriod = stepSize != null ? stepSize.doubleValue()
                    : block.userCode ? file.periodFromSpacing() : Double.NaN;
        } else {
            BigDecimal step = stepSize != null ? stepSize : block.exampleStep;
            BigDecimal start = startTime != null ? startTime : block.exampleStart;
            BigDecimal stop = stopTime != null ? stopTime
                    : start.add(step.multiply(BigDecimal.valueOf(block.exampleSamples - 1L)));
            source = new Source.Grid(start, step, samples(start, stop, step), stimulus(block));
            samplePeriod = step.doubleValue();
        }

        List<RowSink> sinks = new ArrayList<>();
        RowSink result = outputFile != null ? new CsvWriter(outputFile, columns) : new TableWriter(out, columns);
        sinks.add(result);
        Plotter plotter = null;
        if (plot != null) {
            List<String> series = new ArrayList<>(block.inputs);
            series.addAll(block.outputs);
            plotter = new Plotter(plot, plotSize != null ? plotSize : "1000x600", columns, series, block.inputs.size());
            sinks.add(plotter);
        }
        Comparison comparison = null;
        if (compare != null) {
            comparison = new Comparison(compare, block.outputs, 1 + block.inputs.size(),
                    absTol != null ? absTol : 0.0, ulpTol != null ? ulpTol : 0L);
        }

        Trace calls = new Trace(trace ? err : null);
        Driver driver = block.driver(calls);
        Progress progress = new Progress(Boolean.getBoolean("blockrun.progress") ? err : null,
                source.total(), source::fraction);
        double[] time = new double[1];
        double[] inputs = new double[block.inputs.size()];
        double[] outputs = new double[block.outputs.size()];
        double[] states = new double[block.states.size()];
        double[] row = new double[columns.size()];
        long k = 0;
        boolean completed = false;
        try {
            driver.start(values, samplePeriod);
            while (source.next(time, inputs)) {
                driver.sample(k, time[0], inputs, outputs, states);
                row[0] = time[0];
                System.arraycopy(inputs, 0, row, 1, inputs.length);
                System.arraycopy(outputs, 0, row, 1 + inputs.length, outputs.length);
                System.arraycopy(states, 0, row, 1 + inputs.length + outputs.length, states.length);
                for (RowSink sink : sinks) {
                    sink.row(row);
                }
                if (comparison != null) {
                    comparison.row(row);
                }
                k++;
                progress.update(k);
            }
            progress.finish();
            driver.finish();
            completed = true;
        } catch (BlockFailure e) {
            // Show what ran up to the failing sample; the plot and the comparison are left out.
            progress.finish();
            result.finish();
            throw e;
        } finally {
            source.close();
            if (comparison != null && !completed) {
                comparison.close();
            }
        }
        if (plotter != null) {
            String given = inputFile != null ? "input " + (inputFile.equals("-") ? "from standard input" : inputFile)
                    : block.inputs.isEmpty() ? "no inputs"
                    : stimulus != null ? "stimulus " + stimulus : "the worked example's inputs";
            plotter.title(block.name + ": " + driver.parameters(),
                    block.javaClass + ", " + block.summary + "; " + given + ", " + k + " samples");
        }
        for (RowSink sink : sinks) {
            sink.finish();
        }
        if (comparison != null) {
            comparison.finish();
            // Standard output may be carrying the CSV; the verdict must not end up inside it.
            return comparison.report("-".equals(outputFile) ? err : out) ? 0 : 1;
        }
        return 0;
    }

    /** The --set values, checked against the names the block's setters or its object reach. */
    private Map<String, Double> parameters(Block block) {
        Map<String, Double> values = new LinkedHashMap<>();
        for (Map.Entry<String, String> setting : settings.entrySet()) {
            String name = setting.getKey();
            if (!block.parameters.contains(name)) {
                throw new UsageException(block.parameters.isEmpty()
                        ? block.name + " has no parameters to --set"
                        : "unknown parameter '" + name + "' for " + block.name + ": use "
                                + String.join(", ", block.parameters));
            }
            try {
                values.put(name, Numbers.parse(setting.getValue()));
            } catch (NumberFormatException e) {
                throw new UsageException("--set " + name + "=" + setting.getValue() + ": '" + setting.getValue()
                        + "' is not a number");
            }
        }
        return values;
    }

    private void checkOptions(Block block) {
        if (inputFile != null) {
            for (Object[] option : new Object[][] {{"--start-time", startTime}, {"--stop-time", stopTime},
                    {"--stimulus", stimulus}, {"--amplitude", amplitude}, {"--period", period}}) {
                if (option[1] != null) {
                    throw new UsageException(option[0] + " cannot be used with --input-file: the file gives the"
                            + " times and the inputs");
                }
            }
        }
        if ("-".equals(inputFile) && "-".equals(compare)) {
            throw new UsageException("--input-file - and --compare - cannot both read standard input");
        }
        for (String written : new String[] {outputFile, plot}) {
            for (String read : new String[] {inputFile, compare}) {
                if (written != null && read != null && !written.equals("-") && sameFile(written, read)) {
                    throw new UsageException(written + " is read as input and would be overwritten by the output");
                }
            }
        }
        if (stimulus != null && block.inputs.isEmpty()) {
            throw new UsageException(block.name + " has no inputs, so --stimulus has nothing to drive");
        }
        if (stimulus == null && (amplitude != null || period != null)) {
            throw new UsageException((amplitude != null ? "--amplitude" : "--period") + " needs --stimulus");
        }
        if (amplitude != null && !Double.isFinite(amplitude)) {
            throw new UsageException("--amplitude " + amplitude + ": must be a finite number");
        }
        if (period != null && !(period > 0 && Double.isFinite(period))) {
            throw new UsageException("--period " + period + ": must be a finite number above 0");
        }
        if (stepSize != null && stepSize.signum() <= 0) {
            throw new UsageException("--step-size " + stepSize.toPlainString() + ": must be above 0");
        }
        if (plot == null && plotSize != null) {
            throw new UsageException("--plot-size needs --plot");
        }
        if (compare == null && (absTol != null || ulpTol != null)) {
            throw new UsageException((absTol != null ? "--abs-tol" : "--ulp-tol") + " needs --compare");
        }
        if (absTol != null && !(absTol >= 0)) {
            throw new UsageException("--abs-tol " + absTol + ": must be 0 or more");
        }
        if (ulpTol != null && ulpTol < 0) {
            throw new UsageException("--ulp-tol " + ulpTol + ": must be 0 or more");
        }
    }

    private static boolean sameFile(String a, String b) {
        try {
            java.nio.file.Path pa = java.nio.file.Path.of(a);
            java.nio.file.Path pb = java.nio.file.Path.of(b);
            return pa.toAbsolutePath().normalize().equals(pb.toAbsolutePath().normalize())
                    || (java.nio.file.Files.exists(pa) && java.nio.file.Files.exists(pb)
                            && java.nio.file.Files.isSameFile(pa, pb));
        } catch (java.io.IOException | java.nio.file.InvalidPathException e) {
            return false;
        }
    }

    /** The number of grid points from start to stop, which must be a whole number of steps apart. */
    private long samples(BigDecimal start, BigDecimal stop, BigDecimal step) {
        String grid = "--start-time " + start.toPlainString() + ", --stop-time " + stop.toPlainString()
                + ", --step-size " + step.toPlainString();
        if (stop.compareTo(start) < 0) {
            throw new UsageException(grid + ": the stop time lies before the start time");
        }
        BigDecimal[] steps = stop.subtract(start).divideAndRemainder(step);
        if (steps[1].signum() != 0) {
            throw new UsageException(grid + ": the stop time is not a whole number of steps after the start time");
        }
        BigInteger count = steps[0].toBigIntegerExact().add(BigInteger.ONE);
        if (count.compareTo(BigInteger.valueOf(1_000_000_000_000L)) > 0) {
            throw new UsageException(grid + ": " + count + " samples is too many");
        }
        return count.longValueExact();
    }

    private Stimulus stimulus(Block block) {
        if (stimulus == null) {
            return block.example;
        }
        return Stimulus.shape(stimulus, amplitude != null ? amplitude : 1.0, period != null ? period : 1.0);
    }

    /** A decimal number for the grid options: exact, so that the grid is the decimal one. */
    static final class Decimal implements CommandLine.ITypeConverter<BigDecimal> {
        @Override
        public BigDecimal convert(String value) {
            try {
                return new BigDecimal(value.strip());
            } catch (NumberFormatException e) {
                throw new CommandLine.TypeConversionException("'" + value + "' is not a finite decimal number");
            }
        }
    }

    static final class Version implements CommandLine.IVersionProvider {
        @Override
        public String[] getVersion() {
            return new String[] {"blockrun " + BuildInfo.VERSION};
        }
    }
}
