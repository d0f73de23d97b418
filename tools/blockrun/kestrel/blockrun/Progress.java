package kestrel.blockrun;

import java.io.PrintStream;
import java.util.function.DoubleSupplier;

/**
 * A progress bar on standard error, drawn only when a person is watching (the launcher tells
 * whether standard error is a terminal) and only once a run has taken more than a second.
 */
final class Progress {
    private static final long SHOW_AFTER = 1_000_000_000L;
    private static final long REDRAW = 200_000_000L;

    private final PrintStream out;
    private final long total;
    private final DoubleSupplier fraction;
    private final long started = System.nanoTime();
    private long lastDrawn;
    private boolean drawn;

    /**
     * {@code total} samples when known (else -1), {@code fraction} how far through the input the
     * run is when only that is known (-1 when nothing is), {@code out} null for no bar.
     */
    Progress(PrintStream out, long total, DoubleSupplier fraction) {
        this.out = out;
        this.total = total;
        this.fraction = fraction;
    }

    /** Called after each sample; looks at the clock every 4096 samples. */
    void update(long done) {
        if (out == null || (done & 4095) != 0) {
            return;
        }
        long now = System.nanoTime();
        if (now - started < SHOW_AFTER || now - lastDrawn < REDRAW) {
            return;
        }
        lastDrawn = now;
        double seconds = (now - started) / 1e9;
        double rate = done / seconds;
        double part = total > 0 ? (double) done / total : fraction.getAsDouble();
        StringBuilder s = new StringBuilder("\r");
        if (part >= 0) {
            int filled = (int) Math.round(30 * Math.min(1.0, part));
            s.append('[').append("#".repeat(filled)).append(" ".repeat(30 - filled)).append("] ")
                    .append(String.format("%3.0f%%", 100 * part));
        }
        s.append(String.format("  %,d samples, %,.0f samples/s", done, rate));
        if (part > 0) {
            s.append(String.format(", %.0f s left", seconds * (1 - part) / part));
        }
        s.append("   ");
        out.print(s);
        out.flush();
        drawn = true;
    }

    /** Clears the bar. */
    void finish() {
        if (drawn) {
            out.print("\r" + " ".repeat(100) + "\r");
            out.flush();
        }
    }
}
