package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;

/**
 * Bit-for-bit comparison of doubles. The libraries promise the IEEE-754 result of each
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
     * As {@link #assertBits(double, double, String)}, except that the sign of a NaN is free.
     * IEEE 754 leaves the sign of a NaN that an arithmetic operation returns unspecified, and
     * compilers use that: they evaluate {@code -a + b} as {@code b - a}, and they swap the
     * operands of a sum or a product, which decides which NaN comes out when a NaN meets its own
     * negation (GCC and clang differ here in threeterm's init step with a NaN sample period).
     * The payload must still match: a single NaN payload in the inputs reaches every NaN result.
     */
    static void assertBitsUpToNaNSign(double expected, double actual, String what) {
        if (Double.isNaN(expected) && Double.isNaN(actual)) {
            long mask = Long.MAX_VALUE;
            assertEquals(Double.doubleToRawLongBits(expected) & mask,
                    Double.doubleToRawLongBits(actual) & mask,
                    () -> what + ": expected the payload of " + describe(expected) + " but was "
                            + describe(actual));
        } else {
            assertBits(expected, actual, what);
        }
    }

    static void assertBitsUpToNaNSign(double[] expected, double[] actual, String what) {
        assertEquals(expected.length, actual.length, () -> what + ": length");
        for (int i = 0; i < expected.length; ++i) {
            assertBitsUpToNaNSign(expected[i], actual[i], what + "[" + i + "]");
        }
    }
}
