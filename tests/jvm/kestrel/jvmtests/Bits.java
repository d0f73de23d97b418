package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;

/**
 * Bit-for-bit comparison of doubles. The libraries promise the IEEE-754 result of each
 * formula in its written order, so a last-bit difference is a fault, not noise: no tolerance.
 */
final class Bits {
    private Bits() {
    }

    static String describe(double value) {
        return value + " (0x" + Long.toHexString(Double.doubleToRawLongBits(value)) + ")";
    }

    static void assertBits(double expected, double actual, String what) {
        assertEquals(Double.doubleToRawLongBits(expected), Double.doubleToRawLongBits(actual),
                () -> what + ": expected " + describe(expected) + " but was " + describe(actual));
    }

    static void assertBits(double[] expected, double[] actual, String what) {
        assertEquals(expected.length, actual.length, () -> what + ": length");
        for (int i = 0; i < expected.length; ++i) {
            assertBits(expected[i], actual[i], what + "[" + i + "]");
        }
    }
}
