package kestrel.blockrun;

import java.util.Map;

/** Drives one block through a run, one sample at a time, in the order its family demands. */
abstract class Driver {
    final Block block;
    final Trace trace;

    Driver(Block block, Trace trace) {
        this.block = block;
        this.trace = trace;
    }

    /**
     * Loads the block and applies the {@code --set} values (already checked against the
     * block's parameter names), so that they hold from the first sample on.
     */
    abstract void start(Map<String, Double> settings, double samplePeriod);

    /**
     * Runs sample {@code k}: reads {@code inputs}, fills {@code outputs} and, for a user-code
     * block, {@code statesIn} with the states passed into the call.
     */
    abstract void sample(long k, double time, double[] inputs, double[] outputs, double[] statesIn);

    /** Ends the run. */
    void finish() {
    }

    /** The block's parameters as they stand, for the plot's title, e.g. "Kp = 1000.0, Ki = 0.001". */
    abstract String parameters();
}
