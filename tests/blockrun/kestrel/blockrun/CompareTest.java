package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * What --compare lets pass: each tolerance against finite values, zeros and subnormals, and
 * values of different kinds (a number, NaN, an infinity of either sign), which no tolerance
 * lets pass.
 */
class CompareTest {
    /** Every tolerance at its largest. */
    private static final String ANY = "--abs-tol Infinity --rel-tol Infinity --ulp-tol 9223372036854775807";

    private static Arguments pass(String value, String reference, String tolerances) {
        return Arguments.of(value, reference, tolerances, true, null);
    }

    private static Arguments fail(String value, String reference, String tolerances) {
        return Arguments.of(value, reference, tolerances, false, null);
    }

    /** A failure whose ULP column must read {@code ulps}. */
    private static Arguments fail(String value, String reference, String tolerances, String ulps) {
        return Arguments.of(value, reference, tolerances, false, ulps);
    }

    static Stream<Arguments> cases() {
        return Stream.of(
            // Relative to the reference's size: not the value's, the larger of the two, nor their sum.
            pass("2.5", "5.0", "--rel-tol 0.5"),
            fail("2.5", "5.0", "--rel-tol 0.4"),
            pass("5.0", "2.5", "--rel-tol 1"),
            fail("5.0", "2.5", "--rel-tol 0.9"),
            pass("2.5", "-5.0", "--rel-tol 1.5"),
            fail("2.5", "-5.0", "--rel-tol 1.4"),
            pass("2.5", "5.0", "--abs-tol 2.5"),
            fail("2.5", "5.0", "--abs-tol 2.4"),
            fail("1.0", "1.0000000000000002", "", "1 ULP"),
            pass("1.0", "1.0000000000000002", "--ulp-tol 1"),
            fail("1.0", "1.0000000000000004", "--ulp-tol 1", "2 ULP"),
            fail("1.7976931348623157E308", "-1.7976931348623157E308", "--ulp-tol 9223372036854775806",
                    "9223372036854775807 ULP or more"),
            // Zeros and subnormals: a zero reference leaves the relative tolerance nothing.
            pass("0.0", "-0.0", ""),
            pass("-0.0", "0.0", ""),
            fail("4.9E-324", "0.0", "--rel-tol 1e300", "1 ULP"),
            pass("4.9E-324", "0.0", "--ulp-tol 1"),
            pass("4.9E-324", "-0.0", "--abs-tol 4.9E-324"),
            fail("-4.9E-324", "4.9E-324", "--ulp-tol 1", "2 ULP"),
            pass("-4.9E-324", "4.9E-324", "--ulp-tol 2"),
            pass("2.2250738585072014E-308", "2.225073858507201E-308", "--ulp-tol 1"),
            pass("1.5E-323", "2.0E-323", "--rel-tol 0.25"),
            // Values of one kind that is not a number match at distance 0.
            pass("Infinity", "Infinity", ""),
            pass("-Infinity", "-Infinity", ""),
            pass("NaN", "NaN", ""),
            // Values of different kinds, under every tolerance.
            fail("2.0", "Infinity", "--rel-tol 0.5", "2.0 against the reference's Infinity"),
            fail("3.0", "-Infinity", ANY, "3.0 against the reference's -Infinity"),
            fail("1.7976931348623157E308", "Infinity", "--ulp-tol 1"),
            fail("-Infinity", "-1.7976931348623157E308", ANY, "-Infinity against the reference's -1.7976931348623157E308"),
            fail("Infinity", "2.0", "--abs-tol Infinity"),
            fail("Infinity", "-Infinity", ANY, "Infinity against the reference's -Infinity"),
            fail("-Infinity", "Infinity", ANY),
            fail("0.0", "Infinity", ANY),
            fail("NaN", "1.0", ANY, "NaN against the reference's 1.0"),
            fail("1.0", "NaN", ANY, "1.0 against the reference's NaN"),
            fail("NaN", "Infinity", ANY, "NaN against the reference's Infinity"),
            fail("-Infinity", "NaN", ANY),
            fail("4.9E-324", "NaN", ANY));
    }

    @ParameterizedTest(name = "{0} against {1} {2}")
    @MethodSource("cases")
    void valueAgainstReference(String value, String reference, String tolerances, boolean pass, String ulps,
            @TempDir Path dir) throws IOException {
        // scaler with gain 1 outputs its input unchanged.
        Files.writeString(dir.resolve("in.csv"), "time,u\n0," + value + "\n");
        Files.writeString(dir.resolve("ref.csv"), "time,y\n0," + reference + "\n");
        List<String> args = new ArrayList<>(List.of("scaler", "--set", "gain=1", "--input-file", "in.csv",
                "--compare", "ref.csv"));
        if (!tolerances.isEmpty()) {
            args.addAll(List.of(tolerances.split(" ")));
        }
        Launcher.Result result = Launcher.run(dir, null, args);
        assertEquals(pass ? 0 : 1, result.exit(), result.out() + result.err());
        assertEquals("", result.err());
        String line = result.out().lines().filter(l -> l.startsWith("  y: ")).findFirst().orElse(result.out());
        assertTrue(line.endsWith(pass ? ": pass" : ": FAIL, 1 sample out of tolerance, the first at time 0.0"), line);
        if (ulps != null) {
            assertTrue(line.contains(", " + ulps + " at time 0.0: "), line);
        }
    }
}
