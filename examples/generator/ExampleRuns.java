package kestrel.jvmtests;

import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import kestrel.drive.BlockKind;
import kestrel.drive.BlockKinds;
import kestrel.drive.Driver;
import kestrel.drive.Trace;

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

    /** The initGain fields' values in the host classes ScalerBlock and RunsumBlock. */
    static final double SCALER_INIT_GAIN = 1.22;
    static final double RUNSUM_INIT_GAIN = 1.77;

    /** Defaults that an init call loads into threeterm. */
    static final double KP = 1000.0;
    static final double KI = 0.001;
    static final double KD = 0.001;

    /** Defaults that an init call loads into halfstep and slopeacc. */
    static final double HALFSTEP_GAIN = 2.0;
    static final double HALFSTEP_INIT = 10.0;
    static final double SLOPEACC_START = 20.0;
    static final double SLOPEACC_SLOPE = 2.0;
    static final double SLOPEACC_GAIN = 5.0;
    static final double SLOPEACC_INIT = 3.0;

    /** Samples in each long run but slopeacc's, whose grid is fixed by its start and stop time. */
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
    static Table run(BlockKind kind, Object standIn, Inputs in, double samplePeriod) {
        int n = in.samples();
        double[] y = new double[n];
        double[][] statesIn = new double[kind.states().size()][n];
        Driver driver = Driver.of(kind, standIn, Trace.NONE);
        driver.start(Map.of(), samplePeriod);
        double[] inputs = new double[kind.inputs().size()];
        double[] output = new double[1];
        double[] states = new double[kind.states().size()];
        for (int k = 0; k < n; ++k) {
            for (int i = 0; i < inputs.length; ++i) inputs[i] = in.columns()[i][k];
            driver.sample(k, in.time()[k], inputs, output, states);
            y[k] = output[0];
            for (int i = 0; i < states.length; ++i) statesIn[i][k] = states[i];
        }
        driver.finish();
        Table table = inputTable(in).add("y", y);
        for (int i = 0; i < states.length; ++i) table.add(kind.states().get(i), statesIn[i]);
        return table;
    }

    static Table runModel(BlockKind kind, Inputs in, Reference.Model model, double initGain) {
        return run(kind, new ModelStandIn(model, initGain), in, Double.NaN);
    }

    static Table threeTerm(Inputs in, double T) {
        return run(BlockKinds.THREETERM, new UcbStandIn((t, u, x, init) ->
                Reference.threeTerm(u[0], T, x, init, KP, KI, KD)), in, T);
    }

    static Table halfStep(Inputs in, double T) {
        return run(BlockKinds.HALFSTEP, new UcbStandIn((t, u, x, init) ->
                Reference.halfStep(u[0], T, x[0], init, HALFSTEP_GAIN, HALFSTEP_INIT)), in, T);
    }

    static Table slopeAcc(Inputs in, double T) {
        return run(BlockKinds.SLOPEACC, new UcbStandIn((t, u, x, init) ->
                Reference.slopeAcc(t, T, x[0], init, SLOPEACC_START, SLOPEACC_SLOPE, SLOPEACC_GAIN,
                        SLOPEACC_INIT)), in, T);
    }

    static Table lagDiff(Inputs in) {
        return run(BlockKinds.LAGDIFF, new UcbStandIn((t, u, x, init) ->
                Reference.lagDiff(u[0], u[1], x[0], init)), in, 1.0);
    }

    static Inputs one(double[] time, double[] u) {
        return new Inputs(time, new String[] {"u"}, new double[][] {u});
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
        int n = LONG_SAMPLES;

        // Worked examples: the tables in each block's documentation.
        Inputs in = one(new double[] {0.0, 0.1, 0.2, 0.3}, new double[] {1.0, 1.0, 1.0, 2.0});
        write(out, "threeterm", "worked", in, threeTerm(in, 0.1));
        in = one(grid(0.0, 0.5, 4), new double[] {1.0, 2.0, 3.0, 4.0});
        write(out, "halfstep", "worked", in, halfStep(in, 0.5));
        in = new Inputs(grid(19.0, 0.5, 6), new String[0], new double[0][]);
        write(out, "slopeacc", "worked", in, slopeAcc(in, 0.5));
        in = new Inputs(grid(0.0, 1.0, 3), new String[] {"u0", "u1"},
                new double[][] {{5.0, 7.0, 7.0}, {2.0, 1.0, 7.0}});
        write(out, "lagdiff", "worked", in, lagDiff(in));
        in = one(grid(0.0, 1.0, 2), new double[] {2.5, -4.0});
        write(out, "scaler", "worked", in, runModel(BlockKinds.SCALER, in, new Reference.Scaler(), SCALER_INIT_GAIN));
        in = one(grid(0.0, 1.0, 4), new double[] {2.0, 2.0, -2.0, 0.5});
        write(out, "runsum", "worked", in, runModel(BlockKinds.RUNSUM, in, new Reference.Runsum(), RUNSUM_INIT_GAIN));
        in = one(grid(0.0, 1.0, 5), new double[] {1.0, 1.0, 1.0, 3.0, 0.5});
        write(out, "recur", "worked", in, runModel(BlockKinds.RECUR, in, new Reference.Recur(), 0.0));

        // Long runs: a chirp over most of the band plus a pseudo-random binary sequence, on
        // time grids whose step is a power of two, so that every time is exact.
        double T = 1.0 / 128.0;
        in = one(grid(0.0, T, n), sum(chirp(n, 1.0, 0.0005, 0.25), prbs(n, 0.25, 7, 0x15b)));
        write(out, "threeterm", "long", in, threeTerm(in, T));
        T = 1.0 / 64.0;
        in = one(grid(0.0, T, n), sum(chirp(n, 2.0, 0.001, 0.45), prbs(n, 0.5, 5, 0x0a7)));
        write(out, "halfstep", "long", in, halfStep(in, T));
        // From t = 0 to t = 40 in steps of 1/128: the ramp starts at t = 20, half way through.
        T = 1.0 / 128.0;
        in = new Inputs(grid(0.0, T, 40 * 128 + 1), new String[0], new double[0][]);
        write(out, "slopeacc", "long", in, slopeAcc(in, T));
        in = new Inputs(grid(0.0, 1.0, n), new String[] {"u0", "u1"}, new double[][] {
                sum(chirp(n, 3.0, 0.002, 0.4), prbs(n, 0.5, 3, 0x1c3)),
                sum(sine(n, 1.5, 0.031), prbs(n, 1.0, 11, 0x06d))});
        write(out, "lagdiff", "long", in, lagDiff(in));
        T = 1.0 / 100.0;
        in = one(grid(0.0, T, n), sum(chirp(n, 4.0, 0.001, 0.49), prbs(n, 1.0, 9, 0x111)));
        write(out, "scaler", "long", in, runModel(BlockKinds.SCALER, in, new Reference.Scaler(), SCALER_INIT_GAIN));
        in = one(grid(0.0, T, n), sum(chirp(n, 1.0, 0.001, 0.3), prbs(n, 0.25, 13, 0x0f0)));
        write(out, "runsum", "long", in, runModel(BlockKinds.RUNSUM, in, new Reference.Runsum(), RUNSUM_INIT_GAIN));
        in = one(grid(0.0, T, n), sum(chirp(n, 1.0, 0.002, 0.35), prbs(n, 0.25, 6, 0x1a5)));
        write(out, "recur", "long", in, runModel(BlockKinds.RECUR, in, new Reference.Recur(), 0.0));
    }
}
