package kestrel.jvmtests;

import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.lang.management.ManagementFactory;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.SplittableRandom;
import java.util.function.BiConsumer;
import java.util.function.Supplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.management.ObjectName;

/**
 * A long run of every library through its host class in one JVM, watching the JVM's native
 * memory. Each library gets the given number of calls with pseudo-random inputs, now and then
 * an init call, a setter or a term, every result checked against the Java oracle as it comes.
 * The JVM's native memory tracking is read before and after the run (after a warm-up, so that
 * the JIT and class loading have settled); a pinned array that is never released, or a local
 * reference that outlives its call, would grow "Internal" or "Other" by at least a few bytes a
 * call. At the end the first calls of each library are run again from the same start and must
 * give the same running hash of all results.
 *
 * <p>Run with {@code -XX:NativeMemoryTracking=summary}; the argument is the number of calls per
 * library (default 10 000 000). Exits with status 1 on any failure.
 */
public final class NativeMemorySoak {
    static final String TOTAL_NATIVE = "Total but heap, GC, arena";

    /**
     * The categories watched and how much their committed memory may grow over the run without
     * counting as a leak. Only growth counts: a leak never gives memory back, while the JVM does
     * (on a loaded machine it has been seen to release ten megabytes of its own between the two
     * readings). HotSpot's JNI copies pinned arrays into "Internal" memory, and
     * its local-reference blocks live there too; "Other" holds direct buffers. The total is
     * taken without the Java heap and the collector's own data, which grow and shrink as the
     * collector sizes the heap, and without "Arena Chunk", the compilers' scratch memory, which
     * the JVM gives back in its own time and so may shrink by megabytes between two readings.
     */
    static final Map<String, Long> NOISE_KB = Map.of(
            "Internal", 256L, "Other", 256L, TOTAL_NATIVE, 2048L);

    private static final int REPLAY_CALLS = 50_000;
    private static final int WARM_UP_CALLS = 50_000;

    private NativeMemorySoak() {
    }

    /** One library's run: the hash of all its results, and of those of the first calls. */
    record Run(long hash, long prefixHash) {
    }

    interface Library {
        String name();

        /** Brings the library to a known state and makes {@code calls} calls from there. */
        Run run(long seed, long calls, long prefix);
    }

    private static long mix(long hash, double value) {
        return (hash ^ Double.doubleToRawLongBits(value)) * 0x100_0000_01b3L;
    }

    private static boolean same(double expected, double actual) {
        return Bits.sameResult(expected, actual);
    }

    private static void check(boolean same, String library, long k, String what) {
        if (!same) throw new IllegalStateException(library + " call " + k + ": " + what
                + " differs from the oracle");
    }

    /** A value with a full mantissa, a random sign and a magnitude up to 1e3. */
    private static double value(SplittableRandom random) {
        return (random.nextDouble() * 2.0 - 1.0) * (random.nextBoolean() ? 1e3 : 0.75);
    }

    static Library userCodeBlock(UcbBlock block) {
        return new Library() {
            @Override
            public String name() {
                return block.name().toLowerCase();
            }

            @Override
            public Run run(long seed, long calls, long prefix) {
                SplittableRandom random = new SplittableRandom(seed);
                UcbOracle oracle = UcbOracle.knownState(block);
                UserCodeBlock host = block.create().host();
                List<String> setters = UcbOracle.setters(block);
                UcbExchange call = block.exchange().init();
                Object[] actual = call.arguments();
                long hash = 0xcbf2_9ce4_8422_2325L;
                long prefixHash = hash;
                for (long k = 0; k < calls; ++k) {
                    if (k == prefix) prefixHash = hash;
                    if (k % 1000 == 0) {
                        call.init();  // now and then a new start, and new parameters after it
                    } else if (k % 1000 == 1 && !setters.isEmpty()) {
                        oracle.set(host, setters.get((int) (k / 1000 % setters.size())),
                                value(random));
                    }
                    for (int i = 0; i < block.n; ++i) call.inputs[i] = value(random);
                    call.realInfo[0] = call.realInfo[0] + 0.25;
                    call.realInfo[1] = 0.001 + random.nextDouble();
                    Object[] expected = UcbOracle.copy(actual);
                    oracle.call(block.n, block.m, block.p, expected);
                    host.ucbHook(call.intInfo, call.realInfo, call.inputs, call.states,
                            call.nextStates, call.outputs, call.realParams, call.intParams);
                    double[] outputs = (double[]) expected[5];
                    double[] nextStates = (double[]) expected[4];
                    double[] states = (double[]) expected[3];
                    check(same(outputs[0], call.outputs[0]), name(), k, "output");
                    for (int i = 0; i < block.p; ++i) {
                        check(same(nextStates[i], call.nextStates[i]), name(), k, "nextStates");
                        check(same(states[i], call.states[i]), name(), k, "states");
                        hash = mix(hash, call.nextStates[i]);
                    }
                    check(((int[]) expected[0])[0] == call.intInfo[0], name(), k, "intInfo[0]");
                    hash = mix(hash, call.outputs[0]);
                    call.feedBack().ordinary();
                    // Keep the states in range: replace them now and then, as a caller may.
                    if (k % 1000 == 500) {
                        for (int i = 0; i < block.p; ++i) call.states[i] = value(random);
                    }
                }
                return new Run(hash, calls > prefix ? prefixHash : hash);
            }
        };
    }

    static Library modelBlock(String name, Supplier<ModelBlock> create,
            Supplier<Reference.Model> reference, BiConsumer<ModelBlock, Double> initGain) {
        return new Library() {
            @Override
            public String name() {
                return name;
            }

            @Override
            public Run run(long seed, long calls, long prefix) {
                SplittableRandom random = new SplittableRandom(seed);
                ModelBlock block = create.get();
                GainModelBlock gainBlock = block instanceof GainModelBlock g ? g : null;
                Reference.Model expected = reference.get();
                initGain.accept(block, 1.5);
                block.init(true);
                expected.init(true, 1.5);
                block.step();
                expected.step();
                long hash = 0xcbf2_9ce4_8422_2325L;
                long prefixHash = hash;
                for (long k = 0; k < calls; ++k) {
                    if (k == prefix) prefixHash = hash;
                    if (k % 1000 == 0) {
                        boolean firstTime = random.nextBoolean();
                        double gain = value(random);
                        initGain.accept(block, gain);
                        block.init(firstTime);
                        expected.init(firstTime, gain);
                    } else if (k % 1000 == 1 && gainBlock != null) {
                        double gain = value(random);
                        gainBlock.setGain(gain);
                        expected.gain = gain;
                    } else if (k % 1000 == 2) {
                        block.term();
                        expected.term();
                    }
                    double u = value(random);
                    block.setInputSignal(u);
                    expected.inputSignal = u;
                    block.step();
                    expected.step();
                    double y = block.getOutputSignal();
                    check(same(expected.outputSignal, y), name, k, "outputSignal");
                    hash = mix(hash, y);
                    if (gainBlock != null) {
                        check(same(expected.gain, gainBlock.getGain()), name, k, "gain");
                        check(same(expected.inputSignal, gainBlock.getInputSignal()), name, k,
                                "inputSignal");
                        check(gainBlock.ErrorStatus() == null, name, k, "ErrorStatus");
                    }
                }
                return new Run(hash, calls > prefix ? prefixHash : hash);
            }
        };
    }

    static List<Library> libraries() {
        return List.of(
                userCodeBlock(UcbBlock.THREETERM),
                userCodeBlock(UcbBlock.HALFSTEP),
                userCodeBlock(UcbBlock.SLOPEACC),
                userCodeBlock(UcbBlock.LAGDIFF),
                modelBlock("scaler", ScalerBlock::new, Reference.Scaler::new,
                        (b, g) -> ((ScalerBlock) b).initGain = g),
                modelBlock("runsum", RunsumBlock::new, Reference.Runsum::new,
                        (b, g) -> ((RunsumBlock) b).initGain = g),
                modelBlock("recur", RecurBlock::new, Reference.Recur::new, (b, g) -> {
                }));
    }

    /** Committed kilobytes by category, from the JVM's native memory tracking summary. */
    static Map<String, Long> committedKb() throws Exception {
        Object text = ManagementFactory.getPlatformMBeanServer().invoke(
                new ObjectName("com.sun.management:type=DiagnosticCommand"), "vmNativeMemory",
                new Object[] {new String[] {"summary", "scale=KB"}},
                new String[] {String[].class.getName()});
        Map<String, Long> committed = new LinkedHashMap<>();
        Matcher total = Pattern.compile("Total: reserved=\\d+KB, committed=(\\d+)KB")
                .matcher(text.toString());
        if (!total.find()) {
            throw new IllegalStateException("no native memory tracking summary; start the JVM "
                    + "with -XX:NativeMemoryTracking=summary. It said:\n" + text);
        }
        committed.put("Total", Long.parseLong(total.group(1)));
        Matcher category = Pattern.compile("-\\s+([A-Za-z][A-Za-z ]*?) \\(reserved=\\d+KB, "
                + "committed=(\\d+)KB").matcher(text.toString());
        while (category.find()) committed.put(category.group(1), Long.parseLong(category.group(2)));
        committed.put(TOTAL_NATIVE,
                committed.get("Total") - committed.getOrDefault("Java Heap", 0L)
                        - committed.getOrDefault("GC", 0L)
                        - committed.getOrDefault("Arena Chunk", 0L));
        return committed;
    }

    public static void main(String[] args) throws Exception {
        long calls = args.length > 0 ? Long.parseLong(args[0].replace("_", "")) : 10_000_000L;
        List<Library> libraries = libraries();
        for (Library library : libraries) library.run(1, WARM_UP_CALLS, 0);
        System.gc();
        Map<String, Long> before = committedKb();

        long start = System.nanoTime();
        Map<String, Run> runs = new LinkedHashMap<>();
        for (Library library : libraries) {
            long seed = 0x5eed_0000L + library.name().hashCode();
            long libraryStart = System.nanoTime();
            runs.put(library.name(), library.run(seed, calls, REPLAY_CALLS));
            System.out.printf("%-9s %,d calls checked against the oracle in %.1f s, hash %016x%n",
                    library.name(), calls, (System.nanoTime() - libraryStart) / 1e9,
                    runs.get(library.name()).hash());
        }
        System.out.printf("all: %,d calls in %.1f s%n", calls * libraries.size(),
                (System.nanoTime() - start) / 1e9);
        System.gc();
        Map<String, Long> after = committedKb();

        boolean failed = false;
        System.out.println("native memory committed, KB:");
        for (String name : List.of("Internal", "Other", TOTAL_NATIVE, "Java Heap", "GC",
                "Arena Chunk")) {
            long b = before.getOrDefault(name, 0L);
            long a = after.getOrDefault(name, 0L);
            Long noise = NOISE_KB.get(name);
            boolean leak = noise != null && a - b > noise;
            failed |= leak;
            System.out.printf("  %-25s before %7d  after %7d  change %+6d  %s%n", name, b, a,
                    a - b, noise == null ? "(not held)" : (leak ? "FAILED" : "ok") + ", noise "
                    + noise);
        }

        // The first calls again, from the same start: the same results, bit for bit.
        long replay = Math.min(calls, REPLAY_CALLS);
        for (Library library : libraries) {
            long seed = 0x5eed_0000L + library.name().hashCode();
            long again = library.run(seed, replay, replay).hash();
            long first = runs.get(library.name()).prefixHash();
            boolean differs = again != first;
            failed |= differs;
            System.out.printf("%-9s first %,d calls replayed: hash %016x %s%n", library.name(),
                    replay, again, differs ? "DIFFERS from " + Long.toHexString(first) : "same");
        }
        System.out.println(failed ? "soak FAILED" : "soak passed");
        System.exit(failed ? 1 : 0);
    }
}
