package kestrel.jvmtests;

import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Subclasses of the host classes made at run time, each declaring exactly the fields a test
 * names: of any type, static or not, private or public. A table of field layouts then needs no
 * hand-written class per row and per block. The class file holds the fields and a constructor
 * that calls the superclass's public no-argument one, nothing else.
 */
final class HostSubclasses {
    private HostSubclasses() {
    }

    /** One field: its name, its JVM descriptor ("I", "J", "D", "Ljava/lang/Integer;", ...). */
    record Declared(String name, String descriptor, int modifiers) {
        static Declared of(String name, String descriptor) {
            return new Declared(name, descriptor, Modifier.PUBLIC);
        }

        static Declared ofStatic(String name, String descriptor) {
            return new Declared(name, descriptor, Modifier.PUBLIC | Modifier.STATIC);
        }

        static Declared ofPrivate(String name, String descriptor) {
            return new Declared(name, descriptor, Modifier.PRIVATE);
        }

        @Override
        public String toString() {
            return Modifier.toString(modifiers) + " " + descriptor + " " + name;
        }
    }

    private static final AtomicInteger SERIAL = new AtomicInteger();

    /** A loader per class, child of the superclass's, so the superclass resolves as usual. */
    private static final class Loader extends ClassLoader {
        Loader(ClassLoader parent) {
            super(parent);
        }

        Class<?> define(String name, byte[] bytes) {
            return defineClass(name, bytes, 0, bytes.length);
        }
    }

    /** A new public class extending {@code superclass} and declaring {@code fields}. */
    static Class<?> define(Class<?> superclass, Declared... fields) {
        String name = "kestrel.generated.Sub" + SERIAL.incrementAndGet() + "Of"
                + superclass.getSimpleName();
        byte[] bytes = classFile(name.replace('.', '/'), superclass.getName().replace('.', '/'),
                fields);
        return new Loader(superclass.getClassLoader()).define(name, bytes);
    }

    /** An object of {@code type} made by its no-argument constructor. */
    static <T> T create(Class<?> type, Class<T> as) {
        try {
            return as.cast(type.getConstructor().newInstance());
        } catch (NoSuchMethodException | InstantiationException | IllegalAccessException
                | InvocationTargetException e) {
            throw new AssertionError("cannot create " + type, e);
        }
    }

    /**
     * Stores {@code value} into the field {@code name} that {@code owner} itself declares: an
     * instance field of {@code target}, or a static field when {@code target} is null. The value
     * is widened or boxed to the field's type as reflection does.
     */
    static void set(Class<?> owner, Object target, String name, Object value) {
        try {
            Field field = owner.getDeclaredField(name);
            field.setAccessible(true);
            field.set(Modifier.isStatic(field.getModifiers()) ? null : target, value);
        } catch (NoSuchFieldException | IllegalAccessException e) {
            throw new AssertionError("cannot set " + owner.getName() + "." + name, e);
        }
    }

    /** Calls {@code block.init(firstTime)} with any int as the boolean, as bytecode may. */
    interface RawInit {
        void init(Object block, int firstTime);
    }

    /**
     * A caller of {@code init(boolean)} on the interface {@code type} that passes an int as it
     * is. The Java language only makes 0 and 1, but the bytecode verifier takes any int for a
     * boolean argument, so class files from other compilers can pass 2 or 256.
     */
    static RawInit rawInit(Class<?> type) {
        String name = "kestrel.generated.RawInit" + SERIAL.incrementAndGet();
        String internal = type.getName().replace('.', '/');
        List<byte[]> pool = new ArrayList<>();
        int thisClass = classEntry(pool, name.replace('.', '/'));
        int objectClass = classEntry(pool, "java/lang/Object");
        int typeClass = classEntry(pool, internal);
        int initName = utf8(pool, "init");
        int initDescriptor = utf8(pool, "(Z)V");
        int initRef = entry(pool, 11, typeClass, entry(pool, 12, initName, initDescriptor));
        int callName = utf8(pool, "call");
        int callDescriptor = utf8(pool, "(Ljava/lang/Object;I)V");
        int code = utf8(pool, "Code");
        try {
            ByteArrayOutputStream buffer = new ByteArrayOutputStream();
            DataOutputStream out = new DataOutputStream(buffer);
            writeHeader(out, pool, thisClass, objectClass);
            out.writeShort(0);  // fields
            out.writeShort(1);  // methods: public static void call(Object block, int firstTime)
            out.writeShort(Modifier.PUBLIC | Modifier.STATIC);
            out.writeShort(callName);
            out.writeShort(callDescriptor);
            out.writeShort(1);
            out.writeShort(code);
            out.writeInt(23);
            out.writeShort(2);
            out.writeShort(2);
            out.writeInt(11);
            out.writeByte(0x2a);  // aload_0
            out.writeByte(0xc0);  // checkcast type
            out.writeShort(typeClass);
            out.writeByte(0x1b);  // iload_1
            out.writeByte(0xb9);  // invokeinterface type.init(Z)V
            out.writeShort(initRef);
            out.writeByte(2);
            out.writeByte(0);
            out.writeByte(0xb1);  // return
            out.writeShort(0);
            out.writeShort(0);
            out.writeShort(0);  // class attributes
            out.flush();
            Class<?> caller = new Loader(type.getClassLoader()).define(name, buffer.toByteArray());
            java.lang.reflect.Method call = caller.getMethod("call", Object.class, int.class);
            return (block, firstTime) -> {
                try {
                    call.invoke(null, block, firstTime);
                } catch (IllegalAccessException e) {
                    throw new AssertionError(e);
                } catch (InvocationTargetException e) {
                    if (e.getCause() instanceof RuntimeException r) throw r;
                    if (e.getCause() instanceof Error r) throw r;
                    throw new AssertionError(e.getCause());
                }
            };
        } catch (IOException | NoSuchMethodException e) {
            throw new AssertionError(e);
        }
    }

    // ---- the class file ----

    private static void writeHeader(DataOutputStream out, List<byte[]> pool, int thisClass,
            int superClass) throws IOException {
        out.writeInt(0xcafebabe);
        out.writeShort(0);
        out.writeShort(52);  // Java 8 class files need no stack maps for straight code
        out.writeShort(pool.size() + 1);
        for (byte[] constant : pool) out.write(constant);
        out.writeShort(Modifier.PUBLIC | 0x0020);  // ACC_SUPER
        out.writeShort(thisClass);
        out.writeShort(superClass);
        out.writeShort(0);  // interfaces
    }

    private static byte[] classFile(String name, String superName, Declared[] fields) {
        List<byte[]> pool = new ArrayList<>();
        int thisClass = classEntry(pool, name);
        int superClass = classEntry(pool, superName);
        int init = utf8(pool, "<init>");
        int voidNoArgs = utf8(pool, "()V");
        int nameAndType = entry(pool, 12, init, voidNoArgs);
        int superInit = entry(pool, 10, superClass, nameAndType);
        int code = utf8(pool, "Code");
        int[][] fieldEntries = new int[fields.length][];
        for (int i = 0; i < fields.length; ++i) {
            fieldEntries[i] = new int[] {utf8(pool, fields[i].name()),
                utf8(pool, fields[i].descriptor())};
        }
        try {
            ByteArrayOutputStream buffer = new ByteArrayOutputStream();
            DataOutputStream out = new DataOutputStream(buffer);
            writeHeader(out, pool, thisClass, superClass);
            out.writeShort(fields.length);
            for (int i = 0; i < fields.length; ++i) {
                out.writeShort(fields[i].modifiers());
                out.writeShort(fieldEntries[i][0]);
                out.writeShort(fieldEntries[i][1]);
                out.writeShort(0);
            }
            out.writeShort(1);  // methods: the constructor
            out.writeShort(Modifier.PUBLIC);
            out.writeShort(init);
            out.writeShort(voidNoArgs);
            out.writeShort(1);
            out.writeShort(code);
            out.writeInt(17);  // max_stack, max_locals, code_length, 5 bytes of code, two tables
            out.writeShort(1);
            out.writeShort(1);
            out.writeInt(5);
            out.writeByte(0x2a);  // aload_0
            out.writeByte(0xb7);  // invokespecial superclass.<init>()V
            out.writeShort(superInit);
            out.writeByte(0xb1);  // return
            out.writeShort(0);
            out.writeShort(0);
            out.writeShort(0);  // class attributes
            out.flush();
            return buffer.toByteArray();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private static int utf8(List<byte[]> pool, String text) {
        try {
            ByteArrayOutputStream buffer = new ByteArrayOutputStream();
            DataOutputStream out = new DataOutputStream(buffer);
            out.writeByte(1);
            out.writeUTF(text);
            pool.add(buffer.toByteArray());
            return pool.size();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private static int entry(List<byte[]> pool, int tag, int first, int second) {
        pool.add(new byte[] {(byte) tag, (byte) (first >> 8), (byte) first, (byte) (second >> 8),
            (byte) second});
        return pool.size();
    }

    private static int classEntry(List<byte[]> pool, String internalName) {
        int nameIndex = utf8(pool, internalName);
        pool.add(new byte[] {7, (byte) (nameIndex >> 8), (byte) nameIndex});
        return pool.size();
    }
}
