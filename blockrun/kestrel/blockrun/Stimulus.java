package kestrel.blockrun;

import java.util.List;

/** The inputs of a run without an input file, as functions of the sample and its time. */
interface Stimulus {
    /**
     * Fills {@code inputs} for sample {@code k}, which lies {@code sinceStart} after the first
     * sample of the run.
     */
    void inputs(long k, double sinceStart, double[] inputs);

    /** The shapes that {@code --stimulus} names. */
    List<String> SHAPES = List.of("step", "ramp", "sine");

    /**
     * A shape on the first input; any other input stays 0. {@code step} is 0 at the first sample
     * (the init call) and the amplitude from the second on, so the block's answer to the step
     * shows after its initialisation; {@code ramp} rises by the amplitude per period from 0;
     * {@code sine} is amplitude times sin(2 pi time / period), starting at 0.
     */
    static Stimulus shape(String name, double amplitude, double period) {
        return switch (name) {
            case "step" -> (k, tau, u) -> u[0] = k == 0 ? 0.0 : amplitude;
            case "ramp" -> (k, tau, u) -> u[0] = amplitude * (tau / period);
            case "sine" -> (k, tau, u) -> u[0] = amplitude * Math.sin(2.0 * Math.PI * (tau / period));
            default -> throw new UsageException(Suggestion.unknown("--stimulus '" + name + "'", name, SHAPES));
        };
    }
}
