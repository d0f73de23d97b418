package kestrel.blockrun;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import picocli.AutoComplete;
import picocli.CommandLine;

/**
 * Writes blockrun's bash completion script, which picocli derives from the command's own
 * options and parameters, to the file its argument names (beside it first, then renamed).
 */
final class Completion {
    private Completion() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: Completion FILE");
            System.exit(2);
        }
        CommandLine command = new CommandLine(Options.model(new BlockRun(System.out, System.err)));
        String script = AutoComplete.bash("blockrun", command);
        // bash sources a completion file: a #! line would only suggest it runs on its own.
        if (script.startsWith("#!")) {
            script = script.substring(script.indexOf('\n') + 1);
        }
        Path target = Path.of(args[0]);
        Path partial = target.resolveSibling(target.getFileName() + ".partial");
        Files.writeString(partial, script, StandardCharsets.UTF_8);
        Files.move(partial, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    }
}
