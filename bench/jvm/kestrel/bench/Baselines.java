package kestrel.bench;

import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;

/**
 * Classes whose natives, in the benchmark's own library (floor.cpp), each do one known part of
 * the JNI work of a ucbHook call and nothing else. Each is a host class as the block classes
 * are: it declares the int fields n, m and p itself and its native is called through the
 * host's interface, so that what differs from a block is only what the native does.
 */
final class Baselines {
    private Baselines() {}

    /** Nothing: the cost of calling into native code with eight arrays. */
    static final class EmptyNative implements UserCodeBlock {
        static {
            System.loadLibrary("kestrelbenchfloor");
        }

        public int n = 1;
        public int m = 1;
        public int p = 2;

        @Override
        public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
                double[] nextStates, double[] outputs, double[] realParams, int[] intParams);
    }

    /** GetObjectClass, then GetFieldID and GetIntField for n, m and p. */
    static final class Lookups implements UserCodeBlock {
        static {
            System.loadLibrary("kestrelbenchfloor");
        }

        public int n = 1;
        public int m = 1;
        public int p = 2;

        @Override
        public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
                double[] nextStates, double[] outputs, double[] realParams, int[] intParams);
    }

    /** The lookups, the null checks, and GetArrayLength of each array that must not be empty. */
    static final class CheckedLookups implements UserCodeBlock {
        static {
            System.loadLibrary("kestrelbenchfloor");
        }

        public int n = 1;
        public int m = 1;
        public int p = 2;

        @Override
        public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
                double[] nextStates, double[] outputs, double[] realParams, int[] intParams);
    }

    /**
     * Every JNI operation a ucbHook call must make: the checked lookups and eight pin and
     * release pairs with mode 0. No ucbHook of a block with these counts can cost less.
     */
    static final class Floor implements UserCodeBlock {
        static {
            System.loadLibrary("kestrelbenchfloor");
        }

        public int n;
        public int m;
        public int p;

        Floor(int n, int m, int p) {
            this.n = n;
            this.m = m;
            this.p = p;
        }

        @Override
        public native void ucbHook(int[] intInfo, double[] realInfo, double[] inputs, double[] states,
                double[] nextStates, double[] outputs, double[] realParams, int[] intParams);
    }

    /** Three empty natives with the signatures of a model's sample calls. */
    static final class EmptyModel implements ModelBlock {
        static {
            System.loadLibrary("kestrelbenchfloor");
        }

        @Override
        public void init(boolean firstTime) {}

        @Override
        public native void step();

        @Override
        public void term() {}

        @Override
        public native void setInputSignal(double inputSignal);

        @Override
        public native double getOutputSignal();
    }
}
