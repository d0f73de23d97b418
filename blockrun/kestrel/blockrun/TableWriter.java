package kestrel.blockrun;

import java.io.PrintStream;
import java.util.ArrayList;
import java.util.List;

/**
 * The readable form of a run on standard output: an aligned table, with the first and the last
 * {@value #EDGE} rows of a longer run and a line saying how many rows lie between them. Only
 * the rows shown are held, so a run of any length takes the same memory.
 */
final class TableWriter implements RowSink {
    static final int EDGE = 20;

    private final PrintStream out;
    private final List<String> columns;
    private final double[][] head = new double[EDGE][];
    private final double[][] tail = new double[EDGE][];
    private long rows;

    TableWriter(PrintStream out, List<String> columns) {
        this.out = out;
        this.columns = columns;
        for (int i = 0; i < EDGE; i++) {
            head[i] = new double[columns.size()];
            tail[i] = new double[columns.size()];
        }
    }

    @Override
    public void row(double[] row) {
        double[] slot = rows < EDGE ? head[(int) rows] : tail[(int) (rows % EDGE)];
        System.arraycopy(row, 0, slot, 0, row.length);
        rows++;
    }

    @Override
    public void finish() {
        List<String[]> shown = new ArrayList<>();
        for (int i = 0; i < Math.min(rows, EDGE); i++) {
            shown.add(cells(head[i]));
        }
        long left = rows - 2L * EDGE;
        long tailStart = Math.max(EDGE, rows - EDGE);
        for (long k = tailStart; k < rows; k++) {
            shown.add(cells(tail[(int) (k % EDGE)]));
        }
        int[] width = new int[columns.size()];
        for (int c = 0; c < width.length; c++) {
            width[c] = columns.get(c).length();
            for (String[] row : shown) {
                width[c] = Math.max(width[c], row[c].length());
            }
        }
        out.println(line(columns.toArray(new String[0]), width));
        for (int i = 0; i < shown.size(); i++) {
            if (left > 0 && i == EDGE) {
                out.println("... " + left + " rows not shown ...");
            }
            out.println(line(shown.get(i), width));
        }
        Output.check(out);
    }

    private static String[] cells(double[] row) {
        String[] cells = new String[row.length];
        for (int i = 0; i < row.length; i++) {
            cells[i] = Numbers.format(row[i]);
        }
        return cells;
    }

    private static String line(String[] cells, int[] width) {
        StringBuilder s = new StringBuilder();
        for (int c = 0; c < cells.length; c++) {
            if (c > 0) {
                s.append("  ");
            }
            s.append(" ".repeat(width[c] - cells[c].length())).append(cells[c]);
        }
        return s.toString();
    }
}
