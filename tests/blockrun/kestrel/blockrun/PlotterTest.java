package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The plot's decimation and selection, in this JVM: what the samples leave to be drawn. */
class PlotterTest {
    private static final int SAMPLES = 1_000_000;

    /**
     * u is a slow square wave between 0 and 1 with one sample of {@code spike} at sample
     * {@code at}.
     */
    @ParameterizedTest(name = "spike {1} at sample {0}")
    @CsvSource({"0, 7", "1, -7", "499999, 7", "524288, -7", "524287, 7", "999999, -7", "123457, 1e300"})
    void singleSampleSpikeSurvivesDecimation(int at, double spike, @TempDir Path dir) {
        Plotter plotter = new Plotter(dir.resolve("p.svg").toString(), Plotter.DEFAULT_SIZE, Plotter.Style.STEPS,
                List.of("time", "u", "y"), List.of("u"), List.of("y"), List.of(), null, null, System.err);
        double[] row = new double[3];
        for (int k = 0; k < SAMPLES; k++) {
            row[0] = k * 1e-3;
            row[1] = k == at ? spike : (k / 100_000) % 2;
            row[2] = -row[1];
            plotter.row(row);
        }
        double[][] u = plotter.points(0);
        assertTrue(u[0].length <= 8000, u[0].length + " points");
        int found = -1;
        for (int i = 0; i < u[0].length; i++) {
            if (i > 0) {
                assertTrue(u[0][i] > u[0][i - 1], "times increase, point " + i);
            }
            if (u[1][i] == spike) {
                assertEquals(-1, found, "the spike once");
                found = i;
            } else {
                assertTrue(u[1][i] == 0.0 || u[1][i] == 1.0, "no value that was not there: " + u[1][i]);
            }
        }
        assertTrue(found >= 0, "spike kept");
        assertEquals(at * 1e-3, u[0][found], "at its own time");
        // Every edge of the square wave lies where it was, to within a thousandth of the run (about
        // a pixel): the level before it up to then, the level after it from then on.
        int pixel = SAMPLES / 1000;
        for (int edge = 100_000; edge < SAMPLES; edge += 100_000) {
            double before = (edge / 100_000 + 1) % 2;
            for (int i = 0; i < u[0].length; i++) {
                double k = u[0][i] / 1e-3;
                if (u[1][i] != spike && k < edge - pixel) {
                    assertTrue(k < edge - 100_000 || u[1][i] == before, "before the edge at " + edge + ": " + k);
                } else if (u[1][i] != spike && k >= edge + pixel) {
                    assertTrue(k >= edge + 100_000 || u[1][i] == 1 - before, "after the edge at " + edge + ": " + k);
                }
            }
        }
        assertEquals(u[0][0], 0.0);
        assertEquals(u[0][u[0].length - 1], (SAMPLES - 1) * 1e-3);

        // Drawn by blockrun's own runs: the JDK's font code would trip this JVM's checked JNI.
        plotter.abandon();
    }

    /** Of a million rows, a window keeps its own as they came, and the series chosen; the rest cost nothing. */
    @Test
    void windowAndSignalsKeepOnlyTheirSamples(@TempDir Path dir) {
        Plotter plotter = new Plotter(dir.resolve("p.svg").toString(), Plotter.DEFAULT_SIZE, Plotter.Style.STEPS,
                List.of("time", "u", "y", "x"), List.of("u"), List.of("y"), List.of("x"), "x", "0.25:0.5", System.err);
        double[] row = new double[4];
        for (int k = 0; k < SAMPLES; k++) {
            row[0] = k / 1000.0;
            row[1] = k;
            row[2] = -k;
            row[3] = 10.0 * k;
            plotter.row(row);
        }
        double[][] x = plotter.points(0);
        assertEquals(251, x[0].length, "one point per sample from 0.25 to 0.5: no column was merged");
        for (int i = 0; i < x[0].length; i++) {
            assertEquals((250 + i) / 1000.0, x[0][i]);
            assertEquals(10.0 * (250 + i), x[1][i]);
        }
        plotter.abandon();
    }
}
