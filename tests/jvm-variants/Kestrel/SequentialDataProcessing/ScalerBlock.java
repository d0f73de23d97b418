package Kestrel.SequentialDataProcessing;

/**
 * Stand-in for the gain model host class without the field initGain: same name, same natives,
 * same interface, same library.
 */
public class ScalerBlock implements GainModelBlock {
    static {
        System.loadLibrary("scaler");
    }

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
