package kestrel.blockrun;

import java.io.PrintStream;
import java.util.Locale;
import java.util.function.DoubleSupplier;

/**
 * A progress bar on standard error, drawn only when a person is watching (the launcher tells
 * whether standard error is a terminal) and only once a run has taken more than a second. It
 * is erased before any message is printed ({@link #clear()}) and when the JVM is stopped
 * (SIGINT, SIGTERM), so that neither a message nor the shell's prompt lands on its line; a run
 * that showed it ends with one line that sums it up.
 */
final class Progress {
    /** A second, or the milliseconds of -Dblockrun.progress.after (the tests show it at once). */
    private static final long SHOW_AFTER = Long.getLong("blockrun.progress.after", 1000) * 1_000_000L;
    private static final long REDRAW = 200_000_000L;

    private final PrintStream out;
    private final long total;
    private final DoubleSupplier fraction;
    private final long started = System.nanoTime();
    private long lastDrawn;
    private boolean drawn;
    private boolean shown;
    private boolean stopped;

    /**
     * {@code total} samples when known (else -1), {@code fraction} how far through the input the
     * run is when only that is known (-1 when nothing is), {@code out} null for no bar.
     */
    Progress(PrintStream out, long total, DoubleSupplier fraction) {
        this.out = out;
        this.total = total;
        this.fraction = fraction;
        if (out != null) {
            Runtime.getRuntime().addShutdownHook(new Thread(this::stop, "blockrun progress"));
        }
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
                    .append(String.format(Locale.ROOT, "%3.0f%%", 100 * part));
        }
        s.append(String.format(Locale.ROOT, "  %,d samples, %,.0f samples/s", done, rate));
        if (part > 0) {
            s.append(String.format(Locale.ROOT, ", %.0f s left", seconds * (1 - part) / part));
        } else {
            // The length is not known (standard input): how long it has run instead.
            s.append(String.format(Locale.ROOT, ", %.0f s", seconds));
        }
        s.append("   ");
        draw(s.toString());
    }

    private synchronized void draw(String bar) {
        if (stopped) {
            return;
        }
        out.print(bar);
        out.flush();
        drawn = true;
        shown = true;
    }

    /** Erases the bar, so that a message can follow; it is drawn again on the next update. */
    synchronized void clear() {
        if (drawn) {
            out.print("\r" + " ".repeat(100) + "\r");
            out.flush();
            drawn = false;
        }
    }

    /** The run is over: erases the bar and, if one was shown, sums the run up in one line. */
    void finish(long done) {
        clear();
        synchronized (this) {
            if (shown && !stopped) {
                double seconds = (System.nanoTime() - started) / 1e9;
                out.println(String.format(Locale.ROOT, "%,d samples in %.1f s, %,.0f samples/s", done, seconds,
                        done / seconds));
                shown = false;
            }
        }
    }

    /** The JVM is shutting down: erases the bar for good. */
    private void stop() {
        clear();
        synchronized (this) {
            stopped = true;
        }
    }
}
