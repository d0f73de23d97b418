package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Pseudo-random sequences of lifecycle calls on each model block, mirrored on {@link Reference}
 * ({@link RandomRun#GOLDEN_MODEL}), comparing every observable value after every call bit for
 * bit.
 */
class ModelGoldenVectorTest {
    private static final int CALLS = 600;

    @ParameterizedTest
    @ValueSource(strings = {"scaler", "runsum", "recur"})
    void matchesTheReference(String name) {
        RandomRun.Tally tally = new RandomRun.ModelRun(name, RandomRun.GOLDEN_MODEL, 0x5ca1_0005L + name.hashCode())
                .run(CALLS);
        assertEquals(0, tally.mismatches, tally::report);
    }
}
