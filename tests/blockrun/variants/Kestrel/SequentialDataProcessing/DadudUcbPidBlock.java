package Kestrel.SequentialDataProcessing;

/**
 * threeterm's host class with one state too few: the library answers every call with error code
 * -2, which is how the runner meets a block that reports an error.
 */
public class DadudUcbPidBlock implements UserCodeBlock {
    static {
        System.loadLibrary("threeterm");
    }

    public int n = 1;
    public int m = 1;
    public int p = 1;

    @Override
    public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
            double[] nextStates, double[] outputs, double[] realParams, int[] intParams);

    public native void setKp(double Kp);

    public native void setKi(double Ki);

    public native void setKd(double Kd);

    public native double getKp();

    public native double getKi();

    public native double getKd();
}
