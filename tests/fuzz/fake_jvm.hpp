#pragma once
// A small stand-in for the JVM behind a JNIEnv, for the fuzz targets: classes with fields
// (instance or static, declared or inherited), objects, int and double arrays, and the pending
// exception, with the JVM's rules enforced rather than assumed.
//
// It behaves like a copying JVM that the fuzzer can make fail:
//  - every pin (Get<Type>ArrayElements, GetPrimitiveArrayCritical) hands out a fresh heap copy
//    of exactly `length` elements, so AddressSanitizer sees any access past the Java array, and
//    the copy is freed on release, so any use after the release is seen as well;
//  - the pin chosen by failPin returns null with an OutOfMemoryError pending;
//  - a missing field, or one of another type or a static one, gives GetFieldID's null with a
//    NoSuchFieldError pending.
// A broken JNI rule ends the run (fuzz::fail): a call other than a release or an exception
// query while an exception is pending, any call inside a critical region but its release, a
// release of a pointer that is not pinned from that array (so also a second release), a null
// or wrong-kind handle, an array region outside the array, and, at the end, an array that is
// still pinned. Every JNI function the fake does not implement ends the run too.

#include <jni.h>

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace fuzz {

struct FieldDeclaration {
    std::string name;
    std::string signature;  // "I", "D"
    bool isStatic = false;
};

class FakeJvm {
public:
    FakeJvm();
    ~FakeJvm();
    FakeJvm(const FakeJvm&) = delete;
    FakeJvm& operator=(const FakeJvm&) = delete;

    JNIEnv* env() { return &environment_.env; }

    jclass defineClass(const std::string& name, std::vector<FieldDeclaration> fields, jclass super = nullptr);
    // An object of `objectClass`; its instance fields, declared or inherited, read 0 until set.
    jobject newObject(jclass objectClass);
    void setInt(jobject object, const std::string& field, jint value);
    void setDouble(jobject object, const std::string& field, jdouble value);

    jintArray newIntArray(std::vector<jint> elements);
    jdoubleArray newDoubleArray(std::vector<jdouble> elements);
    std::vector<jint> contents(jintArray array) const;
    std::vector<jdouble> contents(jdoubleArray array) const;

    // The k-th pin from now on (1 = the next one) fails; 0: none fails.
    void failPin(int k) { pinsUntilFailure_ = k; }
    bool pinFailed() const { return pinFailed_; }
    int pins() const { return pins_; }
    int calls() const { return calls_; }  // JNI calls of any kind so far

    bool exceptionPending() const { return !pending_.empty(); }
    const std::string& pendingClass() const { return pending_; }
    const std::string& pendingMessage() const { return pendingMessage_; }
    void clearException() { pending_.clear(); pendingMessage_.clear(); }

    // Ends the run if any array is still pinned.
    void checkAllReleased() const;

    struct Ref;  // a class, object, array, string or field: what a handle points at
    struct Functions;

private:
    struct Environment {
        JNIEnv env;
        FakeJvm* owner;
    };

    Ref* add(Ref ref);

    JNINativeInterface_ table_{};
    Environment environment_{};
    std::deque<Ref> refs_;  // a deque never moves its elements, so handles stay valid
    std::string pending_;
    std::string pendingMessage_;
    int pinsUntilFailure_ = 0;
    bool pinFailed_ = false;
    int pins_ = 0;
    int calls_ = 0;
    int criticalDepth_ = 0;
};

}  // namespace fuzz
