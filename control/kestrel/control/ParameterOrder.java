package kestrel.control;

import kestrel.blocks.Block;
import kestrel.blocks.Setting;
import kestrel.drive.Driver;
import kestrel.drive.Trace;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/**
 * When a run's parameter values reach a user-code block, whose init call reloads the defaults.
 * A model block computes no sample in {@code init(true)}, so both orders start it alike: fields
 * before {@code init(true)}, setters after it.
 */
public enum ParameterOrder {
    /**
     * As a host applies them: sample 0 is an init call with the defaults in force, the setters
     * run after it, and the values hold from sample 1 on.
     */
    HOST,
    /**
     * In force from sample 0 on, also for the init branch: a reset-only init call, the setters,
     * and then sample 0 an init call with intInfo[1] = -1, which initialises without reloading
     * the defaults.
     */
    INIT;

    /** The order of that name, {@code host} or {@code init}; IllegalArgumentException for any other. */
    public static ParameterOrder named(String name) {
        for (ParameterOrder order : values()) {
            if (order.label().equals(name)) {
                return order;
            }
        }
        throw new IllegalArgumentException("unknown parameter order '" + name + "': use host or init");
    }

    /** The name the command line uses. */
    public String label() {
        return name().toLowerCase(Locale.ROOT);
    }

    /**
     * A new host object of the block, driven from its first sample with these parameter values
     * in this order. {@code samplePeriod} is a user-code block's {@code realInfo[1]}.
     */
    public Sampler start(Block<?> block, Map<String, Double> settings, double samplePeriod, Trace trace) {
        Catalogue.checkParameters(block, settings.keySet());
        Driver driver = Driver.of(block, trace);
        boolean later = this == HOST && block.isUserCode() && !settings.isEmpty();
        List<Setting> resolved = new ArrayList<>();
        for (Map.Entry<String, Double> setting : settings.entrySet()) {
            resolved.add(new Setting(block.parameter(setting.getKey()), setting.getValue()));
        }
        driver.start(later ? List.of() : resolved, samplePeriod);
        return new Sampler(driver, later ? settings : Map.of(), trace);
    }
}
