package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import kestrel.docsplots.TransferFunctions;
import kestrel.docsplots.TransferFunctions.Block;
import kestrel.docsplots.TransferFunctions.Complex;
import kestrel.docsplots.TransferFunctions.Path;
import kestrel.drive.Driver;
import kestrel.drive.Trace;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Checks the transfer functions that the documentation plots against the real libraries: each
 * linear block is driven with a sine of amplitude 1 on one input, and amplitude and phase are
 * fitted to its output after the first samples.
 *
 * <p>The fit is sound for every block, the marginally stable ones included. The six linear blocks
 * have poles only at z = 0, at z = 1 (threeterm's integral term, halfstep, runsum) or at z = -1
 * (recur). Driven by sin(w k), such a block's output is, from its second sample on, exactly
 * Re H sin(w k) + Im H cos(w k) + c1 + c2 (-1)^k: the steady-state sine plus the modes of the
 * poles on the unit circle, which never decay but stay constant (c1) or alternate (c2), with
 * amplitudes set by the start of the run (and halfstep's initial value). The least-squares fit
 * over these four functions therefore has no model error, and what is left over is rounding:
 * the test asserts that too, so an unmodelled transient could not hide in the fit. The
 * frequencies keep clear of 0 and 0.5, where the sine would be nearly collinear with the
 * constant or the alternating mode.
 */
class FrequencyResponseTest {
    static final double[] FREQUENCIES = {0.005, 0.02, 0.05, 0.1, 0.2, 0.3, 0.4, 0.45};
    /** Samples before the fit window: the init call and the first ordinary calls. */
    static final int SKIP = 16;
    static final int WINDOW = 2000;
    /** On the scale of the plots, far below what a plot can show. */
    static final double DB_TOLERANCE = 1e-6;
    static final double DEGREE_TOLERANCE = 1e-6;
    /** The largest residual of the fit, relative to the largest output in the window. */
    static final double RESIDUAL_TOLERANCE = 1e-9;

    static Stream<Arguments> cases() {
        List<Arguments> cases = new ArrayList<>();
        for (Block block : TransferFunctions.blocks()) {
            for (Path path : block.paths()) {
                for (double f : FREQUENCIES) cases.add(Arguments.of(block.name(), path.label(), f, block, path));
            }
        }
        return cases.stream();
    }

    /**
     * Runs the real library for {@code samples} samples through its driver, as blockrun runs it
     * with the path's parameters set: the given input a sine, the others 0.
     */
    static double[] run(Block block, Path path, double f, int samples) {
        double w = 2.0 * Math.PI * f;
        Driver driver = Driver.of(block.block(), Trace.NONE);
        driver.start(path.settings(), block.samplePeriod());
        double[] inputs = new double[block.block().inputs().size()];
        double[] output = new double[1];
        double[] y = new double[samples];
        for (int k = 0; k < samples; ++k) {
            inputs[path.input()] = Math.sin(w * k);
            driver.sample(k, k * block.samplePeriod(), inputs, output, null);
            y[k] = output[0];
        }
        driver.finish();
        return y;
    }

    /** The least-squares coefficients of y[k] over the given basis functions, k in [from, to). */
    static double[] fit(double[] y, int from, int to, double[][] basis) {
        int n = basis.length;
        double[][] a = new double[n][n + 1];
        for (int k = from; k < to; ++k) {
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) a[i][j] += basis[i][k] * basis[j][k];
                a[i][n] += basis[i][k] * y[k];
            }
        }
        // Gaussian elimination with partial pivoting on the normal equations.
        for (int c = 0; c < n; ++c) {
            int pivot = c;
            for (int r = c + 1; r < n; ++r) if (Math.abs(a[r][c]) > Math.abs(a[pivot][c])) pivot = r;
            double[] t = a[c];
            a[c] = a[pivot];
            a[pivot] = t;
            for (int r = c + 1; r < n; ++r) {
                double factor = a[r][c] / a[c][c];
                for (int j = c; j <= n; ++j) a[r][j] -= factor * a[c][j];
            }
        }
        double[] coefficients = new double[n];
        for (int r = n - 1; r >= 0; --r) {
            double s = a[r][n];
            for (int j = r + 1; j < n; ++j) s -= a[r][j] * coefficients[j];
            coefficients[r] = s / a[r][r];
        }
        return coefficients;
    }

    static double wrapDegrees(double d) {
        double r = d % 360.0;
        if (r > 180.0) r -= 360.0;
        if (r <= -180.0) r += 360.0;
        return r;
    }

    @ParameterizedTest(name = "{0}, {1}, f = {2}")
    @MethodSource("cases")
    void sineRunMatchesTransferFunction(String name, String label, double f, Block block, Path path) {
        int samples = SKIP + WINDOW;
        double[] y = run(block, path, f, samples);
        double w = 2.0 * Math.PI * f;
        double[][] basis = new double[4][samples];
        for (int k = 0; k < samples; ++k) {
            basis[0][k] = Math.sin(w * k);
            basis[1][k] = Math.cos(w * k);
            basis[2][k] = 1.0;
            basis[3][k] = (k & 1) == 0 ? 1.0 : -1.0;
        }
        double[] c = fit(y, SKIP, samples, basis);

        double largest = 0.0;
        double residual = 0.0;
        for (int k = SKIP; k < samples; ++k) {
            double model = c[0] * basis[0][k] + c[1] * basis[1][k] + c[2] + c[3] * basis[3][k];
            residual = Math.max(residual, Math.abs(y[k] - model));
            largest = Math.max(largest, Math.abs(y[k]));
        }
        assertTrue(residual <= RESIDUAL_TOLERANCE * largest,
                "the output is not a sine plus the modes of the poles on the unit circle: residual "
                        + residual + " against outputs up to " + largest);

        Complex measured = new Complex(c[0], c[1]);
        Complex expected = path.response().at(f);
        assertEquals(expected.decibels(), measured.decibels(), DB_TOLERANCE, "gain in dB");
        assertEquals(0.0, wrapDegrees(measured.degrees() - expected.degrees()), DEGREE_TOLERANCE,
                "phase in degrees: measured " + measured.degrees() + ", transfer function "
                        + expected.degrees());
    }
}
