package kestrel.blockrun;

import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.List;

/**
 * Writes the rows as CSV, every number in the shortest form that reads back to the same double,
 * into an {@link Output}: a file that is replaced only when the run succeeds, or standard output;
 * gzip-compressed when the name ends in .gz. No cell ever needs quoting: the column names are
 * the block's signal names and every other cell is a number, so the rows are written straight.
 */
final class CsvWriter implements RowSink {
    private final Output output;
    private final Writer writer;

    /** Opens {@code file}, or standard output for "-", and writes the header. */
    static CsvWriter open(String file, List<String> columns) {
        Output output = Output.open(file);
        try {
            return new CsvWriter(output, Gzip.output(file, output.stream()), columns);
        } catch (IOException e) {
            output.abandon();
            throw Output.failure(output.name(), e);
        }
    }

    /**
     * Writes through {@code stream}, which is {@code output}'s stream or a filter on it (such as
     * a compressor): closing it must write out everything, and leave the rest to {@code output}.
     */
    CsvWriter(Output output, OutputStream stream, List<String> columns) {
        this.output = output;
        writer = new BufferedWriter(new OutputStreamWriter(stream, StandardCharsets.UTF_8), 1 << 16);
        try {
            writer.write(String.join(",", columns));
            writer.write('\n');
        } catch (IOException e) {
            output.abandon();
            throw Output.failure(output.name(), e);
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
            throw Output.failure(output.name(), e);
        }
    }

    @Override
    public void finish() {
        try {
            // Closing writes out the gzip trailer, if any; the output's own stream stays open.
            writer.close();
            output.sync();
        } catch (IOException e) {
            throw Output.failure(output.name(), e);
        }
    }

    @Override
    public void commit() {
        output.commit();
    }

    @Override
    public void keep() {
        output.keep();
    }

    @Override
    public void abandon() {
        output.abandon();
    }
}
