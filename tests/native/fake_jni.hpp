#pragma once
// A stand-in for the JVM behind a JNIEnv, so that the libraries' exports can be called
// in-process exactly as the JVM calls them.
//
// Only the functions the libraries may use are in its function table; every other entry is
// null, so any other call crashes the test. Arrays behave as in a copying JVM: each pin hands
// out a fresh copy of the elements, release mode 0 copies it back and frees it, JNI_ABORT frees
// it without copying. Every call is logged as one line, for example
// "GetFieldID(DadudUcbPidBlock, n, I)" or "ReleaseDoubleArrayElements(outputs, 0)", so a test can
// compare whole call sequences. The test fails when a JNI function other than a release is
// called with an exception pending, when an array is released twice or with a pointer it did not
// hand out, and when an array is still pinned as the fake goes away.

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
};

struct Exception {
    std::string className;  // "java/lang/NoSuchFieldError"
    std::string message;
};

class Jvm {
public:
    Jvm();
    ~Jvm();
    Jvm(const Jvm&) = delete;
    Jvm& operator=(const Jvm&) = delete;

    JNIEnv* env() { return &environment_.env; }

    // A class declaring `fields`; with a `super` it also has the fields declared there.
    jclass defineClass(const std::string& name, std::vector<Field> fields, jclass super = nullptr);
    // An object of `objectClass`, which the log calls `name`. Fields not given read 0.
    jobject newObject(const std::string& name, jclass objectClass, std::map<std::string, jint> ints = {},
                      std::map<std::string, jdouble> doubles = {});

    // Arrays are named by the parameter they are passed as: the log shows that name.
    jintArray newIntArray(const std::string& name, std::vector<jint> elements);
    jdoubleArray newDoubleArray(const std::string& name, std::vector<jdouble> elements);
    std::vector<jint> contents(jintArray array) const;
    std::vector<jdouble> contents(jdoubleArray array) const;

    const std::vector<std::string>& log() const { return log_; }
    void clearLog() { log_.clear(); }
    const std::optional<Exception>& pendingException() const { return pending_; }

    // The k-th Get<Type>ArrayElements from now on (1 = the next one) returns null and leaves an
    // OutOfMemoryError pending, as a JVM does when it cannot make the copy.
    void failPin(int k) { pinsUntilFailure_ = k; }
    // Runs at every JNI call, with its log line, before the call does its work: lets a test
    // look at the library's state at that moment.
    void onCall(std::function<void(const std::string&)> observer) { observer_ = std::move(observer); }
    // From now on every JNI call is a test failure (for exports that must not use the JNIEnv).
    void rejectCalls() { rejectCalls_ = true; }

private:
    // A class, object, array or string: what a JNI reference points at.
    struct Ref {
        enum class Kind { Class, Object, IntArray, DoubleArray, String } kind{};
        std::string name{};
        const Ref* super = nullptr;                     // class
        std::vector<Field> fields{};                    // class: declared here; field IDs point into it
        const Ref* objectClass = nullptr;               // object
        std::map<std::string, jint> intFields{};        // object
        std::map<std::string, jdouble> doubleFields{};  // object
        std::vector<jint> ints{};                       // int array
        std::vector<jdouble> doubles{};                 // double array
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
    void enter(const std::string& call, bool isRelease);

    JNINativeInterface_ functions_{};
    Environment environment_{};
    std::deque<Ref> refs_;  // a deque never moves its elements, so handles stay valid
    std::vector<std::string> log_;
    std::optional<Exception> pending_;
    std::function<void(const std::string&)> observer_;
    int pinsUntilFailure_ = 0;
    bool rejectCalls_ = false;
};

}  // namespace fake
