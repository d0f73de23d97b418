import java.io.IOException;
import java.nio.file.Path;
import java.util.List;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.NativeHeader;
import kestrel.blocks.Parameter;

/**
 * Writes fuzz_catalogue.hpp, the blocks of the catalogue as the fuzz targets and their seed
 * generator (make_seeds) take them, in catalogue order:
 * <pre>
 *   KESTREL_FUZZ_UCB_BLOCKS(X)          X(name, n, m, p, setters) per user-code block: its signal
 *                                       counts and how many parameters have a native setter
 *   KESTREL_FUZZ_UCB_BLOCK_name(profile, readsTime)
 *                                       defines fuzz::nameBlock (ucb_blocks.hpp) from the
 *                                       catalogue's facts and the adapter's two: the block's
 *                                       BlockProfile and whether it reads the time
 *   KESTREL_FUZZ_UCB_MAX_PARAMETERS     the most parameters a user-code block reaches by a setter
 *                                       or a getter
 *   KESTREL_FUZZ_MODELS(FULL, REDUCED)  FULL(name, JavaClass, gainAtLoad) for a model served by the
 *                                       bridge's full form (a gain, loaded from the field
 *                                       initGain), REDUCED(name, JavaClass) for the reduced form
 * </pre>
 * It holds no JNI header, so make_seeds, which calls no library, can include it too.
 *
 * <p>Usage: {@code FuzzCatalogue OUTPUT_FILE}
 */
public final class FuzzCatalogue {
    private FuzzCatalogue() {
    }

    static String header() {
        StringBuilder ucb = new StringBuilder();
        StringBuilder definitions = new StringBuilder();
        StringBuilder models = new StringBuilder();
        int maxParameters = 1;
        for (Block<?> block : Blocks.all()) {
            String name = block.name();
            String javaClass = block.javaClass();
            if (block.isUserCode()) {
                String export = "&Java_Kestrel_SequentialDataProcessing_" + javaClass + "_";
                int setters = 0;
                StringBuilder parameters = new StringBuilder();
                int count = 0;
                for (Parameter<?> p : block.parameters()) {
                    if (!p.hasSetter() && !p.hasGetter()) {
                        continue;  // out of Java's reach
                    }
                    String setter = p.hasSetter() ? export + p.setterName() : "nullptr";
                    String getter = p.hasGetter() ? export + p.getterName() : "nullptr";
                    setters += p.hasSetter() ? 1 : 0;
                    // An init call reloads a parameter with its value after init; one it keeps
                    // has its value at load until a setter changes it.
                    parameters.append(count++ == 0 ? "" : ", ").append("{\"").append(p.name()).append("\", ")
                            .append(getter).append(", ").append(setter).append(", ").append(p.resetByInit())
                            .append(", ").append(p.resetByInit() ? p.initValue() : p.loadValue()).append('}');
                }
                maxParameters = Math.max(maxParameters, count);
                String counts = block.inputs().size() + ", " + block.outputs().size() + ", " + block.states().size();
                ucb.append(" \\\n    X(").append(name).append(", ").append(counts).append(", ").append(setters).append(')');
                definitions.append("\n#define KESTREL_FUZZ_UCB_BLOCK_").append(name).append("(profile, readsTime) \\\n")
                        .append("    const fuzz::UcbBlock fuzz::").append(name).append("Block{\"").append(name)
                        .append("\", \"").append(javaClass).append("\", ").append(counts).append(", readsTime, \\\n")
                        .append("        &::ucb::ucbEntry<profile>, ").append(export).append("ucbHook, {{")
                        .append(parameters).append("}}, ").append(count).append("}\n");
                continue;
            }
            // The bridge has two forms, and the model fuzzer drives exactly those: a gain with
            // its setter and getter that a first-time init loads from the field initGain, or no
            // parameter.
            List<String> names = block.parameters().stream().map(Parameter::name).sorted().toList();
            Parameter<?> gain = block.parameter("gain");
            if (names.equals(List.of("gain", "initGain")) && "initGain".equals(gain.initFrom())) {
                models.append(" \\\n    FULL(").append(name).append(", ").append(javaClass).append(", ")
                        .append(gain.loadValue()).append(')');
            } else if (names.isEmpty()) {
                models.append(" \\\n    REDUCED(").append(name).append(", ").append(javaClass).append(')');
            } else {
                throw new IllegalStateException("model " + name + ": parameters " + names
                        + " fit neither form of model/bridge.hpp (gain loaded from initGain, or none)");
            }
        }
        return "// Written by the build from the Java catalogue (tests/fuzz/FuzzCatalogue.java).\n#pragma once\n\n"
                + "#define KESTREL_FUZZ_UCB_BLOCKS(X)" + ucb + "\n\n#define KESTREL_FUZZ_UCB_MAX_PARAMETERS "
                + maxParameters + "\n" + definitions + "\n#define KESTREL_FUZZ_MODELS(FULL, REDUCED)" + models + "\n";
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: FuzzCatalogue OUTPUT_FILE");
            System.exit(2);
        }
        NativeHeader.writeIfChanged(Path.of(args[0]), header());
    }
}
