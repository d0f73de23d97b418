package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertTrue;

import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import org.junit.jupiter.api.Test;

/**
 * Values at the edges of the formulas: zero sample periods, infinities, NaN and signed zeros.
 * Nothing is reported; the IEEE-754 results flow into the outputs and states.
 */
class UcbEdgeCasesTest {
    private static final double INF = Double.POSITIVE_INFINITY;

    private static void assertNaN(double value, String what) {
        assertTrue(Double.isNaN(value), () -> what + ": expected NaN but was " + value);
    }

    private static DadudUcbRampTest rampAfterInit(UcbExchange call) {
        DadudUcbRampTest block = new DadudUcbRampTest();
        call.init().call(block);
        call.feedBack().ordinary();
        return block;
    }

    @Test
    void rampStartsAtTheStartTimeItselfEvenForNegativeZero() {
        // t - ts = -0.0 - 0.0 = -0.0 passes the test d >= 0, so r = 2 x -0.0 = -0.0, which a
        // state of -0.0 keeps visible: (0.25 x -0.0) + -0.0 is -0.0, where r = +0.0 gives +0.0.
        UcbExchange call = new UcbExchange(0, 1, 1).time(-10.0, 0.5);
        DadudUcbRampTest block = rampAfterInit(call);
        block.setStartTime(0.0);
        call.time(-0.0, 0.5).states(-0.0).call(block);
        assertBits(-0.0, call.outputs[0], "output");
        assertBits(-0.0, call.nextStates[0], "next state");
    }

    @Test
    void nanTimeOrStartTimeNeverStartsTheRamp() {
        UcbExchange call = new UcbExchange(0, 1, 1).time(0.0, 0.5);
        DadudUcbRampTest block = rampAfterInit(call);
        call.time(Double.NaN, 0.5).call(block);
        assertBits(15.0, call.outputs[0], "NaN time: output");
        assertBits(3.0, call.nextStates[0], "NaN time: next state");

        block.setStartTime(Double.NaN);
        call.time(50.0, 0.5).call(block);
        assertBits(15.0, call.outputs[0], "NaN start time: output");
        assertBits(3.0, call.nextStates[0], "NaN start time: next state");
    }

    @Test
    void infiniteTimeGivesAnInfiniteRampUnlessTheStartTimeIsInfiniteToo() {
        UcbExchange call = new UcbExchange(0, 1, 1).time(0.0, 0.5);
        DadudUcbRampTest block = rampAfterInit(call);
        call.time(INF, 0.5).call(block);
        assertBits(INF, call.outputs[0], "output");
        assertBits(INF, call.nextStates[0], "next state");

        block.setStartTime(INF);
        call.states(3.0).call(block);
        assertBits(15.0, call.outputs[0], "inf - inf is NaN: no ramp");
        assertBits(3.0, call.nextStates[0], "next state");
    }

    @Test
    void rampWithZeroSamplePeriodStandsStill() {
        UcbExchange call = new UcbExchange(0, 1, 1).time(25.0, 0.0);
        DadudUcbRampTest block = rampAfterInit(call);
        assertBits(3.0, call.states[0], "state after the init call");
        call.time(40.0, 0.0).call(block);
        assertBits(15.0, call.outputs[0], "output");
        assertBits(3.0, call.nextStates[0], "next state");
    }

    @Test
    void threeTermWithZeroSamplePeriodDividesByZero() {
        DadudUcbPidBlock block = new DadudUcbPidBlock();
        UcbExchange init = new UcbExchange(1, 1, 2).init().period(0.0).inputs(1.0);
        init.call(block);
        assertNaN(init.outputs[0], "init call output");

        UcbExchange call = new UcbExchange(1, 1, 2).ordinary().period(0.0).inputs(-2.0)
                .states(4.0, 7.5);
        call.call(block);
        assertBits(Double.NEGATIVE_INFINITY, call.outputs[0], "output with the sign of u Kd");
        assertBits(Double.NEGATIVE_INFINITY, call.nextStates[0], "x0' with the sign of u");
        assertBits(7.5, call.nextStates[1], "x1' = x1");

        call.inputs(0.0).call(block);
        assertNaN(call.outputs[0], "output for u = 0");
        assertNaN(call.nextStates[0], "x0' for u = 0");
    }

    @Test
    void threeTermInitModeWithZeroKdGivesNaN() {
        // Only a negative init flag runs init mode without reloading Kd.
        DadudUcbPidBlock block = new DadudUcbPidBlock();
        new UcbExchange(1, 1, 2).init().period(0.1).call(block);
        block.setKd(0.0);
        UcbExchange call = new UcbExchange(1, 1, 2).flags(0, -1, 0).period(0.1).inputs(1.0);
        call.call(block);
        assertNaN(call.outputs[0], "output");
        assertNaN(call.nextStates[0], "x0'");
        assertBits(0.0, call.nextStates[1], "x1'");

        call.ordinary().states(10.0, 0.0).call(block);
        assertBits(1000.0 + 0.001 * 0.1, call.outputs[0], "ordinary call: no derivative term");
    }

    @Test
    void halfStepWithZeroSamplePeriod() {
        DadudUcbIntegratorTest block = new DadudUcbIntegratorTest();
        UcbExchange call = new UcbExchange(1, 1, 1).init().period(0.0).inputs(123.0);
        call.call(block);
        assertBits(20.0, call.outputs[0], "output");
        assertBits(10.0, call.nextStates[0], "next state");
        assertBits(10.0, call.states[0], "state afterwards");

        call.feedBack().ordinary().inputs(INF).call(block);
        assertNaN(call.outputs[0], "0 x infinity in the output");
        assertNaN(call.nextStates[0], "0 x infinity in the next state");
    }
}
