package kestrel.blockrun;

import java.io.Closeable;
import java.io.EOFException;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.zip.ZipException;

/**
 * Reads a signal CSV one row at a time: a header row whose first column is {@code time}, then
 * one row per sample. The text is UTF-8 (see {@link CsvReader}), gzip-compressed when the name
 * ends in .gz; every cell must be a number (see {@link Numbers#parse}); the time must increase
 * from row to row. Errors name the file, the line and the column.
 */
final class SignalReader implements Closeable {
    private final String name;
    private final long size;
    private final Counting counted;
    private final CsvReader csv;
    private final char delimiter;
    private final boolean decimalComma;
    private final List<String> header;
    /** For each wanted column (time first), its index in the file's rows. */
    private final int[] index;
    private final List<String> wanted;
    private long line;
    private boolean started;
    private double previousTime;
    private String timeText;

    /**
     * Opens {@code file} ("-" for standard input) and checks its header against {@code wanted}
     * (which starts with "time"; a column may be wanted twice). Other columns are an error unless
     * {@code othersAllowed}. {@code expected} says whose columns they are, for the messages.
     * The cells are separated by {@code delimiter}; with {@code commaToo} a header without it but
     * with commas is read with commas. With a delimiter other than a comma, a decimal comma
     * ({@code 1,5}) reads as a decimal point.
     */
    SignalReader(String file, List<String> wanted, boolean othersAllowed, String expected, char delimiter,
            boolean commaToo) {
        this.wanted = wanted;
        InputStream raw;
        if (file.equals("-")) {
            name = "standard input";
            size = -1;
            raw = System.in;
        } else {
            name = file;
            Path path;
            try {
                path = Path.of(file);
            } catch (InvalidPathException e) {
                throw new UsageException(file + ": not a valid file name");
            }
            if (Files.isDirectory(path)) {
                throw new UsageException(file + ": is a directory, not a CSV file");
            }
            if (!Files.exists(path)) {
                throw new UsageException(file + ": no such file");
            }
            try {
                size = Files.size(path);
                raw = Files.newInputStream(path);
            } catch (IOException e) {
                throw new UsageException(file + ": cannot read: " + e.getMessage());
            }
        }
        counted = new Counting(raw);
        InputStream in;
        try {
            in = Gzip.input(file, counted);
        } catch (ZipException | EOFException e) {
            throw new UsageException(name + ": not gzip data, though the name ends in .gz");
        } catch (IOException e) {
            throw new UsageException(name + ": cannot read: " + e.getMessage());
        }
        csv = new CsvReader(in, name);
        if (!csv.next(delimiter)) {
            throw new UsageException(name + ": empty file; expected a header row: " + String.join(",", wanted));
        }
        line = csv.line();
        char used = delimiter;
        if (csv.size() == 1 && delimiter != ',' && commaToo && csv.cell(0).indexOf(',') >= 0) {
            used = ',';
            csv.split(used);
        }
        if (csv.size() == 1) {
            // One column only: perhaps a file separated by another character.
            for (char other : new char[] {',', ';', '\t'}) {
                if (other != used && csv.cell(0).indexOf(other) >= 0) {
                    throw new UsageException(name + ", line " + line + ": the columns are separated by "
                            + describe(other) + ", not by " + describe(used) + ": "
                            + (other == ',' ? "leave out --delimiter" : "give --delimiter " + (other == '\t' ? "tab" : "';'")));
                }
            }
        }
        this.delimiter = used;
        decimalComma = used != ',';
        header = new ArrayList<>();
        for (int i = 0; i < csv.size(); i++) {
            header.add(csv.cell(i));
        }
        index = checkHeader(othersAllowed, expected);
    }

    private static String describe(char delimiter) {
        return delimiter == '\t' ? "tabs" : delimiter == ',' ? "commas" : "'" + delimiter + "'";
    }

    private int[] checkHeader(boolean othersAllowed, String expected) {
        String where = name + ", line " + line + ": ";
        for (int i = 0; i < header.size(); i++) {
            if (header.get(i).isEmpty()) {
                String separator = delimiter == '\t' ? "tab" : delimiter == ',' ? "comma" : "'" + delimiter + "'";
                throw new UsageException(where + "column " + (i + 1) + " has no name"
                        + (i > 0 && i == header.size() - 1 ? " (a trailing " + separator + "?)" : ""));
            }
        }
        if (!header.get(0).equals("time")) {
            throw new UsageException(where + "the first column must be 'time', not '" + header.get(0)
                    + "' (" + expected + ")");
        }
        Map<String, Integer> columns = new LinkedHashMap<>();
        List<String> others = new ArrayList<>();
        for (int i = 0; i < header.size(); i++) {
            String column = header.get(i);
            if (columns.put(column, i) != null) {
                throw new UsageException(where + "column '" + column + "' appears twice");
            }
            if (!wanted.contains(column)) {
                others.add(column);
            }
        }
        List<String> missing = new ArrayList<>();
        int[] result = new int[wanted.size()];
        for (int j = 0; j < wanted.size(); j++) {
            Integer i = columns.get(wanted.get(j));
            if (i == null) {
                if (!missing.contains(wanted.get(j))) {
                    missing.add(wanted.get(j));
                }
            } else {
                result[j] = i;
            }
        }
        if (!missing.isEmpty()) {
            throw new UsageException(where + "missing column" + (missing.size() > 1 ? "s " : " ")
                    + String.join(", ", missing) + " (" + expected + ")");
        }
        if (!others.isEmpty() && !othersAllowed) {
            throw new UsageException(where + "unexpected column" + (others.size() > 1 ? "s " : " ")
                    + String.join(", ", others) + " (" + expected + ")");
        }
        return result;
    }

    /** The file's name for messages, or "standard input". */
    String name() {
        return name;
    }

    /** The line of the row read last. */
    long line() {
        return line;
    }

    /** How far through the file the last row lies, 0 to 1, or -1 when the size is unknown. */
    double fraction() {
        return size > 0 ? Math.min(1.0, (double) counted.count / size) : -1.0;
    }

    /**
     * Reads the next row into {@code values}, in the order of the wanted columns; false at the
     * end of the file.
     */
    boolean next(double[] values) {
        if (!csv.next(delimiter)) {
            return false;
        }
        line = csv.line();
        if (csv.size() != header.size()) {
            throw new UsageException(name + ", line " + line + ": " + csv.size() + " cell"
                    + (csv.size() == 1 ? "" : "s") + ", but the header has " + header.size());
        }
        for (int j = 0; j < index.length; j++) {
            String cell = csv.cell(index[j]);
            if (decimalComma) {
                cell = cell.replace(',', '.');
            }
            if (j == 0) {
                timeText = cell;
            }
            try {
                values[j] = Numbers.parse(cell);
            } catch (NumberFormatException e) {
                String where = name + ", line " + line + ", column " + (index[j] + 1) + " (" + wanted.get(j) + "): ";
                throw new UsageException(where + (cell.isEmpty() ? "empty cell" : "'" + csv.cell(index[j])
                        + "' is not a number"));
            }
        }
        double time = values[0];
        if (started && !(time > previousTime)) {
            throw new UsageException(name + ", line " + line + ": time " + Numbers.format(time)
                    + " does not increase (the row before has " + Numbers.format(previousTime) + ")");
        }
        if (!started && Double.isNaN(time)) {
            throw new UsageException(name + ", line " + line + ": time NaN");
        }
        started = true;
        previousTime = time;
        return true;
    }

    /** The time of the row read last as the file writes it. */
    String timeText() {
        return timeText;
    }

    @Override
    public void close() {
        try {
            csv.close();
        } catch (IOException e) {
            // Nothing was written; a failing close of an input loses nothing.
        }
    }

    /** Counts the bytes read from the file, compressed or not, for the progress bar. */
    private static final class Counting extends FilterInputStream {
        long count;

        Counting(InputStream in) {
            super(in);
        }

        @Override
        public int read() throws IOException {
            int b = super.read();
            if (b >= 0) {
                count++;
            }
            return b;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            int n = super.read(b, off, len);
            if (n > 0) {
                count += n;
            }
            return n;
        }
    }
}
