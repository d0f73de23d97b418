package kestrel.blockrun;

import org.jfree.chart.axis.NumberTickUnit;
import org.jfree.chart.axis.TickUnitSource;
import org.jfree.chart.axis.TickUnits;

import java.math.BigDecimal;
import java.text.DecimalFormat;
import java.text.DecimalFormatSymbols;
import java.text.FieldPosition;
import java.text.NumberFormat;
import java.text.ParsePosition;
import java.util.Locale;

/**
 * The numbers on a plot's axis: decimals with a point and no grouping in every locale, as many
 * as the tick spacing needs, and for an axis whose values reach a million or stay below a
 * thousandth, one power of ten that all its labels share ({@code 2.5E-9}).
 */
final class AxisNumbers extends NumberFormat {
    private static final long serialVersionUID = 1L;

    /** The shared power of ten, or null for plain decimals. */
    private final Integer power;
    private final double spacing;
    private final DecimalFormat digits;

    private AxisNumbers(Integer power, int spacingPower, double spacing) {
        this.power = power;
        this.spacing = spacing;
        int decimals = Math.max(0, (power != null ? power : 0) - spacingPower);
        digits = new DecimalFormat(decimals == 0 ? "0" : "0." + "0".repeat(decimals),
                DecimalFormatSymbols.getInstance(Locale.ROOT));
        digits.setGroupingUsed(false);
    }

    /** Tick spacings of 1, 2 and 5 times a power of ten, each with its labels, for an axis that reaches {@code magnitude}. */
    static TickUnitSource tickUnits(double magnitude) {
        boolean exponent = magnitude >= 1e6 || magnitude > 0 && magnitude < 1e-3;
        int top = magnitude > 0 ? (int) Math.floor(Math.log10(magnitude)) : 0;
        TickUnits units = new TickUnits();
        // From far finer than the least range an axis spans (a thousandth of its magnitude) to a
        // hundred times coarser than the magnitude.
        for (int p = top - 8; p <= top + 2; p++) {
            for (int m : new int[] {1, 2, 5}) {
                double size = Double.parseDouble(m + "E" + p);
                units.add(new NumberTickUnit(size, new AxisNumbers(exponent ? top : null, p, size)));
            }
        }
        return units;
    }

    @Override
    public StringBuffer format(double number, StringBuffer to, FieldPosition position) {
        // A tick a rounding error away from 0 is 0, with no sign.
        if (Math.abs(number) < spacing / 2) {
            return to.append(power == null ? digits.format(0.0) : "0");
        }
        if (power == null) {
            return digits.format(number, to, position);
        }
        return to.append(digits.format(new BigDecimal(number).scaleByPowerOfTen(-power))).append('E').append(power);
    }

    @Override
    public StringBuffer format(long number, StringBuffer to, FieldPosition position) {
        return format((double) number, to, position);
    }

    @Override
    public Number parse(String text, ParsePosition position) {
        return digits.parse(text, position);
    }
}
