package kestrel.blockrun;

import java.io.PrintStream;
import java.util.ArrayList;
import java.util.List;

/**
 * Compares each output of a run with the same column of a reference CSV on the same time grid,
 * row by row as the run goes. A finite value passes when it lies within the absolute, the
 * relative or the ULP tolerance of a finite reference. Values of different kinds never match,
 * whatever the tolerances: NaN matches NaN and nothing else, an infinity only the infinity of
 * its own sign.
 */
final class Comparison implements RowSink {
    /**
     * The reference's times must match the run's to this margin: absolute up to |time| = 1,
     * relative beyond, so that a time written as a tiny number instead of 0 still matches.
     */
    static final double TIME_MARGIN = 1e-9;

    private final SignalReader reference;
    private final List<String> outputs;
    private final int firstOutput;
    private final double absTol;
    private final double relTol;
    private final long ulpTol;
    private final double[] expected;
    private final double[] maxAbs;
    private final double[] maxAbsTime;
    private final long[] maxUlp;
    private final double[] maxUlpTime;
    /** The values at the largest ULP distance, which the report names when their kinds differ. */
    private final double[] maxUlpActual;
    private final double[] maxUlpWanted;
    private final boolean[] maxUlpKindsDiffer;
    private final long[] failures;
    private final double[] firstFailureTime;
    private long rows;

    /** {@code firstOutput} is the index of the first output in a row of the run. */
    Comparison(String file, List<String> outputs, int firstOutput, double absTol, double relTol, long ulpTol,
            SignalReader.Format format) {
        List<String> wanted = new ArrayList<>();
        wanted.add("time");
        wanted.addAll(outputs);
        this.reference = new SignalReader(file, wanted, "the reference takes the columns "
                + String.join(", ", wanted), format, null, true);
        this.outputs = outputs;
        this.firstOutput = firstOutput;
        this.absTol = absTol;
        this.relTol = relTol;
        this.ulpTol = ulpTol;
        int n = outputs.size();
        expected = new double[n + 1];
        maxAbs = new double[n];
        maxAbsTime = new double[n];
        maxUlp = new long[n];
        maxUlpTime = new double[n];
        maxUlpActual = new double[n];
        maxUlpWanted = new double[n];
        maxUlpKindsDiffer = new boolean[n];
        failures = new long[n];
        firstFailureTime = new double[n];
    }

    @Override
    public void row(double[] row) {
        double time = row[0];
        if (!reference.next(expected)) {
            throw new UsageException(reference.name() + ": the reference ends after " + rows
                    + " rows, but the run goes on at time " + Numbers.format(time));
        }
        double referenceTime = expected[0];
        if (Math.abs(referenceTime - time) > TIME_MARGIN * Math.max(1.0, Math.abs(time))) {
            throw new UsageException(reference.name() + ", line " + reference.line() + ": time "
                    + Numbers.format(referenceTime) + ", but sample " + rows + " of the run is at time "
                    + Numbers.format(time) + ": not the same time grid");
        }
        for (int i = 0; i < outputs.size(); i++) {
            double actual = row[firstOutput + i];
            double want = expected[i + 1];
            boolean sameKind = Kind.of(actual) == Kind.of(want);
            double abs = sameKind ? Numbers.absDistance(actual, want) : Double.POSITIVE_INFINITY;
            long ulps = sameKind ? Numbers.ulpDistance(actual, want) : Long.MAX_VALUE;
            if (abs > maxAbs[i] || (rows == 0 && abs == 0.0)) {
                maxAbs[i] = abs;
                maxAbsTime[i] = time;
            }
            // Values of different kinds outrank any distance between two finite ones.
            if (ulps > maxUlp[i] || rows == 0 || (!sameKind && !maxUlpKindsDiffer[i])) {
                maxUlp[i] = ulps;
                maxUlpTime[i] = time;
                maxUlpActual[i] = actual;
                maxUlpWanted[i] = want;
                maxUlpKindsDiffer[i] = !sameKind;
            }
            // Two NaNs or two equal infinities are of one kind, at distance 0: they pass.
            if (!sameKind || !(abs <= absTol || abs <= relTol * Math.abs(want) || ulps <= ulpTol)) {
                if (failures[i] == 0) {
                    firstFailureTime[i] = time;
                }
                failures[i]++;
            }
        }
        rows++;
    }

    @Override
    public void finish() {
        double[] rest = new double[expected.length];
        if (reference.next(rest)) {
            throw new UsageException(reference.name() + ", line " + reference.line()
                    + ": the reference goes on at time " + Numbers.format(rest[0]) + ", but the run ended after "
                    + rows + " samples");
        }
        reference.close();
    }

    /** Prints one line per output and returns whether every one is within tolerance. */
    boolean report(PrintStream out) {
        out.println("compare with " + reference.name() + ": " + rows + " samples, abs-tol "
                + Numbers.format(absTol) + ", rel-tol " + Numbers.format(relTol) + ", ulp-tol " + ulpTol);
        boolean pass = true;
        for (int i = 0; i < outputs.size(); i++) {
            String ulps = ulps(i);
            StringBuilder s = new StringBuilder("  ").append(outputs.get(i)).append(": largest deviation ")
                    .append(Numbers.format(maxAbs[i])).append(" at time ").append(Numbers.format(maxAbsTime[i]))
                    .append(", ").append(ulps).append(" at time ").append(Numbers.format(maxUlpTime[i]));
            if (failures[i] == 0) {
                s.append(": pass");
            } else {
                pass = false;
                s.append(": FAIL, ").append(failures[i]).append(" sample").append(failures[i] == 1 ? "" : "s")
                        .append(" out of tolerance, the first at time ").append(Numbers.format(firstFailureTime[i]));
            }
            out.println(s);
        }
        return pass;
    }

    /**
     * The largest ULP distance of output {@code i}; where the value and the reference are of
     * different kinds, both by name, as in "3.0 against the reference's -Infinity".
     */
    private String ulps(int i) {
        if (maxUlpKindsDiffer[i]) {
            return Numbers.format(maxUlpActual[i]) + " against the reference's " + Numbers.format(maxUlpWanted[i]);
        }
        // Finite values of opposite signs far apart: a distance that a long does not hold.
        return maxUlp[i] + (maxUlp[i] == Long.MAX_VALUE ? " ULP or more" : " ULP");
    }

    /** What a value is, as the comparison tells values apart before any tolerance applies. */
    private enum Kind {
        FINITE, POSITIVE_INFINITY, NEGATIVE_INFINITY, NAN;

        static Kind of(double value) {
            if (Double.isNaN(value)) {
                return NAN;
            }
            if (Double.isInfinite(value)) {
                return value > 0 ? POSITIVE_INFINITY : NEGATIVE_INFINITY;
            }
            return FINITE;
        }
    }

    /** Closes the reference when the run ends early. */
    void close() {
        reference.close();
    }
}
