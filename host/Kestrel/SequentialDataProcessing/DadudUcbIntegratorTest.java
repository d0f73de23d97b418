package Kestrel.SequentialDataProcessing;

/** Half-step integrator test block (library halfstep): one input, one output, one state. */
public class DadudUcbIntegratorTest implements UserCodeBlock {
    static {
        System.loadLibrary("halfstep");
    }

    public int n = 1;
    public int m = 1;
    public int p = 1;

    @Override
    public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
            double[] nextStates, double[] outputs, double[] realParams, int[] intParams);

    public native double getIntegratorGain();

    public native double getIntegratorInit();

    public native double getSlope();

    public native void setSlope(double slope);
}
