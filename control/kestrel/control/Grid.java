package kestrel.control;

import java.math.BigDecimal;
import java.math.BigInteger;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The cases of a sweep: every combination of its axes' values, numbered from 0 with the last
 * axis varying fastest, and the contiguous parts into which shards divide them.
 */
public final class Grid {
    /**
     * One swept parameter: start, start + step, ... up to stop, which must be a whole number of
     * steps on. Each value is formed exactly in decimal, start + i·step, and then rounded once to
     * the nearest double, so 0:1:0.1 gives 0.3, not 0.30000000000000004.
     */
    public record Axis(String name, BigDecimal start, BigDecimal step, long size) {
        /** Reads {@code NAME=START:STOP:STEP}; IllegalArgumentException with the reason. */
        public static Axis parse(String text) {
            int equals = text.indexOf('=');
            String[] range = equals < 0 ? new String[0] : text.substring(equals + 1).split(":", -1);
            if (equals <= 0 || range.length != 3) {
                throw new IllegalArgumentException("'" + text + "' is not NAME=START:STOP:STEP");
            }
            String name = text.substring(0, equals);
            BigDecimal start = number(text, range[0]);
            BigDecimal stop = number(text, range[1]);
            BigDecimal step = number(text, range[2]);
            if (step.signum() == 0) {
                throw new IllegalArgumentException(text + ": the step is 0");
            }
            BigDecimal[] steps = stop.subtract(start).divideAndRemainder(step);
            if (steps[1].signum() != 0) {
                throw new IllegalArgumentException(text + ": " + range[1] + " is not a whole number of steps of "
                        + range[2] + " from " + range[0]);
            }
            if (steps[0].signum() < 0) {
                throw new IllegalArgumentException(text + ": steps of " + range[2] + " lead away from " + range[1]);
            }
            if (steps[0].compareTo(BigDecimal.valueOf(Integer.MAX_VALUE)) >= 0) {
                throw new IllegalArgumentException(text + ": too many values");
            }
            Axis axis = new Axis(name, start, step, steps[0].longValueExact() + 1);
            axis.value(0);
            axis.value(axis.size - 1);
            return axis;
        }

        private static BigDecimal number(String axis, String text) {
            try {
                return new BigDecimal(text.strip());
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException(axis + ": '" + text + "' is not a decimal number");
            }
        }

        /** Value i, the double nearest to start + i·step. */
        public double value(long i) {
            BigDecimal exact = start.add(step.multiply(BigDecimal.valueOf(i)));
            double value = exact.doubleValue();
            if (!Double.isFinite(value)) {
                throw new IllegalArgumentException(name + ": " + exact.stripTrailingZeros()
                        + " is beyond the range of a double");
            }
            return value;
        }
    }

    /** Part {@code index} (from 1) of {@code count} equal parts, as {@code K/N} names it. */
    public record Shard(int index, int count) {
        public Shard {
            if (count < 1 || index < 1 || index > count) {
                throw new IllegalArgumentException("shard " + index + "/" + count + ": K must be from 1 to N");
            }
        }

        /** Reads {@code K/N}; IllegalArgumentException with the reason. */
        public static Shard parse(String text) {
            String[] parts = text.split("/", -1);
            try {
                if (parts.length == 2) {
                    return new Shard(Integer.parseInt(parts[0].strip()), Integer.parseInt(parts[1].strip()));
                }
            } catch (NumberFormatException e) {
                // refused below
            }
            throw new IllegalArgumentException("'" + text + "' is not K/N, two whole numbers");
        }

        /**
         * The cases [from, to) of this part of a grid of {@code size} cases: floor((K − 1)·size / N)
         * to floor(K·size / N), so the parts differ in size by at most one and, in order, make the
         * whole grid.
         */
        public long[] range(long size) {
            return new long[] {bound(index - 1, size), bound(index, size)};
        }

        private long bound(int k, long size) {
            return BigInteger.valueOf(k).multiply(BigInteger.valueOf(size)).divide(BigInteger.valueOf(count))
                    .longValueExact();
        }
    }

    private final List<Axis> axes;
    private final long size;

    public Grid(List<Axis> axes) {
        List<String> names = new ArrayList<>();
        long size = 1;
        for (Axis axis : axes) {
            if (names.contains(axis.name())) {
                throw new IllegalArgumentException(axis.name() + " is swept twice");
            }
            names.add(axis.name());
            try {
                size = Math.multiplyExact(size, axis.size());
            } catch (ArithmeticException e) {
                throw new IllegalArgumentException("the grid has too many cases");
            }
        }
        this.axes = List.copyOf(axes);
        this.size = size;
    }

    /** The grid of these axes, each {@code NAME=START:STOP:STEP}, in their order. */
    public static Grid parse(List<String> specs) {
        return new Grid(specs.stream().map(Axis::parse).toList());
    }

    public List<Axis> axes() {
        return axes;
    }

    public List<String> names() {
        return axes.stream().map(Axis::name).toList();
    }

    /** The number of cases. */
    public long size() {
        return size;
    }

    /** Case {@code index}: each axis's value, in axis order, the last axis varying fastest. */
    public Map<String, Double> point(long index) {
        if (index < 0 || index >= size) {
            throw new IndexOutOfBoundsException("case " + index + " of " + size);
        }
        double[] values = new double[axes.size()];
        long rest = index;
        for (int i = axes.size() - 1; i >= 0; i--) {
            values[i] = axes.get(i).value(rest % axes.get(i).size());
            rest /= axes.get(i).size();
        }
        Map<String, Double> point = new LinkedHashMap<>();
        for (int i = 0; i < axes.size(); i++) {
            point.put(axes.get(i).name(), values[i]);
        }
        return point;
    }
}
