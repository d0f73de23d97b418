import java.math.BigDecimal;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.drive.Driver;
import kestrel.drive.Trace;

/**
 * Loads every block library the way an application does, by name and with whatever
 * java.library.path the JVM starts with, then drives each one through its host class.
 * Usage: java -Xcheck:jni -cp kestrel-host.jar:. LoadInstalled <folder the libraries must come from>
 */
public class LoadInstalled {
    public static void main(String[] args) throws Exception {
        Path expected = Path.of(args[0]);
        List<String> libraries = Blocks.names();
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

        // Each block through its worked example, whose outputs the catalogue holds bit for bit.
        for (Block<?> block : Blocks.all()) {
            Driver driver = Driver.of(block, Trace.NONE);
            driver.start(List.of(), block.exampleStep().doubleValue());
            int samples = block.exampleSamples();
            double[] y = new double[samples];
            double[] inputs = new double[block.inputs().size()];
            double[] outputs = new double[block.outputs().size()];
            for (int k = 0; k < samples; k++) {
                BigDecimal sinceStart = block.exampleStep().multiply(BigDecimal.valueOf(k));
                block.exampleInputs(sinceStart.doubleValue(), inputs);
                driver.sample(k, block.exampleStart().add(sinceStart).doubleValue(), inputs, outputs, null);
                y[k] = outputs[0];
            }
            driver.finish();
            expect(block.name(), y, block.expectedOutputs(0));
        }
        System.out.println("all " + libraries.size() + " libraries load and run");
    }

    static void expect(String name, double[] actual, double[] wanted) {
        if (wanted == null) {
            System.out.println(name + ": " + java.util.Arrays.toString(actual) + " (no worked outputs to compare)");
            return;
        }
        for (int k = 0; k < wanted.length; k++) {
            if (Double.doubleToLongBits(actual[k]) != Double.doubleToLongBits(wanted[k])) {
                throw new AssertionError(name + ": y[" + k + "] = " + actual[k] + ", expected " + wanted[k]);
            }
        }
        System.out.println(name + ": " + java.util.Arrays.toString(actual));
    }
}
