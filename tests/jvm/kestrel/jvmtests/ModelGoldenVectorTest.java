package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertNull;

import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import java.util.Random;
import java.util.function.DoubleConsumer;
import org.junit.jupiter.api.Test;

/**
 * Pseudo-random sequences of lifecycle calls on each model block, mirrored on {@link Reference},
 * comparing every observable value after every call bit for bit.
 */
class ModelGoldenVectorTest {
    private static final int CALLS = 600;

    /**
     * A model block as the run drives it. This base drives recur, which has no input getter, no
     * gain and no initGain field.
     */
    static class Driver {
        final ModelBlock block;

        Driver(ModelBlock block) {
            this.block = block;
        }

        void init(boolean firstTime, double initGain) {
            block.init(firstTime);
        }

        void setGain(double value) {
        }

        void check(Reference.Model expected, String where) {
            assertBits(expected.outputSignal, block.getOutputSignal(), where + " outputSignal");
        }
    }

    /** Drives scaler or runsum: initGain is each host class's own field, so its setter is given. */
    static final class GainDriver extends Driver {
        private final GainModelBlock gainBlock;
        private final DoubleConsumer initGainField;

        GainDriver(GainModelBlock block, DoubleConsumer initGainField) {
            super(block);
            this.gainBlock = block;
            this.initGainField = initGainField;
        }

        @Override
        void init(boolean firstTime, double initGain) {
            initGainField.accept(initGain);
            block.init(firstTime);
        }

        @Override
        void setGain(double value) {
            gainBlock.setGain(value);
        }

        @Override
        void check(Reference.Model expected, String where) {
            super.check(expected, where);
            assertBits(expected.inputSignal, gainBlock.getInputSignal(), where + " inputSignal");
            assertBits(expected.gain, gainBlock.getGain(), where + " gain");
            assertNull(gainBlock.ErrorStatus(), where + " ErrorStatus");
        }
    }

    private static double value(Random random) {
        return UcbGoldenVectorTest.value(random);
    }

    /**
     * Mostly new inputs and steps, now and then a new gain, an init of either kind or a term.
     * Starts with init(true) and a step, so that what earlier tests left in the library does not
     * matter.
     */
    private static void run(Driver driver, Reference.Model expected, long seed) {
        Random random = new Random(seed);
        double initGain = value(random);
        driver.init(true, initGain);
        expected.init(true, initGain);
        // recur keeps its last output across init(true); from the first step on it is known.
        double firstInput = value(random);
        driver.block.setInputSignal(firstInput);
        expected.inputSignal = firstInput;
        driver.block.step();
        expected.step();
        driver.check(expected, "first step");
        for (int k = 0; k < CALLS; ++k) {
            int choice = random.nextInt(20);
            String where;
            if (choice < 8) {
                double u = value(random);
                driver.block.setInputSignal(u);
                expected.inputSignal = u;
                where = "setInputSignal";
            } else if (choice < 16) {
                driver.block.step();
                expected.step();
                where = "step";
            } else if (choice == 16) {
                double gain = value(random);
                driver.setGain(gain);
                expected.gain = gain;
                where = "setGain";
            } else if (choice == 17) {
                boolean firstTime = random.nextBoolean();
                initGain = value(random);
                driver.init(firstTime, initGain);
                expected.init(firstTime, initGain);
                where = "init(" + firstTime + ")";
            } else {
                driver.block.term();
                expected.term();
                where = "term";
            }
            driver.check(expected, "call " + k + " " + where);
        }
    }

    @Test
    void scalerMatchesTheReference() {
        ScalerBlock block = new ScalerBlock();
        run(new GainDriver(block, gain -> block.initGain = gain), new Reference.Scaler(),
                0x5ca1_0005L);
    }

    @Test
    void runsumMatchesTheReference() {
        RunsumBlock block = new RunsumBlock();
        run(new GainDriver(block, gain -> block.initGain = gain), new Reference.Runsum(),
                0x5a5a_0006L);
    }

    @Test
    void recurMatchesTheReference() {
        run(new Driver(new RecurBlock()), new Reference.Recur(), 0x2ec0_0007L);
    }
}
