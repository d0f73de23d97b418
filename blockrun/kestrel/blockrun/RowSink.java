package kestrel.blockrun;

/** Where the rows of a run go: time, inputs, outputs, states, in the order of the block's columns(). */
interface RowSink {
    void row(double[] row);

    /** The run has ended normally or by a block's error; write what is still held. */
    void finish();

    /**
     * Every sink has finished: put what was written in its place (a file replaces the old one,
     * which is kept aside until {@link #keep()}).
     */
    default void commit() {
    }

    /** Every sink has committed: what each replaced goes. */
    default void keep() {
    }

    /** The run has failed: leave the destination as it was before the run, also after a commit. */
    default void abandon() {
    }
}
