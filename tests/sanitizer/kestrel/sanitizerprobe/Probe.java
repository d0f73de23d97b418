package kestrel.sanitizerprobe;

/**
 * Makes one deliberate fault in native code, chosen by the first argument, inside a JVM started
 * the way the JVM tests start theirs. A sanitizer must report it and end the process; if the
 * process gets back here, the last line says so and the exit code is 3.
 */
public final class Probe {
    static {
        System.loadLibrary("kestrel_sanitizer_probe");
    }

    private Probe() {}

    /** Writes element {@code index} of a native buffer of {@code length} ints. */
    static native void writeElement(int length, int index);

    /** Pins {@code array}, writes its element {@code index}, and releases it with copy-back. */
    static native void writePinned(double[] array, int index);

    /** Adds two ints in native code with signed (undefined on overflow) arithmetic. */
    static native int addSigned(int a, int b);

    public static void main(String[] args) {
        switch (args.length == 1 ? args[0] : "") {
            case "in-bounds" -> writeElement(4, 3);
            case "out-of-bounds" -> writeElement(4, 4);
            case "in-pinned-array" -> writePinned(new double[4], 3);
            case "past-pinned-array" -> writePinned(new double[4], 4);
            case "no-overflow" -> System.out.println("sum " + addSigned(Integer.MAX_VALUE - 1, 1));
            case "overflow" -> System.out.println("sum " + addSigned(Integer.MAX_VALUE, 1));
            default -> {
                System.err.println("usage: Probe in-bounds|out-of-bounds|in-pinned-array|past-pinned-array|no-overflow|overflow");
                System.exit(2);
            }
        }
        System.out.println("probe returned normally");
        System.exit(args[0].startsWith("in") || args[0].startsWith("no") ? 0 : 3);
    }
}
