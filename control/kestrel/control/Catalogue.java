package kestrel.control;

import kestrel.blocks.Blocks;
import kestrel.drive.BlockKind;
import kestrel.drive.BlockKinds;

/** What this package asks of the block catalogue, in one place. */
final class Catalogue {
    private Catalogue() {
    }

    /** The block of that library name; IllegalArgumentException naming the blocks if there is none. */
    static BlockKind kind(String name) {
        BlockKind kind = BlockKinds.named(name);
        if (kind == null) {
            throw new IllegalArgumentException("unknown block '" + name + "': use "
                    + String.join(", ", BlockKinds.ALL.stream().map(BlockKind::name).toList()));
        }
        return kind;
    }

    /** Whether the block has a parameter of that name that a run may set. */
    static boolean has(BlockKind kind, String parameter) {
        return kind.parameter(parameter) != null;
    }

    /** The names of the parameters a run may set, "Kp, Ki, Kd", or "none". */
    static String parameterNames(BlockKind kind) {
        return kind.parameters().isEmpty() ? "none" : String.join(", ", kind.parameterNames());
    }

    /** Refuses, with IllegalArgumentException, a name that is no parameter of the block. */
    static void checkParameters(BlockKind kind, Iterable<String> names) {
        for (String name : names) {
            if (!has(kind, name)) {
                throw new IllegalArgumentException("unknown parameter '" + name + "' for " + kind.name() + ": "
                        + (kind.parameters().isEmpty() ? "it has none" : "use " + parameterNames(kind)));
            }
        }
    }

    /**
     * Stores a parameter's value through the host object's setter (or field), and returns what
     * a trace calls the member, such as {@code setKp}.
     */
    static String store(BlockKind kind, Object host, String name, double value) {
        BlockKind.Parameter parameter = kind.parameter(name);
        parameter.store().accept(host, value);
        return parameter.member();
    }

    /**
     * Puts back the load-time value of every parameter of the block's library that no init call
     * sets (halfstep's slope), so that a case run after others in a process starts from the
     * library as a fresh process has it. Everything else that a library keeps is set again by the
     * start of every run: the parameters an init call loads, a model's signals and state.
     */
    static void restoreLoadValues(BlockKind kind) {
        for (Blocks.Block<?> block : Blocks.all()) {
            if (block.name().equals(kind.name())) {
                restore(block);
            }
        }
    }

    private static <T> void restore(Blocks.Block<T> block) {
        T host = null;
        for (Blocks.Parameter<T> parameter : block.parameters()) {
            if (parameter.hasSetter() && !parameter.isField() && !parameter.resetByInit()) {
                if (host == null) {
                    host = block.create();
                }
                parameter.set(host, parameter.loadValue());
            }
        }
    }
}
