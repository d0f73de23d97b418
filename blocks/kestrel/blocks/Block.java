package kestrel.blocks;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.List;
import java.util.function.ObjDoubleConsumer;
import java.util.function.Supplier;
import java.util.function.ToDoubleFunction;

/**
 * One block: its library's name, family, host class, signals, parameters bound to the host
 * class's methods, and its worked example. The one type that blockrun, the drivers, the tests,
 * the examples' generator and the benchmarks take a block as; {@link Blocks} lists them.
 *
 * <p>Naming a host class loads it but runs none of its code: its library is loaded only when
 * {@link #create} makes the first host object.
 *
 * @param <T> its host class
 */
public final class Block<T> {
    /** The calling convention of a block. */
    public enum Family {
        /** A user-code block: one {@code ucbHook} call per sample, the caller holds the states. */
        UCB,
        /** A model block: {@code init}, then {@code setInputSignal}, {@code step}, {@code getOutputSignal}. */
        MODEL
    }

    /**
     * A value that describes a block after a run ("gain = 2.0"): its label and the parameter
     * that holds it, read through the parameter's getter, or, where it has none, known only as
     * the value a run set (else its value after init).
     */
    public record Reading(String label, Parameter<?> parameter) {
    }

    private final String name;
    private final Family family;
    private final Class<T> hostClass;
    private final Supplier<T> constructor;
    private final String summary;
    private final List<String> equation;
    private final List<String> inputs;
    private final List<String> outputs;
    private final List<String> states;
    private final List<Parameter<T>> parameters;
    private final List<Reading> readings;
    private final String exampleStart;
    private final String exampleStep;
    private final List<ExampleInput> exampleInputs;
    private final List<double[]> expectedOutputs;
    private final List<double[]> expectedNextStates;

    private Block(Builder<T> b) {
        name = b.name;
        family = b.family;
        hostClass = b.hostClass;
        constructor = b.constructor;
        summary = b.summary;
        equation = b.equation;
        inputs = b.inputs;
        outputs = b.outputs;
        states = b.states;
        parameters = List.copyOf(b.parameters);
        readings = List.copyOf(b.readings);
        exampleStart = b.exampleStart;
        exampleStep = b.exampleStep;
        exampleInputs = List.copyOf(b.exampleInputs);
        expectedOutputs = List.copyOf(b.expectedOutputs);
        expectedNextStates = List.copyOf(b.expectedNextStates);
        if (equation.isEmpty()) {
            throw new IllegalStateException(name + ": every block needs its equation");
        }
        if (outputs.isEmpty() || exampleStart == null || exampleInputs.size() != inputs.size()
                || expectedOutputs.size() != outputs.size() || expectedNextStates.size() != states.size()) {
            throw new IllegalStateException(name + ": every output and state needs its worked example, "
                    + "and every input its example input");
        }
        for (double[] values : expectedOutputs) {
            checkSamples(values);
        }
        for (double[] values : expectedNextStates) {
            checkSamples(values);
        }
    }

    private void checkSamples(double[] values) {
        if (values.length != expectedOutputs.get(0).length) {
            throw new IllegalStateException(name + ": the worked example's columns differ in length");
        }
    }

    /** A user-code block's entry, to be completed with the builder's steps. */
    static <T> Builder<T> ucb(String name, Class<T> hostClass, Supplier<T> constructor, String summary) {
        return new Builder<>(name, Family.UCB, hostClass, constructor, summary);
    }

    /** A model block's entry, to be completed with the builder's steps. */
    static <T> Builder<T> model(String name, Class<T> hostClass, Supplier<T> constructor, String summary) {
        return new Builder<>(name, Family.MODEL, hostClass, constructor, summary);
    }

    /** The library's name, which is also the block's name. */
    public String name() {
        return name;
    }

    public Family family() {
        return family;
    }

    public boolean isUserCode() {
        return family == Family.UCB;
    }

    /** The host class's name with its package, "Kestrel.SequentialDataProcessing.ScalerBlock". */
    public String className() {
        return hostClass.getName();
    }

    /** The host class's name without its package, "ScalerBlock". */
    public String javaClass() {
        return hostClass.getSimpleName();
    }

    /** One line: what the block computes. */
    public String summary() {
        return summary;
    }

    /** What the block computes per sample, a line or two in plain ASCII, as its page writes it. */
    public List<String> equation() {
        return equation;
    }

    /** The input signals' names, in the order of the inputs array (empty: no input). */
    public List<String> inputs() {
        return inputs;
    }

    public List<String> outputs() {
        return outputs;
    }

    /** The states' names, in the order of the states array (empty for a model block). */
    public List<String> states() {
        return states;
    }

    /** time, the inputs, the outputs, and the states: the columns of a run. */
    public List<String> columns() {
        List<String> columns = new ArrayList<>();
        columns.add("time");
        columns.addAll(inputs);
        columns.addAll(outputs);
        columns.addAll(states);
        return columns;
    }

    /** Every parameter, those without setter or getter too. */
    public List<Parameter<T>> parameters() {
        return parameters;
    }

    /** The parameter of that name, or null. */
    public Parameter<T> parameter(String parameterName) {
        for (Parameter<T> parameter : parameters) {
            if (parameter.name().equals(parameterName)) {
                return parameter;
            }
        }
        return null;
    }

    /** The names of the parameters that can be set (a setter or a field), in their order. */
    public List<String> settableParameters() {
        return parameters.stream().filter(Parameter::hasSetter).map(Parameter::name).toList();
    }

    /** The values that describe the block after a run, in the order they are shown; may be empty. */
    public List<Reading> readings() {
        return readings;
    }

    /** The worked example's first time, as a decimal. */
    public BigDecimal exampleStart() {
        return new BigDecimal(exampleStart);
    }

    /** The worked example's sample period, as a decimal. */
    public BigDecimal exampleStep() {
        return new BigDecimal(exampleStep);
    }

    /**
     * The worked example's first time as the catalogue writes it, "0" or "19", for a reader that
     * does without BigDecimal, whose first use costs a short run dearly.
     */
    public String exampleStartText() {
        return exampleStart;
    }

    /** The worked example's sample period as the catalogue writes it, such as "0.1". */
    public String exampleStepText() {
        return exampleStep;
    }

    /** The worked example's number of samples. */
    public int exampleSamples() {
        return expectedOutputs.get(0).length;
    }

    /** The worked example's input {@code input}, which holds beyond the example's end. */
    public ExampleInput exampleInput(int input) {
        return exampleInputs.get(input);
    }

    /** Fills {@code values} with every input of the worked example at {@code sinceStart}. */
    public void exampleInputs(double sinceStart, double[] values) {
        for (int input = 0; input < values.length; input++) {
            values[input] = exampleInputs.get(input).at(sinceStart);
        }
    }

    /** The worked example's outputs of output {@code output}, one per sample, as its page gives them. */
    public double[] expectedOutputs(int output) {
        return expectedOutputs.get(output).clone();
    }

    /** The worked example's next states of state {@code state}, one per sample. */
    public double[] expectedNextStates(int state) {
        return expectedNextStates.get(state).clone();
    }

    /** A new host object; the first one of a process loads the block's library. */
    public T create() {
        return constructor.get();
    }

    /** The host class. */
    public Class<T> hostClass() {
        return hostClass;
    }

    /** The setting of parameter {@code parameterName}; IllegalArgumentException if it has none or no setter. */
    public Setting setting(String parameterName, double value) {
        return new Setting(require(parameterName), value);
    }

    /** The parameter {@code parameterName} set on {@code host}; IllegalArgumentException if none. */
    public void set(Object host, String parameterName, double value) {
        require(parameterName).set(host, value);
    }

    /** The parameter {@code parameterName} read from {@code host}; IllegalArgumentException if none. */
    public double get(Object host, String parameterName) {
        return require(parameterName).get(host);
    }

    private Parameter<T> require(String parameterName) {
        Parameter<T> parameter = parameter(parameterName);
        if (parameter == null) {
            throw new IllegalArgumentException(name + " has no parameter " + parameterName);
        }
        return parameter;
    }

    @Override
    public String toString() {
        return name;
    }

    /** A block's entry, step by step, as {@link Blocks} writes them. */
    static final class Builder<T> {
        private final String name;
        private final Family family;
        private final Class<T> hostClass;
        private final Supplier<T> constructor;
        private final String summary;
        private List<String> equation = List.of();
        private List<String> inputs = List.of();
        private List<String> outputs = List.of();
        private List<String> states = List.of();
        private final List<Parameter<T>> parameters = new ArrayList<>();
        private final List<Reading> readings = new ArrayList<>();
        private String exampleStart;
        private String exampleStep;
        private final List<ExampleInput> exampleInputs = new ArrayList<>();
        private final List<double[]> expectedOutputs = new ArrayList<>();
        private final List<double[]> expectedNextStates = new ArrayList<>();

        private Builder(String name, Family family, Class<T> hostClass, Supplier<T> constructor, String summary) {
            this.name = name;
            this.family = family;
            this.hostClass = hostClass;
            this.constructor = constructor;
            this.summary = summary;
        }

        /** What the block computes per sample: one line each. */
        Builder<T> equation(String... lines) {
            equation = List.of(lines);
            return this;
        }

        /** The input signals' names, in array order. */
        Builder<T> inputs(String... names) {
            inputs = List.of(names);
            return this;
        }

        Builder<T> outputs(String... names) {
            outputs = List.of(names);
            return this;
        }

        Builder<T> states(String... names) {
            states = List.of(names);
            return this;
        }

        /** A library parameter that an init call sets to {@code afterInit}; a null setter or getter: none. */
        Builder<T> parameter(String parameter, ObjDoubleConsumer<T> setter, ToDoubleFunction<T> getter,
                double afterInit, double atLoad) {
            return add(new Parameter<>(hostClass, parameter, false, setter, getter, Parameter.Init.RESETS,
                    afterInit, null, atLoad));
        }

        /** A library parameter that an init call leaves as it is. */
        Builder<T> keptParameter(String parameter, ObjDoubleConsumer<T> setter, ToDoubleFunction<T> getter,
                double atLoad) {
            return add(new Parameter<>(hostClass, parameter, false, setter, getter, Parameter.Init.KEEPS,
                    atLoad, null, atLoad));
        }

        /**
         * A library parameter that an init call loads from the host object's field {@code field}
         * (a {@link #field} of this block, before or after it), whose value at load is its value
         * after init.
         */
        Builder<T> loadedParameter(String parameter, ObjDoubleConsumer<T> setter, ToDoubleFunction<T> getter,
                String field, double atLoad) {
            return add(new Parameter<>(hostClass, parameter, false, setter, getter, Parameter.Init.LOADS_FROM_FIELD,
                    Double.NaN, field, atLoad));
        }

        /** A double field of the host object, which an init call leaves as it is. */
        Builder<T> field(String field, ObjDoubleConsumer<T> setter, ToDoubleFunction<T> getter, double atLoad) {
            return add(new Parameter<>(hostClass, field, true, setter, getter, Parameter.Init.KEEPS,
                    atLoad, null, atLoad));
        }

        private Builder<T> add(Parameter<T> parameter) {
            if (find(parameter.name()) != null) {
                throw new IllegalStateException(name + "." + parameter.name() + " is there twice");
            }
            parameters.add(parameter);
            return this;
        }

        private Parameter<T> find(String parameter) {
            for (Parameter<T> p : parameters) {
                if (p.name().equals(parameter)) {
                    return p;
                }
            }
            return null;
        }

        /** A value shown after a run, labelled with the parameter's name. */
        Builder<T> shows(String parameter) {
            return shows(parameter, parameter);
        }

        Builder<T> shows(String parameter, String label) {
            Parameter<T> shown = find(parameter);
            if (shown == null) {
                throw new IllegalStateException(name + " has no parameter " + parameter + " to show");
            }
            readings.add(new Reading(label, shown));
            return this;
        }

        /** The worked example's grid: its first time and its step, as decimals ("0.1", not 0.1). */
        Builder<T> grid(String start, String step) {
            exampleStart = start;
            exampleStep = step;
            return this;
        }

        /** The worked example's next input, in array order. */
        Builder<T> exampleInput(ExampleInput input) {
            exampleInputs.add(input);
            return this;
        }

        /** The worked example's next output, in array order: one value per sample. */
        Builder<T> expect(double... values) {
            expectedOutputs.add(values.clone());
            return this;
        }

        /** The worked example's next states of the next state, in array order. */
        Builder<T> next(double... values) {
            expectedNextStates.add(values.clone());
            return this;
        }

        Block<T> build() {
            for (int i = 0; i < parameters.size(); i++) {
                Parameter<T> p = parameters.get(i);
                if (p.initFrom() != null) {
                    Parameter<T> from = find(p.initFrom());
                    if (from == null || !from.isField()) {
                        throw new IllegalStateException(name + "." + p.name() + ": no field " + p.initFrom());
                    }
                    parameters.set(i, p.loadedFrom(from));
                }
            }
            // The readings name the parameters as they are now, loaded ones too.
            for (int i = 0; i < readings.size(); i++) {
                Reading reading = readings.get(i);
                readings.set(i, new Reading(reading.label(), find(reading.parameter().name())));
            }
            return new Block<>(this);
        }
    }
}
