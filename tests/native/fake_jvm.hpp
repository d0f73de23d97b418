#pragma once
// A stand-in for the JVM behind a JNIEnv, so that the libraries' exports can be called
// in-process exactly as the JVM calls them: by the native tests and by the fuzz targets.
//
// It holds the JNI functions the libraries call and no other; every other slot of its function
// table ends the process, naming the slot. It behaves like a copying JVM that a test can make
// fail:
//  - classes have fields (instance or static, declared or inherited); GetFieldID finds the
//    instance field of that name and signature nearest to the class, or returns null with a
//    NoSuchFieldError pending;
//  - every pin hands out a fresh heap copy of exactly the Java array's length, so a sanitizer
//    sees any access past its end, and frees it on release, so a use after the release shows
//    too; release mode 0 copies back and frees, JNI_COMMIT copies back, JNI_ABORT only frees;
//  - the pin chosen by failPin returns null with an OutOfMemoryError pending.
// Every call is logged as one line, for example "GetFieldID(DadudUcbPidBlock, n, I)" or
// "ReleaseDoubleArrayElements(outputs, 0)", so a test can compare whole call sequences.
//
// A broken JNI rule is a violation: a call other than a release with an exception pending, a
// release of a pointer not pinned from that array (a second release among them) or with an
// unknown mode, a handle of the wrong kind, a field ID that is not an instance field of the
// object of the type read, any call after rejectCalls, and an array still pinned at
// checkAllReleased or when the fake goes away. What a violation does is the policy of the
// program the fake is linked into: the native tests report it through GoogleTest and go on
// (fake_jvm_gtest.cpp), the fuzz targets abort (fake_jvm_abort.cpp).

#include <jni.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct Field {
    std::string name;
    std::string signature;  // "I", "D", ...
    bool isStatic = false;
};

struct Exception {
    std::string className;  // "java/lang/NoSuchFieldError"
    std::string message;
};

class Jvm {
public:
    // What a violation does; defined by the policy file the program links.
    static void violation(const std::string& what);

    Jvm();
    ~Jvm();
    Jvm(const Jvm&) = delete;
    Jvm& operator=(const Jvm&) = delete;

    JNIEnv* env() { return &environment_.env; }

    // A class declaring `fields`; with a `super` it also has the fields declared there.
    jclass defineClass(const std::string& name, std::vector<Field> fields, jclass super = nullptr);
    // An object of `objectClass`, which the log calls `name`. Instance fields not given read 0;
    // a name given sets the field of that name and type nearest to the object's class.
    jobject newObject(const std::string& name, jclass objectClass, const std::map<std::string, jint>& ints = {},
                      const std::map<std::string, jdouble>& doubles = {});
    void setInt(jobject object, const std::string& field, jint value);
    void setDouble(jobject object, const std::string& field, jdouble value);

    // Arrays are named by the parameter they are passed as: the log shows that name.
    jintArray newIntArray(const std::string& name, std::vector<jint> elements);
    jdoubleArray newDoubleArray(const std::string& name, std::vector<jdouble> elements);
    std::vector<jint> contents(jintArray array) const;
    std::vector<jdouble> contents(jdoubleArray array) const;

    const std::vector<std::string>& log() const { return log_; }
    void clearLog() { log_.clear(); }
    int calls() const { return calls_; }  // JNI calls of any kind so far, cleared log or not
    const std::optional<Exception>& pendingException() const { return pending_; }
    void clearException() { pending_.reset(); }

    // The k-th Get<Type>ArrayElements from now on (1 = the next one) returns null and leaves an
    // OutOfMemoryError pending, as a JVM does when it cannot make the copy; 0: none fails.
    void failPin(int k) { pinsUntilFailure_ = k; }
    bool pinFailed() const { return pinFailed_; }
    // Runs at every JNI call, with its log line, before the call does its work: lets a test
    // look at the library's state at that moment.
    void onCall(std::function<void(const std::string&)> observer) { observer_ = std::move(observer); }
    // From now on every JNI call is a violation (for exports that must not use the JNIEnv).
    void rejectCalls() { rejectCalls_ = true; }
    // A violation for every array still pinned.
    void checkAllReleased() const;

private:
    // A class, object, array or string: what a JNI reference points at.
    struct Ref {
        enum class Kind { Class, Object, IntArray, DoubleArray, String } kind{};
        std::string name{};
        const Ref* super = nullptr;                   // class
        std::vector<Field> fields{};                  // class: declared here; field IDs point into it
        const Ref* objectClass = nullptr;             // object
        std::map<const Field*, jint> intFields{};     // object, by field
        std::map<const Field*, jdouble> doubleFields{};
        std::vector<jint> ints{};                     // int array
        std::vector<jdouble> doubles{};               // double array
        std::vector<std::unique_ptr<jint[]>> intCopies{};  // handed out and not yet released
        std::vector<std::unique_ptr<jdouble[]>> doubleCopies{};
    };
    struct Functions;

    // The JNIEnv handed to the libraries; the functions find their fake through `owner`.
    struct Environment {
        JNIEnv env;
        Jvm* owner;
    };

    template <class Handle>
    Handle add(Ref ref);
    Ref* find(const void* handle, Ref::Kind kind, const char* function) const;
    const Field* instanceField(const Ref* objectClass, const std::string& name, const char* signature) const;
    void enter(const std::string& call, bool isRelease);

    JNINativeInterface_ functions_{};
    Environment environment_{};
    std::deque<Ref> refs_;  // a deque never moves its elements, so handles stay valid
    std::vector<std::string> log_;
    std::optional<Exception> pending_;
    std::function<void(const std::string&)> observer_;
    int calls_ = 0;
    int pinsUntilFailure_ = 0;
    bool pinFailed_ = false;
    bool rejectCalls_ = false;
};

}  // namespace fake
