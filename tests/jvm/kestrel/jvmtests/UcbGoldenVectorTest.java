package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertEquals;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.util.Random;
import org.junit.jupiter.api.Test;

/**
 * Long pseudo-random runs of each user-code block against {@link Reference}. Inputs, states and
 * gains carry all 53 bits, so a fused multiply-add or a regrouped sum anywhere in a formula
 * shows as a last-bit difference. Runs are segmented by init calls; within a segment the states
 * are mostly fed back and sometimes replaced, as a caller may.
 */
class UcbGoldenVectorTest {
    private static final int CALLS = 400;
    private static final int SEGMENT = 40;
    private static final double[] PERIODS = {0.1, 0.01, 0.5, 0.001, 0.3, 1.0 / 3.0};
    private static final double[] SCALES = {1e-3, 0.1, 1.0, 7.0, 1e3, 1e6};

    /** A double with a random mantissa, a random sign and a magnitude between 1e-3 and 1e6. */
    static double value(Random random) {
        return (random.nextDouble() * 2.0 - 1.0) * SCALES[random.nextInt(SCALES.length)];
    }

    /** Sample periods: the usual decimal ones, or a fresh full-mantissa one on every call. */
    static double period(Random random, int segment) {
        return segment % 3 == 2 ? 0.001 + random.nextDouble() : PERIODS[segment % PERIODS.length];
    }

    private static void check(int k, Reference.Step expected, UcbExchange call, double[] statesIn,
            boolean writesBack) {
        String where = "call " + k;
        assertBits(expected.output(), call.outputs[0], where + " output");
        assertBits(expected.nextStates(), call.nextStates, where + " nextStates");
        assertBits(writesBack ? expected.states() : statesIn, call.states, where + " states");
        assertEquals(0, call.intInfo[0], where + " error code");
    }

    /** Replaces the fed-back states now and then by arbitrary ones. */
    private static void maybeReplaceStates(Random random, UcbExchange call) {
        if (random.nextInt(4) == 0) {
            for (int i = 0; i < call.states.length; ++i) call.states[i] = value(random);
        }
    }

    /** What one block's run does at each call besides what {@link #run} does for all. */
    interface Calls {
        /** Draws the call's sample period and its inputs or its time into {@code call}. */
        void draw(Random random, int segment, boolean init, UcbExchange call);

        /** The expected result of the call, which is made with the states {@code statesIn}. */
        Reference.Step expected(UcbExchange call, double[] statesIn, boolean init);

        /** After the init call that opens a segment: the segment's own parameters, if any. */
        default void startSegment(Random random, int segment) {
        }
    }

    private static void run(UserCodeBlock block, UcbExchange call, long seed, Calls calls) {
        Random random = new Random(seed);
        for (int k = 0; k < CALLS; ++k) {
            int segment = k / SEGMENT;
            boolean init = k % SEGMENT == 0;
            call.flags(0, init ? 1 : 0, 0);
            calls.draw(random, segment, init, call);
            if (!init) maybeReplaceStates(random, call);
            double[] statesIn = call.states.clone();
            Reference.Step expected = calls.expected(call, statesIn, init);
            call.call(block);
            check(k, expected, call, statesIn, init);
            if (init) calls.startSegment(random, segment);
            call.feedBack();
        }
    }

    @Test
    void threeTermMatchesTheReference() {
        DadudUcbPidBlock block = new DadudUcbPidBlock();
        run(block, new UcbExchange(1, 1, 2), 0x3e3e_0001L, new Calls() {
            private double kp;
            private double ki;
            private double kd;

            @Override
            public void draw(Random random, int segment, boolean init, UcbExchange call) {
                call.period(period(random, segment)).inputs(value(random));
            }

            @Override
            public Reference.Step expected(UcbExchange call, double[] statesIn, boolean init) {
                if (init) {
                    kp = 1000.0;
                    ki = 0.001;
                    kd = 0.001;
                }
                return Reference.threeTerm(call.inputs[0], call.realInfo[1], statesIn, init, kp,
                        ki, kd);
            }

            /** Every other segment runs on gains of its own, set after the init call. */
            @Override
            public void startSegment(Random random, int segment) {
                if (segment % 2 == 0) return;
                kp = value(random);
                ki = value(random);
                kd = value(random);
                block.setKp(kp);
                block.setKi(ki);
                block.setKd(kd);
            }
        });
    }

    @Test
    void halfStepMatchesTheReference() {
        run(new DadudUcbIntegratorTest(), new UcbExchange(1, 1, 1), 0x4a1f_0002L, new Calls() {
            @Override
            public void draw(Random random, int segment, boolean init, UcbExchange call) {
                call.period(period(random, segment)).inputs(value(random));
            }

            @Override
            public Reference.Step expected(UcbExchange call, double[] statesIn, boolean init) {
                return Reference.halfStep(call.inputs[0], call.realInfo[1], statesIn[0], init,
                        2.0, 10.0);
            }
        });
    }

    @Test
    void slopeAccMatchesTheReference() {
        DadudUcbRampTest block = new DadudUcbRampTest();
        run(block, new UcbExchange(0, 1, 1), 0x51a0_0003L, new Calls() {
            private double startTime = 20.0;

            @Override
            public void draw(Random random, int segment, boolean init, UcbExchange call) {
                if (init) startTime = 20.0;
                // Times on both sides of the start, now and then exactly on it.
                double time = random.nextInt(8) == 0 ? startTime : startTime + value(random);
                call.time(time, period(random, segment));
            }

            @Override
            public Reference.Step expected(UcbExchange call, double[] statesIn, boolean init) {
                return Reference.slopeAcc(call.realInfo[0], call.realInfo[1], statesIn[0], init,
                        startTime, 2.0, 5.0, 3.0);
            }

            /** Every other segment moves the start time, after the init call. */
            @Override
            public void startSegment(Random random, int segment) {
                if (segment % 2 == 0) return;
                startTime = 20.0 + value(random);
                block.setStartTime(startTime);
            }
        });
    }

    @Test
    void lagDiffMatchesTheReference() {
        run(new DadudUcbFirstTest(), new UcbExchange(2, 1, 1), 0x1a9d_0004L, new Calls() {
            @Override
            public void draw(Random random, int segment, boolean init, UcbExchange call) {
                call.period(period(random, segment)).inputs(value(random), value(random));
            }

            @Override
            public Reference.Step expected(UcbExchange call, double[] statesIn, boolean init) {
                return Reference.lagDiff(call.inputs[0], call.inputs[1], statesIn[0], init);
            }
        });
    }

    @Test
    void lagDiffPassesTheFirstInputOnBitForBit() {
        DadudUcbFirstTest block = new DadudUcbFirstTest();
        double[] firstInputs = {-0.0, Double.longBitsToDouble(0x7ff8_0000_0bad_cafeL),
            Double.longBitsToDouble(0xfff0_0000_0000_0001L), Double.MIN_VALUE,
            Double.NEGATIVE_INFINITY};
        UcbExchange call = new UcbExchange(2, 1, 1).init().period(0.1);
        for (double u0 : firstInputs) {
            call.inputs(u0, 1.0).call(block);
            assertBits(u0, call.nextStates[0], "nextStates[0]");
            call.feedBack().ordinary();
        }
    }
}
