package kestrel.blockrun;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.zip.GZIPInputStream;
import java.util.zip.GZIPOutputStream;

/** A file whose name ends in .gz is read and written gzip-compressed; any other as it is. */
final class Gzip {
    private Gzip() {
    }

    static boolean named(String file) {
        return file.endsWith(".gz");
    }

    /** {@code raw} decompressed when {@code file} is named so. */
    static InputStream input(String file, InputStream raw) throws IOException {
        return named(file) ? new GZIPInputStream(raw, 1 << 16) : raw;
    }

    /** {@code raw} behind a compressor when {@code file} is named so; closing it ends the gzip data. */
    static OutputStream output(String file, OutputStream raw) throws IOException {
        return named(file) ? new GZIPOutputStream(raw, 1 << 16) : raw;
    }
}
