package kestrel.drive;

import kestrel.blocks.Block;
import kestrel.blocks.Parameter;
import kestrel.blocks.Setting;

import java.util.List;

/**
 * Drives one block through a run, one sample at a time, in the order its family demands:
 * {@link #start} once, {@link #sample} for each sample, {@link #finish} at the end. A driver
 * checks the block's error report after every call and throws {@link BlockFailure} on one.
 */
public abstract class Driver {
    final Block<?> block;
    final Trace trace;

    Driver(Block<?> block, Trace trace) {
        this.block = block;
        this.trace = trace;
    }

    /** A driver of a new host object of the block's class. */
    public static Driver of(Block<?> block, Trace trace) {
        return of(block, block.create(), trace);
    }

    /**
     * A driver of the given host object, which must be of the block's family and take the
     * block's parameters, such as a stand-in for the library written in Java.
     */
    public static Driver of(Block<?> block, Object host, Trace trace) {
        return block.isUserCode() ? new UcbDriver(block, host, trace) : new ModelDriver(block, host, trace);
    }

    public Block<?> block() {
        return block;
    }

    /** The host object the driver calls. */
    public abstract Object host();

    /**
     * Brings the block to its first sample with these parameter values (of the block's
     * parameters, set in this order), so that they hold from the first sample on.
     * {@code samplePeriod} is a user-code block's {@code realInfo[1]}.
     */
    public abstract void start(List<Setting> settings, double samplePeriod);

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

    /** The readings of {@link Block#readings()}, joined, or "no parameters". */
    String readings(List<Setting> settings) {
        StringBuilder s = new StringBuilder();
        for (Block.Reading reading : block.readings()) {
            Parameter<?> parameter = reading.parameter();
            double value;
            if (parameter.hasGetter()) {
                value = parameter.get(host());
                trace.line("after the last sample: " + parameter.getterCall() + " = " + value);
            } else {
                value = parameter.initValue();
                for (Setting setting : settings) {
                    if (setting.parameter() == parameter) {
                        value = setting.value();
                    }
                }
            }
            s.append(s.length() == 0 ? "" : ", ").append(reading.label()).append(" = ").append(value);
        }
        return s.length() == 0 ? "no parameters" : s.toString();
    }
}
