package kestrel.examples;

import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.io.Writer;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.function.BiFunction;
import java.util.function.Supplier;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.Parameter;
import kestrel.drive.Driver;
import kestrel.drive.Trace;
import kestrel.reference.Reference;

/**
 * Writes the reference runs under {@code examples/}: for each block an input CSV and the output
 * CSV that {@code blockrun} must write for it, once for the block's worked example and once for a
 * long run of a few thousand samples.
 *
 * <p>The outputs come from {@link Reference}, the formulas written again in Java, never from the
 * libraries, driven by the runner's own driver (kestrel.drive): a user-code block's first sample
 * is an init call and the states are fed back; a model block gets {@code init(true)}, which
 * loads the gain from the host class's {@code initGain} field, and then one
 * {@code setInputSignal}, {@code step}, {@code getOutputSignal} per sample. Parameters stay at
 * their defaults.
 *
 * <p>Usage: {@code ExampleRuns OUTPUT_FOLDER}. Everything it writes is a function of this file and
 * {@link Reference} alone, so a second run writes the same bytes.
 */
public final class ExampleRuns {
    private ExampleRuns() {
    }

    /** Samples in each long run whose reference gives no count of its own. */
    static final int LONG_SAMPLES = 4096;

    /** A run's input columns: the time grid and one column per input of the block. */
    record Inputs(double[] time, String[] names, double[][] columns) {
        int samples() {
            return time.length;
        }
    }

    /** A table of named columns, written as CSV with Double.toString for every number. */
    static final class Table {
        final List<String> names = new ArrayList<>();
        final List<double[]> columns = new ArrayList<>();

        Table add(String name, double[] column) {
            names.add(name);
            columns.add(column);
            return this;
        }

        void write(Path file) {
            try (Writer out = Files.newBufferedWriter(file, StandardCharsets.UTF_8)) {
                out.write(String.join(",", names));
                out.write('\n');
                int rows = columns.get(0).length;
                StringBuilder line = new StringBuilder();
                for (int r = 0; r < rows; ++r) {
                    line.setLength(0);
                    for (int c = 0; c < columns.size(); ++c) {
                        if (c > 0) line.append(',');
                        line.append(columns.get(c)[r]);
                    }
                    out.write(line.append('\n').toString());
                }
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }
    }

    static Table inputTable(Inputs in) {
        Table table = new Table().add("time", in.time());
        for (int i = 0; i < in.names().length; ++i) table.add(in.names()[i], in.columns()[i]);
        return table;
    }

    /** The time grid start + k * step, k = 0 .. samples - 1. */
    static double[] grid(double start, double step, int samples) {
        double[] time = new double[samples];
        for (int k = 0; k < samples; ++k) time[k] = start + k * step;
        return time;
    }

    // ---- The signals of the long runs ------------------------------------------------------

    /**
     * A linear chirp from f0 to f1 cycles per sample over the run. StrictMath keeps the values the
     * same on every JVM and CPU.
     */
    static double[] chirp(int samples, double amplitude, double f0, double f1) {
        double[] u = new double[samples];
        for (int k = 0; k < samples; ++k) {
            double cycles = f0 * k + (f1 - f0) * k * (double) k / (2.0 * samples);
            u[k] = amplitude * StrictMath.sin(2.0 * Math.PI * cycles);
        }
        return u;
    }

    /** A sine of the given frequency in cycles per sample. */
    static double[] sine(int samples, double amplitude, double frequency) {
        double[] u = new double[samples];
        for (int k = 0; k < samples; ++k) {
            u[k] = amplitude * StrictMath.sin(2.0 * Math.PI * frequency * k);
        }
        return u;
    }

    /**
     * A pseudo-random binary sequence of +amplitude and -amplitude from a 9-bit maximal-length
     * shift register (taps 9 and 5), each bit held for {@code hold} samples.
     */
    static double[] prbs(int samples, double amplitude, int hold, int seed) {
        double[] u = new double[samples];
        int register = seed & 0x1ff;
        if (register == 0) register = 1;
        for (int k = 0; k < samples; ++k) {
            if (k > 0 && k % hold == 0) {
                int bit = ((register >> 8) ^ (register >> 4)) & 1;
                register = ((register << 1) | bit) & 0x1ff;
            }
            u[k] = (register & 1) == 1 ? amplitude : -amplitude;
        }
        return u;
    }

    static double[] sum(double[] a, double[] b) {
        double[] s = new double[a.length];
        for (int k = 0; k < a.length; ++k) s[k] = a[k] + b[k];
        return s;
    }

    // ---- The runs --------------------------------------------------------------------------

    /** One user-code block call of the reference formulas. */
    interface UcbCall {
        Reference.Step call(double time, double[] inputs, double[] states, boolean init);
    }

    /**
     * A user-code block's library written as its formulas, for the driver: an init call
     * (intInfo[1] = 1) initialises and hands the initial states back, any other call is an
     * ordinary step from the caller's states. The driver makes no other call without --set.
     */
    record UcbStandIn(UcbCall block) implements UserCodeBlock {
        @Override
        public void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states, double[] nextStates,
                double[] outputs, double[] realParams, int[] intParams) {
            boolean init = intInfo[1] == 1;
            Reference.Step step = block.call(realInfo[0], inputs, states, init);
            outputs[0] = step.output();
            System.arraycopy(step.nextStates(), 0, nextStates, 0, nextStates.length);
            if (init) System.arraycopy(step.states(), 0, states, 0, states.length);
        }
    }

    /** A model's library written as its formulas, for the driver; init(true) loads {@code initGain}. */
    record ModelStandIn(Reference.Model model, double initGain) implements ModelBlock {
        @Override
        public void init(boolean firstTime) {
            model.init(firstTime, initGain);
        }

        @Override
        public void step() {
            model.step();
        }

        @Override
        public void term() {
            model.term();
        }

        @Override
        public void setInputSignal(double inputSignal) {
            model.inputSignal = inputSignal;
        }

        @Override
        public double getOutputSignal() {
            return model.outputSignal;
        }
    }

    /**
     * Runs a block's stand-in through the driver that blockrun runs the library with: a user-code
     * block's first sample is the init call and the states are fed back, a model gets init(true)
     * and then one sample per row. The output table holds time, the inputs, y, and the states
     * that entered each call (on the init call, the zero states that the caller passes in).
     */
    static Table run(Block<?> block, Object standIn, Inputs in, double samplePeriod) {
        int n = in.samples();
        double[] y = new double[n];
        double[][] statesIn = new double[block.states().size()][n];
        Driver driver = Driver.of(block, standIn, Trace.NONE);
        driver.start(List.of(), samplePeriod);
        double[] inputs = new double[block.inputs().size()];
        double[] output = new double[1];
        double[] states = new double[block.states().size()];
        for (int k = 0; k < n; ++k) {
            for (int i = 0; i < inputs.length; ++i) inputs[i] = in.columns()[i][k];
            driver.sample(k, in.time()[k], inputs, output, states);
            y[k] = output[0];
            for (int i = 0; i < states.length; ++i) statesIn[i][k] = states[i];
        }
        driver.finish();
        Table table = inputTable(in).add("y", y);
        for (int i = 0; i < states.length; ++i) table.add(block.states().get(i), statesIn[i]);
        return table;
    }

    /** A stand-in for a block's library, made of its reference formulas and the block's defaults. */
    interface StandIn {
        Object make(Block<?> block, double samplePeriod);
    }

    /** The inputs of a long run: one column per input of the block, each of {@code samples} values. */
    interface Signals {
        double[][] make(int samples);
    }

    /**
     * A block's reference run: the formulas that stand in for its library, and its long run's
     * sample period, number of samples and input signals.
     */
    record Formulas(StandIn standIn, double longStep, int longSamples, Signals longInputs) {
    }

    /** A user-code block's stand-in: its reference formulas called once per ucbHook. */
    static StandIn ucb(BiFunction<Block<?>, Double, UcbCall> formulas) {
        return (block, T) -> new UcbStandIn(formulas.apply(block, T));
    }

    /** A model's stand-in: its reference formulas, init(true) loading the initGain field if it has one. */
    static StandIn model(Supplier<Reference.Model> formulas) {
        return (block, T) -> {
            Parameter<?> initGain = block.parameter("initGain");
            return new ModelStandIn(formulas.get(), initGain == null ? 0.0 : initGain.loadValue());
        };
    }

    /** The value an init call gives the block's parameter {@code name}, as the catalogue says. */
    static double init(Block<?> block, String name) {
        return block.parameter(name).initValue();
    }

    /**
     * The long runs of the user-code blocks written so far: a chirp over most of the band plus a
     * pseudo-random binary sequence, on a time grid whose step is a power of two, so that every
     * time is exact. Any other user-code block gets the default.
     */
    static final Map<String, LongRun> UCB_LONG_RUNS = Map.of(
            "threeterm", new LongRun(1.0 / 128.0, LONG_SAMPLES,
                    n -> new double[][] {sum(chirp(n, 1.0, 0.0005, 0.25), prbs(n, 0.25, 7, 0x15b))}),
            "halfstep", new LongRun(1.0 / 64.0, LONG_SAMPLES,
                    n -> new double[][] {sum(chirp(n, 2.0, 0.001, 0.45), prbs(n, 0.5, 5, 0x0a7))}),
            // From t = 0 to t = 40 in steps of 1/128: the ramp starts at t = 20, half way through.
            "slopeacc", new LongRun(1.0 / 128.0, 40 * 128 + 1, n -> new double[0][]),
            "lagdiff", new LongRun(1.0, LONG_SAMPLES, n -> new double[][] {
                sum(chirp(n, 3.0, 0.002, 0.4), prbs(n, 0.5, 3, 0x1c3)),
                sum(sine(n, 1.5, 0.031), prbs(n, 1.0, 11, 0x06d))}));

    /** A user-code block's long run: its sample period, its number of samples and its inputs. */
    record LongRun(double step, int samples, Signals inputs) {
    }

    /** The default long run of a user-code block: each input a chirp plus its own binary sequence. */
    static LongRun defaultLongRun(Block<?> block) {
        return new LongRun(1.0 / 128.0, LONG_SAMPLES, n -> {
            double[][] u = new double[block.inputs().size()][];
            for (int i = 0; i < u.length; ++i) u[i] = sum(chirp(n, 1.0, 0.001, 0.4), prbs(n, 0.5, 7 + 2 * i, 0x0c3 + i));
            return u;
        });
    }

    /**
     * The input of a model's long run, on the grid of 1/100 steps. The models written so far keep
     * the chirps and seeds their committed runs were made with; any other model gets the default.
     */
    static final Map<String, Signals> MODEL_LONG_INPUTS = Map.of(
            "scaler", n -> new double[][] {sum(chirp(n, 4.0, 0.001, 0.49), prbs(n, 1.0, 9, 0x111))},
            "runsum", n -> new double[][] {sum(chirp(n, 1.0, 0.001, 0.3), prbs(n, 0.25, 13, 0x0f0))},
            "recur", n -> new double[][] {sum(chirp(n, 1.0, 0.002, 0.35), prbs(n, 0.25, 6, 0x1a5))});
    static final Signals MODEL_LONG_INPUT = n -> new double[][] {sum(chirp(n, 1.0, 0.001, 0.4), prbs(n, 0.5, 7, 0x0c3))};

    /** A block's reference run, or null when there are no formulas for it. */
    static Formulas formulas(Block<?> block) {
        if (block.isUserCode()) {
            Reference.UcbFormulas ucb = Reference.UCB.get(block.name());
            LongRun run = UCB_LONG_RUNS.getOrDefault(block.name(), defaultLongRun(block));
            return ucb == null ? null : new Formulas(ucb((b, T) -> (t, u, x, init) ->
                    ucb.call(t, T, u, x, init, name -> init(b, name))), run.step(), run.samples(), run.inputs());
        }
        Supplier<Reference.Model> model = Reference.MODELS.get(block.name());
        return model == null ? null : new Formulas(model(model), 1.0 / 100.0, LONG_SAMPLES,
                MODEL_LONG_INPUTS.getOrDefault(block.name(), MODEL_LONG_INPUT));
    }

    /** The block's worked example, on its catalogue grid with its catalogue inputs. */
    static Inputs worked(Block<?> block) {
        int n = block.exampleSamples();
        double[] time = new double[n];
        double[][] columns = new double[block.inputs().size()][n];
        double[] u = new double[columns.length];
        for (int k = 0; k < n; ++k) {
            // The decimal start + k step, as blockrun makes the grid: 0.3, not 0.30000000000000004.
            BigDecimal sinceStart = block.exampleStep().multiply(BigDecimal.valueOf(k));
            time[k] = block.exampleStart().add(sinceStart).doubleValue();
            block.exampleInputs(sinceStart.doubleValue(), u);
            for (int i = 0; i < u.length; ++i) columns[i][k] = u[i];
        }
        return new Inputs(time, block.inputs().toArray(new String[0]), columns);
    }

    /** Writes one run: NAME.input.csv and NAME.reference.csv in the block's folder. */
    static void write(Path folder, String block, String name, Inputs in, Table reference)
            throws IOException {
        Path dir = folder.resolve(block);
        Files.createDirectories(dir);
        inputTable(in).write(dir.resolve(name + ".input.csv"));
        reference.write(dir.resolve(name + ".reference.csv"));
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: ExampleRuns OUTPUT_FOLDER");
            System.exit(2);
        }
        Path out = Path.of(args[0]);
        for (Block<?> block : Blocks.all()) {
            Formulas formulas = formulas(block);
            if (formulas == null) {
                System.err.println("ExampleRuns: no reference formulas for " + block.name() + " (add them to "
                        + (block.isUserCode() ? "Reference.UCB" : "Reference.MODELS") + ")");
                System.exit(1);
            }
            // The worked example: the table of the block's documentation.
            double T = block.exampleStep().doubleValue();
            Inputs in = worked(block);
            write(out, block.name(), "worked", in, run(block, formulas.standIn().make(block, T), in, T));
            T = formulas.longStep();
            int n = formulas.longSamples();
            in = new Inputs(grid(0.0, T, n), block.inputs().toArray(new String[0]), formulas.longInputs().make(n));
            write(out, block.name(), "long", in, run(block, formulas.standIn().make(block, T), in, T));
        }
    }
}
