package Kestrel.SequentialDataProcessing;

/**
 * A user-code block: one native call per sample. The caller owns the states: it passes the
 * previous call's {@code nextStates} back as {@code states}.
 *
 * <ul>
 *   <li>{@code intInfo[0]}: error code, returned unchanged, or -2 when the object's fields
 *       {@code n}, {@code m}, {@code p} do not match the block;
 *   <li>{@code intInfo[1]}: 1 for an init call (parameter defaults reloaded, initial states handed
 *       back in {@code states}), above 1 to do nothing, otherwise an ordinary call;
 *   <li>{@code intInfo[3]}: on an init call, 1 stops after the parameter reset;
 *   <li>{@code realInfo}: time and sample period.
 * </ul>
 *
 * A null array throws {@link NullPointerException}, an array shorter than the block needs
 * {@link IllegalArgumentException}; then no array changes.
 */
public interface UserCodeBlock {
    void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
            double[] nextStates, double[] outputs, double[] realParams, int[] intParams);
}
