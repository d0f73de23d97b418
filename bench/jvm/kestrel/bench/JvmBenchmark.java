package kestrel.bench;

import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.lang.management.CompilationMXBean;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.drive.Driver;
import kestrel.drive.Trace;

/**
 * What one sample costs from Java, for each library, beside what it cannot cost less than.
 *
 * <p>A hand-written harness, so it says how it avoids the usual traps:
 * <ul>
 *   <li>Every figure comes from several fresh JVMs (forks), so that one JVM's compilation
 *       decisions and memory layout do not decide it; the table gives the median over forks
 *       and the smallest and largest fork.
 *   <li>Each fork first warms every case up until a whole round of warm-up batches triggers no
 *       more JIT compilation (the compilation MXBean's total time stops growing), so that what
 *       is timed is compiled code.
 *   <li>A case is timed in batches of about a million calls with {@code System.nanoTime}, so
 *       that the timer's own cost and resolution do not count; a fork's figure for a case is
 *       the median over its rounds.
 *   <li>The cases are interleaved: every round times each case once, in turn, the cases that
 *       are compared side by side and every other round in reverse order, so that a slow patch
 *       of a shared machine hits both sides of a comparison alike. Ratios and differences are
 *       taken round by round, within one JVM, and the table gives their median over all rounds
 *       of all forks.
 *   <li>Every call's result is consumed (summed, and the sum printed), and the arrays and input
 *       values sit in non-final fields, so that the JIT can neither drop the calls nor fold
 *       their inputs. All cases of a family run through the same driver loop and the host's
 *       interface, as a host drives a block.
 * </ul>
 *
 * <p>Run with {@code --quick} for a few thousand calls in one fork (it checks that the
 * benchmark works, not how fast anything is). {@code --forks}, {@code --rounds} and
 * {@code --calls} override the defaults.
 */
public final class JvmBenchmark {
    private JvmBenchmark() {}

    static final double UCB_TARGET = 1.05;
    static final double MODEL_TARGET = 1.10;

    /** The arrays of one user-code block's calls, fed back as the host feeds them. */
    static final class Exchange {
        int[] intInfo = {0, 1, 0, 0};
        double[] realInfo = {0.0, 0.01};
        double[] inputs;
        double[] states;
        double[] nextStates;
        double[] outputs;
        double[] realParams = new double[0];
        int[] intParams = new int[0];
        int stateCount;
        int initFlag;  // what every timed call puts into intInfo[1]
        double input = 0.5;

        Exchange(int n, int m, int p, int initFlag) {
            inputs = new double[n];
            states = new double[p];
            nextStates = new double[p];
            outputs = new double[m];
            stateCount = p;
            this.initFlag = initFlag;
        }
    }

    /** The driver of every user-code-block case: one sample per call, states fed back. */
    static double driveUcb(UserCodeBlock block, Exchange x, int calls) {
        double sum = 0.0;
        for (int i = 0; i < calls; i++) {
            final double[] inputs = x.inputs;
            if (inputs.length > 0) inputs[0] = x.input;
            x.intInfo[1] = x.initFlag;
            block.ucbHook(x.intInfo, x.realInfo, inputs, x.states, x.nextStates, x.outputs,
                    x.realParams, x.intParams);
            System.arraycopy(x.nextStates, 0, x.states, 0, x.stateCount);
            x.realInfo[0] += x.realInfo[1];
            x.input = -x.input;
            sum += x.outputs[0];
        }
        return sum;
    }

    /** The input of a model's samples. */
    static final class Signal {
        double value = 0.25;
    }

    /** The driver of every model case: setInputSignal, step, getOutputSignal. */
    static double driveModel(ModelBlock model, Signal signal, int calls) {
        double sum = 0.0;
        for (int i = 0; i < calls; i++) {
            model.setInputSignal(signal.value);
            model.step();
            sum += model.getOutputSignal();
            signal.value = -signal.value;
        }
        return sum;
    }

    interface Timed {
        double run(int calls);
    }

    record Case(String name, Timed body) {}

    /** A user-code block of the catalogue, its host object and its plain Java twin (or null). */
    record Ucb(Block<?> block, UserCodeBlock nativeBlock, UserCodeBlock plain) {
        String library() {
            return block.name();
        }

        /** An exchange of the block's counts, every call an init call if {@code initFlag} is 1. */
        Exchange exchange(int initFlag) {
            return new Exchange(block.inputs().size(), block.outputs().size(), block.states().size(), initFlag);
        }
    }

    record Model(String library, ModelBlock nativeModel, ModelBlock plain) {}

    static List<Ucb> blocks() {
        final List<Ucb> blocks = new ArrayList<>();
        for (Block<?> entry : Blocks.all()) {
            if (entry.isUserCode()) {
                blocks.add(new Ucb(entry, (UserCodeBlock) entry.create(), (UserCodeBlock) PlainJava.of(entry.name())));
            }
        }
        return blocks;
    }

    static List<Model> models() {
        final List<Model> models = new ArrayList<>();
        for (Block<?> entry : Blocks.all()) {
            if (!entry.isUserCode()) {
                final ModelBlock model = (ModelBlock) entry.create();
                model.init(true);
                models.add(new Model(entry.name(), model, (ModelBlock) PlainJava.of(entry.name())));
            }
        }
        return models;
    }

    static Case ucbCase(String name, UserCodeBlock block, Exchange x) {
        // An init call first, so that the parameters hold their defaults.
        x.intInfo[1] = 1;
        block.ucbHook(x.intInfo, x.realInfo, x.inputs, x.states, x.nextStates, x.outputs,
                x.realParams, x.intParams);
        return new Case(name, calls -> driveUcb(block, x, calls));
    }

    /**
     * The cases in the order a round times them. What is compared sits side by side: each
     * block's ucbHook beside its floor, the parts of a threeterm call beside it, each model
     * beside the empty natives, so that both sides of a ratio see the same moment of the
     * machine.
     */
    static List<Case> cases() {
        final List<Case> cases = new ArrayList<>();
        for (Ucb b : blocks()) {
            cases.add(ucbCase(b.library() + " ucbHook", b.nativeBlock, b.exchange(0)));
            cases.add(ucbCase(b.library() + " floor", new Baselines.Floor(b.block.inputs().size(),
                    b.block.outputs().size(), b.block.states().size()), b.exchange(0)));
            if (b.library().equals("threeterm")) {
                // The parts of a threeterm call, for the breakdown.
                cases.add(ucbCase("checked lookups", new Baselines.CheckedLookups(), new Exchange(1, 1, 2, 0)));
                cases.add(ucbCase("lookups", new Baselines.Lookups(), new Exchange(1, 1, 2, 0)));
                cases.add(ucbCase("empty native", new Baselines.EmptyNative(), new Exchange(1, 1, 2, 0)));
            }
            cases.add(ucbCase(b.library() + " init call", b.nativeBlock, b.exchange(1)));
            if (b.plain != null) {
                cases.add(ucbCase(b.library() + " plain Java", b.plain, b.exchange(0)));
            }
        }
        final ModelBlock empty = new Baselines.EmptyModel();
        final Signal s = new Signal();
        boolean first = true;
        for (Model model : models()) {
            final Signal a = new Signal();
            final Signal b = new Signal();
            cases.add(new Case(model.library + " sample", calls -> driveModel(model.nativeModel, a, calls)));
            if (first) cases.add(new Case("3 empty natives", calls -> driveModel(empty, s, calls)));
            first = false;
            if (model.plain != null) {
                cases.add(new Case(model.library + " plain Java", calls -> driveModel(model.plain, b, calls)));
            }
        }
        return cases;
    }

    /**
     * The plain Java blocks stand for the libraries only if they compute the same: a few hundred
     * samples of each, driven as blockrun drives the library, compared bit for bit, before
     * anything is timed.
     */
    static void checkPlainJavaAgrees() {
        for (Block<?> entry : Blocks.all()) {
            if (PlainJava.of(entry.name()) == null) {
                continue;  // a block without a plain Java twin is timed on its own
            }
            final Driver viaLibrary = Driver.of(entry, Trace.NONE);
            final Driver viaJava = Driver.of(entry, PlainJava.of(entry.name()), Trace.NONE);
            final double[] inputs = new double[entry.inputs().size()];
            final double[][] outputs = new double[2][entry.outputs().size()];
            final double[][] states = new double[2][entry.states().size()];
            // A user-code block starts again every hundred samples; the plain models' init does
            // nothing (the benchmark never times it), so a model runs once from its start.
            final int run = entry.isUserCode() ? 100 : 300;
            for (int i = 0; i < 300; i++) {
                if (i % run == 0) {
                    viaLibrary.start(List.of(), 0.01);
                    viaJava.start(List.of(), 0.01);
                }
                Arrays.fill(inputs, 0.1 * i);
                viaLibrary.sample(i % run, 0.01 * i, inputs, outputs[0], states[0]);
                viaJava.sample(i % run, 0.01 * i, inputs, outputs[1], states[1]);
                if (!Arrays.equals(outputs[0], outputs[1]) || !Arrays.equals(states[0], states[1])) {
                    throw new AssertionError("plain Java " + entry.name() + " differs from the library at sample " + i);
                }
            }
        }
    }

    static double median(double[] values) {
        final double[] sorted = values.clone();
        Arrays.sort(sorted);
        final int k = sorted.length / 2;
        return sorted.length % 2 == 1 ? sorted[k] : (sorted[k - 1] + sorted[k]) / 2.0;
    }

    /** One fork: warm up, time the rounds, print each case's ns per call round by round. */
    static void runFork(int rounds, int calls, int warmUpCalls) {
        checkPlainJavaAgrees();
        final List<Case> cases = cases();
        double sink = 0.0;

        final CompilationMXBean jit = ManagementFactory.getCompilationMXBean();
        long compiled = -1;
        for (int round = 0; round < 20; round++) {
            for (Case c : cases) sink += c.body.run(warmUpCalls);
            final long now = jit.isCompilationTimeMonitoringSupported() ? jit.getTotalCompilationTime() : round;
            if (round >= 1 && now == compiled) break;
            compiled = now;
        }

        // Every other round runs the cases in reverse, so that a machine that slows down or
        // speeds up during a round favours neither side of a comparison.
        final double[][] perCall = new double[cases.size()][rounds];
        for (int round = 0; round < rounds; round++) {
            for (int k = 0; k < cases.size(); k++) {
                final int i = round % 2 == 0 ? k : cases.size() - 1 - k;
                final long start = System.nanoTime();
                sink += cases.get(i).body.run(calls);
                perCall[i][round] = (System.nanoTime() - start) / (double) calls;
            }
        }
        for (int i = 0; i < cases.size(); i++) {
            final StringBuilder line = new StringBuilder("case\t").append(cases.get(i).name);
            for (double ns : perCall[i]) line.append('\t').append(String.format(Locale.ROOT, "%.3f", ns));
            System.out.println(line);
        }
        System.out.printf(Locale.ROOT, "sink\t%s%n", sink);
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        int forks = 3;
        int rounds = 5;
        int calls = 1_000_000;
        int warmUpCalls = 100_000;
        boolean child = false;
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--quick" -> {
                    forks = 1;
                    rounds = 1;
                    calls = 5_000;
                    warmUpCalls = 2_000;
                }
                case "--forks" -> forks = Integer.parseInt(args[++i]);
                case "--rounds" -> rounds = Integer.parseInt(args[++i]);
                case "--calls" -> calls = Integer.parseInt(args[++i]);
                case "--warm-up-calls" -> warmUpCalls = Integer.parseInt(args[++i]);
                case "--child" -> child = true;
                default -> {
                    System.err.println("usage: JvmBenchmark [--quick] [--forks N] [--rounds N] [--calls N]");
                    System.exit(2);
                }
            }
        }
        if (child) {
            runFork(rounds, calls, warmUpCalls);
            return;
        }

        // For each case, one array per fork of its figures round by round.
        final Map<String, List<double[]>> results = new LinkedHashMap<>();
        for (int fork = 0; fork < forks; fork++) {
            for (Map.Entry<String, double[]> e : fork(rounds, calls, warmUpCalls).entrySet()) {
                results.computeIfAbsent(e.getKey(), k -> new ArrayList<>()).add(e.getValue());
            }
        }
        Report.print(results, forks, rounds, calls);
    }

    /** Runs one fresh JVM with the same class and library path and reads its figures. */
    static Map<String, double[]> fork(int rounds, int calls, int warmUpCalls) throws IOException, InterruptedException {
        final String java = System.getProperty("java.home") + "/bin/java";
        final ProcessBuilder builder = new ProcessBuilder(java,
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"),
                JvmBenchmark.class.getName(), "--child",
                "--rounds", Integer.toString(rounds), "--calls", Integer.toString(calls),
                "--warm-up-calls", Integer.toString(warmUpCalls));
        builder.redirectError(ProcessBuilder.Redirect.INHERIT);
        final Process process = builder.start();
        final Map<String, double[]> figures = new LinkedHashMap<>();
        try (BufferedReader out = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = out.readLine()) != null;) {
                final String[] fields = line.split("\t");
                if (fields.length < 3 || !fields[0].equals("case")) continue;
                final double[] values = new double[fields.length - 2];
                for (int i = 0; i < values.length; i++) values[i] = Double.parseDouble(fields[i + 2]);
                figures.put(fields[1], values);
            }
        }
        if (process.waitFor() != 0) throw new IllegalStateException("a benchmark fork failed");
        return figures;
    }
}
