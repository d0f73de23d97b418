package kestrel.jvmtests;

import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Random;
import java.util.function.DoubleConsumer;

/**
 * A long random differential run of all seven libraries against {@link Reference}, in a JVM of
 * its own so that each library starts from its load-time values.
 *
 * <pre>java -Xcheck:jni -Djava.library.path=&lt;libraries&gt; -cp &lt;tests jar&gt;:&lt;host jar&gt;
 *     kestrel.jvmtests.DifferentialRun [seed [calls per block]]</pre>
 *
 * Each block gets a number of random calls of its exports through its host class: for the
 * user-code blocks init, ordinary, negative-flag and skip calls of ucbHook, with and without the
 * reset-only flag, now and then wrong counts or an error code already set, and parameter setters
 * in between; for the model blocks init(true), init(false), step, term and the setters. Inputs,
 * states, times, sample periods, parameters and initGain are drawn from ordinary values and from
 * awkward ones: NaNs with payloads (quiet and signalling), infinities, -0.0, exact zeros,
 * subnormals, huge and tiny magnitudes and arbitrary bit patterns. After every call every
 * element of every array and every getter is compared with the reference. Prints one line per
 * block and exits with status 1 if anything differs.
 *
 * <p>Values are compared by README's "Which NaN": a value that a library only moves (a getter,
 * a parameter set by a setter, an input copied to a next state, an array the call must leave
 * alone) by all 64 bits, a value that comes out of arithmetic by {@link Bits#sameResult}. The
 * summary counts the NaN results whose payload differed from the reference's.
 */
public final class DifferentialRun {
    private DifferentialRun() {
    }

    /** Mismatches shown in full per block; the rest are only counted. */
    private static final int SHOWN = 5;

    /** The comparisons of one block's run. */
    static final class Tally {
        final String name;
        long calls;
        long compared;
        long mismatches;
        long nanResults;
        long otherNanPayloads;
        final List<String> shown = new ArrayList<>();

        Tally(String name) {
            this.name = name;
        }

        private void mismatch(String what, String expected, String actual) {
            ++mismatches;
            if (shown.size() < SHOWN) {
                shown.add("call " + calls + " " + what + ": expected " + expected + " but was "
                        + actual);
            }
        }

        /** A value the library only moves: all 64 bits must agree. */
        void moved(double expected, double actual, String what) {
            ++compared;
            if (Double.doubleToRawLongBits(expected) != Double.doubleToRawLongBits(actual)) {
                mismatch(what, Bits.describe(expected), Bits.describe(actual));
            }
        }

        /** A value computed by arithmetic (see the class comment). */
        void computed(double expected, double actual, String what) {
            ++compared;
            if (!Bits.sameResult(expected, actual)) {
                mismatch(what, Bits.describe(expected), Bits.describe(actual));
            } else if (Double.isNaN(expected)) {
                ++nanResults;
                if (Double.doubleToRawLongBits(expected) != Double.doubleToRawLongBits(actual)) {
                    ++otherNanPayloads;
                }
            }
        }

        void moved(double[] expected, double[] actual, String what) {
            for (int i = 0; i < expected.length; ++i) {
                moved(expected[i], actual[i], what + "[" + i + "]");
            }
        }

        void computed(double[] expected, double[] actual, String what) {
            for (int i = 0; i < expected.length; ++i) {
                computed(expected[i], actual[i], what + "[" + i + "]");
            }
        }

        void same(int[] expected, int[] actual, String what) {
            ++compared;
            if (!Arrays.equals(expected, actual)) {
                mismatch(what, Arrays.toString(expected), Arrays.toString(actual));
            }
        }

        void isNull(String actual, String what) {
            ++compared;
            if (actual != null) mismatch(what, "null", '"' + actual + '"');
        }

        String summary() {
            return String.format("%-9s %7d calls %9d values compared %7d mismatches "
                    + "(%d NaN results, %d with another payload)", name, calls, compared,
                    mismatches, nanResults, otherNanPayloads);
        }
    }

    /** Doubles for the run: mostly ordinary full-mantissa values, often awkward ones. */
    static final class Values {
        private static final double[] SCALES = {1e-3, 0.1, 1.0, 7.0, 1e3, 1e6};
        private static final double[] PERIODS = {0.1, 0.01, 0.5, 0.001, 0.25, 1.0 / 3.0};
        private final Random random;

        Values(Random random) {
            this.random = random;
        }

        double ordinary() {
            return (random.nextDouble() * 2.0 - 1.0) * SCALES[random.nextInt(SCALES.length)];
        }

        /** A NaN with a random payload, sign and quiet bit (never the infinity pattern). */
        double nan() {
            long payload = random.nextLong() & 0x000f_ffff_ffff_ffffL;
            if (payload == 0) payload = 1;
            long sign = random.nextBoolean() ? Long.MIN_VALUE : 0;
            return Double.longBitsToDouble(sign | 0x7ff0_0000_0000_0000L | payload);
        }

        double awkward() {
            switch (random.nextInt(12)) {
                case 0: return nan();
                case 1: return random.nextBoolean() ? Double.POSITIVE_INFINITY
                                                    : Double.NEGATIVE_INFINITY;
                case 2: return random.nextBoolean() ? 0.0 : -0.0;
                case 3: // subnormal
                    return Double.longBitsToDouble((random.nextBoolean() ? Long.MIN_VALUE : 0)
                            | (random.nextLong() & 0x000f_ffff_ffff_ffffL));
                case 4: return (random.nextBoolean() ? 1 : -1) * Double.MIN_NORMAL;
                case 5: return (random.nextBoolean() ? 1 : -1) * Double.MAX_VALUE;
                case 6: return ordinary() * 1e300;
                case 7: return ordinary() * 1e-300;
                case 8: return Double.longBitsToDouble(random.nextLong());
                case 9: return Math.scalb(ordinary(), random.nextInt(2100) - 1050);
                case 10: return random.nextInt(5) - 2.0;
                default: return Double.MIN_VALUE;
            }
        }

        /** An input, state, parameter or gain. */
        double any() {
            return random.nextInt(3) == 0 ? awkward() : ordinary();
        }

        double period() {
            switch (random.nextInt(10)) {
                case 0: return awkward();
                case 1: return 0.001 + random.nextDouble();
                case 2: return 0.0;
                default: return PERIODS[random.nextInt(PERIODS.length)];
            }
        }
    }

    /** One block's run: a number of random calls, each checked in full. */
    abstract static class Run {
        final Tally tally;
        final Random random;
        final Values values;

        Run(String name, Random random) {
            this.tally = new Tally(name);
            this.random = random;
            this.values = new Values(random);
        }

        abstract void call();

        Tally run(int calls) {
            for (int k = 0; k < calls; ++k) {
                call();
                ++tally.calls;
            }
            return tally;
        }
    }

    /**
     * A user-code block: random calls of the host's ucbHook and setters, each held against a
     * {@link UcbOracle} that starts from the library's load-time values and sees every call.
     */
    static class UcbRun extends Run {
        final UcbBlock block;
        final UcbBlock.Instance instance;
        final UcbOracle oracle;
        private final List<String> setters;
        private final List<String> getters;
        /** The next states of the last call that ran a step: the caller's half of the buffer. */
        private double[] fedBack;

        UcbRun(UcbBlock block, Random random) {
            super(block.name().toLowerCase(Locale.ROOT), random);
            this.block = block;
            this.instance = block.create();
            this.oracle = UcbOracle.loadTime(block);
            this.setters = UcbOracle.setters(block);
            this.getters = UcbOracle.getters(block);
            this.fedBack = new double[block.p];
        }

        /** Times for blocks that read none: arbitrary, since they must not matter. */
        double time() {
            return values.any();
        }

        /** A value for one of the block's setters. */
        double setterValue() {
            return values.any();
        }

        /** Calls one of the block's setters with a random value, on the host and the oracle. */
        private void setter() {
            if (setters.isEmpty()) return;
            double value = setterValue();
            String setter = setters.size() == 1 ? setters.get(0)
                    : setters.get(random.nextInt(setters.size()));
            oracle.set(instance.host(), setter, value);
        }

        /** Compares every getter of the block with the oracle's parameters. */
        private void checkGetters() {
            double[] expected = oracle.expectedReadings();
            double[] actual = oracle.readings(instance.host());
            for (int i = 0; i < expected.length; ++i) {
                tally.moved(Bits.returned(expected[i]), actual[i], getters.get(i));
            }
        }

        private int initFlag() {
            int draw = random.nextInt(100);
            if (draw < 15) return 1;
            if (draw < 70) return 0;
            if (draw < 85) {
                int[] negative = {-1, Integer.MIN_VALUE, -2,
                    -1 - random.nextInt(Integer.MAX_VALUE)};
                return negative[random.nextInt(negative.length)];
            }
            int[] skip = {2, Integer.MAX_VALUE, 2 + random.nextInt(Integer.MAX_VALUE - 1)};
            return skip[random.nextInt(skip.length)];
        }

        private double[] doubles(int length) {
            double[] array = new double[length];
            for (int i = 0; i < length; ++i) array[i] = values.any();
            return array;
        }

        @Override
        final void call() {
            if (random.nextInt(10) == 0) {
                setter();
                checkGetters();
                return;
            }
            // Wrong counts now and then: the call must then only set the error code.
            int n = block.n;
            int m = block.m;
            int p = block.p;
            boolean countsMatch = random.nextInt(30) != 0;
            if (!countsMatch) {
                int delta = random.nextBoolean() ? 1 : -1;
                switch (random.nextInt(3)) {
                    case 0: n += delta; break;
                    case 1: m += delta; break;
                    default: p += delta; break;
                }
            }
            instance.counts().set(n, m, p);

            UcbExchange call = new UcbExchange(block.n, block.m, block.p);
            int initFlag = initFlag();
            int resetOnly = random.nextInt(4) == 0 ? 1
                    : (random.nextBoolean() ? 0 : random.nextInt());
            int errorCode = random.nextInt(5) == 0
                    ? (random.nextBoolean() ? -2 : random.nextInt()) : 0;
            call.flags(errorCode, initFlag, resetOnly);
            call.intInfo[2] = random.nextInt();
            call.time(time(), values.period());
            for (int i = 0; i < block.n; ++i) call.inputs[i] = values.any();
            if (random.nextInt(4) == 0) {
                call.states = doubles(block.p);
            } else {
                call.states = fedBack.clone();
            }
            // What the call must leave alone if it ends early: arbitrary contents of their own.
            call.nextStates = doubles(block.p);
            call.outputs = doubles(block.m);
            call.realParams = doubles(random.nextInt(3));
            call.intParams = random.ints(random.nextInt(3)).toArray();

            // The outcome the oracle defines for these flags; whether it ran a step.
            UcbExchange expected = call.copy();
            oracle.call(n, m, p, expected.arguments());
            boolean computed = countsMatch && !((initFlag == 1 && resetOnly == 1) || initFlag > 1);

            call.call(instance.host());

            tally.same(expected.intInfo, call.intInfo, "intInfo");
            tally.moved(expected.realInfo, call.realInfo, "realInfo");
            tally.moved(expected.inputs, call.inputs, "inputs");
            tally.moved(expected.realParams, call.realParams, "realParams");
            tally.same(expected.intParams, call.intParams, "intParams");
            if (computed) {
                tally.computed(expected.outputs, call.outputs, "outputs");
                checkNextStates(expected.nextStates, call.nextStates);
                if (initFlag == 1) {
                    tally.computed(expected.states, call.states, "states");
                } else {
                    tally.moved(expected.states, call.states, "states");
                }
                fedBack = call.nextStates.clone();
            } else {
                tally.moved(expected.outputs, call.outputs, "outputs");
                tally.moved(expected.nextStates, call.nextStates, "nextStates");
                tally.moved(expected.states, call.states, "states");
            }
            checkGetters();
        }

        /** Next states are computed, unless a block only moves an input there. */
        void checkNextStates(double[] expected, double[] actual) {
            tally.computed(expected, actual, "nextStates");
        }
    }

    static final class SlopeAccRun extends UcbRun {
        SlopeAccRun(Random random) {
            super(UcbBlock.SLOPEACC, random);
        }

        /** Times around the start time, sometimes exactly on it, sometimes awkward. */
        @Override
        double time() {
            double startTime = oracle.parameters[0];
            switch (random.nextInt(8)) {
                case 0: return startTime;
                case 1: return values.awkward();
                default: return startTime + values.ordinary();
            }
        }

        /** Start times near the default now and then. */
        @Override
        double setterValue() {
            return random.nextBoolean() ? values.any() : 20.0 + values.ordinary();
        }
    }

    static final class LagDiffRun extends UcbRun {
        LagDiffRun(Random random) {
            super(UcbBlock.LAGDIFF, random);
        }

        /** The next state is the first input, moved bit for bit. */
        @Override
        void checkNextStates(double[] expected, double[] actual) {
            tally.moved(expected, actual, "nextStates");
        }
    }

    /** A model block: random lifecycle and setter calls mirrored on a {@link Reference.Model}. */
    static class ModelRun extends Run {
        final ModelBlock host;
        final Reference.Model model;
        /** Whether the output was last set by an init (to 0.0) rather than computed by a step. */
        private boolean outputMoved = true;

        ModelRun(String name, ModelBlock host, Reference.Model model, Random random) {
            super(name, random);
            this.host = host;
            this.model = model;
        }

        void init(boolean firstTime) {
            host.init(firstTime);
            model.init(firstTime, 0.0);
        }

        /** The gain models' extra calls; recur has none. */
        boolean gainCall(int draw) {
            return false;
        }

        @Override
        void call() {
            int draw = random.nextInt(100);
            if (draw < 4) {
                init(true);
            } else if (draw < 8) {
                init(false);
            } else if (draw < 12) {
                host.term();
                model.term();
            } else if (draw < 50) {
                double value = values.any();
                host.setInputSignal(value);
                model.inputSignal = value;
            } else if (!gainCall(draw)) {
                host.step();
                model.step();
                outputMoved = false;
            }
            check();
        }

        /** Marks the output as one that an init has just cleared (and Reference cleared too). */
        void outputCleared(boolean cleared) {
            if (cleared) outputMoved = true;
        }

        void check() {
            if (outputMoved) {
                tally.moved(Bits.returned(model.outputSignal), host.getOutputSignal(), "outputSignal");
            } else {
                tally.computed(model.outputSignal, host.getOutputSignal(), "outputSignal");
            }
        }
    }

    /** scaler and runsum: the gain, the input getter, the initGain field and ErrorStatus. */
    static final class GainModelRun extends ModelRun {
        private final GainModelBlock gainHost;
        private final DoubleConsumer initGainField;
        private double initGain;

        GainModelRun(String name, GainModelBlock host, DoubleConsumer initGainField,
                double initGain, Reference.Model model, Random random) {
            super(name, host, model, random);
            this.gainHost = host;
            this.initGainField = initGainField;
            this.initGain = initGain;
        }

        @Override
        void init(boolean firstTime) {
            host.init(firstTime);
            model.init(firstTime, initGain);
            outputCleared(firstTime);
        }

        @Override
        boolean gainCall(int draw) {
            if (draw < 60) {
                double value = values.any();
                gainHost.setGain(value);
                model.gain = value;
                return true;
            }
            if (draw < 64) {
                initGain = values.any();
                initGainField.accept(initGain);
                return true;
            }
            return false;
        }

        @Override
        void check() {
            super.check();
            tally.moved(Bits.returned(model.inputSignal), gainHost.getInputSignal(), "inputSignal");
            tally.moved(Bits.returned(model.gain), gainHost.getGain(), "gain");
            tally.isNull(gainHost.ErrorStatus(), "ErrorStatus");
        }
    }

    /** The runs of all seven blocks, each on a random stream of its own derived from the seed. */
    static List<Run> runs(long seed) {
        ScalerBlock scaler = new ScalerBlock();
        RunsumBlock runsum = new RunsumBlock();
        return List.of(
                new UcbRun(UcbBlock.THREETERM, new Random(seed * 7 + 1)),
                new UcbRun(UcbBlock.HALFSTEP, new Random(seed * 7 + 2)),
                new SlopeAccRun(new Random(seed * 7 + 3)),
                new LagDiffRun(new Random(seed * 7 + 4)),
                new GainModelRun("scaler", scaler, value -> scaler.initGain = value,
                        scaler.initGain, new Reference.Scaler(), new Random(seed * 7 + 5)),
                new GainModelRun("runsum", runsum, value -> runsum.initGain = value,
                        runsum.initGain, new Reference.Runsum(), new Random(seed * 7 + 6)),
                new ModelRun("recur", new RecurBlock(), new Reference.Recur(),
                        new Random(seed * 7 + 7)));
    }

    public static void main(String[] args) {
        if (args.length > 2) {
            System.err.println("usage: DifferentialRun [seed [calls per block]]");
            System.exit(2);
        }
        long seed = args.length > 0 ? Long.decode(args[0]) : 1;
        int calls = args.length > 1 ? Integer.parseInt(args[1]) : 100_000;
        long mismatches = 0;
        for (Run run : runs(seed)) {
            Tally tally = run.run(calls);
            System.out.println(tally.summary());
            for (String line : tally.shown) System.out.println("    " + line);
            mismatches += tally.mismatches;
        }
        System.out.println("differential run, seed " + seed + ": " + mismatches + " mismatches");
        System.exit(mismatches == 0 ? 0 : 1);
    }
}
