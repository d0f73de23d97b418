package Kestrel.SequentialDataProcessing;

/** First-order recursive filter (library recur): output = input - previous output. */
public class RecurBlock implements ModelBlock {
    static {
        System.loadLibrary("recur");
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
    public native double getOutputSignal();
}
