package kestrel.jvmtests;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.util.Locale;
import java.util.function.Supplier;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;

/**
 * The user-code-block host classes, their counts (from the catalogue), and a uniform way to
 * drive them.
 */
enum UcbBlock {
    // The count fields are each class's own, not the interface's: one small setter per class.
    THREETERM(DadudUcbPidBlock::new, (b, n, m, p) -> { b.n = n; b.m = m; b.p = p; }),
    HALFSTEP(DadudUcbIntegratorTest::new, (b, n, m, p) -> { b.n = n; b.m = m; b.p = p; }),
    SLOPEACC(DadudUcbRampTest::new, (b, n, m, p) -> { b.n = n; b.m = m; b.p = p; }),
    LAGDIFF(DadudUcbFirstTest::new, (b, n, m, p) -> { b.n = n; b.m = m; b.p = p; });

    /** Writes the public fields n, m, p of one host object. */
    @FunctionalInterface
    interface Counts {
        void set(int n, int m, int p);
    }

    /** Writes the public fields n, m, p of a host object of class {@code B}. */
    @FunctionalInterface
    private interface CountFields<B> {
        void set(B host, int n, int m, int p);
    }

    /** One host object and its count fields. */
    record Instance(UserCodeBlock host, Counts counts) {
    }

    final int n;
    final int m;
    final int p;
    private final Supplier<Instance> factory;

    <B extends UserCodeBlock> UcbBlock(Supplier<B> create, CountFields<B> fields) {
        Block<?> entry = Blocks.named(name().toLowerCase(Locale.ROOT));
        this.n = entry.inputs().size();
        this.m = entry.outputs().size();
        this.p = entry.states().size();
        factory = () -> {
            B host = create.get();
            return new Instance(host, (nField, mField, pField) ->
                    fields.set(host, nField, mField, pField));
        };
    }

    /**
     * The shortest array that ucbHook accepts at each parameter position: the counts it works
     * on, and none for realParams and intParams, which it never reads.
     */
    int minimumLength(int position) {
        return switch (position) {
            case 0 -> 4;
            case 1 -> 2;
            case 2 -> n;
            case 3, 4 -> p;
            case 5 -> m;
            default -> 0;
        };
    }

    /** A new host object of this block's class. */
    Instance create() {
        return factory.get();
    }

    /** Arrays of the block's own lengths, with inputs and states that give finite results. */
    UcbExchange exchange() {
        UcbExchange exchange = new UcbExchange(n, m, p).time(20.75, 0.25);
        for (int i = 0; i < n; ++i) exchange.inputs[i] = 1.5 + i;
        for (int i = 0; i < p; ++i) exchange.states[i] = -3.25 + i;
        return exchange;
    }
}
