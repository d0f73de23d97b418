package kestrel.control;

import kestrel.blocks.Block;
import kestrel.drive.Driver;
import kestrel.drive.Trace;

import java.util.Map;

/**
 * A block started by a {@link ParameterOrder}, run one sample at a time; the samples count from
 * 0. In {@link ParameterOrder#HOST} order it stores the run's parameter values right after
 * sample 0.
 */
public final class Sampler {
    private final Driver driver;
    private final Map<String, Double> afterFirstSample;
    private final Trace trace;
    private long samples;

    Sampler(Driver driver, Map<String, Double> afterFirstSample, Trace trace) {
        this.driver = driver;
        this.afterFirstSample = afterFirstSample;
        this.trace = trace;
    }

    public Block<?> block() {
        return driver.block();
    }

    /** The driver, for its host object and its {@link Driver#parameters()}. */
    public Driver driver() {
        return driver;
    }

    /** Runs the next sample, as {@link Driver#sample} does. */
    public void sample(double time, double[] inputs, double[] outputs, double[] statesIn) {
        driver.sample(samples, time, inputs, outputs, statesIn);
        if (samples == 0) {
            for (Map.Entry<String, Double> setting : afterFirstSample.entrySet()) {
                String call = Catalogue.store(driver.block(), driver.host(), setting.getKey(), setting.getValue());
                trace.line("after sample 0: " + call);
            }
        }
        samples++;
    }

    /** Ends the run. */
    public void finish() {
        driver.finish();
    }
}
