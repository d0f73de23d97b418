/*
 * Builds the function table behind a JNIEnv and the state it works on, so that native code can run
 * its JNI calls against plain C++ data. Classes, fields, objects, arrays, strings and throwables
 * are all Ref records in one deque, and a handle is simply the address of its record. A call goes
 * through the table to a static function, which finds its FakeJvm from the env pointer, checks the
 * rules in enter, checks its handles, then reads or changes the records. The pending exception,
 * the pin countdown and the critical depth are shared by these functions, so one call can decide
 * whether the next is allowed.
 */
#include "fake_jvm.hpp"

#include "fuzz_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace fuzz {

// One record type serves each kind of handle, and kind says which members mean anything. A Ref
// does not free its pinned copies itself: release does, or ~FakeJvm for those left over, so a Ref
// may be moved into the deque without care for ownership.
struct FakeJvm::Ref {
    enum class Kind { Class, Field, Object, IntArray, DoubleArray, String, Throwable } kind{};
    std::string name{};
    const Ref* super = nullptr;       // class
    std::vector<const Ref*> fields{};  // class: the fields it declares
    std::string signature{};          // field
    bool isStatic = false;            // field
    const Ref* objectClass = nullptr;  // object
    std::map<const Ref*, jint> ints{};        // object, by field
    std::map<const Ref*, jdouble> doubles{};  // object, by field
    std::vector<jint> intElements{};          // int array
    std::vector<jdouble> doubleElements{};    // double array
    std::vector<void*> pinned{};              // array: copies handed out, not yet released

    // Any kind but IntArray is treated as a double array here and in the next two methods, so
    // callers check the kind first. An int array of 3 elements gives length 3 and element size 4,
    // hence 12 bytes to copy.
    std::size_t length() const { return kind == Kind::IntArray ? intElements.size() : doubleElements.size(); }
    std::size_t elementSize() const { return kind == Kind::IntArray ? sizeof(jint) : sizeof(jdouble); }
    void* elements()
    {
        return kind == Kind::IntArray ? static_cast<void*>(intElements.data())
                                      : static_cast<void*>(doubleElements.data());
    }
};

namespace {

using Ref = FakeJvm::Ref;

// Only reinterprets the address, with no check of null or kind; expect and array do that for
// handles that come in through the table. A null handle becomes a null Ref pointer, which
// defineClass relies on for a class without a superclass.
template <class Handle>
Ref* refOf(Handle handle)
{
    return reinterpret_cast<Ref*>(handle);
}

template <class Handle>
Handle handleOf(Ref* ref)
{
    return reinterpret_cast<Handle>(ref);
}

// Every JNI function the fake does not implement: calling one ends the run with its slot.
template <std::size_t Slot>
void unimplemented()
{
    char slot[32];
    std::snprintf(slot, sizeof slot, "%zu", Slot);
    fail("call of an unimplemented JNI function, table slot", slot);
}

// Treats the table as a flat array of function pointers and copies one trap over each entry. The
// assertion stops the build if the number of slots does not cover the table exactly, since the
// copy below would then read or write past an end.
template <std::size_t... Slots>
void fillWithTraps(JNINativeInterface_& table, std::index_sequence<Slots...>)
{
    using Trap = void (*)();
    const Trap traps[] = {&unimplemented<Slots>...};
    static_assert(sizeof traps == sizeof table);
    std::memcpy(&table, traps, sizeof table);
}

}  // namespace

struct FakeJvm::Functions {
    // The JNIEnv is the first member of Environment, so both have the same address and the cast
    // leads to the owner. Moving env from the first place would break every call.
    static FakeJvm& jvm(JNIEnv* env) { return *reinterpret_cast<Environment*>(env)->owner; }

    // The rules every call obeys; `name` says which call broke one.
    static FakeJvm& enter(JNIEnv* env, const char* name, bool allowedWithPending = false,
                          bool allowedInCritical = false)
    {
        // Counted before the rules are checked. A function that passes neither flag may run only
        // with no exception pending and no critical region open.
        FakeJvm& self = jvm(env);
        ++self.calls_;
        if (self.exceptionPending() && !allowedWithPending) fail("JNI call with an exception pending:", name);
        if (self.criticalDepth_ > 0 && !allowedInCritical) fail("JNI call inside a critical region:", name);
        return self;
    }

    // Turns a handle into its record or ends the run, so callers can use the result without
    // further checks. The null test must come first, because reading kind already follows the
    // pointer.
    static Ref& expect(void* handle, Ref::Kind kind, const char* name)
    {
        if (handle == nullptr) fail("null handle passed to", name);
        Ref& ref = *refOf(handle);
        if (ref.kind != kind) fail("handle of the wrong kind passed to", name);
        return ref;
    }

    // Like expect, but for the calls that take either type of array, such as GetArrayLength and
    // the critical pair.
    static Ref& array(void* handle, const char* name)
    {
        if (handle == nullptr) fail("null array passed to", name);
        Ref& ref = *refOf(handle);
        if (ref.kind != Ref::Kind::IntArray && ref.kind != Ref::Kind::DoubleArray) {
            fail("a handle that is no array passed to", name);
        }
        return ref;
    }

    // Records the exception by class name only; no throwable exists until ExceptionOccurred asks
    // for one. The functions that raise all enter without allowing a pending exception, so this
    // never overwrites an earlier one.
    static void raise(FakeJvm& self, const char* className, const char* message)
    {
        self.pending_ = className;
        // Assigning a null pointer to a std::string is undefined, so a null message is stored as
        // an empty one.
        self.pendingMessage_ = message == nullptr ? "" : message;
    }

    static jint JNICALL getVersion(JNIEnv* env)
    {
        enter(env, "GetVersion", true, true);
        return JNI_VERSION_10;
    }

    static jclass JNICALL findClass(JNIEnv* env, const char* name)
    {
        FakeJvm& self = enter(env, "FindClass");
        // A class already defined or looked up under this name is returned again, so repeated
        // lookups give the same handle. An unknown name becomes a new class with no fields and no
        // superclass, which means a lookup does not fail for want of a definition.
        for (Ref& ref : self.refs_) {
            if (ref.kind == Ref::Kind::Class && ref.name == name) return handleOf<jclass>(&ref);
        }
        Ref ref;
        ref.kind = Ref::Kind::Class;
        ref.name = name;
        return handleOf<jclass>(self.add(std::move(ref)));
    }

    static jint JNICALL throwNew(JNIEnv* env, jclass exceptionClass, const char* message)
    {
        FakeJvm& self = enter(env, "ThrowNew");
        // The class handle is checked before anything is raised, and its name is copied into the
        // pending state.
        raise(self, expect(exceptionClass, Ref::Kind::Class, "ThrowNew").name.c_str(), message);
        return 0;
    }

    // Adds a new throwable record on each call, so two calls for the same exception return
    // different handles. The exception stays pending until it is cleared.
    static jthrowable JNICALL exceptionOccurred(JNIEnv* env)
    {
        FakeJvm& self = enter(env, "ExceptionOccurred", true);
        if (!self.exceptionPending()) return nullptr;
        Ref ref;
        ref.kind = Ref::Kind::Throwable;
        ref.name = self.pending_;
        return handleOf<jthrowable>(self.add(std::move(ref)));
    }

    static void JNICALL exceptionDescribe(JNIEnv* env) { enter(env, "ExceptionDescribe", true); }
    static void JNICALL exceptionClear(JNIEnv* env) { enter(env, "ExceptionClear", true).clearException(); }
    static jboolean JNICALL exceptionCheck(JNIEnv* env)
    {
        return enter(env, "ExceptionCheck", true).exceptionPending() ? JNI_TRUE : JNI_FALSE;
    }

    // Only counts the call: the record stays in the deque and the handle keeps working until the
    // FakeJvm is destroyed.
    static void JNICALL deleteLocalRef(JNIEnv* env, jobject) { enter(env, "DeleteLocalRef", true); }

    static jclass JNICALL getObjectClass(JNIEnv* env, jobject object)
    {
        enter(env, "GetObjectClass");
        Ref& ref = expect(object, Ref::Kind::Object, "GetObjectClass");
        // Records point at each other through const pointers while handles are made from plain
        // ones, hence the cast.
        return handleOf<jclass>(const_cast<Ref*>(ref.objectClass));
    }

    static jfieldID JNICALL getFieldID(JNIEnv* env, jclass objectClass, const char* name, const char* signature)
    {
        FakeJvm& self = enter(env, "GetFieldID");
        if (name == nullptr || signature == nullptr) fail("GetFieldID with a null name or signature");
        // Searches the class itself first, then each superclass, so a field declared lower down
        // hides one of the same name and signature above it. A static match is passed over and the
        // search goes on: a static "x" in the class does not hide an instance "x" of type "I" in
        // its superclass.
        for (const Ref* c = &expect(objectClass, Ref::Kind::Class, "GetFieldID"); c != nullptr; c = c->super) {
            for (const Ref* field : c->fields) {
                if (field->name == name && field->signature == signature && !field->isStatic) {
                    return handleOf<jfieldID>(const_cast<Ref*>(field));
                }
            }
        }
        raise(self, "java/lang/NoSuchFieldError", name);
        return nullptr;
    }

    // The field must be an instance field of the object's class or a superclass, of `signature`.
    static const Ref* field(jobject object, jfieldID id, const char* signature, const char* name)
    {
        const Ref& ref = expect(object, Ref::Kind::Object, name);
        const Ref& fieldRef = expect(id, Ref::Kind::Field, name);
        if (fieldRef.signature != signature || fieldRef.isStatic) fail("field of the wrong type passed to", name);
        for (const Ref* c = ref.objectClass; c != nullptr; c = c->super) {
            // Compares addresses, not names: a field of the same name and type from an unrelated
            // class is still refused.
            if (std::find(c->fields.begin(), c->fields.end(), &fieldRef) != c->fields.end()) return &fieldRef;
        }
        // fail does not return, so the function needs no return value on this path.
        fail("field of another class passed to", name);
    }

    static jint JNICALL getIntField(JNIEnv* env, jobject object, jfieldID id)
    {
        enter(env, "GetIntField");
        const Ref* const f = field(object, id, "I", "GetIntField");
        const auto& ints = refOf(object)->ints;
        // Values are stored only once set, so a field without an entry reads as 0. The lookup uses
        // find because indexing the map would insert an entry.
        const auto found = ints.find(f);
        return found == ints.end() ? 0 : found->second;
    }

    static jdouble JNICALL getDoubleField(JNIEnv* env, jobject object, jfieldID id)
    {
        enter(env, "GetDoubleField");
        const Ref* const f = field(object, id, "D", "GetDoubleField");
        const auto& doubles = refOf(object)->doubles;
        const auto found = doubles.find(f);
        return found == doubles.end() ? 0.0 : found->second;
    }

    static jstring JNICALL newStringUTF(JNIEnv* env, const char* text)
    {
        FakeJvm& self = enter(env, "NewStringUTF");
        if (text == nullptr) fail("NewStringUTF with a null text");
        Ref ref;
        ref.kind = Ref::Kind::String;
        ref.name = text;
        return handleOf<jstring>(self.add(std::move(ref)));
    }

    static jsize JNICALL getArrayLength(JNIEnv* env, jarray handle)
    {
        enter(env, "GetArrayLength");
        return static_cast<jsize>(array(handle, "GetArrayLength").length());
    }

    // Shared by the element and critical getters, so failPin counts both in one sequence. The
    // caller has already checked the handle, and gets null with an exception pending when the
    // chosen pin fails.
    static void* pin(FakeJvm& self, Ref& ref, jboolean* isCopy)
    {
        ++self.pins_;
        // With failPin(3) the counter goes 3, 2, 1 and the third pin takes it to 0 and fails. At 0
        // the first test stops the countdown, so later pins succeed until failPin is called again.
        // The failed pin is still counted in pins_.
        if (self.pinsUntilFailure_ > 0 && --self.pinsUntilFailure_ == 0) {
            self.pinFailed_ = true;
            raise(self, "java/lang/OutOfMemoryError", "pin failed");
            return nullptr;
        }
        const std::size_t bytes = ref.length() * ref.elementSize();
        void* copy = std::malloc(bytes);  // exactly the Java array: AddressSanitizer fences it
        if (copy == nullptr) fail("out of memory");
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (bytes > 0) std::memcpy(copy, ref.elements(), bytes);
        // Remembered per array, so the same array may be pinned several times at once, each time
        // with its own copy and its own release.
        ref.pinned.push_back(copy);
        if (isCopy != nullptr) *isCopy = JNI_TRUE;
        return copy;
    }

    // Mode 0 copies back and frees, JNI_COMMIT copies back and keeps the pin, JNI_ABORT frees
    // without copying. After a JNI_COMMIT the pointer therefore still needs a final release. With
    // two copies of one array, the one written back last decides its contents.
    static void release(Ref& ref, void* elements, jint mode, const char* name)
    {
        // The pointer is looked up before it is read or freed, so one that does not belong to this
        // array is never touched.
        const auto found = std::find(ref.pinned.begin(), ref.pinned.end(), elements);
        if (found == ref.pinned.end()) fail("release of a pointer not pinned from this array (a second release?):", name);
        if (mode != 0 && mode != JNI_COMMIT && mode != JNI_ABORT) fail("release with an unknown mode:", name);
        if (mode != JNI_ABORT && ref.length() > 0) std::memcpy(ref.elements(), elements, ref.length() * ref.elementSize());
        if (mode != JNI_COMMIT) {
            std::free(elements);
            ref.pinned.erase(found);
        }
    }

    static jint* JNICALL getIntArrayElements(JNIEnv* env, jintArray handle, jboolean* isCopy)
    {
        FakeJvm& self = enter(env, "GetIntArrayElements");
        return static_cast<jint*>(pin(self, expect(handle, Ref::Kind::IntArray, "GetIntArrayElements"), isCopy));
    }

    static jdouble* JNICALL getDoubleArrayElements(JNIEnv* env, jdoubleArray handle, jboolean* isCopy)
    {
        FakeJvm& self = enter(env, "GetDoubleArrayElements");
        return static_cast<jdouble*>(
            pin(self, expect(handle, Ref::Kind::DoubleArray, "GetDoubleArrayElements"), isCopy));
    }

    static void JNICALL releaseIntArrayElements(JNIEnv* env, jintArray handle, jint* elements, jint mode)
    {
        // Allowed with an exception pending, so that native code can give back its arrays after a
        // later call has failed. It is not allowed inside a critical region.
        enter(env, "ReleaseIntArrayElements", true);
        release(expect(handle, Ref::Kind::IntArray, "ReleaseIntArrayElements"), elements, mode,
                "ReleaseIntArrayElements");
    }

    static void JNICALL releaseDoubleArrayElements(JNIEnv* env, jdoubleArray handle, jdouble* elements, jint mode)
    {
        enter(env, "ReleaseDoubleArrayElements", true);
        release(expect(handle, Ref::Kind::DoubleArray, "ReleaseDoubleArrayElements"), elements, mode,
                "ReleaseDoubleArrayElements");
    }

    static void* JNICALL getPrimitiveArrayCritical(JNIEnv* env, jarray handle, jboolean* isCopy)
    {
        // Allowed inside a critical region, so several arrays can be held this way at once, but
        // not with an exception pending.
        FakeJvm& self = enter(env, "GetPrimitiveArrayCritical", false, true);
        void* elements = pin(self, array(handle, "GetPrimitiveArrayCritical"), isCopy);
        // A failed pin opens no region, so there is nothing to release for it and the depth must
        // stay as it was.
        if (elements != nullptr) ++self.criticalDepth_;
        return elements;
    }

    static void JNICALL releasePrimitiveArrayCritical(JNIEnv* env, jarray handle, void* elements, jint mode)
    {
        FakeJvm& self = enter(env, "ReleasePrimitiveArrayCritical", true, true);
        release(array(handle, "ReleasePrimitiveArrayCritical"), elements, mode, "ReleasePrimitiveArrayCritical");
        // JNI_COMMIT keeps the copy pinned, so the region stays open as well until a release with
        // another mode.
        if (mode != JNI_COMMIT) --self.criticalDepth_;
    }

    // Get/Set<Type>ArrayRegion: a region outside the array raises ArrayIndexOutOfBoundsException,
    // which no caller that checked the lengths ever sees.
    template <Ref::Kind kind, class T, bool write>
    static void region(JNIEnv* env, jarray handle, jsize start, jsize length, T* buffer, const char* name)
    {
        FakeJvm& self = enter(env, name);
        Ref& ref = expect(handle, kind, name);
        // Negative values are ruled out before the conversion to size_t, and the sum is taken in
        // size_t so that it cannot overflow a jint. For an array of 4, start 3 with length 2 gives
        // 5 and raises; start 4 with length 0 gives 4 and is accepted.
        if (start < 0 || length < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > ref.length()) {
            raise(self, "java/lang/ArrayIndexOutOfBoundsException", name);
            return;
        }
        // Comes before the buffer check, so an empty region may be passed a null buffer.
        if (length == 0) return;
        T* elements = static_cast<T*>(ref.elements()) + start;
        if (buffer == nullptr) fail("null buffer passed to", name);
        if constexpr (write) {
            std::memcpy(elements, buffer, static_cast<std::size_t>(length) * sizeof(T));
        } else {
            std::memcpy(buffer, elements, static_cast<std::size_t>(length) * sizeof(T));
        }
    }

    static void JNICALL getIntArrayRegion(JNIEnv* env, jintArray a, jsize start, jsize length, jint* buffer)
    {
        region<Ref::Kind::IntArray, jint, false>(env, a, start, length, buffer, "GetIntArrayRegion");
    }
    static void JNICALL getDoubleArrayRegion(JNIEnv* env, jdoubleArray a, jsize start, jsize length, jdouble* buffer)
    {
        region<Ref::Kind::DoubleArray, jdouble, false>(env, a, start, length, buffer, "GetDoubleArrayRegion");
    }
    static void JNICALL setIntArrayRegion(JNIEnv* env, jintArray a, jsize start, jsize length, const jint* buffer)
    {
        // The shared body takes a plain pointer for both directions; with write true it only reads
        // from the buffer, so casting const away changes nothing.
        region<Ref::Kind::IntArray, jint, true>(env, a, start, length, const_cast<jint*>(buffer), "SetIntArrayRegion");
    }
    static void JNICALL setDoubleArrayRegion(JNIEnv* env, jdoubleArray a, jsize start, jsize length,
                                             const jdouble* buffer)
    {
        region<Ref::Kind::DoubleArray, jdouble, true>(env, a, start, length, const_cast<jdouble*>(buffer),
                                                      "SetDoubleArrayRegion");
    }
};

FakeJvm::FakeJvm()
{
    // The traps must go in first, as they cover the whole table and would wipe out the functions
    // assigned below. A new JNI function needs its own assignment here, or calling it ends the
    // run.
    fillWithTraps(table_, std::make_index_sequence<sizeof(JNINativeInterface_) / sizeof(void (*)())>{});
    table_.GetVersion = Functions::getVersion;
    table_.FindClass = Functions::findClass;
    table_.ThrowNew = Functions::throwNew;
    table_.ExceptionOccurred = Functions::exceptionOccurred;
    table_.ExceptionDescribe = Functions::exceptionDescribe;
    table_.ExceptionClear = Functions::exceptionClear;
    table_.ExceptionCheck = Functions::exceptionCheck;
    table_.DeleteLocalRef = Functions::deleteLocalRef;
    table_.GetObjectClass = Functions::getObjectClass;
    table_.GetFieldID = Functions::getFieldID;
    table_.GetIntField = Functions::getIntField;
    table_.GetDoubleField = Functions::getDoubleField;
    table_.NewStringUTF = Functions::newStringUTF;
    table_.GetArrayLength = Functions::getArrayLength;
    table_.GetIntArrayElements = Functions::getIntArrayElements;
    table_.GetDoubleArrayElements = Functions::getDoubleArrayElements;
    table_.ReleaseIntArrayElements = Functions::releaseIntArrayElements;
    table_.ReleaseDoubleArrayElements = Functions::releaseDoubleArrayElements;
    table_.GetPrimitiveArrayCritical = Functions::getPrimitiveArrayCritical;
    table_.ReleasePrimitiveArrayCritical = Functions::releasePrimitiveArrayCritical;
    table_.GetIntArrayRegion = Functions::getIntArrayRegion;
    table_.GetDoubleArrayRegion = Functions::getDoubleArrayRegion;
    table_.SetIntArrayRegion = Functions::setIntArrayRegion;
    table_.SetDoubleArrayRegion = Functions::setDoubleArrayRegion;
    environment_.env.functions = &table_;
    // The environment keeps the address of this object, so the FakeJvm must stay where it was
    // built while its env is in use.
    environment_.owner = this;
}

// Frees the copies that were never released, without reporting them; a caller that wants them
// reported calls checkAllReleased before this point.
FakeJvm::~FakeJvm()
{
    for (Ref& ref : refs_) {
        for (void* copy : ref.pinned) std::free(copy);
    }
}

// The returned address is what handles are made of. Records are only ever appended, so a handle
// stays usable for the life of the FakeJvm.
FakeJvm::Ref* FakeJvm::add(Ref ref)
{
    refs_.push_back(std::move(ref));
    return &refs_.back();
}

jclass FakeJvm::defineClass(const std::string& name, std::vector<FieldDeclaration> fields, jclass super)
{
    Ref classRef;
    classRef.kind = Ref::Kind::Class;
    classRef.name = name;
    classRef.super = refOf(super);
    // The class is stored before its fields, and its pointer remains valid while the loop adds
    // further records to the same deque.
    Ref* const added = add(std::move(classRef));
    for (FieldDeclaration& declaration : fields) {
        Ref field;
        field.kind = Ref::Kind::Field;
        field.name = std::move(declaration.name);
        field.signature = std::move(declaration.signature);
        field.isStatic = declaration.isStatic;
        added->fields.push_back(add(std::move(field)));
    }
    return handleOf<jclass>(added);
}

jobject FakeJvm::newObject(jclass objectClass)
{
    Ref object;
    object.kind = Ref::Kind::Object;
    // The class handle is taken as it is, without a kind check; the object starts with no stored
    // values.
    object.objectClass = refOf(objectClass);
    return handleOf<jobject>(add(std::move(object)));
}

namespace {

// Follows the same search order as GetFieldID, so a value set by name lands in the field that
// native code finds under that name and signature.
const Ref* instanceField(const Ref* objectClass, const std::string& name, const char* signature)
{
    for (const Ref* c = objectClass; c != nullptr; c = c->super) {
        for (const Ref* field : c->fields) {
            if (field->name == name && field->signature == signature && !field->isStatic) return field;
        }
    }
    return nullptr;
}

}  // namespace

// Does nothing when the class has no matching instance field: setting "x" as an int is ignored if
// "x" is declared "D" or static. This and setDouble bypass enter, so they neither count as JNI
// calls nor mind a pending exception.
void FakeJvm::setInt(jobject object, const std::string& field, jint value)
{
    Ref* ref = refOf(object);
    if (const Ref* f = instanceField(ref->objectClass, field, "I")) ref->ints[f] = value;
}

void FakeJvm::setDouble(jobject object, const std::string& field, jdouble value)
{
    Ref* ref = refOf(object);
    if (const Ref* f = instanceField(ref->objectClass, field, "D")) ref->doubles[f] = value;
}

// Takes over the elements as the Java array itself; pins copy from here and releases write back
// here.
jintArray FakeJvm::newIntArray(std::vector<jint> elements)
{
    Ref ref;
    ref.kind = Ref::Kind::IntArray;
    ref.intElements = std::move(elements);
    return handleOf<jintArray>(add(std::move(ref)));
}

jdoubleArray FakeJvm::newDoubleArray(std::vector<jdouble> elements)
{
    Ref ref;
    ref.kind = Ref::Kind::DoubleArray;
    ref.doubleElements = std::move(elements);
    return handleOf<jdoubleArray>(add(std::move(ref)));
}

// Returns the Java array, not any pinned copy, so writes made through a pin show up only after a
// release that copies back.
std::vector<jint> FakeJvm::contents(jintArray array) const { return refOf(array)->intElements; }
std::vector<jdouble> FakeJvm::contents(jdoubleArray array) const { return refOf(array)->doubleElements; }

// Meant for after the native call has returned. A pin released only with JNI_COMMIT still counts
// as held and ends the run.
void FakeJvm::checkAllReleased() const
{
    for (const Ref& ref : refs_) {
        if (!ref.pinned.empty()) fail("an array is still pinned after the call");
    }
    if (criticalDepth_ != 0) fail("a critical region is still open after the call");
}

}  // namespace fuzz
