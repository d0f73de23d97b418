package kestrel.drive;

import kestrel.blocks.Blocks;

import java.util.ArrayList;
import java.util.List;

/**
 * The blocks of the catalogue ({@link Blocks}), as drivers see them: a view, so that a block
 * added to the catalogue is driven with nothing written here.
 */
public final class BlockKinds {
    private BlockKinds() {
    }

    private record Kind(Blocks.Block<?> block, List<Parameter> parameters, List<Reading> readings)
            implements BlockKind {
        @Override
        public String name() {
            return block.name();
        }

        @Override
        public String javaClass() {
            return block.javaClass();
        }

        @Override
        public boolean userCode() {
            return block.isUserCode();
        }

        @Override
        public List<String> inputs() {
            return block.inputs();
        }

        @Override
        public List<String> outputs() {
            return block.outputs();
        }

        @Override
        public List<String> states() {
            return block.states();
        }

        @Override
        public Object create() {
            return block.create();
        }
    }

    /** The driver's view of one catalogue block. */
    public static BlockKind of(Blocks.Block<?> block) {
        return view(block);
    }

    private static <T> BlockKind view(Blocks.Block<T> block) {
        Class<T> type = block.hostClass();
        List<BlockKind.Parameter> parameters = new ArrayList<>();
        for (Blocks.Parameter<T> p : block.parameters()) {
            if (p.hasSetter()) {
                boolean field = p.isField();
                parameters.add(new BlockKind.Parameter(p.name(), field ? p.name() : p.setterName(),
                        field ? BlockKind.Stage.FIELD : BlockKind.Stage.SETTER, p.initValue(),
                        (host, value) -> p.set(type.cast(host), value)));
            }
        }
        List<BlockKind.Reading> readings = new ArrayList<>();
        for (Blocks.Reading<T> r : block.readings()) {
            Blocks.Parameter<T> p = r.parameter();
            readings.add(p.hasGetter()
                    ? new BlockKind.Reading(r.label(), p.name(), p.isField() ? "field " + p.name() : p.getterName() + "()",
                            host -> p.get(type.cast(host)))
                    : new BlockKind.Reading(r.label(), p.name(), null, host -> p.initValue()));
        }
        return new Kind(block, List.copyOf(parameters), List.copyOf(readings));
    }

    /** Every block, in catalogue order. */
    public static final List<BlockKind> ALL = Blocks.all().stream().map(BlockKinds::of).toList();

    /** The block of that library name, or null. */
    public static BlockKind named(String name) {
        for (BlockKind kind : ALL) {
            if (kind.name().equals(name)) {
                return kind;
            }
        }
        return null;
    }
}
