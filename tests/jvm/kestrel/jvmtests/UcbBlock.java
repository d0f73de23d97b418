package kestrel.jvmtests;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;

/** The four user-code-block host classes, their counts, and a uniform way to drive them. */
enum UcbBlock {
    THREETERM(1, 1, 2) {
        @Override
        Instance create() {
            DadudUcbPidBlock block = new DadudUcbPidBlock();
            return new Instance(block::ucbHook, (n, m, p) -> {
                block.n = n;
                block.m = m;
                block.p = p;
            });
        }
    },
    HALFSTEP(1, 1, 1) {
        @Override
        Instance create() {
            DadudUcbIntegratorTest block = new DadudUcbIntegratorTest();
            return new Instance(block::ucbHook, (n, m, p) -> {
                block.n = n;
                block.m = m;
                block.p = p;
            });
        }
    },
    SLOPEACC(0, 1, 1) {
        @Override
        Instance create() {
            DadudUcbRampTest block = new DadudUcbRampTest();
            return new Instance(block::ucbHook, (n, m, p) -> {
                block.n = n;
                block.m = m;
                block.p = p;
            });
        }
    },
    LAGDIFF(2, 1, 1) {
        @Override
        Instance create() {
            DadudUcbFirstTest block = new DadudUcbFirstTest();
            return new Instance(block::ucbHook, (n, m, p) -> {
                block.n = n;
                block.m = m;
                block.p = p;
            });
        }
    };

    /** Writes the public fields n, m, p of one host object. */
    @FunctionalInterface
    interface Counts {
        void set(int n, int m, int p);
    }

    /** One host object: its bound ucbHook and its count fields. */
    record Instance(UcbExchange.Hook hook, Counts counts) {
    }

    final int n;
    final int m;
    final int p;

    UcbBlock(int n, int m, int p) {
        this.n = n;
        this.m = m;
        this.p = p;
    }

    abstract Instance create();

    /** Arrays of the block's own lengths, with inputs and states that give finite results. */
    UcbExchange exchange() {
        UcbExchange exchange = new UcbExchange(n, m, p).time(20.75, 0.25);
        for (int i = 0; i < n; ++i) exchange.inputs[i] = 1.5 + i;
        for (int i = 0; i < p; ++i) exchange.states[i] = -3.25 + i;
        return exchange;
    }
}
