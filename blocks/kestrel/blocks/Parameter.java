package kestrel.blocks;

import java.util.Locale;
import java.util.function.ObjDoubleConsumer;
import java.util.function.ToDoubleFunction;

/**
 * A parameter of a block: its setter and getter on the host object, bound as method references
 * (or to a double field of the host object), and its values at load and after an init call.
 * The native methods follow the bean names: parameter {@code Kp} has {@code setKp} and
 * {@code getKp}.
 *
 * @param <T> the block's host class
 */
public final class Parameter<T> {
    /** What an init call does to a parameter. */
    enum Init {
        /** sets it to its value after init */
        RESETS,
        /** leaves it as it was */
        KEEPS,
        /** loads it from a field of the host object */
        LOADS_FROM_FIELD
    }

    private final Class<T> host;
    private final String name;
    private final boolean field;
    private final ObjDoubleConsumer<T> setter;
    private final ToDoubleFunction<T> getter;
    private final Init init;
    private final double initValue;
    private final String initFrom;
    private final double loadValue;

    Parameter(Class<T> host, String name, boolean field, ObjDoubleConsumer<T> setter, ToDoubleFunction<T> getter,
            Init init, double initValue, String initFrom, double loadValue) {
        this.host = host;
        this.name = name;
        this.field = field;
        this.setter = setter;
        this.getter = getter;
        this.init = init;
        this.initValue = initValue;
        this.initFrom = initFrom;
        this.loadValue = loadValue;
    }

    /** This parameter, loaded by an init call from the field {@code from}'s value at load. */
    Parameter<T> loadedFrom(Parameter<T> from) {
        return new Parameter<>(host, name, field, setter, getter, init, from.loadValue(), from.name(), loadValue);
    }

    public String name() {
        return name;
    }

    /** Whether the parameter is a double field of the host object rather than library data. */
    public boolean isField() {
        return field;
    }

    public boolean hasSetter() {
        return setter != null;
    }

    public boolean hasGetter() {
        return getter != null;
    }

    /** The native setter's name ("setKp"), "field" for a field of the host object, or null. */
    public String setterName() {
        return setter == null ? null : field ? "field" : "set" + capitalized();
    }

    /** The native getter's name ("getKp"), "field" for a field of the host object, or null. */
    public String getterName() {
        return getter == null ? null : field ? "field" : "get" + capitalized();
    }

    /** The setter's call as a trace shows it: "setKp(2.0)", or "field initGain = 2.0". */
    public String setterCall(double value) {
        return field ? "field " + name + " = " + value : setterName() + "(" + value + ")";
    }

    /** The getter's call as a trace shows it: "getKp()", or "field initGain". */
    public String getterCall() {
        return field ? "field " + name : getterName() + "()";
    }

    private String capitalized() {
        return name.substring(0, 1).toUpperCase(Locale.ROOT) + name.substring(1);
    }

    /** Whether an init call sets the parameter (to {@link #initValue}); else it keeps its value. */
    public boolean resetByInit() {
        return init != Init.KEEPS;
    }

    /**
     * The value after an init call on a fresh host object: the library's default, or the
     * default of the field it is loaded from ({@link #initFrom}). A parameter that no init call
     * sets keeps its value at load.
     */
    public double initValue() {
        return initValue;
    }

    /** The field of the host object that an init call loads this parameter from, or null. */
    public String initFrom() {
        return initFrom;
    }

    /** The value in a fresh process (for a field: its initial value in a new host object). */
    public double loadValue() {
        return loadValue;
    }

    /** Sets the parameter on {@code hostObject}; UnsupportedOperationException if it has no setter. */
    public void set(Object hostObject, double value) {
        if (setter == null) {
            throw new UnsupportedOperationException(this + " has no setter");
        }
        setter.accept(host.cast(hostObject), value);
    }

    /** Reads the parameter from {@code hostObject}; UnsupportedOperationException if it has no getter. */
    public double get(Object hostObject) {
        if (getter == null) {
            throw new UnsupportedOperationException(this + " has no getter");
        }
        return getter.applyAsDouble(host.cast(hostObject));
    }

    @Override
    public String toString() {
        return host.getSimpleName() + "." + name;
    }
}
