package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * Comparison of doubles for the JVM tests. The libraries promise the IEEE-754 result of each
 * formula in its written order, so a last-bit difference is a fault, not noise: no tolerance.
 */
final class Bits {
    private Bits() {
    }

    /**
     * Whether a double that a native method returns reaches the JVM through the x87 register
     * stack, as the 32-bit x86 calling convention has it. Loading a signalling NaN there sets its
     * quiet bit, whatever the library does, so on such a JVM a getter returns a held signalling
     * NaN quieted; everything else (and every double in an array) keeps all its bits.
     */
    static final boolean X87_RETURNS = System.getProperty("os.arch").matches("i[3-6]86|x86");

    /** What a native method that returns a value held by its library gives back for it. */
    static double returned(double held) {
        if (X87_RETURNS && Double.isNaN(held)) {
            return Double.longBitsToDouble(Double.doubleToRawLongBits(held) | 0x0008_0000_0000_0000L);
        }
        return held;
    }

    static double[] returned(double[] held) {
        double[] values = new double[held.length];
        for (int i = 0; i < held.length; ++i) {
            values[i] = returned(held[i]);
        }
        return values;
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

    /**
     * Whether {@code actual} is the result {@code expected} of a formula, by the one rule of
     * "Which NaN" in docs/guarantees.md: the same 64 bits, except that any NaN matches an
     * expected NaN, whose sign and payload IEEE 754 leaves to the CPU and to the compiler's
     * order of operands. A
     * value that a library only moves, or must leave alone, is held to all its bits by
     * {@link #assertBits(double, double, String)} instead.
     */
    static boolean sameResult(double expected, double actual) {
        return Double.doubleToRawLongBits(expected) == Double.doubleToRawLongBits(actual)
                || (Double.isNaN(expected) && Double.isNaN(actual));
    }

    static void assertResult(double expected, double actual, String what) {
        assertTrue(sameResult(expected, actual),
                () -> what + ": expected " + describe(expected) + " but was " + describe(actual));
    }

    static void assertResult(double[] expected, double[] actual, String what) {
        assertEquals(expected.length, actual.length, () -> what + ": length");
        for (int i = 0; i < expected.length; ++i) {
            assertResult(expected[i], actual[i], what + "[" + i + "]");
        }
    }
}
