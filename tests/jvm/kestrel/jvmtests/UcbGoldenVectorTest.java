package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertEquals;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * Long pseudo-random runs of each user-code block against the oracle, as a caller that follows
 * the protocol makes them ({@link RandomRun#GOLDEN_UCB}): inputs, states and gains carry all 53
 * bits, so a fused multiply-add or a regrouped sum anywhere in a formula shows as a last-bit
 * difference.
 */
class UcbGoldenVectorTest {
    private static final int CALLS = 400;

    @ParameterizedTest
    @EnumSource(UcbBlock.class)
    void matchesTheReference(UcbBlock block) {
        RandomRun.Tally tally = new RandomRun.UcbRun(block, RandomRun.GOLDEN_UCB, 0x3e3e_0001L + block.ordinal())
                .run(CALLS);
        assertEquals(0, tally.mismatches, tally::report);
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
