package kestrel.drive;

import java.util.List;
import java.util.function.ObjDoubleConsumer;
import java.util.function.ToDoubleFunction;

/**
 * What a driver needs to know of a block: its family, its signals, how to make its host object,
 * which parameters a run may set and how, and which getters describe it after a run.
 */
public interface BlockKind {
    /** The library's name, such as {@code threeterm}. */
    String name();

    /** The simple name of the host class, such as {@code DadudUcbPidBlock}. */
    String javaClass();

    /** True for a user-code block (one ucbHook per sample), false for a model block. */
    boolean userCode();

    List<String> inputs();

    List<String> outputs();

    /** The states a user-code block's caller holds; none for a model block. */
    List<String> states();

    /** A new host object; its class loads the library. */
    Object create();

    /** The parameters a run may set, in the order they are listed to a user. */
    List<Parameter> parameters();

    /** The values that describe the block after a run, in the order they are shown. */
    List<Reading> readings();

    /** The parameter of that name, or null. */
    default Parameter parameter(String name) {
        for (Parameter parameter : parameters()) {
            if (parameter.name().equals(name)) {
                return parameter;
            }
        }
        return null;
    }

    default List<String> parameterNames() {
        return parameters().stream().map(Parameter::name).toList();
    }

    /** How a parameter reaches the block. */
    enum Stage {
        /**
         * A native setter. A user-code block's init call reloads the defaults, so its setters go
         * after a reset-only init call; a model's setters go after {@code init(true)}, which
         * would overwrite them.
         */
        SETTER,
        /** A field of the host object that {@code init(true)} loads, so it is stored before it. */
        FIELD
    }

    /**
     * A parameter a run may set: its name, the Java member that stores it ({@code setKp} or the
     * field {@code initGain}), its value after an init call, and how it is stored.
     */
    record Parameter(String name, String member, Stage stage, double afterInit, ObjDoubleConsumer<Object> store) {
    }

    /**
     * One value that describes the block: a label, the parameter it shows, and the getter that
     * reads it as a trace names it ("getKp()"), or none when the library has no getter for it:
     * then the driver shows the value it set, else what {@code read} gives, the parameter's value
     * after init.
     */
    record Reading(String label, String parameter, String getter, ToDoubleFunction<Object> read) {
    }
}
