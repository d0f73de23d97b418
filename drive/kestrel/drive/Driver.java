package kestrel.drive;

import java.util.Map;

/**
 * Drives one block through a run, one sample at a time, in the order its family demands:
 * {@link #start} once, {@link #sample} for each sample, {@link #finish} at the end. A driver
 * checks the block's error report after every call and throws {@link BlockFailure} on one.
 */
public abstract class Driver {
    final BlockKind kind;
    final Trace trace;

    Driver(BlockKind kind, Trace trace) {
        this.kind = kind;
        this.trace = trace;
    }

    /** A driver of a new host object of the block's class. */
    public static Driver of(BlockKind kind, Trace trace) {
        return of(kind, kind.create(), trace);
    }

    /**
     * A driver of the given host object, which must be of the block's family and take the
     * block's parameters, such as a stand-in for the library written in Java.
     */
    public static Driver of(BlockKind kind, Object host, Trace trace) {
        return kind.userCode() ? new UcbDriver(kind, host, trace) : new ModelDriver(kind, host, trace);
    }

    public BlockKind kind() {
        return kind;
    }

    /** The host object the driver calls. */
    public abstract Object host();

    /**
     * Brings the block to its first sample with these parameter values (names of
     * {@link BlockKind#parameters()}, in the order they are stored), so that they hold from the
     * first sample on. {@code samplePeriod} is a user-code block's {@code realInfo[1]}.
     */
    public abstract void start(Map<String, Double> settings, double samplePeriod);

    /**
     * Runs sample {@code k}: reads {@code inputs}, fills {@code outputs} and, for a user-code
     * block, {@code statesIn} (unless null) with the states passed into the call.
     */
    public abstract void sample(long k, double time, double[] inputs, double[] outputs, double[] statesIn);

    /** Ends the run. */
    public void finish() {
    }

    /**
     * The block's parameters as they stand, read through its getters (each traced), such as
     * "Kp = 1000.0, Ki = 0.001, Kd = 0.001, T = 0.1"; "no parameters" for a block without.
     */
    public abstract String parameters();

    /** The readings of {@link BlockKind#readings()}, joined, or "no parameters". */
    String readings(Map<String, Double> settings) {
        StringBuilder s = new StringBuilder();
        for (BlockKind.Reading reading : kind.readings()) {
            double value;
            if (reading.getter() != null) {
                value = reading.read().applyAsDouble(host());
                trace.line("after the last sample: " + reading.getter() + " = " + value);
            } else {
                Double set = settings.get(reading.parameter());
                value = set != null ? set : reading.read().applyAsDouble(host());
            }
            s.append(s.length() == 0 ? "" : ", ").append(reading.label()).append(" = ").append(value);
        }
        return s.length() == 0 ? "no parameters" : s.toString();
    }
}
