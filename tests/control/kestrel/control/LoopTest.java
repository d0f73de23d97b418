package kestrel.control;

import static kestrel.control.ParameterOrderTest.bits;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.List;
import java.util.Map;
import java.util.stream.IntStream;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.drive.Trace;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.api.Test;

/** threeterm as a PI controller around runsum and around recur. */
class LoopTest {
    private static final Block<?> THREETERM = Blocks.named("threeterm");
    private static final double T = 0.5;
    private static final int N = 60;
    private static final double[] TIME = IntStream.range(0, N).mapToDouble(k -> k * T).toArray();
    private static final double[] STEP = IntStream.range(0, N).mapToDouble(k -> k == 0 ? 0 : 1).toArray();
    private static final Map<String, Double> PI = Map.of("Kp", 0.5, "Ki", 1.0, "Kd", 0.0);

    private static Map<String, Double> plantSettings(String plant) {
        return plant.equals("runsum") ? Map.of("initGain", 0.5) : Map.of();
    }

    /**
     * The first samples from the block equations, with e(k) = r(k) - y(k-1), y(-1) = 0, and the
     * controller's init call (sample 0, defaults) on e = 0 giving u = 0 and states 0, 0.
     * threeterm from sample 1 on: u = 0.5 e + 1 * (0.5 e + x1), x1' = 0.5 e + x1, x0' = e / 0.5.
     * runsum, gain 0.5: y = 0.5 s, s' = s + u.      recur: y = u - y(k-1).
     * runsum: k=1: e 1, u 0.5 + 0.5 = 1, y 0, s 1. k=2: e 1, x1 0.5, u 0.5 + 1 = 1.5, y 0.5, s 2.5.
     *   k=3: e 0.5, x1 1, u 0.25 + 1.25 = 1.5, y 1.25, s 4. k=4: e -0.25, x1 1.25, u -0.125 + 1.125 = 1, y 2.
     * recur: k=1: e 1, u 1, y 1. k=2: e 0, x1 0.5, u 0.5, y -0.5. k=3: e 1.5, x1 0.5, u 0.75 + 1.25 = 2,
     *   y 2.5. k=4: e -1.5, x1 1.25, u -0.75 + 0.5 = -0.25, y -2.75.
     * The controller's states entering each call: x0 = e(k-1) / 0.5, x1 = the sum of 0.5 e before.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "runsum | 0, 1, 1, 0.5, -0.25 | 0, 1, 1.5, 1.5, 1   | 0, 0, 0.5, 1.25, 2      | 0, 0, 2, 2, 1 | 0, 0, 0.5, 1, 1.25",
        "recur  | 0, 1, 0, 1.5, -1.5  | 0, 1, 0.5, 2, -0.25 | 0, 1, -0.5, 2.5, -2.75  | 0, 0, 2, 0, 3 | 0, 0, 0.5, 0.5, 1.25"})
    void theFirstSamplesFollowTheBlockEquations(String plant, String e, String u, String y, String x0, String x1) {
        // An earlier run leaves recur's output at 7, which init(true) keeps: the loop must not read it.
        new OpenLoop(Blocks.named(plant), plantSettings(plant), ParameterOrder.HOST, T, Trace.NONE)
                .run(new double[] {0}, new double[] {7});
        Table run = loop(plant, ParameterOrder.HOST).run(TIME, STEP);
        assertEquals(List.of("time", "r", "e", "u", "y", "controller.x0", "controller.x1"), run.names());
        assertArrayEquals(numbers(e), first(run.column("e")));
        assertArrayEquals(numbers(u), first(run.column("u")));
        assertArrayEquals(numbers(y), first(run.column("y")));
        assertArrayEquals(numbers(x0), first(run.column("controller.x0")));
        assertArrayEquals(numbers(x1), first(run.column("controller.x1")));
    }

    /** Each side run alone on the loop's column of its input gives the loop's column of its output, bit for bit. */
    @ParameterizedTest(name = "{0}, {1} order")
    @CsvSource({"runsum, HOST", "runsum, INIT", "recur, HOST", "recur, INIT", "halfstep, HOST", "halfstep, INIT"})
    void eachSideAloneReproducesTheLoop(String plant, ParameterOrder order) {
        // A derivative term and a slow ramp of r, so that every term of the controller is at work.
        Map<String, Double> pid = Map.of("Kp", 0.3, "Ki", 0.7, "Kd", 0.01);
        double[] r = IntStream.range(0, N).mapToDouble(k -> k == 0 ? 0 : 1 + 0.01 * k).toArray();
        Loop loop = new Loop(THREETERM, pid, Blocks.named(plant), plantSettings(plant), order, T, Trace.NONE);
        Table run = loop.run(TIME, r);
        Table plantAlone = new OpenLoop(Blocks.named(plant), plantSettings(plant), order, T, Trace.NONE)
                .run(TIME, run.column("u"));
        assertArrayEquals(bits(run.column("y")), bits(plantAlone.column("y")));
        for (String state : Blocks.named(plant).states()) {
            assertArrayEquals(bits(run.column("plant." + state)), bits(plantAlone.column(state)));
        }
        Table controllerAlone = new OpenLoop(THREETERM, pid, order, T, Trace.NONE).run(TIME, run.column("e"));
        assertArrayEquals(bits(run.column("u")), bits(controllerAlone.column("y")));
        assertArrayEquals(bits(run.column("controller.x0")), bits(controllerAlone.column("x0")));
        assertArrayEquals(bits(run.column("controller.x1")), bits(controllerAlone.column("x1")));
    }

    @ParameterizedTest
    @EnumSource(ParameterOrder.class)
    void aPidLoopAroundTheIntegratorSettlesOnItsSetPoint(ParameterOrder order) {
        Loop loop = new Loop(THREETERM, Map.of("Kp", 0.6, "Ki", 0.2, "Kd", 1e-3), Blocks.named("runsum"),
                plantSettings("runsum"), order, T, Trace.NONE);
        StepMetrics.Result metrics = loop.metrics(loop.run(TIME, STEP), StepMetrics.DEFAULT_SETTLING_BAND);
        assertEquals(1.0, metrics.get("steady_state"), 1e-4);
        assertEquals(List.of(), metrics.warnings());
    }

    @Test
    void aDryRunFollowsANanAroundTheLoop() {
        // Kd = 0 in init order: u(0) is NaN; runsum's y(1) is the NaN sum, and x0 enters sample 1
        // as the NaN that the init branch made. e turns NaN only at sample 2.
        Loop loop = new Loop(THREETERM, Map.of("Kd", 0.0), Blocks.named("runsum"), Map.of(), ParameterOrder.INIT,
                T, Trace.NONE);
        List<NonFinite.Finding> findings = loop.dryRun(NonFinite.DRY_RUN_SAMPLES, TIME, STEP);
        assertEquals(List.of("u 0", "y 1", "controller.x0 1"),
                findings.stream().map(f -> f.series() + " " + f.sample()).toList());
    }

    @Test
    void theDocumentedExampleRuns() {
        double[] time = IntStream.range(0, 100).mapToDouble(k -> k * 0.1).toArray();
        double[] setPoint = IntStream.range(0, 100).mapToDouble(k -> k == 0 ? 0 : 1).toArray();
        // As in Loop's documentation:
        Loop loop = new Loop(Blocks.named("threeterm"), Map.of("Kp", 0.5, "Ki", 1.0, "Kd", 0.0),
                Blocks.named("runsum"), Map.of(), ParameterOrder.HOST, 0.1, Trace.NONE);
        Table run = loop.run(time, setPoint);
        StepMetrics.Result metrics = loop.metrics(run, StepMetrics.DEFAULT_SETTLING_BAND);
        assertEquals(100, run.rows());
        assertEquals(run.column("y")[99], metrics.get("steady_state"));
    }

    @Test
    void theRolesTakeOnlyBlocksWithOneInputAndOneOutput() {
        assertEquals("a loop's controller is a user-code block with one input and one output, which runsum is not",
                assertThrows(IllegalArgumentException.class, () -> new Loop(Blocks.named("runsum"), Map.of(),
                        Blocks.named("recur"), Map.of(), ParameterOrder.HOST, T, Trace.NONE)).getMessage());
        assertEquals("a loop's plant is a block with one input and one output, which lagdiff is not",
                assertThrows(IllegalArgumentException.class, () -> new Loop(THREETERM, Map.of(),
                        Blocks.named("lagdiff"), Map.of(), ParameterOrder.HOST, T, Trace.NONE)).getMessage());
    }

    @Test
    void aUserCodePlantAddsItsStates() {
        Loop loop = new Loop(THREETERM, PI, Blocks.named("halfstep"), Map.of(), ParameterOrder.HOST, T, Trace.NONE);
        assertEquals(List.of("time", "r", "e", "u", "y", "controller.x0", "controller.x1", "plant.x"), loop.columns());
        assertEquals(N, loop.run(TIME, STEP).rows());
    }

    private static Loop loop(String plant, ParameterOrder order) {
        return new Loop(THREETERM, PI, Blocks.named(plant), plantSettings(plant), order, T, Trace.NONE);
    }

    private static double[] numbers(String list) {
        return java.util.Arrays.stream(list.split(",")).mapToDouble(s -> Double.parseDouble(s.strip())).toArray();
    }

    private static double[] first(double[] column) {
        return java.util.Arrays.copyOf(column, 5);
    }
}
