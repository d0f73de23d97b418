package kestrel.blockrun;

/** Where the rows of a run go: time, inputs, outputs, states, in the order of Block.columns(). */
interface RowSink {
    void row(double[] row);

    /** The run has ended normally or by a block's error; write what is still held. */
    void finish();
}
