package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** What the CSV reader takes for a number, and the distance the comparison measures. */
class NumbersTest {
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "0|0.0", "-0|-0.0", "-0.0|-0.0", "+2|2.0", ".5|0.5", "5.|5.0", "1e3|1000.0", "1E+3|1000.0",
        "2.5e-3|0.0025", "4.9E-324|4.9E-324", "2e-324|0.0", "3e-324|4.9E-324",
        "1.7976931348623158e308|1.7976931348623157E308",
        "NaN|NaN", "nan|NaN", "-NaN|NaN", "Infinity|Infinity", "-Infinity|-Infinity", "inf|Infinity",
        "-inf|-Infinity", "'  7  '|7.0", "0.30000000000000004|0.30000000000000004"})
    void reads(String text, String expected) {
        assertEquals(Double.doubleToRawLongBits(Double.parseDouble(expected)),
                Double.doubleToRawLongBits(Numbers.parse(text)), text);
    }

    @ParameterizedTest
    @ValueSource(strings = {"", "-", ".", "e5", "1e", "1e+", "0x1p3", "1d", "1f", "1.2.3", "1,5", "Inf inity",
        "NAN1", "1 2", "++1", "--1", "∞"})
    void refuses(String text) {
        assertThrows(NumberFormatException.class, () -> Numbers.parse(text));
    }

    /** Java's parser makes these infinite; only a written infinity is one. */
    @ParameterizedTest
    @ValueSource(strings = {"1e309", "-1e400", "1.8e308"})
    void refusesBeyondTheRangeOfADouble(String text) {
        Numbers.OutOfRange e = assertThrows(Numbers.OutOfRange.class, () -> Numbers.parse(text));
        assertEquals("'" + text + "' is beyond the range of a double; write inf for an infinite value", e.getMessage());
    }

    @ParameterizedTest
    @CsvSource({
        "1.0, 1.0, 0", "0.0, -0.0, 0", "NaN, NaN, 0", "1.0, 1.0000000000000002, 1", "4.9E-324, -4.9E-324, 2",
        "0.0, 4.9E-324, 1", "2.2250738585072014E-308, 2.225073858507201E-308, 1",
        "1.7976931348623157E308, Infinity, 1", "Infinity, Infinity, 0", "-Infinity, Infinity, 18437736874454810624",
        "1.7976931348623157E308, -1.7976931348623157E308, 18437736874454810622", "NaN, 1.0, 18446744073709551615"})
    void countsUlps(double a, double b, String expected) {
        long distance = Numbers.ulpDistance(a, b);
        // Beyond Long.MAX_VALUE the distance saturates.
        long want = new java.math.BigInteger(expected).min(java.math.BigInteger.valueOf(Long.MAX_VALUE)).longValue();
        assertEquals(want, distance);
        assertEquals(want, Numbers.ulpDistance(b, a));
    }

    @ParameterizedTest
    @CsvSource({"1.0, 3.0, 2.0", "NaN, NaN, 0.0", "NaN, 1.0, Infinity", "Infinity, Infinity, 0.0",
        "-Infinity, Infinity, Infinity", "0.0, -0.0, 0.0"})
    void measuresAbsoluteDistance(double a, double b, double expected) {
        assertEquals(expected, Numbers.absDistance(a, b));
    }
}
