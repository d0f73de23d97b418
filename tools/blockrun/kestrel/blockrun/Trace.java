package kestrel.blockrun;

import java.io.PrintStream;
import java.util.Arrays;
import java.util.function.DoubleSupplier;

/** With {@code --trace}: one line on standard error for every native call the runner makes. */
final class Trace {
    private final PrintStream out;

    /** A trace to {@code out}, or none for null. */
    Trace(PrintStream out) {
        this.out = out;
    }

    boolean on() {
        return out != null;
    }

    void line(String text) {
        if (out != null) {
            out.println(text);
        }
    }

    /** Calls a native getter and traces it with its result. */
    double get(String call, DoubleSupplier getter) {
        double value = getter.getAsDouble();
        line(call + "() = " + Numbers.format(value));
        return value;
    }

    static String list(double[] values) {
        StringBuilder s = new StringBuilder("[");
        for (int i = 0; i < values.length; i++) {
            s.append(i == 0 ? "" : ", ").append(Numbers.format(values[i]));
        }
        return s.append(']').toString();
    }

    static String list(int[] values) {
        return Arrays.toString(values);
    }
}
