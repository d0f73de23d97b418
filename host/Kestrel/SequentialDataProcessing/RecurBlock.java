package Kestrel.SequentialDataProcessing;

/** First-order recursive filter (library recur): output = input - previous output. */
public class RecurBlock {
    static {
        System.loadLibrary("recur");
    }

    public native void init(boolean firstTime);

    public native void step();

    public native void term();

    public native void setInputSignal(double inputSignal);

    public native double getOutputSignal();
}
