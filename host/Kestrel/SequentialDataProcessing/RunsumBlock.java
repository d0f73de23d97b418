package Kestrel.SequentialDataProcessing;

/** Running-sum integrator (library runsum): output = gain * sum of the earlier inputs. */
public class RunsumBlock implements GainModelBlock {
    static {
        System.loadLibrary("runsum");
    }

    /** The gain that {@code init(true)} loads into the model. */
    public double initGain = 1.77;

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
