package kestrel.blockrun;

import picocli.CommandLine;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.ParseResult;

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
public final class BlockRun implements Callable<Integer> {
    // The command line, as Options parses it: an option not given holds its default, or null.
    private String blockName;
    private String inputFile;
    private String delimiter;
    private String timeColumn;
    private String comment;
    private final Map<String, String> map = new LinkedHashMap<>();
    private String outputFile;
    private BigDecimal startTime;
    private BigDecimal stopTime;
    private BigDecimal stepSize;
    private String stimulus;
    private double amplitude;
    private double period;
    private List<Options.Assignment> settings;
    private String plot;
    private String plotSize;
    private Plotter.Style plotStyle;
    private String compare;
    private double absTol;
    private double relTol;
    private long ulpTol;
    private boolean trace;
    private boolean examples;
    /** What was parsed: whether an option was given, beside the value it holds. */
    private CommandSpec model;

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
        reportOtherThreads();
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

    /**
     * Has the JDK's own threads (ImageIO's, AWT's, shutdown hooks) report a failure in one line
     * too. The class-data archive's training run calls it as well, so that its lambda comes
     * from the archive rather than being spun at every start.
     */
    static void reportOtherThreads() {
        Thread.setDefaultUncaughtExceptionHandler((thread, e) -> {
            threadFailed = true;
            System.err.println("blockrun: internal error: " + oneLine(String.valueOf(e)) + " (in thread "
                    + thread.getName() + ")");
        });
    }

    /** Runs the command line and returns the exit status. */
    static int run(String[] args, PrintStream out, PrintStream err) {
        BlockRun blockRun = new BlockRun(out, err);
        blockRun.model = Options.model(blockRun);
        CommandLine command = new CommandLine(blockRun.model);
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
            parsed();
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

    /** Takes the parsed command line into the fields. */
    private void parsed() {
        blockName = model.positionalParameters().get(0).getValue();
        inputFile = value("--input-file");
        delimiter = value("--delimiter");
        timeColumn = value("--time-column");
        comment = value("--comment");
        outputFile = value("--output-file");
        startTime = value("--start-time");
        stopTime = value("--stop-time");
        stepSize = value("--step-size");
        stimulus = value("--stimulus");
        amplitude = value("--amplitude");
        period = value("--period");
        List<Options.Assignment> set = value("--set");
        settings = set != null ? set : List.of();
        plot = value("--plot");
        plotSize = value("--plot-size");
        plotStyle = value("--plot-style");
        compare = value("--compare");
        absTol = value("--abs-tol");
        relTol = value("--rel-tol");
        ulpTol = value("--ulp-tol");
        trace = given("--trace");
        examples = given("--examples");
        List<Options.Assignment> mappings = value("--map");
        for (Options.Assignment mapping : mappings != null ? mappings : List.<Options.Assignment>of()) {
            String earlier = map.putIfAbsent(mapping.name(), mapping.value());
            if (earlier != null) {
                throw new UsageException("--map " + mapping.name() + "=" + mapping.value() + ": " + mapping.name()
                        + " is taken from column " + earlier + " already (--map " + mapping.name() + "=" + earlier
                        + "); map each input once");
            }
        }
    }

    /** What the option holds: its value if given, else its default (null where it has none). */
    private <T> T value(String option) {
        return model.findOption(option).getValue();
    }

    private boolean given(String option) {
        return model.commandLine().getParseResult().hasMatchedOption(option);
    }

    /** Any of {@code options} given without {@code option} is an error. */
    private void needs(String option, String... options) {
        if (!given(option)) {
            for (String needing : options) {
                if (given(needing)) {
                    throw new UsageException(needing + " needs " + option);
                }
            }
        }
    }

    private int examples() {
        ParseResult parsed = model.commandLine().getParseResult();
        if (blockName != null || parsed.matchedOptions().size() > 1) {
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
        SignalReader.Format format = new SignalReader.Format(separator(), comment(), err);

        List<String> columns = block.columns();
        Source source;
        double samplePeriod;
        if (inputFile != null) {
            Source.File file = new Source.File(inputFile, block, map, format, timeColumn);
            source = file;
            samplePeriod = stepSize != null ? file.stepSize(stepSize)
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
                plotter = new Plotter(plot, plotSize, plotStyle, columns, series, block.inputs.size(), err);
                sinks.add(plotter);
            }
            if (compare != null) {
                comparison = new Comparison(compare, block.outputs, 1 + block.inputs.size(),
                        absTol, relTol, ulpTol, format);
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
        for (Options.Assignment setting : settings) {
            String name = setting.name();
            if (!block.parameters.contains(name)) {
                throw new UsageException(block.parameters.isEmpty()
                        ? block.name + " has no parameters to --set"
                        : "unknown parameter '" + name + "' for " + block.name + ": use "
                                + String.join(", ", block.parameters));
            }
            try {
                values.put(name, Numbers.parse(setting.value()));
            } catch (Numbers.OutOfRange e) {
                throw new UsageException("--set " + name + "=" + setting.value() + ": " + e.getMessage());
            } catch (NumberFormatException e) {
                throw new UsageException("--set " + name + "=" + setting.value() + ": '" + setting.value()
                        + "' is not a number");
            }
        }
        return values;
    }

    private void checkOptions(Block block) {
        if (inputFile != null) {
            for (String option : new String[] {"--start-time", "--stop-time", "--stimulus", "--amplitude",
                    "--period"}) {
                if (given(option)) {
                    throw new UsageException(option + " cannot be used with --input-file: the file gives the"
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
        needs("--stimulus", "--amplitude", "--period");
        if (!Double.isFinite(amplitude)) {
            throw new UsageException("--amplitude " + amplitude + ": must be a finite number");
        }
        if (!(period > 0 && Double.isFinite(period))) {
            throw new UsageException("--period " + period + ": must be a finite number above 0");
        }
        if (stepSize != null && stepSize.signum() <= 0) {
            throw new UsageException("--step-size " + stepSize.toPlainString() + ": must be above 0");
        }
        needs("--plot", "--plot-size", "--plot-style");
        needs("--compare", "--abs-tol", "--rel-tol", "--ulp-tol");
        if (!(absTol >= 0)) {
            throw new UsageException("--abs-tol " + absTol + ": must be 0 or more");
        }
        if (!(relTol >= 0)) {
            throw new UsageException("--rel-tol " + relTol + ": must be 0 or more");
        }
        for (String reading : new String[] {"--delimiter", "--comment"}) {
            if (given(reading) && inputFile == null && compare == null) {
                throw new UsageException(reading + " needs --input-file or --compare");
            }
        }
        needs("--input-file", "--time-column");
        if (timeColumn != null && timeColumn.isBlank()) {
            throw new UsageException("--time-column: no column named");
        }
        if (!map.isEmpty() && inputFile == null) {
            throw new UsageException("--map needs --input-file");
        }
        for (Map.Entry<String, String> entry : map.entrySet()) {
            String option = "--map " + entry.getKey() + "=" + entry.getValue();
            if (entry.getKey().equals("time")) {
                throw new UsageException(option + ": the time is no input; give --time-column " + entry.getValue());
            }
            if (!block.inputs.contains(entry.getKey())) {
                throw new UsageException(block.inputs.isEmpty() ? block.name + " has no inputs to --map"
                        : option + ": " + block.name + " has no input '" + entry.getKey() + "': use "
                                + String.join(", ", block.inputs));
            }
            if (entry.getValue().isBlank()) {
                throw new UsageException(option + ": no column named");
            }
        }
        if (ulpTol < 0) {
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
    private int comment() {
        if (comment.isEmpty()) {
            return CsvReader.NO_COMMENT;
        }
        char c = comment.charAt(0);
        if (comment.length() > 1 || c <= ' ' || c > '~' || c == '"' || "0123456789+-.".indexOf(c) >= 0
                || c == separator()) {
            throw new UsageException("--comment '" + comment + "': use one character that no header or number"
                    + " starts with, such as '#', or '' for none");
        }
        return c;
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
        return Stimulus.shape(stimulus, amplitude, period);
    }
}
