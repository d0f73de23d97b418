package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Java objects that lack a field the libraries read. Runs against stand-ins of the host classes
 * that carry the real names and natives but declare no fields; the subclasses below add them one
 * at a time, so a lookup fails at each of n, m and p in turn. A failed lookup must end the call
 * with the JVM's NoSuchFieldError and leave everything as it was.
 */
class MissingFieldsTest {
    static class OnlyN extends DadudUcbPidBlock {
        public int n = 1;
    }

    static class NAndM extends DadudUcbPidBlock {
        public int n = 1;
        public int m = 1;
    }

    static class LongP extends NAndM {
        public long p = 2;
    }

    static class DoubleP extends NAndM {
        public double p = 2;
    }

    static class StaticP extends NAndM {
        public static int p = 2;
    }

    static class DoubleN extends DadudUcbPidBlock {
        public double n = 1;
        public int m = 1;
        public int p = 2;
    }

    /** All three fields as the block wants them: the stand-in itself works. */
    static class AllFields extends NAndM {
        public int p = 2;
    }

    /** The JVM names the field in its message, with or without the class and descriptor. */
    private static void assertNamesField(NoSuchFieldError error, String field, String descriptor) {
        String message = error.getMessage();
        assertTrue(message != null && (message.equals(field)
                || message.endsWith("." + field + " " + descriptor)),
                () -> "expected the lookup of " + field + " to fail, got: " + message);
    }

    /** Kp moved away from its default by a working object, to show whether an init reset ran. */
    private static void initialiseWithKp5() {
        AllFields block = new AllFields();
        UcbExchange call = new UcbExchange(1, 1, 2).init().period(0.1).inputs(1.0);
        call.call(block);
        assertEquals(0, call.intInfo[0]);
        block.setKp(5.0);
    }

    static Stream<Arguments> incompleteObjects() {
        return Stream.of(
                Arguments.of("no fields", (Supplier<DadudUcbPidBlock>) DadudUcbPidBlock::new, "n"),
                Arguments.of("only n", (Supplier<DadudUcbPidBlock>) OnlyN::new, "m"),
                Arguments.of("n and m", (Supplier<DadudUcbPidBlock>) NAndM::new, "p"),
                Arguments.of("long p", (Supplier<DadudUcbPidBlock>) LongP::new, "p"),
                Arguments.of("double p", (Supplier<DadudUcbPidBlock>) DoubleP::new, "p"),
                Arguments.of("static p", (Supplier<DadudUcbPidBlock>) StaticP::new, "p"),
                Arguments.of("double n", (Supplier<DadudUcbPidBlock>) DoubleN::new, "n"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("incompleteObjects")
    void missingCountFieldThrowsNoSuchFieldErrorAndChangesNothing(String name,
            Supplier<DadudUcbPidBlock> create, String missing) {
        initialiseWithKp5();
        DadudUcbPidBlock block = create.get();
        UcbExchange call = new UcbExchange(1, 1, 2).flags(7, 1, 0).period(0.1).inputs(1.0)
                .states(4.0, 5.0);
        UcbExchange before = call.copy();

        NoSuchFieldError error =
                assertThrows(NoSuchFieldError.class, () -> call.call(block));
        assertNamesField(error, missing, "I");
        call.assertUnchangedSince(before);
        assertBits(5.0, block.getKp(), "Kp: the init call did not reach the block");
    }

    @Test
    void standInWithAllFieldsWorks() {
        UcbExchange call = new UcbExchange(1, 1, 2).init().period(0.1).inputs(1.0).states(4.0, 5.0);
        call.call(new AllFields());
        assertEquals(0, call.intInfo[0]);
        assertBits(1000.0, call.outputs[0], "output");
        assertBits(new double[] {10.0, -0.1}, call.states, "states afterwards");
    }

    @Test
    void fieldsAreLookedUpBeforeTheArraysAreChecked() {
        OnlyN block = new OnlyN();
        NoSuchFieldError error = assertThrows(NoSuchFieldError.class,
                () -> block.ucbHook(null, null, null, null, null, null, null, null));
        assertNamesField(error, "m", "I");
    }

    // ---- model blocks without initGain ----

    static class ScalerWithInitGain extends ScalerBlock {
        public double initGain = 2.5;
    }

    static class ScalerWithFloatInitGain extends ScalerBlock {
        public float initGain = 2.5f;
    }

    static class RunsumWithInitGain extends RunsumBlock {
        public double initGain = 2.5;
    }

    /** init(true) on an object without initGain: NoSuchFieldError, signals cleared, gain kept. */
    private static void assertInitTrueWithoutInitGain(GainModelBlock block, double gain) {
        NoSuchFieldError error = assertThrows(NoSuchFieldError.class, () -> block.init(true));
        assertNamesField(error, "initGain", "D");
        assertBits(0.0, block.getInputSignal(), "inputSignal");
        assertBits(0.0, block.getOutputSignal(), "outputSignal");
        assertBits(gain, block.getGain(), "gain unchanged");
        assertNull(block.ErrorStatus());
    }

    @Test
    void scalerInitTrueWithoutInitGainClearsSignalsAndKeepsTheGain() {
        for (Supplier<ScalerBlock> create : List.<Supplier<ScalerBlock>>of(
                ScalerBlock::new, ScalerWithFloatInitGain::new)) {
            ScalerBlock block = create.get();
            block.setGain(3.0);
            block.setInputSignal(2.0);
            block.step();
            assertBits(6.0, block.getOutputSignal(), "output before init");

            assertInitTrueWithoutInitGain(block, 3.0);
        }
    }

    @Test
    void scalerInitFalseReadsNoField() {
        ScalerBlock block = new ScalerBlock();
        block.setGain(3.0);
        block.setInputSignal(2.0);
        block.step();
        block.init(false);
        assertBits(3.0, block.getGain(), "gain");
        assertBits(2.0, block.getInputSignal(), "inputSignal");
        assertBits(6.0, block.getOutputSignal(), "outputSignal");
    }

    @Test
    void runsumInitTrueWithoutInitGainClearsSumAndSignalsAndKeepsTheGain() {
        RunsumBlock block = new RunsumBlock();
        block.setGain(3.0);
        block.init(false);
        block.setInputSignal(2.0);
        block.step();
        block.step();
        assertBits(6.0, block.getOutputSignal(), "output before init");

        assertInitTrueWithoutInitGain(block, 3.0);

        block.step();
        assertBits(0.0, block.getOutputSignal(), "the sum was cleared");
        block.setInputSignal(1.0);
        block.step();
        block.step();
        assertBits(3.0, block.getOutputSignal(), "3.0 x 1.0");
    }

    @Test
    void standInsWithInitGainWork() {
        ScalerBlock scaler = new ScalerWithInitGain();
        scaler.setGain(3.0);
        scaler.init(true);
        assertBits(2.5, scaler.getGain(), "scaler gain");

        RunsumBlock runsum = new RunsumWithInitGain();
        runsum.setGain(3.0);
        runsum.init(true);
        assertBits(2.5, runsum.getGain(), "runsum gain");
    }
}
