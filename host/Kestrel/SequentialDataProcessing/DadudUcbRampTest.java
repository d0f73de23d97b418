package Kestrel.SequentialDataProcessing;

/** Ramp-and-integrate test block (library slopeacc): no input, one output, one state. */
public class DadudUcbRampTest implements UserCodeBlock {
    static {
        System.loadLibrary("slopeacc");
    }

    public int n = 0;
    public int m = 1;
    public int p = 1;

    @Override
    public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
            double[] nextStates, double[] outputs, double[] realParams, int[] intParams);

    public native double getIntegratorGain();

    public native double getIntegratorInit();

    public native double getSlope();

    public native void setStartTime(double startTime);
}
