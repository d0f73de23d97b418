package kestrel.bench;

import java.util.Locale;
import java.util.Map;

/** The JVM benchmark's table and its breakdown of one ucbHook call. */
final class Report {
    private Report() {}

    private static double[] ratios(double[] of, double[] to) {
        final double[] r = new double[of.length];
        for (int i = 0; i < of.length; i++) r[i] = of[i] / to[i];
        return r;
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

    static void print(Map<String, double[]> results, int forks, int rounds, int calls) {
        System.out.printf(Locale.ROOT,
                "%nJVM: ns per sample, median over %d fork(s) [min, max]; a fork's figure is its median of"
                        + " %d round(s) of %d calls%n", forks, rounds, calls);
        System.out.printf(Locale.ROOT, "Ratios are taken within each fork, where the cases ran interleaved.%n");
        System.out.printf(Locale.ROOT, "%-22s %9s %9s %9s   %-21s %s%n", "case", "median", "min", "max",
                "ratio [min, max]", "target");
        for (Map.Entry<String, double[]> e : results.entrySet()) {
            final String name = e.getKey();
            final double[] ns = e.getValue();
            String ratio = "";
            String target = "";
            final String library = name.substring(0, name.indexOf(' ') < 0 ? name.length() : name.indexOf(' '));
            double[] floor = null;
            double goal = 0.0;
            String floorName = "";
            if (name.endsWith(" ucbHook") || name.endsWith(" init call")) {
                floorName = library + " floor";
                goal = name.endsWith(" ucbHook") ? JvmBenchmark.UCB_TARGET : 0.0;
            } else if (name.endsWith(" sample")) {
                floorName = "3 empty natives";
                goal = JvmBenchmark.MODEL_TARGET;
            }
            floor = results.get(floorName);
            if (floor != null) {
                final double[] r = ratios(ns, floor);
                final double mid = JvmBenchmark.median(r);
                ratio = String.format(Locale.ROOT, "%.3f [%.3f, %.3f]", mid, min(r), max(r));
                if (goal > 0.0) {
                    target = String.format(Locale.ROOT, "<= %.2f x %s: %s", goal,
                            floorName.equals("3 empty natives") ? "3 empty natives" : "floor",
                            mid <= goal ? "met" : "missed");
                } else {
                    target = "(to the floor; no target)";
                }
            }
            System.out.printf(Locale.ROOT, "%-22s %9.1f %9.1f %9.1f   %-21s %s%n", name,
                    JvmBenchmark.median(ns), min(ns), max(ns), ratio, target);
        }

        final double[] hook = results.get("threeterm ucbHook");
        final double[] floor = results.get("threeterm floor");
        final double[] empty = results.get("empty native");
        final double[] lookups = results.get("lookups");
        final double[] checked = results.get("checked lookups");
        if (hook == null || floor == null || empty == null || lookups == null || checked == null) return;
        final double total = JvmBenchmark.median(hook);
        System.out.printf(Locale.ROOT, "%nWhere one threeterm ucbHook call goes (medians over forks, ns):%n");
        final Object[][] parts = {
            {"calling into native code with 8 arrays", "empty native", JvmBenchmark.median(empty)},
            {"GetObjectClass, 3 x GetFieldID + GetIntField", "lookups - empty native",
                    JvmBenchmark.median(lookups) - JvmBenchmark.median(empty)},
            {"null checks, 6 x GetArrayLength", "checked lookups - lookups",
                    JvmBenchmark.median(checked) - JvmBenchmark.median(lookups)},
            {"8 pins and releases (mode 0)", "floor - checked lookups",
                    JvmBenchmark.median(floor) - JvmBenchmark.median(checked)},
            {"the library's own work: bridge, protocol, block", "ucbHook - floor",
                    total - JvmBenchmark.median(floor)},
        };
        for (Object[] part : parts) {
            final double ns = (Double) part[2];
            System.out.printf(Locale.ROOT, "  %-48s %-27s %7.1f  %5.1f%%%n", part[0], part[1], ns, 100.0 * ns / total);
        }
        System.out.printf(Locale.ROOT, "  %-48s %-27s %7.1f%n", "one ucbHook call", "", total);
    }
}
