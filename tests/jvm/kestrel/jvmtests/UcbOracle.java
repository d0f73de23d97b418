package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.lang.reflect.Array;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.Parameter;
import kestrel.reference.Reference;

/**
 * One user-code-block library as a caller sees it, written again in Java: the exceptions of
 * the bridge for null and short arrays, the size check, the init, reset-only and skip requests,
 * and the library-wide parameters, which it tracks from call to call as the library keeps them.
 * The formulas are {@link Reference}'s. Whatever a caller passes, the library must end every
 * call exactly as this does.
 */
final class UcbOracle {
    final UcbBlock block;
    /** The block's catalogue entry: its parameters, their defaults, setters and getters. */
    private final Block<?> entry;

    /** The block's parameters as the library holds them, in catalogue order. */
    final double[] parameters;

    /**
     * What {@link #knownState} sets each parameter to, away from its default so that a later
     * reset shows; a parameter not named here gets its default plus 1.5.
     */
    private static final Map<String, Double> KNOWN = Map.of(
            "Kp", 5.0, "Ki", -0.25, "Kd", 0.375, "slope", 7.5, "startTime", -10.0);

    private UcbOracle(UcbBlock block) {
        this.block = block;
        this.entry = entry(block);
        parameters = new double[entry.parameters().size()];
        for (int i = 0; i < parameters.length; ++i) parameters[i] = entry.parameters().get(i).loadValue();
    }

    private static Block<?> entry(UcbBlock block) {
        return Blocks.named(block.name().toLowerCase(Locale.ROOT));
    }

    /** The library as it loads, before any call: every parameter at its value at load. */
    static UcbOracle loadTime(UcbBlock block) {
        return new UcbOracle(block);
    }

    /** The setters a block exports, by name, in catalogue order. */
    static List<String> setters(UcbBlock block) {
        List<String> setters = new ArrayList<>();
        for (Parameter<?> parameter : entry(block).parameters()) {
            if (parameter.hasSetter()) setters.add(parameter.setterName());
        }
        return setters;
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
        for (Parameter<?> parameter : oracle.entry.parameters()) {
            if (parameter.hasSetter()) {
                oracle.set(host, parameter.setterName(),
                        KNOWN.getOrDefault(parameter.name(), parameter.initValue() + 1.5));
            }
        }
        return oracle;
    }

    /** An init call: each parameter that it sets back to its default (halfstep's slope it keeps). */
    private void resetParameters() {
        for (int i = 0; i < parameters.length; ++i) {
            Parameter<?> parameter = entry.parameters().get(i);
            if (parameter.resetByInit()) parameters[i] = parameter.initValue();
        }
    }

    /** The parameter {@code name} as the oracle holds it. */
    double parameter(String name) {
        return parameters[entry.parameters().indexOf(entry.parameter(name))];
    }

    /** Calls the setter on {@code host} and stores the value where the library does. */
    void set(UserCodeBlock host, String setter, double value) {
        for (int i = 0; i < parameters.length; ++i) {
            Parameter<?> parameter = entry.parameters().get(i);
            if (setter.equals(parameter.setterName())) {
                store(entry, host, parameter.name(), value);
                parameters[i] = value;
                return;
            }
        }
        throw new IllegalArgumentException(block + " has no " + setter);
    }

    private static void store(Block<?> entry, UserCodeBlock host, String name, double value) {
        entry.set(host, name, value);
    }

    /** The getters a block exports, by name, in the order of {@link #readings}. */
    static List<String> getters(UcbBlock block) {
        List<String> getters = new ArrayList<>();
        for (Parameter<?> parameter : entry(block).parameters()) {
            if (parameter.hasGetter()) getters.add(parameter.getterName());
        }
        return getters;
    }

    /** What the getters return, in the order of {@link #expectedReadings}. */
    double[] readings(UserCodeBlock host) {
        return readings(entry, host);
    }

    private static double[] readings(Block<?> entry, UserCodeBlock host) {
        return entry.parameters().stream().filter(Parameter::hasGetter)
                .mapToDouble(parameter -> parameter.get(host)).toArray();
    }

    /** What the getters must return, as the oracle holds the parameters. */
    double[] expectedReadings() {
        double[] expected = new double[getters(block).size()];
        int j = 0;
        for (int i = 0; i < parameters.length; ++i) {
            if (entry.parameters().get(i).hasGetter()) expected[j++] = parameters[i];
        }
        return expected;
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
        Reference.Step step = Reference.UCB.get(entry.name())
                .call(realInfo[0], realInfo[1], inputs, states, initMode, this::parameter);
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
