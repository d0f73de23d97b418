package kestrel.control;

/** Where a run hands its rows, one per sample; the array is reused, so a receiver copies what it keeps. */
@FunctionalInterface
public interface Rows {
    void row(double[] row);
}
