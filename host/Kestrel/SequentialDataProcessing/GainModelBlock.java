package Kestrel.SequentialDataProcessing;

/** A model block with a gain and an error status; {@code init(true)} loads the gain from the
 * object's {@code initGain} field. */
public interface GainModelBlock extends ModelBlock {
    double getInputSignal();

    void setGain(double gain);

    double getGain();

    /** The model's error text, or null when there is none. */
    String ErrorStatus();
}
