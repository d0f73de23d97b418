package kestrel.bench;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.function.DoubleBinaryOperator;

/** The JVM benchmark's table and its breakdown of one ucbHook call. */
final class Report {

    /** A case's figures: one array per fork, one element per round. */
    private final Map<String, List<double[]>> results;

    private Report(Map<String, List<double[]>> results) {
        this.results = results;
    }

    private static double min(double[] v) {
        double m = Double.POSITIVE_INFINITY;
        for (double x : v) m = Math.min(m, x);
        return m;
    }

    private static double max(double[] v) {
        double m = Double.NEGATIVE_INFINITY;
        for (double x : v) m = Math.max(m, x);
        return m;
    }

    /** Each fork's median. */
    private static double[] forkMedians(List<double[]> forks) {
        final double[] medians = new double[forks.size()];
        for (int f = 0; f < medians.length; f++) medians[f] = JvmBenchmark.median(forks.get(f));
        return medians;
    }

    /** op(a, b) round by round, within each fork: one array per fork. */
    private List<double[]> combine(String a, String b, DoubleBinaryOperator op) {
        final List<double[]> x = results.get(a);
        final List<double[]> y = results.get(b);
        final List<double[]> combined = new ArrayList<>();
        for (int f = 0; f < x.size(); f++) {
            final double[] r = new double[x.get(f).length];
            for (int i = 0; i < r.length; i++) r[i] = op.applyAsDouble(x.get(f)[i], y.get(f)[i]);
            combined.add(r);
        }
        return combined;
    }

    private static double[] pooled(List<double[]> forks) {
        final List<Double> all = new ArrayList<>();
        for (double[] fork : forks) for (double v : fork) all.add(v);
        final double[] values = new double[all.size()];
        for (int i = 0; i < values.length; i++) values[i] = all.get(i);
        Arrays.sort(values);
        return values;
    }

    /** The median over all rounds of all forks. */
    private static double pooledMedian(List<double[]> forks) {
        return JvmBenchmark.median(pooled(forks));
    }

    /** The middle half of all rounds of all forks: how far one round's figure can be trusted. */
    private static String quartiles(List<double[]> forks) {
        final double[] v = pooled(forks);
        return String.format(Locale.ROOT, "[%.1f, %.1f]", v[(v.length - 1) / 4], v[(3 * (v.length - 1) + 3) / 4]);
    }

    static void print(Map<String, List<double[]>> results, int forks, int rounds, int calls) {
        new Report(results).print(forks, rounds, calls);
    }

    private void print(int forks, int rounds, int calls) {
        System.out.printf(Locale.ROOT,
                "%nJVM: ns per sample: median over %d fork(s) of each fork's median of %d round(s) of %d calls,"
                        + " [smallest, largest fork]%n", forks, rounds, calls);
        System.out.printf(Locale.ROOT,
                "ratio: median over all rounds of the ratio within the round, [smallest, largest fork median]%n");
        System.out.printf(Locale.ROOT, "%-20s %8s %8s %8s   %-22s %s%n", "case", "median", "min", "max",
                "ratio [min, max]", "target");
        for (Map.Entry<String, List<double[]>> e : results.entrySet()) {
            final String name = e.getKey();
            final double[] ns = forkMedians(e.getValue());
            final String library = name.split(" ")[0];
            String base = null;
            double goal = 0.0;
            if (name.endsWith(" ucbHook")) {
                base = library + " floor";
                goal = JvmBenchmark.UCB_TARGET;
            } else if (name.endsWith(" init call")) {
                base = library + " floor";
            } else if (name.endsWith(" sample")) {
                base = "3 empty natives";
                goal = JvmBenchmark.MODEL_TARGET;
            }
            String ratio = "";
            String target = "";
            if (base != null && results.containsKey(base)) {
                final List<double[]> r = combine(name, base, (a, b) -> a / b);
                final double mid = pooledMedian(r);
                final double[] perFork = forkMedians(r);
                ratio = String.format(Locale.ROOT, "%.3f [%.3f, %.3f]", mid, min(perFork), max(perFork));
                final String of = base.endsWith("floor") ? "floor" : base;
                target = goal > 0.0
                        ? String.format(Locale.ROOT, "<= %.2f x %s: %s", goal, of, mid <= goal ? "met" : "missed")
                        : "(x floor, no target)";
            }
            System.out.printf(Locale.ROOT, "%-20s %8.1f %8.1f %8.1f   %-22s %s%n", name,
                    JvmBenchmark.median(ns), min(ns), max(ns), ratio, target);
        }

        final String[] parts = {"threeterm ucbHook", "threeterm floor", "checked lookups", "lookups", "empty native"};
        for (String part : parts) if (!results.containsKey(part)) return;
        final double total = pooledMedian(results.get("threeterm ucbHook"));
        System.out.printf(Locale.ROOT,
                "%nWhere one threeterm ucbHook call goes (ns; differences taken within each round, median over all rounds):%n");
        final Object[][] rows = {
            {"calling into native code with 8 arrays", "empty native", results.get("empty native")},
            {"GetObjectClass, 3 x (GetFieldID + GetIntField)", "lookups - empty native",
                    combine("lookups", "empty native", (a, b) -> a - b)},
            {"null checks, 6 x GetArrayLength", "checked lookups - lookups",
                    combine("checked lookups", "lookups", (a, b) -> a - b)},
            {"8 pins and releases, mode 0", "floor - checked lookups",
                    combine("threeterm floor", "checked lookups", (a, b) -> a - b)},
            {"the library's own work: bridge, protocol, block", "ucbHook - floor",
                    combine("threeterm ucbHook", "threeterm floor", (a, b) -> a - b)},
        };
        System.out.printf(Locale.ROOT, "  %-48s %-26s %7s  %6s  %s%n", "", "", "median", "share",
                "middle half of the rounds");
        for (Object[] row : rows) {
            @SuppressWarnings("unchecked")
            final List<double[]> perRound = (List<double[]>) row[2];
            final double ns = pooledMedian(perRound);
            System.out.printf(Locale.ROOT, "  %-48s %-26s %7.1f  %5.1f%%  %s%n", row[0], row[1], ns,
                    100.0 * ns / total, quartiles(perRound));
        }
        System.out.printf(Locale.ROOT, "  %-48s %-26s %7.1f%n", "one ucbHook call", "", total);
    }
}
