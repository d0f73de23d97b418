package kestrel.blockrun;

import org.apache.commons.csv.CSVFormat;
import org.apache.commons.csv.CSVPrinter;

import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.io.OutputStreamWriter;
import java.nio.charset.StandardCharsets;
import java.util.List;

/**
 * Writes the rows as CSV, every number in the shortest form that reads back to the same double,
 * into an {@link Output}: a file that is replaced only when the run succeeds, or standard output.
 */
final class CsvWriter implements RowSink {
    private final Output output;
    private final CSVPrinter printer;

    /** Opens {@code file}, or standard output for "-", and writes the header. */
    static CsvWriter open(String file, List<String> columns) {
        Output output = Output.open(file);
        return new CsvWriter(output, output.stream(), columns);
    }

    /**
     * Writes through {@code stream}, which is {@code output}'s stream or a filter on it (such as
     * a compressor): closing it must write out everything, and leave the rest to {@code output}.
     */
    CsvWriter(Output output, OutputStream stream, List<String> columns) {
        this.output = output;
        try {
            BufferedWriter writer = new BufferedWriter(new OutputStreamWriter(stream, StandardCharsets.UTF_8), 1 << 16);
            printer = CSVFormat.DEFAULT.builder().setRecordSeparator('\n').build().print(writer);
            printer.printRecord(columns);
        } catch (IOException e) {
            output.abandon();
            throw Output.failure(output.name(), e);
        }
    }

    @Override
    public void row(double[] row) {
        try {
            for (double value : row) {
                printer.print(Numbers.format(value));
            }
            printer.println();
        } catch (IOException e) {
            throw Output.failure(output.name(), e);
        }
    }

    @Override
    public void finish() {
        try {
            printer.close(true);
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
    public void abandon() {
        output.abandon();
    }
}
