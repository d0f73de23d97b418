package Kestrel.SequentialDataProcessing;

/**
 * A model block: {@code init(true)} once, then per sample {@code setInputSignal},
 * {@code step}, {@code getOutputSignal}, and {@code term} at the end. The model's data live in
 * its library, one set per process.
 */
public interface ModelBlock {
    void init(boolean firstTime);

    void step();

    void term();

    void setInputSignal(double inputSignal);

    double getOutputSignal();
}
