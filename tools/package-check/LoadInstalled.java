import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import kestrel.drive.BlockKind;
import kestrel.drive.BlockKinds;
import kestrel.drive.Driver;
import kestrel.drive.Trace;

/**
 * Loads every block library the way an application does, by name and with whatever
 * java.library.path the JVM starts with, then drives each one through its host class.
 * Usage: java -Xcheck:jni -cp kestrel-host.jar:. LoadInstalled <folder the libraries must come from>
 */
public class LoadInstalled {
    /**
     * What each block must give on the inputs u = 1, 1, 1, 2 (lagdiff: u0 = u1 = u), from its
     * defaults, at a sample period of 0.1 (worked out from the blocks' equations in binary64);
     * threeterm's is its worked example.
     */
    static final Map<String, double[]> EXPECTED = Map.of(
            "threeterm", new double[] {1000.0, 1000.0001, 1000.0002, 2000.0104},
            "halfstep", new double[] {20.0, 20.2, 20.4, 20.699999999999996},
            "slopeacc", new double[] {15.0, 15.0, 15.0, 15.0},
            "lagdiff", new double[] {98.0, 0.0, 0.0, -1.0},
            "scaler", new double[] {1.22, 1.22, 1.22, 2.44},
            "runsum", new double[] {0.0, 1.77, 3.54, 5.3100000000000005},
            "recur", new double[] {1.0, 0.0, 1.0, 1.0});
    static final double[] U = {1.0, 1.0, 1.0, 2.0};

    public static void main(String[] args) throws Exception {
        Path expected = Path.of(args[0]);
        List<String> libraries = BlockKinds.ALL.stream().map(BlockKind::name).toList();
        System.out.println("java.library.path = " + System.getProperty("java.library.path"));
        for (String name : libraries) {
            System.loadLibrary(name);
        }
        // Each library must be the installed one, not a copy from some other folder.
        List<String> maps = Files.readAllLines(Path.of("/proc/self/maps"));
        for (String name : libraries) {
            String file = System.mapLibraryName(name);
            String path = maps.stream()
                    .map(line -> line.replaceFirst("^(\\S+\\s+){5}", "").trim())
                    .filter(p -> p.endsWith("/" + file))
                    .findFirst()
                    .orElseThrow(() -> new AssertionError(file + " is not mapped"));
            if (!Path.of(path).getParent().equals(expected)) {
                throw new AssertionError(file + " came from " + path + ", not from " + expected);
            }
            System.out.println("loaded " + path);
        }

        for (BlockKind kind : BlockKinds.ALL) {
            Driver driver = Driver.of(kind, Trace.NONE);
            driver.start(Map.of(), 0.1);
            double[] y = new double[U.length];
            double[] inputs = new double[kind.inputs().size()];
            double[] output = new double[1];
            for (int k = 0; k < U.length; k++) {
                java.util.Arrays.fill(inputs, U[k]);
                driver.sample(k, 0.1 * k, inputs, output, null);
                y[k] = output[0];
            }
            driver.finish();
            expect(kind.name(), y, EXPECTED.get(kind.name()));
        }
        System.out.println("all " + libraries.size() + " libraries load and run");
    }

    static void expect(String name, double[] actual, double... wanted) {
        for (int k = 0; k < wanted.length; k++) {
            if (Double.doubleToLongBits(actual[k]) != Double.doubleToLongBits(wanted[k])) {
                throw new AssertionError(name + ": y[" + k + "] = " + actual[k] + ", expected " + wanted[k]);
            }
        }
        System.out.println(name + ": " + java.util.Arrays.toString(actual));
    }
}
