package kestrel.blockrun;

import kestrel.drive.BlockKind;
import kestrel.drive.BlockKinds;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What the runner knows of each of the seven blocks besides what drives it ({@link BlockKind}):
 * a summary for the plot, and its worked example (grid and inputs, extended to any grid).
 */
final class Block {
    final BlockKind kind;
    final String name;
    final String javaClass;
    final String summary;
    final boolean userCode;
    final List<String> inputs;
    final List<String> outputs;
    final List<String> states;
    final List<String> parameters;
    /** The worked example's grid: its first time, its sample period and its number of samples. */
    final BigDecimal exampleStart;
    final BigDecimal exampleStep;
    final int exampleSamples;
    /** The worked example's inputs, held from each of its samples to the next and beyond. */
    final Stimulus example;

    private Block(BlockKind kind, String summary, String exampleStart, String exampleStep, int exampleSamples,
            Stimulus example) {
        this.kind = kind;
        this.name = kind.name();
        this.javaClass = kind.javaClass();
        this.summary = summary;
        this.userCode = kind.userCode();
        this.inputs = kind.inputs();
        this.outputs = kind.outputs();
        this.states = kind.states();
        this.parameters = kind.parameterNames();
        this.exampleStart = new BigDecimal(exampleStart);
        this.exampleStep = new BigDecimal(exampleStep);
        this.exampleSamples = exampleSamples;
        this.example = example;
    }

    /**
     * What to tell the user before a run with these --set values, when they make the block's
     * init compute NaN (the block does as its equations say; the run goes on); else null.
     */
    String initWarning(Map<String, Double> values) {
        Double kd = values.get("Kd");
        if (name.equals("threeterm") && kd != null && kd == 0.0) {
            return "Kd = 0 makes threeterm's init divide by zero, so every output is NaN";
        }
        return null;
    }

    /** time, the inputs, the outputs, and for a user-code block the states that entered each call. */
    List<String> columns() {
        List<String> columns = new ArrayList<>();
        columns.add("time");
        columns.addAll(inputs);
        columns.addAll(outputs);
        columns.addAll(states);
        return columns;
    }

    private static final Map<String, Block> BLOCKS = new LinkedHashMap<>();

    private static void add(Block block) {
        BLOCKS.put(block.name, block);
    }

    static List<String> names() {
        return List.copyOf(BLOCKS.keySet());
    }

    /** Every block, in the order of {@link #names()}. */
    static List<Block> all() {
        return List.copyOf(BLOCKS.values());
    }

    static Block named(String name) {
        Block block = BLOCKS.get(name);
        if (block == null) {
            throw new UsageException("unknown block '" + name + "': use one of " + String.join(", ", names()));
        }
        return block;
    }

    private static double[] times(double... t) {
        return t;
    }

    static {
        add(new Block(BlockKinds.THREETERM, "PID controller", "0", "0.1", 4,
                // u = 1, 1, 1, then 2 from t = 0.3 on
                Stimulus.held(new double[][] {times(0.0, 0.3)}, new double[][] {{1.0, 2.0}})));
        add(new Block(BlockKinds.HALFSTEP, "half-step integrator", "0", "0.5", 4,
                // u = 1, 2, 3, 4 at t = 0, 0.5, 1, 1.5: the ramp 1 + 2 t
                (k, tau, u) -> u[0] = 1.0 + 2.0 * tau));
        add(new Block(BlockKinds.SLOPEACC, "ramp from startTime, integrated", "19", "0.5", 6, (k, tau, u) -> { }));
        add(new Block(BlockKinds.LAGDIFF, "previous u0 minus u1", "0", "1", 3,
                // u0 = 5, 7, 7 and u1 = 2, 1, 7 at t = 0, 1, 2
                Stimulus.held(new double[][] {times(0.0, 1.0), times(0.0, 1.0, 2.0)},
                        new double[][] {{5.0, 7.0}, {2.0, 1.0, 7.0}})));
        add(new Block(BlockKinds.SCALER, "y = gain * u", "0", "1", 2,
                Stimulus.held(new double[][] {times(0.0, 1.0)}, new double[][] {{2.5, -4.0}})));
        add(new Block(BlockKinds.RUNSUM, "y = gain * sum of the earlier u", "0", "1", 4,
                Stimulus.held(new double[][] {times(0.0, 2.0, 3.0)}, new double[][] {{2.0, -2.0, 0.5}})));
        add(new Block(BlockKinds.RECUR, "y = u - previous y", "0", "1", 5,
                Stimulus.held(new double[][] {times(0.0, 3.0, 4.0)}, new double[][] {{1.0, 3.0, 0.5}})));
    }
}
