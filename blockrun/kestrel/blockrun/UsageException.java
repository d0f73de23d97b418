package kestrel.blockrun;

/** Bad usage or bad input: reported as one line on standard error, exit status 2. */
final class UsageException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    UsageException(String message) {
        super(message);
    }
}
