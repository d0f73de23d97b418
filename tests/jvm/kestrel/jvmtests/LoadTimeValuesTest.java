package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.util.function.Function;
import java.util.function.Supplier;
import java.util.stream.Stream;
import kestrel.reference.Reference;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * What each library holds before anything has initialised it. This class must run in a JVM of
 * its own, and each row touches exactly one library, so the rows see freshly loaded libraries
 * in any order.
 */
class LoadTimeValuesTest {
    static double[] v(double... values) {
        return values;
    }

    /** The parameters of a user-code block, read through its getters. */
    private static Function<UserCodeBlock, double[]> parameters(UcbBlock block) {
        return switch (block) {
            case THREETERM -> b -> {
                DadudUcbPidBlock pid = (DadudUcbPidBlock) b;
                return v(pid.getKp(), pid.getKi(), pid.getKd());
            };
            case HALFSTEP -> b -> {
                DadudUcbIntegratorTest integrator = (DadudUcbIntegratorTest) b;
                return v(integrator.getIntegratorGain(), integrator.getIntegratorInit(),
                        integrator.getSlope());
            };
            default -> b -> {
                DadudUcbRampTest ramp = (DadudUcbRampTest) b;
                return v(ramp.getIntegratorGain(), ramp.getIntegratorInit(), ramp.getSlope());
            };
        };
    }

    /**
     * Each block with parameters, and one ordinary call before any init call: time, sample
     * period, inputs, states, and the output and next states that parameters of 0.0 give.
     * threeterm with all gains zero still advances its states; slopeacc with start time and
     * slope zero keeps its state.
     */
    static Stream<Arguments> userCodeBlocks() {
        return Stream.of(
                Arguments.of(UcbBlock.THREETERM, 0.0, 0.1, v(3.0), v(5.0, 7.0), 0.0,
                        Reference.threeTerm(3.0, 0.1, v(5.0, 7.0), false, 0.0, 0.0, 0.0)
                                .nextStates()),
                Arguments.of(UcbBlock.HALFSTEP, 0.0, 0.5, v(3.0), v(4.0), 0.0, v(5.5)),
                Arguments.of(UcbBlock.SLOPEACC, 12.0, 0.5, v(), v(4.0), 0.0, v(4.0)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("userCodeBlocks")
    void userCodeBlockStartsWithZeroParameters(UcbBlock block, double time, double period,
            double[] inputs, double[] states, double output, double[] nextStates) {
        UserCodeBlock host = block.create().host();
        assertBits(new double[3], parameters(block).apply(host), "parameters at load");

        UcbExchange call = new UcbExchange(block.n, block.m, block.p).ordinary()
                .time(time, period).inputs(inputs).states(states);
        call.call(host);
        assertBits(output, call.outputs[0], "output");
        assertBits(nextStates, call.nextStates, "nextStates");
        assertBits(states, call.states, "states");
        assertEquals(0, call.intInfo[0], "error code");
    }

    /**
     * Each model as loaded, stepped before any init: its gain (none for recur), then per step
     * the input set and the output the step gives. The output changes only at a step.
     */
    static Stream<Arguments> models() {
        return Stream.of(
                Arguments.of("scaler", (Supplier<ModelBlock>) ScalerBlock::new, 1.22, v(2.5, -4.0),
                        v(3.05, -4.88)),
                // The first output is the sum before the first input: empty.
                Arguments.of("runsum", (Supplier<ModelBlock>) RunsumBlock::new, 1.77, v(2.0, 2.0),
                        v(0.0, 3.54)),
                // The previous output starts at zero: the first output is the input.
                Arguments.of("recur", (Supplier<ModelBlock>) RecurBlock::new, null, v(0.7, 0.7),
                        v(0.7, 0.0)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("models")
    void modelStepsFromItsLoadTimeValues(String name, Supplier<ModelBlock> create, Double gain,
            double[] inputs, double[] outputs) {
        ModelBlock block = create.get();
        assertBits(0.0, block.getOutputSignal(), "outputSignal at load");
        if (block instanceof GainModelBlock gainBlock) {
            assertBits(gain, gainBlock.getGain(), "gain at load");
            assertBits(0.0, gainBlock.getInputSignal(), "inputSignal at load");
            assertNull(gainBlock.ErrorStatus(), "ErrorStatus at load");
        }
        double before = 0.0;
        for (int k = 0; k < inputs.length; ++k) {
            block.setInputSignal(inputs[k]);
            assertBits(before, block.getOutputSignal(), "output before step " + k);
            block.step();
            assertBits(outputs[k], block.getOutputSignal(), "output of step " + k);
            before = outputs[k];
        }
        if (block instanceof GainModelBlock gainBlock) {
            assertNull(gainBlock.ErrorStatus(), "ErrorStatus after the steps");
        }
    }
}
