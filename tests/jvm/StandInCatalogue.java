import java.io.IOException;
import java.nio.file.Path;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.blocks.NativeHeader;
import kestrel.blocks.Parameter;

/**
 * Writes StandIns.java, the blocks of the catalogue as MissingFieldsTest takes them: that test
 * runs against stand-ins of the host classes (tests/jvm-variants), so the catalogue, which names
 * the real ones, cannot be on its class path. It lists each user-code block's host class with
 * the counts n, m, p it wants, and each model whose init(true) loads a parameter from a field.
 *
 * <p>Usage: {@code StandInCatalogue OUTPUT_FILE}
 */
public final class StandInCatalogue {
    private StandInCatalogue() {
    }

    static String source() {
        StringBuilder userCode = new StringBuilder();
        StringBuilder loading = new StringBuilder();
        for (Block<?> block : Blocks.all()) {
            if (block.isUserCode()) {
                userCode.append(userCode.length() == 0 ? "" : ",").append("\n            new UserCode(\"")
                        .append(block.name()).append("\", \"").append(block.javaClass()).append("\", ")
                        .append(block.inputs().size()).append(", ").append(block.outputs().size()).append(", ")
                        .append(block.states().size()).append(')');
            } else if (block.parameters().stream().map(Parameter::initFrom).anyMatch(from -> from != null)) {
                loading.append(loading.length() == 0 ? "" : ",").append("\n            \"")
                        .append(block.javaClass()).append('"');
            }
        }
        return """
                // Written by the build from the Java catalogue (tests/jvm/StandInCatalogue.java).
                package kestrel.jvmtests;

                import java.util.List;

                final class StandIns {
                    private StandIns() {
                    }

                    /** A user-code block, its host class's simple name and the counts it wants. */
                    record UserCode(String block, String hostClass, int n, int m, int p) {
                    }

                    static final List<UserCode> USER_CODE = List.of(%s);

                    /** The models whose init(true) loads a parameter from a field of the host object (initGain). */
                    static final List<String> LOADING_MODELS = List.of(%s);
                }
                """.formatted(userCode, loading);
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: StandInCatalogue OUTPUT_FILE");
            System.exit(2);
        }
        NativeHeader.writeIfChanged(Path.of(args[0]), source());
    }
}
