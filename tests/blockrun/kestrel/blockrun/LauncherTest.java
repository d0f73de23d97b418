package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * What the launcher gives the JVM: a UTF-8 locale, a class-data archive of its own making, and the
 * libraries of its architecture.
 */
class LauncherTest {
    private static final String INPUT = "time,u\n0,1\n1,2\n";
    private static final String RESULT = "time,u,y\n0.0,1.0,1.22\n1.0,2.0,2.44\n";

    @TempDir
    Path dir;

    /**
     * Locales that are not UTF-8, the first as in a bare container (no LANG, no LC_*), the last
     * a UTF-8 locale that is not installed: file names beyond ASCII still open, are written, and
     * show as they are in messages.
     */
    @ParameterizedTest
    @ValueSource(strings = {"", "LC_ALL=C", "LANG=POSIX", "LC_CTYPE=C", "LANG=C.UTF-8 LC_ALL=POSIX",
        "LANG=xx_KESTREL.UTF-8"})
    void nonAsciiFileNames(String locale) throws IOException {
        Map<String, String> env = new HashMap<>();
        for (String setting : locale.split(" ", -1)) {
            if (!setting.isEmpty()) {
                env.put(setting.substring(0, setting.indexOf('=')), setting.substring(setting.indexOf('=') + 1));
            }
        }
        Files.writeString(dir.resolve("Messung_ü.csv"), INPUT);

        Launcher.Result run = Launcher.runBare(dir, env, "scaler", "--input-file", "Messung_ü.csv",
                "--output-file", "Ergebnis_ß.csv");
        assertEquals(0, run.exit(), run.err());
        assertEquals(RESULT, Files.readString(dir.resolve("Ergebnis_ß.csv")));

        Launcher.Result missing = Launcher.runBare(dir, env, "scaler", "--input-file", "Messung_ö.csv");
        assertEquals(2, missing.exit(), missing.err());
        assertTrue(missing.err().startsWith("blockrun: ") && missing.err().contains("Messung_ö.csv"), missing.err());
    }

    /**
     * The first run makes the archive and leaves nothing else behind; the next run loads
     * blockrun's classes from it and prints the same.
     */
    @Test
    void archiveMadeOnFirstUseThenMapped() throws IOException, InterruptedException {
        Path cache = dir.resolve("cache");
        Map<String, String> env = Map.of("XDG_CACHE_HOME", cache.toString());
        Launcher.Result first = Launcher.runBare(dir, env, "threeterm");
        assertEquals(0, first.exit(), first.err());

        Path folder = cache.resolve("kestrel-blockrun");
        List<Path> left = List.of();
        for (int i = 0; i < 240; i++) {
            left = list(folder);
            if (left.size() == 1 && isArchive(left.get(0))) {
                break;
            }
            Thread.sleep(250);
        }
        assertEquals(1, left.size(), "the archive alone: " + left);
        assertTrue(isArchive(left.get(0)), "the archive alone: " + left);

        Launcher.Result second = Launcher.runBare(dir,
                Map.of("XDG_CACHE_HOME", cache.toString(), "BLOCKRUN_JAVA_OPTS", "-Xcheck:jni -Xlog:class+load"),
                "threeterm");
        assertEquals(0, second.exit(), second.err());
        assertTrue(second.out().contains("kestrel.blockrun.BlockRun source: shared objects file"),
                "BlockRun comes from the archive");
        List<String> table = second.out().lines().filter(line -> !line.startsWith("[")).toList();
        assertEquals(first.out().lines().toList(), table);
    }

    /**
     * blockrun's serial collector gives way to one that the user names, as the stand-in JVM shows;
     * other options leave it. A real JVM refuses two collectors, so it runs with the user's alone.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "'' | true", "-Xmx1g -Xcheck:jni | true", "-XX:+UseSerialGC | false", "-XX:+UseParallelGC | false",
        "-Xmx1g -XX:+UseG1GC | false", "-XX:+UseZGC -XX:+ZGenerational | false", "-XX:+UseShenandoahGC | false",
        "-XX:+UnlockExperimentalVMOptions -XX:+UseEpsilonGC | false"})
    void usersCollectorReplacesSerial(String userOptions, boolean serial) throws IOException {
        Path home = dir.resolve("jdk");
        Files.createDirectories(home.resolve("bin"));
        Files.writeString(home.resolve("release"), "JAVA_VERSION=\"21.0.7\"\nOS_ARCH=\"amd64\"\n");
        Launcher.executable(home.resolve("bin/java"), "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done\n");
        Launcher.Result run = Launcher.exec(Launcher.BLOCKRUN, dir, null, List.of("threeterm"),
                Map.of("JAVA_HOME", home.toString(), "BLOCKRUN_JAVA_OPTS", userOptions));
        assertEquals(0, run.exit(), run.err());
        List<String> arguments = run.out().lines().toList();
        int user = arguments.indexOf("-XX:-UsePerfData") + 1;
        assertEquals(serial, arguments.subList(0, user).contains("-XX:+UseSerialGC"), arguments.toString());
        List<String> given = userOptions.isEmpty() ? List.of() : List.of(userOptions.split(" "));
        assertEquals(given, arguments.subList(user, user + given.size()));
    }

    @Test
    void realJvmRunsWithTheUsersCollector() {
        Launcher.Result run = Launcher.runBare(dir, Map.of("BLOCKRUN_JAVA_OPTS", "-Xcheck:jni -XX:+UseG1GC"),
                "threeterm");
        assertEquals(0, run.exit(), run.err());
        assertEquals(Launcher.runBare(dir, Map.of(), "threeterm").out(), run.out());
    }

    /** A cache that cannot be written (here a file) costs nothing but the archive's speed. */
    @Test
    void unwritableCache() throws IOException {
        Path file = Files.writeString(dir.resolve("not-a-folder"), "");
        Launcher.Result run = Launcher.runBare(dir, Map.of("XDG_CACHE_HOME", file.toString()), "threeterm");
        assertEquals(0, run.exit(), run.err());
        assertEquals("", run.err());
        assertEquals(List.of(file), list(dir));
    }

    /**
     * An installation that holds the armel and the armhf libraries side by side: each JVM gets its
     * own, though both call their architecture "arm". The JVM is told by its home's release file
     * and its loader (soft or hard float), or, without a release file, by what it says of itself.
     * The stand-in JVM prints the library path it is given.
     */
    @ParameterizedTest
    @CsvSource({"true, ld-linux.so.3, arm-linux-gnueabi", "true, ld-linux-armhf.so.3, arm-linux-gnueabihf",
        "false, ld-linux.so.3, arm-linux-gnueabi", "false, ld-linux-armhf.so.3, arm-linux-gnueabihf"})
    void armJvmsGetTheirOwnLibraries(boolean releaseFile, String loader, String triplet) throws IOException {
        Path prefix = dir.resolve("usr");
        Files.createDirectories(prefix.resolve("bin"));
        Launcher.install(Launcher.BLOCKRUN.toAbsolutePath().getParent().resolveSibling("blockrun/install/blockrun"),
                prefix.resolve("bin/blockrun"));
        for (String installed : List.of("arm-linux-gnueabi", "arm-linux-gnueabihf")) {
            Files.createDirectories(prefix.resolve("lib/" + installed + "/jni"));
            Files.writeString(prefix.resolve("lib/" + installed + "/jni/libthreeterm.so"), "");
        }
        Path home = dir.resolve("jvm");
        Files.createDirectories(home.resolve("bin"));
        if (releaseFile) {
            Files.writeString(home.resolve("release"), "JAVA_VERSION=\"17.0.15\"\nOS_ARCH=\"arm\"\n");
        }
        Path java = Launcher.executable(home.resolve("bin/java"), "#!/bin/sh\n"
                + "# started by /lib/" + loader + "\n"
                + "case \"$*\" in *-XshowSettings*) printf '    os.arch = arm\\n    java.library.path = /usr/lib/"
                + triplet + "/jni\\n' >&2; exit 0 ;; esac\n"
                + "for a; do case $a in -Djava.library.path=*) echo \"$a\" ;; esac; done\n");
        Path noCache = Files.writeString(dir.resolve("no-cache"), "");
        Launcher.Result run = Launcher.exec(prefix.resolve("bin/blockrun"), dir, null, List.of("threeterm"),
                Map.of("JAVA_HOME", home.toString(), "XDG_CACHE_HOME", noCache.toString()));
        assertEquals(0, run.exit(), run.err());
        assertEquals("-Djava.library.path=" + prefix.toRealPath().resolve("bin/../lib/" + triplet + "/jni") + "\n",
                run.out());
    }

    /**
     * A Java that the launcher cannot use: one line that says what to install or set, and the
     * status of bad usage, before any JVM starts. {@code release}: "none" for a JAVA_HOME without
     * bin/java, else the version its release file gives.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "/nonexistent | - | JAVA_HOME=/nonexistent does not exist: set it to a Java 17 or newer, or unset it",
        "jdk | none | /jdk has no bin/java: set it to a Java 17 or newer, or unset it to use java on PATH",
        "jdk | 11.0.2 | /jdk/bin/java is Java 11; blockrun needs 17 or newer: install a Java runtime 17 or newer"
                + " (Debian: apt install default-jre-headless), or set JAVA_HOME to one",
        "jdk | 1.8.0_402 | /jdk/bin/java is Java 8; blockrun needs 17 or newer",
        "- | - | no java on PATH and no JAVA_HOME: install a Java runtime 17 or newer (Debian: apt install"
                + " default-jre-headless), or set JAVA_HOME",
    })
    void unusableJava(String javaHome, String release, String message) throws IOException {
        Map<String, String> env = new HashMap<>();
        if (javaHome.equals("jdk")) {
            Path home = Files.createDirectories(dir.resolve("jdk"));
            env.put("JAVA_HOME", home.toString());
            if (!release.equals("none")) {
                Files.writeString(home.resolve("release"), "JAVA_VERSION=\"" + release + "\"\n");
                Files.createDirectories(home.resolve("bin"));
                Launcher.executable(home.resolve("bin/java"), "#!/bin/sh\necho started\n");
            }
        } else if (!javaHome.equals("-")) {
            env.put("JAVA_HOME", javaHome);
        }
        // A PATH without java for the last case: /bin/sh alone, by its full name.
        env.put("PATH", javaHome.equals("-") ? dir.toString() : System.getenv("PATH"));
        List<String> command = List.of("/bin/sh", Launcher.BLOCKRUN.toString(), "scaler");
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().clear();
        builder.environment().putAll(env);
        Process process = builder.start();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(2, waitFor(process), output);
        assertTrue(output.startsWith("blockrun: ") && output.contains(message) && output.endsWith("\n")
                && output.indexOf('\n') == output.length() - 1, output);
    }

    private static int waitFor(Process process) {
        try {
            return process.waitFor();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
    }

    /**
     * What the launcher gives each JDK that the packages allow, as a stand-in JVM prints it: its
     * own options (native access from JDK 24 on, where loading a library needs it), then the
     * user's (which can so override them), then the class path, the main class and the user's
     * arguments as they were. JDK 19 to 24 make the class-data archive
     * themselves, and the launcher deletes it once a jar is newer; on JDK 17, and for JDK 25's AOT
     * cache, a training run makes it before the first command, is kept only when it succeeded, and
     * runs again once a jar is newer than the archive.
     */
    @ParameterizedTest
    @ValueSource(strings = {"17.0.15", "18.0.2", "19.0.2", "21.0.7", "24.0.2", "25.0.1"})
    void jvmOptionsOnEachJdk(String version) throws IOException {
        Path home = dir.resolve("jdk");
        Files.createDirectories(home.resolve("bin"));
        Files.createDirectories(home.resolve("lib/server"));
        Files.writeString(home.resolve("lib/server/libjvm.so"), "");
        Path base = Files.writeString(home.resolve("lib/server/classes.jsa"), "");
        Files.writeString(home.resolve("release"), "JAVA_VERSION=\"" + version + "\"\nOS_ARCH=\"amd64\"\n");
        // Dumps an archive where it is told to (JDK 25's is made by a run of its own after the
        // training run), counts the training runs in training.log, prints the arguments of any
        // other run one a line, and exits as told.
        Path trainings = dir.resolve("training.log");
        Path java = Launcher.executable(home.resolve("bin/java"), "#!/bin/sh\n"
                + "for a; do case $a in\n"
                + "  -XX:ArchiveClassesAtExit=*) echo classes >\"${a#*=}\" ;;\n"
                + "  -XX:AOTMode=create) create=true ;;\n"
                + "  -XX:AOTCache=*) [ -z \"$create\" ] || { echo classes >\"${a#*=}\"; exit 0; } ;;\n"
                + "  kestrel.blockrun.Training) case \"$*\" in *no-plots*) echo no-plots ;; *) echo all ;; esac >>"
                + trainings + "; exit ${STAND_IN_EXIT:-0} ;;\n"
                + "esac; done\n"
                + "for a; do printf '%s\\n' \"$a\"; done\n"
                + "exit ${STAND_IN_EXIT:-0}\n");
        Path cache = dir.resolve("cache");
        Path folder = cache.resolve("kestrel-blockrun");
        Map<String, String> env = Map.of("JAVA_HOME", home.toString(), "XDG_CACHE_HOME", cache.toString(),
                "BLOCKRUN_JAVA_OPTS", "-Xmx2g -XX:+UseG1GC");
        int feature = Integer.parseInt(version.substring(0, version.indexOf('.')));
        boolean trained = feature < 19 || feature >= 25;

        Map<String, String> failing = new HashMap<>(env);
        failing.put("STAND_IN_EXIT", "2");
        Launcher.Result failed = Launcher.exec(Launcher.BLOCKRUN, dir, null, List.of("threeterm"), failing);
        assertEquals(2, failed.exit(), failed.err());
        if (trained) {
            // The failed training leaves an empty archive, which the JVM is not given, and which
            // keeps the next runs from training again until a jar is newer.
            List<Path> marker = list(folder);
            assertEquals(1, marker.size(), "one empty archive of a failed training run: " + marker);
            assertEquals(0, Files.size(marker.get(0)));
            List<String> untrained = jvmArguments(env);
            assertFalse(untrained.stream().anyMatch(a -> a.contains(marker.get(0).toString())), untrained.toString());
            assertEquals(1, Files.readAllLines(trainings).size(), "no training run after the failed one");
            Files.setLastModifiedTime(marker.get(0), FileTime.fromMillis(0));
        } else {
            assertEquals(List.of(), list(folder), "no archive of a failed run");
        }

        List<String> first = jvmArguments(env);
        String named = first.get(trained ? 0 : 1);
        Path archive = Path.of(named.substring(Math.max(named.lastIndexOf(":"), named.indexOf("=")) + 1));
        assertEquals(folder, archive.getParent());
        List<String> expected = new ArrayList<>(feature >= 25
                ? List.of("-XX:AOTCache=" + archive, "-Xlog:aot=off")
                : feature < 19
                ? List.of("-XX:SharedArchiveFile=" + base + ":" + archive)
                : List.of("-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=" + base + ":" + archive));
        expected.addAll(List.of("-Xlog:cds=off,cds+dynamic=off", "-Xmx128m"));
        if (feature >= 24) {
            expected.add("--enable-native-access=ALL-UNNAMED");
        }
        // The user's collector, not blockrun's serial one beside it, which the JVM would refuse.
        expected.addAll(List.of("-Djava.awt.headless=true", "-XX:-UsePerfData", "-Xmx2g", "-XX:+UseG1GC",
                "-Djava.library.path=" + Launcher.BLOCKRUN.toRealPath().getParent().resolve(".."),
                "-Dblockrun.progress=false"));
        assertEquals(expected, first.subList(0, expected.size()));
        String docs = first.get(expected.size());
        assertTrue(docs.startsWith("-Dblockrun.doc=")
                && Files.isRegularFile(Path.of(docs.substring(docs.indexOf('=') + 1), "docs", "threeterm.md")), docs);
        expected.addAll(List.of(docs, "-cp"));
        assertEquals(List.of("kestrel.blockrun.BlockRun", "threeterm", "--stop-time", "1", "a b"),
                first.subList(expected.size() + 1, first.size()));
        assertEquals(first, jvmArguments(env));
        if (trained) {
            assertEquals(List.of(archive), list(folder), "the archive alone");
            assertEquals(2, Files.readAllLines(trainings).size(), "one training run once a jar is newer");
            Files.setLastModifiedTime(archive, FileTime.fromMillis(0));
            assertEquals(first, jvmArguments(env));
            assertEquals(3, Files.readAllLines(trainings).size(), "an archive older than the jars is made again");
            // JDK 17's one archive holds every kind of run. From JDK 25 on, where the whole cache is
            // loaded at the start, a run that plots has a cache of its own, trained with the plots,
            // and the other runs' cache is trained without them.
            String workload = feature >= 25 ? "no-plots" : "all";
            assertEquals(List.of(workload, workload, workload), Files.readAllLines(trainings));
            List<String> plotting = jvmArguments(env, "--plot", "p.png");
            if (feature >= 25) {
                Path plots = folder.resolve(archive.getFileName().toString().replace(".aot", "-plot.aot"));
                assertEquals("-XX:AOTCache=" + plots, plotting.get(0));
                assertEquals(List.of(archive, plots).stream().sorted().toList(), list(folder));
                assertEquals("all", Files.readAllLines(trainings).get(3));
                assertEquals("-XX:AOTCache=" + plots, jvmArguments(env, "--plot=p.png").get(0), "--plot=FILE too");
            } else {
                assertEquals(first.subList(0, expected.size()), plotting.subList(0, expected.size()));
            }
        } else {
            assertFalse(Files.exists(trainings), "no training run");
            // The JVM makes the archive; the launcher deletes it when a jar is newer, which the JVM
            // does not check.
            Files.writeString(archive, "classes");
            assertEquals(first, jvmArguments(env));
            assertEquals(List.of(archive), list(folder), "a fresh archive is kept");
            Files.setLastModifiedTime(archive, FileTime.fromMillis(0));
            assertEquals(first, jvmArguments(env));
            assertEquals(List.of(), list(folder), "a stale archive is deleted for the JVM to make again");
        }
    }

    /** The stand-in JVM's arguments, one a line, for a run of threeterm with {@code more} arguments. */
    private List<String> jvmArguments(Map<String, String> env, String... more) {
        List<String> args = new ArrayList<>(List.of("threeterm", "--stop-time", "1", "a b"));
        args.addAll(List.of(more));
        Launcher.Result run = Launcher.exec(Launcher.BLOCKRUN, dir, null, args, env);
        assertEquals(0, run.exit(), run.err());
        assertEquals("", run.err());
        return run.out().lines().toList();
    }

    /** A class-data archive, or from JDK 25 on an AOT cache. */
    private static boolean isArchive(Path file) {
        String name = file.getFileName().toString();
        return name.endsWith(".jsa") || name.endsWith(".aot");
    }

    private static List<Path> list(Path folder) throws IOException {
        if (!Files.isDirectory(folder)) {
            return List.of();
        }
        try (Stream<Path> entries = Files.list(folder)) {
            return entries.sorted().toList();
        }
    }
}
