package kestrel.blockrun;

import java.io.BufferedOutputStream;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.FilterOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ThreadLocalRandom;

/**
 * A file that blockrun writes, such that a failed run never leaves it half-written. A regular
 * file, or a path where nothing is yet, is written as a temporary file beside it, which replaces
 * it on {@link #commit()}; the file replaced is kept aside, under a second name, until
 * {@link #keep()}, so that {@link #abandon()} can still put it back when another output of the
 * run fails to commit. Anything else (standard output for "-", a device such as /dev/null, a
 * FIFO) is written straight. A symbolic link is followed and its target replaced. When the JVM
 * shuts down (SIGINT, SIGTERM), every output not yet kept is abandoned.
 */
final class Output {
    private static final Set<Output> PENDING = ConcurrentHashMap.newKeySet();

    static {
        Runtime.getRuntime().addShutdownHook(new Thread(Output::abandonAll, "blockrun output cleanup"));
    }

    private final String name;
    /** The file replaced on commit; null when written straight. */
    private final Path target;
    private final Path temporary;
    private final FileChannel channel;
    /** A device or FIFO written straight, closed at the end so that a reader sees the end. */
    private final OutputStream straight;
    private final OutputStream stream;
    /** Committed or abandoned. */
    private boolean done;
    /** Committed, and neither kept nor abandoned since. */
    private boolean replacing;
    /** Whether the target existed when committed, and a second name of it then, if one could be made. */
    private boolean existed;
    private Path aside;

    private Output(String name, Path target, Path temporary, FileChannel channel, OutputStream raw,
            boolean straight) {
        this.name = name;
        this.target = target;
        this.temporary = temporary;
        this.channel = channel;
        this.straight = straight ? raw : null;
        this.stream = new BufferedOutputStream(new KeepOpen(raw), 1 << 16);
    }

    /** Opens {@code file} ("-": standard output) for writing; a failure is a {@link WriteFailure}. */
    static Output open(String file) {
        if (file.equals("-")) {
            return new Output("standard output", null, null, null, new FileOutputStream(FileDescriptor.out),
                    false);
        }
        try {
            Path path = followLinks(Path.of(file));
            if (Files.exists(path) && !Files.isRegularFile(path)) {
                if (Files.isDirectory(path)) {
                    throw new WriteFailure(file + ": cannot write: it is a folder");
                }
                // A device or a FIFO: nothing to replace, and nothing that may be replaced.
                return new Output(file, null, null, null, new FileOutputStream(path.toFile()), true);
            }
            Path folder = path.toAbsolutePath().getParent();
            if (!Files.isDirectory(folder)) {
                // A mistyped path, found before the run: bad usage.
                throw new UsageException(file + ": cannot write: no such folder");
            }
            if (Files.exists(path) && !Files.isWritable(path)) {
                // Renaming would replace it all the same; a file the user may not write stays.
                throw new WriteFailure(file + ": cannot write: permission denied");
            }
            while (true) {
                Path temporary = beside(path, ".tmp");
                FileChannel channel;
                try {
                    // Created as any new file is, with the permissions the umask leaves.
                    channel = FileChannel.open(temporary, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
                } catch (FileAlreadyExistsException e) {
                    continue;
                }
                Output output = new Output(file, path, temporary, channel, Channels.newOutputStream(channel),
                        false);
                PENDING.add(output);
                if (Files.exists(path)) {
                    keepAttributes(path, temporary);
                }
                return output;
            }
        } catch (InvalidPathException e) {
            throw new UsageException(file + ": not a valid file name");
        } catch (IOException e) {
            throw failure(file, e);
        }
    }

    /**
     * Gives the new file the permissions, and where allowed (as root) the owner and group, of
     * the file that it replaces, as writing into that file would have kept them.
     */
    private static void keepAttributes(Path from, Path to) {
        try {
            PosixFileAttributes old = Files.readAttributes(from, PosixFileAttributes.class);
            Files.setPosixFilePermissions(to, old.permissions());
            PosixFileAttributeView view = Files.getFileAttributeView(to, PosixFileAttributeView.class);
            if (!view.readAttributes().owner().equals(old.owner())) {
                view.setOwner(old.owner());
            }
            if (!view.readAttributes().group().equals(old.group())) {
                view.setGroup(old.group());
            }
        } catch (IOException | UnsupportedOperationException e) {
            // The new file keeps the umask's permissions and the user's own name.
        }
    }

    /** A name for a hidden file beside {@code path}, unique but for chance: .NAME.RANDOM.SUFFIX */
    private static Path beside(Path path, String suffix) {
        return path.toAbsolutePath().resolveSibling("." + path.getFileName() + "."
                + Long.toHexString(ThreadLocalRandom.current().nextLong() & 0xffffffffffffL) + suffix);
    }

    /** The target of {@code path} when it is a symbolic link (however many links deep), else the path. */
    private static Path followLinks(Path path) throws IOException {
        for (int hops = 0; Files.isSymbolicLink(path); hops++) {
            if (hops == 40) {
                throw new FileSystemException(path.toString(), null, "too many levels of symbolic links");
            }
            Path link = Files.readSymbolicLink(path);
            Path parent = path.toAbsolutePath().getParent();
            path = parent == null ? link : parent.resolve(link);
        }
        return path;
    }

    /** Where the data go: buffered; closing it flushes but leaves the file to commit or abandon. */
    OutputStream stream() {
        return stream;
    }

    String name() {
        return name;
    }

    /**
     * Writes out what is buffered, down to the disk for a file to be replaced, so that every
     * write error shows before any file is replaced; {@link #commit()} then only renames.
     */
    void sync() {
        try {
            stream.flush();
            if (target != null) {
                channel.force(true);
            }
        } catch (IOException e) {
            throw failure(name, e);
        }
    }

    /**
     * Writes out what is buffered and, for a replaced file, puts the new one in its place and
     * keeps the old one aside.
     */
    void commit() {
        try {
            stream.flush();
            if (target == null) {
                if (straight != null) {
                    straight.close();
                }
                return;
            }
            synchronized (this) {
                if (done) {
                    throw WriteFailure.stopped();
                }
                channel.force(true);
                channel.close();
                keepAside();
                Files.move(temporary, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
                done = true;
                replacing = true;
            }
        } catch (IOException e) {
            abandon();
            throw failure(name, e);
        }
    }

    /** A second name (a hard link) for the file about to be replaced, where the file system has them. */
    private void keepAside() {
        existed = Files.exists(target, LinkOption.NOFOLLOW_LINKS);
        aside = null;
        while (existed && Files.isRegularFile(target, LinkOption.NOFOLLOW_LINKS)) {
            Path link = beside(target, ".old");
            try {
                Files.createLink(link, target);
                aside = link;
                return;
            } catch (FileAlreadyExistsException e) {
                continue;
            } catch (IOException | UnsupportedOperationException e) {
                // No hard links here: once replaced, the old file cannot be put back.
                return;
            }
        }
    }

    /** Every output of the run has committed: the files replaced go. */
    void keep() {
        synchronized (this) {
            if (!replacing) {
                return;
            }
            replacing = false;
            PENDING.remove(this);
            try {
                if (aside != null) {
                    Files.deleteIfExists(aside);
                }
            } catch (IOException e) {
                // The new file is in place; a second name of the old one is all that is left.
            }
        }
    }

    /**
     * Leaves the file as it was before the run: the temporary file is removed, or, after a
     * commit, the file kept aside put back (or the new file removed, where there was none).
     */
    void abandon() {
        if (target == null) {
            try {
                stream.flush();
            } catch (IOException e) {
                // The run has failed already; this is not the failure to report.
            }
            return;
        }
        synchronized (this) {
            if (replacing) {
                replacing = false;
                PENDING.remove(this);
                putBack();
                return;
            }
            if (done) {
                return;
            }
            done = true;
            PENDING.remove(this);
            try {
                channel.close();
            } catch (IOException e) {
                // Closing is only to free the descriptor; the file goes anyway.
            }
            try {
                Files.deleteIfExists(temporary);
                if (aside != null) {
                    // A commit that failed to rename, after it made the second name.
                    Files.deleteIfExists(aside);
                }
            } catch (IOException e) {
                // Nothing more can be done from here; the name shows what it was.
            }
        }
    }

    private void putBack() {
        try {
            if (aside != null) {
                Files.move(aside, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            } else if (!existed) {
                Files.deleteIfExists(target);
            }
        } catch (IOException e) {
            // The run has failed already; this is not the failure to report.
        }
    }

    /** The last write error on {@link #standardOutput()}, which a PrintStream only counts. */
    private static volatile IOException standardOutputError;

    /** Standard output as a PrintStream whose write errors {@link #check} reports with their cause. */
    static PrintStream standardOutput() {
        OutputStream recorder = new FilterOutputStream(new FileOutputStream(FileDescriptor.out)) {
            @Override
            public void write(byte[] b, int off, int len) throws IOException {
                try {
                    out.write(b, off, len);
                } catch (IOException e) {
                    standardOutputError = e;
                    throw e;
                }
            }

            @Override
            public void write(int b) throws IOException {
                write(new byte[] {(byte) b}, 0, 1);
            }
        };
        return new PrintStream(new BufferedOutputStream(recorder, 1 << 16), false, StandardCharsets.UTF_8);
    }

    /** Flushes {@code out}; a write error that it met is a {@link WriteFailure}. */
    static void check(PrintStream out) {
        out.flush();
        if (out.checkError()) {
            IOException e = standardOutputError;
            throw e != null ? failure("standard output", e) : new WriteFailure("standard output: cannot write");
        }
    }

    /** Set once the JVM shuts down (SIGINT, SIGTERM): from then on a failed write is no news. */
    private static volatile boolean stopping;

    private static void abandonAll() {
        stopping = true;
        for (Output output : PENDING) {
            output.abandon();
        }
    }

    /** The one-line report of a failed write: a closed pipe, or the file closed by a stop, is quiet. */
    static WriteFailure failure(String name, IOException e) {
        if (isBrokenPipe(e)) {
            return WriteFailure.brokenPipe();
        }
        if (stopping) {
            return WriteFailure.stopped();
        }
        return new WriteFailure(name + ": cannot write: " + reason(e));
    }

    static boolean isBrokenPipe(IOException e) {
        return "Broken pipe".equals(e.getMessage());
    }

    private static String reason(IOException e) {
        if (e instanceof NoSuchFileException) {
            return "no such folder";
        }
        if (e instanceof AccessDeniedException) {
            return "permission denied";
        }
        if (e instanceof NotDirectoryException) {
            return "not a folder";
        }
        if (e instanceof FileSystemException fs) {
            return fs.getReason() != null ? fs.getReason() : fs.getClass().getSimpleName();
        }
        String message = e.getMessage();
        return message != null ? message : e.getClass().getSimpleName();
    }

    /** The file's stream with close() doing no more than flush(): commit and abandon decide. */
    private static final class KeepOpen extends FilterOutputStream {
        KeepOpen(OutputStream out) {
            super(out);
        }

        @Override
        public void write(byte[] b, int off, int len) throws IOException {
            out.write(b, off, len);
        }

        @Override
        public void close() throws IOException {
            out.flush();
        }
    }
}
