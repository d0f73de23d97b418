package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;

import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.util.Arrays;
import java.util.List;

/** The eight arrays of one ucbHook call, with the helpers that every user-code-block test needs. */
final class UcbExchange {
    /** Parameter names of ucbHook, in order. */
    static final List<String> NAMES = List.of("intInfo", "realInfo", "inputs", "states",
            "nextStates", "outputs", "realParams", "intParams");

    /** A NaN with a payload of its own: no block computes it, so it marks an unwritten element. */
    static final double UNTOUCHED = Double.longBitsToDouble(0x7ff8_dead_beef_0001L);

    int[] intInfo = new int[4];
    double[] realInfo = new double[2];
    double[] inputs;
    double[] states;
    double[] nextStates;
    double[] outputs;
    double[] realParams = new double[0];
    int[] intParams = new int[0];

    /** Arrays of exactly the lengths n, p, p, m, with outputs and next states marked untouched. */
    UcbExchange(int n, int m, int p) {
        inputs = new double[n];
        states = new double[p];
        nextStates = new double[p];
        outputs = new double[m];
        Arrays.fill(nextStates, UNTOUCHED);
        Arrays.fill(outputs, UNTOUCHED);
    }

    private UcbExchange(UcbExchange other) {
        intInfo = other.intInfo.clone();
        realInfo = other.realInfo.clone();
        inputs = other.inputs.clone();
        states = other.states.clone();
        nextStates = other.nextStates.clone();
        outputs = other.outputs.clone();
        realParams = other.realParams.clone();
        intParams = other.intParams.clone();
    }

    UcbExchange copy() {
        return new UcbExchange(this);
    }

    /** Sets intInfo[0], [1] and [3]: error code, init flag, reset-only flag. */
    UcbExchange flags(int errorCode, int initFlag, int resetOnly) {
        intInfo[0] = errorCode;
        intInfo[1] = initFlag;
        intInfo[3] = resetOnly;
        return this;
    }

    UcbExchange init() {
        return flags(0, 1, 0);
    }

    UcbExchange ordinary() {
        return flags(0, 0, 0);
    }

    UcbExchange time(double time, double samplePeriod) {
        realInfo[0] = time;
        realInfo[1] = samplePeriod;
        return this;
    }

    UcbExchange period(double samplePeriod) {
        realInfo[1] = samplePeriod;
        return this;
    }

    UcbExchange inputs(double... values) {
        System.arraycopy(values, 0, inputs, 0, values.length);
        return this;
    }

    UcbExchange states(double... values) {
        System.arraycopy(values, 0, states, 0, values.length);
        return this;
    }

    void call(UserCodeBlock host) {
        host.ucbHook(intInfo, realInfo, inputs, states, nextStates, outputs, realParams, intParams);
    }

    /** The caller's half of the double buffer: this call's next states become the states. */
    UcbExchange feedBack() {
        System.arraycopy(nextStates, 0, states, 0, states.length);
        return this;
    }

    /** The arguments in parameter order, so that one of them can be replaced. */
    Object[] arguments() {
        return new Object[] {intInfo, realInfo, inputs, states, nextStates, outputs, realParams,
            intParams};
    }

    /** Calls the host with the given arguments in place of this exchange's own. */
    static void callWith(UserCodeBlock host, Object[] a) {
        host.ucbHook((int[]) a[0], (double[]) a[1], (double[]) a[2], (double[]) a[3],
                (double[]) a[4], (double[]) a[5], (double[]) a[6], (int[]) a[7]);
    }

    /** Every element of every array as it was in {@code before}, bit for bit. */
    void assertUnchangedSince(UcbExchange before) {
        assertArrayEquals(before.intInfo, intInfo, "intInfo");
        Bits.assertBits(before.realInfo, realInfo, "realInfo");
        Bits.assertBits(before.inputs, inputs, "inputs");
        Bits.assertBits(before.states, states, "states");
        Bits.assertBits(before.nextStates, nextStates, "nextStates");
        Bits.assertBits(before.outputs, outputs, "outputs");
        Bits.assertBits(before.realParams, realParams, "realParams");
        assertArrayEquals(before.intParams, intParams, "intParams");
    }
}
