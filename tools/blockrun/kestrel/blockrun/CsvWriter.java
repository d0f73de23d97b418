package kestrel.blockrun;

import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.List;

/**
 * Writes the rows as CSV, every number in the shortest form that reads back to the same double,
 * gzip-compressed when the name ends in .gz. No cell ever needs quoting: the column names are
 * the block's signal names and every other cell is a number, so the rows are written straight.
 */
final class CsvWriter implements RowSink {
    private final String name;
    private final Writer writer;

    /** Opens {@code file}, or standard output for "-", and writes the header. */
    CsvWriter(String file, List<String> columns) {
        name = file;
        try {
            OutputStream stream = file.equals("-") ? System.out : Files.newOutputStream(Path.of(file));
            writer = new BufferedWriter(new OutputStreamWriter(Gzip.output(file, stream), StandardCharsets.UTF_8),
                    1 << 16);
            writer.write(String.join(",", columns));
            writer.write('\n');
        } catch (NoSuchFileException e) {
            throw new UsageException(file + ": cannot write: no such folder");
        } catch (IOException e) {
            throw new UsageException(file + ": cannot write: " + e.getMessage());
        }
    }

    @Override
    public void row(double[] row) {
        try {
            for (int i = 0; i < row.length; i++) {
                if (i > 0) {
                    writer.write(',');
                }
                writer.write(Numbers.format(row[i]));
            }
            writer.write('\n');
        } catch (IOException e) {
            throw new UsageException(name + ": cannot write: " + e.getMessage());
        }
    }

    @Override
    public void finish() {
        try {
            // Standard output is flushed, never closed; a file, and its gzip trailer, closed.
            if (name.equals("-")) {
                writer.flush();
            } else {
                writer.close();
            }
        } catch (IOException e) {
            throw new UsageException(name + ": cannot write: " + e.getMessage());
        }
    }
}
