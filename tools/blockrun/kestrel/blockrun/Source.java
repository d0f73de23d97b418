package kestrel.blockrun;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.List;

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

    /** The grid start + k step for k = 0 .. count - 1, the inputs from a stimulus. */
    static final class Grid extends Source {
        private final BigDecimal start;
        private final BigDecimal step;
        private final long count;
        private final Stimulus stimulus;
        private long k;

        Grid(BigDecimal start, BigDecimal step, long count, Stimulus stimulus) {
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
            BigDecimal sinceStart = step.multiply(BigDecimal.valueOf(k));
            time[0] = start.add(sinceStart).doubleValue();
            stimulus.inputs(k, sinceStart.doubleValue(), inputs);
            k++;
            return true;
        }

        @Override
        long total() {
            return count;
        }
    }

    /**
     * The rows of an input CSV. When the sample period comes from the file, the first two rows
     * are read before the run starts, and every later step must match the first.
     */
    static final class File extends Source {
        /** Steps may differ from the first by this much, relative, and still count as uniform. */
        static final double UNIFORM = 1e-9;

        private final SignalReader reader;
        private final double[] row;
        private final List<double[]> ahead = new ArrayList<>();
        private double period = Double.NaN;
        private boolean checkSpacing;
        private double previousTime;
        private long k;

        File(String file, Block block) {
            List<String> columns = new ArrayList<>();
            columns.add("time");
            columns.addAll(block.inputs);
            reader = new SignalReader(file, columns, false, block.name);
            row = new double[columns.size()];
        }

        /** Reads the sample period from the spacing of the first two times. */
        double periodFromSpacing() {
            String[] times = new String[2];
            for (int i = 0; i < 2; i++) {
                if (reader.next(row)) {
                    ahead.add(row.clone());
                    times[i] = reader.timeText();
                }
            }
            if (ahead.size() < 2) {
                throw new UsageException(reader.name() + ": " + (ahead.isEmpty() ? "no samples after the header"
                        : "one sample only, so its time column gives no sample period: give --step-size"));
            }
            // The difference of the decimals as written: times 0.2 and 0.3 mean a period of 0.1,
            // where the difference of their doubles is 0.09999999999999998.
            try {
                period = new BigDecimal(times[1]).subtract(new BigDecimal(times[0])).doubleValue();
            } catch (NumberFormatException e) {
                period = ahead.get(1)[0] - ahead.get(0)[0];
            }
            checkSpacing = true;
            return period;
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
            if (checkSpacing && k > 0) {
                double step = values[0] - previousTime;
                if (!(Math.abs(step - period) <= UNIFORM * Math.abs(period))) {
                    throw new UsageException(reader.name() + ", line " + reader.line() + ": time "
                            + Numbers.format(values[0]) + " follows " + Numbers.format(previousTime) + ", a step of "
                            + Numbers.format(step) + " where the first step is " + Numbers.format(period)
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
