package kestrel.drive;

import Kestrel.SequentialDataProcessing.UserCodeBlock;
import kestrel.blocks.Block;
import kestrel.blocks.Setting;

import java.util.Arrays;
import java.util.List;

/**
 * Drives a user-code block: one ucbHook call per sample, the first an init call, the states fed
 * back from each call's {@code nextStates}, the error code cleared before the first call and
 * checked after every call.
 *
 * <p>An init call reloads the parameter defaults, which would undo a setter called before it,
 * and a setter called after it would miss sample 0. So with parameters to set, the run starts
 * with a reset-only init call (intInfo[1] = 1, intInfo[3] = 1), then the setters, and then makes
 * its first sample an init call with intInfo[1] = -1: the block initialises without reloading
 * the defaults. Such a call does not hand the initial states back in {@code states}; the driver
 * therefore reports, for every sample alike, the states that it passed into the call, which the
 * first sample's init ignores.
 */
final class UcbDriver extends Driver {
    private final UserCodeBlock object;
    private final int[] intInfo = new int[4];
    private final double[] realInfo = new double[2];
    private final double[] inputs;
    private final double[] states;
    private final double[] nextStates;
    private final double[] outputs;
    private final double[] realParams = new double[0];
    private final int[] intParams = new int[0];
    private int firstInitFlag = 1;
    private List<Setting> settings = List.of();

    UcbDriver(Block<?> block, Object host, Trace trace) {
        super(block, trace);
        object = (UserCodeBlock) host;
        inputs = new double[block.inputs().size()];
        states = new double[block.states().size()];
        nextStates = new double[block.states().size()];
        outputs = new double[block.outputs().size()];
    }

    @Override
    public Object host() {
        return object;
    }

    @Override
    public void start(List<Setting> settings, double samplePeriod) {
        this.settings = List.copyOf(settings);
        realInfo[1] = samplePeriod;
        if (!settings.isEmpty()) {
            intInfo[0] = 0;
            intInfo[1] = 1;
            intInfo[3] = 1;
            hook("before sample 0");
            check("the reset-only init call");
            for (Setting setting : settings) {
                setting.applyTo(object);
                trace.line("before sample 0: " + setting.setterCall());
            }
            firstInitFlag = -1;
        }
        intInfo[0] = 0;
        intInfo[3] = 0;
    }

    @Override
    public void sample(long k, double time, double[] in, double[] out, double[] statesIn) {
        intInfo[1] = k == 0 ? firstInitFlag : 0;
        realInfo[0] = time;
        System.arraycopy(in, 0, inputs, 0, inputs.length);
        if (statesIn != null) {
            System.arraycopy(states, 0, statesIn, 0, states.length);
        }
        hook("sample " + k);
        if (intInfo[0] != 0) {
            check("sample " + k + " (time " + time + ")");
        }
        System.arraycopy(outputs, 0, out, 0, outputs.length);
        System.arraycopy(nextStates, 0, states, 0, states.length);
    }

    private void hook(String when) {
        if (!trace.on()) {
            object.ucbHook(intInfo, realInfo, inputs, states, nextStates, outputs, realParams, intParams);
            return;
        }
        int[] intBefore = intInfo.clone();
        double[] statesBefore = states.clone();
        double[] nextBefore = nextStates.clone();
        double[] outputsBefore = outputs.clone();
        StringBuilder line = new StringBuilder(when).append(": ucbHook(intInfo=")
                .append(Trace.list(intInfo)).append(", realInfo=").append(Trace.list(realInfo))
                .append(", inputs=").append(Trace.list(inputs)).append(", states=")
                .append(Trace.list(states)).append(")");
        object.ucbHook(intInfo, realInfo, inputs, states, nextStates, outputs, realParams, intParams);
        // outputs and nextStates are written by every call that runs a step, changed or not.
        boolean resetOnly = intBefore[1] == 1 && intBefore[3] == 1;
        StringBuilder changes = new StringBuilder();
        if (!resetOnly || !Arrays.equals(outputs, outputsBefore)) {
            changes.append(", outputs=").append(Trace.list(outputs));
        }
        if (!resetOnly || !Arrays.equals(nextStates, nextBefore)) {
            changes.append(", nextStates=").append(Trace.list(nextStates));
        }
        if (!Arrays.equals(states, statesBefore)) {
            changes.append(", states=").append(Trace.list(states));
        }
        if (!Arrays.equals(intInfo, intBefore)) {
            changes.append(", intInfo=").append(Trace.list(intInfo));
        }
        line.append(" -> ").append(changes.length() == 0 ? "parameters reset, no array changed"
                : changes.substring(2));
        trace.line(line.toString());
    }

    private void check(String where) {
        if (intInfo[0] != 0) {
            throw new BlockFailure(block.name() + " returned error code " + intInfo[0] + " at " + where
                    + (intInfo[0] == -2 ? ": its counts n, m, p do not match the block" : ""));
        }
    }

    @Override
    public String parameters() {
        return readings(settings) + ", T = " + realInfo[1];
    }
}
