#include "fake_jvm.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace fake {

namespace {

template <class Handle>
Handle handleOf(const void* ref)
{
    return reinterpret_cast<Handle>(const_cast<void*>(ref));
}

std::string modeName(jint mode)
{
    switch (mode) {
    case 0: return "0";
    case JNI_COMMIT: return "JNI_COMMIT";
    case JNI_ABORT: return "JNI_ABORT";
    default: return "mode " + std::to_string(mode);
    }
}

// Every JNI function the fake does not implement: a library that calls one has changed what it
// asks of the JVM, and the fake cannot give a sensible answer, so the process ends.
template <std::size_t Slot>
void unimplemented()
{
    std::fprintf(stderr, "fake JVM: call of an unimplemented JNI function, table slot %zu\n", Slot);
    std::abort();
}

template <std::size_t... Slots>
void fillWithTraps(JNINativeInterface_& table, std::index_sequence<Slots...>)
{
    using Trap = void (*)();
    const Trap traps[] = {&unimplemented<Slots>...};
    static_assert(sizeof traps == sizeof table);
    std::memcpy(&table, traps, sizeof table);
}

}  // namespace

struct Jvm::Functions {
    using Kind = Ref::Kind;

    static Jvm& jvmOf(JNIEnv* env) { return *reinterpret_cast<Environment*>(env)->owner; }
    static std::string nameOf(const Ref* ref) { return ref ? ref->name : "?"; }

    template <class Element>
    static constexpr Kind arrayKind = std::is_same_v<Element, jint> ? Kind::IntArray : Kind::DoubleArray;

    template <class Element>
    static std::vector<Element>& elementsOf(Ref& array)
    {
        if constexpr (std::is_same_v<Element, jint>) return array.ints;
        else return array.doubles;
    }

    template <class Element>
    static std::vector<std::unique_ptr<Element[]>>& copiesOf(Ref& array)
    {
        if constexpr (std::is_same_v<Element, jint>) return array.intCopies;
        else return array.doubleCopies;
    }

    static jclass JNICALL GetObjectClass(JNIEnv* env, jobject object)
    {
        Jvm& jvm = jvmOf(env);
        const Ref* self = jvm.find(object, Kind::Object, "GetObjectClass");
        jvm.enter("GetObjectClass(" + nameOf(self) + ")", false);
        return self ? handleOf<jclass>(self->objectClass) : nullptr;
    }

    static jfieldID JNICALL GetFieldID(JNIEnv* env, jclass cls, const char* name, const char* signature)
    {
        Jvm& jvm = jvmOf(env);
        const Ref* declaring = jvm.find(cls, Kind::Class, "GetFieldID");
        jvm.enter("GetFieldID(" + nameOf(declaring) + ", " + name + ", " + signature + ")", false);
        for (; declaring != nullptr; declaring = declaring->super) {
            for (const Field& field : declaring->fields) {
                if (field.name == name && field.signature == signature && !field.isStatic) {
                    return handleOf<jfieldID>(&field);
                }
            }
        }
        jvm.pending_ = Exception{"java/lang/NoSuchFieldError", name};
        return nullptr;
    }

    // The value of field `id` of the object; the field must be one of the object's class or of a
    // superclass, and of the type the Get<Type>Field function reads.
    template <class Value>
    static Value getField(JNIEnv* env, jobject object, jfieldID id, const char* function,
                          const char* signature, std::map<const Field*, Value> Ref::*values)
    {
        Jvm& jvm = jvmOf(env);
        const Ref* self = jvm.find(object, Kind::Object, function);
        const Field* field = nullptr;
        for (const Ref* cls = self ? self->objectClass : nullptr; cls != nullptr && field == nullptr; cls = cls->super) {
            for (const Field& candidate : cls->fields) {
                if (handleOf<jfieldID>(&candidate) == id) field = &candidate;
            }
        }
        jvm.enter(std::string(function) + "(" + nameOf(self) + ", " + (field ? field->name : "?") + ")", false);
        if (field == nullptr || field->signature != signature || field->isStatic) {
            violation(std::string(function) + " got a field ID that is not a " + signature + " instance field of the object");
            return Value{};
        }
        const auto value = (self->*values).find(field);
        return value == (self->*values).end() ? Value{} : value->second;
    }

    static jint JNICALL GetIntField(JNIEnv* env, jobject object, jfieldID id)
    {
        return getField<jint>(env, object, id, "GetIntField", "I", &Ref::intFields);
    }

    static jdouble JNICALL GetDoubleField(JNIEnv* env, jobject object, jfieldID id)
    {
        return getField<jdouble>(env, object, id, "GetDoubleField", "D", &Ref::doubleFields);
    }

    static jsize JNICALL GetArrayLength(JNIEnv* env, jarray array)
    {
        Jvm& jvm = jvmOf(env);
        for (const Ref& ref : jvm.refs_) {
            if (static_cast<const void*>(&ref) == array && (ref.kind == Kind::IntArray || ref.kind == Kind::DoubleArray)) {
                jvm.enter("GetArrayLength(" + ref.name + ")", false);
                return static_cast<jsize>(ref.kind == Kind::IntArray ? ref.ints.size() : ref.doubles.size());
            }
        }
        jvm.enter("GetArrayLength(?)", false);
        violation("GetArrayLength got a reference that is not an array");
        return 0;
    }

    template <class Element>
    static Element* getElements(JNIEnv* env, jarray handle, jboolean* isCopy, const char* function)
    {
        Jvm& jvm = jvmOf(env);
        Ref* array = jvm.find(handle, arrayKind<Element>, function);
        jvm.enter(std::string(function) + "(" + nameOf(array) + (isCopy ? ", isCopy)" : ")"), false);
        if (array == nullptr) return nullptr;
        if (jvm.pinsUntilFailure_ > 0 && --jvm.pinsUntilFailure_ == 0) {
            jvm.pinFailed_ = true;
            jvm.pending_ = Exception{"java/lang/OutOfMemoryError", array->name};
            return nullptr;
        }
        // Exactly as long as the Java array, so that a sanitizer sees any access past its end.
        const std::vector<Element>& source = elementsOf<Element>(*array);
        auto copy = std::make_unique<Element[]>(source.size());
        std::copy(source.begin(), source.end(), copy.get());
        if (isCopy != nullptr) *isCopy = JNI_TRUE;
        return copiesOf<Element>(*array).emplace_back(std::move(copy)).get();
    }

    template <class Element>
    static void releaseElements(JNIEnv* env, jarray handle, Element* elements, jint mode, const char* function)
    {
        Jvm& jvm = jvmOf(env);
        Ref* array = jvm.find(handle, arrayKind<Element>, function);
        jvm.enter(std::string(function) + "(" + nameOf(array) + ", " + modeName(mode) + ")", true);
        if (array == nullptr) return;
        auto& handedOut = copiesOf<Element>(*array);
        const auto copy = std::find_if(handedOut.begin(), handedOut.end(),
                                       [elements](const auto& c) { return c.get() == elements; });
        if (copy == handedOut.end()) {
            violation(array->name + " released with a pointer it does not have pinned"
                      " (released twice, or pinned from another array)");
            return;
        }
        std::vector<Element>& target = elementsOf<Element>(*array);
        if (mode == 0 || mode == JNI_COMMIT) {
            std::copy(copy->get(), copy->get() + target.size(), target.begin());
        } else if (mode != JNI_ABORT) {
            violation(array->name + " released with " + modeName(mode));
        }
        if (mode != JNI_COMMIT) handedOut.erase(copy);
    }

    static jint* JNICALL GetIntArrayElements(JNIEnv* env, jintArray array, jboolean* isCopy)
    {
        return getElements<jint>(env, array, isCopy, "GetIntArrayElements");
    }

    static jdouble* JNICALL GetDoubleArrayElements(JNIEnv* env, jdoubleArray array, jboolean* isCopy)
    {
        return getElements<jdouble>(env, array, isCopy, "GetDoubleArrayElements");
    }

    static void JNICALL ReleaseIntArrayElements(JNIEnv* env, jintArray array, jint* elements, jint mode)
    {
        releaseElements(env, array, elements, mode, "ReleaseIntArrayElements");
    }

    static void JNICALL ReleaseDoubleArrayElements(JNIEnv* env, jdoubleArray array, jdouble* elements, jint mode)
    {
        releaseElements(env, array, elements, mode, "ReleaseDoubleArrayElements");
    }

    static jclass JNICALL FindClass(JNIEnv* env, const char* name)
    {
        Jvm& jvm = jvmOf(env);
        jvm.enter(std::string("FindClass(") + name + ")", false);
        for (const Ref& ref : jvm.refs_) {
            if (ref.kind == Kind::Class && ref.name == name) return handleOf<jclass>(&ref);
        }
        jvm.pending_ = Exception{"java/lang/NoClassDefFoundError", name};
        return nullptr;
    }

    static jint JNICALL ThrowNew(JNIEnv* env, jclass cls, const char* message)
    {
        Jvm& jvm = jvmOf(env);
        const std::string className = nameOf(jvm.find(cls, Kind::Class, "ThrowNew"));
        jvm.enter("ThrowNew(" + className + ", " + message + ")", false);
        jvm.pending_ = Exception{className, message};
        return 0;
    }

    static jstring JNICALL NewStringUTF(JNIEnv* env, const char* text)
    {
        Jvm& jvm = jvmOf(env);
        jvm.enter(std::string("NewStringUTF(") + text + ")", false);
        return jvm.add<jstring>({.kind = Kind::String, .name = text});
    }
};

Jvm::Jvm()
{
    fillWithTraps(functions_, std::make_index_sequence<sizeof(JNINativeInterface_) / sizeof(void (*)())>{});
    functions_.GetObjectClass = Functions::GetObjectClass;
    functions_.GetFieldID = Functions::GetFieldID;
    functions_.GetIntField = Functions::GetIntField;
    functions_.GetDoubleField = Functions::GetDoubleField;
    functions_.GetArrayLength = Functions::GetArrayLength;
    functions_.GetIntArrayElements = Functions::GetIntArrayElements;
    functions_.GetDoubleArrayElements = Functions::GetDoubleArrayElements;
    functions_.ReleaseIntArrayElements = Functions::ReleaseIntArrayElements;
    functions_.ReleaseDoubleArrayElements = Functions::ReleaseDoubleArrayElements;
    functions_.FindClass = Functions::FindClass;
    functions_.ThrowNew = Functions::ThrowNew;
    functions_.NewStringUTF = Functions::NewStringUTF;
    environment_.env.functions = &functions_;
    environment_.owner = this;
    for (const char* name : {"java/lang/NullPointerException", "java/lang/IllegalArgumentException"}) {
        defineClass(name, {});
    }
}

Jvm::~Jvm() { checkAllReleased(); }

void Jvm::checkAllReleased() const
{
    for (const Ref& ref : refs_) {
        if (!ref.intCopies.empty() || !ref.doubleCopies.empty()) violation(ref.name + " was pinned and not released");
    }
}

template <class Handle>
Handle Jvm::add(Ref ref)
{
    refs_.push_back(std::move(ref));
    return handleOf<Handle>(&refs_.back());
}

Jvm::Ref* Jvm::find(const void* handle, Ref::Kind kind, const char* function) const
{
    for (const Ref& ref : refs_) {
        // The fake owns every Ref; a JNI function may change what its reference points at.
        if (static_cast<const void*>(&ref) == handle && ref.kind == kind) return const_cast<Ref*>(&ref);
    }
    violation(std::string(function) + " got a reference that is not of the kind it takes");
    return nullptr;
}

void Jvm::enter(const std::string& call, bool isRelease)
{
    log_.push_back(call);
    ++calls_;
    if (rejectCalls_) violation("unexpected JNI call " + call);
    if (pending_ && !isRelease) violation(call + " called with " + pending_->className + " pending");
    if (observer_) observer_(call);
}

jclass Jvm::defineClass(const std::string& name, std::vector<Field> fields, jclass super)
{
    const Ref* superclass = super ? find(super, Ref::Kind::Class, "defineClass") : nullptr;
    return add<jclass>({.kind = Ref::Kind::Class, .name = name, .super = superclass, .fields = std::move(fields)});
}

jobject Jvm::newObject(const std::string& name, jclass objectClass, const std::map<std::string, jint>& ints,
                       const std::map<std::string, jdouble>& doubles)
{
    const jobject object =
        add<jobject>({.kind = Ref::Kind::Object, .name = name, .objectClass = find(objectClass, Ref::Kind::Class, "newObject")});
    for (const auto& [field, value] : ints) setInt(object, field, value);
    for (const auto& [field, value] : doubles) setDouble(object, field, value);
    return object;
}

const Field* Jvm::instanceField(const Ref* objectClass, const std::string& name, const char* signature) const
{
    for (const Ref* c = objectClass; c != nullptr; c = c->super) {
        for (const Field& field : c->fields) {
            if (field.name == name && field.signature == signature && !field.isStatic) return &field;
        }
    }
    return nullptr;
}

// A name the class has no instance field of is left out: the object has no such field to set.
void Jvm::setInt(jobject object, const std::string& field, jint value)
{
    if (Ref* self = find(object, Ref::Kind::Object, "setInt")) {
        if (const Field* f = instanceField(self->objectClass, field, "I")) self->intFields[f] = value;
    }
}

void Jvm::setDouble(jobject object, const std::string& field, jdouble value)
{
    if (Ref* self = find(object, Ref::Kind::Object, "setDouble")) {
        if (const Field* f = instanceField(self->objectClass, field, "D")) self->doubleFields[f] = value;
    }
}

jintArray Jvm::newIntArray(const std::string& name, std::vector<jint> elements)
{
    return add<jintArray>({.kind = Ref::Kind::IntArray, .name = name, .ints = std::move(elements)});
}

jdoubleArray Jvm::newDoubleArray(const std::string& name, std::vector<jdouble> elements)
{
    return add<jdoubleArray>({.kind = Ref::Kind::DoubleArray, .name = name, .doubles = std::move(elements)});
}

std::vector<jint> Jvm::contents(jintArray array) const
{
    const Ref* ref = find(array, Ref::Kind::IntArray, "contents");
    return ref ? ref->ints : std::vector<jint>{};
}

std::vector<jdouble> Jvm::contents(jdoubleArray array) const
{
    const Ref* ref = find(array, Ref::Kind::DoubleArray, "contents");
    return ref ? ref->doubles : std::vector<jdouble>{};
}

}  // namespace fake
