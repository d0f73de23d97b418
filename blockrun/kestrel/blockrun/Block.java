package kestrel.blockrun;

import kestrel.blocks.Blocks;
import kestrel.drive.BlockKind;
import kestrel.drive.BlockKinds;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * A block as the runner uses it: its facts from the catalogue ({@link Blocks}), the view that
 * drives it ({@link BlockKind}), and its worked example as a stimulus that extends to any grid.
 */
final class Block {
    final Blocks.Block<?> entry;
    final BlockKind kind;
    final String name;
    final String javaClass;
    final String summary;
    final boolean userCode;
    final List<String> inputs;
    final List<String> outputs;
    final List<String> states;
    /** The parameters --set takes, in the order they are listed to a user. */
    final List<String> parameters;
    /** The worked example's grid: its first time, its sample period and its number of samples. */
    final BigDecimal exampleStart;
    final BigDecimal exampleStep;
    final int exampleSamples;
    /** The worked example's inputs, held from each of its samples to the next and beyond. */
    final Stimulus example;

    private Block(Blocks.Block<?> entry) {
        this.entry = entry;
        this.kind = BlockKinds.of(entry);
        this.name = entry.name();
        this.javaClass = entry.javaClass();
        this.summary = entry.summary();
        this.userCode = entry.isUserCode();
        this.inputs = entry.inputs();
        this.outputs = entry.outputs();
        this.states = entry.states();
        this.parameters = kind.parameterNames();
        this.exampleStart = entry.exampleStart();
        this.exampleStep = entry.exampleStep();
        this.exampleSamples = entry.exampleSamples();
        this.example = (k, sinceStart, u) -> entry.exampleInputs(sinceStart, u);
    }

    /**
     * What to tell the user before a run with these --set values, when they make the block's
     * init compute NaN (the block does as its equations say; the run goes on); else null.
     */
    String initWarning(Map<String, Double> values) {
        return entry.initWarning(values);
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

    static {
        for (Blocks.Block<?> entry : Blocks.all()) {
            BLOCKS.put(entry.name(), new Block(entry));
        }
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
}
