package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import java.util.Arrays;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Arrays the block cannot work on: a null array or one shorter than the block needs is turned
 * into a Java exception before anything is pinned, so no array changes, not even the error code,
 * and the block does not run.
 */
class UcbArrayArgumentsTest {
    /** The shortest length that ucbHook accepts at each parameter position. */
    static int minimumLength(UcbBlock block, int position) {
        return switch (position) {
            case 0 -> 4;
            case 1 -> 2;
            case 2 -> block.n;
            case 3, 4 -> block.p;
            case 5 -> block.m;
            default -> 0;
        };
    }

    /** An init call, so that a block which ran would show it in the states and the outputs. */
    static UcbExchange initCall(UcbBlock block) {
        return block.exchange().flags(7, 1, 0);
    }

    static Stream<Arguments> everyPosition() {
        return Arrays.stream(UcbBlock.values())
                .flatMap(b -> IntStream.range(0, 8).mapToObj(i -> Arguments.of(b, i)));
    }

    @ParameterizedTest(name = "{0} null at position {1}")
    @MethodSource("everyPosition")
    void nullArrayThrowsNullPointerExceptionNamingTheParameter(UcbBlock block, int position) {
        UcbBlock.Instance instance = block.create();
        UcbExchange call = initCall(block);
        UcbExchange before = call.copy();
        Object[] arguments = call.arguments();
        arguments[position] = null;

        NullPointerException thrown = assertThrows(NullPointerException.class,
                () -> UcbExchange.callWith(instance.host(), arguments));
        assertEquals(UcbExchange.NAMES.get(position), thrown.getMessage());
        call.assertUnchangedSince(before);
    }

    static Stream<Arguments> everyShortLength() {
        return Arrays.stream(UcbBlock.values()).flatMap(b -> IntStream.range(0, 8)
                .boxed()
                .flatMap(i -> IntStream.range(0, minimumLength(b, i))
                        .mapToObj(length -> Arguments.of(b, i, length))));
    }

    @ParameterizedTest(name = "{0} position {1} of length {2}")
    @MethodSource("everyShortLength")
    void shortArrayThrowsIllegalArgumentExceptionNamingLengths(UcbBlock block, int position,
            int length) {
        UcbBlock.Instance instance = block.create();
        UcbExchange call = initCall(block);
        UcbExchange before = call.copy();
        Object[] arguments = call.arguments();
        Object shortArray;
        if (position == 0) {
            shortArray = Arrays.copyOf(call.intInfo, length);
        } else {
            double[] values = new double[length];
            Arrays.fill(values, UcbExchange.UNTOUCHED);
            shortArray = values;
        }
        Object shortBefore = position == 0 ? ((int[]) shortArray).clone()
                : ((double[]) shortArray).clone();
        arguments[position] = shortArray;

        IllegalArgumentException thrown = assertThrows(IllegalArgumentException.class,
                () -> UcbExchange.callWith(instance.host(), arguments));
        assertEquals(UcbExchange.NAMES.get(position) + " has length " + length
                + " but needs at least " + minimumLength(block, position), thrown.getMessage());
        call.assertUnchangedSince(before);
        if (position == 0) {
            assertArrayEquals((int[]) shortBefore, (int[]) shortArray, "short intInfo");
        } else {
            assertBits((double[]) shortBefore, (double[]) shortArray, "short array");
        }
    }

    @Test
    void firstBadArrayInParameterOrderIsReported() {
        UcbBlock.Instance instance = UcbBlock.THREETERM.create();
        UcbExchange call = initCall(UcbBlock.THREETERM);

        Object[] arguments = call.arguments();
        arguments[0] = new int[3];
        arguments[5] = null;
        IllegalArgumentException shortFirst = assertThrows(IllegalArgumentException.class,
                () -> UcbExchange.callWith(instance.host(), arguments));
        assertEquals("intInfo has length 3 but needs at least 4", shortFirst.getMessage());

        Object[] others = call.arguments();
        others[3] = new double[1];
        others[6] = null;
        IllegalArgumentException shortStates = assertThrows(IllegalArgumentException.class,
                () -> UcbExchange.callWith(instance.host(), others));
        assertEquals("states has length 1 but needs at least 2", shortStates.getMessage());

        Object[] nullFirst = call.arguments();
        nullFirst[1] = null;
        nullFirst[2] = new double[0];
        NullPointerException thrown = assertThrows(NullPointerException.class,
                () -> UcbExchange.callWith(instance.host(), nullFirst));
        assertEquals("realInfo", thrown.getMessage());
    }

    @Test
    void rejectedCallDoesNotResetTheParameters() {
        DadudUcbPidBlock block = new DadudUcbPidBlock();
        new UcbExchange(1, 1, 2).init().period(0.1).call(block);
        block.setKp(5.0);

        UcbExchange call = new UcbExchange(1, 1, 2).init().period(0.1);
        assertThrows(NullPointerException.class, () -> block.ucbHook(call.intInfo, call.realInfo,
                call.inputs, call.states, null, call.outputs, call.realParams, call.intParams));
        assertThrows(IllegalArgumentException.class, () -> block.ucbHook(call.intInfo,
                call.realInfo, call.inputs, call.states, call.nextStates, new double[0],
                call.realParams, call.intParams));
        assertBits(5.0, block.getKp(), "Kp");
    }
}
