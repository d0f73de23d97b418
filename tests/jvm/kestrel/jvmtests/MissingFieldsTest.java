package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Java objects that lack a field the libraries read. Runs against stand-ins of the host classes
 * that carry the real names and natives but declare no fields; the subclasses below add them one
 * at a time, so a lookup fails at each of n, m and p in turn. A failed lookup must end the call
 * with the JVM's NoSuchFieldError and leave everything as it was.
 */
class MissingFieldsTest {
    static class OnlyN extends DadudUcbPidBlock {
        public int n = 1;
    }

    static class NAndM extends DadudUcbPidBlock {
        public int n = 1;
        public int m = 1;
    }

    static class LongP extends NAndM {
        public long p = 2;
    }

    static class DoubleP extends NAndM {
        public double p = 2;
    }

    static class StaticP extends NAndM {
        public static int p = 2;
    }

    static class DoubleN extends DadudUcbPidBlock {
        public double n = 1;
        public int m = 1;
        public int p = 2;
    }

    /** All three fields as the block wants them: the stand-in itself works. */
    static class AllFields extends NAndM {
        public int p = 2;
    }

    /** The JVM names the field in its message, with or without the class and descriptor. */
    private static void assertNamesField(NoSuchFieldError error, String field, String descriptor) {
        String message = error.getMessage();
        assertTrue(message != null && (message.equals(field)
                || message.endsWith("." + field + " " + descriptor)),
                () -> "expected the lookup of " + field + " to fail, got: " + message);
    }

    /** Kp moved away from its default by a working object, to show whether an init reset ran. */
    private static void initialiseWithKp5() {
        AllFields block = new AllFields();
        UcbExchange call = new UcbExchange(1, 1, 2).init().period(0.1).inputs(1.0);
        call.call(block);
        assertEquals(0, call.intInfo[0]);
        block.setKp(5.0);
    }

    static Stream<Arguments> incompleteObjects() {
        return Stream.of(
                Arguments.of("no fields", (Supplier<DadudUcbPidBlock>) DadudUcbPidBlock::new, "n"),
                Arguments.of("only n", (Supplier<DadudUcbPidBlock>) OnlyN::new, "m"),
                Arguments.of("n and m", (Supplier<DadudUcbPidBlock>) NAndM::new, "p"),
                Arguments.of("long p", (Supplier<DadudUcbPidBlock>) LongP::new, "p"),
                Arguments.of("double p", (Supplier<DadudUcbPidBlock>) DoubleP::new, "p"),
                Arguments.of("static p", (Supplier<DadudUcbPidBlock>) StaticP::new, "p"),
                Arguments.of("double n", (Supplier<DadudUcbPidBlock>) DoubleN::new, "n"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("incompleteObjects")
    void missingCountFieldThrowsNoSuchFieldErrorAndChangesNothing(String name,
            Supplier<DadudUcbPidBlock> create, String missing) {
        initialiseWithKp5();
        DadudUcbPidBlock block = create.get();
        UcbExchange call = new UcbExchange(1, 1, 2).flags(7, 1, 0).period(0.1).inputs(1.0)
                .states(4.0, 5.0);
        UcbExchange before = call.copy();

        NoSuchFieldError error =
                assertThrows(NoSuchFieldError.class, () -> call.call(block));
        assertNamesField(error, missing, "I");
        call.assertUnchangedSince(before);
        assertBits(5.0, block.getKp(), "Kp: the init call did not reach the block");
    }

    @Test
    void standInWithAllFieldsWorks() {
        UcbExchange call = new UcbExchange(1, 1, 2).init().period(0.1).inputs(1.0).states(4.0, 5.0);
        call.call(new AllFields());
        assertEquals(0, call.intInfo[0]);
        assertBits(1000.0, call.outputs[0], "output");
        assertBits(new double[] {10.0, -0.1}, call.states, "states afterwards");
    }

    @Test
    void fieldsAreLookedUpBeforeTheArraysAreChecked() {
        OnlyN block = new OnlyN();
        NoSuchFieldError error = assertThrows(NoSuchFieldError.class,
                () -> block.ucbHook(null, null, null, null, null, null, null, null));
        assertNamesField(error, "m", "I");
    }

    // ---- model blocks without initGain ----

    static class ScalerWithInitGain extends ScalerBlock {
        public double initGain = 2.5;
    }

    static class ScalerWithFloatInitGain extends ScalerBlock {
        public float initGain = 2.5f;
    }

    static class RunsumWithInitGain extends RunsumBlock {
        public double initGain = 2.5;
    }

    /** init(true) on an object without initGain: NoSuchFieldError, signals cleared, gain kept. */
    private static void assertInitTrueWithoutInitGain(GainModelBlock block, double gain) {
        NoSuchFieldError error = assertThrows(NoSuchFieldError.class, () -> block.init(true));
        assertNamesField(error, "initGain", "D");
        assertBits(0.0, block.getInputSignal(), "inputSignal");
        assertBits(0.0, block.getOutputSignal(), "outputSignal");
        assertBits(gain, block.getGain(), "gain unchanged");
        assertNull(block.ErrorStatus());
    }

    @Test
    void scalerInitTrueWithoutInitGainClearsSignalsAndKeepsTheGain() {
        for (Supplier<ScalerBlock> create : List.<Supplier<ScalerBlock>>of(
                ScalerBlock::new, ScalerWithFloatInitGain::new)) {
            ScalerBlock block = create.get();
            block.setGain(3.0);
            block.setInputSignal(2.0);
            block.step();
            assertBits(6.0, block.getOutputSignal(), "output before init");

            assertInitTrueWithoutInitGain(block, 3.0);
        }
    }

    @Test
    void scalerInitFalseReadsNoField() {
        ScalerBlock block = new ScalerBlock();
        block.setGain(3.0);
        block.setInputSignal(2.0);
        block.step();
        block.init(false);
        assertBits(3.0, block.getGain(), "gain");
        assertBits(2.0, block.getInputSignal(), "inputSignal");
        assertBits(6.0, block.getOutputSignal(), "outputSignal");
    }

    @Test
    void runsumInitTrueWithoutInitGainClearsSumAndSignalsAndKeepsTheGain() {
        RunsumBlock block = new RunsumBlock();
        block.setGain(3.0);
        block.init(false);
        block.setInputSignal(2.0);
        block.step();
        block.step();
        assertBits(6.0, block.getOutputSignal(), "output before init");

        assertInitTrueWithoutInitGain(block, 3.0);

        block.step();
        assertBits(0.0, block.getOutputSignal(), "the sum was cleared");
        block.setInputSignal(1.0);
        block.step();
        block.step();
        assertBits(3.0, block.getOutputSignal(), "3.0 x 1.0");
    }

    @Test
    void standInsWithInitGainWork() {
        ScalerBlock scaler = new ScalerWithInitGain();
        scaler.setGain(3.0);
        scaler.init(true);
        assertBits(2.5, scaler.getGain(), "scaler gain");

        RunsumBlock runsum = new RunsumWithInitGain();
        runsum.setGain(3.0);
        runsum.init(true);
        assertBits(2.5, runsum.getGain(), "runsum gain");
    }

    // ---- every block, every kind of field the lookup cannot use ----

    /** A user-code block's stand-in and the counts the block wants. */
    record StandIn(String block, Class<? extends UserCodeBlock> type, int[] counts) {
        /** Every user-code block of the catalogue. */
        static List<StandIn> all() {
            return StandIns.USER_CODE.stream().map(b -> new StandIn(b.block(),
                    standIn(b.hostClass()).asSubclass(UserCodeBlock.class), new int[] {b.n(), b.m(), b.p()})).toList();
        }

        @Override
        public String toString() {
            return block;
        }
    }

    /** The stand-in of that host class, not yet initialised: its library is loaded by the first object. */
    private static Class<?> standIn(String hostClass) {
        try {
            return Class.forName("Kestrel.SequentialDataProcessing." + hostClass, false,
                    MissingFieldsTest.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            throw new AssertionError("no stand-in " + hostClass + " in tests/jvm-variants", e);
        }
    }

    private static final String[] COUNT_FIELDS = {"n", "m", "p"};
    private static final List<String> OTHER_TYPES =
            List.of("J", "D", "F", "S", "B", "C", "Z", "Ljava/lang/Integer;", "[I");

    /** A value of the field's type; where it is a number, the one the block wants. */
    private static Object valueOfType(String descriptor, int count) {
        return switch (descriptor) {
            case "I", "Ljava/lang/Integer;" -> count;
            case "J" -> (long) count;
            case "D" -> (double) count;
            case "F" -> (float) count;
            case "S" -> (short) count;
            case "B" -> (byte) count;
            case "C" -> (char) count;
            case "Z" -> count != 0;
            case "[I" -> new int[] {count};
            default -> throw new IllegalArgumentException(descriptor);
        };
    }

    /**
     * An object whose classes, from the stand-in down, declare {@code levels} in turn, every
     * field holding the value the block wants.
     */
    private static UserCodeBlock objectDeclaring(StandIn standIn,
            List<List<HostSubclasses.Declared>> levels) {
        List<Class<?>> classes = new ArrayList<>();
        Class<?> type = standIn.type;
        for (List<HostSubclasses.Declared> level : levels) {
            type = HostSubclasses.define(type, level.toArray(HostSubclasses.Declared[]::new));
            classes.add(type);
        }
        UserCodeBlock block = HostSubclasses.create(type, UserCodeBlock.class);
        for (int i = 0; i < levels.size(); ++i) {
            for (HostSubclasses.Declared field : levels.get(i)) {
                int count = standIn.counts[Arrays.asList(COUNT_FIELDS).indexOf(field.name())];
                HostSubclasses.set(classes.get(i), block, field.name(),
                        valueOfType(field.descriptor(), count));
            }
        }
        return block;
    }

    private static List<HostSubclasses.Declared> intFields(String... names) {
        return Arrays.stream(names).map(name -> HostSubclasses.Declared.of(name, "I")).toList();
    }

    /** The three int fields, with the one at {@code replaced} declared as {@code declared}. */
    private static List<HostSubclasses.Declared> withOne(int replaced,
            HostSubclasses.Declared declared) {
        List<HostSubclasses.Declared> fields = new ArrayList<>(intFields(COUNT_FIELDS));
        fields.set(replaced, declared);
        return fields;
    }

    /**
     * Field layouts, each with the field whose lookup fails, or null where the call runs.
     * GetFieldID finds only instance fields: HotSpot passes a static field with the right
     * name and type over and raises NoSuchFieldError unless a superclass has an instance field.
     */
    static Stream<Arguments> fieldLayouts() {
        List<Arguments> rows = new ArrayList<>();
        for (StandIn standIn : StandIn.all()) {
            rows.add(Arguments.of(standIn, "no fields", List.of(), "n"));
            rows.add(Arguments.of(standIn, "only n", List.of(intFields("n")), "m"));
            rows.add(Arguments.of(standIn, "n and m", List.of(intFields("n", "m")), "p"));
            for (int f = 0; f < 3; ++f) {
                String name = COUNT_FIELDS[f];
                rows.add(Arguments.of(standIn, "static int " + name,
                        List.of(withOne(f, HostSubclasses.Declared.ofStatic(name, "I"))), name));
                rows.add(Arguments.of(standIn, "static int " + name + " in a superclass",
                        List.of(List.of(HostSubclasses.Declared.ofStatic(name, "I")),
                                intFields(Arrays.stream(COUNT_FIELDS)
                                        .filter(other -> !other.equals(name))
                                        .toArray(String[]::new))),
                        name));
                for (String descriptor : OTHER_TYPES) {
                    rows.add(Arguments.of(standIn, descriptor + " " + name,
                            List.of(withOne(f, HostSubclasses.Declared.of(name, descriptor))),
                            name));
                }
            }
            rows.add(Arguments.of(standIn, "all three int", List.of(intFields(COUNT_FIELDS)),
                    null));
            rows.add(Arguments.of(standIn, "all three private int",
                    List.of(Arrays.stream(COUNT_FIELDS)
                            .map(name -> HostSubclasses.Declared.ofPrivate(name, "I")).toList()),
                    null));
            rows.add(Arguments.of(standIn, "int fields inherited, statics of the same name below",
                    List.of(intFields(COUNT_FIELDS), Arrays.stream(COUNT_FIELDS)
                            .map(name -> HostSubclasses.Declared.ofStatic(name, "I")).toList()),
                    null));
            rows.add(Arguments.of(standIn, "one field in each of three classes",
                    List.of(intFields("p"), intFields("n"), intFields("m")), null));
        }
        return rows.stream();
    }

    @ParameterizedTest(name = "{0} {1}")
    @MethodSource("fieldLayouts")
    void countFieldsAreFoundAsInstanceIntFieldsOnly(StandIn standIn, String name,
            List<List<HostSubclasses.Declared>> levels, String missing) {
        UserCodeBlock block = objectDeclaring(standIn, levels);
        int[] counts = standIn.counts;
        UcbExchange call = new UcbExchange(counts[0], counts[1], counts[2]).flags(7, 1, 0)
                .time(21.0, 0.25);
        Arrays.fill(call.inputs, 1.5);
        Arrays.fill(call.states, -3.25);
        UcbExchange before = call.copy();

        if (missing != null) {
            NoSuchFieldError error = assertThrows(NoSuchFieldError.class, () -> call.call(block));
            assertNamesField(error, missing, "I");
            call.assertUnchangedSince(before);
        } else {
            call.call(block);
            assertEquals(7, call.intInfo[0], "the error code passed through: the block ran");
            assertNotEquals(Double.doubleToRawLongBits(UcbExchange.UNTOUCHED),
                    Double.doubleToRawLongBits(call.outputs[0]), "output written");
        }
    }

    /** initGain declared in ways the lookup (instance, "D") cannot use, or can. */
    static Stream<Arguments> initGainLayouts() {
        List<Arguments> rows = new ArrayList<>();
        for (String hostClass : StandIns.LOADING_MODELS) {
            Class<?> model = standIn(hostClass);
            rows.add(Arguments.of(model, "static double",
                    List.of(List.of(HostSubclasses.Declared.ofStatic("initGain", "D"))), false));
            rows.add(Arguments.of(model, "static double in a superclass",
                    List.of(List.of(HostSubclasses.Declared.ofStatic("initGain", "D")),
                            List.of()), false));
            for (String descriptor : List.of("F", "J", "I", "Ljava/lang/Double;", "[D")) {
                rows.add(Arguments.of(model, descriptor, List.of(List.of(
                        HostSubclasses.Declared.of("initGain", descriptor))), false));
            }
            rows.add(Arguments.of(model, "private double",
                    List.of(List.of(HostSubclasses.Declared.ofPrivate("initGain", "D"))), true));
            rows.add(Arguments.of(model, "double in a superclass, static double below",
                    List.of(List.of(HostSubclasses.Declared.of("initGain", "D")),
                            List.of(HostSubclasses.Declared.ofStatic("initGain", "D"))), true));
        }
        return rows.stream();
    }

    @ParameterizedTest(name = "{0} initGain {1}")
    @MethodSource("initGainLayouts")
    void initGainIsFoundAsAnInstanceDoubleFieldOnly(Class<?> model, String name,
            List<List<HostSubclasses.Declared>> levels, boolean found) {
        Class<?> type = model;
        for (List<HostSubclasses.Declared> level : levels) {
            type = HostSubclasses.define(type, level.toArray(HostSubclasses.Declared[]::new));
        }
        GainModelBlock block = HostSubclasses.create(type, GainModelBlock.class);
        // Every instance field named initGain holds 2.5, or as near as its type comes; a static
        // double holds -9.0, which must never become the gain.
        for (Class<?> c = type; c != model; c = c.getSuperclass()) {
            for (Field field : c.getDeclaredFields()) {
                Class<?> fieldType = field.getType();
                Object value = Modifier.isStatic(field.getModifiers()) ? -9.0
                        : fieldType == double.class || fieldType == Double.class ? 2.5
                        : fieldType == float.class ? 2.5f : fieldType == long.class ? 2L
                        : fieldType == int.class ? 2 : new double[] {2.5};
                HostSubclasses.set(c, block, field.getName(), value);
            }
        }
        block.setGain(3.0);
        block.setInputSignal(2.0);
        block.step();
        if (found) {
            block.init(true);
            assertBits(2.5, block.getGain(), "gain from initGain");
            assertBits(0.0, block.getInputSignal(), "inputSignal");
            assertBits(0.0, block.getOutputSignal(), "outputSignal");
        } else {
            assertInitTrueWithoutInitGain(block, 3.0);
        }
        assertNull(block.ErrorStatus());
    }
}
