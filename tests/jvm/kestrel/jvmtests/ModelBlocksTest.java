package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import java.util.List;
import java.util.function.Consumer;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The three model blocks through their lifecycle: init, step and term around the signal and
 * gain accessors. Each library holds one model per process, so every test starts with
 * init(true), which clears what earlier tests left.
 */
class ModelBlocksTest {
    private static void steps(ModelBlock block, double[] inputs, double[] outputs) {
        for (int k = 0; k < inputs.length; ++k) {
            block.setInputSignal(inputs[k]);
            block.step();
            assertBits(outputs[k], block.getOutputSignal(), "output of step " + k);
        }
    }

    // ---- scaler ----

    @Test
    void scalerMultipliesAtEachStepOnly() {
        ScalerBlock block = new ScalerBlock();
        block.init(true);
        assertBits(1.22, block.getGain(), "gain from initGain");
        assertBits(0.0, block.getInputSignal(), "inputSignal");
        assertBits(0.0, block.getOutputSignal(), "outputSignal");

        block.setInputSignal(2.5);
        assertBits(0.0, block.getOutputSignal(), "setInputSignal alone");
        block.step();
        assertBits(3.05, block.getOutputSignal(), "2.5 x 1.22");
        block.setInputSignal(-4.0);
        assertBits(3.05, block.getOutputSignal(), "before the next step");
        assertBits(-4.0, block.getInputSignal(), "inputSignal");
        block.step();
        assertBits(-4.88, block.getOutputSignal(), "-4.0 x 1.22");
    }

    @Test
    void scalerInitTrueClearsSignalsAndLoadsInitGain() {
        ScalerBlock block = new ScalerBlock();
        block.initGain = 2.5;
        block.setGain(3.0);
        block.setInputSignal(4.0);
        block.step();
        block.init(true);
        assertBits(2.5, block.getGain(), "gain replaced by initGain");
        assertBits(0.0, block.getInputSignal(), "inputSignal");
        assertBits(0.0, block.getOutputSignal(), "outputSignal");
        block.step();
        assertBits(0.0, block.getOutputSignal(), "a step without new input");
        assertBits(2.5, block.initGain, "the field is never written");
    }

    @Test
    void scalerGainSetAfterInitTakesEffectAtTheNextStep() {
        ScalerBlock block = new ScalerBlock();
        block.init(true);
        block.setInputSignal(2.0);
        block.step();
        block.setGain(3.0);
        assertBits(3.0, block.getGain(), "gain");
        assertBits(2.44, block.getOutputSignal(), "output before the next step");
        block.step();
        assertBits(6.0, block.getOutputSignal(), "2.0 x 3.0");
    }

    @Test
    void scalerInitFalseKeepsGainAndSignals() {
        ScalerBlock block = new ScalerBlock();
        block.init(true);
        block.setGain(3.0);
        block.setInputSignal(1.5);
        block.step();
        block.initGain = 9.0;
        block.init(false);
        assertBits(3.0, block.getGain(), "gain");
        assertBits(1.5, block.getInputSignal(), "inputSignal");
        assertBits(4.5, block.getOutputSignal(), "outputSignal");
        block.step();
        assertBits(4.5, block.getOutputSignal(), "next step");
    }

    @Test
    void scalerFollowsIeeeRulesForSpecialValues() {
        ScalerBlock block = new ScalerBlock();
        block.init(true);
        block.setGain(Double.POSITIVE_INFINITY);
        block.setInputSignal(0.0);
        block.step();
        assertNaN(block.getOutputSignal(), "infinity x 0");
        block.setGain(-2.0);
        block.setInputSignal(Double.NaN);
        block.step();
        assertNaN(block.getOutputSignal(), "NaN x -2");
        block.setInputSignal(-0.0);
        block.step();
        assertBits(0.0, block.getOutputSignal(), "-0.0 x -2.0 is +0.0");
    }

    private static void assertNaN(double value, String what) {
        assertTrue(Double.isNaN(value),
                () -> what + ": expected NaN but was " + value);
    }

    // ---- runsum ----

    @Test
    void runsumAddsUpAndOutputsTheEarlierSum() {
        RunsumBlock block = new RunsumBlock();
        block.init(true);
        assertBits(1.77, block.getGain(), "gain from initGain");
        steps(block, new double[] {2.0, 2.0, -2.0, 0.5}, new double[] {0.0, 3.54, 7.08, 3.54});

        // init(false) restarts the sum and keeps input, output and gain.
        block.init(false);
        assertBits(0.5, block.getInputSignal(), "inputSignal after init(false)");
        assertBits(3.54, block.getOutputSignal(), "outputSignal after init(false)");
        assertBits(1.77, block.getGain(), "gain after init(false)");
        block.step();
        assertBits(0.0, block.getOutputSignal(), "first step after init(false)");
        block.step();
        assertBits(0.885, block.getOutputSignal(), "1.77 x 0.5");
    }

    @Test
    void runsumInitTrueClearsSumSignalsAndLoadsInitGain() {
        RunsumBlock block = new RunsumBlock();
        block.init(true);
        steps(block, new double[] {4.0, 4.0}, new double[] {0.0, 7.08});
        block.setGain(3.0);
        block.initGain = 0.5;
        block.init(true);
        assertBits(0.5, block.getGain(), "gain replaced by initGain");
        assertBits(0.0, block.getInputSignal(), "inputSignal");
        assertBits(0.0, block.getOutputSignal(), "outputSignal");
        block.step();
        assertBits(0.0, block.getOutputSignal(), "sum cleared");
        steps(block, new double[] {6.0, 1.0}, new double[] {0.0, 3.0});
    }

    @Test
    void runsumGainRescalesTheNextOutputWithoutTouchingTheSum() {
        RunsumBlock block = new RunsumBlock();
        block.init(true);
        steps(block, new double[] {1.0, 3.0}, new double[] {0.0, 1.77});
        block.setGain(2.0);
        assertBits(1.77, block.getOutputSignal(), "output before the next step");
        block.setInputSignal(0.0);
        block.step();
        assertBits(8.0, block.getOutputSignal(), "2.0 x (1 + 3)");
    }

    @Test
    void runsumGoesOnAfterTerm() {
        RunsumBlock block = new RunsumBlock();
        block.init(true);
        steps(block, new double[] {1.0, 1.0}, new double[] {0.0, 1.77});
        block.term();
        assertBits(1.77, block.getOutputSignal(), "term changes nothing");
        assertBits(1.0, block.getInputSignal(), "term changes nothing");
        block.step();
        assertBits(3.54, block.getOutputSignal(), "1.77 x 2.0: the sum went on");
    }

    @Test
    void runsumNaNInputPoisonsTheSumUntilInit() {
        RunsumBlock block = new RunsumBlock();
        block.init(true);
        block.setInputSignal(Double.NaN);
        block.step();
        block.setInputSignal(1.0);
        block.step();
        assertNaN(block.getOutputSignal(), "after a NaN input");
        block.init(false);
        block.step();
        block.step();
        assertBits(1.77, block.getOutputSignal(), "after init(false)");
    }

    // ---- recur ----

    /** A run of recur from init(true): each output is the input less the output before it. */
    private static final double[] RECUR_INPUTS = {1.0, 1.0, 1.0, 3.0, 0.5};
    private static final double[] RECUR_OUTPUTS = {1.0, 0.0, 1.0, 2.0, -1.5};

    @Test
    void recurSubtractsThePreviousOutput() {
        RecurBlock block = new RecurBlock();
        block.init(true);
        steps(block, RECUR_INPUTS, RECUR_OUTPUTS);
    }

    @Test
    void recurAlternatingInputGrowsWithoutBound() {
        RecurBlock block = new RecurBlock();
        block.init(true);
        steps(block, new double[] {1.0, -1.0, 1.0, -1.0}, new double[] {1.0, -2.0, 3.0, -4.0});
    }

    @Test
    void recurInitTrueKeepsTheLastOutputUntilTheNextStep() {
        RecurBlock block = new RecurBlock();
        block.init(true);
        steps(block, RECUR_INPUTS, RECUR_OUTPUTS);
        block.init(true);
        assertBits(-1.5, block.getOutputSignal(), "output across init(true)");
        block.step();
        assertBits(0.0, block.getOutputSignal(), "step without new input after init(true)");
    }

    @Test
    void recurInitFalseKeepsTheInputAndRestartsTheFilter() {
        RecurBlock block = new RecurBlock();
        block.init(true);
        steps(block, RECUR_INPUTS, RECUR_OUTPUTS);
        block.init(false);
        assertBits(-1.5, block.getOutputSignal(), "output across init(false)");
        block.step();
        assertBits(0.5, block.getOutputSignal(), "0.5 - 0.0");
    }

    @Test
    void recurGoesOnAfterTerm() {
        RecurBlock block = new RecurBlock();
        block.init(true);
        steps(block, new double[] {2.0}, new double[] {2.0});
        block.term();
        assertBits(2.0, block.getOutputSignal(), "term changes nothing");
        steps(block, new double[] {5.0}, new double[] {3.0});
    }

    // ---- initGain from subclasses ----

    static class ScalerSubclass extends ScalerBlock {
        ScalerSubclass(double gain) {
            initGain = gain;
        }
    }

    static class RunsumSubclass extends RunsumBlock {
        RunsumSubclass(double gain) {
            initGain = gain;
        }
    }

    /** Hides the inherited field: the object's own class declares the initGain that is read. */
    static class ScalerWithOwnInitGain extends ScalerBlock {
        public double initGain = -6.5;
    }

    @Test
    void initGainIsReadFromASubclass() {
        ScalerSubclass scaler = new ScalerSubclass(0.75);
        scaler.init(true);
        assertBits(0.75, scaler.getGain(), "scaler gain");
        scaler.setInputSignal(4.0);
        scaler.step();
        assertBits(3.0, scaler.getOutputSignal(), "4.0 x 0.75");

        RunsumSubclass runsum = new RunsumSubclass(-0.125);
        runsum.init(true);
        assertBits(-0.125, runsum.getGain(), "runsum gain");
    }

    @Test
    void initGainDeclaredInTheSubclassIsTheOneRead() {
        ScalerWithOwnInitGain scaler = new ScalerWithOwnInitGain();
        scaler.init(true);
        assertBits(-6.5, scaler.getGain(), "gain from the subclass's own field");
    }

    // ---- ErrorStatus ----

    /** Sequences of calls on one full-form model, each ending in a state the host can reach. */
    static Stream<Arguments> sequences() {
        List<Consumer<GainModelBlock>> scaler = List.of(
                b -> b.init(true),
                b -> b.init(false),
                b -> { b.init(true); b.setInputSignal(Double.NaN); b.step(); },
                b -> { b.setGain(Double.POSITIVE_INFINITY); b.setInputSignal(0.0); b.step(); },
                b -> { b.init(true); b.step(); b.term(); },
                b -> { b.term(); b.step(); b.init(false); b.term(); });
        List<Consumer<GainModelBlock>> runsum = List.of(
                b -> b.init(true),
                b -> b.init(false),
                b -> {
                    b.init(true);
                    b.setInputSignal(Double.MAX_VALUE);
                    b.step();
                    b.step();
                    b.step();
                },
                b -> { b.setGain(Double.NaN); b.step(); b.term(); },
                b -> { b.term(); b.init(false); b.step(); b.init(true); });
        return Stream.concat(errorStatusCases("scaler", ScalerBlock::new, scaler),
                errorStatusCases("runsum", RunsumBlock::new, runsum));
    }

    /** Each sequence on a new object of the model, then the check that ErrorStatus is null. */
    private static Stream<Arguments> errorStatusCases(String model,
            Supplier<GainModelBlock> create, List<Consumer<GainModelBlock>> sequences) {
        return sequences.stream().map(s -> Arguments.of(model, (Runnable) () -> {
            GainModelBlock block = create.get();
            s.accept(block);
            assertNull(block.ErrorStatus());
        }));
    }

    @ParameterizedTest(name = "{0} sequence {index}")
    @MethodSource("sequences")
    void errorStatusIsNullAfterEveryKindOfSequence(String model, Runnable sequence) {
        sequence.run();
    }
}
