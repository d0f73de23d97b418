package kestrel.drive;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;

import java.util.List;
import java.util.function.ObjDoubleConsumer;
import java.util.function.Supplier;
import java.util.function.ToDoubleFunction;

/** The seven blocks, as drivers see them. */
public final class BlockKinds {
    private BlockKinds() {
    }

    private record Kind(String name, String javaClass, boolean userCode, List<String> inputs, List<String> outputs,
            List<String> states, Supplier<Object> factory, List<Parameter> parameters, List<Reading> readings)
            implements BlockKind {
        @Override
        public Object create() {
            return factory.get();
        }
    }

    private static final List<String> Y = List.of("y");

    /** A setter or field of host class {@code type}, in the untyped form a driver calls. */
    private static <T> BlockKind.Parameter parameter(Class<T> type, String name, String member, BlockKind.Stage stage,
            double afterInit, ObjDoubleConsumer<T> store) {
        return new BlockKind.Parameter(name, member, stage, afterInit, (host, value) -> store.accept(type.cast(host), value));
    }

    private static <T> BlockKind.Parameter setter(Class<T> type, String name, double afterInit, ObjDoubleConsumer<T> store) {
        return parameter(type, name, "set" + Character.toUpperCase(name.charAt(0)) + name.substring(1),
                BlockKind.Stage.SETTER, afterInit, store);
    }

    private static <T> BlockKind.Reading reading(Class<T> type, String label, String getter, ToDoubleFunction<T> read) {
        return new BlockKind.Reading(label, getter, host -> read.applyAsDouble(type.cast(host)));
    }

    public static final BlockKind THREETERM = new Kind("threeterm", "DadudUcbPidBlock", true, List.of("u"), Y,
            List.of("x0", "x1"), DadudUcbPidBlock::new,
            List.of(setter(DadudUcbPidBlock.class, "Kp", 1000.0, DadudUcbPidBlock::setKp),
                    setter(DadudUcbPidBlock.class, "Ki", 0.001, DadudUcbPidBlock::setKi),
                    setter(DadudUcbPidBlock.class, "Kd", 0.001, DadudUcbPidBlock::setKd)),
            List.of(reading(DadudUcbPidBlock.class, "Kp", "getKp", DadudUcbPidBlock::getKp),
                    reading(DadudUcbPidBlock.class, "Ki", "getKi", DadudUcbPidBlock::getKi),
                    reading(DadudUcbPidBlock.class, "Kd", "getKd", DadudUcbPidBlock::getKd)));

    public static final BlockKind HALFSTEP = new Kind("halfstep", "DadudUcbIntegratorTest", true, List.of("u"), Y,
            List.of("x"), DadudUcbIntegratorTest::new,
            // An init call leaves slope as it is: its value after init is the one at load.
            List.of(setter(DadudUcbIntegratorTest.class, "slope", 0.0, DadudUcbIntegratorTest::setSlope)),
            List.of(reading(DadudUcbIntegratorTest.class, "gain", "getIntegratorGain",
                            DadudUcbIntegratorTest::getIntegratorGain),
                    reading(DadudUcbIntegratorTest.class, "initial value", "getIntegratorInit",
                            DadudUcbIntegratorTest::getIntegratorInit),
                    reading(DadudUcbIntegratorTest.class, "slope", "getSlope", DadudUcbIntegratorTest::getSlope)));

    public static final BlockKind SLOPEACC = new Kind("slopeacc", "DadudUcbRampTest", true, List.of(), Y,
            List.of("x"), DadudUcbRampTest::new,
            List.of(setter(DadudUcbRampTest.class, "startTime", 20.0, DadudUcbRampTest::setStartTime)),
            List.of(reading(DadudUcbRampTest.class, "gain", "getIntegratorGain", DadudUcbRampTest::getIntegratorGain),
                    reading(DadudUcbRampTest.class, "initial value", "getIntegratorInit",
                            DadudUcbRampTest::getIntegratorInit),
                    reading(DadudUcbRampTest.class, "slope", "getSlope", DadudUcbRampTest::getSlope),
                    // The library has no getter for its start time: the value set, or the default.
                    new BlockKind.Reading("startTime", null, null)));

    public static final BlockKind LAGDIFF = new Kind("lagdiff", "DadudUcbFirstTest", true, List.of("u0", "u1"), Y,
            List.of("x"), DadudUcbFirstTest::new, List.of(), List.of());

    /** gain, set after init(true), and initGain, the field that init(true) loads into gain. */
    private static <T> List<BlockKind.Parameter> gainParameters(Class<T> type, double initGain,
            ObjDoubleConsumer<T> initGainField) {
        return List.of(parameter(GainModelBlock.class, "gain", "setGain", BlockKind.Stage.SETTER, initGain,
                        GainModelBlock::setGain),
                parameter(type, "initGain", "initGain", BlockKind.Stage.FIELD, initGain, initGainField));
    }

    private static final List<BlockKind.Reading> GAIN =
            List.of(reading(GainModelBlock.class, "gain", "getGain", GainModelBlock::getGain));

    public static final BlockKind SCALER = new Kind("scaler", "ScalerBlock", false, List.of("u"), Y, List.of(),
            ScalerBlock::new, gainParameters(ScalerBlock.class, 1.22, (host, value) -> host.initGain = value), GAIN);

    public static final BlockKind RUNSUM = new Kind("runsum", "RunsumBlock", false, List.of("u"), Y, List.of(),
            RunsumBlock::new, gainParameters(RunsumBlock.class, 1.77, (host, value) -> host.initGain = value), GAIN);

    public static final BlockKind RECUR = new Kind("recur", "RecurBlock", false, List.of("u"), Y, List.of(),
            RecurBlock::new, List.of(), List.of());

    /** Every block, in the order the documentation lists them. */
    public static final List<BlockKind> ALL = List.of(THREETERM, HALFSTEP, SLOPEACC, LAGDIFF, SCALER, RUNSUM, RECUR);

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
