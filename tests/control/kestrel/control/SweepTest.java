package kestrel.control;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import kestrel.blocks.Blocks;
import kestrel.drive.Trace;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** A sweep's rows, run one after another in one process, against each case in a fresh process. */
class SweepTest {
    private static List<String> rows(String plant, long from, long to) {
        List<String> rows = new ArrayList<>();
        Sweep.run(SweepCases.grid(plant), from, to, SweepCases.sweep(plant), outcome -> rows.add(outcome.row()));
        return rows;
    }

    @ParameterizedTest
    @ValueSource(strings = {"runsum", "recur"})
    void everyRowIsWhatAFreshProcessGives(String plant) throws Exception {
        Grid grid = SweepCases.grid(plant);
        // This process has run other blocks and cases before: every case of the grid, backwards.
        List<String> backwards = new ArrayList<>();
        for (long i = grid.size() - 1; i >= 0; i--) {
            backwards.addAll(rows(plant, i, i + 1));
        }
        Collections.reverse(backwards);
        List<String> inOrder = rows(plant, 0, grid.size());
        assertEquals(inOrder, backwards);
        for (long i = 0; i < grid.size(); i++) {
            assertEquals(List.of(inOrder.get((int) i)), fresh(plant, i, i + 1), "case " + i);
        }
    }

    @Test
    void theRowsHoldTheSweptValuesAndTheMetrics() {
        assertEquals("Kp,Kd," + String.join(",", StepMetrics.NAMES), Sweep.header(SweepCases.RUNSUM_GRID));
        List<String> rows = rows("runsum", 0, SweepCases.RUNSUM_GRID.size());
        assertEquals(9, rows.size());
        // Kd = 0 in init order: the init call divides by it, and every output is NaN.
        assertEquals("0.2,0.0," + String.join(",", Collections.nCopies(10, "nan")), rows.get(0));
        assertEquals("0.6,0.002,", rows.get(8).substring(0, 10));
        // The first samples of a case, from a fresh start in either order, whatever ran before.
        Sweep.Case sweep = SweepCases.sweep("runsum");
        Map<String, Double> piInit = SweepCases.RUNSUM_GRID.point(0);
        assertEquals("u is nan at time 0.0 (sample 0), its first non-finite sample",
                sweep.firstSamples(piInit, ParameterOrder.INIT).get(0).toString());
        assertEquals(List.of(), sweep.firstSamples(piInit, ParameterOrder.HOST));
        assertEquals(List.of(), sweep.firstSamples(SweepCases.RUNSUM_GRID.point(1), ParameterOrder.INIT));
        // The row of a case is the metrics of the single run with those values.
        Loop single = new Loop(Blocks.named("threeterm"), Map.of("Ki", 0.5, "Kp", 0.4, "Kd", 0.001),
                Blocks.named("runsum"), Map.of("initGain", 2.0), ParameterOrder.INIT, SweepCases.T, Trace.NONE);
        StepMetrics.Result metrics = single.metrics(single.run(SweepCases.TIME, SweepCases.STEP),
                StepMetrics.DEFAULT_SETTLING_BAND);
        assertEquals("0.4,0.001," + String.join(",", Arrays.stream(metrics.values()).mapToObj(StepMetrics::format).toList()),
                rows.get(4));
    }

    @Test
    void shardsJoinedInOrderAreTheWholeSweep() {
        long size = SweepCases.RUNSUM_GRID.size();
        List<String> joined = new ArrayList<>();
        for (int k = 1; k <= 4; k++) {
            long[] range = new Grid.Shard(k, 4).range(size);
            joined.addAll(rows("runsum", range[0], range[1]));
        }
        assertEquals(rows("runsum", 0, size), joined);
    }

    @Test
    void whatNoInitSetsIsPutBackBetweenCases() {
        Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest halfstep =
                new Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest();
        halfstep.setSlope(5.0);
        Catalogue.restoreLoadValues(Blocks.named("halfstep"));
        assertEquals(0.0, halfstep.getSlope());
    }

    @Test
    void sweptNamesMustBeParameters() {
        Sweep.Case loop = SweepCases.sweep("recur");
        assertEquals("unknown parameter 'gain': the controller threeterm takes Kp, Ki, Kd, the plant recur takes none",
                assertThrows(IllegalArgumentException.class, () -> loop.check(List.of("gain"))).getMessage());
        assertEquals("unknown parameter 'plant.Kp': the controller threeterm takes Kp, Ki, Kd, the plant recur takes none",
                assertThrows(IllegalArgumentException.class, () -> loop.check(List.of("plant.Kp"))).getMessage());
    }

    /** The rows SweepCases prints in a JVM of its own, started as this one was. */
    private static List<String> fresh(String plant, long from, long to) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(Arrays.asList(System.getProperty("kestrel.test.jvm").split("\\|")));
        command.addAll(List.of("-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("kestrel.test.classpath"), SweepCases.class.getName(), plant,
                Long.toString(from), Long.toString(to)));
        Process process = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, process.waitFor(), out);
        return out.lines().toList();
    }
}
