package kestrel.blockrun;

import kestrel.blocks.Block;
import kestrel.drive.Driver;

import java.util.List;
import java.util.Map;

/**
 * One run of a block: every sample of a source through the block's driver, each row (time,
 * inputs, outputs, states in) handed to the sinks and the comparison. A normal run and
 * {@code --examples} both run their blocks through it.
 */
final class Run {
    private final Block<?> block;
    private final Driver driver;
    private final List<RowSink> sinks;
    private final Comparison comparison;
    private final Progress progress;
    /** The samples run so far, also when the block has failed. */
    long samples;

    /** {@code comparison} may be null. */
    Run(Block<?> block, Driver driver, List<RowSink> sinks, Comparison comparison, Progress progress) {
        this.block = block;
        this.driver = driver;
        this.sinks = sinks;
        this.comparison = comparison;
        this.progress = progress;
    }

    /** Starts the block with the --set values, runs every sample of the source and ends the block. */
    void run(Source source, Map<String, Double> settings, double samplePeriod) {
        double[] time = new double[1];
        double[] inputs = new double[block.inputs().size()];
        double[] outputs = new double[block.outputs().size()];
        double[] states = new double[block.states().size()];
        double[] row = new double[1 + inputs.length + outputs.length + states.length];
        driver.start(settings, samplePeriod);
        while (source.next(time, inputs)) {
            driver.sample(samples, time[0], inputs, outputs, states);
            row[0] = time[0];
            System.arraycopy(inputs, 0, row, 1, inputs.length);
            System.arraycopy(outputs, 0, row, 1 + inputs.length, outputs.length);
            System.arraycopy(states, 0, row, 1 + inputs.length + outputs.length, states.length);
            for (RowSink sink : sinks) {
                sink.row(row);
            }
            if (comparison != null) {
                comparison.row(row);
            }
            samples++;
            progress.update(samples);
        }
        progress.finish(samples);
        driver.finish();
    }
}
