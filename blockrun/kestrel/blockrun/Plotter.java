package kestrel.blockrun;

import org.jfree.chart.JFreeChart;
import org.jfree.chart.annotations.XYTitleAnnotation;
import org.jfree.chart.axis.NumberAxis;
import org.jfree.chart.block.BlockBorder;
import org.jfree.chart.plot.CombinedDomainXYPlot;
import org.jfree.chart.plot.XYPlot;
import org.jfree.chart.renderer.xy.XYLineAndShapeRenderer;
import org.jfree.chart.renderer.xy.XYStepRenderer;
import org.jfree.chart.title.LegendTitle;
import org.jfree.chart.title.TextTitle;
import org.jfree.data.xy.DefaultXYDataset;
import org.jfree.svg.SVGGraphics2D;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.Paint;
import java.awt.Rectangle;
import java.awt.geom.Rectangle2D;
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
import java.util.Locale;
import java.util.Set;

import javax.imageio.ImageIO;

/**
 * Draws the signals of a run over time with JFreeChart, as PNG or SVG by the file's extension,
 * in stacked panels that share the time axis: inputs, outputs and states, each panel with its
 * own y-axis and legend. It takes the same memory however long the run: the samples are
 * gathered into at most {@link #buckets} columns, each of which keeps, per signal, its first and
 * last value and its least and greatest, with their times. Drawn in time order these four points
 * give the picture the whole signal gives at the plot's resolution, as an oscilloscope shows it:
 * a single sample's spike stays. When the columns are full, neighbours are merged in pairs, so
 * each column then stands for twice as many samples. A column also keeps, per signal, the time
 * of its first NaN or infinite sample, which is marked on the time axis.
 */
final class Plotter implements RowSink {
    /** How the samples are joined: held until the next one, or by straight lines. */
    enum Style { STEPS, LINES }

    /** The kinds of file a plot is written as, by the extension of its name. */
    static final List<String> EXTENSIONS = List.of("png", "svg");

    /** The size of a plot unless --plot-size gives one. */
    static final String DEFAULT_SIZE = "1000x600";

    /** The rule by which signals share a panel, as the help states it. */
    static final String PANEL_RULE = "a panel holds signals of one role (inputs, outputs, states) whose largest"
            + " magnitudes lie within a factor of 10 of each other";
    private static final double PANEL_SPREAD = 10;

    private static final Paint[] COLOURS = {
        new Color(0x1f, 0x77, 0xb4), new Color(0xd6, 0x27, 0x28), new Color(0x2c, 0xa0, 0x2c),
        new Color(0xff, 0x7f, 0x0e), new Color(0x94, 0x67, 0xbd), new Color(0x8c, 0x56, 0x4b),
    };
    private static final Color NON_FINITE = Color.GRAY;
    private static final String[] ROLES = {"input", "output", "state"};
    private final String[] roleNames;

    private final String name;
    private final boolean png;
    private final int width;
    private final int height;
    private final Style style;
    /** The plotted signals, inputs first, then outputs, then states; their columns and roles. */
    private final List<String> series;
    private final int[] columns;
    private final int[] roles;
    /** By the signal's place among all of the block's, so that a signal keeps its colour whichever are chosen. */
    private final Paint[] colours;
    /** The times plotted, from --window: rows outside are skipped as they arrive. */
    private final double windowStart;
    private final double windowEnd;
    private final String window;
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
    private long allRows;
    private double runStart;
    private double runEnd;
    private final double[] firstTime;
    private final double[] lastTime;
    /** Per series and column: the first, last, least and greatest value (NaN: none) and when. */
    private final double[][] first;
    private final double[][] last;
    private final double[][] low;
    private final double[][] lowTime;
    private final double[][] high;
    private final double[][] highTime;
    /** Per series and column: the time of the first non-finite sample (NaN: none). */
    private final double[][] nonFiniteTime;
    /** Per series, the finite span over the whole run, from 0. */
    private final double[] spanLow;
    private final double[] spanHigh;
    /** Per series: whether it has a finite value, and whether it has any value but NaN. */
    private final boolean[] seen;
    private final boolean[] notNaN;
    private long nonFinite;
    private double firstNonFiniteTime;
    private int firstNonFiniteSeries = -1;

    /**
     * Checks the file name, the size, the window ({@code T0:T1}, either end may be left out; null:
     * the whole run) and the chosen signals (comma-separated names; null: every input, output and
     * state), and opens the file now, so that a bad one fails before the run.
     */
    Plotter(String file, String size, Style style, List<String> allColumns, List<String> inputs,
            List<String> outputs, List<String> states, String signals, String window, PrintStream warnings) {
        this(file, size, style, allColumns, List.of(ROLES), List.of(inputs, outputs, states), signals, window,
                warnings);
    }

    /**
     * A plot whose signals come in the roles {@code roleNames} (such as a loop's set point,
     * control signal and output), {@code byRole} the signals of each, drawn in that order.
     */
    Plotter(String file, String size, Style style, List<String> allColumns, List<String> roleNames,
            List<List<String>> byRole, String signals, String window, PrintStream warnings) {
        this.roleNames = roleNames.toArray(new String[0]);
        this.name = file;
        this.style = style;
        this.warnings = warnings;
        String lower = file.toLowerCase(Locale.ROOT);
        if (!EXTENSIONS.contains(lower.substring(lower.lastIndexOf('.') + 1))) {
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
        double[] span = PlotSelection.window(window);
        this.window = window;
        windowStart = span[0];
        windowEnd = span[1];
        Set<String> chosen = signals == null ? null : PlotSelection.signals(signals, byRole);
        series = new ArrayList<>();
        List<Integer> roleOf = new ArrayList<>();
        List<Integer> placeOf = new ArrayList<>();
        int place = 0;
        for (int role = 0; role < byRole.size(); role++) {
            for (String signal : byRole.get(role)) {
                if (chosen == null || chosen.contains(signal)) {
                    series.add(signal);
                    roleOf.add(role);
                    placeOf.add(place);
                }
                place++;
            }
        }
        int n = series.size();
        columns = new int[n];
        roles = new int[n];
        colours = new Paint[n];
        for (int i = 0; i < n; i++) {
            columns[i] = allColumns.indexOf(series.get(i));
            roles[i] = roleOf.get(i);
            colours[i] = COLOURS[placeOf.get(i) % COLOURS.length];
        }
        // Two columns or more per pixel of the plot's width.
        buckets = 2 * Math.max(width, 512);
        firstTime = new double[buckets];
        lastTime = new double[buckets];
        first = new double[n][buckets];
        last = new double[n][buckets];
        low = new double[n][buckets];
        lowTime = new double[n][buckets];
        high = new double[n][buckets];
        highTime = new double[n][buckets];
        nonFiniteTime = new double[n][buckets];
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
        double t = row[0];
        if (allRows++ == 0) {
            runStart = t;
        }
        runEnd = t;
        if (!(t >= windowStart && t <= windowEnd)) {
            return;
        }
        if (used == 0 || inLast == perBucket) {
            if (used == buckets) {
                halve();
            }
            used++;
            inLast = 0;
        }
        int b = used - 1;
        if (inLast == 0) {
            firstTime[b] = t;
        }
        lastTime[b] = t;
        for (int i = 0; i < columns.length; i++) {
            double v = row[columns[i]];
            if (inLast == 0) {
                nonFiniteTime[i][b] = Double.NaN;
            }
            if (!Double.isFinite(v)) {
                notNaN[i] |= v == v;
                if (nonFinite++ == 0) {
                    firstNonFiniteTime = t;
                    firstNonFiniteSeries = i;
                }
                if (nonFiniteTime[i][b] != nonFiniteTime[i][b]) {
                    nonFiniteTime[i][b] = t;
                }
                // An infinity has no place on an axis: it shows as a gap, like NaN, over its mark.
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
                double bad = nonFiniteTime[i][a];
                nonFiniteTime[i][j] = bad == bad ? bad : nonFiniteTime[i][b];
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

    /** The marks of the non-finite samples of {@code panel}'s series: a time per column that has one, at 0. */
    private double[][] nonFiniteMarks(List<Integer> panel) {
        double[] t = new double[used];
        int n = 0;
        for (int b = 0; b < used; b++) {
            double earliest = Double.NaN;
            for (int i : panel) {
                double bad = nonFiniteTime[i][b];
                if (bad == bad && !(bad >= earliest)) {
                    earliest = bad;
                }
            }
            if (earliest == earliest) {
                t[n++] = earliest;
            }
        }
        return new double[][] {Arrays.copyOf(t, n), new double[n]};
    }

    /** The series of each panel, in the order drawn from the top: by role, then as {@link #PANEL_RULE} says. */
    private List<List<Integer>> panels() {
        List<List<Integer>> panels = new ArrayList<>();
        for (int role = 0; role < roleNames.length; role++) {
            List<Integer> left = new ArrayList<>();
            for (int i = 0; i < series.size(); i++) {
                if (roles[i] == role) {
                    left.add(i);
                }
            }
            // From the largest down, each panel takes the signals within the factor of its largest;
            // a signal that is 0 throughout fits any scale and joins the first.
            while (!left.isEmpty()) {
                double largest = 0;
                for (int i : left) {
                    largest = Math.max(largest, magnitude(i));
                }
                List<Integer> panel = new ArrayList<>();
                for (int i : left) {
                    if (magnitude(i) * PANEL_SPREAD >= largest || magnitude(i) == 0) {
                        panel.add(i);
                    }
                }
                left.removeAll(panel);
                panels.add(panel);
            }
        }
        return panels;
    }

    /** The largest finite magnitude of series {@code i}. */
    private double magnitude(int i) {
        return Math.max(-spanLow[i], spanHigh[i]);
    }

    @Override
    public void finish() {
        warn();
        NumberAxis time = new NumberAxis("time (s)");
        time.setAutoRangeIncludesZero(false);
        double from = Double.isFinite(windowStart) ? windowStart : rows > 0 ? firstTime[0] : 0;
        double to = Double.isFinite(windowEnd) ? windowEnd : rows > 0 ? lastTime[used - 1] : 0;
        if (from < to) {
            // About 30 pixels beyond the last time, where a label at the last tick ends, and 4
            // before the first, so that a mark at the first sample shows whole.
            double pixel = (to - from) / Math.max(50, width - 90);
            time.setRange(from - 4 * pixel, to + 30 * pixel);
        }
        time.setAutoRangeMinimumSize(leastSpan(Math.max(Math.abs(from), Math.abs(to))));
        CombinedDomainXYPlot plot = new CombinedDomainXYPlot(time);
        plot.setGap(10);
        List<List<Integer>> panels = panels();
        // About the height of each panel, without the titles, the time axis and the gaps.
        double panelHeight = Math.max(40, (height - 110 - 10.0 * (panels.size() - 1)) / panels.size());
        for (List<Integer> panel : panels) {
            plot.add(panel(panel, panelHeight), 1);
        }
        numbers(time);
        JFreeChart chart = new JFreeChart(title, new Font(Font.SANS_SERIF, Font.BOLD, 16), plot, false);
        if (!subtitle.isEmpty()) {
            chart.addSubtitle(new TextTitle(subtitle, new Font(Font.SANS_SERIF, Font.PLAIN, 12)));
        }
        chart.setBackgroundPaint(Color.WHITE);
        write(chart);
    }

    /**
     * One line for whatever the plot cannot draw: the non-finite samples, how many and the first,
     * the signals with no line at all, and a window with no sample in it.
     */
    private void warn() {
        if (allRows > 0 && rows == 0) {
            warnings.println("blockrun: warning: no sample lies in --window " + window + " (the run spans "
                    + Numbers.format(runStart) + " to " + Numbers.format(runEnd) + "), so the plot is empty");
            return;
        }
        if (nonFinite == 0) {
            return;
        }
        List<String> lineless = new ArrayList<>();
        for (int i = 0; i < series.size(); i++) {
            if (!seen[i]) {
                lineless.add(series.get(i));
            }
        }
        warnings.println("blockrun: warning: " + nonFinite + (nonFinite == 1 ? " plotted sample is" : " plotted samples are")
                + " NaN or infinite, the first in " + series.get(firstNonFiniteSeries) + " at time "
                + Numbers.format(firstNonFiniteTime) + "; the plot marks them on the time axis"
                + (lineless.isEmpty() ? "" : ", and has no line for " + String.join(", ", lineless)
                        + (lineless.size() == 1 ? ", which has" : ", which have") + " no finite value"));
    }

    /** A panel of {@code panel}'s series on their own y-axis, with its legend and non-finite marks. */
    private XYPlot panel(List<Integer> panel, double panelHeight) {
        DefaultXYDataset lines = new DefaultXYDataset();
        List<String> names = new ArrayList<>();
        double largest = 0;
        for (int i : panel) {
            String key = seen[i] || rows == 0 ? series.get(i)
                    : series.get(i) + (notNaN[i] ? " (no finite value)" : " (all NaN)");
            lines.addSeries(key, points(i));
            names.add(series.get(i));
            largest = Math.max(largest, magnitude(i));
        }
        String role = roleNames[roles[panel.get(0)]];
        NumberAxis values = new NumberAxis(role + (panel.size() > 1 ? "s" : "") + " " + String.join(", ", names));
        values.setAutoRangeIncludesZero(false);
        // Room above the lines for the legend, a row of about 24 pixels: the part r of the axis
        // is kept free when the margin above is r (1 + the margin below) / (1 - r).
        double free = Math.min(0.6, 28 / panelHeight);
        values.setUpperMargin(free * (1 + values.getLowerMargin()) / (1 - free));
        values.setAutoRangeMinimumSize(leastSpan(largest));
        if (panel.size() == 1) {
            values.setLabelPaint(colours[panel.get(0)]);
            values.setTickLabelPaint(colours[panel.get(0)]);
        }
        XYPlot plot = new XYPlot(lines, null, values, renderer(panel));
        numbers(values);
        plot.setBackgroundPaint(Color.WHITE);
        plot.setDomainGridlinePaint(Color.LIGHT_GRAY);
        plot.setRangeGridlinePaint(Color.LIGHT_GRAY);
        double[][] marks = nonFiniteMarks(panel);
        if (marks[0].length > 0) {
            DefaultXYDataset nonFinite = new DefaultXYDataset();
            nonFinite.addSeries("non-finite", marks);
            // On an axis of its own from 0 to 1, unseen, so that the marks sit on the time axis
            // whatever the values' range.
            NumberAxis base = new NumberAxis();
            base.setRange(0, 1);
            base.setVisible(false);
            plot.setRangeAxis(1, base);
            plot.setDataset(1, nonFinite);
            plot.mapDatasetToRangeAxis(1, 1);
            XYLineAndShapeRenderer ticks = new XYLineAndShapeRenderer(false, true);
            ticks.setSeriesPaint(0, NON_FINITE);
            ticks.setSeriesShape(0, new Rectangle2D.Double(-1.5, -12, 3, 12));
            plot.setRenderer(1, ticks);
        }
        LegendTitle legend = new LegendTitle(plot);
        legend.setBackgroundPaint(new Color(255, 255, 255, 220));
        legend.setFrame(new BlockBorder(Color.LIGHT_GRAY));
        plot.addAnnotation(new XYTitleAnnotation(0.5, 1 - 14 / panelHeight, legend));
        return plot;
    }

    /** The least range of an axis for values that reach {@code magnitude}: a hundredth, so that nanounits are not drawn flat. */
    private static double leastSpan(double magnitude) {
        return magnitude > 0 ? magnitude * 1e-2 : 1;
    }

    /** The tick labels of an axis for the range it has now. */
    private static void numbers(NumberAxis axis) {
        axis.setStandardTickUnits(AxisNumbers.tickUnits(Math.max(Math.abs(axis.getLowerBound()),
                Math.abs(axis.getUpperBound()))));
    }

    private void write(JFreeChart chart) {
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
                turnedLabelsAsText();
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

    /**
     * Has JFreeChart draw the y-axes' turned labels as text rather than as outlines, which JFreeSVG
     * would write as shapes that no search finds. The switch is JCommon's TextUtilities in
     * JFreeChart 1.0 (Debian 12, where it is off already) and TextUtils in 1.5 (Debian 13).
     */
    private static void turnedLabelsAsText() {
        for (String name : new String[] {"org.jfree.chart.text.TextUtils", "org.jfree.text.TextUtilities"}) {
            try {
                Class.forName(name).getMethod("setUseDrawRotatedStringWorkaround", boolean.class).invoke(null, false);
                return;
            } catch (ClassNotFoundException e) {
                continue;
            } catch (ReflectiveOperationException e) {
                throw new IllegalStateException("JFreeChart's " + name + ".setUseDrawRotatedStringWorkaround", e);
            }
        }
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

    /** Steps or lines, with a mark at each sample when there are few, each series in its own colour. */
    private XYLineAndShapeRenderer renderer(List<Integer> panel) {
        XYLineAndShapeRenderer renderer = style == Style.STEPS ? new XYStepRenderer()
                : new XYLineAndShapeRenderer(true, false);
        // Marks at the samples of a short run; steps show where each sample begins without them,
        // but a single sample has no step to draw.
        // (Per series: the setter for all of them is named differently in JFreeChart 1.0 and 1.5.)
        boolean marks = style == Style.LINES && rows <= 60 || rows == 1;
        for (int k = 0; k < panel.size(); k++) {
            renderer.setSeriesShapesVisible(k, marks);
            renderer.setSeriesPaint(k, colours[panel.get(k)]);
            renderer.setSeriesStroke(k, new BasicStroke(1.5f));
        }
        return renderer;
    }
}
