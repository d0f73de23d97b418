package Kestrel.SequentialDataProcessing;

/**
 * Stand-in for the PID block host class, for tests of what the library does when the Java
 * object lacks a field it reads. The library's natives bind to this name, so the stand-in has
 * it too; it implements the same interface, declares the same natives and loads the same
 * library, but has no fields n, m and p. Subclasses add the fields one at a time.
 */
public class DadudUcbPidBlock implements UserCodeBlock {
    static {
        System.loadLibrary("threeterm");
    }

    @Override
    public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
            double[] nextStates, double[] outputs, double[] realParams, int[] intParams);

    public native void setKp(double Kp);

    public native double getKp();
}
