package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;

import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.lang.reflect.Array;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Everything a Java caller can hand a user-code block, row by row, through the real bridge of
 * each of the four libraries: null and short arrays, counts that do not fit, every pairing of
 * init and reset-only flags, NaN, infinities, signed zeros and subnormals in every value the
 * block reads, and objects whose fields are shadowed, static or of another type. Each row is
 * checked against {@link UcbOracle}: the exception and its message, every element of every array
 * bit for bit, every getter, and a probe call afterwards that shows the hidden parameters.
 */
class UcbHostileCallerTest {
    /** One hostile call being put together: the object, its fields and the arguments. */
    static final class Call {
        final UcbBlock block;
        final UcbExchange exchange;
        /** The eight arguments; the exchange's arrays unless a row replaced one. */
        final Object[] arguments;
        UserCodeBlock host;
        UcbBlock.Counts counts;
        /** What the object's fields n, m and p are set to. */
        int n;
        int m;
        int p;
        /** The counts the bridge reads, when a subclass hides the fields that are set. */
        int[] countsRead;
        /** Setter calls made before the call, in order. */
        final List<Map.Entry<String, Double>> settings = new ArrayList<>();

        Call(UcbBlock block) {
            this.block = block;
            UcbBlock.Instance instance = block.create();
            host = instance.host();
            counts = instance.counts();
            n = block.n;
            m = block.m;
            p = block.p;
            // The error code 7 must come back unless the size check fails.
            exchange = block.exchange().flags(7, 0, 0);
            arguments = exchange.arguments();
        }

        Call flags(int initFlag, int resetOnly) {
            exchange.flags(7, initFlag, resetOnly);
            return this;
        }

        Call set(String setter, double value) {
            settings.add(Map.entry(setter, value));
            return this;
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("rows")
    void hostileCallEndsAsTheProtocolDefines(String name, UcbBlock block, Consumer<Call> hostile) {
        UcbOracle oracle = UcbOracle.knownState(block);
        Call call = new Call(block);
        hostile.accept(call);
        for (Map.Entry<String, Double> setting : call.settings) {
            oracle.set(call.host, setting.getKey(), setting.getValue());
        }
        call.counts.set(call.n, call.m, call.p);
        int[] read = call.countsRead != null ? call.countsRead : new int[] {call.n, call.m, call.p};

        Object[] results = UcbOracle.copy(call.arguments);
        RuntimeException rejection = UcbOracle.rejection(block, results);
        if (rejection == null) oracle.call(read[0], read[1], read[2], results);
        Object[] expected = UcbOracle.afterRelease(call.arguments, results);

        RuntimeException thrown = null;
        try {
            UcbExchange.callWith(call.host, call.arguments);
        } catch (RuntimeException e) {
            thrown = e;
        }
        if (rejection == null) {
            assertNull(thrown, "no exception");
        } else {
            assertNotNull(thrown, "expected " + rejection);
            assertEquals(rejection.getClass(), thrown.getClass(), "exception class");
            assertEquals(rejection.getMessage(), thrown.getMessage(), "exception message");
        }
        UcbOracle.assertArguments(expected, call.arguments);
        oracle.assertParameters(call.host);
        oracle.probe();
    }

    static Stream<Arguments> rows() {
        return Arrays.stream(UcbBlock.values()).flatMap(b -> Stream.of(nullArrays(b),
                shortArrays(b), aliasedArrays(b), counts(b), flags(b), specialValues(b),
                fields(b)).flatMap(s -> s));
    }

    private static Arguments row(String name, UcbBlock block, Consumer<Call> hostile) {
        return Arguments.of(block + " " + name, block, hostile);
    }

    // ---- arrays ----

    /** An init call, so that a block that ran would show it in states, outputs and parameters. */
    static Stream<Arguments> nullArrays(UcbBlock block) {
        return IntStream.range(0, 8).mapToObj(i -> row("null " + UcbExchange.NAMES.get(i), block,
                c -> {
                    c.flags(1, 0);
                    c.arguments[i] = null;
                }));
    }

    static Stream<Arguments> shortArrays(UcbBlock block) {
        return IntStream.range(0, 8)
                .filter(i -> block.minimumLength(i) > 0)
                .mapToObj(i -> row(UcbExchange.NAMES.get(i) + " one short", block, c -> {
                    c.flags(1, 0);
                    int length = block.minimumLength(i) - 1;
                    Object full = c.arguments[i];
                    c.arguments[i] = full instanceof int[] ints ? Arrays.copyOf(ints, length)
                            : Arrays.copyOf((double[]) full, length);
                }));
    }

    /**
     * One array passed for two parameters of its type, wherever it is long enough for both.
     * The block works on a copy per parameter, so the call runs as with two arrays, and the
     * parameter later in order decides what the array holds afterwards.
     */
    static Stream<Arguments> aliasedArrays(UcbBlock block) {
        List<Arguments> rows = new ArrayList<>();
        Object[] arrays = block.exchange().arguments();
        for (int from = 0; from < 8; ++from) {
            for (int to = 0; to < 8; ++to) {
                boolean sameType = arrays[from].getClass() == arrays[to].getClass();
                if (from == to || !sameType || Array.getLength(arrays[from])
                        < block.minimumLength(to)) {
                    continue;
                }
                final int source = from;
                final int target = to;
                rows.add(row(UcbExchange.NAMES.get(from) + " passed as " + UcbExchange.NAMES.get(to)
                        + " too", block, c -> {
                            c.flags(1, 0);
                            c.arguments[target] = c.arguments[source];
                        }));
            }
        }
        return rows.stream();
    }

    // ---- counts ----

    private static final int[] BAD_COUNTS = {0, -1, Integer.MIN_VALUE, Integer.MAX_VALUE};

    /** Each of n, m, p in turn; on an init call too, which must not reset the parameters. */
    static Stream<Arguments> counts(UcbBlock block) {
        List<Arguments> rows = new ArrayList<>();
        for (String field : List.of("n", "m", "p")) {
            for (int value : BAD_COUNTS) {
                for (int initFlag : new int[] {1, 0}) {
                    rows.add(row(field + " = " + value + ", init flag " + initFlag, block, c -> {
                        c.flags(initFlag, 0);
                        switch (field) {
                            case "n" -> c.n = value;
                            case "m" -> c.m = value;
                            default -> c.p = value;
                        }
                    }));
                }
            }
        }
        return rows.stream();
    }

    // ---- flags ----

    private static final int[] FLAGS = {Integer.MIN_VALUE, -1, 0, 1, 2, Integer.MAX_VALUE};

    static Stream<Arguments> flags(UcbBlock block) {
        return Arrays.stream(FLAGS).boxed().flatMap(initFlag -> Arrays.stream(FLAGS)
                .mapToObj(resetOnly -> row("intInfo[1] = " + initFlag + ", intInfo[3] = "
                        + resetOnly, block, c -> c.flags(initFlag, resetOnly))));
    }

    // ---- values ----

    /** Values at the edges of binary64, each with the name a failing row shows. */
    static final List<Map.Entry<String, Double>> SPECIAL_VALUES = List.of(
            Map.entry("NaN 0x7ff800000badcafe", Double.longBitsToDouble(0x7ff8_0000_0bad_cafeL)),
            Map.entry("-NaN", Double.longBitsToDouble(0xfff8_0000_0000_0000L)),
            Map.entry("signalling NaN 0x7ff0000000000001",
                    Double.longBitsToDouble(0x7ff0_0000_0000_0001L)),
            Map.entry("+inf", Double.POSITIVE_INFINITY),
            Map.entry("-inf", Double.NEGATIVE_INFINITY),
            Map.entry("-0.0", -0.0),
            Map.entry("smallest subnormal", Double.MIN_VALUE),
            Map.entry("-smallest subnormal", -Double.MIN_VALUE),
            Map.entry("largest subnormal", Double.longBitsToDouble(0x000f_ffff_ffff_ffffL)),
            Map.entry("largest double", Double.MAX_VALUE));

    /** Where a value can go: an element the block reads, or a setter. */
    private record Slot(String name, int array, int index, String setter) {
        void put(Call call, double value) {
            if (setter != null) {
                call.set(setter, value);
            } else {
                ((double[]) call.arguments[array])[index] = value;
            }
        }
    }

    private static List<Slot> slots(UcbBlock block) {
        List<Slot> slots = new ArrayList<>();
        for (int i = 0; i < block.n; ++i) slots.add(new Slot("inputs[" + i + "]", 2, i, null));
        for (int i = 0; i < block.p; ++i) slots.add(new Slot("states[" + i + "]", 3, i, null));
        slots.add(new Slot("time", 1, 0, null));
        slots.add(new Slot("sample period", 1, 1, null));
        for (String setter : UcbOracle.setters(block)) {
            slots.add(new Slot(setter, -1, -1, setter));
        }
        return slots;
    }

    /** Each value in each slot, on an init call, an ordinary call and an init-mode call. */
    static Stream<Arguments> specialValues(UcbBlock block) {
        List<Arguments> rows = new ArrayList<>();
        for (Slot slot : slots(block)) {
            for (Map.Entry<String, Double> value : SPECIAL_VALUES) {
                for (int initFlag : new int[] {1, 0, -1}) {
                    rows.add(row(slot.name() + " = " + value.getKey() + ", init flag " + initFlag,
                            block, c -> {
                                c.flags(initFlag, 0);
                                slot.put(c, value.getValue());
                            }));
                }
            }
        }
        return rows.stream();
    }

    // ---- fields ----

    /**
     * Subclasses of the real host class. The bridge looks the counts up by name and type "I" in
     * the object's class as an instance field: a subclass's own int field hides the inherited
     * one, whatever its access, while a static field or a field of another type with the same
     * name is passed over, and the inherited int field is read.
     */
    static Stream<Arguments> fields(UcbBlock block) {
        Class<?> base = block.create().host().getClass();
        List<Arguments> rows = new ArrayList<>();
        String[] names = {"n", "m", "p"};
        for (int f = 0; f < 3; ++f) {
            final int field = f;
            String name = names[f];
            rows.add(subclassRow(block, base, "own int " + name + " that does not fit",
                    HostSubclasses.Declared.of(name, "I"), 3, field, 3));
            rows.add(subclassRow(block, base, "own private int " + name + " that does not fit",
                    HostSubclasses.Declared.ofPrivate(name, "I"), -1, field, -1));
            rows.add(subclassRow(block, base, "static int " + name + " beside the inherited one",
                    HostSubclasses.Declared.ofStatic(name, "I"), 3, field, null));
            for (String descriptor : List.of("J", "D", "S", "Ljava/lang/Integer;", "[I")) {
                rows.add(subclassRow(block, base, descriptor + " " + name
                        + " beside the inherited int", HostSubclasses.Declared.of(name, descriptor),
                        valueOfType(descriptor), field, null));
            }
            // The inherited field set to a count that does not fit, the subclass's own to one
            // that does: the call runs.
            rows.add(row("own int " + name + " that fits over an inherited one that does not",
                    block, c -> {
                        useSubclass(c, base, HostSubclasses.Declared.of(name, "I"),
                                countOf(block, field));
                        setCount(c, field, 5);
                        c.countsRead = new int[] {block.n, block.m, block.p};
                        c.flags(1, 0);
                    }));
        }
        rows.add(row("all three fields inherited from a generated class in between", block, c -> {
            Class<?> middle = HostSubclasses.define(base);
            Class<?> leaf = HostSubclasses.define(middle);
            c.host = HostSubclasses.create(leaf, UserCodeBlock.class);
            c.counts = baseCounts(c.host, base);
            c.flags(1, 0);
        }));
        return rows.stream();
    }

    /**
     * A row whose object declares {@code declared} with {@code value}; the bridge then reads
     * {@code readValue} for that count, or the inherited field when it is null.
     */
    private static Arguments subclassRow(UcbBlock block, Class<?> base, String name,
            HostSubclasses.Declared declared, Object value, int field, Integer readValue) {
        return row(name, block, c -> {
            useSubclass(c, base, declared, value);
            if (readValue != null) {
                c.countsRead = new int[] {c.n, c.m, c.p};
                c.countsRead[field] = readValue;
            }
            c.flags(1, 0);
        });
    }

    private static void useSubclass(Call call, Class<?> base, HostSubclasses.Declared declared,
            Object value) {
        Class<?> type = HostSubclasses.define(base, declared);
        call.host = HostSubclasses.create(type, UserCodeBlock.class);
        call.counts = baseCounts(call.host, base);
        HostSubclasses.set(type, call.host, declared.name(), value);
    }

    /** Writes the host class's own fields n, m, p, even where a subclass hides them. */
    private static UcbBlock.Counts baseCounts(UserCodeBlock host, Class<?> base) {
        return (n, m, p) -> {
            HostSubclasses.set(base, host, "n", n);
            HostSubclasses.set(base, host, "m", m);
            HostSubclasses.set(base, host, "p", p);
        };
    }

    /** A 3 of the field's type, as reflection stores it. */
    private static Object valueOfType(String descriptor) {
        return switch (descriptor) {
            case "S" -> Short.valueOf((short) 3);
            case "[I" -> new int[] {3};
            default -> Integer.valueOf(3);
        };
    }

    private static int countOf(UcbBlock block, int field) {
        return field == 0 ? block.n : field == 1 ? block.m : block.p;
    }

    private static void setCount(Call call, int field, int value) {
        switch (field) {
            case 0 -> call.n = value;
            case 1 -> call.m = value;
            default -> call.p = value;
        }
    }

    // ---- two objects ----

    /**
     * Two objects of one class driven in turn, each with its own arrays: their states never
     * mix, while the parameters are the library's and so shared, and an init call through
     * either resets them for both.
     */
    @ParameterizedTest
    @EnumSource(UcbBlock.class)
    void twoObjectsDrivenInTurnKeepTheirStatesAndShareTheParameters(UcbBlock block) {
        UcbOracle oracle = UcbOracle.knownState(block);
        UserCodeBlock[] hosts = {block.create().host(), block.create().host()};
        UcbExchange[] exchanges = {block.exchange().init(), block.exchange().init()};
        for (int i = 0; i < block.n; ++i) exchanges[1].inputs[i] = -40.125 + 3 * i;
        for (int i = 0; i < block.p; ++i) exchanges[1].states[i] = 17.5 - i;
        exchanges[1].time(35.5, 0.125);
        List<String> setters = UcbOracle.setters(block);

        for (int k = 0; k < 24; ++k) {
            int which = k % 2;
            UcbExchange exchange = exchanges[which];
            if (k == 9 && !setters.isEmpty()) {
                oracle.set(hosts[0], setters.get(0), 0.75);  // seen by the other object's call
            }
            if (k == 17) exchange.init();  // resets the parameters for both
            for (int i = 0; i < block.n; ++i) exchange.inputs[i] += 0.5;
            exchange.realInfo[0] += exchange.realInfo[1];

            Object[] actual = exchange.arguments();
            Object[] expected = UcbOracle.copy(actual);
            oracle.call(block.n, block.m, block.p, expected);
            UcbExchange.callWith(hosts[which], actual);
            UcbOracle.assertArguments(expected, actual);
            oracle.assertParameters(hosts[1 - which]);
            exchange.feedBack().ordinary();
        }
    }
}
