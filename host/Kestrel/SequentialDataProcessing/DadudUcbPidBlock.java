package Kestrel.SequentialDataProcessing;

/** Discrete PID controller (library threeterm): one input, one output, two states. */
public class DadudUcbPidBlock implements UserCodeBlock {
    static {
        System.loadLibrary("threeterm");
    }

    public int n = 1;
    public int m = 1;
    public int p = 2;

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
