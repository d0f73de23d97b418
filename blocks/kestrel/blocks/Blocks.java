package kestrel.blocks;

import static kestrel.blocks.ExampleInput.held;
import static kestrel.blocks.ExampleInput.ramp;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;

import java.util.ArrayList;
import java.util.List;

/**
 * The block catalogue: every block, and each one's facts that Java needs, written once and
 * checked by the compiler. A parameter's setter and getter are method references to its host
 * class, so a misspelt one does not compile. The worked examples are the tables of the block
 * pages (docs/NAME.md); jvm.catalogue holds each entry to its library.
 */
public final class Blocks {
    private Blocks() {
    }

    /**
     * The blocks by name, in the order of the build's list of libraries, each with its worked
     * example's grid: its first time and its step, as decimals ("0.1", not 0.1). A block is built
     * when it is first asked for, so that a run links only its own block's methods.
     */
    private enum Entry {
        threeterm("0", "0.1"),
        halfstep("0", "0.5"),
        slopeacc("19", "0.5"),
        lagdiff("0", "1"),
        scaler("0", "1"),
        runsum("0", "1"),
        recur("0", "1");

        private final String exampleStart;
        private final String exampleStep;

        Entry(String exampleStart, String exampleStep) {
            this.exampleStart = exampleStart;
            this.exampleStep = exampleStep;
        }
    }

    private static final Block<?>[] BUILT = new Block<?>[Entry.values().length];

    private static Block<?> block(Entry entry) {
        // A race builds a block twice at worst: a Block's fields are final, so either copy is whole.
        Block<?> block = BUILT[entry.ordinal()];
        if (block == null) {
            block = build(entry);
            BUILT[entry.ordinal()] = block;
        }
        return block;
    }

    private static Block<?> build(Entry entry) {
        String name = entry.name();
        Block.Builder<?> block = switch (entry) {
            case threeterm -> Block.ucb(name, DadudUcbPidBlock.class, DadudUcbPidBlock::new, "PID controller")
                    .equation("y = Kp*u + Ki*(T*u + x1) + (u - T*x0)*Kd/(Tf + T)",
                            "x1' = T*u + x1,  x0' = (Tf*x0 + u)/(Tf + T)   (T the step size, Tf = 0)")
                    .inputs("u").outputs("y").states("x0", "x1")
                    .parameter("Kp", DadudUcbPidBlock::setKp, DadudUcbPidBlock::getKp, 1000.0, 0.0)
                    .parameter("Ki", DadudUcbPidBlock::setKi, DadudUcbPidBlock::getKi, 0.001, 0.0)
                    .parameter("Kd", DadudUcbPidBlock::setKd, DadudUcbPidBlock::getKd, 0.001, 0.0)
                    .parameter("Tf", null, null, 0.0, 0.0)
                    .shows("Kp").shows("Ki").shows("Kd")
                    .exampleInput(held(0, 1, 0.3, 2))
                    .expect(1000.0, 1000.0001, 1000.0002, 2000.0104)
                    .next(10.0, 10.0, 10.0, 20.0)
                    .next(0.0, 0.1, 0.2, 0.4);
            case halfstep -> Block.ucb(name, DadudUcbIntegratorTest.class, DadudUcbIntegratorTest::new, "half-step integrator")
                    .equation("y = g*(0.5*T*u + c),  c' = T*u + c   (g integratorGain, T the step size)",
                            "init: c = x0 - 0.5*T*u, so y(0) = g*x0   (x0 integratorInit)")
                    .inputs("u").outputs("y").states("x")
                    .keptParameter("slope", DadudUcbIntegratorTest::setSlope, DadudUcbIntegratorTest::getSlope, 0.0)
                    .parameter("integratorGain", null, DadudUcbIntegratorTest::getIntegratorGain, 2.0, 0.0)
                    .parameter("integratorInit", null, DadudUcbIntegratorTest::getIntegratorInit, 10.0, 0.0)
                    .shows("integratorGain", "gain").shows("integratorInit", "initial value").shows("slope")
                    .exampleInput(ramp(1, 2))
                    .expect(20.0, 21.5, 24.0, 27.5)
                    .next(10.25, 11.25, 12.75, 14.75);
            case slopeacc -> Block.ucb(name, DadudUcbRampTest.class, DadudUcbRampTest::new, "ramp from startTime, integrated")
                    .equation("r = s*(t - ts) for t >= ts, else 0;  y = g*(0.5*T*r + c),  c' = T*r + c",
                            "(s slope, ts startTime, g integratorGain, init: y(0) = g*x0 with x0 integratorInit)")
                    .outputs("y").states("x")
                    .parameter("startTime", DadudUcbRampTest::setStartTime, null, 20.0, 0.0)
                    .parameter("slope", null, DadudUcbRampTest::getSlope, 2.0, 0.0)
                    .parameter("integratorGain", null, DadudUcbRampTest::getIntegratorGain, 5.0, 0.0)
                    .parameter("integratorInit", null, DadudUcbRampTest::getIntegratorInit, 3.0, 0.0)
                    .shows("integratorGain", "gain").shows("integratorInit", "initial value").shows("slope")
                    .shows("startTime")
                    .expect(15.0, 15.0, 15.0, 16.25, 20.0, 26.25)
                    .next(3.0, 3.0, 3.0, 3.5, 4.5, 6.0);
            case lagdiff -> Block.ucb(name, DadudUcbFirstTest.class, DadudUcbFirstTest::new, "previous u0 minus u1")
                    .equation("y = c - u1,  c' = u0   (c = 99 at the init call)", "so y(k) = u0(k-1) - u1(k)")
                    .inputs("u0", "u1").outputs("y").states("x")
                    .exampleInput(held(0, 5, 1, 7))
                    .exampleInput(held(0, 2, 1, 1, 2, 7))
                    .expect(97.0, 4.0, 0.0)
                    .next(5.0, 7.0, 7.0);
            case scaler -> Block.model(name, ScalerBlock.class, ScalerBlock::new, "y = gain * u")
                    .equation("y = gain*u")
                    .inputs("u").outputs("y")
                    .loadedParameter("gain", ScalerBlock::setGain, ScalerBlock::getGain, "initGain", 1.22)
                    .field("initGain", (b, v) -> b.initGain = v, b -> b.initGain, 1.22)
                    .shows("gain")
                    .exampleInput(held(0, 2.5, 1, -4))
                    .expect(3.05, -4.88);
            case runsum -> Block.model(name, RunsumBlock.class, RunsumBlock::new, "y = gain * sum of the earlier u")
                    .equation("y[k] = gain*x[k],  x[k+1] = u[k] + x[k]   (x = 0 after init)")
                    .inputs("u").outputs("y")
                    .loadedParameter("gain", RunsumBlock::setGain, RunsumBlock::getGain, "initGain", 1.77)
                    .field("initGain", (b, v) -> b.initGain = v, b -> b.initGain, 1.77)
                    .shows("gain")
                    .exampleInput(held(0, 2, 2, -2, 3, 0.5))
                    .expect(0.0, 3.54, 7.08, 3.54);
            case recur -> Block.model(name, RecurBlock.class, RecurBlock::new, "y = u - previous y")
                    .equation("y[k] = u[k] - y[k-1],  y[-1] = 0 after init")
                    .inputs("u").outputs("y")
                    .exampleInput(held(0, 1, 3, 3, 4, 0.5))
                    .expect(1.0, 0.0, 1.0, 2.0, -1.5);
        };
        return block.grid(entry.exampleStart, entry.exampleStep).build();
    }

    /** Every block, in the order of the build's list of libraries. */
    public static List<Block<?>> all() {
        List<Block<?>> all = new ArrayList<>();
        for (Entry entry : Entry.values()) {
            all.add(block(entry));
        }
        return List.copyOf(all);
    }

    /** The blocks' names, in order. */
    public static List<String> names() {
        List<String> names = new ArrayList<>();
        for (Entry entry : Entry.values()) {
            names.add(entry.name());
        }
        return List.copyOf(names);
    }

    /**
     * The block of that name; IllegalArgumentException "unknown block 'x': use one of …" (the
     * names in order) when there is none.
     */
    public static Block<?> named(String name) {
        return block(entry(name));
    }

    /**
     * The worked example's first time of block {@code name}, as {@link Block#exampleStartText}
     * gives it, without building the block.
     */
    public static String exampleStartText(String name) {
        return entry(name).exampleStart;
    }

    private static Entry entry(String name) {
        for (Entry entry : Entry.values()) {
            if (entry.name().equals(name)) {
                return entry;
            }
        }
        throw new IllegalArgumentException("unknown block '" + name + "': use one of "
                + String.join(", ", names()));
    }
}
