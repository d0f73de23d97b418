package kestrel.blockrun;

import kestrel.blocks.Block;
import kestrel.control.ParameterOrder;
import kestrel.control.Sampler;
import kestrel.drive.Driver;
import kestrel.drive.Trace;

import java.util.Map;

/**
 * One run of a block: every sample of a source through the block, started in the run's
 * parameter order, each row (time, inputs, outputs, states in) handed to the {@link Delivery}.
 * A normal run and {@code --examples} both run their blocks through it.
 */
final class Run {
    private final Block<?> block;
    private final ParameterOrder order;
    private final Trace trace;
    private final Delivery delivery;
    private Sampler sampler;

    Run(Block<?> block, ParameterOrder order, Trace trace, Delivery delivery) {
        this.block = block;
        this.order = order;
        this.trace = trace;
        this.delivery = delivery;
    }

    /** The samples run so far, also when the block has failed. */
    long samples() {
        return delivery.samples();
    }

    /** The driver of the run, once it has started: for the block's parameters after the run. */
    Driver driver() {
        return sampler.driver();
    }

    /** Starts the block with the --set values, runs every sample of the source and ends the block. */
    void run(Source source, Map<String, Double> settings, double samplePeriod) {
        double[] time = new double[1];
        double[] inputs = new double[block.inputs().size()];
        double[] outputs = new double[block.outputs().size()];
        double[] states = new double[block.states().size()];
        double[] row = new double[1 + inputs.length + outputs.length + states.length];
        sampler = order.start(block, settings, samplePeriod, trace);
        while (source.next(time, inputs)) {
            sampler.sample(time[0], inputs, outputs, states);
            row[0] = time[0];
            System.arraycopy(inputs, 0, row, 1, inputs.length);
            System.arraycopy(outputs, 0, row, 1 + inputs.length, outputs.length);
            System.arraycopy(states, 0, row, 1 + inputs.length + outputs.length, states.length);
            delivery.row(row);
        }
        delivery.end();
        sampler.finish();
    }
}
