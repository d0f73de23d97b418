package kestrel.blockrun;

import org.apache.commons.csv.CSVFormat;
import org.apache.commons.csv.CSVParser;
import org.apache.commons.csv.CSVRecord;

import java.io.BufferedInputStream;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.Reader;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Locale;

/**
 * blockrun's CSV reader beside commons-csv, on the same file in the same JVM: every record
 * split into cells and every cell parsed as a double, as blockrun reads an input file. The
 * floor is a BufferedReader's readLine with the cells cut at each comma. Rounds alternate the
 * three and each takes the median of its rounds, so that a busy machine slows them alike.
 * Usage: CsvReaders ROWS ROUNDS FILE   (FILE is written first: time,u as blockrun's stream bench)
 */
public final class CsvReaders {
    private CsvReaders() {
    }

    /** commons-csv set to read what blockrun reads: spaces around a cell dropped, blank lines skipped. */
    private static final CSVFormat FORMAT = CSVFormat.DEFAULT.builder()
            .setIgnoreSurroundingSpaces(true).setTrim(true).setIgnoreEmptyLines(true).build();

    interface Reading {
        /** Reads every row after the header and returns the sum of its values, so that none is skipped. */
        double read(Path file) throws IOException;
    }

    static double handWritten(Path file) throws IOException {
        double sum = 0;
        try (InputStream in = Files.newInputStream(file); CsvReader csv = new CsvReader(in, file.toString(), '#')) {
            csv.next(',');
            while (csv.next(',')) {
                for (int i = 0; i < csv.size(); i++) {
                    sum += Double.parseDouble(csv.cell(i));
                }
            }
        }
        return sum;
    }

    static double commonsCsv(Path file) throws IOException {
        double sum = 0;
        try (Reader in = new InputStreamReader(new BufferedInputStream(Files.newInputStream(file), 1 << 16),
                StandardCharsets.UTF_8); CSVParser csv = FORMAT.parse(in)) {
            boolean header = true;
            for (CSVRecord record : csv) {
                if (header) {
                    header = false;
                    continue;
                }
                for (int i = 0; i < record.size(); i++) {
                    sum += Double.parseDouble(record.get(i));
                }
            }
        }
        return sum;
    }

    static double readLine(Path file) throws IOException {
        double sum = 0;
        try (BufferedReader in = Files.newBufferedReader(file, StandardCharsets.UTF_8)) {
            in.readLine();
            for (String line = in.readLine(); line != null; line = in.readLine()) {
                int start = 0;
                for (int comma = line.indexOf(','); ; comma = line.indexOf(',', start)) {
                    sum += Double.parseDouble(line.substring(start, comma < 0 ? line.length() : comma).strip());
                    if (comma < 0) {
                        break;
                    }
                    start = comma + 1;
                }
            }
        }
        return sum;
    }

    public static void main(String[] args) throws IOException {
        int rows = Integer.parseInt(args[0]);
        int rounds = Integer.parseInt(args[1]);
        Path file = Path.of(args[2]);
        try (Writer out = Files.newBufferedWriter(file, StandardCharsets.UTF_8)) {
            out.write("time,u\n");
            for (int k = 0; k < rows; k++) {
                out.write(Double.toString(k * 0.001) + "," + Double.toString(Math.sin(k * 0.001)) + "\n");
            }
        }
        String[] names = {"blockrun's CsvReader", "commons-csv 1.x CSVParser", "floor: readLine, indexOf"};
        Reading[] readings = {CsvReaders::handWritten, CsvReaders::commonsCsv, CsvReaders::readLine};
        double[][] nsPerRow = new double[readings.length][rounds];
        double expected = handWritten(file);
        // One round of each to warm the JIT, then the timed rounds.
        for (int round = -1; round < rounds; round++) {
            for (int r = 0; r < readings.length; r++) {
                long start = System.nanoTime();
                double sum = readings[r].read(file);
                long elapsed = System.nanoTime() - start;
                if (sum != expected) {
                    throw new IllegalStateException(names[r] + " read other values: " + sum + " against " + expected);
                }
                if (round >= 0) {
                    nsPerRow[r][round] = (double) elapsed / rows;
                }
            }
        }
        System.out.printf(Locale.ROOT, "%d rows of time,u; median of %d rounds each, alternating%n", rows, rounds);
        System.out.printf(Locale.ROOT, "%-28s %10s %8s%n", "reader", "ns/row", "ratio");
        double own = median(nsPerRow[0]);
        for (int r = 0; r < readings.length; r++) {
            double median = median(nsPerRow[r]);
            System.out.printf(Locale.ROOT, "%-28s %10.1f %8.2f%n", names[r], median, median / own);
        }
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }
}
