package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertFalse;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;

/**
 * Runs blockrun as a user would, through its launcher, in a JVM of its own under checked JNI,
 * and fails on any checked-JNI report in its output.
 */
final class Launcher {
    /** The build tree's launcher, given by the build. */
    static final Path BLOCKRUN = Path.of(System.getProperty("blockrun.launcher"));

    /** Checked JNI's reports, and any JVM warning, such as newer JDKs' on restricted methods. */
    private static final List<String> JNI_REPORTS = List.of("WARNING in native method", "FATAL ERROR",
            "WARNING:", "Calling other JNI functions in the scope");

    /**
     * Writes a program the tests run, as a program of its own would ({@code install}): a file
     * this JVM holds open for writing is inherited for a moment by a process that another test
     * thread starts, and cannot be run while it is ("Text file busy").
     */
    static Path executable(Path path, String text) throws IOException {
        Path draft = Files.writeString(path.resolveSibling(path.getFileName() + ".draft"), text);
        install(draft, path);
        Files.delete(draft);
        return path;
    }

    /** Copies a program the tests run to {@code to}, executable, without this JVM writing it. */
    static void install(Path from, Path to) throws IOException {
        try {
            Process install = new ProcessBuilder("install", "-m", "755", from.toString(), to.toString())
                    .inheritIO().start();
            if (install.waitFor() != 0) {
                throw new IOException("install " + from + " " + to + " failed");
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IOException(e);
        }
    }

    record Result(int exit, String out, String err) {
        /** Standard error as lines. */
        List<String> errLines() {
            return err.isEmpty() ? List.of() : List.of(err.split("\n"));
        }
    }

    private Launcher() {
    }

    static Result run(String... args) {
        return run(null, null, List.of(args));
    }

    static Result runIn(Path dir, String... args) {
        return run(dir, null, List.of(args));
    }

    /** Runs {@code command} (blockrun or another launcher) with {@code stdin} as its standard input. */
    static Result run(Path dir, String stdin, List<String> args) {
        return exec(BLOCKRUN, dir, stdin, args, Map.of());
    }

    static Result exec(Path program, Path dir, String stdin, List<String> args, Map<String, String> env) {
        return exec(program, dir, stdin, args, env, false);
    }

    /**
     * Runs blockrun in an environment that holds only {@code env}, PATH, and the tests' JAVA_HOME
     * (the JDK under test), as {@code env -i} would.
     */
    static Result runBare(Path dir, Map<String, String> env, String... args) {
        Map<String, String> bare = new HashMap<>(env);
        bare.put("PATH", System.getenv("PATH"));
        String javaHome = System.getenv("JAVA_HOME");
        if (javaHome != null) {
            bare.put("JAVA_HOME", javaHome);
        }
        return exec(BLOCKRUN, dir, null, List.of(args), bare, true);
    }

    private static Result exec(Path program, Path dir, String stdin, List<String> args, Map<String, String> env,
            boolean bare) {
        List<String> command = new ArrayList<>();
        command.add(program.toString());
        command.addAll(args);
        ProcessBuilder builder = new ProcessBuilder(command);
        if (bare) {
            builder.environment().clear();
        }
        builder.environment().put("BLOCKRUN_JAVA_OPTS", "-Xcheck:jni");
        builder.environment().putAll(env);
        if (dir != null) {
            builder.directory(dir.toFile());
        }
        try {
            Process process = builder.start();
            CompletableFuture<String> out = drain(process.getInputStream());
            CompletableFuture<String> err = drain(process.getErrorStream());
            try (OutputStream in = process.getOutputStream()) {
                if (stdin != null) {
                    in.write(stdin.getBytes(StandardCharsets.UTF_8));
                }
            }
            int exit = process.waitFor();
            Result result = new Result(exit, out.join(), err.join());
            for (String report : JNI_REPORTS) {
                assertFalse(result.out.contains(report) || result.err.contains(report),
                        "checked JNI reported: " + result.out + result.err);
            }
            return result;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
    }

    /** Reads a stream to its end on a thread of its own, so that neither pipe can fill up. */
    private static CompletableFuture<String> drain(InputStream stream) {
        CompletableFuture<String> text = new CompletableFuture<>();
        Thread reader = new Thread(() -> {
            try (stream) {
                ByteArrayOutputStream bytes = new ByteArrayOutputStream();
                stream.transferTo(bytes);
                text.complete(bytes.toString(StandardCharsets.UTF_8));
            } catch (IOException e) {
                text.completeExceptionally(new UncheckedIOException(e));
            }
        });
        reader.setDaemon(true);
        reader.start();
        return text;
    }
}
