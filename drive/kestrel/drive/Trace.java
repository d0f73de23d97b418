package kestrel.drive;

import java.io.PrintStream;
import java.util.Arrays;

/** One line for every native call a driver makes, or nothing. */
public final class Trace {
    /** No trace. */
    public static final Trace NONE = new Trace(null);

    private final PrintStream out;

    /** A trace to {@code out}, or none for null. */
    public Trace(PrintStream out) {
        this.out = out;
    }

    public boolean on() {
        return out != null;
    }

    public void line(String text) {
        if (out != null) {
            out.println(text);
        }
    }

    /** Doubles as Java writes them, the shortest form that reads back to the same value. */
    public static String list(double[] values) {
        StringBuilder s = new StringBuilder("[");
        for (int i = 0; i < values.length; i++) {
            s.append(i == 0 ? "" : ", ").append(values[i]);
        }
        return s.append(']').toString();
    }

    public static String list(int[] values) {
        return Arrays.toString(values);
    }
}
