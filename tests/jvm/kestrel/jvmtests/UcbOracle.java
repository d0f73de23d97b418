package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.lang.reflect.Array;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;

/**
 * One user-code-block library as a caller sees it, written again in Java: the exceptions of
 * the bridge for null and short arrays, the size check, the init, reset-only and skip requests,
 * and the library-wide parameters, which it tracks from call to call as the library keeps them.
 * The formulas are {@link Reference}'s. Whatever a caller passes, the library must end every
 * call exactly as this does.
 */
final class UcbOracle {
    final UcbBlock block;

    /**
     * The block's parameters in its own order: threeterm Kp, Ki, Kd; halfstep integratorGain,
     * integratorInit, slope; slopeacc startTime, slope, integratorGain, integratorInit.
     */
    final double[] parameters;

    private UcbOracle(UcbBlock block) {
        this.block = block;
        parameters = switch (block) {
            case THREETERM -> new double[3];
            case HALFSTEP -> new double[3];
            case SLOPEACC -> new double[4];
            case LAGDIFF -> new double[0];
        };
    }

    /** The library as it loads, before any call: every parameter 0.0. */
    static UcbOracle loadTime(UcbBlock block) {
        return new UcbOracle(block);
    }

    /** The setters a block exports, by name. */
    static List<String> setters(UcbBlock block) {
        return switch (block) {
            case THREETERM -> List.of("setKp", "setKi", "setKd");
            case HALFSTEP -> List.of("setSlope");
            case SLOPEACC -> List.of("setStartTime");
            case LAGDIFF -> List.of();
        };
    }

    /**
     * The library brought to a state the oracle knows, through an object of its own: a
     * reset-only init call loads the defaults, then each setter moves its parameter away from
     * its default, so that a later reset shows.
     */
    static UcbOracle knownState(UcbBlock block) {
        UcbOracle oracle = new UcbOracle(block);
        UserCodeBlock host = block.create().host();
        block.exchange().flags(0, 1, 1).call(host);
        oracle.resetParameters();
        switch (block) {
            case THREETERM -> {
                oracle.set(host, "setKp", 5.0);
                oracle.set(host, "setKi", -0.25);
                oracle.set(host, "setKd", 0.375);
            }
            case HALFSTEP -> oracle.set(host, "setSlope", 7.5);
            case SLOPEACC -> oracle.set(host, "setStartTime", -10.0);
            case LAGDIFF -> {
            }
        }
        return oracle;
    }

    private void resetParameters() {
        switch (block) {
            case THREETERM -> {
                parameters[0] = 1000.0;
                parameters[1] = 0.001;
                parameters[2] = 0.001;
            }
            case HALFSTEP -> {  // the slope is neither reset nor used
                parameters[0] = 2.0;
                parameters[1] = 10.0;
            }
            case SLOPEACC -> {
                parameters[0] = 20.0;
                parameters[1] = 2.0;
                parameters[2] = 5.0;
                parameters[3] = 3.0;
            }
            case LAGDIFF -> {
            }
        }
    }

    /** Calls the setter on {@code host} and stores the value where the library does. */
    void set(UserCodeBlock host, String setter, double value) {
        switch (setter) {
            case "setKp" -> { ((DadudUcbPidBlock) host).setKp(value); parameters[0] = value; }
            case "setKi" -> { ((DadudUcbPidBlock) host).setKi(value); parameters[1] = value; }
            case "setKd" -> { ((DadudUcbPidBlock) host).setKd(value); parameters[2] = value; }
            case "setSlope" -> {
                ((DadudUcbIntegratorTest) host).setSlope(value);
                parameters[2] = value;
            }
            case "setStartTime" -> {
                ((DadudUcbRampTest) host).setStartTime(value);
                parameters[0] = value;
            }
            default -> throw new IllegalArgumentException(block + " has no " + setter);
        }
    }

    /** The getters a block exports, by name, in the order of {@link #readings}. */
    static List<String> getters(UcbBlock block) {
        return switch (block) {
            case THREETERM -> List.of("getKp", "getKi", "getKd");
            case HALFSTEP -> List.of("getIntegratorGain", "getIntegratorInit", "getSlope");
            case SLOPEACC -> List.of("getSlope", "getIntegratorGain", "getIntegratorInit");
            case LAGDIFF -> List.of();
        };
    }

    /** What the getters return, in the order of {@link #expectedReadings}. */
    double[] readings(UserCodeBlock host) {
        return switch (block) {
            case THREETERM -> {
                DadudUcbPidBlock b = (DadudUcbPidBlock) host;
                yield new double[] {b.getKp(), b.getKi(), b.getKd()};
            }
            case HALFSTEP -> {
                DadudUcbIntegratorTest b = (DadudUcbIntegratorTest) host;
                yield new double[] {b.getIntegratorGain(), b.getIntegratorInit(), b.getSlope()};
            }
            case SLOPEACC -> {
                DadudUcbRampTest b = (DadudUcbRampTest) host;
                yield new double[] {b.getSlope(), b.getIntegratorGain(), b.getIntegratorInit()};
            }
            case LAGDIFF -> new double[0];
        };
    }

    /** What the getters must return, as the oracle holds the parameters. */
    double[] expectedReadings() {
        return block == UcbBlock.SLOPEACC
                ? new double[] {parameters[1], parameters[2], parameters[3]}
                : parameters.clone();
    }

    /** Every getter of the library, read through {@code host}, returns what the oracle holds. */
    void assertParameters(UserCodeBlock host) {
        Bits.assertBits(Bits.returned(expectedReadings()), readings(host),
                block + " parameters via getters");
    }

    /**
     * The exception that the bridge raises for these eight arguments before it touches any of
     * them, or null: the first null or short array in parameter order.
     */
    static RuntimeException rejection(UcbBlock block, Object[] arguments) {
        for (int i = 0; i < arguments.length; ++i) {
            String name = UcbExchange.NAMES.get(i);
            if (arguments[i] == null) return new NullPointerException(name);
            int length = Array.getLength(arguments[i]);
            int needed = block.minimumLength(i);
            if (length < needed) {
                return new IllegalArgumentException(
                        name + " has length " + length + " but needs at least " + needed);
            }
        }
        return null;
    }

    /**
     * One call that the bridge accepted, applied to {@code arguments} in place: what the
     * library must leave in the caller's arrays when the object's fields read n, m and p.
     */
    void call(int n, int m, int p, Object[] arguments) {
        int[] intInfo = (int[]) arguments[0];
        double[] realInfo = (double[]) arguments[1];
        double[] inputs = (double[]) arguments[2];
        double[] states = (double[]) arguments[3];
        if (n != block.n || m != block.m || p != block.p) {
            intInfo[0] = -2;
            return;
        }
        int initFlag = intInfo[1];
        if (initFlag == 1) {
            resetParameters();
            if (intInfo[3] == 1) return;  // every block has states
        }
        if (initFlag > 1) return;

        boolean initMode = initFlag != 0;
        Reference.Step step = switch (block) {
            case THREETERM -> Reference.threeTerm(inputs[0], realInfo[1], states, initMode,
                    parameters[0], parameters[1], parameters[2]);
            case HALFSTEP -> Reference.halfStep(inputs[0], realInfo[1], states[0], initMode,
                    parameters[0], parameters[1]);
            case SLOPEACC -> Reference.slopeAcc(realInfo[0], realInfo[1], states[0], initMode,
                    parameters[0], parameters[1], parameters[2], parameters[3]);
            case LAGDIFF -> Reference.lagDiff(inputs[0], inputs[1], states[0], initMode);
        };
        ((double[]) arguments[5])[0] = step.output();
        System.arraycopy(step.nextStates(), 0, (double[]) arguments[4], 0, block.p);
        if (initFlag == 1) System.arraycopy(step.states(), 0, states, 0, block.p);
        // intInfo[0]: the error code passes through.
    }

    /** A deep copy of eight arguments; a null stays null. */
    static Object[] copy(Object[] arguments) {
        Object[] copy = new Object[arguments.length];
        for (int i = 0; i < arguments.length; ++i) {
            Object a = arguments[i];
            copy[i] = a instanceof int[] ints ? ints.clone()
                    : a instanceof double[] doubles ? doubles.clone() : a;
        }
        return copy;
    }

    /**
     * What the caller's arrays hold once the bridge has released them, given what each
     * parameter's elements hold at the end of the call ({@code results}, one independent array
     * per parameter). HotSpot hands out a copy of an array for each parameter it is pinned for,
     * and copies every one back whole, in parameter order: where the caller passed one array for
     * two parameters, the later parameter's elements are what it holds afterwards.
     */
    static Object[] afterRelease(Object[] arguments, Object[] results) {
        Map<Object, Object> arrays = new IdentityHashMap<>();
        Object[] expected = new Object[arguments.length];
        for (int i = 0; i < arguments.length; ++i) {
            if (arguments[i] == null) continue;
            expected[i] = arrays.computeIfAbsent(arguments[i],
                    a -> a instanceof int[] ints ? ints.clone() : ((double[]) a).clone());
            System.arraycopy(results[i], 0, expected[i], 0, Array.getLength(results[i]));
        }
        return expected;
    }

    /** Every element of every argument as expected, doubles as results ({@link Bits#sameResult}). */
    static void assertArguments(Object[] expected, Object[] actual) {
        for (int i = 0; i < expected.length; ++i) {
            String name = UcbExchange.NAMES.get(i);
            if (expected[i] instanceof int[] ints) {
                assertArrayEquals(ints, (int[]) actual[i], name);
            } else if (expected[i] instanceof double[] doubles) {
                Bits.assertResult(doubles, (double[]) actual[i], name);
            } else {
                assertEquals(expected[i], actual[i], name);
            }
        }
    }

    /**
     * An ordinary call with fixed values through a fresh object, checked against the oracle:
     * shows the parameters that no getter reaches (slopeacc's start time) and that the library
     * still works.
     */
    void probe() {
        UserCodeBlock host = block.create().host();
        UcbExchange exchange = block.exchange().flags(5, 0, 0);
        Object[] actual = exchange.arguments();
        Object[] expected = copy(actual);
        call(block.n, block.m, block.p, expected);
        UcbExchange.callWith(host, actual);
        assertArguments(expected, actual);
        assertParameters(host);
    }
}
