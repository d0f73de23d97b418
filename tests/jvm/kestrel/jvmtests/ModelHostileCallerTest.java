package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertNull;

import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.function.Supplier;
import java.util.stream.Stream;
import kestrel.reference.Reference;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Everything a Java caller can do to a model block, row by row, through the real bridge of each
 * of the three libraries: NaN, infinities, signed zeros and subnormals as input, gain and
 * initGain; init(true) and init(false) in any order with step and term; two objects of a class
 * driven in turn; and objects whose initGain is hidden, static or of another type. Each row is a
 * sequence of calls mirrored on {@link Reference}'s model, and after every call every getter is
 * compared with it: the output as a computed result ({@link Bits#assertResult}), the input and
 * the gain, which the library only stores, to all their bits.
 */
class ModelHostileCallerTest {
    /** Where the bridge finds initGain in an object, and what else the object declares. */
    enum Layout {
        /** The host class itself. */
        PLAIN,
        /** A subclass with a static double initGain: passed over, the inherited one is read. */
        STATIC_BESIDE_INHERITED,
        /** A subclass with a float initGain: passed over, the inherited double is read. */
        FLOAT_BESIDE_INHERITED,
        /** A subclass with its own double initGain, which hides the inherited one. */
        OWN_DOUBLE,
        /** The same, private: access does not matter to the bridge. */
        OWN_PRIVATE_DOUBLE,
        /** Inherited through a generated class in between. */
        TWO_LEVELS_DOWN
    }

    enum Model {
        SCALER(ScalerBlock.class, Reference.Scaler::new),
        RUNSUM(RunsumBlock.class, Reference.Runsum::new),
        RECUR(RecurBlock.class, Reference.Recur::new);

        final Class<? extends ModelBlock> hostClass;
        final Supplier<Reference.Model> reference;

        Model(Class<? extends ModelBlock> hostClass, Supplier<Reference.Model> reference) {
            this.hostClass = hostClass;
            this.reference = reference;
        }

        boolean hasGain() {
            return this != RECUR;
        }
    }

    /** One object of a row, with a way to set the initGain that the bridge reads from it. */
    private static final class Subject {
        final ModelBlock block;
        private final Class<?> owner;

        Subject(Model model, Layout layout) {
            Class<?> base = model.hostClass;
            Class<?> type = switch (layout) {
                case PLAIN -> base;
                case STATIC_BESIDE_INHERITED -> HostSubclasses.define(base,
                        HostSubclasses.Declared.ofStatic("initGain", "D"));
                case FLOAT_BESIDE_INHERITED -> HostSubclasses.define(base,
                        HostSubclasses.Declared.of("initGain", "F"));
                case OWN_DOUBLE -> HostSubclasses.define(base,
                        HostSubclasses.Declared.of("initGain", "D"));
                case OWN_PRIVATE_DOUBLE -> HostSubclasses.define(base,
                        HostSubclasses.Declared.ofPrivate("initGain", "D"));
                case TWO_LEVELS_DOWN -> HostSubclasses.define(HostSubclasses.define(base));
            };
            block = HostSubclasses.create(type, ModelBlock.class);
            boolean hides = layout == Layout.OWN_DOUBLE || layout == Layout.OWN_PRIVATE_DOUBLE;
            owner = hides ? type : base;
            // The field the bridge must not read holds a value no row uses.
            if (model.hasGain() && layout != Layout.PLAIN && layout != Layout.TWO_LEVELS_DOWN) {
                HostSubclasses.set(hides ? base : type, block, "initGain",
                        layout == Layout.FLOAT_BESIDE_INHERITED ? (Object) 99.0f : (Object) 99.0);
            }
        }

        void setInitGain(double value) {
            HostSubclasses.set(owner, block, "initGain", value);
        }
    }

    /** One call of a row: on which of the two objects, what, and with which value. */
    record Op(int object, char kind, double value) {
        @Override
        public String toString() {
            String call = switch (kind) {
                case 'I' -> "init(true)";
                case 'i' -> "init(false)";
                case 'B' -> "init with the int " + (int) value + " as its boolean";
                case 's' -> "step";
                case 't' -> "term";
                case 'u' -> "setInputSignal(" + Bits.describe(value) + ")";
                case 'g' -> "setGain(" + Bits.describe(value) + ")";
                default -> "initGain = " + Bits.describe(value);
            };
            return call + " on object " + object;
        }
    }

    /**
     * Calls written as words: a letter (I init(true), i init(false), B init with an int as its
     * boolean, s step, t term, u setInputSignal, g setGain, G the initGain field), the object 0
     * or 1 if not 0, and
     * {@code =value} where the call takes one. "G1=2.5 I1 u=3 s" sets object 1's initGain,
     * runs init(true) through it, then sets the input and steps through object 0.
     */
    static List<Op> ops(String words) {
        List<Op> ops = new ArrayList<>();
        for (String word : words.trim().split("\\s+")) {
            String[] parts = word.split("=", 2);
            int object = parts[0].length() > 1 ? parts[0].charAt(1) - '0' : 0;
            ops.add(new Op(object, parts[0].charAt(0),
                    parts.length > 1 ? Double.parseDouble(parts[1]) : 0.0));
        }
        return ops;
    }

    private static List<Op> concat(List<Op> first, List<Op> second) {
        List<Op> ops = new ArrayList<>(first);
        ops.addAll(second);
        return ops;
    }

    private void apply(Op op, ModelBlock block, Subject subject, Reference.Model expected) {
        switch (op.kind()) {
            case 'I', 'i' -> {
                boolean firstTime = op.kind() == 'I';
                block.init(firstTime);
                expected.init(firstTime, initGains[op.object()]);
            }
            case 'B' -> {
                // The JNI boolean is the low byte of what the bytecode passed: 256 is false.
                int raw = (int) op.value();
                RAW_INIT.init(block, raw);
                expected.init((raw & 0xff) != 0, initGains[op.object()]);
            }
            case 's' -> {
                block.step();
                expected.step();
            }
            case 't' -> {
                block.term();
                expected.term();
            }
            case 'u' -> {
                block.setInputSignal(op.value());
                expected.inputSignal = op.value();
            }
            case 'g' -> {
                ((GainModelBlock) block).setGain(op.value());
                expected.gain = op.value();
            }
            case 'G' -> {
                subject.setInitGain(op.value());
                initGains[op.object()] = op.value();
            }
            default -> throw new IllegalArgumentException("no call " + op.kind());
        }
    }

    private static final HostSubclasses.RawInit RAW_INIT =
            HostSubclasses.rawInit(ModelBlock.class);

    /** The initGain each object of the running row holds, as the oracle's init reads it. */
    private final double[] initGains = new double[2];

    /** Every getter, read through {@code block}, against the oracle. */
    private static void check(Model model, ModelBlock block, Reference.Model expected,
            String where) {
        Bits.assertResult(expected.outputSignal, block.getOutputSignal(),
                where + ": outputSignal");
        if (!model.hasGain()) return;
        GainModelBlock gainBlock = (GainModelBlock) block;
        Bits.assertBits(Bits.returned(expected.inputSignal), gainBlock.getInputSignal(),
                where + ": inputSignal");
        Bits.assertBits(Bits.returned(expected.gain), gainBlock.getGain(), where + ": gain");
        assertNull(gainBlock.ErrorStatus(), where + ": ErrorStatus");
    }

    /** Brings the library and the oracle to one known state: initGain 1.5, init(true), a step. */
    private static final List<Op> KNOWN_STATE = ops("G=1.5 G1=1.5 I u=0.75 s");

    @ParameterizedTest(name = "{0} {1}: {3}")
    @MethodSource("rows")
    void everyCallEndsAsTheModelDefines(Model model, Layout layout, List<Op> ops, String name) {
        Subject[] subjects = {new Subject(model, layout), new Subject(model, layout)};
        Reference.Model expected = model.reference.get();
        List<Op> all = concat(KNOWN_STATE, ops);
        for (int k = 0; k < all.size(); ++k) {
            Op op = all.get(k);
            if (!model.hasGain() && "gG".indexOf(op.kind()) >= 0) continue;
            apply(op, subjects[op.object()].block, subjects[op.object()], expected);
            // Read through the other object: the model is the library's, not the object's.
            if (k >= KNOWN_STATE.size() - 1) {
                check(model, subjects[1 - op.object()].block, expected, "after " + op);
            }
        }
    }

    // ---- rows ----

    static Stream<Arguments> rows() {
        List<Arguments> rows = new ArrayList<>();
        for (Model model : Model.values()) {
            specialValues(model, rows);
            callOrders(model, rows);
            twoObjects(model, rows);
            rawBooleans(model, rows);
            if (model.hasGain()) fieldLayouts(model, rows);
        }
        return rows.stream();
    }

    private static void add(List<Arguments> rows, Model model, Layout layout, String name,
            List<Op> ops) {
        rows.add(Arguments.of(model, layout, ops, name));
    }

    private static void specialValues(Model model, List<Arguments> rows) {
        for (Map.Entry<String, Double> entry : UcbHostileCallerTest.SPECIAL_VALUES) {
            double v = entry.getValue();
            String name = entry.getKey();
            add(rows, model, Layout.PLAIN, "input " + name, concat(
                    List.of(new Op(0, 'u', v)), ops("s s s1 i s s t s I s")));
            add(rows, model, Layout.PLAIN, "input " + name + " after a finite sum", concat(
                    ops("u=2.5 s s"), concat(List.of(new Op(1, 'u', v)), ops("s u=-1 s s i s"))));
            if (!model.hasGain()) continue;
            add(rows, model, Layout.PLAIN, "gain " + name, concat(ops("u=2 s"),
                    concat(List.of(new Op(0, 'g', v)), ops("s s u=-0.0 s u=0 s i s"))));
            add(rows, model, Layout.PLAIN, "initGain " + name, concat(
                    List.of(new Op(0, 'G', v)), ops("i s u=2 s I u=3 s s i s")));
            add(rows, model, Layout.PLAIN, "initGain " + name + " on the other object", concat(
                    List.of(new Op(1, 'G', v)), ops("I u=3 s I1 s s u=-0.0 s")));
        }
    }

    private static void callOrders(Model model, List<Arguments> rows) {
        for (String words : List.of(
                "t s s",                 // term first, then steps go on
                "u=4 t t s t s",         // term between steps changes nothing
                "u=4 i s s",             // init(false) keeps the input, restarts the state
                "u=4 I s s",             // init(true) clears the input
                "u=4 s i i s",           // init(false) twice
                "u=4 s I I s",           // init(true) twice
                "u=4 s I i s s",         // init(false) right after init(true)
                "u=4 s i I s s",         // init(true) right after init(false)
                "u=4 s s I t s u=1 s",   // term right after init
                "g=3 u=2 s i s g=-1 s",  // a gain set between inits holds across init(false)
                "g=3 u=2 s I s u=2 s",   // and is replaced by initGain at init(true)
                "i i i s s s t t t I I I s s s")) {
            add(rows, model, Layout.PLAIN, words, ops(words));
        }
    }

    /**
     * init(boolean) called from bytecode that passes any int: HotSpot hands the whole int to
     * the native, and the library must read only its low byte, the JNI boolean, whichever
     * compiler built it.
     */
    private static void rawBooleans(Model model, List<Arguments> rows) {
        for (int raw : new int[] {0, 1, 2, 0x80, 0xff, 0x100, 0x101, -0x100, 0x0100_0000, -1,
            Integer.MIN_VALUE}) {
            add(rows, model, Layout.PLAIN, "init with the int " + raw + " as firstTime",
                    ops("G=2.5 u=4 s s B=" + raw + " s u=1 s s"));
        }
    }

    private static void twoObjects(Model model, List<Arguments> rows) {
        for (String words : List.of(
                "G=2.5 G1=-4 I1 u=3 s s1 I s1 s",  // each init(true) takes its own object's gain
                "u=2 s s1 u1=5 s1 s i1 s s1",      // one input, one state, whichever object
                "G1=0.5 I1 u=1 s I s1 u1=1 s1 s",
                "g1=6 u=1 s s1 t1 s")) {
            add(rows, model, Layout.PLAIN, "two objects: " + words, ops(words));
        }
    }

    private static void fieldLayouts(Model model, List<Arguments> rows) {
        for (Layout layout : Layout.values()) {
            if (layout == Layout.PLAIN) continue;
            add(rows, model, layout, "initGain read from the right field",
                    ops("G=2.5 I u=2 s s G=-3 i s I s u=1 s G1=0.25 I1 s"));
        }
    }
}
