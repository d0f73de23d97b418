package kestrel.blockrun;

import java.math.BigDecimal;

/**
 * An exact decimal number of the grid, whose times are start + k step formed exactly and then
 * rounded once to a double. A number of up to 18 digits is a long and a scale, as are the sums
 * and products that fit one; any other is a BigDecimal. BigDecimal alone would do, but its class
 * initialiser computes powers of five of some hundred thousand bits (JDK 25), which took a short
 * run a third of its time.
 */
final class Decimal implements Comparable<Decimal> {
    private static final int COMPACT_DIGITS = 18;
    /** 10^0 to 10^18, each a long. */
    private static final long[] LONG_TENS = new long[COMPACT_DIGITS + 1];
    /** 10^0 to 10^22, each a double exactly. */
    private static final double[] DOUBLE_TENS = new double[23];

    static {
        LONG_TENS[0] = 1;
        for (int i = 1; i < LONG_TENS.length; i++) {
            LONG_TENS[i] = LONG_TENS[i - 1] * 10;
        }
        DOUBLE_TENS[0] = 1;
        for (int i = 1; i < DOUBLE_TENS.length; i++) {
            DOUBLE_TENS[i] = DOUBLE_TENS[i - 1] * 10;
        }
    }

    /** The value, unscaled / 10^scale, when {@code big} is null. */
    private final long unscaled;
    private final int scale;
    private final BigDecimal big;

    private Decimal(long unscaled, int scale) {
        this.unscaled = unscaled;
        this.scale = scale;
        this.big = null;
    }

    private Decimal(BigDecimal big) {
        this.unscaled = 0;
        this.scale = 0;
        this.big = big;
    }

    /** The number that {@code text} writes, as {@link BigDecimal#BigDecimal(String)} reads it. */
    static Decimal parse(String text) {
        int i = text.startsWith("-") || text.startsWith("+") ? 1 : 0;
        long digits = 0;
        int count = 0;
        int point = -1;
        for (; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c >= '0' && c <= '9' && count < COMPACT_DIGITS) {
                digits = digits * 10 + (c - '0');
                count++;
            } else if (c == '.' && point < 0) {
                point = i;
            } else {
                // An exponent, more digits than a long holds, or a malformed number.
                return new Decimal(new BigDecimal(text));
            }
        }
        if (count == 0) {
            return new Decimal(new BigDecimal(text));
        }
        return new Decimal(text.startsWith("-") ? -digits : digits, point < 0 ? 0 : text.length() - point - 1);
    }

    static Decimal of(long value) {
        return new Decimal(value, 0);
    }

    Decimal add(Decimal other) {
        if (big == null && other.big == null) {
            try {
                int common = Math.max(scale, other.scale);
                return new Decimal(Math.addExact(rescaled(common), other.rescaled(common)), common);
            } catch (ArithmeticException e) {
                // Beyond a long: in BigDecimal below.
            }
        }
        return new Decimal(toBigDecimal().add(other.toBigDecimal()));
    }

    Decimal subtract(Decimal other) {
        return add(other.negate());
    }

    Decimal multiply(long factor) {
        if (big == null) {
            try {
                return new Decimal(Math.multiplyExact(unscaled, factor), scale);
            } catch (ArithmeticException e) {
                // Beyond a long: in BigDecimal below.
            }
        }
        return new Decimal(toBigDecimal().multiply(BigDecimal.valueOf(factor)));
    }

    /**
     * The whole number of times that {@code divisor} goes into this number, rounded toward zero,
     * or null when it does not go a whole number of times.
     */
    Decimal wholeQuotient(Decimal divisor) {
        if (big == null && divisor.big == null) {
            try {
                int common = Math.max(scale, divisor.scale);
                long dividend = rescaled(common);
                long by = divisor.rescaled(common);
                return dividend % by == 0 ? of(dividend / by) : null;
            } catch (ArithmeticException e) {
                // Beyond a long: in BigDecimal below.
            }
        }
        BigDecimal[] parts = toBigDecimal().divideAndRemainder(divisor.toBigDecimal());
        return parts[1].signum() != 0 ? null : new Decimal(new BigDecimal(parts[0].toBigIntegerExact()));
    }

    int signum() {
        return big == null ? Long.signum(unscaled) : big.signum();
    }

    @Override
    public int compareTo(Decimal other) {
        return subtract(other).signum();
    }

    /** The double nearest to this number. */
    double doubleValue() {
        if (big != null) {
            return big.doubleValue();
        }
        if (scale == 0) {
            return unscaled;
        }
        // Both exact as doubles, so their quotient is rounded once, as a decimal number is.
        if (Math.abs(unscaled) < 1L << 53 && scale < DOUBLE_TENS.length) {
            return unscaled / DOUBLE_TENS[scale];
        }
        return Double.parseDouble(unscaled + "E-" + scale);
    }

    /** The number in positional notation, its trailing zeros kept: 0.10, 19, -0.005. */
    String toPlainString() {
        if (big != null) {
            return big.toPlainString();
        }
        String digits = Long.toString(Math.abs(unscaled));
        if (unscaled == Long.MIN_VALUE) {
            digits = digits.substring(1);
        }
        StringBuilder text = new StringBuilder(unscaled < 0 ? "-" : "");
        if (scale == 0) {
            return text.append(digits).toString();
        }
        if (digits.length() <= scale) {
            text.append("0.").append("0".repeat(scale - digits.length())).append(digits);
        } else {
            text.append(digits, 0, digits.length() - scale).append('.').append(digits.substring(digits.length() - scale));
        }
        return text.toString();
    }

    BigDecimal toBigDecimal() {
        return big != null ? big : BigDecimal.valueOf(unscaled, scale);
    }

    @Override
    public String toString() {
        return toPlainString();
    }

    private Decimal negate() {
        if (big == null && unscaled != Long.MIN_VALUE) {
            return new Decimal(-unscaled, scale);
        }
        return new Decimal(toBigDecimal().negate());
    }

    /** The unscaled value at scale {@code common}, no less than this one's; ArithmeticException beyond a long. */
    private long rescaled(int common) {
        int shift = common - scale;
        if (shift >= LONG_TENS.length) {
            throw new ArithmeticException("beyond a long");
        }
        return Math.multiplyExact(unscaled, LONG_TENS[shift]);
    }

    /** The number as a long; ArithmeticException when it is not a whole one or lies beyond a long. */
    long longValueExact() {
        return big == null && scale == 0 ? unscaled : toBigDecimal().longValueExact();
    }
}
