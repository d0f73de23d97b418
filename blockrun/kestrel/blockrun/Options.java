package kestrel.blockrun;

import picocli.CommandLine;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Model.OptionSpec;
import picocli.CommandLine.Model.PositionalParamSpec;
import picocli.CommandLine.Model.UsageMessageSpec;
import picocli.CommandLine.ParseResult;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.control.ParameterOrder;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Objects;
import java.util.function.Function;

/**
 * blockrun's command line: its options, its BLOCK parameter and its help, built through picocli's
 * programmatic model, and which options go together. Annotations would have picocli read them by
 * reflection and spin a proxy class per annotation type at every start, which took half of a
 * short run. Each option is bound here, once, to the field of {@link Arguments} that it fills;
 * each static default is written once, as the option's default value, and its description shows
 * it through {@code ${DEFAULT-VALUE}}; what the help says of the blocks comes from the block table.
 */
final class Options {
    final CommandSpec model;
    /** Which options need or exclude which, in the order they are checked. */
    private final List<Rule> rules;

    /**
     * What picocli makes objects with, for a command line such as this, that names no class
     * for it to make. picocli's own default looks for Groovy as its class is initialised, and
     * the class path searched in vain opens every jar on it; this one defers to it only if
     * asked for an object.
     */
    static final CommandLine.IFactory FACTORY = new CommandLine.IFactory() {
        @Override
        public <K> K create(Class<K> type) throws Exception {
            return CommandLine.defaultFactory().create(type);
        }
    };

    /** The command line that fills {@code into}; picocli calls {@code command} once it is parsed. */
    Options(Object command, Arguments into) {
        model = CommandSpec.wrapWithoutInspection(command, FACTORY);
        model.name("blockrun").version("blockrun " + BuildInfo.VERSION);
        model.usageMessage()
                .sortOptions(false)
                .autoWidth(true)
                .abbreviateSynopsis(true)
                .description("Runs a Kestrel block on a signal, one sample at a time, through the block's native"
                        + " library in this JVM, and shows the result as a table, writes it as CSV, plots it or"
                        + " compares it with a reference.");
        // The footer, what the help says of every block, is written only when the help is shown.
        model.usageMessage().sectionMap().put(UsageMessageSpec.SECTION_KEY_FOOTER, help -> {
            model.usageMessage().footer(footer(Blocks.all()));
            return help.footer();
        });

        Binding<String> block = new Binding<>() { void put(String v) { into.block = v; } };
        model.addPositional(PositionalParamSpec.builder()
                .index("0").arity("0..1").paramLabel("BLOCK").type(String.class)
                .completionCandidates(Blocks.names())
                .description(or(Blocks.names()))
                .getter(block).setter(block)
                .build());

        OptionSpec inputFile = add(option("--input-file", "FILE", String.class, null,
                "CSV input: time, then one column per input, other columns ignored ('-' for standard input;"
                        + " FILE.gz is read compressed)")
                .setter(new Binding<String>() { void put(String v) { into.inputFile = v; } }));
        OptionSpec delimiter = add(option("--delimiter", "SEP", String.class, ",",
                "the separator of the CSV files read: ',', ';' or tab (default '${DEFAULT-VALUE}'); with ';'"
                        + " or tab, a decimal comma (1,5) reads as a number")
                .setter(new Binding<String>() { void put(String v) { into.delimiter = v; } }));
        OptionSpec timeColumn = add(option("--time-column", "NAME", String.class, null,
                "the input file's column that holds the time (default: the first, named time, Time, t or"
                        + " time [s])")
                .setter(new Binding<String>() { void put(String v) { into.timeColumn = v; } }));
        OptionSpec comment = add(option("--comment", "CHAR", String.class, "#",
                "skip the lines of the files read that start with CHAR, '' for none (default '${DEFAULT-VALUE}')")
                .setter(new Binding<String>() { void put(String v) { into.comment = v; } }));
        OptionSpec map = add(repeated("--map", "INPUT=COLUMN", new Assignment.Converter("INPUT=COLUMN", "--map u=y"),
                "take the block's INPUT from COLUMN of the input file; repeatable, once per input")
                .setter(new Binding<List<Assignment>>() { void put(List<Assignment> v) { into.map = v; } }));
        add(option("--output-file", "FILE", String.class, null,
                "write the result as CSV ('-' for standard output; FILE.gz is written compressed);"
                        + " without it, a table goes to standard output")
                .setter(new Binding<String>() { void put(String v) { into.outputFile = v; } }));
        OptionSpec startTime = add(option("--start-time", "T", decimal(), null,
                "first time of the grid (default " + exampleStarts() + ", as in its worked example)")
                .setter(new Binding<Decimal>() { void put(Decimal v) { into.startTime = v; } }));
        OptionSpec stopTime = add(option("--stop-time", "T", decimal(), null,
                "last time of the grid (default: as many samples as the worked example)")
                .setter(new Binding<Decimal>() { void put(Decimal v) { into.stopTime = v; } }));
        add(option("--step-size", "T", decimal(), null,
                "sample period, realInfo[1] of the user-code blocks, and the grid's spacing"
                        + " (default: the worked example's; with --input-file, the spacing of its times)")
                .setter(new Binding<Decimal>() { void put(Decimal v) { into.stepSize = v; } }));
        OptionSpec stimulus = add(option("--stimulus", "SHAPE", String.class, null,
                "step, ramp or sine on the first input, the others 0 (default: the inputs of the"
                        + " block's worked example, held beyond it)")
                .completionCandidates(Stimulus.SHAPES)
                .setter(new Binding<String>() { void put(String v) { into.stimulus = v; } }));
        OptionSpec amplitude = add(option("--amplitude", "A", real(), "1",
                "height of the stimulus (default ${DEFAULT-VALUE})")
                .setter(new Binding<Double>() { void put(Double v) { into.amplitude = v; } }));
        OptionSpec period = add(option("--period", "P", real(), "1",
                "period of the sine, time the ramp takes to rise by A (default ${DEFAULT-VALUE})")
                .setter(new Binding<Double>() { void put(Double v) { into.period = v; } }));
        add(repeated("--set", "NAME=VALUE", new Assignment.Converter("NAME=VALUE", "--set Kp=2"),
                "set a parameter from the first sample on; repeatable")
                .setter(new Binding<List<Assignment>>() { void put(List<Assignment> v) { into.settings = v; } }));
        OptionSpec plot = add(option("--plot", "FILE", String.class, null,
                "plot the inputs and outputs into FILE.png or FILE.svg")
                .setter(new Binding<String>() { void put(String v) { into.plot = v; } }));
        OptionSpec plotSize = add(option("--plot-size", "WxH", String.class, Plotter.DEFAULT_SIZE,
                "size of the plot in pixels (default ${DEFAULT-VALUE})")
                .setter(new Binding<String>() { void put(String v) { into.plotSize = v; } }));
        OptionSpec plotStyle = add(option("--plot-style", "STYLE", new StyleConverter(), "steps",
                "steps: each sample held until the next, as the block sees it; lines: samples joined by"
                        + " straight lines (default ${DEFAULT-VALUE})")
                .completionCandidates(StyleConverter.names())
                .setter(new Binding<Plotter.Style>() { void put(Plotter.Style v) { into.plotStyle = v; } }));
        OptionSpec window = add(option("--window", "T0:T1", String.class, null,
                "plot only the times from T0 to T1 (an end left out is the run's)")
                .setter(new Binding<String>() { void put(String v) { into.plotWindow = v; } }));
        OptionSpec signals = add(option("--signals", "NAME,...", String.class, null,
                "plot only these inputs, outputs and states (default: all); " + Plotter.PANEL_RULE)
                .setter(new Binding<String>() { void put(String v) { into.plotSignals = v; } }));
        OptionSpec compare = add(option("--compare", "FILE", String.class, null,
                "compare each output with the same column of this reference CSV; without"
                        + " --output-file, print only the comparison")
                .setter(new Binding<String>() { void put(String v) { into.compare = v; } }));
        OptionSpec absTol = add(option("--abs-tol", "X", real(), "0",
                "absolute tolerance of --compare (default ${DEFAULT-VALUE})")
                .setter(new Binding<Double>() { void put(Double v) { into.absTol = v; } }));
        OptionSpec relTol = add(option("--rel-tol", "X", real(), "0",
                "relative tolerance of --compare, as a part of the reference value (default ${DEFAULT-VALUE})")
                .setter(new Binding<Double>() { void put(Double v) { into.relTol = v; } }));
        OptionSpec ulpTol = add(option("--ulp-tol", "N", ulps(), "0",
                "tolerance of --compare in ULPs (default ${DEFAULT-VALUE})")
                .setter(new Binding<Long>() { void put(Long v) { into.ulpTol = v; } }));
        Control control = new Control(into);
        add(flag("print every native call to standard error", "--trace")
                .setter(new Binding<Boolean>() { void put(Boolean v) { into.trace = v; } }));
        OptionSpec examples = add(flag("run every block through its worked example and print the tables", "--examples")
                .setter(new Binding<Boolean>() { void put(Boolean v) { into.examples = v; } }));
        add(flag("Show this help message and exit.", "-h", "--help").usageHelp(true));
        add(flag("Print version information and exit.", "-V", "--version").versionHelp(true));

        rules = List.of(
                new Alone(examples, "takes no BLOCK and no other option"),
                new Excludes(inputFile, "the file gives the times and the inputs",
                        startTime, stopTime, stimulus, amplitude, period),
                new Needs(List.of(stimulus), amplitude, period),
                new Needs(List.of(plot), plotSize, plotStyle, window, signals),
                new Needs(List.of(compare), absTol, relTol, ulpTol),
                new Needs(List.of(inputFile, compare), delimiter, comment),
                new Needs(List.of(inputFile), map, timeColumn),
                new Needs(List.of(control.metrics, control.metricsFile, control.sweep), control.settlingBand),
                new Needs(List.of(control.sweep), control.sweepBest, control.jobs, control.shard),
                new Excludes(control.sweep, "a sweep writes one row of metrics per case", plot, compare,
                        control.metrics, control.metricsFile));
    }

    /** The options of the parameter order, non-finite results, metrics, loops and sweeps. */
    private final class Control {
        final OptionSpec metrics;
        final OptionSpec metricsFile;
        final OptionSpec settlingBand;
        final OptionSpec sweep;
        final OptionSpec sweepBest;
        final OptionSpec jobs;
        final OptionSpec shard;

        Control(Arguments into) {
            add(option("--param-order", "ORDER", new OrderConverter(), "init",
                    "when the --set values reach a user-code block, whose init call (sample 0) reloads its"
                            + " defaults: init, in force from sample 0 on, the init call included; host, as a"
                            + " host applies them: sample 0 computed with the defaults, the values set after it"
                            + " and in force from sample 1 on (default ${DEFAULT-VALUE})")
                    .completionCandidates(OrderConverter.labels())
                    .setter(new Binding<ParameterOrder>() { void put(ParameterOrder v) { into.parameterOrder = v; } }));
            add(flag("run on where the first samples are NaN or infinite, which otherwise stops the run"
                    + " before it writes anything", "--allow-nonfinite")
                    .setter(new Binding<Boolean>() { void put(Boolean v) { into.allowNonfinite = v; } }));
            metrics = add(flag("print the step response's metrics, one NAME VALUE line each (rise_time,"
                    + " overshoot_percent, peak, peak_time, settling_time, steady_state, steady_state_error, iae,"
                    + " ise, itae), of the first output against the first input; without --output-file, only"
                    + " them", "--metrics")
                    .setter(new Binding<Boolean>() { void put(Boolean v) { into.metrics = v; } }));
            metricsFile = add(option("--metrics-file", "FILE", String.class, null,
                    "write the metrics as CSV, header metric,value")
                    .setter(new Binding<String>() { void put(String v) { into.metricsFile = v; } }));
            settlingBand = add(option("--settling-band", "X", real(), "0.02",
                    "the settling band of the metrics, a part of the step's height (default ${DEFAULT-VALUE})")
                    .setter(new Binding<Double>() { void put(Double v) { into.settlingBand = v; } }));
            add(option("--controller", "BLOCK", String.class, null,
                    "blockrun loop: the controller, a user-code block with one input and one output, fed e = r - y")
                    .setter(new Binding<String>() { void put(String v) { into.controller = v; } }));
            add(option("--plant", "BLOCK", String.class, null,
                    "blockrun loop: the plant, a block with one input and one output, fed the controller's u")
                    .setter(new Binding<String>() { void put(String v) { into.plant = v; } }));
            add(repeated("--controller-set", "NAME=VALUE", new Assignment.Converter("NAME=VALUE",
                    "--controller-set Kp=2"), "blockrun loop: set a parameter of the controller; repeatable")
                    .setter(new Binding<List<Assignment>>() {
                        void put(List<Assignment> v) { into.controllerSettings = v; } }));
            add(repeated("--plant-set", "NAME=VALUE", new Assignment.Converter("NAME=VALUE", "--plant-set gain=0.5"),
                    "blockrun loop: set a parameter of the plant; repeatable")
                    .setter(new Binding<List<Assignment>>() {
                        void put(List<Assignment> v) { into.plantSettings = v; } }));
            sweep = add(OptionSpec.builder("--sweep").paramLabel("NAME=START:STOP:STEP").type(List.class)
                    .auxiliaryTypes(String.class)
                    .description("run every combination of these parameter values and write one CSV row each: the"
                            + " values, then the metrics (last option varying fastest); repeatable; in a loop, NAME is"
                            + " the controller's parameter if it has one, else the plant's, or controller.NAME,"
                            + " plant.NAME")
                    .setter(new Binding<List<String>>() { void put(List<String> v) { into.sweep = v; } }));
            sweepBest = add(option("--sweep-best", "METRIC", String.class, null,
                    "also print the sweep's row with the lowest value of METRIC")
                    .setter(new Binding<String>() { void put(String v) { into.sweepBest = v; } }));
            jobs = add(option("--jobs", "N", Integer.class, null,
                    "worker processes of a sweep (default: the cores available)")
                    .setter(new Binding<Integer>() { void put(Integer v) { into.jobs = v; } }));
            shard = add(option("--shard", "K/N", String.class, null,
                    "run only the K-th of N equal parts of the sweep, under the same header: the parts' rows,"
                            + " joined in order, are the whole sweep's")
                    .setter(new Binding<String>() { void put(String v) { into.shard = v; } }));
            add(option("--sweep-cases", "FROM:TO", String.class, null, "a sweep worker's cases").hidden(true)
                    .setter(new Binding<String>() { void put(String v) { into.sweepCases = v; } }));
        }
    }

    static final class OrderConverter implements Converter<ParameterOrder> {
        /**
         * The orders' names as they are written, "host", not HOST. Given to picocli, they also
         * spare it listing the enum's constants by reflection at every start.
         */
        static List<String> labels() {
            List<String> labels = new ArrayList<>();
            for (ParameterOrder order : ParameterOrder.values()) {
                labels.add(order.label());
            }
            return labels;
        }

        @Override
        public Class<ParameterOrder> type() {
            return ParameterOrder.class;
        }

        @Override
        public ParameterOrder convert(String value) {
            try {
                return ParameterOrder.named(value.strip());
            } catch (IllegalArgumentException e) {
                throw new CommandLine.TypeConversionException("'" + value + "' is not a parameter order: use init"
                        + " or host");
            }
        }
    }

    /** The command line of {@code command}, bound to its arguments: for the completion and the tests. */
    static CommandSpec model(BlockRun command) {
        return command.options.model;
    }

    /** Adds the option; its binding, the setter, is its getter too. */
    private OptionSpec add(OptionSpec.Builder option) {
        OptionSpec built = option.getter((CommandLine.Model.IGetter) option.setter()).build();
        model.addOption(built);
        return built;
    }

    /** Fails with the first rule that the parsed command line breaks. */
    void checkCombinations() {
        ParseResult given = model.commandLine().getParseResult();
        for (Rule rule : rules) {
            String broken = rule.broken(given);
            if (broken != null) {
                throw new UsageException(broken);
            }
        }
    }

    /** How the options given go together; {@code broken} says how they do not, or is null. */
    private sealed interface Rule permits Alone, Needs, Excludes {
        String broken(ParseResult given);
    }

    /** {@code option}, when given, is the whole command line. */
    private record Alone(OptionSpec option, String why) implements Rule {
        @Override
        public String broken(ParseResult given) {
            boolean others = given.matchedOptions().size() > 1 || given.hasMatchedPositional(0);
            return given.hasMatchedOption(option) && others ? option.longestName() + " " + why : null;
        }
    }

    /** Each of {@code options}, when given, needs one of {@code needed}. */
    private record Needs(List<OptionSpec> needed, OptionSpec... options) implements Rule {
        @Override
        public String broken(ParseResult given) {
            for (OptionSpec option : needed) {
                if (given.hasMatchedOption(option)) {
                    return null;
                }
            }
            for (OptionSpec option : options) {
                if (given.hasMatchedOption(option)) {
                    return option.longestName() + " needs " + String.join(" or ",
                            needed.stream().map(OptionSpec::longestName).toList());
                }
            }
            return null;
        }
    }

    /** {@code option}, when given, takes the place of {@code others}, for the reason {@code why}. */
    private record Excludes(OptionSpec option, String why, OptionSpec... others) implements Rule {
        @Override
        public String broken(ParseResult given) {
            if (given.hasMatchedOption(option)) {
                for (OptionSpec other : others) {
                    if (given.hasMatchedOption(other)) {
                        return other.longestName() + " cannot be used with " + option.longestName() + ": " + why;
                    }
                }
            }
            return null;
        }
    }

    /**
     * Where an option's value goes: picocli sets it through this binding, which hands it to the
     * field, and reads it back (a repeated option's list, which picocli fills in place). Null,
     * picocli's initial value before it parses, leaves the field's own initial value. Each
     * binding is a small class rather than a lambda: the class-data archive holds the class ready,
     * while JDK 17 to 24 link every lambda afresh at each start, which for forty options took a
     * tenth of a short run.
     */
    private abstract static class Binding<T> implements CommandLine.Model.IGetter, CommandLine.Model.ISetter {
        private T value;

        /** Hands the value to its field. */
        abstract void put(T newValue);

        @Override
        @SuppressWarnings("unchecked")
        public <V> V get() {
            return (V) value;
        }

        @Override
        @SuppressWarnings("unchecked")
        public <V> V set(V newValue) {
            V old = (V) value;
            value = (T) newValue;
            if (value != null) {
                put(value);
            }
            return old;
        }
    }

    private static OptionSpec.Builder option(String name, String label, Class<?> type, String defaultValue,
            String description) {
        return OptionSpec.builder(name).paramLabel(label).type(type).defaultValue(defaultValue)
                .description(description);
    }

    /** An option whose value the converter makes; its type is what the converter returns. */
    private static <T> OptionSpec.Builder option(String name, String label, Converter<T> converter,
            String defaultValue, String description) {
        return OptionSpec.builder(name).paramLabel(label).type(converter.type()).converters(converter)
                .defaultValue(defaultValue).description(description);
    }

    /** A repeatable option: its value is the list of what each occurrence converts to. */
    private static OptionSpec.Builder repeated(String name, String label, Assignment.Converter converter,
            String description) {
        return OptionSpec.builder(name).paramLabel(label).type(List.class).auxiliaryTypes(Assignment.class)
                .converters(converter).description(description);
    }

    private static OptionSpec.Builder flag(String description, String... names) {
        return OptionSpec.builder(names).type(boolean.class).description(description);
    }

    /**
     * The help's last lines: the signals and the parameters of each block, as the block table
     * has them ({@code blocks}, in the table's order), and the exit statuses.
     */
    static String[] footer(List<Block<?>> blocks) {
        String signals = "Signals: " + signals(blocks, "inputs", "input", b -> b.inputs()) + ", "
                + signals(blocks, "outputs", "output", b -> b.outputs()) + ", "
                + signals(blocks, "states", "state", b -> b.states()) + ".";
        List<String> parameters = new ArrayList<>();
        byBlock(blocks, b -> b.settableParameters()).forEach((names, named) -> {
            if (!names.isEmpty()) {
                parameters.add(and(named) + " " + String.join(", ", names));
            }
        });
        return new String[] {
            "%n" + signals,
            "Parameters for --set: " + String.join("; ", parameters) + ".",
            "blockrun help BLOCK (or BLOCK --help): what the block computes, its signals, its parameters"
                    + " with their defaults, its worked example and its page.",
            "Exit status: " + exitStatuses() + ".",
        };
    }

    /** Every status blockrun exits with, and when: for the help and the manual page. */
    static final String[][] EXIT_STATUSES = {
        {"0", "done"},
        {"1", "the block reported an error, or the comparison failed"},
        {"2", "bad usage or input, or no Java 17 or newer to run on"},
        {"3", "a result could not be written, or an internal error"},
        {"130", "interrupted (Ctrl-C, SIGINT)"},
        {"141", "standard output was closed by its reader (| head), as for any program that SIGPIPE stops"},
        {"143", "terminated (SIGTERM)"},
    };

    private static String exitStatuses() {
        StringBuilder text = new StringBuilder();
        for (String[] status : EXIT_STATUSES) {
            text.append(text.length() == 0 ? "" : "; ").append(status[0]).append(' ').append(status[1]);
        }
        return text.toString();
    }

    /**
     * One kind of signal of every block: the names most blocks have, then the blocks that differ,
     * such as "inputs u (lagdiff: u0, u1; slopeacc: none)".
     */
    private static String signals(List<Block<?>> blocks, String plural, String singular,
            Function<Block<?>, List<String>> of) {
        Map<List<String>, List<String>> groups = byBlock(blocks, of);
        List<String> common = null;
        int most = 0;
        boolean several = false;
        for (Map.Entry<List<String>, List<String>> group : groups.entrySet()) {
            if (!group.getKey().isEmpty() && group.getValue().size() > most) {
                common = group.getKey();
                most = group.getValue().size();
            }
            several |= group.getKey().size() > 1;
        }
        StringBuilder text = new StringBuilder(several ? plural : singular).append(' ')
                .append(common == null ? "none" : String.join(", ", common));
        List<String> others = new ArrayList<>();
        for (Map.Entry<List<String>, List<String>> group : groups.entrySet()) {
            if (!group.getKey().equals(common)) {
                others.add(String.join(", ", group.getValue()) + ": "
                        + (group.getKey().isEmpty() ? "none" : String.join(", ", group.getKey())));
            }
        }
        if (!others.isEmpty()) {
            text.append(" (").append(String.join("; ", others)).append(')');
        }
        return text.toString();
    }

    /** The worked examples' start times: the one most have, then the others, "0; slopeacc 19". */
    private static String exampleStarts() {
        // From the catalogue's grids, which builds no block: a short run builds only its own.
        Map<String, List<String>> groups = new LinkedHashMap<>();
        for (String name : Blocks.names()) {
            String start = Blocks.exampleStartText(name);
            if (!groups.containsKey(start)) {
                groups.put(start, new ArrayList<>());
            }
            groups.get(start).add(name);
        }
        String common = null;
        for (Map.Entry<String, List<String>> group : groups.entrySet()) {
            if (common == null || group.getValue().size() > groups.get(common).size()) {
                common = group.getKey();
            }
        }
        StringBuilder text = new StringBuilder(Objects.requireNonNull(common));
        for (Map.Entry<String, List<String>> group : groups.entrySet()) {
            if (!group.getKey().equals(common)) {
                text.append("; ").append(and(group.getValue())).append(' ').append(group.getKey());
            }
        }
        return text.toString();
    }

    /** The blocks by what {@code of} gives for them, each value with the names of its blocks, in the table's order. */
    private static <V> Map<V, List<String>> byBlock(List<Block<?>> blocks, Function<Block<?>, V> of) {
        Map<V, List<String>> groups = new LinkedHashMap<>();
        for (Block<?> block : blocks) {
            groups.computeIfAbsent(of.apply(block), value -> new ArrayList<>()).add(block.name());
        }
        return groups;
    }

    /** "a, b or c". */
    private static String or(List<String> names) {
        return joinLast(names, " or ");
    }

    /** "a, b and c". */
    private static String and(List<String> names) {
        return joinLast(names, " and ");
    }

    private static String joinLast(List<String> names, String last) {
        int n = names.size();
        return n < 2 ? String.join("", names)
                : String.join(", ", names.subList(0, n - 1)) + last + names.get(n - 1);
    }

    /** A converter that names the type it makes, the option's type. */
    interface Converter<T> extends CommandLine.ITypeConverter<T> {
        Class<T> type();
    }

    /**
     * A value that {@code parse} reads from the option's text, stripped of blanks; text that it
     * refuses is "not" {@code what}.
     */
    static final class Parsed<T> implements Converter<T> {
        private final Class<T> type;
        private final Function<String, T> parse;
        private final String what;

        Parsed(Class<T> type, Function<String, T> parse, String what) {
            this.type = type;
            this.parse = parse;
            this.what = what;
        }

        @Override
        public Class<T> type() {
            return type;
        }

        @Override
        public T convert(String value) {
            try {
                return parse.apply(value.strip());
            } catch (Numbers.OutOfRange e) {
                throw new CommandLine.TypeConversionException(e.getMessage());
            } catch (NumberFormatException e) {
                throw new CommandLine.TypeConversionException("'" + value + "' is not " + what);
            }
        }
    }

    /** A decimal number for the grid options: exact, so that the grid is the decimal one. */
    private static Parsed<Decimal> decimal() {
        return new Parsed<>(Decimal.class, Decimal::parse, "a finite decimal number");
    }

    /** A number for the options that take a double, in the CSV's notation. */
    private static Parsed<Double> real() {
        return new Parsed<>(Double.class, Numbers::parse, "a number");
    }

    /** A whole number of ULPs. */
    private static Parsed<Long> ulps() {
        return new Parsed<>(Long.class, Long::valueOf,
                "a whole number of ULPs (0, 1, 2, ...; for a fraction of a value use --abs-tol)");
    }

    static final class StyleConverter implements Converter<Plotter.Style> {
        /** The styles' names as they are written, "steps", not STEPS. */
        static List<String> names() {
            List<String> names = new ArrayList<>();
            for (Plotter.Style style : Plotter.Style.values()) {
                names.add(style.name().toLowerCase(Locale.ROOT));
            }
            return names;
        }

        @Override
        public Class<Plotter.Style> type() {
            return Plotter.Style.class;
        }

        @Override
        public Plotter.Style convert(String value) {
            for (Plotter.Style style : Plotter.Style.values()) {
                if (style.name().equalsIgnoreCase(value.strip())) {
                    return style;
                }
            }
            throw new CommandLine.TypeConversionException("'" + value + "' is not a plot style: use steps or lines");
        }
    }

    /** One NAME=VALUE of --set, or INPUT=COLUMN of --map. */
    record Assignment(String name, String value) {
        static final class Converter implements CommandLine.ITypeConverter<Assignment> {
            private final String message;

            /** {@code form}: what the option takes, such as NAME=VALUE; {@code example}: a valid use. */
            Converter(String form, String example) {
                message = "expected " + form + ", such as " + example;
            }

            @Override
            public Assignment convert(String text) {
                int equals = text.indexOf('=');
                if (equals <= 0) {
                    throw new CommandLine.TypeConversionException(message);
                }
                return new Assignment(text.substring(0, equals).strip(), text.substring(equals + 1).strip());
            }
        }
    }
}
