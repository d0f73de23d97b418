package kestrel.blockrun;

import java.util.Collection;
import java.util.List;

/**
 * The valid name closest to a misspelt one, for the message that refuses it. Only a failing
 * command line loads this class.
 */
final class Suggestion {
    private Suggestion() {
    }

    /**
     * The candidate nearest to {@code name} by edit distance (at a tie, the first that begins
     * with it, else the first), or null when even that one neither begins with it nor shares half its letters.
     */
    static String closest(String name, Collection<String> candidates) {
        String closest = null;
        int best = Integer.MAX_VALUE;
        for (String candidate : candidates) {
            int likeness = 2 * distance(name, candidate) + (candidate.startsWith(name) ? 0 : 1);
            if (likeness < best) {
                closest = candidate;
                best = likeness;
            }
        }
        boolean close = closest != null && (closest.startsWith(name) && !name.isEmpty()
                || distance(name, closest) <= Math.max(1, closest.length() / 2));
        return close ? closest : null;
    }

    /** "unknown WHAT: did you mean NAME?", or "unknown WHAT: use one of …" when none of {@code valid} is close. */
    static String unknown(String what, String given, List<String> valid) {
        String closest = closest(given, valid);
        return "unknown " + what + ": " + (closest != null ? "did you mean " + closest + "?"
                : "use " + (valid.size() > 1 ? "one of " : "") + String.join(", ", valid));
    }

    /**
     * As {@link #unknown(String, String, List)} for a name that may begin with one of the
     * {@code valid} names' prefixes, such as "plant.": compared with the names of that prefix
     * without it, so that the prefix they share makes none of them close.
     */
    static String unknownPrefixed(String what, String given, List<String> valid) {
        int dot = given.indexOf('.') + 1;
        String prefix = given.substring(0, dot);
        List<String> bare = valid.stream().filter(name -> name.startsWith(prefix)
                && name.indexOf('.', prefix.length()) < 0).map(name -> name.substring(prefix.length())).toList();
        if (bare.isEmpty()) {
            return unknown(what, given, valid);
        }
        String closest = closest(given.substring(dot), bare);
        return "unknown " + what + ": " + (closest != null ? "did you mean " + prefix + closest + "?"
                : "use " + (bare.size() > 1 ? "one of " : "") + prefix + String.join(", " + prefix, bare));
    }

    /** "; did you mean NAME?", or "" when no candidate is close. */
    static String didYouMean(String name, Collection<String> candidates) {
        String closest = closest(name, candidates);
        return closest == null ? "" : "; did you mean " + closest + "?";
    }

    /**
     * The edit distance between two names: insertions, deletions, substitutions, and swaps of
     * two neighbouring letters, the commonest slip ("iea" for "iae").
     */
    static int distance(String a, String b) {
        int[] beforePrevious = new int[b.length() + 1];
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
                if (i > 1 && j > 1 && a.charAt(i - 1) == b.charAt(j - 2) && a.charAt(i - 2) == b.charAt(j - 1)) {
                    current[j] = Math.min(current[j], beforePrevious[j - 2] + 1);
                }
            }
            int[] swap = beforePrevious;
            beforePrevious = previous;
            previous = current;
            current = swap;
        }
        return previous[b.length()];
    }
}
