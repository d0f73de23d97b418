package kestrel.control;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigDecimal;
import java.util.List;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Small responses whose metrics are worked out by hand in the comments. Values that come from an
 * interpolation are compared within 1e-12; the others exactly.
 */
class StepMetricsTest {
    private static final double NAN = Double.NaN;

    /** expected: the ten metrics in the order of StepMetrics.NAMES; warning: the one expected line, or null. */
    record Case(String name, double[] time, double[] reference, double[] output, double[] error, double period,
            double band, double[] expected, String warning) {
        @Override
        public String toString() {
            return name;
        }
    }

    static Stream<Case> cases() {
        return Stream.of(
                // Open loop, T = 1, t = 0..11, step of u at k0 = 1 (t0 = 1); y0 = 0, y∞ = 1.
                // 10 %: 0.1 is reached at k = 1 (0.5): 0 + (0.1 / 0.5) * 1 = 0.2.
                // 90 %: 0.9 between k = 3 (0.875) and 4 (1): 3 + 0.025 / 0.125 = 3.2; rise 3.0.
                // Peak 1 first at k = 4: peak_time 3, no overshoot. Within 0.02 of 1 from k = 4 on
                // (8 samples of the 11 from k0; 2 needed): settling_time 3.
                // e = 1 - y from k0: 0.5, 0.25, 0.125, 0...: iae 0.875, ise 0.328125,
                // itae 0*0.5 + 1*0.25 + 2*0.125 = 0.5.
                new Case("first order", ramp(12, 1), step(12, 1, 0, 1),
                        new double[] {0, 0.5, 0.75, 0.875, 1, 1, 1, 1, 1, 1, 1, 1}, null, 1, 0.02,
                        new double[] {3.0, 0, 1, 3, 3, 1, 0, 0.875, 0.328125, 0.5}, null),
                // Closed loop, T = 0.5, t = 0..5, r steps 0 -> 2 at k0 = 1 (t0 = 0.5); y0 = 0, y∞ = 2.
                // 10 %: 0.2 between k = 1 (0) and 2 (1): 0.5 + 0.2 * 0.5 = 0.6.
                // 90 %: 1.8 between k = 2 (1) and 3 (2.5): 1.0 + (0.8 / 1.5) * 0.5 = 1.2666..; rise 2/3.
                // Peak 2.5 at k = 3 (t 1.5): peak_time 1, overshoot 100 * 0.5 / 2 = 25.
                // Band 0.04: 2.05 at k = 6 is out, 2.0 from k = 7 (t 3.5) on: settling_time 3.
                // e from k0: 2, 2, 1, -0.5, -0.4, 0.2, -0.05, 0, 0, 0 (r minus the y before):
                // iae 6.15 * 0.5 = 3.075; ise (4 + 4 + 1 + 0.25 + 0.16 + 0.04 + 0.0025) * 0.5 = 4.72625;
                // itae (0*2 + 0.5*2 + 1*1 + 1.5*0.5 + 2*0.4 + 2.5*0.2 + 3*0.05) * 0.5 = 4.2 * 0.5 = 2.1.
                new Case("second order overshoot", ramp(11, 0.5), step(11, 1, 0, 2), SECOND_ORDER, SECOND_ORDER_ERROR,
                        0.5, 0.02, new double[] {2.0 / 3, 25, 2.5, 1, 3, 2, 0, 3.075, 4.72625, 2.1}, null),
                // The same with band 0.05 (0.1 around 2): 2.05 at k = 6 (t 3) is in, 1.8 at k = 5 is
                // not: settling_time 3 - 0.5 = 2.5.
                new Case("band 0.05", ramp(11, 0.5), step(11, 1, 0, 2), SECOND_ORDER, SECOND_ORDER_ERROR,
                        0.5, 0.05, new double[] {2.0 / 3, 25, 2.5, 1, 2.5, 2, 0, 3.075, 4.72625, 2.1}, null),
                // Open loop, step down of u at k0 = 1; y0 = 4, y∞ = 0, so the step goes down.
                // 10 %: 3.6 between k = 1 (4) and 2 (2): 1 + 0.4 / 2 = 1.2; 90 %: 0.4 between k = 2 (2)
                // and 3 (0): 2 + 1.6 / 2 = 2.8; rise 1.6. The smallest output, -0.5 at k = 4: peak_time
                // 3, overshoot 100 * 0.5 / 4 = 12.5. Within 0.08 of 0 from k = 5 on: settling_time 4.
                // e = 0 - y from k0: -4, -2, 0, 0.5, 0...: iae 6.5, ise 20.25, itae 2 + 1.5 = 3.5.
                new Case("step down", ramp(8, 1), step(8, 1, 1, 0), new double[] {4, 4, 2, 0, -0.5, 0, 0, 0}, null, 1,
                        0.02, new double[] {1.6, 12.5, -0.5, 3, 4, 0, 0, 6.5, 20.25, 3.5}, null),
                // r never changes: only y∞ = 0.875 and r - y∞ = 0.125 are defined.
                new Case("no step", ramp(4, 1), new double[] {1, 1, 1, 1}, new double[] {0, 0.5, 0.75, 0.875},
                        new double[] {1, 1, 0.5, 0.25}, 1, 0.02,
                        new double[] {NAN, NAN, NAN, NAN, NAN, 0.875, 0.125, NAN, NAN, NAN},
                        "rise_time, overshoot_percent, peak, peak_time, settling_time, iae, ise, itae are nan: "
                                + "the set point r never changes, so there is no step"),
                // y = k - 1 from k0 = 1 to 99 at k = 100: y∞ = 99, band 1.98, in it only 98 and 99:
                // 2 samples, but the last tenth of the 100 samples from k0 is 10. 10 %: 9.9 between
                // k = 10 (9) and 11 (10): 10.9; 90 %: 89.1 between k = 90 (89) and 91 (90): 90.1; rise 79.2.
                new Case("ramp ending in band", ramp(101, 1), step(101, 1, 0, 1),
                        IntStream.range(0, 101).mapToDouble(k -> Math.max(0, k - 1)).toArray(), null, 1, 0.02,
                        null, "settling_time is nan: the output stays within ±2.0 % of |y∞ − y0| around y∞ only over "
                                + "the last 2 samples, and settling needs the last 10"),
                // 2, 0, 2, 0 ... from k0 = 1, then 1, 1 at k = 39, 40: y0 = 0, y∞ = 1; 2 samples in the
                // band, 4 needed (40 samples from k0). Peak 2 at k = 1: peak_time 0, overshoot 100.
                new Case("oscillation", ramp(41, 1), step(41, 1, 0, 1), OSCILLATION, null, 1, 0.02, null,
                        "settling_time is nan: the output stays within ±2.0 % of |y∞ − y0| around y∞ only over "
                                + "the last 2 samples, and settling needs the last 4"),
                // Diverging: only the last sample is within 0.14 of y∞ = 7, and at least 2 are needed.
                new Case("never settles", ramp(4, 1), step(4, 1, 0, 1), new double[] {0, 1, 3, 7}, null, 1, 0.02,
                        null, "settling_time is nan: the output stays within ±2.0 % of |y∞ − y0| around y∞ only over "
                                + "the last 1 samples, and settling needs the last 2"),
                // The input steps and the output does not move: the shape of the step is undefined,
                // the error integrals are 0.
                new Case("no response", ramp(4, 1), step(4, 1, 0, 1), new double[] {3, 3, 3, 3}, null, 1, 0.02,
                        new double[] {NAN, NAN, NAN, NAN, NAN, 3, -2, 0, 0, 0},
                        "rise_time, overshoot_percent, peak, peak_time, settling_time are nan: "
                                + "the output at the last sample equals the output before the step"),
                new Case("non-finite output", ramp(4, 1), step(4, 1, 0, 1), new double[] {0, 1, NAN, 1}, null, 1, 0.02,
                        new double[] {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN},
                        String.join(", ", StepMetrics.NAMES) + " are nan: the output y is nan at time 2.0"),
                new Case("non-finite set point", ramp(4, 1), new double[] {0, 1, Double.POSITIVE_INFINITY, 1},
                        new double[] {0, 1, 1, 1}, new double[] {0, 1, 0, 0}, 1, 0.02,
                        new double[] {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN},
                        String.join(", ", StepMetrics.NAMES) + " are nan: the set point r is inf at time 2.0"));
    }

    private static final double[] SECOND_ORDER = {0, 0, 1, 2.5, 2.4, 1.8, 2.05, 2, 2, 2, 2};
    private static final double[] SECOND_ORDER_ERROR = {0, 2, 2, 1, 2 - 2.5, 2 - 2.4, 2 - 1.8, 2 - 2.05, 0, 0, 0};
    private static final double[] OSCILLATION = IntStream.range(0, 41)
            .mapToDouble(k -> k == 0 ? 0 : k >= 39 ? 1 : k % 2 == 1 ? 2 : 0).toArray();

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void metricsAsDefined(Case c) {
        StepMetrics.Result result = StepMetrics.of(c.time, c.reference, c.output, c.error, c.period, c.band);
        if (c.expected != null) {
            for (int i = 0; i < StepMetrics.NAMES.size(); i++) {
                String name = StepMetrics.NAMES.get(i);
                assertEquals(c.expected[i], result.get(name), 1e-12, name);
            }
        } else {
            assertTrue(Double.isNaN(result.get("settling_time")));
        }
        assertEquals(c.warning == null ? List.of() : List.of(c.warning), result.warnings());
        // A non-finite series is told apart from the causes that leave some metric defined.
        assertEquals(c.name.startsWith("non-finite"), result.nonFinite() != null, "nonFinite() " + result.nonFinite());
    }

    @Test
    void rampAndOscillationKeepTheirOtherMetrics() {
        StepMetrics.Result ramp = StepMetrics.of(ramp(101, 1), step(101, 1, 0, 1),
                IntStream.range(0, 101).mapToDouble(k -> Math.max(0, k - 1)).toArray(), null, 1, 0.02);
        assertEquals(79.2, ramp.get("rise_time"), 1e-12);
        StepMetrics.Result oscillation = StepMetrics.of(ramp(41, 1), step(41, 1, 0, 1), OSCILLATION, null, 1, 0.02);
        assertEquals(100.0, oscillation.get("overshoot_percent"));
        assertEquals(2.0, oscillation.get("peak"));
        assertEquals(0.0, oscillation.get("peak_time"));
    }

    @Test
    void exactValuesKeepEveryBit() {
        // 3.2 - 0.2 in doubles: the crossings of the first case are 0.2 and 3.2 exactly, and
        // their difference rounds to 3.0; a formula grouped otherwise misses by an ULP or more.
        StepMetrics.Result r = StepMetrics.of(ramp(12, 1), step(12, 1, 0, 1),
                new double[] {0, 0.5, 0.75, 0.875, 1, 1, 1, 1, 1, 1, 1, 1}, null, 1, 0.02);
        assertEquals(3.0, r.get("rise_time"));
        assertEquals("rise_time 3.0", r.lines().get(0));
        assertEquals("settling_time 3.0", r.lines().get(4));
        assertEquals("metric,value\nrise_time,3.0\novershoot_percent,0.0\npeak,1.0\npeak_time,3.0\n"
                + "settling_time,3.0\nsteady_state,1.0\nsteady_state_error,0.0\niae,0.875\nise,0.328125\nitae,0.5\n",
                r.csv());
    }

    @ParameterizedTest(name = "{0} - {1}")
    @MethodSource("timeDifferences")
    void timeSinceTheStepIsTheDifferenceOfTheDecimals(String t, String t0, double expected) {
        assertEquals(expected, StepMetrics.since(Double.parseDouble(t), Double.parseDouble(t0)));
    }

    static Stream<Arguments> timeDifferences() {
        return Stream.of(
                // In doubles 3.6999999999999997, 1.2999999999999998, 0.30000000000000004 and
                // 1.0000000003174137E-5; then a zero difference and an exponent form.
                Arguments.of("3.8", "0.1", 3.7),
                Arguments.of("1.4", "0.1", 1.3),
                Arguments.of("0.2", "-0.1", 0.3),
                Arguments.of("64.00002", "64.00001", 1e-5),
                Arguments.of("0.1", "0.1", 0.0),
                Arguments.of("1.0E-5", "0.0", 1e-5));
    }

    @Test
    void peakAndSettlingTimesReadAsTheGridsDecimals() {
        // A 0.1 grid of 61 samples, the step at k0 = 1 (t0 0.1). y is 1 up to the peak of 1.5 at
        // t 1.4, rings outside the band, and is 1 from t 3.8 on: peak_time 1.3, settling_time 3.7.
        double[] t = IntStream.range(0, 61).mapToDouble(k -> BigDecimal.valueOf(k, 1).doubleValue()).toArray();
        double[] y = IntStream.range(0, 61)
                .mapToDouble(k -> k == 0 ? 0 : k == 14 ? 1.5 : k > 14 && k < 38 ? (k % 2 == 0 ? 0.9 : 1.1) : 1)
                .toArray();
        StepMetrics.Result r = StepMetrics.of(t, step(61, 1, 0, 1), y, null, 0.1, 0.02);
        assertEquals("peak_time 1.3", r.lines().get(3));
        assertEquals("settling_time 3.7", r.lines().get(4));
    }

    @Test
    void format() {
        assertEquals("nan", StepMetrics.format(NAN));
        assertEquals("inf", StepMetrics.format(Double.POSITIVE_INFINITY));
        assertEquals("-inf", StepMetrics.format(Double.NEGATIVE_INFINITY));
        assertEquals("0.30000000000000004", StepMetrics.format(0.1 + 0.2));
        assertEquals("1.0E-320", StepMetrics.format(1e-320));
        assertEquals("-0.0", StepMetrics.format(-0.0));
    }

    /** t = 0, step, 2 step, ... */
    static double[] ramp(int n, double step) {
        return IntStream.range(0, n).mapToDouble(k -> k * step).toArray();
    }

    /** before up to sample k0, after from it on. */
    static double[] step(int n, int k0, double before, double after) {
        return IntStream.range(0, n).mapToDouble(k -> k < k0 ? before : after).toArray();
    }
}
