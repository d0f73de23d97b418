package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The kinds of call that intInfo selects, the size check against the fields n, m and p, and
 * the error code, through the real bridge of each of the four libraries.
 */
class UcbProtocolTest {
    /** threeterm initialised, then Kp moved off its default: shows whether a later reset ran. */
    private static DadudUcbPidBlock pidWithKp5() {
        DadudUcbPidBlock block = new DadudUcbPidBlock();
        new UcbExchange(1, 1, 2).init().period(0.1).call(block);
        block.setKp(5.0);
        return block;
    }

    @ParameterizedTest
    @EnumSource(UcbBlock.class)
    void resetOnlyInitCallChangesNoArray(UcbBlock block) {
        UcbExchange call = block.exchange().flags(7, 1, 1);
        UcbExchange before = call.copy();
        call.call(block.create().host());
        call.assertUnchangedSince(before);
    }

    @Test
    void resetOnlyInitCallReloadsTheDefaults() {
        DadudUcbPidBlock block = pidWithKp5();
        new UcbExchange(1, 1, 2).flags(0, 1, 1).period(0.1).call(block);
        assertBits(1000.0, block.getKp(), "Kp");
    }

    @Test
    void resetOnlyInitCallMovesTheStartTimeBack() {
        DadudUcbRampTest block = new DadudUcbRampTest();
        new UcbExchange(0, 1, 1).init().time(0.0, 0.5).call(block);
        block.setStartTime(-10.0);
        new UcbExchange(0, 1, 1).flags(0, 1, 1).time(0.0, 0.5).call(block);

        UcbExchange call = new UcbExchange(0, 1, 1).ordinary().time(0.5, 0.5).states(3.0);
        call.call(block);
        assertBits(15.0, call.outputs[0], "no ramp before t = 20");
    }

    static Stream<Arguments> skipFlags() {
        return Arrays.stream(UcbBlock.values())
                .flatMap(b -> Stream.of(2, 3, Integer.MAX_VALUE).map(f -> Arguments.of(b, f)));
    }

    @ParameterizedTest
    @MethodSource("skipFlags")
    void initFlagAboveOneChangesNothing(UcbBlock block, int flag) {
        UcbExchange call = block.exchange().flags(7, flag, 0);
        UcbExchange before = call.copy();
        call.call(block.create().host());
        call.assertUnchangedSince(before);
    }

    @Test
    void initFlagAboveOneKeepsTheParameters() {
        DadudUcbPidBlock block = pidWithKp5();
        new UcbExchange(1, 1, 2).flags(0, 2, 0).period(0.1).call(block);
        assertBits(5.0, block.getKp(), "Kp");
    }

    @ParameterizedTest
    @ValueSource(ints = {-1, Integer.MIN_VALUE})
    void negativeInitFlagRunsInitModeWithoutResetOrWriteBack(int flag) {
        DadudUcbPidBlock block = pidWithKp5();
        UcbExchange call = new UcbExchange(1, 1, 2).flags(3, flag, 0).period(0.1).inputs(1.5)
                .states(-8.0, 4.0);
        call.call(block);

        Reference.Step expected = Reference.threeTerm(1.5, 0.1, new double[] {-8.0, 4.0}, true,
                5.0, 0.001, 0.001);
        assertBits(5.0, block.getKp(), "Kp: no reset");
        assertBits(expected.output(), call.outputs[0], "output of an init-mode step with Kp 5");
        assertBits(expected.nextStates(), call.nextStates, "nextStates");
        assertBits(new double[] {-8.0, 4.0}, call.states, "states: no write-back");
        assertEquals(3, call.intInfo[0], "error code passed through");
    }

    @Test
    void negativeInitFlagInHalfStepStartsFromTheInitialValue() {
        new UcbExchange(1, 1, 1).init().period(0.5).call(UcbBlock.HALFSTEP.create().host());

        UcbExchange call = new UcbExchange(1, 1, 1).flags(0, -1, 0).period(0.5).inputs(3.0)
                .states(100.0);
        call.call(UcbBlock.HALFSTEP.create().host());
        assertBits(20.0, call.outputs[0], "g x0");
        assertBits(10.75, call.nextStates[0], "x0 - T/2 u + T u");
        assertBits(100.0, call.states[0], "states: no write-back");
    }

    static Stream<Arguments> wrongCounts() {
        return Arrays.stream(UcbBlock.values()).flatMap(b -> Stream.of(
                Arguments.of(b, b.n - 1, b.m, b.p), Arguments.of(b, b.n + 1, b.m, b.p),
                Arguments.of(b, b.n, b.m - 1, b.p), Arguments.of(b, b.n, b.m + 1, b.p),
                Arguments.of(b, b.n, b.m, b.p - 1), Arguments.of(b, b.n, b.m, b.p + 1),
                Arguments.of(b, Integer.MIN_VALUE, Integer.MAX_VALUE, b.p)));
    }

    @ParameterizedTest(name = "{0} n={1} m={2} p={3}")
    @MethodSource("wrongCounts")
    void countsThatDoNotMatchGiveMinusTwoAndChangeNothingElse(UcbBlock block, int n, int m, int p) {
        UcbBlock.Instance instance = block.create();
        instance.counts().set(n, m, p);
        // An init call: the size check comes first, so nothing of it may happen either.
        UcbExchange call = block.exchange().flags(7, 1, 0);
        UcbExchange before = call.copy();
        call.call(instance.host());

        before.intInfo[0] = -2;
        call.assertUnchangedSince(before);
    }

    @Test
    void countsThatDoNotMatchKeepTheParameters() {
        DadudUcbPidBlock block = pidWithKp5();
        block.p = 1;
        new UcbExchange(1, 1, 2).init().period(0.1).call(block);
        assertBits(5.0, block.getKp(), "Kp");
        assertEquals(1, block.p, "the bridge never writes the fields");
    }

    @ParameterizedTest
    @EnumSource(UcbBlock.class)
    void errorCodeComesBackAsItCameIn(UcbBlock block) {
        UcbBlock.Instance instance = block.create();
        for (int code : new int[] {-2, 42, 0}) {
            UcbExchange call = block.exchange().flags(code, 1, 0);
            call.call(instance.host());
            assertEquals(code, call.intInfo[0], "after an init call");
            call.flags(code, 0, 0).call(instance.host());
            assertEquals(code, call.intInfo[0], "after an ordinary call");
        }
    }

    @ParameterizedTest
    @EnumSource(UcbBlock.class)
    void unusedArraysAndElementsHaveNoEffectAndAreNotWritten(UcbBlock block) {
        UcbBlock.Instance instance = block.create();
        UcbExchange plain = block.exchange().init();
        plain.call(instance.host());
        plain.feedBack().ordinary();
        UcbExchange padded = plain.copy();
        plain.call(instance.host());

        // The same ordinary call with every array longer, the tails and the unused elements
        // filled with values that would change any result they reached.
        double[] bait = {Double.NaN, -1e300, 12345.0};
        padded.intInfo = new int[] {padded.intInfo[0], 0, -99, 0, 77};
        padded.inputs = Arrays.copyOf(padded.inputs, block.n + 3);
        padded.states = Arrays.copyOf(padded.states, block.p + 3);
        padded.nextStates = Arrays.copyOf(padded.nextStates, block.p + 3);
        padded.outputs = Arrays.copyOf(padded.outputs, block.m + 3);
        for (int i = 0; i < 3; ++i) {
            padded.inputs[block.n + i] = bait[i];
            padded.states[block.p + i] = bait[i];
            padded.nextStates[block.p + i] = bait[i];
            padded.outputs[block.m + i] = bait[i];
        }
        padded.realInfo = new double[] {padded.realInfo[0], padded.realInfo[1], Double.NaN};
        padded.realParams = new double[] {Double.NaN, 1e300};
        padded.intParams = new int[] {Integer.MIN_VALUE, 5};
        UcbExchange paddedBefore = padded.copy();
        padded.call(instance.host());

        Bits.assertBits(plain.outputs, Arrays.copyOf(padded.outputs, block.m), "outputs");
        Bits.assertBits(plain.nextStates, Arrays.copyOf(padded.nextStates, block.p), "nextStates");
        for (int i = 0; i < 3; ++i) {
            assertBits(bait[i], padded.inputs[block.n + i], "inputs tail");
            assertBits(bait[i], padded.states[block.p + i], "states tail");
            assertBits(bait[i], padded.nextStates[block.p + i], "nextStates tail");
            assertBits(bait[i], padded.outputs[block.m + i], "outputs tail");
        }
        assertEquals(-99, padded.intInfo[2], "intInfo[2]");
        assertEquals(77, padded.intInfo[4], "intInfo tail");
        Bits.assertBits(paddedBefore.realInfo, padded.realInfo, "realInfo");
        Bits.assertBits(paddedBefore.realParams, padded.realParams, "realParams");
        assertArrayEquals(paddedBefore.intParams, padded.intParams, "intParams");
    }

    @ParameterizedTest
    @EnumSource(value = UcbBlock.class, names = {"THREETERM", "HALFSTEP", "LAGDIFF"})
    void timeIsIgnoredOutsideTheRampBlock(UcbBlock block) {
        UcbBlock.Instance instance = block.create();
        UcbExchange early = block.exchange().init().time(-1e9, 0.25);
        UcbExchange late = early.copy().time(Double.NaN, 0.25);
        early.call(instance.host());
        late.call(instance.host());
        late.realInfo[0] = -1e9;
        late.assertUnchangedSince(early);
    }

    /** Host classes extended by the framework's users: the bridge reads the run-time class. */
    static class PidBlockSubclass extends DadudUcbPidBlock {
    }

    static class RampTestSubclass extends DadudUcbRampTest {
    }

    /** Hides the inherited p: the bridge must read this one, as the object's class declares it. */
    static class PidBlockWithOwnP extends DadudUcbPidBlock {
        public int p = 1;
    }

    @Test
    void subclassOfAHostClassWorksTheSame() {
        UcbExchange call = new UcbExchange(1, 1, 2).init().period(0.1).inputs(1.0).states(9.0, 9.0);
        call.call(new PidBlockSubclass());
        assertBits(1000.0, call.outputs[0], "output");
        assertBits(new double[] {10.0, 0.0}, call.nextStates, "nextStates");
        assertBits(new double[] {10.0, -0.1}, call.states, "states afterwards");

        UcbExchange ramp = new UcbExchange(0, 1, 1).init().time(21.0, 0.5);
        ramp.call(new RampTestSubclass());
        assertBits(15.0, ramp.outputs[0], "ramp output");
        assertBits(2.5, ramp.states[0], "ramp state afterwards");
    }

    @Test
    void fieldDeclaredInTheSubclassIsTheOneRead() {
        PidBlockWithOwnP block = new PidBlockWithOwnP();
        UcbExchange call = new UcbExchange(1, 1, 2).init().period(0.1).inputs(1.0);
        call.call(block);
        assertEquals(-2, call.intInfo[0], "p = 1 from the subclass");

        block.p = 2;
        call.init().call(block);
        assertEquals(0, call.intInfo[0]);
        assertBits(1000.0, call.outputs[0], "output");
    }
}
