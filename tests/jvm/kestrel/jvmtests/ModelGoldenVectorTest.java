package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import kestrel.reference.Reference;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Pseudo-random sequences of lifecycle calls on each model block, mirrored on {@link Reference}
 * ({@link RandomRun}), comparing every observable value after every call bit for bit.
 */
class ModelGoldenVectorTest {
    private static final int CALLS = 600;

    /**
     * Lifecycle calls at random with full-mantissa values: mostly new inputs and steps, now and
     * then a new gain, an init of either kind (with a new initGain) or a term.
     */
    static final RandomRun.ModelPlan PLAN = new RandomRun.ModelPlan() {
        @Override
        public void next(RandomRun.ModelRun run, long k, List<RandomRun.Op> ops) {
            int choice = run.random.nextInt(20);
            if (choice < 8) {
                ops.add(RandomRun.Op.SET_INPUT);
            } else if (choice < 16) {
                ops.add(RandomRun.Op.STEP);
            } else if (choice == 16) {
                ops.add(RandomRun.Op.SET_GAIN);
            } else if (choice == 17) {
                ops.add(RandomRun.Op.SET_INIT_GAIN);
                ops.add(run.random.nextBoolean() ? RandomRun.Op.INIT_TRUE : RandomRun.Op.INIT_FALSE);
            } else {
                ops.add(RandomRun.Op.TERM);
            }
        }

        @Override
        public double value(RandomRun.ModelRun run) {
            return run.values.ordinary();
        }
    };

    /** Every model block of the catalogue. */
    static List<String> models() {
        return RandomRun.MODEL_BLOCKS;
    }

    @ParameterizedTest
    @MethodSource("models")
    void matchesTheReference(String name) {
        RandomRun.Tally tally = new RandomRun.ModelRun(name, PLAN, 0x5ca1_0005L + name.hashCode())
                .run(CALLS);
        assertEquals(0, tally.mismatches, tally::report);
    }
}
