package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The host classes declare exactly the natives each library exports, as instance methods, and
 * the fields the libraries read. The libraries' JNI names and prototypes come from these
 * declarations, so a drifted declaration would silently change what the libraries export.
 */
class HostDeclarationsTest {
    private static final String UCB_HOOK = "void ucbHook(int[], double[], double[], double[],"
            + " double[], double[], double[], int[])";

    private static final Set<String> FULL_MODEL = Set.of(
            "void init(boolean)", "void step()", "void term()",
            "void setInputSignal(double)", "double getInputSignal()", "double getOutputSignal()",
            "void setGain(double)", "double getGain()", "java.lang.String ErrorStatus()");

    static Stream<Arguments> natives() {
        return Stream.of(
                Arguments.of(DadudUcbPidBlock.class, Set.of(UCB_HOOK,
                        "void setKp(double)", "void setKi(double)", "void setKd(double)",
                        "double getKp()", "double getKi()", "double getKd()")),
                Arguments.of(DadudUcbIntegratorTest.class, Set.of(UCB_HOOK,
                        "double getIntegratorGain()", "double getIntegratorInit()",
                        "double getSlope()", "void setSlope(double)")),
                Arguments.of(DadudUcbRampTest.class, Set.of(UCB_HOOK,
                        "double getIntegratorGain()", "double getIntegratorInit()",
                        "double getSlope()", "void setStartTime(double)")),
                Arguments.of(DadudUcbFirstTest.class, Set.of(UCB_HOOK)),
                Arguments.of(ScalerBlock.class, FULL_MODEL),
                Arguments.of(RunsumBlock.class, FULL_MODEL),
                Arguments.of(RecurBlock.class, Set.of("void init(boolean)", "void step()",
                        "void term()", "void setInputSignal(double)", "double getOutputSignal()")));
    }

    private static String signature(Method method) {
        return method.getReturnType().getTypeName() + " " + method.getName() + "("
                + Arrays.stream(method.getParameterTypes()).map(Class::getTypeName)
                        .collect(Collectors.joining(", "))
                + ")";
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("natives")
    void declaresExactlyItsNativeInstanceMethods(Class<?> host, Set<String> expected) {
        Set<String> declared = new TreeSet<>();
        for (Method method : host.getDeclaredMethods()) {
            if (!Modifier.isNative(method.getModifiers())) continue;
            assertFalse(Modifier.isStatic(method.getModifiers()), method + " is static");
            declared.add(signature(method));
        }
        assertEquals(new TreeSet<>(expected), declared);
    }

    static Stream<Arguments> fields() {
        return Stream.of(
                Arguments.of(DadudUcbPidBlock.class, "n", int.class),
                Arguments.of(DadudUcbPidBlock.class, "m", int.class),
                Arguments.of(DadudUcbPidBlock.class, "p", int.class),
                Arguments.of(DadudUcbIntegratorTest.class, "n", int.class),
                Arguments.of(DadudUcbIntegratorTest.class, "m", int.class),
                Arguments.of(DadudUcbIntegratorTest.class, "p", int.class),
                Arguments.of(DadudUcbRampTest.class, "n", int.class),
                Arguments.of(DadudUcbRampTest.class, "m", int.class),
                Arguments.of(DadudUcbRampTest.class, "p", int.class),
                Arguments.of(DadudUcbFirstTest.class, "n", int.class),
                Arguments.of(DadudUcbFirstTest.class, "m", int.class),
                Arguments.of(DadudUcbFirstTest.class, "p", int.class),
                Arguments.of(ScalerBlock.class, "initGain", double.class),
                Arguments.of(RunsumBlock.class, "initGain", double.class));
    }

    @ParameterizedTest(name = "{0}.{1}")
    @MethodSource("fields")
    void declaresTheInstanceFieldTheLibraryReads(Class<?> host, String name, Class<?> type)
            throws NoSuchFieldException {
        Field field = host.getDeclaredField(name);
        assertEquals(type, field.getType());
        assertFalse(Modifier.isStatic(field.getModifiers()), field + " is static");
    }
}
