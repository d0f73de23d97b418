package kestrel.blockrun;

import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

/**
 * The runs that the launcher makes once on JDK 17, before the user's command, in a JVM that dumps
 * every class they load into a class-data archive as it ends: one of each kind that a user starts
 * (a table, CSV in and out, both plots, the version and the help), so that each of them starts
 * from the archive; with the argument {@code no-plots}, all but the plots, for JDK 25's cache of
 * the runs that plot nothing. Their files go to a folder of its own, deleted after. Exits 1 when
 * a run fails, and the launcher then keeps no archive.
 */
final class Training {
    private Training() {
    }

    public static void main(String[] args) throws IOException {
        BlockRun.reportOtherThreads();
        Path dir = Files.createTempDirectory("blockrun-training");
        Path input = dir.resolve("in.csv");
        Files.writeString(input, "time,u\n0,1\n1,2\n2,3\n", StandardCharsets.UTF_8);
        String in = input.toString();
        boolean plots = !List.of(args).contains("no-plots");
        List<List<String>> runs = new ArrayList<>(List.of(
                List.of("threeterm"),
                List.of("--examples"),
                List.of("threeterm", "--input-file", in, "--output-file", dir.resolve("out.csv").toString()),
                List.of("--version"),
                List.of("--help")));
        if (plots) {
            runs.add(List.of("threeterm", "--input-file", in, "--plot", dir.resolve("out.png").toString()));
            runs.add(List.of("scaler", "--input-file", in, "--plot", dir.resolve("out.svg").toString()));
        }
        PrintStream discard = new PrintStream(OutputStream.nullOutputStream(), false, StandardCharsets.UTF_8);
        int status = 0;
        for (List<String> run : runs) {
            if (BlockRun.run(run.toArray(String[]::new), discard, discard) != 0) {
                System.err.println("blockrun: training run failed: " + String.join(" ", run));
                status = 1;
            }
        }
        try (Stream<Path> files = Files.list(dir)) {
            for (Path file : files.toList()) {
                Files.delete(file);
            }
        }
        Files.delete(dir);
        System.exit(status);
    }
}
