package kestrel.blockrun;

import kestrel.blocks.Block;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;

/** Where the samples of a run come from: time and inputs, one row at a time. */
abstract class Source {
    /** Fills {@code time[0]} and {@code inputs}; false when the run is over. */
    abstract boolean next(double[] time, double[] inputs);

    /** The number of samples when known in advance, else -1. */
    long total() {
        return -1;
    }

    /** How far through its input the source is, 0 to 1, or -1 when unknown. */
    double fraction() {
        return -1;
    }

    void close() {
    }

    /** The inputs of sample 0, where known before the run (count of them), else null. */
    double[] firstInputs(int count) {
        return null;
    }

    /** The grid start + k step for k = 0 .. count - 1, the inputs from a stimulus. */
    static final class Grid extends Source {
        private final Decimal start;
        private final Decimal step;
        private final long count;
        private final Stimulus stimulus;
        private long k;

        Grid(Decimal start, Decimal step, long count, Stimulus stimulus) {
            this.start = start;
            this.step = step;
            this.count = count;
            this.stimulus = stimulus;
        }

        @Override
        boolean next(double[] time, double[] inputs) {
            if (k == count) {
                return false;
            }
            // Each time is the double nearest the decimal start + k step, as if it had been
            // written in a file: 0.3, not 0.30000000000000004, and no error piles up.
            Decimal sinceStart = step.multiply(k);
            time[0] = start.add(sinceStart).doubleValue();
            stimulus.inputs(k, sinceStart.doubleValue(), inputs);
            k++;
            return true;
        }

        @Override
        long total() {
            return count;
        }

        @Override
        double[] firstInputs(int inputs) {
            if (count == 0) {
                return null;
            }
            double[] first = new double[inputs];
            stimulus.inputs(0, 0.0, first);
            return first;
        }
    }

    /**
     * The rows of an input CSV. When the sample period comes from the file, the first two rows
     * are read before the run starts, and every later time must lie on their grid.
     */
    static final class File extends Source {
        /**
         * How far, in units in the last place of |first time| + |time|, a time may lie from the
         * grid. Reading a decimal rounds it by half a unit, the grid as computed here is off by
         * up to three, and a writer that multiplies the step in binary adds about one more; a
         * missing or a shifted sample lies a good part of a step off.
         */
        static final double GRID_ULPS = 8;

        private final SignalReader reader;
        private final double[] row;
        private final List<double[]> ahead = new ArrayList<>();
        private double period = Double.NaN;
        private double start;
        private BigDecimal startDecimal;
        private BigDecimal periodDecimal;
        private boolean checkSpacing;
        private double previousTime;
        private long k;

        /**
         * Reads {@code file} for {@code block}: the time from {@code timeColumn} (null: the first
         * column), each input from the column of its own name, or from the one {@code map} gives
         * it. Other columns are ignored, with a note.
         */
        File(String file, Block<?> block, Map<String, String> map, SignalReader.Format format, String timeColumn) {
            this(file, block.name(), block.inputs(), map, format, timeColumn);
        }

        /** Reads {@code file} for {@code who}, such as a loop, whose inputs are {@code inputs}. */
        File(String file, String who, List<String> inputs, Map<String, String> map, SignalReader.Format format,
                String timeColumn) {
            List<String> columns = new ArrayList<>();
            columns.add("time");
            for (String input : inputs) {
                columns.add(map.getOrDefault(input, input));
            }
            String expected = who + " takes the columns " + String.join(", ", columns);
            if (!map.isEmpty()) {
                List<String> maps = new ArrayList<>();
                map.forEach((input, column) -> maps.add("--map " + input + "=" + column));
                expected += ", by " + String.join(", ", maps);
            }
            reader = new SignalReader(file, columns, expected, format, timeColumn, false);
            row = new double[columns.size()];
        }

        /** Reads the first two rows ahead of the run; returns their times as the file writes them. */
        private String[] readAhead() {
            String[] times = new String[2];
            for (int i = 0; i < 2; i++) {
                if (reader.next(row)) {
                    ahead.add(row.clone());
                    times[i] = reader.timeText();
                }
            }
            return times;
        }

        /** Whether {@code time}, as sample k, lies on the grid {@code start} + k {@code step} (the grid rule). */
        private static boolean onGrid(long k, double step, double start, double time) {
            // Each time against start + k T itself, not against the time before it: the rounding
            // of each time is then judged once, and no drift can pile up.
            double grid = Math.fma((double) k, step, start);
            return Math.abs(time - grid) <= GRID_ULPS * Math.ulp(Math.abs(start) + Math.abs(time));
        }

        /**
         * The sample period {@code step}, which --step-size gives, once the first two times of the
         * file are found to be that far apart by the grid rule: a file spaced otherwise is not
         * what the step says. Later times are not held to the grid, so that a drifting clock runs.
         */
        double stepSize(Decimal step) {
            String[] times = readAhead();
            if (ahead.size() == 2 && !onGrid(1, step.doubleValue(), ahead.get(0)[0], ahead.get(1)[0])) {
                String spacing;
                try {
                    spacing = new BigDecimal(times[1]).subtract(new BigDecimal(times[0])).toPlainString();
                } catch (NumberFormatException e) {
                    spacing = Numbers.format(ahead.get(1)[0] - ahead.get(0)[0]);
                }
                throw new UsageException(reader.name() + ", line " + reader.line() + ": --step-size "
                        + step.toPlainString() + ", but the file's times are " + spacing + " apart ("
                        + times[0] + ", then " + times[1] + "): give the file's sample period, or leave out"
                        + " --step-size");
            }
            return step.doubleValue();
        }

        /** Reads the sample period from the spacing of the first two times. */
        double periodFromSpacing() {
            String[] times = readAhead();
            if (ahead.size() < 2) {
                throw new UsageException(reader.name() + ": " + (ahead.isEmpty() ? "no samples after the header"
                        : "one sample only, so its time column gives no sample period: give --step-size"));
            }
            start = ahead.get(0)[0];
            // The difference of the decimals as written: times 0.2 and 0.3 mean a period of 0.1,
            // where the difference of their doubles is 0.09999999999999998.
            try {
                startDecimal = new BigDecimal(times[0]);
                periodDecimal = new BigDecimal(times[1]).subtract(startDecimal);
                period = periodDecimal.doubleValue();
            } catch (NumberFormatException e) {
                period = ahead.get(1)[0] - start;
            }
            checkSpacing = true;
            return period;
        }

        /** The first row's inputs once the row is read ahead, which every user-code run does. */
        @Override
        double[] firstInputs(int inputs) {
            return k == 0 && !ahead.isEmpty() ? Arrays.copyOfRange(ahead.get(0), 1, 1 + inputs) : null;
        }

        @Override
        boolean next(double[] time, double[] inputs) {
            double[] values;
            if (!ahead.isEmpty()) {
                values = ahead.remove(0);
            } else if (reader.next(row)) {
                values = row;
            } else {
                if (k == 0) {
                    throw new UsageException(reader.name() + ": no samples after the header");
                }
                return false;
            }
            time[0] = values[0];
            System.arraycopy(values, 1, inputs, 0, inputs.length);
            if (checkSpacing && k > 1) {
                if (!onGrid(k, period, start, values[0])) {
                    String expected = periodDecimal != null
                            ? startDecimal.add(periodDecimal.multiply(BigDecimal.valueOf(k))).stripTrailingZeros()
                                    .toPlainString()
                            : Numbers.format(Math.fma((double) k, period, start));
                    throw new UsageException(reader.name() + ", line " + reader.line() + ": time "
                            + Numbers.format(values[0]) + " follows " + Numbers.format(previousTime)
                            + ", but a step of " + Numbers.format(period) + " from " + Numbers.format(start)
                            + " puts this sample at " + expected
                            + "; the times must be evenly spaced, or --step-size must give the sample period");
                }
            }
            previousTime = values[0];
            k++;
            return true;
        }

        @Override
        double fraction() {
            return reader.fraction();
        }

        @Override
        void close() {
            reader.close();
        }
    }
}
