package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.zip.Deflater;
import java.util.zip.GZIPOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * A log as long as real ones get: its times stay on the grid of the first two to the end. Run
 * without checked JNI, as the other long runs are.
 */
class LongLogTest {
    @Test
    void tenMillionRowLogAtOneKilohertz(@TempDir Path dir) throws IOException {
        // Ten million rows as printf's %.3f writes them, 0.000 to 9999.999, kept compressed; the
        // text is built by hand because String.format would take longer than the run.
        Path log = dir.resolve("log.csv.gz");
        try (OutputStream out = new GZIPOutputStream(Files.newOutputStream(log), 1 << 16) {
            {
                def.setLevel(Deflater.BEST_SPEED);
            }
        }) {
            byte[] row = "0000.000,1\n".getBytes(StandardCharsets.US_ASCII);
            out.write("time,u\n".getBytes(StandardCharsets.US_ASCII));
            for (int k = 0; k < 10_000_000; k++) {
                int start = 0;
                for (int i = 7, v = k; i >= 0; i--) {
                    if (i == 4) {
                        continue;
                    }
                    row[i] = (byte) ('0' + v % 10);
                    v /= 10;
                }
                // No leading zeros before the units digit, as %.3f writes it.
                while (start < 3 && row[start] == '0') {
                    start++;
                }
                out.write(row, start, row.length - start);
            }
        }
        Launcher.Result result = Launcher.exec(Launcher.BLOCKRUN, dir, null, List.of("halfstep", "--input-file",
                "log.csv.gz"), Map.of("BLOCKRUN_JAVA_OPTS", ""));
        assertEquals(0, result.exit(), result.err());
        assertTrue(result.out().contains("\n... 9999960 rows not shown ...\n"), result.out());
        assertTrue(result.out().lines().reduce((a, b) -> b).orElseThrow().strip().startsWith("9999.999 "),
                result.out());
    }
}
