package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;

import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import org.junit.jupiter.api.Test;

/**
 * The parameter accessors against the init reset: an init call reloads the defaults, so a value
 * stored before it is lost and a value stored after it holds and is used by the next call.
 * Parameters are library-wide, so every test starts with an init call of its own.
 */
class UcbParametersTest {
    @Test
    void threeTermGainSetBeforeInitIsLost() {
        DadudUcbPidBlock block = new DadudUcbPidBlock();
        block.setKp(5.0);
        block.setKi(6.0);
        block.setKd(7.0);
        new UcbExchange(1, 1, 2).init().period(0.1).inputs(1.0).call(block);
        assertBits(1000.0, block.getKp(), "Kp");
        assertBits(0.001, block.getKi(), "Ki");
        assertBits(0.001, block.getKd(), "Kd");
    }

    @Test
    void threeTermGainsSetAfterInitHoldAndTakeEffectAtTheNextCall() {
        DadudUcbPidBlock block = new DadudUcbPidBlock();
        UcbExchange call = new UcbExchange(1, 1, 2).init().period(0.1).inputs(1.0);
        call.call(block);
        call.feedBack();

        block.setKp(5.0);
        block.setKi(-2.5);
        block.setKd(0.375);
        assertBits(5.0, block.getKp(), "Kp");
        assertBits(-2.5, block.getKi(), "Ki");
        assertBits(0.375, block.getKd(), "Kd");

        double[] states = call.states.clone();
        call.ordinary().inputs(2.0).call(block);
        Reference.Step expected = Reference.threeTerm(2.0, 0.1, states, false, 5.0, -2.5, 0.375);
        assertBits(expected.output(), call.outputs[0], "output with the new gains");
        assertBits(expected.nextStates(), call.nextStates, "nextStates");
    }

    @Test
    void threeTermSettersStoreAnyDoubleUnchanged() {
        DadudUcbPidBlock block = new DadudUcbPidBlock();
        new UcbExchange(1, 1, 2).init().period(0.1).call(block);
        double nan = Double.longBitsToDouble(0x7ff8_0000_1234_5678L);
        double[] values = {-0.0, Double.NEGATIVE_INFINITY, nan, Double.MIN_VALUE, 0.0};
        for (double value : values) {
            block.setKp(value);
            block.setKi(value);
            block.setKd(value);
            assertBits(value, block.getKp(), "Kp");
            assertBits(value, block.getKi(), "Ki");
            assertBits(value, block.getKd(), "Kd");
        }
    }

    @Test
    void halfStepDefaultsAfterInitAndSlopeSurvivesInit() {
        DadudUcbIntegratorTest block = new DadudUcbIntegratorTest();
        block.setSlope(7.5);
        new UcbExchange(1, 1, 1).init().period(0.5).inputs(1.0).call(block);
        assertBits(2.0, block.getIntegratorGain(), "integratorGain");
        assertBits(10.0, block.getIntegratorInit(), "integratorInit");
        assertBits(7.5, block.getSlope(), "slope across an init call");

        block.setSlope(-1.25);
        new UcbExchange(1, 1, 1).init().period(0.5).inputs(1.0).call(block);
        assertBits(-1.25, block.getSlope(), "slope across a second init call");
    }

    @Test
    void halfStepSlopeChangesNoResult() {
        DadudUcbIntegratorTest block = new DadudUcbIntegratorTest();
        UcbExchange first = new UcbExchange(1, 1, 1).init().period(0.3).inputs(1.7).states(2.0);
        first.call(block);
        UcbExchange second = first.copy().feedBack().ordinary().inputs(-0.9);
        UcbExchange withSlope = second.copy();

        block.setSlope(0.0);
        second.call(block);
        block.setSlope(Double.NaN);
        withSlope.call(block);
        second.assertUnchangedSince(withSlope);
    }

    @Test
    void slopeAccDefaultsAfterInit() {
        DadudUcbRampTest block = new DadudUcbRampTest();
        new UcbExchange(0, 1, 1).init().time(0.0, 0.5).call(block);
        assertBits(5.0, block.getIntegratorGain(), "integratorGain");
        assertBits(3.0, block.getIntegratorInit(), "integratorInit");
        assertBits(2.0, block.getSlope(), "slope");
    }

    @Test
    void slopeAccStartTimeSetAfterInitMovesTheRamp() {
        DadudUcbRampTest block = new DadudUcbRampTest();
        UcbExchange call = new UcbExchange(0, 1, 1).init().time(0.0, 0.5);
        call.call(block);
        assertBits(15.0, call.outputs[0], "init output");
        assertBits(3.0, call.nextStates[0], "init next state");

        block.setStartTime(-10.0);
        call.feedBack().ordinary().time(0.5, 0.5).call(block);
        assertBits(41.25, call.outputs[0], "output with r = 21");
        assertBits(13.5, call.nextStates[0], "next state with r = 21");
    }

    @Test
    void slopeAccStartTimeSetBeforeInitIsLost() {
        DadudUcbRampTest block = new DadudUcbRampTest();
        block.setStartTime(-10.0);
        UcbExchange call = new UcbExchange(0, 1, 1).init().time(0.0, 0.5);
        call.call(block);
        assertBits(15.0, call.outputs[0], "init output");
        assertBits(3.0, call.states[0], "initial state: no ramp to compensate");

        // With the start time back at 20.0 there is still no ramp at t = 0.5.
        call.feedBack().ordinary().time(0.5, 0.5).call(block);
        assertBits(15.0, call.outputs[0], "output before the start time");
        assertBits(3.0, call.nextStates[0], "next state before the start time");
    }

    @Test
    void parametersAreSharedByEveryObjectOfAClass() {
        DadudUcbPidBlock one = new DadudUcbPidBlock();
        DadudUcbPidBlock other = new DadudUcbPidBlock();
        new UcbExchange(1, 1, 2).init().period(0.1).call(one);
        one.setKp(5.0);
        assertBits(5.0, other.getKp(), "Kp seen through another object");
        new UcbExchange(1, 1, 2).init().period(0.1).call(other);
        assertBits(1000.0, one.getKp(), "Kp after an init call through another object");
    }
}
