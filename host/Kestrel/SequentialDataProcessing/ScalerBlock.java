package Kestrel.SequentialDataProcessing;

/** Gain model (library scaler): output = gain * input. */
public class ScalerBlock implements GainModelBlock {
    static {
        System.loadLibrary("scaler");
    }

    /** The gain that {@code init(true)} loads into the model. */
    public double initGain = 1.22;

    @Override
    public native void init(boolean firstTime);

    @Override
    public native void step();

    @Override
    public native void term();

    @Override
    public native void setInputSignal(double inputSignal);

    @Override
    public native double getInputSignal();

    @Override
    public native double getOutputSignal();

    @Override
    public native void setGain(double gain);

    @Override
    public native double getGain();

    @Override
    public native String ErrorStatus();
}
