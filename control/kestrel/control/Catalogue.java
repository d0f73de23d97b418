package kestrel.control;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.Parameter;

/** What this package asks of the block catalogue, in one place. */
final class Catalogue {
    private Catalogue() {
    }

    /** The block of that library name; IllegalArgumentException naming the blocks if there is none. */
    static Block<?> block(String name) {
        return Blocks.named(name);
    }

    /** Whether the block has a parameter of that name that a run may set. */
    static boolean has(Block<?> block, String parameter) {
        Parameter<?> p = block.parameter(parameter);
        return p != null && p.hasSetter();
    }

    /** The names of the parameters a run may set, "Kp, Ki, Kd", or "none". */
    static String parameterNames(Block<?> block) {
        return block.settableParameters().isEmpty() ? "none" : String.join(", ", block.settableParameters());
    }

    /** Refuses, with IllegalArgumentException, a name that is no parameter of the block. */
    static void checkParameters(Block<?> block, Iterable<String> names) {
        for (String name : names) {
            if (!has(block, name)) {
                throw new IllegalArgumentException("unknown parameter '" + name + "' for " + block.name() + ": "
                        + (block.settableParameters().isEmpty() ? "it has none" : "use " + parameterNames(block)));
            }
        }
    }

    /**
     * Stores a parameter's value through the host object's setter (or field), and returns the
     * call as a trace shows it, such as {@code setKp(2.0)}.
     */
    static String store(Block<?> block, Object host, String name, double value) {
        Parameter<?> parameter = block.parameter(name);
        parameter.set(host, value);
        return parameter.setterCall(value);
    }

    /**
     * Puts back the load-time value of every parameter of the block's library that no init call
     * sets (halfstep's slope), so that a case run after others in a process starts from the
     * library as a fresh process has it. Everything else that a library keeps is set again by the
     * start of every run: the parameters an init call loads, a model's signals and state.
     */
    static void restoreLoadValues(Block<?> block) {
        Object host = null;
        for (Parameter<?> parameter : block.parameters()) {
            if (parameter.hasSetter() && !parameter.isField() && !parameter.resetByInit()) {
                if (host == null) {
                    host = block.create();
                }
                parameter.set(host, parameter.loadValue());
            }
        }
    }
}
