package kestrel.blockrun;

import picocli.CommandLine;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.Spec;

import kestrel.drive.BlockFailure;
import kestrel.drive.Driver;
import kestrel.drive.Trace;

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
                    + " input; 3 a result could not be written, or an internal error; 141 standard output was"
                    + " closed by its reader (| head), as for any program that SIGPIPE stops.",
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
            description = "CSV input: time, then one column per input ('-' for standard input; FILE.gz is read"
                    + " compressed)")
    String inputFile;

    @Option(names = "--delimiter", paramLabel = "SEP",
            description = "the separator of the CSV files read: ',' (default), ';' or tab; with ';' or tab, a"
                    + " decimal comma (1,5) reads as a number")
    String delimiter;

    @Option(names = "--map", paramLabel = "INPUT=COLUMN",
            description = "take the block's INPUT from COLUMN of the input file; repeatable; columns that no"
                    + " input uses are then ignored")
    Map<String, String> map = new LinkedHashMap<>();

    @Option(names = "--output-file", paramLabel = "FILE",
            description = "write the result as CSV ('-' for standard output; FILE.gz is written compressed);"
                    + " without it, a table goes to standard output")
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

    @Option(names = "--amplitude", paramLabel = "A", converter = Real.class,
            description = "height of the stimulus (default 1)")
    Double amplitude;

    @Option(names = "--period", paramLabel = "P", converter = Real.class,
            description = "period of the sine, time the ramp takes to rise by A (default 1)")
    Double period;

    @Option(names = "--set", paramLabel = "NAME=VALUE", converter = Setting.Converter.class,
            description = "set a parameter from the first sample on; repeatable")
    List<Setting> settings = new ArrayList<>();

    @Option(names = "--plot", paramLabel = "FILE", description = "plot the inputs and outputs into FILE.png or FILE.svg")
    String plot;

    @Option(names = "--plot-size", paramLabel = "WxH", description = "size of the plot in pixels (default 1000x600)")
    String plotSize;

    @Option(names = "--plot-style", paramLabel = "STYLE", converter = StyleConverter.class,
            description = "steps: each sample held until the next, as the block sees it (default); lines:"
                    + " samples joined by straight lines")
    Plotter.Style plotStyle;

    @Option(names = "--compare", paramLabel = "FILE",
            description = "compare each output with the same column of this reference CSV; without"
                    + " --output-file, print only the comparison")
    String compare;

    @Option(names = "--abs-tol", paramLabel = "X", converter = Real.class,
            description = "absolute tolerance of --compare (default 0)")
    Double absTol;

    @Option(names = "--rel-tol", paramLabel = "X", converter = Real.class,
            description = "relative tolerance of --compare, as a part of the reference value (default 0)")
    Double relTol;

    @Option(names = "--ulp-tol", paramLabel = "N", converter = Ulps.class,
            description = "tolerance of --compare in ULPs (default 0)")
    Long ulpTol;

    @Option(names = "--trace", description = "print every native call to standard error")
    boolean trace;

    @Option(names = "--examples", description = "run every block through its worked example and print the tables")
    boolean examples;

    private final PrintStream out;
    private final PrintStream err;
    /** The run's progress bar, erased before any message. */
    private Progress progress = new Progress(null, -1, () -> -1);

    private static final String OUT_OF_MEMORY = "blockrun: out of memory: the JVM's heap is too small for this run;"
            + " give it more with BLOCKRUN_JAVA_OPTS=-Xmx2g (or more)";

    /** Set when a thread other than the command's failed: the run cannot be trusted. */
    private static volatile boolean threadFailed;

    BlockRun(PrintStream out, PrintStream err) {
        this.out = out;
        this.err = err;
    }

    public static void main(String[] args) {
        // The JDK's own threads (ImageIO's, AWT's, shutdown hooks) report in one line too.
        Thread.setDefaultUncaughtExceptionHandler((thread, e) -> {
            threadFailed = true;
            System.err.println("blockrun: internal error: " + oneLine(String.valueOf(e)) + " (in thread "
                    + thread.getName() + ")");
        });
        int status;
        try {
            PrintStream out = Output.standardOutput();
            status = run(args, out, System.err);
            // What is still buffered for standard output (the help, a table); a failure that the
            // run reported already is not reported twice.
            if (status != 3 && status != WriteFailure.BROKEN_PIPE_STATUS) {
                try {
                    Output.check(out);
                } catch (WriteFailure e) {
                    status = report(System.err, e);
                }
            }
        } catch (OutOfMemoryError e) {
            System.err.println(OUT_OF_MEMORY);
            status = 3;
        } catch (RuntimeException | Error e) {
            // Outside the command: picocli's own set-up, or the last flush.
            System.err.println("blockrun: internal error: " + oneLine(e.toString()));
            status = 3;
        }
        System.exit(threadFailed && status == 0 ? 3 : status);
    }

    /** Runs the command line and returns the exit status. */
    static int run(String[] args, PrintStream out, PrintStream err) {
        CommandLine command = new CommandLine(new BlockRun(out, err));
        command.setOut(new java.io.PrintWriter(out, true));
        command.setErr(new java.io.PrintWriter(err, true));
        command.setParameterExceptionHandler((e, arguments) -> {
            err.println("blockrun: " + usageMessage(e) + " (see blockrun --help)");
            return 2;
        });
        command.setExecutionExceptionHandler((e, commandLine, parsed) -> {
            err.println("blockrun: internal error: " + oneLine(e.toString()));
            return 3;
        });
        return command.execute(args);
    }

    /**
     * picocli's message for bad usage, in the words of blockrun's own: a value that does not
     * convert is named with its option, the converter's message says what would be valid.
     */
    private static String usageMessage(CommandLine.ParameterException e) {
        if (e.getArgSpec() instanceof CommandLine.Model.OptionSpec option && e.getValue() != null) {
            if (option.arity().max() == 0) {
                return option.longestName() + " takes no value, not '" + e.getValue() + "'";
            }
            if (e.getCause() instanceof CommandLine.TypeConversionException) {
                return option.longestName() + " " + e.getValue() + ": " + oneLine(e.getCause().getMessage());
            }
        }
        if (e instanceof CommandLine.MissingParameterException missing && missing.getMissing().size() == 1
                && missing.getMissing().get(0) instanceof CommandLine.Model.OptionSpec option) {
            return option.longestName() + " needs a value: " + option.paramLabel();
        }
        if (e instanceof CommandLine.UnmatchedArgumentException unmatched && !unmatched.getUnmatched().isEmpty()
                && !unmatched.getUnmatched().get(0).startsWith("-")) {
            return "unexpected argument '" + unmatched.getUnmatched().get(0) + "': blockrun takes one BLOCK, then"
                    + " options";
        }
        return oneLine(e.getMessage());
    }

    /** Prints the one line of a failed write (none for a closed pipe) and returns the exit status. */
    private static int report(PrintStream err, WriteFailure e) {
        if (e.brokenPipe) {
            return WriteFailure.BROKEN_PIPE_STATUS;
        }
        if (e.quiet) {
            return 3;
        }
        err.println("blockrun: " + oneLine(e.getMessage()));
        return 3;
    }

    private static String oneLine(String message) {
        return message == null ? "" : message.strip().replaceAll("\\s*\\R\\s*", "; ");
    }

    @Override
    public Integer call() {
        try {
            return examples ? examples() : runBlock();
        } catch (UsageException e) {
            progress.clear();
            err.println("blockrun: " + oneLine(e.getMessage()));
            return 2;
        } catch (BlockFailure e) {
            progress.clear();
            err.println("blockrun: " + oneLine(e.getMessage()));
            return 1;
        } catch (WriteFailure e) {
            progress.clear();
            return report(err, e);
        } catch (UnsatisfiedLinkError e) {
            progress.clear();
            err.println("blockrun: cannot load the block's library from " + System.getProperty("java.library.path")
                    + ": " + oneLine(e.getMessage()));
            return 2;
        } catch (OutOfMemoryError e) {
            progress.clear();
            err.println(OUT_OF_MEMORY);
            return 3;
        } catch (RuntimeException | Error e) {
            progress.clear();
            err.println("blockrun: internal error: " + oneLine(e.toString()));
            return 3;
        }
    }

    /** Injected by picocli: which options this command line gave. */
    @Spec
    CommandSpec spec;

    private int examples() {
        if (blockName != null || spec.commandLine().getParseResult().matchedOptions().size() > 1) {
            throw new UsageException("--examples takes no BLOCK and no other option");
        }
        Examples.run(out);
        Output.check(out);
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
        char separator = separator();

        List<String> columns = block.columns();
        Source source;
        double samplePeriod;
        if (inputFile != null) {
            Source.File file = new Source.File(inputFile, block, map, separator);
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

        String warning = block.initWarning(values);
        if (warning != null) {
            err.println("blockrun: warning: " + warning);
        }

        // Every sink's file is opened before the run, so that a path that cannot be written
        // fails at once; each is replaced only when the whole run has succeeded.
        List<RowSink> sinks = new ArrayList<>();
        boolean completed = false;
        Comparison comparison = null;
        try {
            // With --compare and no --output-file, the comparison is the answer: no table.
            RowSink result = outputFile != null ? CsvWriter.open(outputFile, columns)
                    : compare == null ? new TableWriter(out, columns) : null;
            if (result != null) {
                sinks.add(result);
            }
            Plotter plotter = null;
            if (plot != null) {
                List<String> series = new ArrayList<>(block.inputs);
                series.addAll(block.outputs);
                plotter = new Plotter(plot, plotSize != null ? plotSize : "1000x600",
                        plotStyle != null ? plotStyle : Plotter.Style.STEPS, columns, series, block.inputs.size(), err);
                sinks.add(plotter);
            }
            if (compare != null) {
                comparison = new Comparison(compare, block.outputs, 1 + block.inputs.size(),
                        absTol != null ? absTol : 0.0, relTol != null ? relTol : 0.0, ulpTol != null ? ulpTol : 0L,
                        separator);
            }

            Driver driver = Driver.of(block.kind, new Trace(trace ? err : null));
            // A trace fills the terminal line by line: no bar beside it.
            progress = new Progress(Boolean.getBoolean("blockrun.progress") && !trace ? err : null,
                    source.total(), source::fraction);
            Run run = new Run(block, driver, sinks, comparison, progress);
            try {
                run.run(source, values, samplePeriod);
            } catch (BlockFailure e) {
                // Show the table up to the failing sample; a file, the plot and the comparison
                // are left out.
                progress.finish(run.samples);
                if (result instanceof TableWriter) {
                    result.finish();
                }
                throw e;
            }
            long k = run.samples;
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
            }
            for (RowSink sink : sinks) {
                sink.commit();
            }
            completed = true;
        } finally {
            if (!completed) {
                for (RowSink sink : sinks) {
                    sink.abandon();
                }
                if (comparison != null) {
                    comparison.close();
                }
            }
            source.close();
        }
        if (comparison != null) {
            // Standard output may be carrying the CSV; the verdict must not end up inside it.
            PrintStream verdict = "-".equals(outputFile) ? err : out;
            boolean pass = comparison.report(verdict);
            if (verdict == out) {
                Output.check(out);
            }
            return pass ? 0 : 1;
        }
        return 0;
    }

    /** The --set values, checked against the names the block's setters or its object reach. */
    private Map<String, Double> parameters(Block block) {
        Map<String, Double> values = new LinkedHashMap<>();
        for (Setting setting : settings) {
            String name = setting.name();
            if (!block.parameters.contains(name)) {
                throw new UsageException(block.parameters.isEmpty()
                        ? block.name + " has no parameters to --set"
                        : "unknown parameter '" + name + "' for " + block.name + ": use "
                                + String.join(", ", block.parameters));
            }
            try {
                values.put(name, Numbers.parse(setting.value()));
            } catch (NumberFormatException e) {
                throw new UsageException("--set " + name + "=" + setting.value() + ": '" + setting.value()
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
        if (plot == null && (plotSize != null || plotStyle != null)) {
            throw new UsageException((plotSize != null ? "--plot-size" : "--plot-style") + " needs --plot");
        }
        if (compare == null && (absTol != null || relTol != null || ulpTol != null)) {
            throw new UsageException((absTol != null ? "--abs-tol" : relTol != null ? "--rel-tol" : "--ulp-tol")
                    + " needs --compare");
        }
        if (absTol != null && !(absTol >= 0)) {
            throw new UsageException("--abs-tol " + absTol + ": must be 0 or more");
        }
        if (relTol != null && !(relTol >= 0)) {
            throw new UsageException("--rel-tol " + relTol + ": must be 0 or more");
        }
        if (delimiter != null && inputFile == null && compare == null) {
            throw new UsageException("--delimiter needs --input-file or --compare");
        }
        if (!map.isEmpty() && inputFile == null) {
            throw new UsageException("--map needs --input-file");
        }
        for (Map.Entry<String, String> entry : map.entrySet()) {
            String option = "--map " + entry.getKey() + "=" + entry.getValue();
            if (!block.inputs.contains(entry.getKey())) {
                throw new UsageException(block.inputs.isEmpty() ? block.name + " has no inputs to --map"
                        : option + ": " + block.name + " has no input '" + entry.getKey() + "': use "
                                + String.join(", ", block.inputs));
            }
            if (entry.getValue().isBlank()) {
                throw new UsageException(option + ": no column named");
            }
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

    /** The --delimiter as the character it names. */
    private char separator() {
        if (delimiter == null || delimiter.equals(",")) {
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

    /** A number for the options that take a double, in the CSV's notation. */
    static final class Real implements CommandLine.ITypeConverter<Double> {
        @Override
        public Double convert(String value) {
            try {
                return Numbers.parse(value);
            } catch (NumberFormatException e) {
                throw new CommandLine.TypeConversionException("'" + value + "' is not a number");
            }
        }
    }

    /** A whole number of ULPs. */
    static final class Ulps implements CommandLine.ITypeConverter<Long> {
        @Override
        public Long convert(String value) {
            try {
                return Long.parseLong(value.strip());
            } catch (NumberFormatException e) {
                throw new CommandLine.TypeConversionException("'" + value + "' is not a whole number of ULPs"
                        + " (0, 1, 2, ...; for a fraction of a value use --abs-tol)");
            }
        }
    }

    static final class StyleConverter implements CommandLine.ITypeConverter<Plotter.Style> {
        @Override
        public Plotter.Style convert(String value) {
            for (Plotter.Style style : Plotter.Style.values()) {
                if (style.name().equalsIgnoreCase(value.strip())) {
                    return style;
                }
            }
            throw new CommandLine.TypeConversionException("'" + value + "' is not a plot style: use steps or lines");
        }
    }

    /** One --set NAME=VALUE. */
    record Setting(String name, String value) {
        static final class Converter implements CommandLine.ITypeConverter<Setting> {
            @Override
            public Setting convert(String text) {
                int equals = text.indexOf('=');
                if (equals <= 0) {
                    throw new CommandLine.TypeConversionException("expected NAME=VALUE, such as --set Kp=2");
                }
                return new Setting(text.substring(0, equals).strip(), text.substring(equals + 1).strip());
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
