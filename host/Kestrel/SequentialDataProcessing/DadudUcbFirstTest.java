package Kestrel.SequentialDataProcessing;

/** Delay-and-difference test block (library lagdiff): two inputs, one output, one state. */
public class DadudUcbFirstTest implements UserCodeBlock {
    static {
        System.loadLibrary("lagdiff");
    }

    public int n = 2;
    public int m = 1;
    public int p = 1;

    @Override
    public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
            double[] nextStates, double[] outputs, double[] realParams, int[] intParams);
}
