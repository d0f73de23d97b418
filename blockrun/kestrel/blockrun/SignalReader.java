package kestrel.blockrun;

import java.io.Closeable;
import java.io.EOFException;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.zip.ZipException;

/**
 * Reads a signal CSV one row at a time: a header row, then one row per sample. The time comes
 * from the column --time-column names, or else from the first column when its name says it is
 * the time ({@link #isTimeName}); columns that nothing reads, and an unnamed first column (the
 * index a data-frame library writes), are ignored. The text is UTF-8 (see {@link CsvReader}),
 * gzip-compressed when the name ends in .gz; every cell read must be a number (see
 * {@link Numbers#parse}); the time must increase from row to row. Errors name the file, the line
 * and the column.
 */
final class SignalReader implements Closeable {
    /**
     * How the files read are written, as the command line says: the separator, the character
     * that starts a comment line ({@link CsvReader#NO_COMMENT} for none), and where notes on
     * their headers go.
     */
    record Format(char delimiter, int comment, PrintStream notes) {
    }

    /** At most this many names of ignored columns are listed in the note; the rest are counted. */
    static final int NAMES_LISTED = 5;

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
     * Opens {@code file} ("-" for standard input) and finds the columns of {@code wanted} in its
     * header: the first is the time, from column {@code timeColumn} or, when that is null, from
     * the first; the others by name (a column may be wanted twice). {@code expected} says whose
     * columns they are, for the messages. A reference (a file of results) may be separated by
     * commas whatever the format's separator, and the columns it holds beyond the wanted ones are
     * ignored without a note. With a separator other than a comma, a decimal comma ({@code 1,5})
     * reads as a decimal point.
     */
    SignalReader(String file, List<String> wanted, String expected, Format format, String timeColumn,
            boolean reference) {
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
        csv = new CsvReader(in, name, format.comment());
        char delimiter = format.delimiter();
        if (!csv.next(delimiter)) {
            throw new UsageException(name + ": empty file; expected a header row: " + String.join(",", wanted));
        }
        line = csv.line();
        char used = delimiter;
        if (csv.size() == 1 && delimiter != ',' && reference && csv.cell(0).indexOf(',') >= 0) {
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
            String[] words = csv.cell(0).split("\\s+");
            if (words.length > 1 && isTimeName(words[0]) && !isTimeName(csv.cell(0))) {
                throw new UsageException(name + ", line " + line + ": the columns are separated by spaces, as in"
                        + " blockrun's aligned table, which is for reading: to pass a result on, write it as CSV"
                        + " with --output-file -");
            }
        }
        this.delimiter = used;
        decimalComma = used != ',';
        header = new ArrayList<>();
        for (int i = 0; i < csv.size(); i++) {
            header.add(csv.cell(i));
        }
        index = findColumns(timeColumn, expected, format.notes(), !reference);
    }

    private static String describe(char delimiter) {
        return delimiter == '\t' ? "tabs" : delimiter == ',' ? "commas" : "'" + delimiter + "'";
    }

    /**
     * Whether a column's name says it holds the time: {@code time} in any case, or {@code t},
     * alone or with a unit in brackets ({@code time [s]}).
     */
    private static boolean isTimeName(String column) {
        String base = withoutUnit(column).strip();
        return base.equalsIgnoreCase("time") || base.equals("t");
    }

    /** The name without a unit in brackets at its end: "u [V]" without "[V]". */
    private static String withoutUnit(String column) {
        int bracket = column.indexOf('[');
        return bracket > 0 && column.endsWith("]") ? column.substring(0, bracket) : column;
    }

    /**
     * The index of each wanted column in the rows, the time first. A note goes to {@code notes}
     * when the time is taken from a column not named exactly "time", and one on the columns
     * ignored, if any, with {@code noteIgnored}.
     */
    private int[] findColumns(String timeColumn, String expected, PrintStream notes, boolean noteIgnored) {
        String where = name + ", line " + line + ": ";
        // An unnamed first column ahead of named ones is an index, as pandas writes it.
        int first = header.size() > 1 && header.get(0).isEmpty() ? 1 : 0;
        for (int i = first; i < header.size(); i++) {
            if (header.get(i).isEmpty()) {
                String separator = delimiter == '\t' ? "tab" : delimiter == ',' ? "comma" : "'" + delimiter + "'";
                throw new UsageException(where + "column " + (i + 1) + " has no name"
                        + (i > 0 && i == header.size() - 1 ? " (a trailing " + separator + "?)" : ""));
            }
        }
        Map<String, Integer> columns = new HashMap<>();
        Set<String> twice = new HashSet<>();
        for (int i = first; i < header.size(); i++) {
            if (columns.putIfAbsent(header.get(i), i) != null) {
                twice.add(header.get(i));
            }
        }
        int[] result = new int[wanted.size()];
        boolean[] used = new boolean[header.size()];
        result[0] = timeColumn(timeColumn, first, columns, expected, where, notes);
        used[result[0]] = true;
        List<String> missing = new ArrayList<>();
        for (int j = 1; j < wanted.size(); j++) {
            Integer i = columns.get(wanted.get(j));
            if (i == null) {
                if (!missing.contains(wanted.get(j))) {
                    missing.add(wanted.get(j));
                }
            } else {
                result[j] = i;
                used[i] = true;
            }
        }
        for (int i : result) {
            if (twice.contains(header.get(i))) {
                throw new UsageException(where + "column '" + header.get(i) + "' appears twice");
            }
        }
        List<String> unused = new ArrayList<>();
        for (int i = first; i < header.size(); i++) {
            if (!used[i]) {
                unused.add(header.get(i));
            }
        }
        if (!missing.isEmpty()) {
            List<String> close = new ArrayList<>();
            for (String column : missing) {
                String near = closest(column, unused);
                if (near != null) {
                    close.add(near);
                }
            }
            throw new UsageException(where + "missing column" + (missing.size() > 1 ? "s " : " ")
                    + String.join(", ", missing) + " (" + expected + ")"
                    + (close.isEmpty() ? "" : close.size() == 1 ? "; there is a column " + close.get(0)
                            : "; there are columns " + String.join(", ", close)));
        }
        if (noteIgnored && (first == 1 || !unused.isEmpty())) {
            notes.println("blockrun: note: " + name + ": ignoring " + ignored(first == 1, unused) + "; " + expected);
        }
        return result;
    }

    /** "column 1, which has no name (an index), and 7 columns a, b, c, d, e and 2 more". */
    private static String ignored(boolean index, List<String> unused) {
        List<String> parts = new ArrayList<>();
        if (index) {
            parts.add("column 1, which has no name (an index)");
        }
        int n = unused.size();
        if (n == 1) {
            parts.add("column " + unused.get(0));
        } else if (n > 1) {
            parts.add((n > NAMES_LISTED ? n + " columns " : "columns ")
                    + String.join(", ", unused.subList(0, Math.min(n, NAMES_LISTED)))
                    + (n > NAMES_LISTED ? " and " + (n - NAMES_LISTED) + " more" : ""));
        }
        return String.join(", and ", parts);
    }

    /** The index of the time column: the one named, or the first when its name is a time's. */
    private int timeColumn(String named, int first, Map<String, Integer> columns, String expected, String where,
            PrintStream notes) {
        if (named != null) {
            Integer i = columns.get(named);
            if (i == null) {
                String near = closest(named, header.subList(first, header.size()));
                throw new UsageException(where + "no column " + named + " for --time-column"
                        + (near != null ? "; there is a column " + near : ""));
            }
            return i;
        }
        String column = header.get(first);
        if (!isTimeName(column)) {
            String hint = "; for the time in another column, give --time-column NAME";
            for (int i = first + 1; i < header.size(); i++) {
                if (isTimeName(header.get(i))) {
                    hint = "; to take the time from column " + (i + 1) + ", give --time-column " + header.get(i);
                    break;
                }
            }
            try {
                Numbers.parse(column);
                hint = "; the file needs a header row";
            } catch (NumberFormatException e) {
                // A name, as it should be.
            }
            throw new UsageException(where + "the first column must be 'time', not '" + column + "' (" + expected
                    + ")" + hint);
        }
        if (!column.equals("time")) {
            notes.println("blockrun: note: " + name + ": the time is column " + (first + 1) + ", '" + column + "'");
        }
        return first;
    }

    /**
     * The column of {@code candidates} whose name is nearest {@code wanted}, if one is near
     * enough to be a likely mistake: the same but for case, spaces, underscores and a unit in
     * brackets, or a letter or so off in a longer name. Null when none is.
     */
    private static String closest(String wanted, List<String> candidates) {
        String key = key(wanted);
        int allowed = key.length() / 3;
        String best = null;
        int bestDistance = Integer.MAX_VALUE;
        for (String candidate : candidates) {
            int distance = distance(key, key(candidate), allowed);
            if (distance <= allowed && distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
            }
        }
        return best;
    }

    private static String key(String column) {
        return withoutUnit(column).replaceAll("[\\s_]", "").toLowerCase(Locale.ROOT);
    }

    /** The edit distance of a and b, or a value above {@code limit} once it is sure to exceed it. */
    private static int distance(String a, String b, int limit) {
        return Math.abs(a.length() - b.length()) > limit ? limit + 1 : Suggestion.distance(a, b);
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
                throw new UsageException(where + (cell.isEmpty() ? "empty cell"
                        : e instanceof Numbers.OutOfRange ? Numbers.beyondRange(csv.cell(index[j]))
                        : "'" + csv.cell(index[j]) + "' is not a number"));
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
