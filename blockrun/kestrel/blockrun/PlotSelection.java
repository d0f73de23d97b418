package kestrel.blockrun;

import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

/** What a plot shows of a run, from --window and --signals: checked before the run, each fault one line. */
final class PlotSelection {
    private PlotSelection() {
    }

    /** The window's first and last time, -/+ infinity for an end left out. */
    static double[] window(String text) {
        if (text == null) {
            return new double[] {Double.NEGATIVE_INFINITY, Double.POSITIVE_INFINITY};
        }
        String[] ends = text.split(":", -1);
        double[] span = new double[2];
        try {
            if (ends.length != 2 || (ends[0].isBlank() && ends[1].isBlank())) {
                throw new NumberFormatException();
            }
            for (int i = 0; i < 2; i++) {
                span[i] = ends[i].isBlank() ? (i == 0 ? Double.NEGATIVE_INFINITY : Double.POSITIVE_INFINITY)
                        : Numbers.parse(ends[i]);
                if (!ends[i].isBlank() && !Double.isFinite(span[i])) {
                    throw new NumberFormatException();
                }
            }
        } catch (NumberFormatException e) {
            throw new UsageException("--window " + text + ": expected T0:T1 in seconds, e.g. 0:10 (an end left out"
                    + " is the run's)");
        }
        if (!(span[0] < span[1])) {
            throw new UsageException("--window " + text + ": T0 must be below T1");
        }
        return span;
    }

    /** The signals {@code text} names, each one of {@code byRole}'s. */
    static Set<String> signals(String text, List<List<String>> byRole) {
        List<String> all = new ArrayList<>();
        byRole.forEach(all::addAll);
        Set<String> chosen = new LinkedHashSet<>();
        for (String signal : text.split(",", -1)) {
            String trimmed = signal.strip();
            if (trimmed.isEmpty()) {
                throw new UsageException("--signals " + text + ": expected names separated by commas, e.g. "
                        + String.join(",", all));
            }
            if (!all.contains(trimmed)) {
                String closest = all.get(0);
                for (String candidate : all) {
                    if (likeness(trimmed, candidate) < likeness(trimmed, closest)) {
                        closest = candidate;
                    }
                }
                throw new UsageException("--signals " + text + ": no signal " + trimmed + "; did you mean " + closest
                        + "? (the signals are " + String.join(", ", all) + ")");
            }
            chosen.add(trimmed);
        }
        return chosen;
    }

    /** How far {@code name} is from {@code candidate}: by edit distance, and at a tie a name it begins wins. */
    private static int likeness(String name, String candidate) {
        return 2 * distance(name, candidate) + (candidate.startsWith(name) ? 0 : 1);
    }

    /** The edit distance between two names: insertions, deletions and substitutions. */
    private static int distance(String a, String b) {
        int[] previous = new int[b.length() + 1];
        int[] current = new int[b.length() + 1];
        for (int j = 0; j <= b.length(); j++) {
            previous[j] = j;
        }
        for (int i = 1; i <= a.length(); i++) {
            current[0] = i;
            for (int j = 1; j <= b.length(); j++) {
                int substitute = previous[j - 1] + (a.charAt(i - 1) == b.charAt(j - 1) ? 0 : 1);
                current[j] = Math.min(substitute, Math.min(previous[j], current[j - 1]) + 1);
            }
            int[] swap = previous;
            previous = current;
            current = swap;
        }
        return previous[b.length()];
    }
}
