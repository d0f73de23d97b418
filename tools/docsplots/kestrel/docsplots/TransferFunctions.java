package kestrel.docsplots;

import java.util.List;

import kestrel.blocks.Blocks;
import kestrel.blocks.Setting;

/**
 * The transfer functions in z of the linear blocks, evaluated on the unit circle. A frequency
 * is normalised to the sample rate: f in cycles per sample, from 0 to the Nyquist frequency 0.5,
 * and z = exp(j 2 pi f).
 */
public final class TransferFunctions {
    private TransferFunctions() {
    }

    /** A complex number, as much of one as a frequency response needs. */
    public record Complex(double re, double im) {
        static final Complex ONE = new Complex(1.0, 0.0);

        public static Complex real(double re) {
            return new Complex(re, 0.0);
        }

        public Complex plus(Complex o) {
            return new Complex(re + o.re, im + o.im);
        }

        public Complex minus(Complex o) {
            return new Complex(re - o.re, im - o.im);
        }

        public Complex times(Complex o) {
            return new Complex(re * o.re - im * o.im, re * o.im + im * o.re);
        }

        public Complex times(double s) {
            return new Complex(re * s, im * s);
        }

        public Complex over(Complex o) {
            double d = o.re * o.re + o.im * o.im;
            return new Complex((re * o.re + im * o.im) / d, (im * o.re - re * o.im) / d);
        }

        public double abs() {
            return Math.hypot(re, im);
        }

        /** The gain in decibels, 20 log10 |H|. */
        public double decibels() {
            return 20.0 * Math.log10(abs());
        }

        /** The phase in degrees, between -180 and 180. */
        public double degrees() {
            return Math.toDegrees(Math.atan2(im, re));
        }
    }

    /** z^-1 on the unit circle at normalised frequency f. */
    public static Complex zInverse(double f) {
        double w = 2.0 * Math.PI * f;
        return new Complex(Math.cos(w), -Math.sin(w));
    }

    /** The response of one input-to-output path at normalised frequency f. */
    @FunctionalInterface
    public interface Response {
        Complex at(double f);
    }

    /**
     * One curve of a block's frequency plot.
     *
     * @param label   the legend entry
     * @param settings the parameter values the run sets, empty for the defaults
     * @param input   which input the sine drives (the others stay at zero)
     * @param poleAtNyquist whether |H| is unbounded or zero at f = 0.5, where the plot stops short
     */
    public record Path(String label, List<Setting> settings, int input, boolean poleAtNyquist,
            Response response) {
    }

    /**
     * A linear block's frequency response.
     *
     * @param block        the block of the catalogue
     * @param formula      H(z) as the plot's subtitle shows it
     * @param samplePeriod the sample period T the formula uses (1 where it uses none)
     */
    public record Block(kestrel.blocks.Block<?> block, String formula, double samplePeriod, List<Path> paths) {
        Block(String name, String formula, double samplePeriod, List<Path> paths) {
            this(Blocks.named(name), formula, samplePeriod, paths);
        }

        public String name() {
            return block.name();
        }
    }

    /** threeterm: y = Kp u + Ki T sum(u) + Kd (u[k] - u[k-1]) / T, its filter constant zero. */
    static Response threeTerm(double kp, double ki, double kd, double t) {
        return f -> {
            Complex zi = zInverse(f);
            Complex difference = Complex.ONE.minus(zi);
            Complex integral = Complex.real(ki * t).over(difference);
            return Complex.real(kp).plus(integral).plus(difference.times(kd / t));
        };
    }

    /** The sample periods of the worked examples and the gains after an init call, from the catalogue. */
    public static final double THREETERM_T = Blocks.named("threeterm").exampleStep().doubleValue();
    public static final double HALFSTEP_T = Blocks.named("halfstep").exampleStep().doubleValue();
    public static final double HALFSTEP_GAIN = Blocks.named("halfstep").parameter("integratorGain").initValue();
    public static final double SCALER_GAIN = Blocks.named("scaler").parameter("gain").initValue();
    public static final double RUNSUM_GAIN = Blocks.named("runsum").parameter("gain").initValue();

    /** The six linear blocks, their parameters at the values that the runner leaves them. */
    public static List<Block> blocks() {
        double t = THREETERM_T;
        kestrel.blocks.Block<?> pid = Blocks.named("threeterm");
        Block threeterm = new Block(pid,
                "H(z) = Kp + Ki·T / (1 − z⁻¹) + (Kd / T)·(1 − z⁻¹), T = " + t, t,
                List.of(new Path("defaults: Kp = 1000, Ki = 0.001, Kd = 0.001", List.of(), 0, false,
                                threeTerm(1000.0, 0.001, 0.001, t)),
                        new Path("Kp = 1, Ki = 2, Kd = 0.05",
                                List.of(pid.setting("Kp", 1.0), pid.setting("Ki", 2.0), pid.setting("Kd", 0.05)),
                                0, false, threeTerm(1.0, 2.0, 0.05, t))));
        double th = HALFSTEP_T;
        double g = HALFSTEP_GAIN;
        Block halfstep = new Block("halfstep",
                "H(z) = g·(T / 2)·(1 + z⁻¹) / (1 − z⁻¹), g = 2, T = " + th, th,
                List.of(new Path("u → y", List.of(), 0, true, f -> {
                    Complex zi = zInverse(f);
                    return Complex.ONE.plus(zi).over(Complex.ONE.minus(zi)).times(g * (th / 2.0));
                })));
        Block lagdiff = new Block("lagdiff", "Y(z) = z⁻¹·U0(z) − U1(z)", 1.0,
                List.of(new Path("u0 → y: z⁻¹", List.of(), 0, false, TransferFunctions::zInverse),
                        new Path("u1 → y: −1", List.of(), 1, false, f -> Complex.real(-1.0))));
        Block scaler = new Block("scaler", "H(z) = g, g = " + SCALER_GAIN, 1.0,
                List.of(new Path("u → y", List.of(), 0, false, f -> Complex.real(SCALER_GAIN))));
        Block runsum = new Block("runsum", "H(z) = g·z⁻¹ / (1 − z⁻¹), g = " + RUNSUM_GAIN, 1.0,
                List.of(new Path("u → y", List.of(), 0, false, f -> {
                    Complex zi = zInverse(f);
                    return zi.times(RUNSUM_GAIN).over(Complex.ONE.minus(zi));
                })));
        Block recur = new Block("recur", "H(z) = 1 / (1 + a·z⁻¹), a = 1", 1.0,
                List.of(new Path("u → y", List.of(), 0, true,
                        f -> Complex.ONE.over(Complex.ONE.plus(zInverse(f))))));
        return List.of(threeterm, halfstep, lagdiff, scaler, runsum, recur);
    }
}
