package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.ByteArrayInputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** How the reader splits bytes into records and cells, and which line it says each starts on. */
class CsvReaderTest {
    /** Each record as "line: cell|cell|...". */
    private static List<String> read(byte[] bytes, char delimiter) {
        return read(bytes, delimiter, CsvReader.NO_COMMENT);
    }

    private static List<String> read(byte[] bytes, char delimiter, int comment) {
        CsvReader reader = new CsvReader(new ByteArrayInputStream(bytes), "in.csv", comment);
        List<String> records = new ArrayList<>();
        while (reader.next(delimiter)) {
            List<String> cells = new ArrayList<>();
            for (int i = 0; i < reader.size(); i++) {
                cells.add(reader.cell(i));
            }
            records.add(reader.line() + ": " + String.join("|", cells));
        }
        return records;
    }

    static Stream<Arguments> records() {
        return Stream.of(
            Arguments.of("a,b\n1,2\n", ',', List.of("1: a|b", "2: 1|2")),
            Arguments.of("\uFEFFa,b\r\n\r\n  \r\n1 , 2\r\n", ',', List.of("1: a|b", "4: 1|2")),
            Arguments.of("a,b\r1,2\r\r3,4", ',', List.of("1: a|b", "2: 1|2", "4: 3|4")),
            Arguments.of("a,,\n,\n", ',', List.of("1: a||", "2: |")),
            Arguments.of("\"a,b\",\"say \"\"hi\"\"\"\n\"x\ny\",z\n2,3\n", ',',
                    List.of("1: a,b|say \"hi\"", "2: x\ny|z", "4: 2|3")),
            Arguments.of("a\"b,c\n", ',', List.of("1: a\"b|c")),
            Arguments.of("a;b,c\n1;2,5\n", ';', List.of("1: a|b,c", "2: 1|2,5")),
            Arguments.of("a\tb\n\t\n 1 \t 2 \n", '\t', List.of("1: a|b", "2: |", "3: 1|2")),
            Arguments.of("zeit,größe\n", ',', List.of("1: zeit|größe")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("records")
    void splitsRecordsAndCountsLines(String text, char delimiter, List<String> expected) {
        assertEquals(expected, read(text.getBytes(StandardCharsets.UTF_8), delimiter));
    }

    static Stream<Arguments> comments() {
        return Stream.of(
            Arguments.of("# a\nx,y\n#b\n\n  \n#c\r\n1,2\n#d\r#e\r\n3,4", List.of("2: x|y", "7: 1|2", "10: 3|4")),
            // Only a line that starts with the character is a comment.
            Arguments.of(" #a\nb,#c\n\"#d\",1\n", List.of("1: #a", "2: b|#c", "3: #d|1")),
            Arguments.of("\"x\n#y\",z\n#\n", List.of("1: x\n#y|z")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("comments")
    void skipsCommentLinesAndCountsThem(String text, List<String> expected) {
        assertEquals(expected, read(text.getBytes(StandardCharsets.UTF_8), ',', '#'));
    }

    @Test
    void lineEndsAcrossTheBufferAreOneLineEnd() {
        // Put the CR of a CRLF on the last byte of each of the first few 64 KiB reads.
        StringBuilder text = new StringBuilder();
        List<String> expected = new ArrayList<>();
        int line = 1;
        while (text.length() < 4 * 65536) {
            int fill = 65536 - 1 - text.length() % 65536 - 2;
            String cell = fill > 0 ? "x".repeat(fill) : "y";
            text.append(cell).append(",1\r\n");
            expected.add(line++ + ": " + cell + "|1");
        }
        assertEquals(expected, read(text.toString().getBytes(StandardCharsets.US_ASCII), ','));
    }

    @Test
    void badTextNamesItsLine() {
        byte[] overlong = {'a', '\n', 'b', (byte) 0xC0, (byte) 0x80, '\n'};
        UsageException e = assertThrows(UsageException.class, () -> read(overlong, ','));
        assertEquals("in.csv, line 2: not UTF-8 text (is it compressed, or in another encoding?)", e.getMessage());
    }
}
