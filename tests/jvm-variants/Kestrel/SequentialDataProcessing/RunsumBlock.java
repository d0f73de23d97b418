package Kestrel.SequentialDataProcessing;

/**
 * Stand-in for the running-sum model host class without the field initGain: same name, same
 * natives, same library.
 */
public class RunsumBlock {
    static {
        System.loadLibrary("runsum");
    }

    public native void init(boolean firstTime);

    public native void step();

    public native void term();

    public native void setInputSignal(double inputSignal);

    public native double getInputSignal();

    public native double getOutputSignal();

    public native void setGain(double gain);

    public native double getGain();

    public native String ErrorStatus();
}
