package kestrel.blockrun;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;

import java.io.PrintStream;
import java.util.Arrays;
import java.util.stream.Collectors;

/**
 * {@code blockrun --examples}: drives every block through its worked example, one sample at a time, and prints
 * a table per block. The user-code blocks get their states fed back by the caller, as a
 * framework would; the model blocks keep their state inside the library.
 */
final class Examples {
    /** Where the tables go; the command sets it before it runs the examples. */
    private static PrintStream out = System.out;

    private Examples() {
    }

    /** A caller of one user-code block that owns its states and prints one row per call. */
    static final class ExampleCaller {
        private final UserCodeBlock block;
        private final double samplePeriod;
        private final double[] states;
        private final double[] nextStates;
        private final double[] outputs = new double[1];

        ExampleCaller(String title, UserCodeBlock block, int stateCount, double samplePeriod) {
            this.block = block;
            this.samplePeriod = samplePeriod;
            this.states = new double[stateCount];
            this.nextStates = new double[stateCount];
            out.printf("%n%s, sample period %s%n", title, samplePeriod);
            out.printf("%-6s %-5s %-12s %-14s %-14s %-14s %-14s %s%n", "call", "init",
                    "time", "inputs", "states in", "outputs", "next states", "states after");
        }

        void call(int call, boolean init, double time, double... inputs) {
            int[] intInfo = {0, init ? 1 : 0, 0, 0};
            String statesIn = init ? "(ignored)" : list(states);
            block.ucbHook(intInfo, new double[] {time, samplePeriod}, inputs, states, nextStates,
                    outputs, new double[0], new int[0]);
            out.printf("%-6d %-5s %-12s %-14s %-14s %-14s %-14s %s%n", call, init ? "yes" : "",
                    time, list(inputs), statesIn, list(outputs), list(nextStates), list(states));
            if (intInfo[0] != 0) {
                throw new BlockFailure("error code " + intInfo[0] + " at call " + call);
            }
            System.arraycopy(nextStates, 0, states, 0, states.length);
        }
    }

    static String list(double[] values) {
        return values.length == 0 ? "-"
                : Arrays.stream(values).mapToObj(Double::toString).collect(Collectors.joining(", "));
    }

    static void modelHeader(String title) {
        out.printf("%n%s%n%-6s %-8s %-12s %-12s %s%n", title, "sample", "call", "input",
                "output", "gain");
    }

    static void modelRow(int step, String call, double input, double output, String gain) {
        out.printf("%-6d %-8s %-12s %-12s %s%n", step, call, input, output, gain);
    }

    static void run(PrintStream stream) {
        out = stream;
        DadudUcbPidBlock pid = new DadudUcbPidBlock();
        ExampleCaller pidRun = new ExampleCaller("threeterm (DadudUcbPidBlock): PID controller", pid, 2, 0.1);
        pidRun.call(0, true, 0.0, 1.0);
        pidRun.call(1, false, 0.1, 1.0);
        pidRun.call(2, false, 0.2, 1.0);
        pidRun.call(3, false, 0.3, 2.0);
        out.printf("Kp %s, Ki %s, Kd %s%n", pid.getKp(), pid.getKi(), pid.getKd());

        DadudUcbIntegratorTest integrator = new DadudUcbIntegratorTest();
        ExampleCaller integratorRun = new ExampleCaller("halfstep (DadudUcbIntegratorTest): half-step integrator",
                integrator, 1, 0.5);
        for (int k = 0; k < 4; k++) {
            integratorRun.call(k, k == 0, 0.5 * k, k + 1.0);
        }
        out.printf("gain %s, initial value %s%n", integrator.getIntegratorGain(),
                integrator.getIntegratorInit());

        DadudUcbRampTest ramp = new DadudUcbRampTest();
        ExampleCaller rampRun = new ExampleCaller("slopeacc (DadudUcbRampTest): ramp from t = 20, integrated",
                ramp, 1, 0.5);
        for (int k = 0; k < 6; k++) {
            rampRun.call(k, k == 0, 19.0 + 0.5 * k);
        }
        out.printf("gain %s, initial value %s, slope %s%n", ramp.getIntegratorGain(),
                ramp.getIntegratorInit(), ramp.getSlope());

        DadudUcbFirstTest first = new DadudUcbFirstTest();
        ExampleCaller firstRun = new ExampleCaller("lagdiff (DadudUcbFirstTest): previous u0 minus u1",
                first, 1, 1.0);
        firstRun.call(0, true, 0.0, 5.0, 2.0);
        firstRun.call(1, false, 1.0, 7.0, 1.0);
        firstRun.call(2, false, 2.0, 7.0, 7.0);

        ScalerBlock scaler = new ScalerBlock();
        modelHeader("scaler (ScalerBlock): output = gain * input, from the load-time gain");
        double[] scalerInputs = {2.5, -4.0};
        for (int k = 0; k < scalerInputs.length; k++) {
            scaler.setInputSignal(scalerInputs[k]);
            scaler.step();
            modelRow(k, "step", scaler.getInputSignal(), scaler.getOutputSignal(),
                    Double.toString(scaler.getGain()));
        }

        RunsumBlock runsum = new RunsumBlock();
        modelHeader("runsum (RunsumBlock): output = gain * sum of the earlier inputs");
        runsum.init(true);
        modelRow(0, "init", runsum.getInputSignal(), runsum.getOutputSignal(), Double.toString(runsum.getGain()));
        double[] runsumInputs = {2.0, 2.0, -2.0, 0.5};
        for (int k = 0; k < runsumInputs.length; k++) {
            runsum.setInputSignal(runsumInputs[k]);
            runsum.step();
            modelRow(k + 1, "step", runsum.getInputSignal(), runsum.getOutputSignal(),
                    Double.toString(runsum.getGain()));
        }
        runsum.term();

        RecurBlock recur = new RecurBlock();
        modelHeader("recur (RecurBlock): output = input - previous output");
        recur.init(true);
        modelRow(0, "init", 0.0, recur.getOutputSignal(), "-");
        double[] recurInputs = {1.0, 1.0, 1.0, 3.0, 0.5};
        for (int k = 0; k < recurInputs.length; k++) {
            recur.setInputSignal(recurInputs[k]);
            recur.step();
            modelRow(k + 1, "step", recurInputs[k], recur.getOutputSignal(), "-");
        }
        recur.term();
    }
}
