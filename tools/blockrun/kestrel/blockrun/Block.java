package kestrel.blockrun;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Function;
import java.util.function.ObjDoubleConsumer;

/**
 * What the runner knows of each of the seven blocks: its signals, the parameters that
 * {@code --set} reaches, its worked example (grid and inputs, extended to any grid), and how to
 * drive it.
 */
final class Block {
    final String name;
    final String javaClass;
    final String summary;
    final boolean userCode;
    final List<String> inputs;
    final List<String> outputs = List.of("y");
    final List<String> states;
    final List<String> parameters;
    /** The worked example's grid: its first time, its sample period and its number of samples. */
    final BigDecimal exampleStart;
    final BigDecimal exampleStep;
    final int exampleSamples;
    /** The worked example's inputs, held from each of its samples to the next and beyond. */
    final Stimulus example;
    private final Function<Trace, Driver> driver;

    private Block(String name, String javaClass, String summary, boolean userCode, List<String> inputs,
            List<String> states, List<String> parameters, String exampleStart, String exampleStep,
            int exampleSamples, Stimulus example, Function<Trace, Driver> driver) {
        this.name = name;
        this.javaClass = javaClass;
        this.summary = summary;
        this.userCode = userCode;
        this.inputs = inputs;
        this.states = states;
        this.parameters = parameters;
        this.exampleStart = new BigDecimal(exampleStart);
        this.exampleStep = new BigDecimal(exampleStep);
        this.exampleSamples = exampleSamples;
        this.example = example;
        this.driver = driver;
    }

    Driver driver(Trace trace) {
        return driver.apply(trace);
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

    /** slopeacc's start time after an init call; the library has no getter for it. */
    static final double SLOPEACC_START_TIME = 20.0;

    private static final Map<String, Block> BLOCKS = new LinkedHashMap<>();

    private static void add(Block block) {
        BLOCKS.put(block.name, block);
    }

    static List<String> names() {
        return List.copyOf(BLOCKS.keySet());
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

    private static final String AFTER = "after the last sample: ";

    static {
        add(new Block("threeterm", "DadudUcbPidBlock", "PID controller", true,
                List.of("u"), List.of("x0", "x1"), List.of("Kp", "Ki", "Kd"), "0", "0.1", 4,
                // u = 1, 1, 1, then 2 from t = 0.3 on
                Stimulus.held(new double[][] {times(0.0, 0.3)}, new double[][] {{1.0, 2.0}}),
                trace -> {
                    var setters = new LinkedHashMap<String, ObjDoubleConsumer<DadudUcbPidBlock>>();
                    setters.put("Kp", DadudUcbPidBlock::setKp);
                    setters.put("Ki", DadudUcbPidBlock::setKi);
                    setters.put("Kd", DadudUcbPidBlock::setKd);
                    return new UcbDriver<>(named("threeterm"), trace, DadudUcbPidBlock::new, setters,
                            d -> "Kp = " + Numbers.format(trace.get(AFTER + "getKp", d.object()::getKp))
                                    + ", Ki = " + Numbers.format(trace.get(AFTER + "getKi", d.object()::getKi))
                                    + ", Kd = " + Numbers.format(trace.get(AFTER + "getKd", d.object()::getKd)));
                }));
        add(new Block("halfstep", "DadudUcbIntegratorTest", "half-step integrator", true,
                List.of("u"), List.of("x"), List.of("slope"), "0", "0.5", 4,
                // u = 1, 2, 3, 4 at t = 0, 0.5, 1, 1.5: the ramp 1 + 2 t
                (k, tau, u) -> u[0] = 1.0 + 2.0 * tau,
                trace -> {
                    var setters = new LinkedHashMap<String, ObjDoubleConsumer<DadudUcbIntegratorTest>>();
                    setters.put("slope", DadudUcbIntegratorTest::setSlope);
                    return new UcbDriver<>(named("halfstep"), trace, DadudUcbIntegratorTest::new, setters,
                            d -> "gain = " + Numbers.format(trace.get(AFTER + "getIntegratorGain", d.object()::getIntegratorGain))
                                    + ", initial value = " + Numbers.format(trace.get(AFTER + "getIntegratorInit", d.object()::getIntegratorInit))
                                    + ", slope = " + Numbers.format(trace.get(AFTER + "getSlope", d.object()::getSlope)));
                }));
        add(new Block("slopeacc", "DadudUcbRampTest", "ramp from startTime, integrated", true,
                List.of(), List.of("x"), List.of("startTime"), "19", "0.5", 6,
                (k, tau, u) -> { },
                trace -> {
                    double[] startTime = {SLOPEACC_START_TIME};
                    var setters = new LinkedHashMap<String, ObjDoubleConsumer<DadudUcbRampTest>>();
                    setters.put("startTime", (block, value) -> {
                        block.setStartTime(value);
                        startTime[0] = value;
                    });
                    return new UcbDriver<>(named("slopeacc"), trace, DadudUcbRampTest::new, setters,
                            d -> "gain = " + Numbers.format(trace.get(AFTER + "getIntegratorGain", d.object()::getIntegratorGain))
                                    + ", initial value = " + Numbers.format(trace.get(AFTER + "getIntegratorInit", d.object()::getIntegratorInit))
                                    + ", slope = " + Numbers.format(trace.get(AFTER + "getSlope", d.object()::getSlope))
                                    + ", startTime = " + Numbers.format(startTime[0]));
                }));
        add(new Block("lagdiff", "DadudUcbFirstTest", "previous u0 minus u1", true,
                List.of("u0", "u1"), List.of("x"), List.of(), "0", "1", 3,
                // u0 = 5, 7, 7 and u1 = 2, 1, 7 at t = 0, 1, 2
                Stimulus.held(new double[][] {times(0.0, 1.0), times(0.0, 1.0, 2.0)},
                        new double[][] {{5.0, 7.0}, {2.0, 1.0, 7.0}}),
                trace -> new UcbDriver<>(named("lagdiff"), trace, DadudUcbFirstTest::new, new LinkedHashMap<>(),
                        d -> "no parameters")));
        add(new Block("scaler", "ScalerBlock", "y = gain * u", false,
                List.of("u"), List.of(), List.of("gain", "initGain"), "0", "1", 2,
                Stimulus.held(new double[][] {times(0.0, 1.0)}, new double[][] {{2.5, -4.0}}),
                trace -> {
                    var fields = new LinkedHashMap<String, ObjDoubleConsumer<ScalerBlock>>();
                    fields.put("initGain", (block, value) -> block.initGain = value);
                    return new ModelDriver<>(named("scaler"), trace, ScalerBlock::new, fields,
                            d -> "gain = " + Numbers.format(trace.get(AFTER + "getGain", d.object()::getGain)));
                }));
        add(new Block("runsum", "RunsumBlock", "y = gain * sum of the earlier u", false,
                List.of("u"), List.of(), List.of("gain", "initGain"), "0", "1", 4,
                Stimulus.held(new double[][] {times(0.0, 2.0, 3.0)}, new double[][] {{2.0, -2.0, 0.5}}),
                trace -> {
                    var fields = new LinkedHashMap<String, ObjDoubleConsumer<RunsumBlock>>();
                    fields.put("initGain", (block, value) -> block.initGain = value);
                    return new ModelDriver<>(named("runsum"), trace, RunsumBlock::new, fields,
                            d -> "gain = " + Numbers.format(trace.get(AFTER + "getGain", d.object()::getGain)));
                }));
        add(new Block("recur", "RecurBlock", "y = u - previous y", false,
                List.of("u"), List.of(), List.of(), "0", "1", 5,
                Stimulus.held(new double[][] {times(0.0, 3.0, 4.0)}, new double[][] {{1.0, 3.0, 0.5}}),
                trace -> new ModelDriver<>(named("recur"), trace, RecurBlock::new, new LinkedHashMap<>(),
                        d -> "no parameters")));
    }
}
