package kestrel.docsplots;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.Rectangle;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.Method;
import java.text.DecimalFormat;
import java.util.Locale;
import kestrel.docsplots.TransferFunctions.Block;
import kestrel.docsplots.TransferFunctions.Complex;
import kestrel.docsplots.TransferFunctions.Path;
import org.jfree.chart.JFreeChart;
import org.jfree.chart.axis.LogAxis;
import org.jfree.chart.axis.NumberAxis;
import org.jfree.chart.axis.NumberTickUnit;
import org.jfree.chart.plot.CombinedDomainXYPlot;
import org.jfree.chart.plot.Marker;
import org.jfree.chart.plot.SeriesRenderingOrder;
import org.jfree.chart.plot.ValueMarker;
import org.jfree.chart.plot.XYPlot;
import org.jfree.chart.renderer.xy.XYLineAndShapeRenderer;
import org.jfree.chart.title.TextTitle;
import org.jfree.data.xy.XYSeries;
import org.jfree.data.xy.XYSeriesCollection;
import org.jfree.svg.SVGGraphics2D;
import org.jfree.svg.SVGUtils;

/**
 * Draws the frequency response of each linear block from its transfer function: gain in dB
 * and phase in degrees over normalised frequency on a log axis, up to the Nyquist frequency.
 * Usage: {@code FrequencyPlots OUTPUT_FOLDER}; writes {@code <block>-frequency.svg} for each
 * block. The same inputs give the same bytes: the SVG ids have a fixed prefix.
 */
public final class FrequencyPlots {
    private FrequencyPlots() {
    }

    static final double F_MIN = 1e-3;
    static final double NYQUIST = 0.5;
    /** Where a path with a pole or a zero at the Nyquist frequency stops. */
    static final double F_STOP_SHORT = 0.499;
    static final int POINTS = 400;
    static final int WIDTH = 1000;
    static final int HEIGHT = 700;

    /** The normalised frequencies of the plot, log-spaced from F_MIN to the end. */
    static double[] frequencies(double end) {
        double[] f = new double[POINTS + 1];
        for (int i = 0; i <= POINTS; ++i) f[i] = F_MIN * Math.pow(end / F_MIN, (double) i / POINTS);
        f[POINTS] = end;
        return f;
    }

    static JFreeChart chart(Block block) {
        XYSeriesCollection gains = new XYSeriesCollection();
        XYSeriesCollection phases = new XYSeriesCollection();
        for (Path path : block.paths()) {
            XYSeries gain = new XYSeries(path.label(), false, true);
            XYSeries phase = new XYSeries(path.label(), false, true);
            double previous = Double.NaN;
            for (double f : frequencies(path.poleAtNyquist() ? F_STOP_SHORT : NYQUIST)) {
                Complex h = path.response().at(f);
                double degrees = h.degrees();
                // Unwrap: keep the curve continuous instead of jumping by 360 degrees.
                if (!Double.isNaN(previous)) {
                    while (degrees - previous > 180.0) degrees -= 360.0;
                    while (degrees - previous < -180.0) degrees += 360.0;
                }
                previous = degrees;
                gain.add(f, h.decibels());
                phase.add(f, degrees);
            }
            gains.addSeries(gain);
            phases.addSeries(phase);
        }

        LogAxis frequency = new LogAxis("normalised frequency f·T (cycles per sample; Nyquist = 0.5)");
        frequency.setBase(10.0);
        // A little below F_MIN, so that the first decade's tick gets its label.
        frequency.setRange(0.99 * F_MIN, NYQUIST);
        frequency.setNumberFormatOverride(new DecimalFormat("0.###"));
        // One labelled tick per decade; the subplots draw the lines at 2 to 9 times each.
        frequency.setAutoTickUnitSelection(false);
        frequency.setTickUnit(new NumberTickUnit(1.0, new DecimalFormat("0.###"), 0));
        frequency.setMinorTickMarksVisible(true);
        CombinedDomainXYPlot plot = new CombinedDomainXYPlot(frequency);
        plot.setGap(12.0);
        plot.add(subplot(gains, "gain (dB)", true), 1);
        plot.add(subplot(phases, "phase (degrees)", false), 1);

        JFreeChart chart = new JFreeChart(block.name() + ": frequency response, gain and phase",
                JFreeChart.DEFAULT_TITLE_FONT, plot, true);
        chart.addSubtitle(new TextTitle(block.formula(), new Font("SansSerif", Font.PLAIN, 14)));
        chart.setBackgroundPaint(Color.WHITE);
        return chart;
    }

    static XYPlot subplot(XYSeriesCollection data, String label, boolean gain) {
        NumberAxis axis = new NumberAxis(label);
        axis.setAutoRangeIncludesZero(false);
        // A flat curve gets a readable span instead of one zoomed into rounding noise.
        axis.setAutoRangeMinimumSize(gain ? 6.0 : 30.0);
        axis.setAutoRangeStickyZero(false);
        axis.setUpperMargin(0.08);
        axis.setLowerMargin(0.08);
        XYLineAndShapeRenderer renderer = new XYLineAndShapeRenderer(true, false);
        renderer.setDrawSeriesLineAsPath(true);
        Color[] colors = {new Color(0x1f77b4), new Color(0xd62728)};
        for (int s = 0; s < data.getSeriesCount(); ++s) {
            renderer.setSeriesPaint(s, colors[s % colors.length]);
            // Dashed after the first, so that curves lying on each other both show.
            renderer.setSeriesStroke(s, s == 0 ? new BasicStroke(2.0f)
                    : new BasicStroke(2.0f, BasicStroke.CAP_BUTT, BasicStroke.JOIN_MITER, 10.0f,
                            new float[] {8.0f, 6.0f}, 0.0f));
            // The legend lists each path once, from the gain plot.
            renderer.setSeriesVisibleInLegend(s, gain);
        }
        XYPlot plot = new XYPlot(data, null, axis, renderer);
        plot.setBackgroundPaint(Color.WHITE);
        // The dashed curves on top of the solid one.
        plot.setSeriesRenderingOrder(SeriesRenderingOrder.FORWARD);
        plot.setDomainGridlinePaint(Color.LIGHT_GRAY);
        plot.setRangeGridlinePaint(Color.LIGHT_GRAY);
        Color minor = new Color(0xe0e0e0);
        for (double decade = F_MIN; decade < NYQUIST; decade *= 10.0) {
            for (int m = 2; m <= 9 && m * decade <= NYQUIST; ++m) {
                addBackgroundMarker(plot, new ValueMarker(m * decade, minor, new BasicStroke(0.5f)));
            }
        }
        return plot;
    }

    /**
     * {@code plot.addDomainMarker(marker, Layer.BACKGROUND)} for either JFreeChart that Debian
     * ships: 1.0 takes JCommon's {@code org.jfree.ui.Layer} (Debian 12), 1.5 its own
     * {@code org.jfree.chart.ui.Layer} (Debian 13).
     */
    static void addBackgroundMarker(XYPlot plot, Marker marker) {
        for (String name : new String[] {"org.jfree.chart.ui.Layer", "org.jfree.ui.Layer"}) {
            Class<?> layer;
            try {
                layer = Class.forName(name);
            } catch (ClassNotFoundException e) {
                continue;
            }
            try {
                Method add = XYPlot.class.getMethod("addDomainMarker", Marker.class, layer);
                add.invoke(plot, marker, layer.getField("BACKGROUND").get(null));
                return;
            } catch (ReflectiveOperationException e) {
                throw new IllegalStateException("JFreeChart's XYPlot.addDomainMarker(Marker, " + name + ")", e);
            }
        }
        throw new IllegalStateException("neither JFreeChart 1.5's nor JCommon's Layer is on the class path");
    }

    static void writeSvg(JFreeChart chart, File file) throws IOException {
        SVGGraphics2D g2 = new SVGGraphics2D(WIDTH, HEIGHT);
        g2.setDefsKeyPrefix("kestrel");
        chart.draw(g2, new Rectangle(0, 0, WIDTH, HEIGHT));
        SVGUtils.writeToSVG(file, g2.getSVGElement());
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: FrequencyPlots OUTPUT_FOLDER");
            System.exit(2);
        }
        Locale.setDefault(Locale.ROOT);
        System.setProperty("java.awt.headless", "true");
        File folder = new File(args[0]);
        if (!folder.isDirectory() && !folder.mkdirs()) {
            System.err.println("cannot create " + folder);
            System.exit(2);
        }
        for (Block block : TransferFunctions.blocks()) {
            File file = new File(folder, block.name() + "-frequency.svg");
            writeSvg(chart(block), file);
            System.out.println("wrote " + file);
        }
    }
}
