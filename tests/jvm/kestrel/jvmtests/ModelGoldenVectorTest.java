package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertNull;

import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import java.util.Random;
import org.junit.jupiter.api.Test;

/**
 * Pseudo-random sequences of lifecycle calls on each model block, mirrored on {@link Reference},
 * comparing every observable value after every call bit for bit.
 */
class ModelGoldenVectorTest {
    private static final int CALLS = 600;

    /** A model library as the Java side drives it; recur has no input getter and no gain. */
    interface Driver {
        void init(boolean firstTime, double initGain);

        void step();

        void term();

        void setInputSignal(double value);

        void setGain(double value);

        void check(Reference.Model expected, String where);
    }

    static final class ScalerDriver implements Driver {
        private final ScalerBlock block = new ScalerBlock();

        @Override
        public void init(boolean firstTime, double initGain) {
            block.initGain = initGain;
            block.init(firstTime);
        }

        @Override
        public void step() {
            block.step();
        }

        @Override
        public void term() {
            block.term();
        }

        @Override
        public void setInputSignal(double value) {
            block.setInputSignal(value);
        }

        @Override
        public void setGain(double value) {
            block.setGain(value);
        }

        @Override
        public void check(Reference.Model expected, String where) {
            assertBits(expected.outputSignal, block.getOutputSignal(), where + " outputSignal");
            assertBits(expected.inputSignal, block.getInputSignal(), where + " inputSignal");
            assertBits(expected.gain, block.getGain(), where + " gain");
            assertNull(block.ErrorStatus(), where + " ErrorStatus");
        }
    }

    static final class RunsumDriver implements Driver {
        private final RunsumBlock block = new RunsumBlock();

        @Override
        public void init(boolean firstTime, double initGain) {
            block.initGain = initGain;
            block.init(firstTime);
        }

        @Override
        public void step() {
            block.step();
        }

        @Override
        public void term() {
            block.term();
        }

        @Override
        public void setInputSignal(double value) {
            block.setInputSignal(value);
        }

        @Override
        public void setGain(double value) {
            block.setGain(value);
        }

        @Override
        public void check(Reference.Model expected, String where) {
            assertBits(expected.outputSignal, block.getOutputSignal(), where + " outputSignal");
            assertBits(expected.inputSignal, block.getInputSignal(), where + " inputSignal");
            assertBits(expected.gain, block.getGain(), where + " gain");
            assertNull(block.ErrorStatus(), where + " ErrorStatus");
        }
    }

    static final class RecurDriver implements Driver {
        private final RecurBlock block = new RecurBlock();

        @Override
        public void init(boolean firstTime, double initGain) {
            block.init(firstTime);
        }

        @Override
        public void step() {
            block.step();
        }

        @Override
        public void term() {
            block.term();
        }

        @Override
        public void setInputSignal(double value) {
            block.setInputSignal(value);
        }

        @Override
        public void setGain(double value) {
        }

        @Override
        public void check(Reference.Model expected, String where) {
            assertBits(expected.outputSignal, block.getOutputSignal(), where + " outputSignal");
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
        driver.setInputSignal(firstInput);
        expected.inputSignal = firstInput;
        driver.step();
        expected.step();
        driver.check(expected, "first step");
        for (int k = 0; k < CALLS; ++k) {
            int choice = random.nextInt(20);
            String where;
            if (choice < 8) {
                double u = value(random);
                driver.setInputSignal(u);
                expected.inputSignal = u;
                where = "setInputSignal";
            } else if (choice < 16) {
                driver.step();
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
                driver.term();
                expected.term();
                where = "term";
            }
            driver.check(expected, "call " + k + " " + where);
        }
    }

    @Test
    void scalerMatchesTheReference() {
        run(new ScalerDriver(), new Reference.Scaler(), 0x5ca1_0005L);
    }

    @Test
    void runsumMatchesTheReference() {
        run(new RunsumDriver(), new Reference.Runsum(), 0x5a5a_0006L);
    }

    @Test
    void recurMatchesTheReference() {
        run(new RecurDriver(), new Reference.Recur(), 0x2ec0_0007L);
    }
}
