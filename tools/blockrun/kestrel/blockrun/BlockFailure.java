package kestrel.blockrun;

/** The block reported an error: one line on standard error, exit status 1. */
final class BlockFailure extends RuntimeException {
    private static final long serialVersionUID = 1L;

    BlockFailure(String message) {
        super(message);
    }
}
