package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertEquals;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import java.util.Arrays;
import java.util.Locale;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/** Long pseudo-random runs of each user-code block against the oracle ({@link RandomRun}). */
class UcbGoldenVectorTest {
    private static final int CALLS = 400;

    /**
     * A caller that follows the protocol, with values that carry all 53 bits, so that a fused
     * multiply-add or a regrouped sum anywhere in a formula shows as a last-bit difference. The
     * run is segmented by init calls; within a segment the states are mostly fed back and now
     * and then replaced, as a caller may; every other segment runs on parameters of its own,
     * set after its init call. The sample period is one of the usual decimal ones per segment,
     * or, every third segment, a fresh full-mantissa one on every call.
     */
    static final RandomRun.UcbPlan PLAN = new RandomRun.UcbPlan() {
        static final int SEGMENT = 40;
        static final double[] PERIODS = {0.1, 0.01, 0.5, 0.001, 0.3, 1.0 / 3.0};

        @Override
        public int initFlag(RandomRun.UcbRun run, long k) {
            return k % SEGMENT == 0 ? 1 : 0;
        }

        @Override
        public double time(RandomRun.UcbRun run, long k, double previous) {
            // slopeacc: times on both sides of the start, now and then exactly on it.
            double start = run.block == UcbBlock.SLOPEACC ? run.startTime() : 0.0;
            return run.random.nextInt(8) == 0 ? start : start + run.values.ordinary();
        }

        @Override
        public double period(RandomRun.UcbRun run, long k) {
            long segment = k / SEGMENT;
            return segment % 3 == 2 ? 0.001 + run.random.nextDouble()
                    : PERIODS[(int) (segment % PERIODS.length)];
        }

        @Override
        public double input(RandomRun.UcbRun run, long k) {
            return run.values.ordinary();
        }

        @Override
        public double[] states(RandomRun.UcbRun run, long k) {
            if (k % SEGMENT == 0 || run.random.nextInt(4) != 0) return null;
            double[] states = new double[run.block.p];
            for (int i = 0; i < states.length; ++i) states[i] = run.values.ordinary();
            return states;
        }

        @Override
        public double setterValue(RandomRun.UcbRun run, String setter) {
            return setter.equals("setStartTime") ? 20.0 + run.values.ordinary() : run.values.ordinary();
        }

        @Override
        public void afterCall(RandomRun.UcbRun run, long k, boolean initCall) {
            if (!initCall || (k / SEGMENT) % 2 == 0) return;
            for (String setter : run.setters) run.set(setter, setterValue(run, setter));
        }
    };

    @ParameterizedTest
    @EnumSource(UcbBlock.class)
    void matchesTheReference(UcbBlock block) {
        RandomRun.Tally tally = new RandomRun.UcbRun(block, PLAN, 0x3e3e_0001L + block.ordinal())
                .run(CALLS);
        assertEquals(0, tally.mismatches, tally::report);
    }

    /** A user-code block added to the catalogue but not here would be left out of every random run. */
    @Test
    void everyUserCodeBlockOfTheCatalogueIsRun() {
        assertEquals(Blocks.all().stream().filter(Block::isUserCode).map(Block::name).toList(),
                Arrays.stream(UcbBlock.values()).map(block -> block.name().toLowerCase(Locale.ROOT)).toList());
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
