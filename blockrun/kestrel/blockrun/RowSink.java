package kestrel.blockrun;

/** Where the rows of a run go: time, inputs, outputs, states, in the order of the block's columns(). */
interface RowSink {
    void row(double[] row);

    /** The run has ended normally or by a block's error; write what is still held. */
    void finish();

    /** Every sink has finished: put what was written in its place (a file replaces the old one). */
    default void commit() {
    }

    /** The run has failed: leave the destination as it was before the run. */
    default void abandon() {
    }
}
