package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import Kestrel.SequentialDataProcessing.GainModelBlock;
import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.Parameter;

import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * The catalogue against the host classes and the real libraries, in a JVM of its own so that
 * each library is first used here: the counts of the host class, every parameter's value at
 * load and after an init call, each setter and getter, and the worked example's outputs and
 * next states, bit for bit. A wrong number in the catalogue (kestrel.blocks.Blocks) fails here,
 * not as a wrong default in blockrun, a plot or a test that trusts the catalogue.
 */
class CatalogueTest {
    @TestFactory
    Stream<DynamicTest> everyBlockIsAsTheCatalogueSays() {
        return Blocks.all().stream().map(block -> DynamicTest.dynamicTest(block.name(), () -> check(block)));
    }

    private static <T> void check(Block<T> block) throws ReflectiveOperationException {
        Class<T> host = block.hostClass();
        assertEquals(block.className(), host.getName(), "host class");
        T object = block.create();
        for (Parameter<T> parameter : block.parameters()) {
            if (parameter.hasGetter()) {
                assertBits(parameter.loadValue(), parameter.get(object), parameter + " at load");
            }
        }
        if (block.isUserCode()) {
            assertTrue(object instanceof UserCodeBlock, block + " is a user-code block");
            assertEquals(block.inputs().size(), host.getField("n").getInt(object), block + ": n");
            assertEquals(block.outputs().size(), host.getField("m").getInt(object), block + ": m");
            assertEquals(block.states().size(), host.getField("p").getInt(object), block + ": p");
            runUserCode(block, (UserCodeBlock) object);
        } else {
            assertTrue(object instanceof ModelBlock, block + " is a model block");
            assertEquals(List.of(), block.states(), block + " has no states");
            assertEquals(block.parameter("gain") != null, object instanceof GainModelBlock, block + ": gain");
            runModel(block, (ModelBlock) object);
        }
        // The example began with an init call: a parameter that it resets holds its value after
        // init, one that it keeps still holds its value at load.
        for (Parameter<T> parameter : block.parameters()) {
            if (parameter.hasGetter()) {
                double expected = parameter.resetByInit() ? parameter.initValue() : parameter.loadValue();
                assertBits(expected, parameter.get(object), parameter + " after init");
            }
        }
        // The names a trace and the fuzz targets' exports give the setters and getters are the
        // host class's native methods.
        for (Parameter<T> parameter : block.parameters()) {
            if (parameter.hasSetter() && !parameter.isField()) {
                assertNative(host.getMethod(parameter.setterName(), double.class), parameter + "'s setter");
            }
            if (parameter.hasGetter() && !parameter.isField()) {
                assertNative(host.getMethod(parameter.getterName()), parameter + "'s getter");
            }
            if (parameter.isField()) {
                assertEquals(double.class, host.getField(parameter.name()).getType(), parameter + " is a double field");
            }
        }
        // Each setter reaches what its getter reads.
        for (Parameter<T> parameter : block.parameters()) {
            if (parameter.hasSetter() && parameter.hasGetter()) {
                parameter.set(object, -0.375);
                assertBits(-0.375, parameter.get(object), parameter + " after its setter");
            }
        }
    }

    /** The worked example's times, on its decimal grid. */
    private static List<BigDecimal> times(Block<?> block) {
        List<BigDecimal> times = new ArrayList<>();
        for (int k = 0; k < block.exampleSamples(); k++) {
            times.add(block.exampleStart().add(block.exampleStep().multiply(BigDecimal.valueOf(k))));
        }
        return times;
    }

    private static void runUserCode(Block<?> block, UserCodeBlock object) {
        int[] intInfo = new int[4];
        double[] realInfo = {0.0, block.exampleStep().doubleValue()};
        double[] inputs = new double[block.inputs().size()];
        double[] states = new double[block.states().size()];
        double[] nextStates = new double[states.length];
        double[] outputs = new double[block.outputs().size()];
        List<BigDecimal> times = times(block);
        for (int k = 0; k < times.size(); k++) {
            intInfo[0] = 0;
            intInfo[1] = k == 0 ? 1 : 0;
            realInfo[0] = times.get(k).doubleValue();
            block.exampleInputs(times.get(k).subtract(block.exampleStart()).doubleValue(), inputs);
            object.ucbHook(intInfo, realInfo, inputs, states, nextStates, outputs, new double[0], new int[0]);
            assertEquals(0, intInfo[0], block + " sample " + k + ": error code");
            expect(block, k, outputs, nextStates);
            System.arraycopy(nextStates, 0, states, 0, states.length);
        }
    }

    private static void runModel(Block<?> block, ModelBlock object) {
        object.init(true);
        double[] inputs = new double[1];
        List<BigDecimal> times = times(block);
        for (int k = 0; k < times.size(); k++) {
            block.exampleInputs(times.get(k).subtract(block.exampleStart()).doubleValue(), inputs);
            object.setInputSignal(inputs[0]);
            object.step();
            expect(block, k, new double[] {object.getOutputSignal()}, new double[0]);
        }
    }

    private static void expect(Block<?> block, int k, double[] outputs, double[] nextStates) {
        for (int i = 0; i < outputs.length; i++) {
            double[] expected = block.expectedOutputs(i);
            if (expected != null) {
                assertBits(expected[k], outputs[i], block + " sample " + k + ": " + block.outputs().get(i));
            }
        }
        for (int i = 0; i < nextStates.length; i++) {
            double[] expected = block.expectedNextStates(i);
            if (expected != null) {
                assertBits(expected[k], nextStates[i], block + " sample " + k + ": next " + block.states().get(i));
            }
        }
    }

    private static void assertNative(Method method, String what) {
        assertTrue(Modifier.isNative(method.getModifiers()), what + " " + method.getName() + " is native");
    }

    private static void assertBits(double expected, double actual, String what) {
        assertEquals(Double.doubleToRawLongBits(expected), Double.doubleToRawLongBits(actual),
                what + ": expected " + expected + ", got " + actual);
    }
}
