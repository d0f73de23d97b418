package kestrel.drive;

/** The block reported an error: an error code of a user-code block, or a model's error text. */
public final class BlockFailure extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public BlockFailure(String message) {
        super(message);
    }
}
