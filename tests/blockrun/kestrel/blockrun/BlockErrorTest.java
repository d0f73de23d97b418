package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * A block that reports an error code: the run stops at that sample with exit status 1. Runs in
 * this JVM, whose class path puts a threeterm host class with the wrong state count first.
 */
class BlockErrorTest {
    private static String[] run(int expectedExit, String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int exit = BlockRun.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
        String[] texts = {out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8)};
        assertEquals(expectedExit, exit, texts[1]);
        return texts;
    }

    @Test
    void errorCodeStopsTheRunWithItsSample(@TempDir Path dir) throws IOException {
        String[] plain = run(1, "threeterm", "--stop-time", "1");
        assertEquals("blockrun: threeterm returned error code -2 at sample 0 (time 0.0): its counts n, m, p do not"
                + " match the block\n", plain[1]);
        // The table shows nothing past the failing sample.
        assertEquals("time  u  y  x0  x1\n", plain[0]);

        // A file or a plot is left as it was.
        Path out = Files.writeString(dir.resolve("out.csv"), "previous\n");
        Path plot = Files.writeString(dir.resolve("p.png"), "previous\n");
        run(1, "threeterm", "--stop-time", "1", "--output-file", out.toString(), "--plot", plot.toString());
        assertEquals("previous\n", Files.readString(out));
        assertEquals("previous\n", Files.readString(plot));
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(2, files.count(), "no temporary file left");
        }

        String[] set = run(1, "threeterm", "--set", "Kp=2");
        assertEquals("blockrun: threeterm returned error code -2 at the reset-only init call: its counts n, m, p do"
                + " not match the block\n", set[1]);
    }
}
