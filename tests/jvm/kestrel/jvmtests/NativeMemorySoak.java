package kestrel.jvmtests;

import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.function.LongFunction;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.management.ObjectName;

/**
 * A long run of every library through its host class in one JVM, watching the JVM's native
 * memory. Each library gets the given number of calls with pseudo-random inputs, now and then
 * an init call, a setter or a term, every result checked against the Java oracle as it comes.
 * The JVM's native memory tracking is read before and after the run (after a warm-up, so that
 * the JIT and class loading have settled). At the end the first calls of each library are run
 * again from the same start and must give the same running hash of all results.
 *
 * <p>What a leak of ours grows: HotSpot's JNI copies pinned arrays into "Internal" memory, and its
 * local-reference blocks live there too; "Other" holds direct buffers. A pinned array never
 * released holds a copy of at least one double, and a local reference that outlives its call at
 * least a pointer ({@link #LEAK_BYTES_PER_CALL}, as the tracking counts the bytes asked for), so
 * over the run such a leak grows a category by at least that times the calls of all libraries. Each category held may grow by a quarter of that: such a leak is
 * four times over the allowance. What the JVM does on its own is not held, however far it moves:
 * the Java heap and the collector's data, which grow and shrink as the collector sizes the heap;
 * "Arena Chunk", the compilers' scratch memory, given back in the JVM's own time; and "Compiler",
 * the memory of the compilations under way at a reading, which on a busy machine lag behind and
 * have moved the total by one and a half megabytes either way (the rest of it by a fifth of one).
 * Every category's change is printed.
 *
 * <p>Run with {@code -XX:NativeMemoryTracking=summary}; the argument is the number of calls per
 * library (default 10 000 000). Exits with status 1 on any failure.
 */
public final class NativeMemorySoak {
    static final String TOTAL_NATIVE = "Total but heap, GC, compilers";
    /** The categories that grow with the machine's load, not with ours, left out of the total. */
    static final List<String> JVM_OWN = List.of("Java Heap", "GC", "Arena Chunk", "Compiler");
    /** The least a leaked pin or local reference costs. */
    static final long LEAK_BYTES_PER_CALL = 8;
    static final List<String> HELD = List.of("Internal", "Other", TOTAL_NATIVE);

    private static final int REPLAY_CALLS = 50_000;
    private static final int WARM_UP_CALLS = 50_000;

    private NativeMemorySoak() {
    }

    /** One library's run: the hash of all its results, of those of the first calls, and its tally. */
    record Run(long hash, long prefixHash, RandomRun.Tally tally) {
    }

    /** A library and how to start a run of it: from a seed, a run that makes a given number of calls. */
    record Library(String name, LongFunction<LongFunction<RandomRun.Tally>> start) {
        /** Brings the library to a known state and makes {@code calls} calls from there. */
        Run run(long seed, long calls, long prefix) {
            LongFunction<RandomRun.Tally> next = start.apply(seed);
            long first = Math.min(prefix, calls);
            RandomRun.Tally tally = next.apply(first);
            long prefixHash = tally.hash;
            next.apply(calls - first);
            return new Run(tally.hash, prefixHash, tally);
        }
    }

    /**
     * A long steady caller: ordinary calls with the states fed back, the time a quarter further
     * on each call, a fresh sample period each call; every thousand calls an init call, a setter
     * after it, and the states replaced half way, which keeps them in range.
     */
    static final RandomRun.UcbPlan UCB_PLAN = new RandomRun.UcbPlan() {
        @Override
        public int initFlag(RandomRun.UcbRun run, long k) {
            return k % 1000 == 0 ? 1 : 0;
        }

        @Override
        public double time(RandomRun.UcbRun run, long k, double previous) {
            return previous + 0.25;
        }

        @Override
        public double period(RandomRun.UcbRun run, long k) {
            return 0.001 + run.random.nextDouble();
        }

        @Override
        public double input(RandomRun.UcbRun run, long k) {
            return run.values.moderate();
        }

        @Override
        public double[] states(RandomRun.UcbRun run, long k) {
            if (k % 1000 != 500) return null;
            double[] states = new double[run.block.p];
            for (int i = 0; i < states.length; ++i) states[i] = run.values.moderate();
            return states;
        }

        @Override
        public double setterValue(RandomRun.UcbRun run, String setter) {
            return run.values.moderate();
        }

        @Override
        public void afterCall(RandomRun.UcbRun run, long k, boolean initCall) {
            if (k % 1000 == 1 && !run.setters.isEmpty()) {
                String setter = run.setters.get((int) (k / 1000 % run.setters.size()));
                run.set(setter, setterValue(run, setter));
            }
        }
    };

    /**
     * A long steady caller: a sample (input and step) on every call; every thousand calls an
     * init of either kind with a new initGain, then a new gain, then a term.
     */
    static final RandomRun.ModelPlan MODEL_PLAN = new RandomRun.ModelPlan() {
        @Override
        public void next(RandomRun.ModelRun run, long k, List<RandomRun.Op> ops) {
            switch ((int) (k % 1000)) {
                case 0 -> {
                    ops.add(RandomRun.Op.SET_INIT_GAIN);
                    ops.add(run.random.nextBoolean() ? RandomRun.Op.INIT_TRUE : RandomRun.Op.INIT_FALSE);
                }
                case 1 -> ops.add(RandomRun.Op.SET_GAIN);
                case 2 -> ops.add(RandomRun.Op.TERM);
                default -> {
                }
            }
            ops.add(RandomRun.Op.SET_INPUT);
            ops.add(RandomRun.Op.STEP);
        }

        @Override
        public double value(RandomRun.ModelRun run) {
            return run.values.moderate();
        }
    };

    /** Every library on the soak's plans. */
    static List<Library> libraries() {
        List<Library> libraries = new ArrayList<>();
        for (UcbBlock block : UcbBlock.values()) {
            libraries.add(new Library(block.name().toLowerCase(Locale.ROOT),
                    seed -> new RandomRun.UcbRun(block, UCB_PLAN, seed)::run));
        }
        for (String name : RandomRun.MODEL_BLOCKS) {
            libraries.add(new Library(name, seed -> new RandomRun.ModelRun(name, MODEL_PLAN, seed)::run));
        }
        return libraries;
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
        long own = committed.get("Total");
        for (String name : JVM_OWN) own -= committed.getOrDefault(name, 0L);
        committed.put(TOTAL_NATIVE, own);
        return committed;
    }

    public static void main(String[] args) throws Exception {
        long calls = args.length > 0 ? Long.parseLong(args[0].replace("_", "")) : 10_000_000L;
        List<Library> libraries = libraries();
        for (Library library : libraries) library.run(1, WARM_UP_CALLS, 0);
        System.gc();
        Map<String, Long> before = committedKb();

        long start = System.nanoTime();
        boolean mismatched = false;
        Map<String, Run> runs = new LinkedHashMap<>();
        for (Library library : libraries) {
            long seed = 0x5eed_0000L + library.name().hashCode();
            long libraryStart = System.nanoTime();
            Run run = library.run(seed, calls, REPLAY_CALLS);
            runs.put(library.name(), run);
            System.out.printf("%-9s %,d calls checked against the oracle in %.1f s, hash %016x%n",
                    library.name(), calls, (System.nanoTime() - libraryStart) / 1e9, run.hash());
            if (run.tally().mismatches > 0) {
                System.out.println(run.tally().report());
                mismatched = true;
            }
        }
        System.out.printf("all: %,d calls in %.1f s%n", calls * libraries.size(),
                (System.nanoTime() - start) / 1e9);
        System.gc();
        Map<String, Long> after = committedKb();

        boolean failed = mismatched;
        long allowanceKb = LEAK_BYTES_PER_CALL * calls * libraries.size() / 4 / 1024;
        System.out.printf("native memory committed, KB (a leak of one pin a call: at least %d KB"
                + " in a category held; each may grow by %d KB):%n", allowanceKb * 4, allowanceKb);
        List<String> shown = new ArrayList<>(HELD);
        for (String name : after.keySet()) {
            if (!shown.contains(name) && !name.equals("Total")) shown.add(name);
        }
        for (String name : shown) {
            long b = before.getOrDefault(name, 0L);
            long a = after.getOrDefault(name, 0L);
            boolean held = HELD.contains(name);
            boolean leak = held && a - b > allowanceKb;
            failed |= leak;
            System.out.printf("  %-30s before %7d  after %7d  change %+6d  %s%n", name, b, a,
                    a - b, held ? (leak ? "FAILED" : "ok") : "(not held)");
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
