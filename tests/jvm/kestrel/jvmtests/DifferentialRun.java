package kestrel.jvmtests;

import java.util.function.Supplier;

/**
 * A long random differential run of all seven libraries against the oracle, as a hostile caller
 * makes it ({@link RandomRun#HOSTILE_UCB}, {@link RandomRun#HOSTILE_MODEL}), in a JVM of its own
 * so that each library starts from its load-time values.
 *
 * <pre>java -Xcheck:jni -Djava.library.path=&lt;libraries&gt; -cp &lt;tests jar&gt;:&lt;host jar&gt;
 *     kestrel.jvmtests.DifferentialRun [seed [calls per block]]</pre>
 *
 * After every call every element of every array and every getter is compared with the
 * oracle, as {@link RandomRun} says. Prints one line per block (and the first mismatches, with
 * the seed that repeats them) and exits with status 1 if anything differs.
 */
public final class DifferentialRun {
    private DifferentialRun() {
    }

    public static void main(String[] args) {
        if (args.length > 2) {
            System.err.println("usage: DifferentialRun [seed [calls per block]]");
            System.exit(2);
        }
        long seed = args.length > 0 ? Long.decode(args[0]) : 1;
        int calls = args.length > 1 ? Integer.parseInt(args[1]) : 100_000;
        long mismatches = 0;
        for (Supplier<RandomRun.Tally> run : RandomRun.all(RandomRun.HOSTILE_UCB, RandomRun.HOSTILE_MODEL, seed, calls)) {
            RandomRun.Tally tally = run.get();
            System.out.println(tally.report());
            mismatches += tally.mismatches;
        }
        System.out.println("differential run, seed " + seed + ": " + mismatches + " mismatches");
        System.exit(mismatches == 0 ? 0 : 1);
    }
}
