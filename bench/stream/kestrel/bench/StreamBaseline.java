package kestrel.bench;

import java.io.BufferedReader;
import java.io.BufferedWriter;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * The floor for blockrun's streaming: the least a Java program does to turn a time,u CSV into
 * time,u,y with y = 2u, as blockrun scaler --set gain=2 does. It reads lines through a buffered
 * reader, parses with Double.parseDouble and writes with Double.toString through a buffered
 * writer. {@code --generate N FILE} writes the input: N rows at 1 kHz, u a sine.
 */
public final class StreamBaseline {
    private StreamBaseline() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length == 3 && args[0].equals("--generate")) {
            generate(Long.parseLong(args[1]), Path.of(args[2]));
            return;
        }
        try (BufferedReader in = new BufferedReader(
                        new InputStreamReader(Files.newInputStream(Path.of(args[0])), StandardCharsets.UTF_8), 1 << 16);
                Writer out = new BufferedWriter(
                        new OutputStreamWriter(Files.newOutputStream(Path.of(args[1])), StandardCharsets.UTF_8), 1 << 16)) {
            in.readLine();
            out.write("time,u,y\n");
            for (String line = in.readLine(); line != null; line = in.readLine()) {
                int comma = line.indexOf(',');
                double time = Double.parseDouble(line.substring(0, comma));
                double u = Double.parseDouble(line.substring(comma + 1));
                out.write(Double.toString(time));
                out.write(',');
                out.write(Double.toString(u));
                out.write(',');
                out.write(Double.toString(2 * u));
                out.write('\n');
            }
        }
    }

    private static void generate(long rows, Path file) throws IOException {
        try (Writer out = Files.newBufferedWriter(file)) {
            out.write("time,u\n");
            for (long k = 0; k < rows; k++) {
                out.write(k / 1000 + "." + String.valueOf(1000 + k % 1000).substring(1) + ","
                        + Math.sin(k * 0.01) + "\n");
            }
        }
    }
}
