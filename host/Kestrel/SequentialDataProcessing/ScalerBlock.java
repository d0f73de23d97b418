package Kestrel.SequentialDataProcessing;

/** Gain model (library scaler): output = gain * input. */
public class ScalerBlock {
    static {
        System.loadLibrary("scaler");
    }

    /** The gain that {@code init(true)} loads into the model. */
    public double initGain = 1.22;

    public native void init(boolean firstTime);

    public native void step();

    public native void term();

    public native void setInputSignal(double inputSignal);

    public native double getInputSignal();

    public native double getOutputSignal();

    public native void setGain(double gain);

    public native double getGain();

    /** The model's error text, or null when there is none. */
    public native String ErrorStatus();
}
