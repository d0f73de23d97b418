package kestrel.blockrun;

import org.jfree.chart.ChartFactory;
import org.jfree.chart.JFreeChart;
import org.jfree.chart.LegendItem;
import org.jfree.chart.LegendItemCollection;
import org.jfree.chart.axis.NumberAxis;
import org.jfree.chart.plot.DatasetRenderingOrder;
import org.jfree.chart.plot.PlotOrientation;
import org.jfree.chart.plot.XYPlot;
import org.jfree.chart.renderer.xy.SamplingXYLineRenderer;
import org.jfree.chart.renderer.xy.XYItemRenderer;
import org.jfree.chart.renderer.xy.XYLineAndShapeRenderer;
import org.jfree.chart.title.TextTitle;
import org.jfree.data.xy.DefaultXYDataset;
import org.jfree.svg.SVGGraphics2D;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.Paint;
import java.awt.Rectangle;
import java.awt.geom.Line2D;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;

/**
 * Keeps the inputs and outputs of a run in growing arrays of doubles (no object per sample) and
 * draws them over time with JFreeChart, as PNG or SVG by the file's extension.
 */
final class Plotter implements RowSink {
    private static final Paint[] COLOURS = {
        new Color(0x1f, 0x77, 0xb4), new Color(0xd6, 0x27, 0x28), new Color(0x2c, 0xa0, 0x2c),
        new Color(0xff, 0x7f, 0x0e),
    };

    private final Path file;
    private final int width;
    private final int height;
    private final List<String> series;
    private final int[] columns;
    /** The first {@code inputs} of {@code series} are inputs, the rest outputs. */
    private final int inputs;
    private double[] time = new double[1024];
    private double[][] values;
    private int rows;
    private String title = "";
    private String subtitle = "";

    /** Checks the file name and the size now, so that a bad one fails before the run. */
    Plotter(String file, String size, List<String> allColumns, List<String> series, int inputs) {
        this.inputs = inputs;
        String lower = file.toLowerCase(java.util.Locale.ROOT);
        if (!lower.endsWith(".png") && !lower.endsWith(".svg")) {
            throw new UsageException("--plot " + file + ": the name must end in .png or .svg");
        }
        this.file = Path.of(file);
        Path folder = this.file.toAbsolutePath().getParent();
        if (folder != null && !Files.isDirectory(folder)) {
            throw new UsageException("--plot " + file + ": no such folder " + folder);
        }
        String[] parts = size.split("[xX]", -1);
        int w;
        int h;
        try {
            if (parts.length != 2) {
                throw new NumberFormatException();
            }
            w = Integer.parseInt(parts[0].strip());
            h = Integer.parseInt(parts[1].strip());
        } catch (NumberFormatException e) {
            throw new UsageException("--plot-size " + size + ": expected WIDTHxHEIGHT in pixels, e.g. 1000x600");
        }
        if (w < 100 || h < 100 || w > 10000 || h > 10000) {
            throw new UsageException("--plot-size " + size + ": width and height must lie between 100 and 10000");
        }
        width = w;
        height = h;
        this.series = series;
        columns = new int[series.size()];
        for (int i = 0; i < columns.length; i++) {
            columns[i] = allColumns.indexOf(series.get(i));
        }
        values = new double[series.size()][time.length];
    }

    void title(String title, String subtitle) {
        this.title = title;
        this.subtitle = subtitle;
    }

    @Override
    public void row(double[] row) {
        if (rows == time.length) {
            int grown = rows + (rows >> 1);
            time = Arrays.copyOf(time, grown);
            for (int i = 0; i < values.length; i++) {
                values[i] = Arrays.copyOf(values[i], grown);
            }
        }
        time[rows] = row[0];
        for (int i = 0; i < columns.length; i++) {
            double v = row[columns[i]];
            // An infinity has no place on an axis: it shows as a gap, like NaN.
            values[i][rows] = Double.isInfinite(v) ? Double.NaN : v;
        }
        rows++;
    }

    @Override
    public void finish() {
        // Inputs and outputs share an axis when their spans are alike; otherwise the inputs go on
        // the left axis and the outputs on the right, each scaled to its own signals, so that a
        // gain of 1000 does not flatten the input to a line along the bottom.
        double[] t = Arrays.copyOf(time, rows);
        boolean twoAxes = inputs > 0 && !alike(span(0, inputs), span(inputs, series.size()));
        DefaultXYDataset in = new DefaultXYDataset();
        DefaultXYDataset out = new DefaultXYDataset();
        for (int i = 0; i < series.size(); i++) {
            (twoAxes && i >= inputs ? out : in).addSeries(series.get(i), new double[][] {t, Arrays.copyOf(values[i], rows)});
        }
        List<String> inputNames = series.subList(0, inputs);
        List<String> outputNames = series.subList(inputs, series.size());
        String leftLabel = !twoAxes ? String.join(", ", series)
                : "input " + String.join(", ", inputNames);
        JFreeChart chart = ChartFactory.createXYLineChart(title, "time", leftLabel, in,
                PlotOrientation.VERTICAL, true, false, false);
        chart.getTitle().setFont(new Font(Font.SANS_SERIF, Font.BOLD, 16));
        if (!subtitle.isEmpty()) {
            chart.addSubtitle(new TextTitle(subtitle, new Font(Font.SANS_SERIF, Font.PLAIN, 12)));
        }
        chart.setBackgroundPaint(Color.WHITE);
        XYPlot plot = chart.getXYPlot();
        plot.setBackgroundPaint(Color.WHITE);
        plot.setDomainGridlinePaint(Color.LIGHT_GRAY);
        plot.setRangeGridlinePaint(Color.LIGHT_GRAY);
        plot.setRenderer(0, renderer(0, twoAxes ? inputs : series.size()));
        if (twoAxes) {
            NumberAxis outputAxis = new NumberAxis("output " + String.join(", ", outputNames));
            outputAxis.setAutoRangeIncludesZero(false);
            plot.setRangeAxis(1, outputAxis);
            plot.setDataset(1, out);
            plot.mapDatasetToRangeAxis(1, 1);
            plot.setRenderer(1, renderer(inputs, outputNames.size()));
            // The outputs are drawn over the inputs.
            plot.setDatasetRenderingOrder(DatasetRenderingOrder.FORWARD);
        }
        if (rows > 5000) {
            // The sampling renderer draws its legend lines too thin to see: draw them here.
            LegendItemCollection legend = new LegendItemCollection();
            for (int i = 0; i < series.size(); i++) {
                legend.add(new LegendItem(series.get(i), null, null, null, new Line2D.Double(-8.0, 0.0, 8.0, 0.0),
                        new BasicStroke(2.0f), COLOURS[i % COLOURS.length]));
            }
            plot.setFixedLegendItems(legend);
        }
        try {
            if (file.toString().toLowerCase(java.util.Locale.ROOT).endsWith(".png")) {
                // What JFreeChart 1.0's ChartUtilities and 1.5's ChartUtils both do; each
                // Debian release ships only one of the two.
                if (!javax.imageio.ImageIO.write(chart.createBufferedImage(width, height), "png", file.toFile())) {
                    throw new IOException("no PNG writer in this JDK");
                }
            } else {
                SVGGraphics2D g2 = new SVGGraphics2D(width, height);
                // A fixed prefix for the element ids, in place of one taken from the clock, so
                // that the same run draws the same file.
                g2.setDefsKeyPrefix("blockrun");
                chart.draw(g2, new Rectangle(0, 0, width, height));
                Files.writeString(file, g2.getSVGDocument(), StandardCharsets.UTF_8);
            }
        } catch (IOException e) {
            throw new UsageException(file + ": cannot write the plot: " + e.getMessage());
        }
    }

    /** The span from 0 to the finite values of series {@code from} to {@code to} - 1. */
    private double[] span(int from, int to) {
        double low = 0.0;
        double high = 0.0;
        for (int i = from; i < to; i++) {
            for (int k = 0; k < rows; k++) {
                double v = values[i][k];
                if (v == v) {
                    low = Math.min(low, v);
                    high = Math.max(high, v);
                }
            }
        }
        return new double[] {low, high};
    }

    /** Whether two spans fit one axis: each at least a tenth of the range they cover together. */
    private static boolean alike(double[] a, double[] b) {
        double together = Math.max(a[1], b[1]) - Math.min(a[0], b[0]);
        return together == 0 || (a[1] - a[0] >= 0.1 * together && b[1] - b[0] >= 0.1 * together);
    }

    /** Lines, with a mark at each sample when there are few, in colours that follow on from {@code first}. */
    private XYItemRenderer renderer(int first, int count) {
        XYItemRenderer renderer;
        if (rows > 5000) {
            // One vertical stroke per pixel column instead of a line per sample.
            renderer = new SamplingXYLineRenderer();
        } else {
            renderer = new XYLineAndShapeRenderer(true, rows <= 60);
        }
        for (int i = 0; i < count; i++) {
            renderer.setSeriesPaint(i, COLOURS[(first + i) % COLOURS.length]);
            renderer.setSeriesStroke(i, new BasicStroke(rows > 5000 ? 1.0f : 1.5f));
        }
        return renderer;
    }
}
