package kestrel.control;

import java.util.List;
import java.util.Map;
import java.util.stream.IntStream;
import kestrel.blocks.Blocks;

/**
 * The sweep of {@link SweepTest}: threeterm around runsum, Kp by Kd in init order (so that the
 * Kd = 0 cases are NaN throughout), and threeterm around recur, whose last output init(true)
 * keeps; 1 000 samples each. As a program it prints the rows of the cases [FROM, TO) of one of
 * them, one per line, so that a case can run in a process of its own.
 */
final class SweepCases {
    static final int SAMPLES = 1000;
    static final double T = 0.01;
    static final double[] TIME = IntStream.range(0, SAMPLES).mapToDouble(k -> k * T).toArray();
    static final double[] STEP = IntStream.range(0, SAMPLES).mapToDouble(k -> k == 0 ? 0 : 1).toArray();
    static final Grid RUNSUM_GRID = Grid.parse(List.of("Kp=0.2:0.6:0.2", "Kd=0:0.002:0.001"));
    static final Grid RECUR_GRID = Grid.parse(List.of("controller.Ki=0:2:0.5"));

    static Grid grid(String plant) {
        return plant.equals("runsum") ? RUNSUM_GRID : RECUR_GRID;
    }

    static Sweep.Case sweep(String plant) {
        return plant.equals("runsum")
                ? Sweep.loop(Blocks.named("threeterm"), Map.of("Ki", 0.5), Blocks.named("runsum"),
                        Map.of("initGain", 2.0), ParameterOrder.INIT, T, TIME, STEP, StepMetrics.DEFAULT_SETTLING_BAND)
                : Sweep.loop(Blocks.named("threeterm"), Map.of("Kp", 0.4, "Kd", 0.0), Blocks.named("recur"),
                        Map.of(), ParameterOrder.HOST, T, TIME, STEP, StepMetrics.DEFAULT_SETTLING_BAND);
    }

    /** Arguments: runsum or recur, FROM, TO. */
    public static void main(String[] args) {
        Sweep.run(grid(args[0]), Long.parseLong(args[1]), Long.parseLong(args[2]), sweep(args[0]),
                outcome -> System.out.println(outcome.row()));
    }
}
