package kestrel.blocks;

import java.io.IOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;

/**
 * Writes the tables of each block page (docs/NAME.md) that the catalogue knows: the native
 * methods of the host class and what each is for, and the parameters with their values at load
 * and after an init call, how they are set and read. A page holds each table between a line
 * {@code <!-- generated from the catalogue: TABLE -->} (TABLE exports or parameters) and a line
 * {@code <!-- end of generated -->}; the prose around them is the page's own.
 *
 * <p>Usage: {@code BlockPages PAGES OUTPUT}: reads PAGES/NAME.md for every block and writes it,
 * its tables brought up to date, as OUTPUT/NAME.md (OUTPUT may be PAGES).
 */
public final class BlockPages {
    private static final String BEGIN = "<!-- generated from the catalogue: ";
    private static final String END = "<!-- end of generated -->";

    /** What the methods of a family's blocks are for: those before the signals' and parameters', and after. */
    private static final List<String[]> MODEL_FIRST = List.of(
            new String[] {"init", "the init call"},
            new String[] {"step", "one sample"},
            new String[] {"term", "the end of a run"});
    private static final List<String[]> MODEL_LAST = List.<String[]>of(
            new String[] {"ErrorStatus", "the error status: null when there is none"});

    private BlockPages() {
    }

    /**
     * The page's text with each generated table written again from the catalogue;
     * IllegalArgumentException, naming the page and the line, when its markers are amiss.
     */
    public static String page(Block<?> block, String text) {
        Map<String, String> tables = Map.of("exports", exports(block), "parameters", parameters(block));
        StringBuilder page = new StringBuilder();
        List<String> lines = text.lines().toList();
        List<String> written = new ArrayList<>();
        for (int i = 0; i < lines.size(); i++) {
            String line = lines.get(i);
            page.append(line).append('\n');
            if (!line.startsWith(BEGIN)) {
                continue;
            }
            String table = line.substring(BEGIN.length(), line.length() - " -->".length());
            if (!line.endsWith(" -->") || !tables.containsKey(table) || written.contains(table)) {
                throw new IllegalArgumentException(block.name() + ".md, line " + (i + 1) + ": '" + line
                        + "' names no table of " + tables.keySet() + " not written already");
            }
            written.add(table);
            while (i + 1 < lines.size() && !lines.get(i + 1).equals(END)) {
                i++;
            }
            if (i + 1 == lines.size()) {
                throw new IllegalArgumentException(block.name() + ".md: the table " + table + " has no " + END);
            }
            page.append(tables.get(table));
        }
        if (written.size() != tables.size()) {
            throw new IllegalArgumentException(block.name() + ".md holds no place for the tables "
                    + tables.keySet().stream().filter(t -> !written.contains(t)).sorted().toList()
                    + ": a line " + BEGIN + "TABLE --> and a line " + END);
        }
        return page.toString();
    }

    /**
     * Every native method of the host class: the family's own first, then the signals' and the
     * parameters' in the catalogue's order. A native method that neither the family nor the
     * catalogue accounts for is an error, so that the table never leaves one out.
     */
    static String exports(Block<?> block) {
        Map<String, Method> natives = new LinkedHashMap<>();
        Arrays.stream(block.hostClass().getDeclaredMethods())
                .filter(method -> Modifier.isNative(method.getModifiers()))
                .sorted(Comparator.comparing(Method::getName))
                .forEach(method -> natives.put(method.getName(), method));
        StringBuilder table = new StringBuilder("| Java method | what it is for |\n|---|---|\n");
        if (block.isUserCode()) {
            row(table, natives, List.of("ucbHook"), "one sample: inputs " + names(block.inputs()) + " and states "
                    + names(block.states()) + " in; outputs " + names(block.outputs()) + " and next states out");
        }
        for (String[] method : block.isUserCode() ? List.<String[]>of() : MODEL_FIRST) {
            row(table, natives, List.of(method[0]), method[1]);
        }
        if (!block.isUserCode()) {
            for (String input : block.inputs()) {
                row(table, natives, List.of("setInputSignal", "getInputSignal"), "the input " + input);
            }
            for (String output : block.outputs()) {
                row(table, natives, List.of("getOutputSignal"), "the output " + output);
            }
        }
        for (Parameter<?> parameter : block.parameters()) {
            if (!parameter.isField()) {
                List<String> accessors = new ArrayList<>();
                if (parameter.hasSetter()) {
                    accessors.add(parameter.setterName());
                }
                if (parameter.hasGetter()) {
                    accessors.add(parameter.getterName());
                }
                row(table, natives, accessors, "the parameter " + parameter.name());
            }
        }
        for (String[] method : block.isUserCode() ? List.<String[]>of() : MODEL_LAST) {
            row(table, natives, List.of(method[0]), method[1]);
        }
        if (!natives.isEmpty()) {
            throw new IllegalStateException(block.hostClass().getName() + " has native methods that neither its"
                    + " family nor the catalogue names: " + natives.keySet());
        }
        return table.toString();
    }

    /** A row of the methods of these names that the class has (each then taken from natives). */
    private static void row(StringBuilder table, Map<String, Method> natives, List<String> names, String purpose) {
        List<String> methods = names.stream().filter(natives::containsKey).map(name -> {
            Method method = natives.remove(name);
            return "`" + name + "(" + Arrays.stream(method.getParameterTypes()).map(Class::getSimpleName)
                    .collect(Collectors.joining(", ")) + ")`";
        }).toList();
        if (!methods.isEmpty()) {
            table.append("| ").append(String.join(", ", methods)).append(" | ").append(purpose).append(" |\n");
        }
    }

    private static String names(List<String> names) {
        return names.isEmpty() ? "none" : String.join(", ", names);
    }

    /** The parameters: at load, after an init call, what sets them and what reads them. */
    static String parameters(Block<?> block) {
        if (block.parameters().isEmpty()) {
            return "None: `blockrun --set` takes no name for this block.\n";
        }
        StringBuilder table = new StringBuilder(
                "| name | at load | after an init call | set by | read by |\n|---|---|---|---|---|\n");
        for (Parameter<?> parameter : block.parameters()) {
            String name = "`" + parameter.name() + "`";
            String field = "the field";
            String setBy = parameter.isField() ? field
                    : parameter.hasSetter() ? "`" + parameter.setterName() + "`" : "";
            if (block.settableParameters().contains(parameter.name())) {
                setBy += (setBy.isEmpty() ? "" : ", ") + "`blockrun --set " + parameter.name() + "=…`";
            }
            table.append("| ").append(parameter.isField() ? name + " (a field of `" + block.javaClass() + "`)" : name)
                    .append(" | ").append(parameter.loadValue())
                    .append(" | ").append(!parameter.resetByInit() ? "unchanged"
                            : parameter.initFrom() != null ? "`" + parameter.initFrom() + "`'s value"
                            : String.valueOf(parameter.initValue()))
                    .append(" | ").append(setBy.isEmpty() ? "nothing" : setBy)
                    .append(" | ").append(parameter.isField() ? field
                            : parameter.hasGetter() ? "`" + parameter.getterName() + "()`" : "nothing")
                    .append(" |\n");
        }
        return table.toString();
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 2) {
            System.err.println("usage: BlockPages PAGES OUTPUT");
            System.exit(2);
        }
        for (Block<?> block : Blocks.all()) {
            String name = block.name() + ".md";
            String text;
            try {
                text = page(block, Files.readString(Path.of(args[0], name), StandardCharsets.UTF_8));
            } catch (IOException | IllegalArgumentException | IllegalStateException e) {
                System.err.println("BlockPages: " + (e instanceof IOException ? "cannot read " : "") + e.getMessage());
                System.exit(1);
                return;
            }
            NativeHeader.writeIfChanged(Path.of(args[1], name), text);
        }
    }
}
