package kestrel.jvmtests;

import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.EnumSet;
import java.util.List;
import java.util.Locale;
import java.util.Random;
import java.util.Set;
import java.util.function.ObjDoubleConsumer;
import java.util.function.Supplier;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.Parameter;
import kestrel.reference.Reference;

/**
 * The random-run engine: a seeded, reproducible sequence of calls of one block's exports
 * through its host class, each call mirrored on the oracle ({@link UcbOracle} for a user-code
 * block, a {@link Reference.Model} for a model) and every value a caller can observe compared
 * after it. A {@link UcbPlan} or {@link ModelPlan} decides what the calls are, and each run is one:
 * the golden-vector tests follow the protocol with full-mantissa values, the differential run is
 * a hostile caller with awkward values, the soak is a long steady caller. A run counts what it compares in a
 * {@link Tally}, which names its seed when anything differed, so a failure can be run again.
 *
 * <p>How values are compared. A value that a library only moves (a getter, a parameter set by a
 * setter, an input copied to a next state, an array the call must leave alone) must keep its 64
 * bits, NaN payloads included. A value that comes out of arithmetic must have the reference's 64
 * bits too, except when it is a NaN: then any NaN is accepted. IEEE-754 fixes whether a result
 * is NaN but leaves its payload to the hardware, and the hardware differ. x86-64 (SSE2) returns
 * the first operand's NaN, quieted, when it has one, else the second's, and makes the "default
 * NaN" 0xfff8000000000000 (sign bit set) for an invalid operation such as 0 * inf; AArch64 (with
 * the default-NaN mode off, as Linux runs it) prefers a signalling NaN operand over a quiet one
 * before taking the first, and makes 0x7ff8000000000000. Which operand counts as the first is
 * the compiler's choice for a commutative product or sum, in C++ and in the JVM alike, so even
 * on one CPU a NaN's payload is no property of the formula. The tally counts the NaN results
 * whose payload differed from the reference's.
 */
final class RandomRun {
    private RandomRun() {
    }

    /** Mismatches shown in full per run; the rest are only counted. */
    private static final int SHOWN = 5;

    /** The comparisons of one run, and a running hash of every value the library gave. */
    static final class Tally {
        final String name;
        final long seed;
        long calls;
        long compared;
        long mismatches;
        long nanResults;
        long otherNanPayloads;
        long hash = 0xcbf2_9ce4_8422_2325L;
        final List<String> shown = new ArrayList<>();

        Tally(String name, long seed) {
            this.name = name;
            this.seed = seed;
        }

        private void mix(double actual) {
            hash = (hash ^ Double.doubleToRawLongBits(actual)) * 0x100_0000_01b3L;
        }

        private void mismatch(String what, String expected, String actual) {
            ++mismatches;
            if (shown.size() < SHOWN) {
                shown.add("call " + calls + " " + what + ": expected " + expected + " but was " + actual);
            }
        }

        /** A value the library only moves: all 64 bits must agree. */
        void moved(double expected, double actual, String what) {
            moved(expected, actual, what, -1);
        }

        /** A value computed by arithmetic: all 64 bits, or NaN for NaN (see the class comment). */
        void computed(double expected, double actual, String what) {
            computed(expected, actual, what, -1);
        }

        void moved(double[] expected, double[] actual, String what) {
            for (int i = 0; i < expected.length; ++i) moved(expected[i], actual[i], what, i);
        }

        void computed(double[] expected, double[] actual, String what) {
            for (int i = 0; i < expected.length; ++i) computed(expected[i], actual[i], what, i);
        }

        /** Element {@code index} of {@code what}, or {@code what} itself for -1; named only on a mismatch. */
        private void moved(double expected, double actual, String what, int index) {
            ++compared;
            mix(actual);
            if (Double.doubleToRawLongBits(expected) != Double.doubleToRawLongBits(actual)) {
                mismatch(index < 0 ? what : what + "[" + index + "]", Bits.describe(expected), Bits.describe(actual));
            }
        }

        private void computed(double expected, double actual, String what, int index) {
            if (!Double.isNaN(expected)) {
                moved(expected, actual, what, index);
                return;
            }
            ++compared;
            ++nanResults;
            if (!Bits.sameResult(expected, actual)) {
                mix(actual);
                mismatch(index < 0 ? what : what + "[" + index + "]", Bits.describe(expected), Bits.describe(actual));
            } else if (Double.doubleToRawLongBits(expected) != Double.doubleToRawLongBits(actual)) {
                ++otherNanPayloads;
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
            return String.format(Locale.ROOT, "%-9s %7d calls %9d values compared %7d mismatches "
                    + "(%d NaN results, %d with another payload)", name, calls, compared, mismatches,
                    nanResults, otherNanPayloads);
        }

        /** The summary, the mismatches shown and the seed that repeats the run. */
        String report() {
            StringBuilder s = new StringBuilder(summary());
            for (String line : shown) s.append("\n    ").append(line);
            if (mismatches > 0) s.append(String.format(Locale.ROOT, "\n    seed 0x%x repeats this run", seed));
            return s.toString();
        }
    }

    /** Doubles for the runs: ordinary full-mantissa values, moderate ones, awkward ones. */
    static final class Values {
        private static final double[] SCALES = {1e-3, 0.1, 1.0, 7.0, 1e3, 1e6};
        private static final double[] PERIODS = {0.1, 0.01, 0.5, 0.001, 0.25, 1.0 / 3.0};
        final Random random;

        Values(Random random) {
            this.random = random;
        }

        /** A random mantissa, a random sign and a magnitude between 1e-3 and 1e6. */
        double ordinary() {
            return (random.nextDouble() * 2.0 - 1.0) * SCALES[random.nextInt(SCALES.length)];
        }

        /** A full mantissa, a random sign and a magnitude up to 1e3: stays finite for long runs. */
        double moderate() {
            return (random.nextDouble() * 2.0 - 1.0) * (random.nextBoolean() ? 1e3 : 0.75);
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
                case 1: return random.nextBoolean() ? Double.POSITIVE_INFINITY : Double.NEGATIVE_INFINITY;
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

        /** Ordinary two times in three, else awkward. */
        double any() {
            return random.nextInt(3) == 0 ? awkward() : ordinary();
        }

        /** The usual decimal sample periods, a fresh full-mantissa one, or an awkward one. */
        double anyPeriod() {
            switch (random.nextInt(10)) {
                case 0: return awkward();
                case 1: return 0.001 + random.nextDouble();
                case 2: return 0.0;
                default: return PERIODS[random.nextInt(PERIODS.length)];
            }
        }
    }

    // ---- User-code blocks ------------------------------------------------------------------

    /** Blocks whose next states are an input moved bit for bit, not computed. */
    private static final Set<UcbBlock> NEXT_STATES_MOVED = EnumSet.of(UcbBlock.LAGDIFF);

    /** What one call of a user-code block's run is; {@code k} counts the calls of the run. */
    interface UcbPlan {
        /** Whether the run starts from the library's load-time values, in a JVM of its own. */
        default boolean fromLoadTime() {
            return false;
        }

        /** Whether call k calls one setter and nothing else (the getters are checked after it). */
        default boolean setterOnly(UcbRun run, long k) {
            return false;
        }

        /** intInfo[1]. */
        int initFlag(UcbRun run, long k);

        /** intInfo[3]. */
        default int resetOnly(UcbRun run, long k) {
            return 0;
        }

        /** intInfo[0] as the call finds it. */
        default int errorCode(UcbRun run, long k) {
            return 0;
        }

        /** Whether the object's count fields may be off by one, for the size check. */
        default boolean wrongCounts(UcbRun run, long k) {
            return false;
        }

        /** Whether intInfo[2], realParams, intParams, nextStates and outputs get arbitrary contents. */
        default boolean scribble(UcbRun run, long k) {
            return false;
        }

        /** realInfo[0], given the last call's. */
        double time(UcbRun run, long k, double previous);

        /** realInfo[1]. */
        double period(UcbRun run, long k);

        /** One input. */
        double input(UcbRun run, long k);

        /** The states of call k in place of the fed-back ones, or null to feed back. */
        default double[] states(UcbRun run, long k) {
            return null;
        }

        /** A value for the setter. */
        default double setterValue(UcbRun run, String setter) {
            return run.values.any();
        }

        /** After call k: setters the plan calls (through {@link UcbRun#set}). */
        default void afterCall(UcbRun run, long k, boolean initCall) {
        }
    }

    /** One user-code block's run: its host object, its oracle and its tally. */
    static final class UcbRun {
        final UcbBlock block;
        final UcbPlan plan;
        final Random random;
        final Values values;
        final Tally tally;
        final UcbBlock.Instance instance;
        final UcbOracle oracle;
        final List<String> setters;
        private final List<String> getters;
        /** The next states of the last call that ran a step: the caller's half of the buffer. */
        private double[] fedBack;
        private double time;

        UcbRun(UcbBlock block, UcbPlan plan, long seed) {
            this.block = block;
            this.plan = plan;
            this.random = new Random(seed);
            this.values = new Values(random);
            this.tally = new Tally(block.name().toLowerCase(Locale.ROOT), seed);
            this.oracle = plan.fromLoadTime() ? UcbOracle.loadTime(block) : UcbOracle.knownState(block);
            this.instance = block.create();
            this.setters = UcbOracle.setters(block);
            this.getters = UcbOracle.getters(block);
            this.fedBack = new double[block.p];
        }

        /** The start time that slopeacc's oracle holds. */
        double startTime() {
            return oracle.parameter("startTime");
        }

        /** Calls the setter on the host and the oracle. */
        void set(String setter, double value) {
            oracle.set(instance.host(), setter, value);
        }

        private void checkGetters() {
            double[] expected = oracle.expectedReadings();
            double[] actual = oracle.readings(instance.host());
            for (int i = 0; i < expected.length; ++i) {
                tally.moved(Bits.returned(expected[i]), actual[i], getters.get(i));
            }
        }

        private double[] doubles(int length) {
            double[] array = new double[length];
            for (int i = 0; i < length; ++i) array[i] = values.any();
            return array;
        }

        /** Makes the next {@code calls} calls of the run. */
        Tally run(long calls) {
            for (long end = tally.calls + calls; tally.calls < end; ++tally.calls) call(tally.calls);
            return tally;
        }

        private void call(long k) {
            if (plan.setterOnly(this, k)) {
                if (!setters.isEmpty()) {
                    // The value first, then which setter: slopeacc's one setter draws its kind of value.
                    double value = plan.setterValue(this, setters.get(0));
                    set(setters.size() == 1 ? setters.get(0) : setters.get(random.nextInt(setters.size())), value);
                }
                checkGetters();
                return;
            }
            int n = block.n;
            int m = block.m;
            int p = block.p;
            boolean countsMatch = !(plan.wrongCounts(this, k) && random.nextInt(30) == 0);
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
            int initFlag = plan.initFlag(this, k);
            int resetOnly = plan.resetOnly(this, k);
            call.flags(plan.errorCode(this, k), initFlag, resetOnly);
            boolean scribble = plan.scribble(this, k);
            if (scribble) call.intInfo[2] = random.nextInt();
            time = plan.time(this, k, time);
            call.time(time, plan.period(this, k));
            for (int i = 0; i < block.n; ++i) call.inputs[i] = plan.input(this, k);
            double[] states = plan.states(this, k);
            call.states = states != null ? states : fedBack.clone();
            if (scribble) {
                // What the call must leave alone if it ends early: arbitrary contents of their own.
                call.nextStates = doubles(block.p);
                call.outputs = doubles(block.m);
                call.realParams = doubles(random.nextInt(3));
                call.intParams = random.ints(random.nextInt(3)).toArray();
            }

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
                if (NEXT_STATES_MOVED.contains(block)) {
                    tally.moved(expected.nextStates, call.nextStates, "nextStates");
                } else {
                    tally.computed(expected.nextStates, call.nextStates, "nextStates");
                }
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
            plan.afterCall(this, k, initFlag == 1 && computed);
        }
    }

    // ---- Model blocks ----------------------------------------------------------------------

    /** The calls a model run makes; a gain call on recur, which has none, is a step. */
    enum Op { INIT_TRUE, INIT_FALSE, TERM, SET_INPUT, STEP, SET_GAIN, SET_INIT_GAIN }

    /** What the calls of a model block's run are. */
    interface ModelPlan {
        /** Whether the run starts from the library's load-time values, in a JVM of its own. */
        default boolean fromLoadTime() {
            return false;
        }

        /** The operations of call k, after which everything observable is compared. */
        void next(ModelRun run, long k, List<Op> ops);

        /** A value for an input, a gain or an initGain. */
        double value(ModelRun run);
    }

    /** The model blocks of the catalogue, in catalogue order. */
    static final List<String> MODEL_BLOCKS =
            Blocks.all().stream().filter(block -> !block.isUserCode()).map(Block::name).toList();


    /** One model block's run: its host object, its reference and its tally. */
    static final class ModelRun {
        final ModelPlan plan;
        final Random random;
        final Values values;
        final Tally tally;
        final ModelBlock host;
        final GainModelBlock gainHost;
        final Reference.Model model;
        private final ObjDoubleConsumer<Object> initGainField;
        private double initGain;
        /** Whether the output was last set by an init (to 0.0) rather than computed by a step. */
        private boolean outputMoved = true;
        private final List<Op> ops = new ArrayList<>();

        ModelRun(String name, ModelPlan plan, long seed) {
            Block<?> block = Blocks.named(name);
            this.plan = plan;
            this.random = new Random(seed);
            this.values = new Values(random);
            this.tally = new Tally(name, seed);
            this.host = (ModelBlock) block.create();
            this.gainHost = host instanceof GainModelBlock gain ? gain : null;
            this.model = Reference.MODELS.get(name).get();
            Parameter<?> field = block.parameter("initGain");
            this.initGainField = field != null ? field::set : null;
            this.initGain = field != null ? field.initValue() : 0.0;
            if (!plan.fromLoadTime()) {
                // init(true) and a step: what earlier users left in the library no longer
                // matters, and recur, which keeps its output across init(true), is known.
                apply(Op.SET_INIT_GAIN);
                apply(Op.INIT_TRUE);
                apply(Op.SET_INPUT);
                apply(Op.STEP);
                check("start");
            }
        }

        /** Makes the next {@code calls} calls of the run. */
        Tally run(long calls) {
            for (long end = tally.calls + calls; tally.calls < end; ++tally.calls) {
                ops.clear();
                plan.next(this, tally.calls, ops);
                String where = "";
                for (Op op : ops) where += (where.isEmpty() ? "" : "+") + apply(op);
                check(where);
            }
            return tally;
        }

        private String apply(Op op) {
            if (gainHost == null && (op == Op.SET_GAIN || op == Op.SET_INIT_GAIN)) op = Op.STEP;
            switch (op) {
                case INIT_TRUE, INIT_FALSE -> {
                    boolean firstTime = op == Op.INIT_TRUE;
                    host.init(firstTime);
                    model.init(firstTime, initGain);
                    // An init(true) of a gain model clears the output; recur keeps its own.
                    if (firstTime && gainHost != null) outputMoved = true;
                    return "init(" + firstTime + ")";
                }
                case TERM -> {
                    host.term();
                    model.term();
                    return "term";
                }
                case SET_INPUT -> {
                    double u = plan.value(this);
                    host.setInputSignal(u);
                    model.inputSignal = u;
                    return "setInputSignal";
                }
                case SET_GAIN -> {
                    double gain = plan.value(this);
                    gainHost.setGain(gain);
                    model.gain = gain;
                    return "setGain";
                }
                case SET_INIT_GAIN -> {
                    initGain = plan.value(this);
                    initGainField.accept(host, initGain);
                    return "initGain";
                }
                default -> {
                    host.step();
                    model.step();
                    outputMoved = false;
                    return "step";
                }
            }
        }

        private void check(String where) {
            String what = where + " outputSignal";
            if (outputMoved) {
                tally.moved(Bits.returned(model.outputSignal), host.getOutputSignal(), what);
            } else {
                tally.computed(model.outputSignal, host.getOutputSignal(), what);
            }
            if (gainHost != null) {
                tally.moved(Bits.returned(model.inputSignal), gainHost.getInputSignal(), where + " inputSignal");
                tally.moved(Bits.returned(model.gain), gainHost.getGain(), where + " gain");
                tally.isNull(gainHost.ErrorStatus(), where + " ErrorStatus");
            }
        }
    }

    /** The runs of all seven blocks on one plan per family, each on a stream of its own from the seed. */
    static List<Supplier<Tally>> all(UcbPlan ucb, ModelPlan models, long seed, long calls) {
        List<Supplier<Tally>> runs = new ArrayList<>();
        int i = 0;
        for (UcbBlock block : UcbBlock.values()) {
            long own = seed * 7 + ++i;
            runs.add(() -> new UcbRun(block, ucb, own).run(calls));
        }
        for (String name : MODEL_BLOCKS) {
            long own = seed * 7 + ++i;
            runs.add(() -> new ModelRun(name, models, own).run(calls));
        }
        return runs;
    }
}
