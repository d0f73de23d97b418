package kestrel.blockrun;

import picocli.CommandLine;

import kestrel.control.NonFinite;
import kestrel.control.OpenLoop;
import kestrel.control.ParameterOrder;
import kestrel.drive.BlockFailure;
import kestrel.drive.Trace;

import java.io.PrintStream;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Function;
import java.util.concurrent.Callable;

/** blockrun: runs one block on a signal, writes or shows the result, plots it, compares it. */
public final class BlockRun implements Callable<Integer> {
    /** The command line, field by field, as picocli fills it through {@link #options}. */
    private final Arguments arguments = new Arguments();
    final Options options;

    private final PrintStream out;
    private final PrintStream err;
    /** The run's progress bar, erased before any message. */
    private Progress progress = new Progress(null, -1, () -> -1);

    private static final String OUT_OF_MEMORY = "blockrun: out of memory: the JVM's heap is too small for this run;"
            + " give it more with BLOCKRUN_JAVA_OPTS=-Xmx2g (or more)";

    /** The BLOCK word that runs a closed loop instead of one block. */
    static final String LOOP = "loop";

    /** Set when a thread other than the command's failed: the run cannot be trusted. */
    private static volatile boolean threadFailed;

    BlockRun(PrintStream out, PrintStream err) {
        this.out = out;
        this.err = err;
        this.options = new Options(this, arguments);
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
        status = threadFailed && status == 0 ? 3 : status;
        // A run that succeeded ends as main returns, which runs the same shutdown hooks:
        // System.exit on JDK 21 and later first looks up the JDK's logging to log the exit,
        // some milliseconds of a short run.
        if (status != 0) {
            System.exit(status);
        }
    }

    /**
     * Has the JDK's own threads (ImageIO's, AWT's, shutdown hooks) report a failure in one line
     * too. The class-data archive's training run on JDK 17 calls it as well, so that its lambda
     * comes from the archive rather than being spun at every start.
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
        blockRun.arguments.commandLine = List.of(args);
        // picocli finds its converters of java.time, java.sql and java.nio.file types by reflection,
        // initialising those classes at each start; no option of blockrun takes one.
        System.setProperty("picocli.converters.excludes", ".*");
        CommandLine command = new CommandLine(blockRun.options.model, Options.FACTORY);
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
        // blockrun help [BLOCK], and BLOCK --help: the help of that block.
        if (args.length > 0 && args[0].equals("help")) {
            return Help.command(List.of(args).subList(1, args.length), command, out, err);
        }
        command.setExecutionStrategy(parsed -> parsed.isUsageHelpRequested() && parsed.hasMatchedPositional(0)
                ? Help.block(parsed.matchedPositional(0).getValue(), command, out, err)
                : new CommandLine.RunLast().execute(parsed));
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
        if (e instanceof CommandLine.UnmatchedArgumentException unmatched && !unmatched.getUnmatched().isEmpty()) {
            return unmatched(unmatched.getUnmatched(), e.getCommandLine().getCommandSpec());
        }
        return oneLine(e.getMessage());
    }

    /**
     * What picocli could not match: the first unknown option, with the nearest known one, else
     * the first stray argument. The words after an unknown option are its values, never options.
     */
    private static String unmatched(List<String> words, CommandLine.Model.CommandSpec command) {
        for (String word : words) {
            if (word.startsWith("-") && word.length() > 1) {
                String name = word.contains("=") ? word.substring(0, word.indexOf('=')) : word;
                // Compared without their dashes, which every option shares.
                Map<String, String> options = new LinkedHashMap<>();
                for (String option : command.optionsMap().keySet()) {
                    options.put(option.replaceFirst("^-+", ""), option);
                }
                String closest = Suggestion.closest(name.replaceFirst("^-+", ""), options.keySet());
                return "unknown option '" + name + "'"
                        + (closest == null ? "" : ": did you mean " + options.get(closest) + "?");
            }
        }
        return "unexpected argument '" + words.get(0) + "': blockrun takes one BLOCK, then options";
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
        int status = command();
        if (status != 0 && shuttingDown()) {
            // A signal (SIGINT, SIGTERM) is ending the JVM, and closed the run's files under it:
            // the JVM ends with the signal's status as soon as its hooks are done. An exit with
            // this status would end it so instead, if it came just as they finished.
            awaitHalt();
        }
        return status;
    }

    /** Whether the JVM is running its shutdown hooks, or has run them. */
    private static boolean shuttingDown() {
        Thread probe = new Thread(() -> { });
        try {
            Runtime.getRuntime().addShutdownHook(probe);
            Runtime.getRuntime().removeShutdownHook(probe);
            return false;
        } catch (IllegalStateException e) {
            return true;
        }
    }

    private static void awaitHalt() {
        while (true) {
            try {
                Thread.currentThread().join();
            } catch (InterruptedException e) {
                // Still shutting down: the halt is on its way.
            }
        }
    }

    private int command() {
        try {
            return arguments.examples ? examples()
                    : !arguments.sweep.isEmpty() ? new SweepRun(SweepPlan.of(arguments, options, out, err), out, err).run()
                    : LOOP.equals(arguments.block) ? runLoop(LoopPlan.of(arguments, options, out, err))
                    : run(Plan.of(arguments, options, out, err));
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

    /**
     * What the first samples of the other order make non-finite, run afresh on the same first
     * inputs; null where both orders start the block alike. Only when the run stops: the dry run
     * shares the library's data with the run.
     */
    private static List<NonFinite.Finding> otherOrder(Plan plan, List<double[]> first) {
        if (!plan.block.isUserCode() || plan.settings.isEmpty()) {
            return null;
        }
        double[] time = first.stream().mapToDouble(row -> row[0]).toArray();
        double[][] inputs = new double[plan.block.inputs().size()][];
        for (int i = 0; i < inputs.length; i++) {
            int column = 1 + i;
            inputs[i] = first.stream().mapToDouble(row -> row[column]).toArray();
        }
        return new OpenLoop(plan.block, plan.settings, other(plan.order), plan.samplePeriod, Trace.NONE)
                .dryRun(first.size(), time, inputs);
    }

    static ParameterOrder other(ParameterOrder order) {
        return order == ParameterOrder.HOST ? ParameterOrder.INIT : ParameterOrder.HOST;
    }

    /**
     * The reports of non-finite series: those of the first samples stop the run (exit status 2,
     * nothing written) unless --allow-nonfinite, naming the other order and what it would give;
     * a series that becomes non-finite later is a warning, once.
     */
    private Delivery.Findings nonFinite(String block, ParameterOrder order, boolean allow,
            Function<List<double[]>, List<NonFinite.Finding>> otherOrder) {
        return new Delivery.Findings() {
            @Override
            public void atStart(List<NonFinite.Finding> findings, List<double[]> firstRows) {
                if (findings.isEmpty()) {
                    return;
                }
                String text = notFiniteAtStart(block, order, findings);
                if (allow) {
                    progress.clear();
                    err.println("blockrun: warning: " + text);
                    return;
                }
                throw new UsageException(text + otherOrderGives(order, otherOrder.apply(firstRows))
                        + "; pass --allow-nonfinite to run anyway");
            }

            @Override
            public void later(NonFinite.Finding finding) {
                progress.clear();
                err.println("blockrun: warning: " + finding);
            }
        };
    }

    /** "BLOCK's first samples are not finite with --param-order ORDER: " and the findings. */
    static String notFiniteAtStart(String block, ParameterOrder order, List<NonFinite.Finding> findings) {
        return block + "'s first samples are not finite with --param-order " + order.label() + ": "
                + String.join("; ", findings.stream().map(NonFinite.Finding::toString).toList());
    }

    /** "; --param-order OTHER (what it means) gives …", or "" where both orders start alike ({@code other} null). */
    static String otherOrderGives(ParameterOrder order, List<NonFinite.Finding> other) {
        return other == null ? "" : "; --param-order " + other(order).label() + " (" + meaning(other(order)) + ") gives "
                + (other.isEmpty() ? "finite first samples" : "non-finite ones too: " + other.get(0));
    }

    /** What an order means for the first sample, in a few words. */
    private static String meaning(ParameterOrder order) {
        return order == ParameterOrder.HOST ? "sample 0 with the defaults, the --set values from sample 1 on"
                : "the --set values in force for sample 0 too";
    }

    /** Prints {@code warning} as a warning line, if there is one. */
    private void warnIfAny(String warning) {
        if (warning != null) {
            err.println("blockrun: warning: " + warning);
        }
    }

    /** Runs a loop's plan: every sample through both blocks, then each output put in place. */
    private int runLoop(LoopPlan plan) {
        warnIfAny(plan.sampleZero);
        List<String> columns = plan.loop.columns();
        Outputs outputs = plan.outputs;
        Delivery delivery = new Delivery(columns, columns.subList(2, columns.size()), outputs.sinks, null, progress, 1,
                nonFinite("the loop", plan.order, plan.allowNonfinite, plan::otherOrder));
        boolean completed = false;
        try {
            deliver(outputs, delivery, () -> {
                plan.loop.run(plan.time, plan.r, delivery);
                delivery.end();
            });
            if (outputs.plotter != null) {
                outputs.plotter.title(plan.title(), "unity feedback, e = r - y of the sample before; --param-order "
                        + plan.order.label() + ", " + delivery.samples() + " samples");
            }
            outputs.keep();
            completed = true;
        } finally {
            if (!completed) {
                outputs.abandon();
            }
        }
        if (outputs.metrics != null) {
            outputs.metrics.print();
        }
        return 0;
    }

    /**
     * Runs {@code run}, which hands every row to {@code delivery}. When the block fails, the
     * table shows the rows up to the failing sample; a file, the plot and the comparison are
     * left out.
     */
    private static void deliver(Outputs outputs, Delivery delivery, Runnable run) {
        try {
            run.run();
        } catch (BlockFailure e) {
            delivery.failed();
            if (outputs.result instanceof TableWriter) {
                outputs.result.finish();
            }
            throw e;
        }
    }

    private int examples() {
        options.checkCombinations();
        Examples.run(out);
        Output.check(out);
        return 0;
    }

    /** Runs the plan: every sample through the block, then each output put in place, and the verdict. */
    private int run(Plan plan) {
        warnIfAny(plan.sampleZero);
        Outputs outputs = plan.outputs;
        boolean completed = false;
        try {
            Trace trace = new Trace(plan.trace ? err : null);
            // A trace fills the terminal line by line: no bar beside it.
            progress = new Progress(Boolean.getBoolean("blockrun.progress") && !plan.trace ? err : null,
                    plan.source.total(), plan.source::fraction);
            List<String> watched = new ArrayList<>(plan.block.outputs());
            watched.addAll(plan.block.states());
            Delivery delivery = new Delivery(plan.block.columns(), watched, outputs.sinks, outputs.comparison,
                    progress, plan.block.inputs().size(), nonFinite(plan.block.name(), plan.order,
                            plan.allowNonfinite, first -> otherOrder(plan, first)));
            Run run = new Run(plan.block, plan.order, trace, delivery);
            deliver(outputs, delivery, () -> run.run(plan.source, plan.settings, plan.samplePeriod));
            if (outputs.plotter != null) {
                outputs.plotter.title(plan.block.name() + ": " + run.driver().parameters(), plan.block.javaClass()
                        + ", " + plan.block.summary() + "; " + plan.drive + ", " + run.samples() + " samples");
            }
            outputs.keep();
            completed = true;
        } finally {
            if (!completed) {
                plan.abandon();
            } else {
                plan.source.close();
            }
        }
        if (outputs.metrics != null) {
            outputs.metrics.print();
        }
        if (outputs.comparison != null) {
            boolean pass = outputs.comparison.report(outputs.lines);
            if (outputs.lines == out) {
                Output.check(out);
            }
            return pass ? 0 : 1;
        }
        return 0;
    }
}
