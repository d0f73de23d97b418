package kestrel.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import kestrel.blocks.BlockPages;
import kestrel.blocks.Blocks;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The block pages' generator: it fills the marked places and keeps the page's own text. */
class BlockPagesTest {
    private static final String BEGIN = "<!-- generated from the catalogue: ";
    private static final String END = "<!-- end of generated -->";

    @Test
    void tablesAreWrittenAgainAndTheProseKept() {
        String stale = "# scaler\n\nprose before\n" + BEGIN + "exports -->\n| an old row |\n" + END
                + "\n\nbetween\n\n" + BEGIN + "parameters -->\n" + END + "\nprose after\n";
        String page = BlockPages.page(Blocks.named("scaler"), stale);
        assertTrue(page.startsWith("# scaler\n\nprose before\n" + BEGIN + "exports -->\n| Java method |"), page);
        assertTrue(page.contains("| `setGain(double)`, `getGain()` | the parameter gain |\n| `ErrorStatus()` |"),
                page);
        assertTrue(!page.contains("an old row"), page);
        assertTrue(page.contains(END + "\n\nbetween\n\n" + BEGIN + "parameters -->\n| name |"), page);
        assertTrue(page.contains(
                "| `gain` | 1.22 | `initGain`'s value | `setGain`, `blockrun --set gain=…` | `getGain()` |"), page);
        assertTrue(page.endsWith(END + "\nprose after\n"), page);
        assertEquals(page, BlockPages.page(Blocks.named("scaler"), page));
    }

    /** A page whose markers are amiss stops the generator with what is wrong, never a half page. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "no markers     | holds no place for the tables [exports, parameters]",
        "exports only   | holds no place for the tables [parameters]",
        "exports twice  | line 3: '<!-- generated from the catalogue: exports -->' names no table",
        "unknown table  | line 1: '<!-- generated from the catalogue: signals -->' names no table",
        "unclosed       | the table exports has no <!-- end of generated -->",
    })
    void brokenMarkersAreReported(String layout, String message) {
        String text = switch (layout.strip()) {
            case "no markers" -> "# recur\n";
            case "exports only" -> BEGIN + "exports -->\n" + END + "\n";
            case "exports twice" -> BEGIN + "exports -->\n" + END + "\n" + BEGIN + "exports -->\n" + END + "\n";
            case "unknown table" -> BEGIN + "signals -->\n" + END + "\n";
            case "unclosed" -> BEGIN + "exports -->\n| a row |\n";
            default -> throw new IllegalArgumentException(layout);
        };
        IllegalArgumentException failure = assertThrows(IllegalArgumentException.class,
                () -> BlockPages.page(Blocks.named("recur"), text));
        assertTrue(failure.getMessage().startsWith("recur.md"), failure.getMessage());
        assertTrue(failure.getMessage().contains(message.strip()), failure.getMessage());
    }
}
