package kestrel.blockrun;

import org.apache.commons.csv.CSVFormat;
import org.apache.commons.csv.CSVParser;
import org.apache.commons.csv.CSVRecord;

import java.io.BufferedReader;
import java.io.Closeable;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Reads a signal CSV one row at a time: a header row whose first column is {@code time}, then
 * one row per sample. Blank lines and a UTF-8 byte-order mark are skipped; every cell must be a
 * number (see {@link Numbers#parse}); the time must increase from row to row. Errors name the
 * file, the line and the column.
 */
final class SignalReader implements Closeable {
    private final String name;
    private final long size;
    private final CSVParser parser;
    private final Iterator<CSVRecord> records;
    private final List<String> header;
    /** For each wanted column (time first), its index in the file's rows. */
    private final int[] index;
    private final List<String> wanted;
    private long line;
    private long position;
    private boolean started;
    private double previousTime;
    private String timeText;

    /**
     * Opens {@code file} ("-" for standard input) and checks its header against {@code wanted}
     * (which starts with "time"). Other columns are an error unless {@code othersAllowed}.
     * {@code owner} says whose columns they are, for the messages.
     */
    SignalReader(String file, List<String> wanted, boolean othersAllowed, String owner) {
        this.wanted = wanted;
        BufferedReader reader;
        if (file.equals("-")) {
            name = "standard input";
            size = -1;
            reader = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8), 1 << 16);
        } else {
            name = file;
            Path path = Path.of(file);
            if (Files.isDirectory(path)) {
                throw new UsageException(file + ": is a directory, not a CSV file");
            }
            if (!Files.exists(path)) {
                throw new UsageException(file + ": no such file");
            }
            try {
                size = Files.size(path);
                reader = Files.newBufferedReader(path, StandardCharsets.UTF_8);
            } catch (IOException e) {
                throw new UsageException(file + ": cannot read: " + e.getMessage());
            }
        }
        try {
            reader.mark(1);
            if (reader.read() != '\uFEFF') {
                reader.reset();
            }
            parser = CSVFormat.DEFAULT.builder().setIgnoreSurroundingSpaces(true).build().parse(reader);
        } catch (IOException e) {
            throw new UsageException(name + ": cannot read: " + e.getMessage());
        }
        records = parser.iterator();
        CSVRecord first = nextRecord();
        if (first == null) {
            throw new UsageException(name + ": empty file; expected a header row: " + String.join(",", wanted));
        }
        header = first.toList();
        index = checkHeader(othersAllowed, owner);
    }

    private int[] checkHeader(boolean othersAllowed, String owner) {
        String where = name + ", line " + line + ": ";
        String expected = owner + " takes the columns " + String.join(", ", wanted);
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
                missing.add(wanted.get(j));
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

    private CSVRecord nextRecord() {
        try {
            if (!records.hasNext()) {
                return null;
            }
            CSVRecord record = records.next();
            line = parser.getCurrentLineNumber();
            position = record.getCharacterPosition();
            return record;
        } catch (UncheckedIOException | IllegalStateException e) {
            String message = e.getCause() != null ? e.getCause().getMessage() : e.getMessage();
            throw new UsageException(name + ": not a valid CSV file: " + message);
        }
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
        return size > 0 ? Math.min(1.0, (double) position / size) : -1.0;
    }

    /**
     * Reads the next row into {@code values}, in the order of the wanted columns; false at the
     * end of the file.
     */
    boolean next(double[] values) {
        CSVRecord record = nextRecord();
        if (record == null) {
            return false;
        }
        if (record.size() != header.size()) {
            throw new UsageException(name + ", line " + line + ": " + record.size() + " cell"
                    + (record.size() == 1 ? "" : "s") + ", but the header has " + header.size());
        }
        for (int j = 0; j < index.length; j++) {
            String cell = record.get(index[j]);
            String where = name + ", line " + line + ", column " + (index[j] + 1) + " (" + wanted.get(j) + "): ";
            if (cell.isBlank()) {
                throw new UsageException(where + "empty cell");
            }
            try {
                values[j] = Numbers.parse(cell);
            } catch (NumberFormatException e) {
                throw new UsageException(where + "'" + cell + "' is not a number");
            }
        }
        timeText = record.get(index[0]).strip();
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
            parser.close();
        } catch (IOException e) {
            // Nothing was written; a failing close of an input loses nothing.
        }
    }
}
