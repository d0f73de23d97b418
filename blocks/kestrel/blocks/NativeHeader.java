package kestrel.blocks;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Writes kestrel_catalogue.hpp, the catalogue for the native programs that call every block
 * (the benchmarks, the model fuzzer): each library's JNI header and two lists,
 * {@code KESTREL_UCB_BLOCKS(X)}, X(name, JavaClass, n, m, p) per user-code block, and
 * {@code KESTREL_MODEL_BLOCKS(X)}, X(name, JavaClass) per model. The file is rewritten only when
 * its content changes, so that an unchanged catalogue rebuilds nothing.
 *
 * <p>Usage: {@code NativeHeader OUTPUT_FILE}, or {@code NativeHeader --list}: one block a line,
 * "name family class", as the build's blocks.list has them.
 */
public final class NativeHeader {
    private NativeHeader() {
    }

    static String header() {
        StringBuilder includes = new StringBuilder();
        StringBuilder ucb = new StringBuilder();
        StringBuilder model = new StringBuilder();
        for (Block<?> block : Blocks.all()) {
            includes.append("#include \"").append(block.className().replace('.', '_')).append(".h\"\n");
            if (block.isUserCode()) {
                ucb.append(" \\\n    X(").append(block.name()).append(", ").append(block.javaClass()).append(", ")
                        .append(block.inputs().size()).append(", ").append(block.outputs().size()).append(", ")
                        .append(block.states().size()).append(')');
            } else {
                model.append(" \\\n    X(").append(block.name()).append(", ").append(block.javaClass()).append(')');
            }
        }
        return "// Written by the build from the Java catalogue (kestrel.blocks.NativeHeader).\n#pragma once\n\n"
                + includes + "\n#define KESTREL_UCB_BLOCKS(X)" + ucb + "\n\n#define KESTREL_MODEL_BLOCKS(X)" + model + "\n";
    }

    /** Writes {@code text} to {@code file} unless it holds that already. */
    public static void writeIfChanged(Path file, String text) throws IOException {
        byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
        if (Files.exists(file) && java.util.Arrays.equals(Files.readAllBytes(file), bytes)) {
            return;
        }
        Files.createDirectories(file.toAbsolutePath().getParent());
        Path temporary = file.resolveSibling(file.getFileName() + ".tmp");
        Files.write(temporary, bytes);
        Files.move(temporary, file, java.nio.file.StandardCopyOption.REPLACE_EXISTING);
    }

    static String list() {
        StringBuilder list = new StringBuilder();
        for (Block<?> block : Blocks.all()) {
            list.append(block.name()).append(' ').append(block.family().name().toLowerCase(java.util.Locale.ROOT))
                    .append(' ').append(block.className()).append('\n');
        }
        return list.toString();
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: NativeHeader OUTPUT_FILE | --list");
            System.exit(2);
        }
        if (args[0].equals("--list")) {
            System.out.print(list());
            return;
        }
        writeIfChanged(Path.of(args[0]), header());
    }
}
