package kestrel.blockrun;

/**
 * A result could not be written (a full disk, a closed standard output, a folder that is not
 * there): one line on standard error, exit status 3. A closed pipe (the reader, such as head,
 * has seen enough) ends the run quietly with the status of a program that SIGPIPE ended.
 */
final class WriteFailure extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** 128 + SIGPIPE, what a shell reports for seq or cat that met a closed pipe. */
    static final int BROKEN_PIPE_STATUS = 141;

    final boolean brokenPipe;
    /** Not to be reported: the run is being stopped, and its files were closed under it. */
    final boolean quiet;

    WriteFailure(String message) {
        this(message, false, false);
    }

    private WriteFailure(String message, boolean brokenPipe, boolean quiet) {
        super(message, null, false, false);
        this.brokenPipe = brokenPipe;
        this.quiet = quiet || brokenPipe;
    }

    static WriteFailure brokenPipe() {
        return new WriteFailure("standard output: the reader closed the pipe", true, true);
    }

    static WriteFailure stopped() {
        return new WriteFailure("the run was stopped", false, true);
    }
}
