import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.ModelBlock;
import Kestrel.SequentialDataProcessing.RecurBlock;
import Kestrel.SequentialDataProcessing.RunsumBlock;
import Kestrel.SequentialDataProcessing.ScalerBlock;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

/**
 * Loads every block library the way an application does, by name and with whatever
 * java.library.path the JVM starts with, then calls into each one through its host class.
 * Usage: java -Xcheck:jni -cp kestrel-host.jar:. LoadInstalled <folder the libraries must come from>
 */
public class LoadInstalled {
    static final List<String> LIBRARIES =
            List.of("threeterm", "halfstep", "slopeacc", "lagdiff", "scaler", "runsum", "recur");

    public static void main(String[] args) throws Exception {
        Path expected = Path.of(args[0]);
        System.out.println("java.library.path = " + System.getProperty("java.library.path"));
        for (String name : LIBRARIES) {
            System.loadLibrary(name);
        }
        // Each library must be the installed one, not a copy from some other folder.
        List<String> maps = Files.readAllLines(Path.of("/proc/self/maps"));
        for (String name : LIBRARIES) {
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

        // The worked example of threeterm: T = 0.1, u = 1, 1, 1, 2.
        double[] y = new double[4];
        double[] u = {1.0, 1.0, 1.0, 2.0};
        DadudUcbPidBlock pid = new DadudUcbPidBlock();
        int[] intInfo = {0, 1, 0, 0};
        double[] states = new double[2], nextStates = new double[2], outputs = new double[1];
        for (int k = 0; k < u.length; k++) {
            pid.ucbHook(intInfo, new double[] {0.0, 0.1}, new double[] {u[k]}, states, nextStates,
                    outputs, new double[0], new int[0]);
            System.arraycopy(nextStates, 0, states, 0, 2);
            intInfo[1] = 0;
            y[k] = outputs[0];
        }
        expect("threeterm", y, 1000.0, 1000.0001, 1000.0002, 2000.0104);

        // One init call into each of the other user-code blocks: each must bind and accept its counts.
        initCall("halfstep", new DadudUcbIntegratorTest(), 1, 1, 1);
        initCall("slopeacc", new DadudUcbRampTest(), 0, 1, 1);
        initCall("lagdiff", new DadudUcbFirstTest(), 2, 1, 1);

        // One sample through each model, u = 2 after init(true).
        expect("scaler", new double[] {sample(new ScalerBlock())}, 1.22 * 2.0);
        expect("runsum", new double[] {sample(new RunsumBlock())}, 0.0);
        expect("recur", new double[] {sample(new RecurBlock())}, 2.0);
        System.out.println("all " + LIBRARIES.size() + " libraries load and run");
    }

    static void initCall(String name, UserCodeBlock block, int n, int m, int p) {
        int[] intInfo = {0, 1, 0, 0};
        block.ucbHook(intInfo, new double[] {0.0, 0.1}, new double[n], new double[p],
                new double[p], new double[m], new double[0], new int[0]);
        if (intInfo[0] != 0) {
            throw new AssertionError(name + ": error code " + intInfo[0] + " on an init call");
        }
        System.out.println(name + ": init call accepted");
    }

    static double sample(ModelBlock block) {
        block.init(true);
        block.setInputSignal(2.0);
        block.step();
        return block.getOutputSignal();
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
