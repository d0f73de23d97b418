package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.Parameter;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The host classes declare exactly the natives each library exports, as instance methods, and
 * the fields the libraries read: a user-code block its ucbHook, a model the lifecycle of its
 * bridge's form (the full form for a model with a gain), and each the setters and getters of
 * the catalogue. The libraries' JNI names and prototypes come from these declarations, so a
 * drifted declaration would silently change what the libraries export.
 */
class HostDeclarationsTest {
    private static final String UCB_HOOK = "void ucbHook(int[], double[], double[], double[],"
            + " double[], double[], double[], int[])";

    private static final Set<String> MODEL = Set.of(
            "void init(boolean)", "void step()", "void term()",
            "void setInputSignal(double)", "double getOutputSignal()");

    /** What the bridge's full form, a model with a gain, exports besides its gain's accessors. */
    private static final Set<String> FULL_MODEL = Set.of(
            "double getInputSignal()", "java.lang.String ErrorStatus()");

    static Stream<Arguments> natives() {
        return Blocks.all().stream().map(block -> Arguments.of(block.hostClass(), nativesOf(block)));
    }

    private static Set<String> nativesOf(Block<?> block) {
        Set<String> natives = new TreeSet<>();
        if (block.isUserCode()) {
            natives.add(UCB_HOOK);
        } else {
            natives.addAll(MODEL);
            if (block.parameter("gain") != null) natives.addAll(FULL_MODEL);
        }
        for (Parameter<?> parameter : block.parameters()) {
            if (parameter.isField()) continue;
            if (parameter.hasSetter()) natives.add("void " + parameter.setterName() + "(double)");
            if (parameter.hasGetter()) natives.add("double " + parameter.getterName() + "()");
        }
        return natives;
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
        List<Arguments> fields = new ArrayList<>();
        for (Block<?> block : Blocks.all()) {
            if (block.isUserCode()) {
                for (String count : List.of("n", "m", "p")) fields.add(Arguments.of(block.hostClass(), count, int.class));
            }
            for (Parameter<?> parameter : block.parameters()) {
                if (parameter.isField()) fields.add(Arguments.of(block.hostClass(), parameter.name(), double.class));
            }
        }
        return fields.stream();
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
