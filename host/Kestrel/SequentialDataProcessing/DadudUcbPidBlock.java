package Kestrel.SequentialDataProcessing;

/** Discrete PID controller (library threeterm): one input, one output, two states. */
public class DadudUcbPidBlock {
    static {
        System.loadLibrary("threeterm");
    }

    public int n = 1;
    public int m = 1;
    public int p = 2;

    /**
     * One sample of the block. The caller owns the state: pass the previous call's
     * {@code nextStates} back as {@code states}. {@code intInfo[0]} carries the error code
     * (-2 when n, m, p do not match the block), {@code intInfo[1]} the init flag and
     * {@code intInfo[3]} the reset-only flag; {@code realInfo} holds time and sample period.
     */
    public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
            double[] nextStates, double[] outputs, double[] realParams, int[] intParams);

    public native void setKp(double Kp);

    public native void setKi(double Ki);

    public native void setKd(double Kd);

    public native double getKp();

    public native double getKi();

    public native double getKd();
}
