package kestrel.control;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.stream.IntStream;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.drive.Trace;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** threeterm started in either order, and the non-finite results its parameters make it compute. */
class ParameterOrderTest {
    private static final Block<?> THREETERM = Blocks.named("threeterm");
    private static final double T = 0.1;
    private static final double[] TIME = IntStream.range(0, 20).mapToDouble(k -> k * T).toArray();
    private static final double[] STEP = IntStream.range(0, 20).mapToDouble(k -> k == 0 ? 0 : 1).toArray();

    private static Table run(ParameterOrder order, Map<String, Double> settings, double[] u) {
        return new OpenLoop(THREETERM, settings, order, T, Trace.NONE).run(Arrays.copyOf(TIME, u.length), u);
    }

    @Test
    void hostOrderInitialisesWithTheDefaultsAndSetsAfterSampleZero() {
        // Sample 0, the init call with the defaults: y = 1000 * 2. Then Kp = 1, Ki = 0.5, Kd = 0:
        // y(1) = 1 * 2 + 0.5 * (0.1 * 2 + 0) = 2.1; y(2) = 3 + 0.5 * (0.3 + 0.2) = 3.25.
        double[] y = run(ParameterOrder.HOST, Map.of("Kp", 1.0, "Ki", 0.5, "Kd", 0.0), new double[] {2, 2, 3})
                .column("y");
        assertArrayEquals(new double[] {2000, 2.1, 3.25}, y, 1e-12);
    }

    @Test
    void initOrderHoldsTheValuesForTheInitBranch() {
        // Kp = 1 from sample 0 on: y(0) = 1 * 2; y(1) = 2 + 0.5 * 0.2 + 0 (u did not change).
        double[] y = run(ParameterOrder.INIT, Map.of("Kp", 1.0, "Ki", 0.5, "Kd", 1e-3), new double[] {2, 2, 3})
                .column("y");
        assertArrayEquals(new double[] {2, 2.1, 3.25 + 1e-3 * (3 - 2) / T}, y, 1e-12);
    }

    @Test
    void aPiControllerInHostOrderGivesFiniteOutputs() {
        Map<String, Double> pi = Map.of("Kp", 2.0, "Ki", 1.0, "Kd", 0.0);
        OpenLoop open = new OpenLoop(THREETERM, pi, ParameterOrder.HOST, T, Trace.NONE);
        assertEquals(List.of(), open.dryRun(NonFinite.DRY_RUN_SAMPLES, TIME, STEP));
        for (double y : open.run(TIME, STEP).column("y")) {
            assertTrue(Double.isFinite(y), "y = " + y);
        }
    }

    /** Kd as the init branch divides by it: -(Tf + T) / Kd times the cleared state. */
    @ParameterizedTest(name = "Kd = {0} in {1} order")
    @CsvSource({"0, init, true", "1e-320, init, true", "1e-3, init, false", "0, host, false", "1e-320, host, false"})
    void theDryRunFindsWhatTheBlockComputed(double kd, String order, boolean nonFinite) {
        OpenLoop open = new OpenLoop(THREETERM, Map.of("Kd", kd), ParameterOrder.named(order), T, Trace.NONE);
        List<NonFinite.Finding> findings = open.dryRun(NonFinite.DRY_RUN_SAMPLES, TIME, STEP);
        if (nonFinite) {
            // y is NaN from the init call on; x0 enters sample 1 as the NaN the init made.
            assertEquals(List.of(new NonFinite.Finding("y", 0, 0.0, Double.NaN),
                    new NonFinite.Finding("x0", 1, T, Double.NaN)), findings);
            assertEquals("y is nan at time 0.0 (sample 0), its first non-finite sample", findings.get(0).toString());
        } else {
            assertEquals(List.of(), findings);
        }
    }

    @Test
    void aDryRunLeavesNothingBehind() {
        Map<String, Double> pid = Map.of("Kp", 3.0, "Ki", 0.25, "Kd", 0.01);
        double[] before = run(ParameterOrder.INIT, pid, STEP).column("y");
        new OpenLoop(THREETERM, Map.of("Kd", 0.0, "Kp", 7.0), ParameterOrder.INIT, T, Trace.NONE).dryRun(2, TIME, STEP);
        assertArrayEquals(bits(before), bits(run(ParameterOrder.INIT, pid, STEP).column("y")));
    }

    @Test
    void aSeriesThatTurnsNonFiniteLaterIsReportedOnceAtItsFirstSample() {
        double[] u = STEP.clone();
        u[5] = Double.POSITIVE_INFINITY;
        OpenLoop open = new OpenLoop(THREETERM, Map.of("Kp", 1.0), ParameterOrder.HOST, T, Trace.NONE);
        List<NonFinite.Finding> findings = new ArrayList<>();
        open.run(TIME, new double[][] {u}, new NonFinite.Watch(open.columns(), List.of("y", "x0", "x1"), findings::add));
        // y(5) = 1 * inf + ...; the states take the infinity into sample 6 (x1' = T·u + x1).
        assertEquals(List.of("y", "x0", "x1"), findings.stream().map(NonFinite.Finding::series).toList());
        assertEquals(5, findings.get(0).sample());
        assertEquals(TIME[5], findings.get(0).time());
        assertEquals(6, findings.get(1).sample());
    }

    @Test
    void unknownNamesAreRefused() {
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> ParameterOrder.HOST.start(THREETERM, Map.of("Kx", 1.0), T, Trace.NONE));
        assertEquals("unknown parameter 'Kx' for threeterm: use Kp, Ki, Kd", e.getMessage());
        assertEquals("unknown parameter 'Kp' for lagdiff: it has none", assertThrows(IllegalArgumentException.class,
                () -> ParameterOrder.INIT.start(Blocks.named("lagdiff"), Map.of("Kp", 1.0), T, Trace.NONE))
                .getMessage());
        assertEquals("unknown parameter order 'first': use host or init",
                assertThrows(IllegalArgumentException.class, () -> ParameterOrder.named("first")).getMessage());
    }

    static long[] bits(double[] values) {
        return Arrays.stream(values).mapToLong(Double::doubleToRawLongBits).toArray();
    }
}
