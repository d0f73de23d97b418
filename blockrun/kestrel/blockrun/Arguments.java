package kestrel.blockrun;

import kestrel.control.ParameterOrder;

import java.util.List;

/**
 * What the command line said, field by field: picocli fills each field through its option's
 * binding ({@link Options}), the default where the option is not given. Nothing here is derived
 * or checked; {@link Plan} does that once.
 */
final class Arguments {
    String block;
    String inputFile;
    String delimiter;
    String timeColumn;
    String comment;
    List<Options.Assignment> map = List.of();
    String outputFile;
    Decimal startTime;
    Decimal stopTime;
    Decimal stepSize;
    String stimulus;
    double amplitude;
    double period;
    List<Options.Assignment> settings = List.of();
    String plot;
    String plotSize;
    Plotter.Style plotStyle;
    String plotWindow;
    String plotSignals;
    String compare;
    double absTol;
    double relTol;
    long ulpTol;
    boolean trace;
    boolean examples;

    // The parameter order, non-finite results, metrics, loops and sweeps.
    ParameterOrder parameterOrder;
    boolean allowNonfinite;
    boolean metrics;
    String metricsFile;
    double settlingBand;
    String controller;
    String plant;
    List<Options.Assignment> controllerSettings = List.of();
    List<Options.Assignment> plantSettings = List.of();
    List<String> sweep = List.of();
    String sweepBest;
    int jobs;
    String shard;
    /** A worker's cases, FROM:TO, given by the process that spreads a sweep over workers. */
    String sweepCases;
    /** The command line as given, which a sweep's workers are started with. */
    List<String> commandLine = List.of();
}
