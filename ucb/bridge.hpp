#pragma once
// The JNI side of ucbHook, the same in every user-code-block library: read the block's counts
// from the Java object, check and pin the eight arrays, run ucbEntry, release the arrays.
//
// The JNI calls themselves are the cost of a call, so the bridge adds straight-line code and
// nothing else around them: every check, pin and release is written out for its array, with
// the element type and the minimum length known at compile time, and the paths that raise an
// exception are kept out of line.

#include "ucb/protocol.hpp"

#include <cstdio>

namespace ucb {

[[gnu::cold, gnu::noinline]] inline void throwNew(JNIEnv* env, const char* className,
                                                  const char* message)
{
    const jclass exceptionClass = env->FindClass(className);
    if (exceptionClass != nullptr) env->ThrowNew(exceptionClass, message);
}

[[gnu::cold, gnu::noinline]] inline void throwTooShort(JNIEnv* env, const char* name, jsize length,
                                                       jsize minimumLength)
{
    char message[96];
    std::snprintf(message, sizeof message, "%s has length %d but needs at least %d", name, length,
                  minimumLength);
    throwNew(env, "java/lang/IllegalArgumentException", message);
}

// Looks up and reads the int field `name`; false leaves the JVM's NoSuchFieldError pending.
inline bool readCount(JNIEnv* env, jobject self, jclass objectClass, const char* name, jint& count)
{
    const jfieldID field = env->GetFieldID(objectClass, name, "I");
    if (field == nullptr) [[unlikely]] return false;
    count = env->GetIntField(self, field);
    return true;
}

// A null or short array would make ucbEntry read or write outside the Java heap object, so it
// is turned into a Java exception before anything is pinned. An array that may be empty needs
// no length, only a null check.
template <jsize minimumLength>
bool checkArray(JNIEnv* env, jarray array, const char* name)
{
    if (array == nullptr) [[unlikely]] {
        throwNew(env, "java/lang/NullPointerException", name);
        return false;
    }
    if constexpr (minimumLength > 0) {
        const jsize length = env->GetArrayLength(array);
        if (length < minimumLength) [[unlikely]] {
            throwTooShort(env, name, length, minimumLength);
            return false;
        }
    }
    return true;
}

// One array argument and its element storage while pinned (null until then, and after a
// failed pin, which leaves OutOfMemoryError pending).
template <class Array, class Element>
struct Pinned {
    Array array;
    Element* elements = nullptr;
};
using PinnedInts = Pinned<jintArray, jint>;
using PinnedDoubles = Pinned<jdoubleArray, jdouble>;

inline bool pin(JNIEnv* env, PinnedInts& argument)
{
    argument.elements = env->GetIntArrayElements(argument.array, nullptr);
    return argument.elements != nullptr;
}

inline bool pin(JNIEnv* env, PinnedDoubles& argument)
{
    argument.elements = env->GetDoubleArrayElements(argument.array, nullptr);
    return argument.elements != nullptr;
}

inline void release(JNIEnv* env, const PinnedInts& argument, jint mode)
{
    env->ReleaseIntArrayElements(argument.array, argument.elements, mode);
}

inline void release(JNIEnv* env, const PinnedDoubles& argument, jint mode)
{
    env->ReleaseDoubleArrayElements(argument.array, argument.elements, mode);
}

// Pins in argument order and stops at the first failure.
template <class... Arguments>
[[gnu::always_inline]] inline bool pinAll(JNIEnv* env, Arguments&... arguments)
{
    return (pin(env, arguments) && ...);
}

// Releases every argument in pinning order: mode 0 copies the results back.
template <class... Arguments>
[[gnu::always_inline]] inline void releaseAll(JNIEnv* env, const Arguments&... arguments)
{
    (release(env, arguments, 0), ...);
}

// After a failed pin: releases what was pinned, in pinning order, without copying anything
// back, as nothing was computed. The arguments come by value, so that on the normal path the
// pinned pointers can stay in registers instead of being kept in memory for this call.
template <class... Arguments>
[[gnu::cold, gnu::noinline]] void abortPinned(JNIEnv* env, Arguments... arguments)
{
    ((arguments.elements != nullptr ? release(env, arguments, JNI_ABORT) : void()), ...);
}

template <const auto& block>
void ucbHook(JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo,
             jdoubleArray inputs, jdoubleArray states, jdoubleArray nextStates,
             jdoubleArray outputs, jdoubleArray realParams, jintArray intParams)
{
    using P = Profile<block>;
    constexpr auto inputLength = static_cast<jsize>(P::inputCount);
    constexpr auto outputLength = static_cast<jsize>(P::outputCount);
    constexpr auto stateLength = static_cast<jsize>(P::stateCount);

    const jclass objectClass = env->GetObjectClass(self);
    jint inputCount = 0;
    jint outputCount = 0;
    jint stateCount = 0;
    if (!readCount(env, self, objectClass, "n", inputCount) ||
        !readCount(env, self, objectClass, "m", outputCount) ||
        !readCount(env, self, objectClass, "p", stateCount)) {
        return;
    }

    if (!checkArray<4>(env, intInfo, "intInfo") || !checkArray<2>(env, realInfo, "realInfo") ||
        !checkArray<inputLength>(env, inputs, "inputs") ||
        !checkArray<stateLength>(env, states, "states") ||
        !checkArray<stateLength>(env, nextStates, "nextStates") ||
        !checkArray<outputLength>(env, outputs, "outputs") ||
        !checkArray<0>(env, realParams, "realParams") ||
        !checkArray<0>(env, intParams, "intParams")) {
        return;
    }

    PinnedInts info{intInfo};
    PinnedDoubles real{realInfo}, in{inputs}, now{states}, next{nextStates}, out{outputs},
        realParameters{realParams};
    PinnedInts intParameters{intParams};

    if (!pinAll(env, info, real, in, now, next, out, realParameters, intParameters)) [[unlikely]] {
        abortPinned(env, info, real, in, now, next, out, realParameters, intParameters);
        return;
    }
    ucbEntry<block>(info.elements, real.elements, in.elements, &inputCount, now.elements,
                    next.elements, &stateCount, out.elements, &outputCount,
                    realParameters.elements, intParameters.elements);
    releaseAll(env, info, real, in, now, next, out, realParameters, intParameters);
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
