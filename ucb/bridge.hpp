#pragma once
// The JNI side of ucbHook, the same in every user-code-block library: read the block's counts
// from the Java object, check and pin the eight arrays, run ucbEntry, release the arrays.

#include "ucb/protocol.hpp"

#include <cstdio>

namespace ucb {

struct ArrayArgument {
    const char* name;
    jarray array;
    jsize minimumLength;
    bool holdsInts;  // int[] when true, double[] otherwise
    void* elements;  // pinned element storage, null until pinned
};

inline void throwNew(JNIEnv* env, const char* className, const char* message)
{
    const jclass exceptionClass = env->FindClass(className);
    if (exceptionClass != nullptr) env->ThrowNew(exceptionClass, message);
}

// Looks up and reads the int field `name`; false leaves the JVM's NoSuchFieldError pending.
inline bool readCount(JNIEnv* env, jobject self, jclass objectClass, const char* name, jint& count)
{
    const jfieldID field = env->GetFieldID(objectClass, name, "I");
    if (field == nullptr) return false;
    count = env->GetIntField(self, field);
    return true;
}

// A null or short array would make ucbEntry read or write outside the Java heap object,
// so it is turned into a Java exception before anything is pinned.
inline bool checkArray(JNIEnv* env, const ArrayArgument& argument)
{
    if (argument.array == nullptr) {
        throwNew(env, "java/lang/NullPointerException", argument.name);
        return false;
    }
    const jsize length = env->GetArrayLength(argument.array);
    if (length < argument.minimumLength) {
        char message[96];
        std::snprintf(message, sizeof message, "%s has length %d but needs at least %d",
                      argument.name, length, argument.minimumLength);
        throwNew(env, "java/lang/IllegalArgumentException", message);
        return false;
    }
    return true;
}

inline bool pin(JNIEnv* env, ArrayArgument& argument)
{
    if (argument.holdsInts) {
        argument.elements = env->GetIntArrayElements(static_cast<jintArray>(argument.array), nullptr);
    } else {
        argument.elements =
            env->GetDoubleArrayElements(static_cast<jdoubleArray>(argument.array), nullptr);
    }
    return argument.elements != nullptr;
}

inline void release(JNIEnv* env, const ArrayArgument& argument, jint mode)
{
    if (argument.holdsInts) {
        env->ReleaseIntArrayElements(static_cast<jintArray>(argument.array),
                                     static_cast<jint*>(argument.elements), mode);
    } else {
        env->ReleaseDoubleArrayElements(static_cast<jdoubleArray>(argument.array),
                                        static_cast<jdouble*>(argument.elements), mode);
    }
}

template <class Element>
Element* elementsOf(const ArrayArgument& argument) { return static_cast<Element*>(argument.elements); }

template <const auto& block>
void ucbHook(JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo,
             jdoubleArray inputs, jdoubleArray states, jdoubleArray nextStates,
             jdoubleArray outputs, jdoubleArray realParams, jintArray intParams)
{
    using P = Profile<block>;
    const jclass objectClass = env->GetObjectClass(self);
    jint inputCount = 0;
    jint outputCount = 0;
    jint stateCount = 0;
    if (!readCount(env, self, objectClass, "n", inputCount) ||
        !readCount(env, self, objectClass, "m", outputCount) ||
        !readCount(env, self, objectClass, "p", stateCount)) {
        return;
    }

    ArrayArgument arrays[] = {
        {"intInfo", intInfo, 4, true, nullptr},
        {"realInfo", realInfo, 2, false, nullptr},
        {"inputs", inputs, static_cast<jsize>(P::inputCount), false, nullptr},
        {"states", states, static_cast<jsize>(P::stateCount), false, nullptr},
        {"nextStates", nextStates, static_cast<jsize>(P::stateCount), false, nullptr},
        {"outputs", outputs, static_cast<jsize>(P::outputCount), false, nullptr},
        {"realParams", realParams, 0, false, nullptr},
        {"intParams", intParams, 0, true, nullptr},
    };
    for (const ArrayArgument& argument : arrays) {
        if (!checkArray(env, argument)) return;
    }

    int pinned = 0;
    for (ArrayArgument& argument : arrays) {
        if (!pin(env, argument)) break;  // OutOfMemoryError pending
        ++pinned;
    }

    const bool allPinned = pinned == static_cast<int>(std::size(arrays));
    if (allPinned) {
        ucbEntry<block>(elementsOf<jint>(arrays[0]), elementsOf<jdouble>(arrays[1]),
                        elementsOf<jdouble>(arrays[2]), &inputCount, elementsOf<jdouble>(arrays[3]),
                        elementsOf<jdouble>(arrays[4]), &stateCount, elementsOf<jdouble>(arrays[5]),
                        &outputCount, elementsOf<jdouble>(arrays[6]), elementsOf<jint>(arrays[7]));
    }

    // Release exactly what was pinned, in pinning order. Mode 0 copies the results back;
    // after a failed pin nothing was computed, so nothing is copied back.
    for (int i = 0; i < pinned; ++i) release(env, arrays[i], allPinned ? 0 : JNI_ABORT);
}

}  // namespace ucb

// The exported ucbHook of the Java class Kestrel.SequentialDataProcessing.<ClassName>,
// running the block whose BlockProfile is `block`.
#define KESTREL_UCB_HOOK(ClassName, block)                                                          \
    extern "C" JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_##ClassName##_ucbHook(  \
        JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo, jdoubleArray inputs,   \
        jdoubleArray states, jdoubleArray nextStates, jdoubleArray outputs,                         \
        jdoubleArray realParams, jintArray intParams)                                               \
    {                                                                                               \
        ::ucb::ucbHook<block>(env, self, intInfo, realInfo, inputs, states, nextStates, outputs,    \
                              realParams, intParams);                                               \
    }
