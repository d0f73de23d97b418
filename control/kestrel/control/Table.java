package kestrel.control;

import java.util.Arrays;
import java.util.List;

/** The rows of a run, kept by column. */
public final class Table implements Rows {
    private final List<String> names;
    private final double[][] columns;
    private int rows;

    public Table(List<String> names) {
        this.names = List.copyOf(names);
        columns = new double[names.size()][16];
    }

    @Override
    public void row(double[] row) {
        if (rows == columns[0].length) {
            for (int i = 0; i < columns.length; i++) {
                columns[i] = Arrays.copyOf(columns[i], 2 * rows);
            }
        }
        for (int i = 0; i < columns.length; i++) {
            columns[i][rows] = row[i];
        }
        rows++;
    }

    public List<String> names() {
        return names;
    }

    public int rows() {
        return rows;
    }

    /** A copy of the column of that name; IllegalArgumentException if there is none. */
    public double[] column(String name) {
        int i = names.indexOf(name);
        if (i < 0) {
            throw new IllegalArgumentException("no column '" + name + "' in " + String.join(",", names));
        }
        return Arrays.copyOf(columns[i], rows);
    }
}
