#pragma once
// A pass-through JNI environment for driving the libraries' exports without a JVM: an object
// is a Counts record, an array an Array record, and pinning hands out the array's own storage.
// What a call costs here is the bridge, the protocol and the block, plus one short function
// per JNI call, never a JVM's copying.

#include <jni.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace direct {

struct Counts {
    jint n, m, p;
};

struct Array {
    jsize length;
    void* elements;
};

template <class Handle>
Handle handle(void* object) { return reinterpret_cast<Handle>(object); }

template <class Object>
Object& object(void* handle) { return *reinterpret_cast<Object*>(handle); }

inline JNINativeInterface_ makeTable()
{
    JNINativeInterface_ table;
    std::memset(&table, 0, sizeof table);
    table.GetObjectClass = [](JNIEnv*, jobject self) { return handle<jclass>(self); };
    // A field ID is the first letter of the field's name.
    table.GetFieldID = [](JNIEnv*, jclass, const char* name, const char*) {
        return handle<jfieldID>(reinterpret_cast<void*>(static_cast<std::uintptr_t>(name[0])));
    };
    table.GetIntField = [](JNIEnv*, jobject self, jfieldID field) {
        const Counts& counts = object<Counts>(self);
        const auto name = static_cast<char>(reinterpret_cast<std::uintptr_t>(field));
        return name == 'n' ? counts.n : name == 'm' ? counts.m : counts.p;
    };
    table.GetDoubleField = [](JNIEnv*, jobject, jfieldID) { return 1.5; };
    table.GetArrayLength = [](JNIEnv*, jarray array) { return object<Array>(array).length; };
    table.GetIntArrayElements = [](JNIEnv*, jintArray array, jboolean*) {
        return static_cast<jint*>(object<Array>(array).elements);
    };
    table.GetDoubleArrayElements = [](JNIEnv*, jdoubleArray array, jboolean*) {
        return static_cast<jdouble*>(object<Array>(array).elements);
    };
    table.ReleaseIntArrayElements = [](JNIEnv*, jintArray, jint*, jint) {};
    table.ReleaseDoubleArrayElements = [](JNIEnv*, jdoubleArray, jdouble*, jint) {};
    // Exceptions are dropped: a class is any non-null handle, and throwing does nothing.
    table.FindClass = [](JNIEnv*, const char*) {
        static char exceptionClass;
        return handle<jclass>(&exceptionClass);
    };
    table.ThrowNew = [](JNIEnv*, jclass, const char*) { return 0; };
    return table;
}

inline const JNINativeInterface_ table = makeTable();

using Hook = void(JNICALL*)(JNIEnv*, jobject, jintArray, jdoubleArray, jdoubleArray, jdoubleArray,
                             jdoubleArray, jdoubleArray, jdoubleArray, jintArray);

// The receiving object and the eight arrays of a user-code block's calls, with the states
// fed back after each ordinary call as the host does.
class UcbCall {
public:
    UcbCall(Hook hook, Counts counts) : hook_(hook), counts_(counts)
    {
        arrays_ = {{{4, intInfo.data()}, {2, realInfo.data()}, {counts.n, inputs.data()},
                    {counts.p, states.data()}, {counts.p, nextStates.data()},
                    {1, outputs.data()}, {0, realParams.data()}, {0, intParams.data()}}};
    }

    void call()
    {
        hook_(&env_, handle<jobject>(&counts_), handle<jintArray>(&arrays_[0]),
              handle<jdoubleArray>(&arrays_[1]), handle<jdoubleArray>(&arrays_[2]),
              handle<jdoubleArray>(&arrays_[3]), handle<jdoubleArray>(&arrays_[4]),
              handle<jdoubleArray>(&arrays_[5]), handle<jdoubleArray>(&arrays_[6]),
              handle<jintArray>(&arrays_[7]));
    }

    // One init call, then ordinary calls from here on.
    void start()
    {
        intInfo[1] = 1;
        call();
        intInfo[1] = 0;
    }

    // Makes the Java array passed as the given parameter (0 to 7) look this long.
    void setLength(std::size_t parameter, jsize length) { arrays_[parameter].length = length; }

    void ordinaryCall()
    {
        call();
        states = nextStates;
        realInfo[0] += realInfo[1];
    }

    std::array<jint, 4> intInfo{0, 1, 0, 0};
    std::array<double, 2> realInfo{0.0, 0.1};
    std::array<double, 2> inputs{1.0, 0.5};
    std::array<double, 2> states{};
    std::array<double, 2> nextStates{};
    std::array<double, 1> outputs{};
    // Empty, but a JVM pins an empty array to a valid pointer, never to null (which would
    // mean the pin failed).
    std::array<double, 1> realParams{};
    std::array<jint, 1> intParams{};

private:
    Hook hook_;
    Counts counts_;
    JNIEnv env_{&table};
    std::array<Array, 8> arrays_{};
};

}  // namespace direct
