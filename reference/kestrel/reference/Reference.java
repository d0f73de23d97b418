package kestrel.reference;

import java.util.Map;
import java.util.function.Supplier;
import java.util.function.ToDoubleFunction;

/**
 * The seven blocks' formulas written again in Java, operation by operation in the order and
 * grouping of each block's equations. Java rounds every double operation to binary64 and never
 * fuses a multiply and an add, so these are the golden values; the libraries must match them bit
 * for bit however they were compiled. The JVM tests, the examples' generator (the reference runs
 * under examples/) and the JVM benchmark's plain Java models take them from here.
 */
public final class Reference {
    private Reference() {
    }

    /**
     * One user-code-block call: the output, the next states, and the states the computation
     * worked from (after the init adjustment on an init-mode call).
     */
    public record Step(double output, double[] nextStates, double[] states) {
    }

    /** threeterm's filter time constant: no accessor reaches it and every init call zeroes it. */
    public static final double TF = 0.0;

    public static Step threeTerm(double u, double T, double[] states, boolean initMode, double Kp,
            double Ki, double Kd) {
        double x0 = states[0];
        double x1 = states[1];
        if (initMode) {
            x0 = 0.0;
            x1 = 0.0;
            x1 = x1 - (T * u);
            x0 = ((((-(TF + T)) / Kd) * x0) + u) / T;
        }
        double y = Kp * u;
        final double w = (T * u) + x1;
        y = (Ki * w) + y;
        y = (((u - (T * x0)) * Kd) / (TF + T)) + y;
        final double nextX1 = (T * u) + x1;
        final double nextX0 = ((TF * x0) + u) / (TF + T);
        return new Step(y, new double[] {nextX0, nextX1}, new double[] {x0, x1});
    }

    public static Step halfStep(double u, double T, double state, boolean initMode, double g, double x0) {
        double c = state;
        if (initMode) {
            c = x0;
            c = c - ((0.5 * T) * u);
        }
        final double y = g * (((0.5 * T) * u) + c);
        final double next = (T * u) + c;
        return new Step(y, new double[] {next}, new double[] {c});
    }

    public static Step slopeAcc(double t, double T, double state, boolean initMode, double ts, double s,
            double g, double x0) {
        double c = state;
        if (initMode) c = x0;
        double r = 0.0;
        final double d = t - ts;
        if (d >= 0.0) r = s * d;
        if (initMode) c = c - ((0.5 * T) * r);
        final double y = g * (((0.5 * T) * r) + c);
        final double next = (T * r) + c;
        return new Step(y, new double[] {next}, new double[] {c});
    }

    public static Step lagDiff(double u0, double u1, double state, boolean initMode) {
        double c = state;
        final double d = initMode ? 99.0 : c;
        final double y = d - u1;
        if (initMode) c = d;
        return new Step(y, new double[] {u0}, new double[] {c});
    }

    /**
     * A user-code block's formulas as one call: the time, the sample period, the inputs and the
     * states, whether it is an init-mode call, and the block's parameters, read by name.
     */
    @FunctionalInterface
    public interface UcbFormulas {
        Step call(double t, double T, double[] u, double[] x, boolean initMode, ToDoubleFunction<String> parameter);
    }

    /** Each user-code block's formulas, by library name: what the oracle and the reference runs take. */
    public static final Map<String, UcbFormulas> UCB = Map.of(
            "threeterm", (t, T, u, x, init, p) -> threeTerm(u[0], T, x, init,
                    p.applyAsDouble("Kp"), p.applyAsDouble("Ki"), p.applyAsDouble("Kd")),
            "halfstep", (t, T, u, x, init, p) -> halfStep(u[0], T, x[0], init,
                    p.applyAsDouble("integratorGain"), p.applyAsDouble("integratorInit")),
            "slopeacc", (t, T, u, x, init, p) -> slopeAcc(t, T, x[0], init, p.applyAsDouble("startTime"),
                    p.applyAsDouble("slope"), p.applyAsDouble("integratorGain"), p.applyAsDouble("integratorInit")),
            "lagdiff", (t, T, u, x, init, p) -> lagDiff(u[0], u[1], x[0], init));

    /** Each model block's formulas, by library name: what the random runs and the reference runs take. */
    public static final Map<String, Supplier<Model>> MODELS = Map.of(
            "scaler", Scaler::new, "runsum", Runsum::new, "recur", Recur::new);

    /** The variables of a model library and its lifecycle, as the Java side can observe them. */
    public abstract static class Model {
        public double inputSignal;
        public double outputSignal;
        public double gain;

        public abstract void init(boolean firstTime, double initGain);

        public abstract void step();

        public void term() {
        }
    }

    public static final class Scaler extends Model {
        public Scaler() {
            gain = 1.22;
        }

        @Override
        public void init(boolean firstTime, double initGain) {
            if (!firstTime) return;
            inputSignal = 0.0;
            outputSignal = 0.0;
            gain = initGain;
        }

        @Override
        public void step() {
            outputSignal = inputSignal * gain;
        }
    }

    public static final class Runsum extends Model {
        public double integratorState;

        public Runsum() {
            gain = 1.77;
        }

        @Override
        public void init(boolean firstTime, double initGain) {
            if (firstTime) inputSignal = 0.0;
            integratorState = 0.0;
            if (!firstTime) return;
            outputSignal = 0.0;
            gain = initGain;
        }

        @Override
        public void step() {
            outputSignal = integratorState * gain;
            integratorState = (1.0 * inputSignal) + integratorState;
        }
    }

    /** No gain: init leaves the output alone and reads no field. */
    public static final class Recur extends Model {
        public static final double FEEDBACK_COEFFICIENT = 1.0;
        public double filterState;

        @Override
        public void init(boolean firstTime, double initGain) {
            if (firstTime) inputSignal = 0.0;
            filterState = 0.0;
        }

        @Override
        public void step() {
            final double feedback = filterState * FEEDBACK_COEFFICIENT;
            outputSignal = inputSignal - feedback;
            filterState = outputSignal;
        }
    }
}
