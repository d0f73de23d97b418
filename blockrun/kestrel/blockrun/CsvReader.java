package kestrel.blockrun;

import java.io.Closeable;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.zip.ZipException;

/**
 * Splits a byte stream of UTF-8 text into CSV records, one line each: cells separated by a
 * delimiter, spaces around a cell dropped, a cell in double quotes taken as it stands (a doubled
 * quote inside it is one quote). Line ends are LF, CRLF or CR; lines holding only spaces are
 * skipped, and so are lines that start with the comment character; a UTF-8 byte-order mark at
 * the start is skipped. Bytes that are not UTF-8, and NUL bytes, which no text file holds, stop
 * the reading with the line where they lie.
 *
 * It works on the bytes, not on decoded characters: a number is ASCII, so a cell of ASCII bytes
 * becomes a string by a copy, and only a cell with other bytes is decoded.
 */
final class CsvReader implements Closeable {
    /** The comment character of a reader that skips no lines. */
    static final int NO_COMMENT = -1;

    private final InputStream in;
    private final String name;
    private final int comment;
    private final byte[] buffer = new byte[1 << 16];
    private int pos;
    private int end;
    private boolean eof;
    private byte[] record = new byte[256];
    private int recordLength;
    private boolean nonAscii;
    /** The physical line the next byte lies on, and the line where the last record started. */
    private long lineNow = 1;
    private long line;
    private String[] cells = new String[8];
    private int size;
    private final CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder()
            .onMalformedInput(CodingErrorAction.REPORT).onUnmappableCharacter(CodingErrorAction.REPORT);

    CsvReader(InputStream in, String name) {
        this(in, name, NO_COMMENT);
    }

    /** A reader that skips the lines starting with {@code comment}, an ASCII character. */
    CsvReader(InputStream in, String name, int comment) {
        this.in = in;
        this.name = name;
        this.comment = comment;
        fill();
        if (end - pos >= 3 && buffer[pos] == (byte) 0xEF && buffer[pos + 1] == (byte) 0xBB
                && buffer[pos + 2] == (byte) 0xBF) {
            pos += 3;
        }
    }

    /** Reads until the buffer holds at least 3 bytes or the stream ends. */
    private boolean fill() {
        if (eof) {
            return false;
        }
        if (pos > 0) {
            System.arraycopy(buffer, pos, buffer, 0, end - pos);
            end -= pos;
            pos = 0;
        }
        try {
            while (end < 3) {
                int n = in.read(buffer, end, buffer.length - end);
                if (n < 0) {
                    eof = true;
                    break;
                }
                end += n;
            }
        } catch (ZipException e) {
            throw new UsageException(name + (lineNow == 1 && end == 0 ? ": not gzip data, though the name ends in .gz"
                    : ", line " + lineNow + ": the compressed data are damaged (" + e.getMessage() + ")"));
        } catch (EOFException e) {
            throw new UsageException(name + ", line " + lineNow + ": the compressed file ends early (cut off?)");
        } catch (IOException e) {
            throw new UsageException(name + ": cannot read: " + e.getMessage());
        }
        return end > pos;
    }

    private UsageException notText() {
        return new UsageException(name + ", line " + lineNow + ": not UTF-8 text (is it compressed, or in another"
                + " encoding?)");
    }

    /**
     * Reads the next record that is not blank and splits it at {@code delimiter}; false at the
     * end of the stream.
     */
    boolean next(char delimiter) {
        recordLength = 0;
        nonAscii = false;
        boolean quoted = false;
        boolean atCellStart = true;
        boolean justClosed = false;
        boolean blank = true;
        line = lineNow;
        skipComments();
        while (true) {
            if (pos == end && !fill()) {
                if (quoted) {
                    throw new UsageException(name + ", line " + line + ": a quote opened here is never closed");
                }
                if (blank) {
                    return false;
                }
                break;
            }
            byte b = buffer[pos++];
            if (b > '"' && b != delimiter) {
                // Digits, signs, points, letters: what nearly every byte of a signal file is.
                atCellStart = false;
                justClosed = false;
                blank = false;
                append(b);
                continue;
            }
            if (b == '\n' || b == '\r') {
                if (b == '\r' && (pos < end || fill()) && buffer[pos] == '\n') {
                    pos++;
                    if (quoted) {
                        append((byte) '\r');
                    }
                    b = '\n';
                }
                lineNow++;
                if (!quoted) {
                    if (blank) {
                        recordLength = 0;
                        line = lineNow;
                        skipComments();
                        continue;
                    }
                    break;
                }
            } else if (b == '"') {
                // A quote opens a cell only at its start, or after a closing one ("" inside).
                if (quoted) {
                    quoted = false;
                    justClosed = true;
                } else if (atCellStart || justClosed) {
                    quoted = true;
                    justClosed = false;
                }
                atCellStart = false;
                blank = false;
            } else if (quoted) {
                if (b == 0) {
                    throw notText();
                }
                nonAscii |= b < 0;
            } else if (b == delimiter) {
                atCellStart = true;
                justClosed = false;
                blank = false;
            } else if (b == ' ' || b == '\t') {
                justClosed = false;
            } else {
                if (b == 0) {
                    throw notText();
                }
                nonAscii |= b < 0;
                atCellStart = false;
                justClosed = false;
                blank = false;
            }
            append(b);
        }
        split(delimiter);
        return true;
    }

    /** Skips the lines ahead that start with the comment character: checked once a line, not per byte. */
    private void skipComments() {
        while (comment != NO_COMMENT && (pos < end || fill()) && buffer[pos] == comment) {
            while (pos < end || fill()) {
                byte b = buffer[pos++];
                if (b == '\n' || b == '\r') {
                    if (b == '\r' && (pos < end || fill()) && buffer[pos] == '\n') {
                        pos++;
                    }
                    break;
                }
            }
            lineNow++;
            line = lineNow;
        }
    }

    private void append(byte b) {
        if (recordLength == record.length) {
            record = Arrays.copyOf(record, 2 * record.length);
        }
        record[recordLength++] = b;
    }

    private static boolean space(byte b, char delimiter) {
        return b == ' ' || (b == '\t' && delimiter != '\t');
    }

    /** Splits the last record again, at {@code delimiter}. */
    void split(char delimiter) {
        size = 0;
        int i = 0;
        int n = recordLength;
        while (true) {
            while (i < n && space(record[i], delimiter)) {
                i++;
            }
            String cell;
            if (i < n && record[i] == '"') {
                // Quoted: up to the closing quote, "" standing for one quote, then only spaces.
                int start = ++i;
                int out = start;
                while (true) {
                    if (record[i] == '"') {
                        if (i + 1 < n && record[i + 1] == '"') {
                            record[out++] = '"';
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    record[out++] = record[i++];
                }
                cell = text(start, out);
                i++;
                while (i < n && space(record[i], delimiter)) {
                    i++;
                }
                if (i < n && record[i] != delimiter) {
                    throw new UsageException(name + ", line " + line + ", column " + (size + 1)
                            + ": text after the closing quote of a quoted cell");
                }
            } else {
                int start = i;
                while (i < n && record[i] != delimiter) {
                    i++;
                }
                int stop = i;
                while (stop > start && space(record[stop - 1], delimiter)) {
                    stop--;
                }
                cell = text(start, stop);
            }
            if (size == cells.length) {
                cells = Arrays.copyOf(cells, 2 * size);
            }
            cells[size++] = cell;
            if (i >= n) {
                return;
            }
            i++; // the delimiter
        }
    }

    private String text(int start, int stop) {
        if (!nonAscii) {
            return new String(record, start, stop - start, StandardCharsets.ISO_8859_1);
        }
        try {
            return decoder.decode(ByteBuffer.wrap(record, start, stop - start)).toString();
        } catch (CharacterCodingException e) {
            lineNow = line;
            throw notText();
        }
    }

    /** The number of cells in the last record. */
    int size() {
        return size;
    }

    String cell(int i) {
        return cells[i];
    }

    /** The line where the last record starts. */
    long line() {
        return line;
    }

    @Override
    public void close() throws IOException {
        in.close();
    }
}
