package Kestrel.SequentialDataProcessing;

/**
 * Stand-in for the half-step integrator host class without the fields n, m and p: same name, same
 * ucbHook, same interface, same library.
 */
public class DadudUcbIntegratorTest implements UserCodeBlock {
    static {
        System.loadLibrary("halfstep");
    }

    @Override
    public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
            double[] nextStates, double[] outputs, double[] realParams, int[] intParams);
}
