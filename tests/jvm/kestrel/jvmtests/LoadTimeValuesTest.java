package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import org.junit.jupiter.api.Test;

/**
 * What each library holds before anything has initialised it. This class must run in a JVM of
 * its own, and each test touches exactly one library, so the tests see freshly loaded libraries
 * in any order.
 */
class LoadTimeValuesTest {
    @Test
    void threeTermStartsWithZeroGainsAndStillAdvancesItsStates() {
        DadudUcbPidBlock block = new DadudUcbPidBlock();
        assertBits(0.0, block.getKp(), "Kp");
        assertBits(0.0, block.getKi(), "Ki");
        assertBits(0.0, block.getKd(), "Kd");

        UcbExchange call = new UcbExchange(1, 1, 2).ordinary().period(0.1).inputs(3.0)
                .states(5.0, 7.0);
        call.call(block);
        Reference.Step expected = Reference.threeTerm(3.0, 0.1, new double[] {5.0, 7.0}, false,
                0.0, 0.0, 0.0);
        assertBits(0.0, call.outputs[0], "output with all gains zero");
        assertBits(expected.nextStates(), call.nextStates, "nextStates");
        assertBits(new double[] {5.0, 7.0}, call.states, "states");
        assertEquals(0, call.intInfo[0]);
    }

    @Test
    void halfStepStartsWithZeroParameters() {
        DadudUcbIntegratorTest block = new DadudUcbIntegratorTest();
        assertBits(0.0, block.getIntegratorGain(), "integratorGain");
        assertBits(0.0, block.getIntegratorInit(), "integratorInit");
        assertBits(0.0, block.getSlope(), "slope");

        UcbExchange call = new UcbExchange(1, 1, 1).ordinary().period(0.5).inputs(3.0).states(4.0);
        call.call(block);
        assertBits(0.0, call.outputs[0], "output with gain zero");
        assertBits(5.5, call.nextStates[0], "next state (T u) + c");
    }

    @Test
    void slopeAccStartsWithZeroParameters() {
        DadudUcbRampTest block = new DadudUcbRampTest();
        assertBits(0.0, block.getIntegratorGain(), "integratorGain");
        assertBits(0.0, block.getIntegratorInit(), "integratorInit");
        assertBits(0.0, block.getSlope(), "slope");

        // Start time 0.0 and slope 0.0: the ramp is zero, the state stands still.
        UcbExchange call = new UcbExchange(0, 1, 1).ordinary().time(12.0, 0.5).states(4.0);
        call.call(block);
        assertBits(0.0, call.outputs[0], "output with gain zero");
        assertBits(4.0, call.nextStates[0], "next state");
    }

    @Test
    void scalerStartsWithGain122AndStepsBeforeAnyInit() {
        ScalerBlock block = new ScalerBlock();
        assertBits(1.22, block.getGain(), "gain");
        assertBits(0.0, block.getInputSignal(), "inputSignal");
        assertBits(0.0, block.getOutputSignal(), "outputSignal");
        assertNull(block.ErrorStatus());

        block.setInputSignal(2.5);
        block.step();
        assertBits(3.05, block.getOutputSignal(), "2.5 x 1.22");
        block.setInputSignal(-4.0);
        assertBits(3.05, block.getOutputSignal(), "output before the next step");
        block.step();
        assertBits(-4.88, block.getOutputSignal(), "-4.0 x 1.22");
        assertNull(block.ErrorStatus());
    }

    @Test
    void runsumStartsWithGain177AndAnEmptySum() {
        RunsumBlock block = new RunsumBlock();
        assertBits(1.77, block.getGain(), "gain");
        assertBits(0.0, block.getInputSignal(), "inputSignal");
        assertBits(0.0, block.getOutputSignal(), "outputSignal");
        assertNull(block.ErrorStatus());

        block.setInputSignal(2.0);
        block.step();
        assertBits(0.0, block.getOutputSignal(), "first output: the sum was empty");
        block.step();
        assertBits(3.54, block.getOutputSignal(), "1.77 x 2.0");
    }

    @Test
    void recurStartsFromAZeroPreviousOutput() {
        RecurBlock block = new RecurBlock();
        assertBits(0.0, block.getOutputSignal(), "outputSignal");
        block.setInputSignal(0.7);
        block.step();
        assertBits(0.7, block.getOutputSignal(), "first output is the input");
        block.step();
        assertBits(0.0, block.getOutputSignal(), "0.7 - 0.7");
    }
}
