package kestrel.blockrun;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.zip.GZIPOutputStream;
import java.util.stream.Stream;

import kestrel.blocks.Blocks;

import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Bad usage and bad input: one line on standard error that says what is wrong and where, exit
 * status 2, nothing on standard output, never a stack trace. Each case may bring an input file
 * (text, or bytes as they stand) under each name in.* that its arguments give, and a ref.csv.
 */
class BadInputTest {
    private static final String GOOD = "time,u\n0,1\n0.1,1\n0.2,2\n";

    private static Arguments bad(String message, Object in, String ref, String... args) {
        return Arguments.of(args.length == 0 ? "(no arguments)" : String.join(" ", args), message, in, ref, List.of(args));
    }

    private static byte[] bytes(int... values) {
        byte[] b = new byte[values.length];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) values[i];
        }
        return b;
    }

    private static byte[] concat(byte[]... parts) {
        ByteArrayOutputStream all = new ByteArrayOutputStream();
        for (byte[] part : parts) {
            all.writeBytes(part);
        }
        return all.toByteArray();
    }

    private static byte[] gzip(String text) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (GZIPOutputStream out = new GZIPOutputStream(bytes)) {
            out.write(text.getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return bytes.toByteArray();
    }

    private static final String NOT_TEXT = ": not UTF-8 text (is it compressed, or in another encoding?)";

    /** Every block, in the catalogue's order, as the messages list them. */
    private static final String BLOCKS = String.join(", ", Blocks.names());

    static Stream<Arguments> cases() {
        return Stream.of(
            bad("missing BLOCK: one of " + BLOCKS, null, null),
            // A misspelt name: the nearest valid one; a value after an unknown option is not an option.
            bad("unknown block 'frob': use one of " + BLOCKS, null, null, "frob"),
            bad("unknown block 'thremterm': did you mean threeterm?", null, null, "thremterm"),
            bad("unknown block 'run': did you mean runsum?", null, null, "run", "--stop-time", "1"),
            bad("unknown block 'thremterm': did you mean threeterm?", null, null, "help", "thremterm"),
            bad("unknown block 'scalar': did you mean scaler?", null, null, "scalar", "--help"),
            bad("unknown parameter 'Kx' for threeterm: did you mean Kp?", null, null, "threeterm", "--set", "Kx=1"),
            bad("unknown parameter 'kp' for threeterm: did you mean Kp?", null, null, "threeterm", "--set", "kp=1"),
            bad("unknown parameter 'slope' for slopeacc: use startTime", null, null, "slopeacc", "--set", "slope=1"),
            bad("unknown parameter 'Kp' for scaler: use one of gain, initGain", null, null, "scaler", "--set", "Kp=1"),
            bad("unknown parameter 'initgain' for scaler: did you mean initGain?", null, null,
                    "scaler", "--set", "initgain=1"),
            // The loop's and the sweep's names, as the single run's; a role's prefix makes no name close.
            bad("--controller: unknown block 'thremterm': did you mean threeterm?", null, null,
                    "loop", "--controller", "thremterm", "--plant", "runsum"),
            bad("--plant: unknown block 'frob': use one of " + BLOCKS, null, null,
                    "loop", "--controller", "threeterm", "--plant", "frob"),
            bad("unknown parameter 'gian' for runsum: did you mean gain?", null, null,
                    "loop", "--controller", "threeterm", "--plant", "runsum", "--plant-set", "gian=1"),
            bad("--sweep: unknown parameter 'gian' for runsum: did you mean gain?", null, null,
                    "runsum", "--sweep", "gian=1:2:1"),
            bad("--sweep: unknown parameter 'kp' of the loop: did you mean Kp?", null, null,
                    "loop", "--controller", "threeterm", "--plant", "runsum", "--sweep", "kp=1:2:1"),
            bad("--sweep: unknown parameter 'plant.gian' of the loop: did you mean plant.gain?", null, null,
                    "loop", "--controller", "threeterm", "--plant", "runsum", "--sweep", "plant.gian=1:2:1"),
            bad("--sweep: unknown parameter 'controller.gain' of the loop: use one of controller.Kp, controller.Ki,"
                    + " controller.Kd", null, null,
                    "loop", "--controller", "threeterm", "--plant", "runsum", "--sweep", "controller.gain=1:2:1"),
            // Two letters swapped are one slip.
            bad("--sweep-best: unknown metric 'iea': did you mean iae?", null, null,
                    "runsum", "--sweep", "gain=1:2:1", "--sweep-best", "iea"),
            bad("unknown option '--stimulis': did you mean --stimulus? (see blockrun --help)\n", null, null,
                    "threeterm", "--stimulis", "step"),
            bad("unknown option '--stimulis': did you mean --stimulus? (see blockrun --help)\n", null, null,
                    "--stimulis", "step", "threeterm"),
            bad("unknown option '--inputfile': did you mean --input-file? (see blockrun --help)\n", null, null,
                    "threeterm", "--inputfile=in.csv"),
            bad("unknown option '--frob' (see blockrun --help)\n", null, null, "threeterm", "--frob", "1"),
            bad("unknown --stimulus 'stepp': did you mean step?", null, null, "threeterm", "--stimulus", "stepp"),
            bad("help takes one BLOCK, not 'threeterm scaler'", null, null, "help", "threeterm", "scaler"),
            bad("recur has no parameters to --set", null, null, "recur", "--set", "gain=1"),
            bad("--set Kp=fast: 'fast' is not a number", null, null, "threeterm", "--set", "Kp=fast"),
            bad("--set Kp: expected NAME=VALUE, such as --set Kp=2", null, null, "threeterm", "--set", "Kp"),
            bad("--ulp-tol 1.5: '1.5' is not a whole number of ULPs", null, GOOD.replace("u", "y"),
                    "threeterm", "--compare", "ref.csv", "--ulp-tol", "1.5"),
            bad("--amplitude big: 'big' is not a number", null, null,
                    "threeterm", "--stimulus", "step", "--amplitude", "big"),
            bad("--plot-style dots: 'dots' is not a plot style: use steps or lines", null, null,
                    "threeterm", "--plot", "p.png", "--plot-style", "dots"),
            bad("--plot-style needs --plot", null, null, "threeterm", "--plot-style", "lines"),
            bad("--set needs a value: NAME=VALUE", null, null, "threeterm", "--set"),
            bad("unexpected argument 'extra': blockrun takes one BLOCK, then options", null, null, "threeterm", "extra"),
            bad("--trace takes no value, not 'yes'", null, null, "threeterm", "--trace=yes"),
            bad("in.csv, line 1: missing column u1 (lagdiff takes the columns time, u0, u1)",
                    "time,u0\n0,1\n", null, "lagdiff", "--input-file", "in.csv"),
            bad("in.csv, line 1: the first column must be 'time', not 'u'",
                    "u,time\n1,0\n", null, "threeterm", "--input-file", "in.csv"),
            bad("in.csv, line 1: column 'u' appears twice",
                    "time,u,u\n0,1,1\n", null, "threeterm", "--input-file", "in.csv"),
            bad("in.csv, line 4, column 2 (u): '1,5' is not a number",
                    "time,u\n0,1\n\n0.1,\"1,5\"\n", null, "threeterm", "--input-file", "in.csv"),
            bad("in.csv, line 3, column 3 (u1): '0x1p3' is not a number",
                    "time,u0,u1\n0,1,2\n1,2,0x1p3\n", null, "lagdiff", "--input-file", "in.csv"),
            bad("in.csv, line 3, column 2 (u): '2d' is not a number",
                    "time,u\n0,1\n1,2d\n", null, "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 3, column 2 (u): empty cell",
                    "time,u\n0,1\n0.1,\n", null, "threeterm", "--input-file", "in.csv"),
            bad("in.csv, line 3, column 1 (time): empty cell",
                    "time,u\n0,1\n ,1\n", null, "recur", "--input-file", "in.csv"),
            bad("in.csv, line 2: 3 cells, but the header has 2",
                    "time,u\n0,1,2\n", null, "threeterm", "--input-file", "in.csv"),
            bad("in.csv, line 4: time 0.1 does not increase (the row before has 0.1)",
                    "time,u\n0,1\n0.1,2\n0.1,3\n", null, "threeterm", "--input-file", "in.csv"),
            bad("in.csv, line 3: time -1.0 does not increase (the row before has 0.0)",
                    "time,u\n0,1\n-1,2\n", null, "runsum", "--input-file", "in.csv"),
            // Times off the grid of the first two: a missing sample, a glitch far smaller than a
            // step at a large time, and one at a small time.
            bad("in.csv, line 4: time 0.3 follows 0.1, but a step of 0.1 from 0.0 puts this sample at 0.2; the"
                    + " times must be evenly spaced, or --step-size must give the sample period",
                    "time,u\n0,1\n0.1,2\n0.3,3\n", null, "halfstep", "--input-file", "in.csv"),
            bad("in.csv, line 5: time 8192.0030001 follows 8192.002, but a step of 0.001 from 8192.0 puts this sample"
                    + " at 8192.003;", "time,u\n8192.000,1\n8192.001,2\n8192.002,3\n8192.0030001,3\n", null,
                    "threeterm", "--input-file", "in.csv"),
            bad("in.csv, line 4: time 0.0020000000001 follows 0.001, but a step of 0.001 from 0.0 puts this sample"
                    + " at 0.002;", "time,u\n0,1\n0.001,2\n0.0020000000001,3\n", null,
                    "threeterm", "--input-file", "in.csv"),
            // Not UTF-8 text: Latin-1, UTF-16 with its byte-order mark, gzip data under a plain name,
            // a NUL byte; each at the line where it shows.
            bad("in.csv, line 3" + NOT_TEXT, concat("time,u\n0,1\n1,".getBytes(StandardCharsets.US_ASCII),
                    bytes(0xB5), "\n".getBytes(StandardCharsets.US_ASCII)), null, "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 1" + NOT_TEXT, concat(bytes(0xFF, 0xFE), "time,u\n0,1\n".getBytes(StandardCharsets.UTF_16LE)),
                    null, "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 1" + NOT_TEXT, gzip("time,u\n0,1\n"), null, "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 2" + NOT_TEXT, concat("time,u\n0,".getBytes(StandardCharsets.US_ASCII), bytes(0, '1')),
                    null, "scaler", "--input-file", "in.csv"),
            bad("in.csv.gz: not gzip data, though the name ends in .gz", "time,u\n0,1\n", null,
                    "scaler", "--input-file", "in.csv.gz"),
            bad("in.csv.gz, line 1: the compressed file ends early (cut off?)",
                    Arrays.copyOf(gzip("time,u\n0,1\n"), 14), null, "scaler", "--input-file", "in.csv.gz"),
            // Separators: what the header holds is named, and the option that reads it.
            bad("in.csv, line 1: the columns are separated by ';', not by commas: give --delimiter ';'",
                    "time;u\n0;1,5\n", null, "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 1: the columns are separated by tabs, not by commas: give --delimiter tab",
                    "time\tu\n0\t1\n", null, "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 1: the columns are separated by commas, not by ';': leave out --delimiter",
                    GOOD, null, "scaler", "--input-file", "in.csv", "--delimiter", ";"),
            bad("--delimiter '|': use ',', ';' or tab", GOOD, null, "scaler", "--input-file", "in.csv",
                    "--delimiter", "|"),
            bad("--delimiter needs --input-file or --compare", null, null, "scaler", "--delimiter", ";"),
            bad("in.csv, line 1: column 3 has no name (a trailing comma?)", "time,u,\n0,1,\n", null,
                    "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 1: column 2 has no name\n", "time,,u\n0,1,1\n", null,
                    "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 2: a quote opened here is never closed", "time,u\n0,\"1\n1,2\n", null,
                    "scaler", "--input-file", "in.csv"),
            // --map: the input must be the block's, the column the file's.
            bad("--map v=y: scaler has no input 'v': use u", GOOD, null, "scaler", "--input-file", "in.csv",
                    "--map", "v=y"),
            bad("slopeacc has no inputs to --map", "time\n0\n", null, "slopeacc", "--input-file", "in.csv",
                    "--map", "u=y"),
            bad("--map needs --input-file", null, null, "scaler", "--map", "u=y"),
            bad("--map u: expected INPUT=COLUMN, such as --map u=y", GOOD, null, "scaler", "--input-file", "in.csv",
                    "--map", "u"),
            bad("--map u=a: u is taken from column y already (--map u=y); map each input once", GOOD, null,
                    "scaler", "--input-file", "in.csv", "--map", "u=y", "--map", "u=a"),
            bad("in.csv, line 1: missing column y (scaler takes the columns time, y, by --map u=y)", GOOD, null,
                    "scaler", "--input-file", "in.csv", "--map", "u=y"),
            // Files as instruments and tools write them: what is still refused names the way out.
            bad("in.csv, line 1: the first column must be 'time', not 'u' (scaler takes the columns time, u); to take"
                    + " the time from column 2, give --time-column time\n", "u,time\n1,0\n", null,
                    "scaler", "--input-file", "in.csv"),
            bad("the first column must be 'time', not 'Zeit' (scaler takes the columns time, u); for the time in"
                    + " another column, give --time-column NAME\n", "Zeit,u\n0,1\n", null,
                    "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 1: the first column must be 'time', not '0' (scaler takes the columns time, u); the"
                    + " file needs a header row\n", "0,1\n1,2\n", null, "scaler", "--input-file", "in.csv"),
            bad("--map time=t: the time is no input; give --time-column t\n", "u,t\n1,0\n", null,
                    "scaler", "--input-file", "in.csv", "--map", "time=t"),
            bad("in.csv, line 1: no column Time for --time-column; there is a column time [s]\n",
                    "u,time [s]\n1,0\n", null, "scaler", "--input-file", "in.csv", "--time-column", "Time"),
            bad("--time-column needs --input-file", null, null, "scaler", "--time-column", "t"),
            bad("in.csv, line 2: the first column must be 'time', not '# logged 2026-12-01 by DAQ'",
                    "\n# logged 2026-12-01 by DAQ\ntime,u\n0,1\n", null, "scaler", "--input-file", "in.csv",
                    "--comment", ""),
            bad("--comment '//': use one character that no header or number starts with, such as '#', or '' for"
                    + " none", GOOD, null, "scaler", "--input-file", "in.csv", "--comment", "//"),
            bad("--comment '-': use one character", GOOD, null, "scaler", "--input-file", "in.csv", "--comment", "-"),
            bad("--comment ';': use one character", GOOD, null, "scaler", "--input-file", "in.csv",
                    "--delimiter", ";", "--comment", ";"),
            bad("--comment needs --input-file or --compare", null, null, "scaler", "--comment", "%"),
            bad("in.csv, line 1: missing column u (scaler takes the columns time, u); there is a column U\n",
                    "time,U\n0,1\n", null, "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 1: missing columns u0, u1 (lagdiff takes the columns time, u0, u1); there are columns"
                    + " u_0 [V], U1\n", "time,x,u_0 [V],U1\n0,1,2,3\n", null, "lagdiff", "--input-file", "in.csv"),
            bad("in.csv, line 1: missing column gain (scaler takes the columns time, gain, by --map u=gain); there"
                    + " is a column gan\n", "time,gan,g\n0,1,2\n", null,
                    "scaler", "--input-file", "in.csv", "--map", "u=gain"),
            bad("in.csv, line 1: missing column v (scaler takes the columns time, v, by --map u=v)\n",
                    "time,u,w\n0,1,2\n", null, "scaler", "--input-file", "in.csv", "--map", "u=v"),
            bad("in.csv, line 1: the columns are separated by spaces, as in blockrun's aligned table, which is for"
                    + " reading: to pass a result on, write it as CSV with --output-file -\n",
                    "time    u     y\n 0.0  1.0  1.22\n", null, "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 3: --step-size 0.1, but the file's times are 0.001 apart (0.000, then 0.001): give the"
                    + " file's sample period, or leave out --step-size\n", "time,u\n0.000,1\n0.001,2\n0.002,3\n",
                    null, "threeterm", "--input-file", "in.csv", "--step-size", "0.1"),
            bad("in.csv, line 3: --step-size 0.001, but the file's times are 0.0010001 apart", "time,u\n0,1\n"
                    + "0.0010001,2\n", null, "scaler", "--input-file", "in.csv", "--step-size", "0.001"),
            bad("in.csv, line 3, column 2 (u): '1e400' is beyond the range of a double; write inf for an infinite"
                    + " value\n", "time,u\n0,1\n1,1e400\n", null, "scaler", "--input-file", "in.csv"),
            bad("in.csv, line 2, column 1 (time): '-1,5e999' is beyond the range of a double;",
                    "time;u\n-1,5e999;1\n", null, "scaler", "--input-file", "in.csv", "--delimiter", ";"),
            bad("--set gain=2e308: '2e308' is beyond the range of a double;", null, null, "scaler", "--set",
                    "gain=2e308"),
            bad("--rel-tol needs --compare", null, null, "threeterm", "--rel-tol", "1e-9"),
            bad("--rel-tol -1.0: must be 0 or more", null, GOOD.replace("u", "y"),
                    "threeterm", "--compare", "ref.csv", "--rel-tol", "-1"),
            bad("in.csv: one sample only, so its time column gives no sample period: give --step-size",
                    "time,u\n0,1\n", null, "threeterm", "--input-file", "in.csv"),
            bad("in.csv: no samples after the header", "time,u\n", null, "scaler", "--input-file", "in.csv"),
            bad("in.csv: empty file; expected a header row: time,u", "", null, "threeterm", "--input-file", "in.csv"),
            bad("nothere.csv: no such file", null, null, "threeterm", "--input-file", "nothere.csv"),
            bad("nothere.csv: no such file", null, null, "threeterm", "--compare", "nothere.csv"),
            bad("out/x.csv: cannot write: no such folder", null, null, "threeterm", "--output-file", "out/x.csv"),
            bad("--start-time cannot be used with --input-file", GOOD, null,
                    "threeterm", "--input-file", "in.csv", "--start-time", "1"),
            bad("--stimulus cannot be used with --input-file", GOOD, null,
                    "threeterm", "--input-file", "in.csv", "--stimulus", "step"),
            bad("--start-time 0, --stop-time -1, --step-size 0.1: the stop time lies before the start time",
                    null, null, "threeterm", "--stop-time", "-1"),
            bad("--start-time 0, --stop-time 1.05, --step-size 0.1: the stop time is not a whole number of steps",
                    null, null, "threeterm", "--stop-time", "1.05"),
            bad("--step-size 0: must be above 0", null, null, "threeterm", "--step-size", "0"),
            bad("'NaN' is not a finite decimal number", null, null, "threeterm", "--stop-time", "NaN"),
            bad("slopeacc has no inputs, so --stimulus has nothing to drive", null, null,
                    "slopeacc", "--stimulus", "step"),
            bad("unknown --stimulus 'square': use one of step, ramp, sine", null, null,
                    "threeterm", "--stimulus", "square"),
            bad("--period needs --stimulus", null, null, "threeterm", "--period", "2"),
            bad("--period 0.0: must be a finite number above 0", null, null,
                    "threeterm", "--stimulus", "sine", "--period", "0"),
            bad("--plot x.pdf: the name must end in .png or .svg", null, null, "threeterm", "--plot", "x.pdf"),
            bad("--plot-size 800: expected WIDTHxHEIGHT in pixels, e.g. " + Plotter.DEFAULT_SIZE, null, null,
                    "threeterm", "--plot", "x.png", "--plot-size", "800"),
            bad("--plot-size needs --plot", null, null, "threeterm", "--plot-size", "800x600"),
            bad("--window 2:2: T0 must be below T1", null, null, "threeterm", "--plot", "p.svg", "--window", "2:2"),
            bad("--window 5:1: T0 must be below T1", null, null, "threeterm", "--plot", "p.svg", "--window", "5:1"),
            bad("--window 5: expected T0:T1 in seconds, e.g. 0:10 (an end left out is the run's)", null, null,
                    "threeterm", "--plot", "p.svg", "--window", "5"),
            bad("--window 0:inf: expected T0:T1", null, null, "threeterm", "--plot", "p.svg", "--window", "0:inf"),
            bad("--signals u,yy: no signal yy; did you mean y? (the signals are u, y, x0, x1)", null, null,
                    "threeterm", "--plot", "p.svg", "--signals", "u,yy"),
            bad("--signals x: no signal x; did you mean x0? (the signals are u, y, x0, x1)", null, null,
                    "threeterm", "--plot", "p.svg", "--signals", "x"),
            bad("--signals u,: expected names separated by commas, e.g. u,y,x0,x1", null, null,
                    "threeterm", "--plot", "p.svg", "--signals", "u,"),
            bad("--window needs --plot", null, null, "threeterm", "--window", "0:1"),
            bad("--signals needs --plot", null, null, "threeterm", "--signals", "y"),
            bad("--ulp-tol needs --compare", null, null, "threeterm", "--ulp-tol", "2"),
            bad("--abs-tol -1.0: must be 0 or more", null, GOOD.replace("u", "y"),
                    "threeterm", "--compare", "ref.csv", "--abs-tol", "-1"),
            bad("ref.csv, line 3: time 0.2, but sample 1 of the run is at time 0.1: not the same time grid",
                    null, "time,y\n0,1000\n0.2,1000\n", "threeterm", "--compare", "ref.csv"),
            bad("ref.csv: the reference ends after 2 rows, but the run goes on at time 0.2",
                    null, "time,y\n0,1000\n0.1,1000\n", "threeterm", "--compare", "ref.csv"),
            bad("ref.csv, line 1: missing column y (the reference takes the columns time, y)",
                    null, "time,u\n0,1\n", "threeterm", "--compare", "ref.csv"),
            bad("./in.csv is read as input and would be overwritten by the output", GOOD, null,
                    "threeterm", "--input-file", "in.csv", "--output-file", "./in.csv"),
            bad("--input-file - and --compare - cannot both read standard input", null, null,
                    "threeterm", "--input-file", "-", "--compare", "-"),
            bad("--examples takes no BLOCK and no other option", null, null, "--examples", "threeterm"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void reportsOneLineAndExitsWithTwo(String name, String message, Object in, String ref, List<String> args,
            @TempDir Path dir) throws IOException {
        for (String arg : args) {
            if (in != null && arg.startsWith("in.")) {
                Files.write(dir.resolve(arg), in instanceof byte[] b ? b : ((String) in).getBytes(StandardCharsets.UTF_8));
            }
        }
        if (ref != null) {
            Files.writeString(dir.resolve("ref.csv"), ref);
        }
        Launcher.Result result = Launcher.run(dir, null, args);
        assertEquals(2, result.exit(), result.err());
        assertEquals(1, result.errLines().size(), result.err());
        String line = result.errLines().get(0);
        assertTrue(line.startsWith("blockrun: ") && (line + "\n").contains(message), line);
        assertEquals("", result.out());
    }
}
