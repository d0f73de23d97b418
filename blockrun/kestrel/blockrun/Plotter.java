package kestrel.blockrun;

import org.jfree.chart.ChartFactory;
import org.jfree.chart.JFreeChart;
import org.jfree.chart.axis.NumberAxis;
import org.jfree.chart.plot.DatasetRenderingOrder;
import org.jfree.chart.plot.PlotOrientation;
import org.jfree.chart.plot.XYPlot;
import org.jfree.chart.renderer.xy.XYLineAndShapeRenderer;
import org.jfree.chart.renderer.xy.XYStepRenderer;
import org.jfree.chart.title.TextTitle;
import org.jfree.data.xy.DefaultXYDataset;
import org.jfree.svg.SVGGraphics2D;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.Paint;
import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import javax.imageio.ImageIO;

/**
 * Draws the inputs and outputs of a run over time with JFreeChart, as PNG or SVG by the file's
 * extension, in the same memory however long the run: the samples are gathered into at most
 * {@link #buckets} columns, each of which keeps, per signal, its first and last value and its
 * least and greatest, with their times. Drawn in time order these four points give the picture
 * the whole signal gives at the plot's resolution, as an oscilloscope shows it: a single
 * sample's spike stays. When the columns are full, neighbours are merged in pairs, so each
 * column then stands for twice as many samples.
 */
final class Plotter implements RowSink {
    /** How the samples are joined: held until the next one, or by straight lines. */
    enum Style { STEPS, LINES }

    /** The size of a plot unless --plot-size gives one. */
    static final String DEFAULT_SIZE = "1000x600";

    private static final Paint[] COLOURS = {
        new Color(0x1f, 0x77, 0xb4), new Color(0xd6, 0x27, 0x28), new Color(0x2c, 0xa0, 0x2c),
        new Color(0xff, 0x7f, 0x0e),
    };

    private final String name;
    private final boolean png;
    private final int width;
    private final int height;
    private final Style style;
    private final List<String> series;
    private final int[] columns;
    /** The first {@code inputs} of {@code series} are inputs, the rest outputs. */
    private final int inputs;
    private final PrintStream warnings;
    private Output output;
    private String title = "";
    private String subtitle = "";

    /** The most columns kept; even, so that a full set merges into exactly half. */
    private final int buckets;
    private int used;
    private long perBucket = 1;
    private long inLast;
    private long rows;
    private final double[] firstTime;
    private final double[] lastTime;
    /** Per series and column: the first, last, least and greatest value (NaN: none) and when. */
    private final double[][] first;
    private final double[][] last;
    private final double[][] low;
    private final double[][] lowTime;
    private final double[][] high;
    private final double[][] highTime;
    /** Per series, the finite span over the whole run, from 0. */
    private final double[] spanLow;
    private final double[] spanHigh;
    /** Per series: whether it has a finite value, and whether it has any value but NaN. */
    private final boolean[] seen;
    private final boolean[] notNaN;

    /** Checks the file name and the size and opens the file now, so that a bad one fails before the run. */
    Plotter(String file, String size, Style style, List<String> allColumns, List<String> series, int inputs,
            PrintStream warnings) {
        this.name = file;
        this.style = style;
        this.inputs = inputs;
        this.warnings = warnings;
        String lower = file.toLowerCase(java.util.Locale.ROOT);
        if (!lower.endsWith(".png") && !lower.endsWith(".svg")) {
            throw new UsageException("--plot " + file + ": the name must end in .png or .svg");
        }
        png = lower.endsWith(".png");
        Path folder = Path.of(file).toAbsolutePath().getParent();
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
            throw new UsageException("--plot-size " + size + ": expected WIDTHxHEIGHT in pixels, e.g. "
                    + DEFAULT_SIZE);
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
        // Two columns or more per pixel of the plot's width.
        buckets = 2 * Math.max(width, 512);
        firstTime = new double[buckets];
        lastTime = new double[buckets];
        int n = series.size();
        first = new double[n][buckets];
        last = new double[n][buckets];
        low = new double[n][buckets];
        lowTime = new double[n][buckets];
        high = new double[n][buckets];
        highTime = new double[n][buckets];
        spanLow = new double[n];
        spanHigh = new double[n];
        seen = new boolean[n];
        notNaN = new boolean[n];
        output = Output.open(file);
    }

    void title(String title, String subtitle) {
        this.title = title;
        this.subtitle = subtitle;
    }

    @Override
    public void row(double[] row) {
        if (used == 0 || inLast == perBucket) {
            if (used == buckets) {
                halve();
            }
            used++;
            inLast = 0;
        }
        int b = used - 1;
        double t = row[0];
        if (inLast == 0) {
            firstTime[b] = t;
        }
        lastTime[b] = t;
        for (int i = 0; i < columns.length; i++) {
            double v = row[columns[i]];
            notNaN[i] |= v == v;
            // An infinity has no place on an axis: it shows as a gap, like NaN.
            if (Double.isInfinite(v)) {
                v = Double.NaN;
            }
            if (inLast == 0) {
                first[i][b] = v;
                low[i][b] = v;
                high[i][b] = v;
                lowTime[i][b] = t;
                highTime[i][b] = t;
            } else if (v == v) {
                if (!(v >= low[i][b])) {
                    low[i][b] = v;
                    lowTime[i][b] = t;
                }
                if (!(v <= high[i][b])) {
                    high[i][b] = v;
                    highTime[i][b] = t;
                }
            }
            last[i][b] = v;
            if (v == v) {
                spanLow[i] = Math.min(spanLow[i], v);
                spanHigh[i] = Math.max(spanHigh[i], v);
                seen[i] = true;
            }
        }
        inLast++;
        rows++;
    }

    /** Merges the columns in pairs: each then stands for twice the samples. */
    private void halve() {
        for (int j = 0; j < buckets / 2; j++) {
            int a = 2 * j;
            int b = a + 1;
            firstTime[j] = firstTime[a];
            lastTime[j] = lastTime[b];
            for (int i = 0; i < columns.length; i++) {
                first[i][j] = first[i][a];
                last[i][j] = last[i][b];
                boolean lowFromB = !(low[i][a] <= low[i][b]) && low[i][b] == low[i][b];
                low[i][j] = lowFromB ? low[i][b] : low[i][a];
                lowTime[i][j] = lowFromB ? lowTime[i][b] : lowTime[i][a];
                boolean highFromB = !(high[i][a] >= high[i][b]) && high[i][b] == high[i][b];
                high[i][j] = highFromB ? high[i][b] : high[i][a];
                highTime[i][j] = highFromB ? highTime[i][b] : highTime[i][a];
            }
        }
        used = buckets / 2;
        perBucket *= 2;
    }

    /** The points drawn for series {@code i}, times and values, in time order. */
    double[][] points(int i) {
        double[] t = new double[4 * used];
        double[] v = new double[4 * used];
        int n = 0;
        for (int b = 0; b < used; b++) {
            long samples = b == used - 1 ? inLast : perBucket;
            t[n] = firstTime[b];
            v[n++] = first[i][b];
            if (samples == 1) {
                continue;
            }
            boolean lowFirst = lowTime[i][b] <= highTime[i][b];
            double t1 = lowFirst ? lowTime[i][b] : highTime[i][b];
            double v1 = lowFirst ? low[i][b] : high[i][b];
            double t2 = lowFirst ? highTime[i][b] : lowTime[i][b];
            double v2 = lowFirst ? high[i][b] : low[i][b];
            for (double[] point : new double[][] {{t1, v1}, {t2, v2}}) {
                if (point[0] != firstTime[b] && point[0] != lastTime[b] && point[0] != t[n - 1]) {
                    t[n] = point[0];
                    v[n++] = point[1];
                }
            }
            t[n] = lastTime[b];
            v[n++] = last[i][b];
        }
        return new double[][] {Arrays.copyOf(t, n), Arrays.copyOf(v, n)};
    }

    @Override
    public void finish() {
        // A signal with no line gets a word in the legend and one warning line for all of them.
        List<String> lineless = new ArrayList<>();
        boolean infinite = false;
        for (int i = 0; i < series.size(); i++) {
            if (rows > 0 && !seen[i]) {
                lineless.add(series.get(i));
                infinite |= notNaN[i];
            }
        }
        if (!lineless.isEmpty()) {
            warnings.println("blockrun: warning: " + String.join(", ", lineless) + (lineless.size() == 1 ? " is" : " are")
                    + (infinite ? " NaN or infinite" : " NaN") + " at every sample, so the plot has no line for "
                    + (lineless.size() == 1 ? "it" : "them"));
        }
        // Inputs and outputs share an axis when their spans are alike; otherwise the inputs go on
        // the left axis and the outputs on the right, each scaled to its own signals, so that a
        // gain of 1000 does not flatten the input to a line along the bottom.
        boolean twoAxes = inputs > 0 && !alike(span(0, inputs), span(inputs, series.size()));
        DefaultXYDataset in = new DefaultXYDataset();
        DefaultXYDataset out = new DefaultXYDataset();
        for (int i = 0; i < series.size(); i++) {
            String key = seen[i] || rows == 0 ? series.get(i)
                    : series.get(i) + (notNaN[i] ? " (no finite value)" : " (all NaN)");
            (twoAxes && i >= inputs ? out : in).addSeries(key, points(i));
        }
        List<String> inputNames = series.subList(0, inputs);
        List<String> outputNames = series.subList(inputs, series.size());
        String leftLabel = !twoAxes ? String.join(", ", series)
                : "input " + String.join(", ", inputNames);
        JFreeChart chart = ChartFactory.createXYLineChart(title, "time (s)", leftLabel, in,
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
        byte[] bytes;
        try {
            if (png) {
                // Encoded in memory, with no cache file and no thread of ImageIO's own, so that
                // every write error is the file's and shows here.
                BufferedImage image = chart.createBufferedImage(width, height);
                ByteArrayOutputStream encoded = new ByteArrayOutputStream(1 << 16);
                ImageIO.setUseCache(false);
                if (!ImageIO.write(image, "png", encoded)) {
                    throw new IllegalStateException("this JVM has no PNG writer");
                }
                bytes = encoded.toByteArray();
            } else {
                SVGGraphics2D g2 = new SVGGraphics2D(width, height);
                // A fixed prefix for the element ids, in place of one taken from the clock, so
                // that the same run draws the same file.
                g2.setDefsKeyPrefix("blockrun");
                chart.draw(g2, new Rectangle(0, 0, width, height));
                bytes = g2.getSVGDocument().getBytes(StandardCharsets.UTF_8);
            }
        } catch (IOException e) {
            throw new IllegalStateException("cannot encode the plot: " + e.getMessage(), e);
        }
        try {
            output.stream().write(bytes);
        } catch (IOException e) {
            throw Output.failure(name, e);
        }
        output.sync();
    }

    @Override
    public void commit() {
        output.commit();
    }

    @Override
    public void keep() {
        output.keep();
    }

    @Override
    public void abandon() {
        output.abandon();
    }

    /** The span from 0 to the finite values of series {@code from} to {@code to} - 1. */
    private double[] span(int from, int to) {
        double lo = 0.0;
        double hi = 0.0;
        for (int i = from; i < to; i++) {
            lo = Math.min(lo, spanLow[i]);
            hi = Math.max(hi, spanHigh[i]);
        }
        return new double[] {lo, hi};
    }

    /** Whether two spans fit one axis: each at least a tenth of the range they cover together. */
    private static boolean alike(double[] a, double[] b) {
        double together = Math.max(a[1], b[1]) - Math.min(a[0], b[0]);
        return together == 0 || (a[1] - a[0] >= 0.1 * together && b[1] - b[0] >= 0.1 * together);
    }

    /** Steps or lines, with a mark at each sample when there are few, in colours that follow on from {@code first}. */
    private XYLineAndShapeRenderer renderer(int first, int count) {
        XYLineAndShapeRenderer renderer = style == Style.STEPS ? new XYStepRenderer()
                : new XYLineAndShapeRenderer(true, false);
        // Marks at the samples of a short run; steps show where each sample begins without them.
        // (Per series: the setter for all of them is named differently in JFreeChart 1.0 and 1.5.)
        boolean marks = style == Style.LINES && rows <= 60;
        for (int i = 0; i < count; i++) {
            renderer.setSeriesShapesVisible(i, marks);
            renderer.setSeriesPaint(i, COLOURS[(first + i) % COLOURS.length]);
            renderer.setSeriesStroke(i, new BasicStroke(1.5f));
        }
        return renderer;
    }
}
