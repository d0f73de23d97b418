#pragma once
// The JNI side of ucbHook, the same in every user-code-block library: read the block's counts
// from the Java object, check and pin the eight arrays, run ucbEntry, release the arrays. Each
// block's source writes out its exported ucbHook, which calls ucbHook<block> below.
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
    // jsize is jint, 32 bits on every platform, but not int everywhere (long on Windows).
    std::snprintf(message, sizeof message, "%s has length %d but needs at least %d", name,
                  static_cast<int>(length), static_cast<int>(minimumLength));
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

// After a failed pin: releases what was pinned, in pinning order, without copying anything
// back, as nothing was computed. The arguments come by value, so that on the normal path the
// pinned pointers can stay in registers instead of being kept in memory for this call.
template <class... Arguments>
[[gnu::cold, gnu::noinline]] void abortPinned(JNIEnv* env, Arguments... arguments)
{
    ((arguments.elements != nullptr ? release(env, arguments, JNI_ABORT) : void()), ...);
}

// Pins in argument order and stops at the first failure.
template <class... Arguments>
[[gnu::always_inline]] inline bool pinAll(JNIEnv* env, Arguments&... arguments)
{
    return (pin(env, arguments) && ...);
}

// The eight array arguments of one ucbHook call, pinned in parameter order for as long as the
// holder lives. No way out of the call leaks a pin or writes back arrays that nothing computed:
// a failed pin stops the pinning and releases the arrays pinned before it at once, in pinning
// order, with JNI_ABORT (free, copy nothing back); otherwise the holder releases all eight in
// pinning order when it goes out of scope, with mode 0 (copy back and free) once copyBack()
// has been called, else with JNI_ABORT.
//
// The holder is inlined into ucbHook and its address never leaves it, so the compiler keeps
// the pointers in registers and sees the release mode as the constant it is on each path: it
// costs no instruction over pins and releases written out by hand.
class PinnedArguments {
public:
    [[gnu::always_inline]] PinnedArguments(JNIEnv* env, jintArray intInfo, jdoubleArray realInfo,
                                           jdoubleArray inputs, jdoubleArray states, jdoubleArray nextStates,
                                           jdoubleArray outputs, jdoubleArray realParams, jintArray intParams)
        : info{intInfo}, real{realInfo}, in{inputs}, now{states}, next{nextStates}, out{outputs},
          realParameters{realParams}, intParameters{intParams}, env_(env)
    {
        // Released at once, where GCC knows which arrays are pinned, rather than in the
        // destructor, where it would have to carry that knowledge through the call.
        pinned_ = pinAll(env, info, real, in, now, next, out, realParameters, intParameters);
        if (!pinned_) [[unlikely]] abortPinned(env, info, real, in, now, next, out, realParameters, intParameters);
    }
    PinnedArguments(const PinnedArguments&) = delete;
    PinnedArguments& operator=(const PinnedArguments&) = delete;

    [[gnu::always_inline]] ~PinnedArguments()
    {
        if (!pinned_) [[unlikely]] return;
        release(env_, info, mode_);
        release(env_, real, mode_);
        release(env_, in, mode_);
        release(env_, now, mode_);
        release(env_, next, mode_);
        release(env_, out, mode_);
        release(env_, realParameters, mode_);
        release(env_, intParameters, mode_);
    }

    // False when a pin failed: OutOfMemoryError is pending, and no element may be used.
    explicit operator bool() const { return pinned_; }
    // The arrays now hold results: the releases copy them back.
    void copyBack() { mode_ = 0; }

    PinnedInts info;
    PinnedDoubles real, in, now, next, out, realParameters;
    PinnedInts intParameters;

private:
    JNIEnv* env_;
    bool pinned_ = false;
    jint mode_ = JNI_ABORT;
};

// The body of the exported ucbHook of the block whose BlockProfile is `block`.
template <const auto& block>
void ucbHook(JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo,
             jdoubleArray inputs, jdoubleArray states, jdoubleArray nextStates,
             jdoubleArray outputs, jdoubleArray realParams, jintArray intParams)
{
    using P = Profile<block>;
    constexpr auto inputLength = static_cast<jsize>(P::inputCount);
    constexpr auto outputLength = static_cast<jsize>(P::outputCount);
    constexpr auto stateLength = static_cast<jsize>(P::stateCount);

    // The class and the field IDs are looked up anew on every call and never kept, although
    // GetFieldID is the largest part of a call's cost. The class is the run-time class of this
    // call's object, which may differ from call to call (a subclass, whose own field of the same
    // name hides the inherited one), and a field ID is only valid while its class stays loaded;
    // keeping IDs would take static data and code run at load time, and the bridge has neither.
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

    PinnedArguments pins(env, intInfo, realInfo, inputs, states, nextStates, outputs, realParams, intParams);
    if (!pins) [[unlikely]] return;  // the holder releases what it pinned, copying nothing back
    ucbEntry<block>(pins.info.elements, pins.real.elements, pins.in.elements, &inputCount, pins.now.elements,
                    pins.next.elements, &stateCount, pins.out.elements, &outputCount,
                    pins.realParameters.elements, pins.intParameters.elements);
    pins.copyBack();
}

}  // namespace ucb
