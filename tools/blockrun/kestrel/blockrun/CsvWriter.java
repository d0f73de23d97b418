package kestrel.blockrun;

import org.apache.commons.csv.CSVFormat;
import org.apache.commons.csv.CSVPrinter;

import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.List;

/** Writes the rows as CSV, every number in the shortest form that reads back to the same double. */
final class CsvWriter implements RowSink {
    private final String name;
    private final CSVPrinter printer;

    /** Opens {@code file}, or standard output for "-", and writes the header. */
    CsvWriter(String file, List<String> columns) {
        name = file;
        Writer writer;
        try {
            if (file.equals("-")) {
                writer = new BufferedWriter(new OutputStreamWriter(System.out, StandardCharsets.UTF_8), 1 << 16);
            } else {
                writer = Files.newBufferedWriter(Path.of(file), StandardCharsets.UTF_8);
            }
            printer = CSVFormat.DEFAULT.builder().setRecordSeparator('\n').build().print(writer);
            printer.printRecord(columns);
        } catch (NoSuchFileException e) {
            throw new UsageException(file + ": cannot write: no such folder");
        } catch (IOException e) {
            throw new UsageException(file + ": cannot write: " + e.getMessage());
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
            throw new UsageException(name + ": cannot write: " + e.getMessage());
        }
    }

    @Override
    public void finish() {
        try {
            printer.close(true);
        } catch (IOException e) {
            throw new UsageException(name + ": cannot write: " + e.getMessage());
        }
    }
}
