package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.junit.jupiter.api.Test;
import picocli.CommandLine.Model.OptionSpec;

/** The built manual page against the command line it is written from, option by option. */
class ManPageTest {
    private static List<String> page() throws IOException {
        return Files.readAllLines(Path.of(System.getProperty("blockrun.manpage")), StandardCharsets.UTF_8);
    }

    /** The lines of the page's section {@code name}, up to the next {@code .SH}. */
    private static List<String> section(String name) throws IOException {
        List<String> lines = page();
        int start = lines.indexOf(".SH " + name);
        assertTrue(start >= 0, "no section " + name);
        int end = start + 1;
        while (end < lines.size() && !lines.get(end).startsWith(".SH ")) {
            end++;
        }
        return lines.subList(start + 1, end);
    }

    /** Every option of the model, by all its names, heads an entry of OPTIONS; a hidden one none. */
    @Test
    void optionsHasEveryOptionOfTheModel() throws IOException {
        String options = String.join("\n", section("OPTIONS"));
        String page = String.join("\n", page());
        List<OptionSpec> all = Options.model(new BlockRun(System.out, System.err)).options();
        assertFalse(all.isEmpty());
        for (OptionSpec option : all) {
            for (String name : option.names()) {
                String roff = "\\fB" + name.replace("-", "\\-") + "\\fR";
                if (option.hidden()) {
                    assertFalse(page.contains(roff), "the page shows the hidden " + name);
                } else {
                    assertTrue(options.contains(".TP\n" + roff) || options.contains(", " + roff),
                            "OPTIONS lacks " + name);
                }
            }
        }
    }

    /** EXIT STATUS lists the statuses of the exit-status table, each once and in its order. */
    @Test
    void exitStatusHasTheTable() throws IOException {
        List<String> listed = new ArrayList<>();
        for (String line : section("EXIT STATUS")) {
            if (line.startsWith(".B ")) {
                listed.add(line.substring(3));
            }
        }
        assertEquals(Arrays.stream(Options.EXIT_STATUSES).map(status -> status[0]).toList(), listed);
    }
}
