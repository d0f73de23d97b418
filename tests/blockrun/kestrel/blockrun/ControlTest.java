package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

import kestrel.control.StepMetrics;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The step-response metrics, closed loops and sweeps on blockrun's command line. */
class ControlTest {
    /** A metric's line and its CSV row, and the definitions of StepMetrics on the run's own rows. */
    @Test
    void metricsAreStepMetricsOfTheRunWritten(@TempDir Path dir) throws IOException {
        Launcher.Result run = Launcher.runIn(dir, "threeterm", "--set", "Kp=1", "--set", "Ki=1", "--set", "Kd=0",
                "--param-order", "host", "--stimulus", "step", "--stop-time", "3", "--output-file", "out.csv",
                "--metrics", "--metrics-file", "m.csv", "--settling-band", "0.05");
        assertEquals(0, run.exit(), run.err());
        RunTest.Csv out = RunTest.Csv.parse(Files.readString(dir.resolve("out.csv")));
        StepMetrics.Result expected = StepMetrics.of(out.column("time"), out.column("u"), out.column("y"), null, 0.1,
                0.05);
        assertEquals(String.join("\n", expected.lines()) + "\n", run.out());
        assertEquals(expected.csv(), Files.readString(dir.resolve("m.csv")));
        assertEquals(String.join("\n", expected.warnings().stream().map(w -> "blockrun: warning: " + w).toList()),
                run.err().strip());

        // Without --output-file, the metrics are the answer; the band changes the settling time.
        Launcher.Result narrow = Launcher.runIn(dir, "threeterm", "--set", "Kp=1", "--set", "Ki=1", "--set", "Kd=0",
                "--param-order", "host", "--stimulus", "step", "--stop-time", "3", "--metrics");
        assertEquals(10, narrow.out().lines().count(), narrow.out());
        assertTrue(run.err().contains("within ±5.0 %") && narrow.err().contains("within ±2.0 %"), narrow.err());
    }

    @Test
    void metricsOptionsRefuseWhatTheyCannotDo(@TempDir Path dir) throws IOException {
        Files.writeString(dir.resolve("m.csv"), "kept\n");
        for (List<String> args : List.of(List.of("runsum", "--settling-band", "0.05"),
                List.of("runsum", "--metrics", "--settling-band", "1"),
                List.of("runsum", "--metrics-file", "m.csv", "--set", "gain=nope"))) {
            Launcher.Result refused = Launcher.run(dir, null, args);
            assertEquals(2, refused.exit(), args.toString());
            assertEquals(1, refused.errLines().size(), refused.err());
        }
        assertEquals("kept\n", Files.readString(dir.resolve("m.csv")));
        assertTrue(Launcher.run(dir, null, List.of("runsum", "--settling-band", "0.05")).err()
                .contains("--settling-band needs --metrics or --metrics-file"));
    }
}
