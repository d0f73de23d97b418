package kestrel.blocks;

/** One input of a worked example, as a function of the time since the example's start. */
public final class ExampleInput {
    private final double[] times;
    private final double[] values;
    private final double offset;
    private final double slope;

    private ExampleInput(double[] times, double[] values, double offset, double slope) {
        this.times = times;
        this.values = values;
        this.offset = offset;
        this.slope = slope;
    }

    /**
     * Held values: {@code timesAndValues} is T0, V0, T1, V1, …; V from T after the start on,
     * the last value held. T0 is 0.
     */
    public static ExampleInput held(double... timesAndValues) {
        if (timesAndValues.length == 0 || timesAndValues.length % 2 != 0 || timesAndValues[0] != 0.0) {
            throw new IllegalArgumentException("a held input is T0 = 0, V0, T1, V1, …");
        }
        double[] times = new double[timesAndValues.length / 2];
        double[] values = new double[times.length];
        for (int j = 0; j < times.length; j++) {
            times[j] = timesAndValues[2 * j];
            values[j] = timesAndValues[2 * j + 1];
        }
        return new ExampleInput(times, values, 0.0, 0.0);
    }

    /** {@code offset + slope * t}, t the time since the start. */
    public static ExampleInput ramp(double offset, double slope) {
        return new ExampleInput(null, null, offset, slope);
    }

    /** Whether the input is a ramp rather than a sequence of held values. */
    public boolean isRamp() {
        return times == null;
    }

    /** The breakpoints of a held input (times since the start), or empty for a ramp. */
    public double[] times() {
        return times == null ? new double[0] : times.clone();
    }

    /** The values held from each breakpoint on, or empty for a ramp. */
    public double[] values() {
        return values == null ? new double[0] : values.clone();
    }

    /**
     * The input at {@code sinceStart} after the example's first sample. A breakpoint counts
     * from 1e-9 before it on, so that one on a decimal grid point (0.3 on the grid of 0.1
     * steps, whose third time is 0.30000000000000004 or 0.29999999999999999) is never missed.
     */
    public double at(double sinceStart) {
        if (times == null) {
            return offset + slope * sinceStart;
        }
        int j = 0;
        while (j + 1 < times.length && sinceStart >= times[j + 1] - 1e-9) {
            j++;
        }
        return values[j];
    }
}
