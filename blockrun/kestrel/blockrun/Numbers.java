package kestrel.blockrun;

/** How numbers are read from and written to the CSV files, and how far apart two doubles are. */
final class Numbers {
    private Numbers() {
    }

    /** The shortest decimal that reads back to the same double: NaN, Infinity, -0.0 included. */
    static String format(double value) {
        return Double.toString(value);
    }

    /**
     * Reads a decimal or exponent form ({@code 12}, {@code -0.5}, {@code .5}, {@code 1e-3},
     * {@code 2.5E+10}), {@code NaN}, {@code Infinity} or {@code -Infinity}; the last three also
     * in the lower-case forms {@code nan}, {@code inf} and {@code infinity}. Returns the nearest
     * double. Java's own parser would also take hexadecimal forms and type suffixes such as
     * {@code 1d}; a CSV written by another tool never means those, so they are refused. A number
     * beyond the range of a double ({@code 1e400}) is refused too ({@link OutOfRange}), where
     * Java's parser would make it an infinity: an infinity must be written as one.
     */
    static double parse(String text) {
        String s = text.strip();
        int i = 0;
        int n = s.length();
        boolean negative = false;
        if (i < n && (s.charAt(i) == '+' || s.charAt(i) == '-')) {
            negative = s.charAt(i) == '-';
            i++;
        }
        String word = s.substring(i);
        if (word.equalsIgnoreCase("nan")) {
            return Double.NaN;
        }
        if (word.equalsIgnoreCase("infinity") || word.equalsIgnoreCase("inf")) {
            return negative ? Double.NEGATIVE_INFINITY : Double.POSITIVE_INFINITY;
        }
        int digits = 0;
        while (i < n && isDigit(s.charAt(i))) {
            i++;
            digits++;
        }
        if (i < n && s.charAt(i) == '.') {
            i++;
            while (i < n && isDigit(s.charAt(i))) {
                i++;
                digits++;
            }
        }
        if (digits == 0) {
            throw new NumberFormatException();
        }
        if (i < n && (s.charAt(i) == 'e' || s.charAt(i) == 'E')) {
            i++;
            if (i < n && (s.charAt(i) == '+' || s.charAt(i) == '-')) {
                i++;
            }
            int exponentDigits = 0;
            while (i < n && isDigit(s.charAt(i))) {
                i++;
                exponentDigits++;
            }
            if (exponentDigits == 0) {
                throw new NumberFormatException();
            }
        }
        if (i != n) {
            throw new NumberFormatException();
        }
        double value = Double.parseDouble(s);
        if (Double.isInfinite(value)) {
            throw new OutOfRange(s);
        }
        return value;
    }

    /** A number in a valid form that lies beyond the range of a double. */
    static final class OutOfRange extends NumberFormatException {
        private static final long serialVersionUID = 1L;

        OutOfRange(String text) {
            super(beyondRange(text));
        }
    }

    /** What is wrong with {@code text}, a number too large for a double. */
    static String beyondRange(String text) {
        return "'" + text + "' is beyond the range of a double; write inf for an infinite value";
    }

    private static boolean isDigit(char c) {
        return c >= '0' && c <= '9';
    }

    /** The doubles in order as longs: adjacent doubles differ by 1, and -0.0 and 0.0 are equal. */
    private static long ordered(double value) {
        long bits = Double.doubleToRawLongBits(value);
        return bits < 0 ? Long.MIN_VALUE - bits : bits;
    }

    /**
     * How many doubles lie between a and b, counting one end: 0 for equal values (and for two
     * NaNs, or -0.0 and 0.0), Long.MAX_VALUE when only one is NaN.
     */
    static long ulpDistance(double a, double b) {
        boolean nanA = Double.isNaN(a);
        boolean nanB = Double.isNaN(b);
        if (nanA || nanB) {
            return nanA && nanB ? 0 : Long.MAX_VALUE;
        }
        long oa = ordered(a);
        long ob = ordered(b);
        long d = oa - ob;
        // Opposite signs far apart can overflow; the distance is then beyond any tolerance.
        if (((oa ^ ob) & (oa ^ d)) < 0) {
            return Long.MAX_VALUE;
        }
        return Math.abs(d);
    }

    /** |a - b|, 0 for two NaNs or two equal infinities, infinite when only one is NaN. */
    static double absDistance(double a, double b) {
        boolean nanA = Double.isNaN(a);
        boolean nanB = Double.isNaN(b);
        if (nanA || nanB) {
            return nanA && nanB ? 0.0 : Double.POSITIVE_INFINITY;
        }
        if (a == b) {
            return 0.0;
        }
        return Math.abs(a - b);
    }
}
