package Kestrel.SequentialDataProcessing;

/** Delay-and-difference test block (library lagdiff): two inputs, one output, one state. */
public class DadudUcbFirstTest {
    static {
        System.loadLibrary("lagdiff");
    }

    public int n = 2;
    public int m = 1;
    public int p = 1;

    /**
     * One sample of the block. The caller owns the state: pass the previous call's
     * {@code nextStates} back as {@code states}. {@code intInfo[0]} carries the error code
     * (-2 when n, m, p do not match the block), {@code intInfo[1]} the init flag and
     * {@code intInfo[3]} the reset-only flag; {@code realInfo} holds time and sample period.
     */
    public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
            double[] nextStates, double[] outputs, double[] realParams, int[] intParams);
}
