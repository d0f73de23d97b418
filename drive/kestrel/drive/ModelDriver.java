package kestrel.drive;

import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;
import kestrel.blocks.Block;
import kestrel.blocks.Setting;

import java.util.List;

/**
 * Drives a model block: init(true) once, then setInputSignal, step and getOutputSignal for each
 * sample, and term() at the end. A field that init(true) loads (initGain) is stored before it;
 * a setter (setGain) is called after it, which would overwrite it. The gain models report
 * errors as a text, checked after init(true) and after every sample.
 */
final class ModelDriver extends Driver {
    private final ModelBlock object;
    private final GainModelBlock gainModel;

    ModelDriver(Block<?> block, Object host, Trace trace) {
        super(block, trace);
        object = (ModelBlock) host;
        gainModel = host instanceof GainModelBlock gain ? gain : null;
    }

    @Override
    public Object host() {
        return object;
    }

    @Override
    public void start(List<Setting> settings, double samplePeriod) {
        store(settings, true);
        object.init(true);
        trace.line("before sample 0: init(true)");
        errorStatus("before sample 0", "init(true)");
        store(settings, false);
    }

    /** The fields (which init(true) loads) or the setters (which it would overwrite) of the settings. */
    private void store(List<Setting> settings, boolean fields) {
        for (Setting setting : settings) {
            if (setting.parameter().isField() == fields) {
                setting.applyTo(object);
                trace.line("before sample 0: " + setting.setterCall());
            }
        }
    }

    @Override
    public void sample(long k, double time, double[] inputs, double[] outputs, double[] statesIn) {
        object.setInputSignal(inputs[0]);
        object.step();
        outputs[0] = object.getOutputSignal();
        if (trace.on()) {
            String sample = "sample " + k + ": ";
            trace.line(sample + "setInputSignal(" + inputs[0] + ")");
            trace.line(sample + "step()");
            trace.line(sample + "getOutputSignal() = " + outputs[0]);
        }
        errorStatus("sample " + k, "sample " + k + " (time " + time + ")");
    }

    private void errorStatus(String when, String where) {
        if (gainModel != null) {
            String status = gainModel.ErrorStatus();
            if (trace.on()) {
                trace.line(when + ": ErrorStatus() = " + (status == null ? "null" : '"' + status + '"'));
            }
            if (status != null) {
                throw new BlockFailure(block.name() + " reported \"" + status + "\" at " + where);
            }
        }
    }

    @Override
    public void finish() {
        object.term();
        trace.line("after the last sample: term()");
    }

    @Override
    public String parameters() {
        return readings(List.of());
    }
}
