package kestrel.blockrun;

import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;

import java.util.Map;
import java.util.function.Function;
import java.util.function.ObjDoubleConsumer;
import java.util.function.Supplier;

/**
 * Drives a model block: init(true) once, then setInputSignal, step and getOutputSignal for each
 * sample, and term() at the end. A value for the object's initGain field is stored before
 * init(true), which loads it; a gain is set after init(true), which would overwrite it.
 */
final class ModelDriver<T extends ModelBlock> extends Driver {
    private final Supplier<T> create;
    private final Map<String, ObjDoubleConsumer<T>> fields;
    private final Function<ModelDriver<T>, String> describe;
    private T object;

    ModelDriver(Block block, Trace trace, Supplier<T> create, Map<String, ObjDoubleConsumer<T>> fields,
            Function<ModelDriver<T>, String> describe) {
        super(block, trace);
        this.create = create;
        this.fields = fields;
        this.describe = describe;
    }

    T object() {
        return object;
    }

    @Override
    void start(Map<String, Double> settings, double samplePeriod) {
        object = create.get();
        for (Map.Entry<String, Double> setting : settings.entrySet()) {
            ObjDoubleConsumer<T> field = fields.get(setting.getKey());
            if (field != null) {
                field.accept(object, setting.getValue());
                trace.line("before sample 0: field " + setting.getKey() + " = " + Numbers.format(setting.getValue()));
            }
        }
        object.init(true);
        trace.line("before sample 0: init(true)");
        errorStatus("before sample 0", "init(true)");
        Double gain = settings.get("gain");
        if (gain != null) {
            ((GainModelBlock) object).setGain(gain);
            trace.line("before sample 0: setGain(" + Numbers.format(gain) + ")");
        }
    }

    @Override
    void sample(long k, double time, double[] inputs, double[] outputs, double[] statesIn) {
        object.setInputSignal(inputs[0]);
        object.step();
        outputs[0] = object.getOutputSignal();
        if (trace.on()) {
            String sample = "sample " + k + ": ";
            trace.line(sample + "setInputSignal(" + Numbers.format(inputs[0]) + ")");
            trace.line(sample + "step()");
            trace.line(sample + "getOutputSignal() = " + Numbers.format(outputs[0]));
        }
        errorStatus("sample " + k, "sample " + k + " (time " + Numbers.format(time) + ")");
    }

    /** The gain models report errors as a text; none of them sets one today, but it is checked. */
    private void errorStatus(String when, String where) {
        if (object instanceof GainModelBlock gainModel) {
            String status = gainModel.ErrorStatus();
            if (trace.on()) {
                trace.line(when + ": ErrorStatus() = " + (status == null ? "null" : '"' + status + '"'));
            }
            if (status != null) {
                throw new BlockFailure(block.name + " reported \"" + status + "\" at " + where);
            }
        }
    }

    @Override
    void finish() {
        object.term();
        trace.line("after the last sample: term()");
    }

    @Override
    String parameters() {
        return describe.apply(this);
    }
}
