package kestrel.bench;

import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import kestrel.reference.Reference;

/**
 * The seven blocks written in plain Java, as a user could write them instead of calling the
 * libraries: the models are the reference formulas' own; the user-code blocks are written out
 * here as one allocation-free ucbHook each (the reference formulas return a record per call),
 * the same arithmetic in the same order (Java rounds every double operation, so the
 * results are bit for bit the libraries' own; the benchmark checks that before it measures),
 * the same init, skip and reset-only requests, and the states handed back on an init call.
 * They take the counts as given and check no sizes.
 */
final class PlainJava {
    private PlainJava() {}

    /** The plain Java block of a library, by the library's name; null for a block that has none. */
    static Object of(String library) {
        return switch (library) {
            case "threeterm" -> new ThreeTerm();
            case "halfstep" -> new HalfStep();
            case "slopeacc" -> new SlopeAcc();
            case "lagdiff" -> new LagDiff();
            default -> Reference.MODELS.containsKey(library) ? new Model(Reference.MODELS.get(library).get()) : null;
        };
    }

    static final class ThreeTerm implements UserCodeBlock {
        private double kp, ki, kd, tf;

        @Override
        public void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
                double[] nextStates, double[] outputs, double[] realParams, int[] intParams) {
            final int init = intInfo[1];
            if (init == 1) {
                kp = 1000.0;
                ki = 0.001;
                kd = 0.001;
                tf = 0.0;
                if (intInfo[3] == 1) return;
            }
            if (init > 1) return;
            final double u = inputs[0];
            final double T = realInfo[1];
            double x0 = states[0];
            double x1 = states[1];
            if (init != 0) {
                x0 = 0.0;
                x1 = 0.0;
                x1 = x1 - (T * u);
                x0 = ((((-(tf + T)) / kd) * x0) + u) / T;
            }
            double y = kp * u;
            final double w = (T * u) + x1;
            y = (ki * w) + y;
            y = (((u - (T * x0)) * kd) / (tf + T)) + y;
            outputs[0] = y;
            nextStates[0] = ((tf * x0) + u) / (tf + T);
            nextStates[1] = (T * u) + x1;
            if (init == 1) {
                states[0] = x0;
                states[1] = x1;
            }
        }
    }

    static final class HalfStep implements UserCodeBlock {
        private double gain, initialValue;

        @Override
        public void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
                double[] nextStates, double[] outputs, double[] realParams, int[] intParams) {
            final int init = intInfo[1];
            if (init == 1) {
                gain = 2.0;
                initialValue = 10.0;
                if (intInfo[3] == 1) return;
            }
            if (init > 1) return;
            final double u = inputs[0];
            final double T = realInfo[1];
            double c = states[0];
            if (init != 0) {
                c = initialValue;
                c = c - ((0.5 * T) * u);
            }
            outputs[0] = gain * (((0.5 * T) * u) + c);
            nextStates[0] = (T * u) + c;
            if (init == 1) states[0] = c;
        }
    }

    static final class SlopeAcc implements UserCodeBlock {
        private double startTime, slope, gain, initialValue;

        @Override
        public void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
                double[] nextStates, double[] outputs, double[] realParams, int[] intParams) {
            final int init = intInfo[1];
            if (init == 1) {
                gain = 5.0;
                initialValue = 3.0;
                startTime = 20.0;
                slope = 2.0;
                if (intInfo[3] == 1) return;
            }
            if (init > 1) return;
            final double t = realInfo[0];
            final double T = realInfo[1];
            double c = states[0];
            if (init != 0) c = initialValue;
            double r = 0.0;
            final double d = t - startTime;
            if (d >= 0.0) r = slope * d;
            if (init != 0) c = c - ((0.5 * T) * r);
            outputs[0] = gain * (((0.5 * T) * r) + c);
            nextStates[0] = (T * r) + c;
            if (init == 1) states[0] = c;
        }
    }

    static final class LagDiff implements UserCodeBlock {
        @Override
        public void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
                double[] nextStates, double[] outputs, double[] realParams, int[] intParams) {
            final int init = intInfo[1];
            if (init == 1 && intInfo[3] == 1) return;
            if (init > 1) return;
            double c = states[0];
            final double d = init != 0 ? 99.0 : c;
            outputs[0] = d - inputs[1];
            if (init != 0) c = d;
            nextStates[0] = inputs[0];
            if (init == 1) states[0] = c;
        }
    }

    /**
     * A model in plain Java: the reference formulas' model (kestrel.reference.Reference), called
     * as the host calls the library. The lifecycle calls the benchmark does not time do nothing.
     */
    static final class Model implements ModelBlock {
        private final Reference.Model formulas;

        Model(Reference.Model formulas) {
            this.formulas = formulas;
        }

        @Override
        public void init(boolean firstTime) {}

        @Override
        public void term() {}

        @Override
        public void setInputSignal(double inputSignal) {
            formulas.inputSignal = inputSignal;
        }

        @Override
        public void step() {
            formulas.step();
        }

        @Override
        public double getOutputSignal() {
            return formulas.outputSignal;
        }
    }
}
