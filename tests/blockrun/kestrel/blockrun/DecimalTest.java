package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.math.BigDecimal;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The grid's decimal numbers, held to BigDecimal on the same text: short ones in a long, long
 * ones and results beyond a long in a BigDecimal, each grid time rounded once.
 */
class DecimalTest {
    @ParameterizedTest
    @ValueSource(strings = {"0", "-0.0", "+.5", "5.", "19", "0.10", "-0.005", "123456789012345678",
        "1234567890123456789", "0.000000000000000001", "123456789.123456789", "9007199254740993",
        "-9007199254740993.5", "0.30000000000000004", "1e3", "1E-2", "-2.5e+7", "١٢"})
    void readsAsBigDecimalDoes(String text) {
        BigDecimal expected = new BigDecimal(text);
        Decimal decimal = Decimal.parse(text);
        assertEquals(expected.toPlainString(), decimal.toPlainString(), text);
        assertEquals(expected.doubleValue(), decimal.doubleValue(), text);
        assertEquals(0, expected.compareTo(decimal.toBigDecimal()), text);
    }

    @ParameterizedTest
    @ValueSource(strings = {"", "-", ".", "+", "1..2", "1.2.3", "--1", "1e", "abc", " 1", "1 "})
    void refusesWhatBigDecimalRefuses(String text) {
        assertThrows(NumberFormatException.class, () -> new BigDecimal(text));
        assertThrows(NumberFormatException.class, () -> Decimal.parse(text));
    }

    /** start + k step, exactly then rounded once, beyond a long too (the last three). */
    @ParameterizedTest
    @CsvSource({"0, 0.1, 3", "19, 0.5, 7", "-1.25, 0.05, 1000001", "0.1, 0.2, 999999999999",
        "9.5, 0.000000000000000001, 1000000000000", "922337203685477580.7, 1, 1", "1, 4611686018427387904, 3"})
    void gridTimes(String start, String step, long k) {
        BigDecimal exact = new BigDecimal(start).add(new BigDecimal(step).multiply(BigDecimal.valueOf(k)));
        Decimal time = Decimal.parse(start).add(Decimal.parse(step).multiply(k));
        assertEquals(exact.doubleValue(), time.doubleValue());
        assertEquals(exact.toPlainString(), time.toPlainString());
    }

    /** The number of steps from start to stop, or none when they are not a whole number apart. */
    @ParameterizedTest
    @CsvSource({"0, 0.3, 0.1, 3", "19, 21.5, 0.5, 5", "0, 1, 0.3, ", "2, 1, 1, -1", "0, 0, 0.1, 0",
        "0, 1000000000000, 0.000000000000000001, 1000000000000000000000000000000",
        "0, 1, 0.0000000000000000003, "})
    void wholeSteps(String start, String stop, String step, String steps) {
        Decimal quotient = Decimal.parse(stop).subtract(Decimal.parse(start)).wholeQuotient(Decimal.parse(step));
        if (steps == null) {
            assertNull(quotient);
        } else {
            assertEquals(steps, quotient.toPlainString());
        }
    }

    @ParameterizedTest
    @CsvSource({"0.1, 0.10, 0", "0.1, 0.09, 1", "-3, 2, -1", "1234567890123456789, 0.5, 1", "0.5, 1e20, -1"})
    void compares(String a, String b, int sign) {
        assertEquals(sign, Integer.signum(Decimal.parse(a).compareTo(Decimal.parse(b))));
    }
}
