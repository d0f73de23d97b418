package kestrel.blocks;

import java.util.Objects;

/**
 * A value for one of a block's parameters, its name already resolved to the catalogue's
 * {@link Parameter}, so that whoever applies it calls the setter without looking anything up.
 */
public record Setting(Parameter<?> parameter, double value) {
    public Setting {
        Objects.requireNonNull(parameter, "parameter");
        if (!parameter.hasSetter()) {
            throw new IllegalArgumentException(parameter + " has no setter");
        }
    }

    /** Calls the setter on {@code host} with the value. */
    public void applyTo(Object host) {
        parameter.set(host, value);
    }

    /** The call as a trace shows it: "setKp(2.0)", or "field initGain = 2.0". */
    public String setterCall() {
        return parameter.setterCall(value);
    }
}
