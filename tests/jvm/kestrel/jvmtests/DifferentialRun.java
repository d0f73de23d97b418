package kestrel.jvmtests;

import java.util.List;
import java.util.Random;
import java.util.function.Supplier;

/**
 * A long random differential run of all seven libraries against the oracle, as a hostile caller
 * makes it, in a JVM of its own so that each library starts from its load-time values.
 *
 * <pre>java -Xcheck:jni -Djava.library.path=&lt;libraries&gt; -cp &lt;tests jar&gt;:&lt;host jar&gt;
 *     kestrel.jvmtests.DifferentialRun [seed [calls per block]]</pre>
 *
 * After every call every element of every array and every getter is compared with the
 * oracle, as {@link RandomRun} says. Prints one line per block (and the first mismatches, with
 * the seed that repeats them) and exits with status 1 if anything differs.
 */
public final class DifferentialRun {
    private DifferentialRun() {
    }

    /**
     * A hostile caller, from the library's load-time values: init, ordinary, negative-flag and
     * skip calls, with and without the reset-only flag, now and then wrong counts or an error
     * code already set, parameter setters in between; inputs, states, times, sample periods and
     * parameters drawn from ordinary values and from awkward ones (NaNs with payloads, quiet and
     * signalling, infinities, -0.0, exact zeros, subnormals, huge and tiny magnitudes, arbitrary
     * bit patterns), and every array the call must leave alone filled with values of its own.
     */
    static final RandomRun.UcbPlan UCB_PLAN = new RandomRun.UcbPlan() {
        @Override
        public boolean fromLoadTime() {
            return true;
        }

        @Override
        public boolean setterOnly(RandomRun.UcbRun run, long k) {
            return run.random.nextInt(10) == 0;
        }

        @Override
        public int initFlag(RandomRun.UcbRun run, long k) {
            Random random = run.random;
            int draw = random.nextInt(100);
            if (draw < 15) return 1;
            if (draw < 70) return 0;
            if (draw < 85) {
                int[] negative = {-1, Integer.MIN_VALUE, -2, -1 - random.nextInt(Integer.MAX_VALUE)};
                return negative[random.nextInt(negative.length)];
            }
            int[] skip = {2, Integer.MAX_VALUE, 2 + random.nextInt(Integer.MAX_VALUE - 1)};
            return skip[random.nextInt(skip.length)];
        }

        @Override
        public int resetOnly(RandomRun.UcbRun run, long k) {
            Random random = run.random;
            return random.nextInt(4) == 0 ? 1 : (random.nextBoolean() ? 0 : random.nextInt());
        }

        @Override
        public int errorCode(RandomRun.UcbRun run, long k) {
            Random random = run.random;
            return random.nextInt(5) == 0 ? (random.nextBoolean() ? -2 : random.nextInt()) : 0;
        }

        @Override
        public boolean wrongCounts(RandomRun.UcbRun run, long k) {
            return true;
        }

        @Override
        public boolean scribble(RandomRun.UcbRun run, long k) {
            return true;
        }

        /** Arbitrary times; for slopeacc around its start time, sometimes exactly on it. */
        @Override
        public double time(RandomRun.UcbRun run, long k, double previous) {
            if (run.block != UcbBlock.SLOPEACC) return run.values.any();
            switch (run.random.nextInt(8)) {
                case 0: return run.startTime();
                case 1: return run.values.awkward();
                default: return run.startTime() + run.values.ordinary();
            }
        }

        @Override
        public double period(RandomRun.UcbRun run, long k) {
            return run.values.anyPeriod();
        }

        @Override
        public double input(RandomRun.UcbRun run, long k) {
            return run.values.any();
        }

        @Override
        public double[] states(RandomRun.UcbRun run, long k) {
            if (run.random.nextInt(4) != 0) return null;
            double[] states = new double[run.block.p];
            for (int i = 0; i < states.length; ++i) states[i] = run.values.any();
            return states;
        }

        /** Start times near the default now and then. */
        @Override
        public double setterValue(RandomRun.UcbRun run, String setter) {
            return !setter.equals("setStartTime") || run.random.nextBoolean() ? run.values.any()
                    : 20.0 + run.values.ordinary();
        }
    };

    /**
     * A hostile caller, from the library's load-time values: every export at random, the initGain
     * field set apart from the inits, ordinary and awkward values.
     */
    static final RandomRun.ModelPlan MODEL_PLAN = new RandomRun.ModelPlan() {
        @Override
        public boolean fromLoadTime() {
            return true;
        }

        @Override
        public void next(RandomRun.ModelRun run, long k, List<RandomRun.Op> ops) {
            int draw = run.random.nextInt(100);
            ops.add(draw < 4 ? RandomRun.Op.INIT_TRUE : draw < 8 ? RandomRun.Op.INIT_FALSE : draw < 12 ? RandomRun.Op.TERM
                    : draw < 50 ? RandomRun.Op.SET_INPUT : draw < 60 ? RandomRun.Op.SET_GAIN : draw < 64 ? RandomRun.Op.SET_INIT_GAIN : RandomRun.Op.STEP);
        }

        @Override
        public double value(RandomRun.ModelRun run) {
            return run.values.any();
        }
    };

    public static void main(String[] args) {
        if (args.length > 2) {
            System.err.println("usage: DifferentialRun [seed [calls per block]]");
            System.exit(2);
        }
        long seed = args.length > 0 ? Long.decode(args[0]) : 1;
        int calls = args.length > 1 ? Integer.parseInt(args[1]) : 100_000;
        long mismatches = 0;
        for (Supplier<RandomRun.Tally> run : RandomRun.all(UCB_PLAN, MODEL_PLAN, seed, calls)) {
            RandomRun.Tally tally = run.get();
            System.out.println(tally.report());
            mismatches += tally.mismatches;
        }
        System.out.println("differential run, seed " + seed + ": " + mismatches + " mismatches");
        System.exit(mismatches == 0 ? 0 : 1);
    }
}
