package kestrel.blockrun;

import kestrel.blocks.Block;
import kestrel.blocks.Parameter;
import kestrel.control.ParameterOrder;

import java.util.Collection;
import java.util.List;

/**
 * The warning for a run whose user-code block, in host order, computes sample 0 with its
 * defaults on an input that is not 0: the answer to that input, such as u = Kp·e with the
 * default Kp, then runs through the rest of the run.
 */
final class SampleZero {
    private SampleZero() {
    }

    /**
     * The warning's text for {@code block} (called {@code who}) given values for {@code given},
     * whose inputs at sample 0 are {@code inputs} (named {@code names}); null when host order does
     * not apply to it or every input is 0 there.
     */
    static String warning(String who, Block<?> block, Collection<String> given, ParameterOrder order,
            List<String> names, double[] inputs, String startAtZero) {
        if (order != ParameterOrder.HOST || !block.isUserCode() || given.isEmpty() || inputs == null) {
            return null;
        }
        int input = 0;
        while (input < inputs.length && inputs[input] == 0.0) {
            input++;
        }
        if (input == inputs.length) {
            return null;
        }
        List<String> defaults = given.stream().map(block::parameter)
                .map(p -> p.name() + "=" + Numbers.format(valueAtSampleZero(p))).toList();
        return "--param-order host: " + who + " computed sample 0 with its defaults " + String.join(", ", defaults)
                + " (the values given apply from sample 1 on), and its input " + names.get(input) + " is "
                + Numbers.format(inputs[input]) + " there; " + startAtZero + ", or use --param-order init";
    }

    /** The value in force for sample 0 in host order: the init call's, or the one it keeps. */
    private static double valueAtSampleZero(Parameter<?> parameter) {
        return parameter.resetByInit() ? parameter.initValue() : parameter.loadValue();
    }
}
