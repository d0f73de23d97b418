package kestrel.control;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The step-response metrics of one run: the one definition that the command line, the sweeps and
 * Java callers share.
 *
 * <p>The step is at the first sample k0 (k0 &ge; 1) whose reference (the set point r of a closed
 * loop, the input u of an open-loop run) differs from the sample before; t0 is its time. y0 is
 * the output at k0 − 1, just before the step, and y∞ the output at the last sample. The direction
 * of the step is the sign of y∞ − y0, the way the response travels, which for a loop that tracks
 * its set point is the set point's direction and for a plant of negative gain the opposite of
 * its input's. T is the sample period.
 * <ul>
 *   <li>{@code rise_time}: t90 − t10, the times at which the output first reaches, from k0 on,
 *       the levels L = y0 + 0.1·(y∞ − y0) and y0 + 0.9·(y∞ − y0): for the first sample k that
 *       reaches L, t[k−1] + ((L − y[k−1]) / (y[k] − y[k−1]))·(t[k] − t[k−1]);
 *   <li>{@code overshoot_percent}: 100·|peak − y∞| / |y∞ − y0|, peak the output furthest in the
 *       direction of the step from k0 on (0 when it never passes y∞);
 *   <li>{@code peak}, and {@code peak_time}: the time of the first sample at the peak, minus t0;
 *   <li>{@code settling_time}: the time of the first sample k ≥ k0 from which every sample lies
 *       within band·|y∞ − y0| of y∞, minus t0. The run has settled only when those samples are at
 *       least the last tenth of the samples from k0 on (rounded up) and at least two.
 *       Both are differences of two sample times, taken between the decimals the times stand
 *       for and rounded once, so 3.8 − 0.1 is 3.7 (see {@link #since});
 *   <li>{@code steady_state}: y∞; {@code steady_state_error}: the reference at the last sample
 *       minus y∞;
 *   <li>{@code iae}, {@code ise}, {@code itae}: the sums over k ≥ k0, in sample order from 0.0,
 *       of |e|·T, (e·e)·T and ((t − t0)·|e|)·T, e the loop's error column, or y∞ − y for an
 *       open-loop run.
 * </ul>
 * Each formula is evaluated as written, left to right. A metric that is undefined is NaN, and
 * {@link Result#warnings} says why in one line per cause: no samples, a series that is not
 * finite (every metric), no step (all but the steady state), an output that ends where it started
 * (the shape of the step), or a response that has not settled.
 */
public final class StepMetrics {
    private StepMetrics() {
    }

    /** The metrics, in the order they are printed. */
    public static final List<String> NAMES = List.of("rise_time", "overshoot_percent", "peak", "peak_time",
            "settling_time", "steady_state", "steady_state_error", "iae", "ise", "itae");

    /** The settling band's default: ±2 % of |y∞ − y0|. */
    public static final double DEFAULT_SETTLING_BAND = 0.02;

    private static final List<String> STEP_SHAPE = NAMES.subList(0, 5);
    private static final List<String> AFTER_STEP = List.of("rise_time", "overshoot_percent", "peak",
            "peak_time", "settling_time", "iae", "ise", "itae");

    /** The metrics of one run, in the order of {@link #NAMES}, and why any of them is NaN. */
    public static final class Result {
        private final double[] values;
        private final List<String> warnings;
        private final String nonFinite;

        Result(double[] values, List<String> warnings, String nonFinite) {
            this.values = values;
            this.warnings = List.copyOf(warnings);
            this.nonFinite = nonFinite;
        }

        /**
         * The first non-finite sample of the series that the metrics read, which makes every
         * metric NaN, such as "the output y is inf at time 7.3"; null when all are finite.
         */
        public String nonFinite() {
            return nonFinite;
        }

        /** The metric of that name; IllegalArgumentException for a name not in {@link #NAMES}. */
        public double get(String name) {
            int i = NAMES.indexOf(name);
            if (i < 0) {
                throw new IllegalArgumentException("no metric '" + name + "': use " + String.join(", ", NAMES));
            }
            return values[i];
        }

        /** The values, in the order of {@link #NAMES}. */
        public double[] values() {
            return values.clone();
        }

        /** One line per cause of an undefined metric, naming the metrics and the cause. */
        public List<String> warnings() {
            return warnings;
        }

        /** {@code NAME VALUE} lines, each value in {@link #format}. */
        public List<String> lines() {
            List<String> lines = new ArrayList<>();
            for (int i = 0; i < values.length; i++) {
                lines.add(NAMES.get(i) + " " + format(values[i]));
            }
            return lines;
        }

        /** The CSV form: a {@code metric,value} header, then a line per metric. */
        public String csv() {
            StringBuilder csv = new StringBuilder("metric,value\n");
            for (int i = 0; i < values.length; i++) {
                csv.append(NAMES.get(i)).append(',').append(format(values[i])).append('\n');
            }
            return csv.toString();
        }
    }

    /**
     * A metric's value as printed: Java's shortest decimal that reads back to the same double
     * ({@link Double#toString}), and {@code nan}, {@code inf}, {@code -inf} for the others.
     */
    public static String format(double value) {
        if (Double.isNaN(value)) {
            return "nan";
        }
        if (Double.isInfinite(value)) {
            return value > 0 ? "inf" : "-inf";
        }
        return Double.toString(value);
    }

    /**
     * The metrics of a closed loop (error = its e column) or of an open-loop run (error null,
     * reference its input). All series are of one length; band is the settling band's fraction.
     */
    public static Result of(double[] time, double[] reference, double[] output, double[] error,
            double samplePeriod, double band) {
        int n = output.length;
        if (time.length != n || reference.length != n || (error != null && error.length != n)) {
            throw new IllegalArgumentException("the series differ in length");
        }
        double[] values = new double[NAMES.size()];
        Arrays.fill(values, Double.NaN);
        Map<String, List<String>> undefined = new LinkedHashMap<>();
        String nonFinite = compute(time, reference, output, error, samplePeriod, band, values, undefined);
        List<String> warnings = new ArrayList<>();
        undefined.forEach((why, names) -> warnings.add(String.join(", ", names)
                + (names.size() == 1 ? " is" : " are") + " nan: " + why));
        return new Result(values, warnings, nonFinite);
    }

    /** Fills in the values and the causes of those undefined; returns the first non-finite sample, or null. */
    private static String compute(double[] t, double[] ref, double[] y, double[] error, double period,
            double band, double[] values, Map<String, List<String>> undefined) {
        int n = y.length;
        String reference = error != null ? "the set point r" : "the input";
        if (n == 0) {
            undefined.put("the run has no samples", NAMES);
            return null;
        }
        String[] names = {"the output y", reference, "the error e"};
        double[][] series = {y, ref, error};
        for (int k = 0; k < n; k++) {
            for (int s = 0; s < series.length; s++) {
                if (series[s] != null && !Double.isFinite(series[s][k])) {
                    String nonFinite = names[s] + " is " + format(series[s][k]) + " at time " + t[k];
                    undefined.put(nonFinite, NAMES);
                    return nonFinite;
                }
            }
        }
        int k0 = 1;
        while (k0 < n && ref[k0] == ref[k0 - 1]) {
            k0++;
        }
        boolean stepped = k0 < n;
        double yEnd = y[n - 1];
        set(values, "steady_state", yEnd);
        set(values, "steady_state_error", ref[n - 1] - yEnd);
        if (!stepped) {
            undefined.put(reference + " never changes, so there is no step", AFTER_STEP);
            return null;
        }
        double t0 = t[k0];
        double iae = 0.0;
        double ise = 0.0;
        double itae = 0.0;
        for (int k = k0; k < n; k++) {
            double e = error != null ? error[k] : yEnd - y[k];
            iae += Math.abs(e) * period;
            ise += (e * e) * period;
            itae += ((t[k] - t0) * Math.abs(e)) * period;
        }
        set(values, "iae", iae);
        set(values, "ise", ise);
        set(values, "itae", itae);

        double y0 = y[k0 - 1];
        double travel = yEnd - y0;
        if (travel == 0.0) {
            undefined.put("the output at the last sample equals the output before the step", STEP_SHAPE);
            return null;
        }
        double direction = Math.signum(travel);
        set(values, "rise_time", crossing(t, y, k0, y0 + 0.9 * travel, direction)
                - crossing(t, y, k0, y0 + 0.1 * travel, direction));
        int peak = k0;
        for (int k = k0 + 1; k < n; k++) {
            if (direction * y[k] > direction * y[peak]) {
                peak = k;
            }
        }
        set(values, "peak", y[peak]);
        set(values, "peak_time", since(t[peak], t0));
        set(values, "overshoot_percent", 100.0 * Math.abs(y[peak] - yEnd) / Math.abs(travel));

        double halfWidth = band * Math.abs(travel);
        int settled = n;
        while (settled > k0 && Math.abs(y[settled - 1] - yEnd) <= halfWidth) {
            settled--;
        }
        int needed = Math.max(2, (n - k0 + 9) / 10);
        if (n - settled >= needed) {
            set(values, "settling_time", since(t[settled], t0));
        } else {
            undefined.put("the output stays within ±" + format(100.0 * band) + " % of |y∞ − y0| around y∞ only over "
                    + "the last " + (n - settled) + " samples, and settling needs the last " + needed,
                    List.of("settling_time"));
        }
        return null;
    }

    /**
     * t − t0 as the difference of the two times' shortest decimals, rounded once to a double. A
     * grid's time is its decimal rounded once, and that decimal is the double's shortest form, so
     * this is the time a user reads off the grid (3.7 for 3.8 − 0.1, where the doubles' own
     * difference is 3.6999999999999997).
     */
    static double since(double t, double t0) {
        return BigDecimal.valueOf(t).subtract(BigDecimal.valueOf(t0)).doubleValue();
    }

    /** The interpolated time at which y, from k0 on, first reaches level in the given direction. */
    private static double crossing(double[] t, double[] y, int k0, double level, double direction) {
        int k = k0;
        while (direction * (y[k] - level) < 0.0) {
            k++;
        }
        double fraction = (level - y[k - 1]) / (y[k] - y[k - 1]);
        return t[k - 1] + fraction * (t[k] - t[k - 1]);
    }

    private static void set(double[] values, String name, double value) {
        values[NAMES.indexOf(name)] = value;
    }
}
