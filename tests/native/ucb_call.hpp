#pragma once
// One ucbHook call made the way the JVM makes it: a fresh fake JVM, a Java object of the block's
// class with the int fields n, m and p, and eight Java arrays. Tests describe a call by the
// contents of the eight arrays before it and compare all eight, bit for bit, after it.

#include "exact.hpp"
#include "fake_jvm.hpp"

#include <gtest/gtest.h>
#include <jni.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

using UcbHook = void(JNICALL*)(JNIEnv*, jobject, jintArray, jdoubleArray, jdoubleArray, jdoubleArray,
                               jdoubleArray, jdoubleArray, jdoubleArray, jintArray);

struct UcbArrays {
    std::vector<jint> intInfo{0, 0, 0, 0};
    std::vector<jdouble> realInfo{0.0, 0.0};
    std::vector<jdouble> inputs;
    std::vector<jdouble> states;
    std::vector<jdouble> nextStates;
    std::vector<jdouble> outputs;
    std::vector<jdouble> realParams;
    std::vector<jint> intParams;
};

struct Counts {
    jint n;
    jint m;
    jint p;
};

// Afterwards `arrays` holds what the Java arrays hold. The call must leave no exception pending.
inline void callUcbHook(UcbHook hook, const char* javaClass, Counts counts, UcbArrays& arrays)
{
    fake::Jvm jvm;
    const jclass blockClass = jvm.defineClass(javaClass, {{"n", "I"}, {"m", "I"}, {"p", "I"}});
    const jobject self =
        jvm.newObject("self", blockClass, {{"n", counts.n}, {"m", counts.m}, {"p", counts.p}});
    const jintArray intInfo = jvm.newIntArray("intInfo", arrays.intInfo);
    const jdoubleArray realInfo = jvm.newDoubleArray("realInfo", arrays.realInfo);
    const jdoubleArray inputs = jvm.newDoubleArray("inputs", arrays.inputs);
    const jdoubleArray states = jvm.newDoubleArray("states", arrays.states);
    const jdoubleArray nextStates = jvm.newDoubleArray("nextStates", arrays.nextStates);
    const jdoubleArray outputs = jvm.newDoubleArray("outputs", arrays.outputs);
    const jdoubleArray realParams = jvm.newDoubleArray("realParams", arrays.realParams);
    const jintArray intParams = jvm.newIntArray("intParams", arrays.intParams);

    hook(jvm.env(), self, intInfo, realInfo, inputs, states, nextStates, outputs, realParams, intParams);

    EXPECT_FALSE(jvm.pendingException().has_value())
        << "ucbHook left " << jvm.pendingException()->className << " pending: "
        << jvm.pendingException()->message;
    arrays.intInfo = jvm.contents(intInfo);
    arrays.realInfo = jvm.contents(realInfo);
    arrays.inputs = jvm.contents(inputs);
    arrays.states = jvm.contents(states);
    arrays.nextStates = jvm.contents(nextStates);
    arrays.outputs = jvm.contents(outputs);
    arrays.realParams = jvm.contents(realParams);
    arrays.intParams = jvm.contents(intParams);
}

inline ::testing::AssertionResult sameArrays(const char* actualText, const char* expectedText,
                                             const UcbArrays& actual, const UcbArrays& expected)
{
    using exact_detail::describeDifferences;
    std::ostringstream differences;
    describeDifferences(differences, "intInfo", actual.intInfo, expected.intInfo);
    describeDifferences(differences, "realInfo", actual.realInfo, expected.realInfo);
    describeDifferences(differences, "inputs", actual.inputs, expected.inputs);
    describeDifferences(differences, "states", actual.states, expected.states);
    describeDifferences(differences, "nextStates", actual.nextStates, expected.nextStates);
    describeDifferences(differences, "outputs", actual.outputs, expected.outputs);
    describeDifferences(differences, "realParams", actual.realParams, expected.realParams);
    describeDifferences(differences, "intParams", actual.intParams, expected.intParams);
    if (differences.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualText << " differ from " << expectedText
                                         << differences.str();
}

#define EXPECT_SAME_ARRAYS(actual, expected) EXPECT_PRED_FORMAT2(sameArrays, actual, expected)

// What a call of a block with one output and one state leaves behind: `call` with its output,
// next state and (after an init call, the initial) state replaced.
inline UcbArrays after(UcbArrays call, double y, double nextState, double state)
{
    call.outputs = {y};
    call.nextStates = {nextState};
    call.states = {state};
    return call;
}

// Runs a block with one output and one state through `samples` the way a host does, feeding
// each call's nextStates back as the next call's states, and compares all eight arrays after
// every call. makeCall(sample, state) builds a call's arrays; run(arrays) makes it. A Sample
// holds the expected y, nextState and stateAfter.
template <class Sample, class MakeCall, class Run>
void runWithStatesFedBack(const std::vector<Sample>& samples, double firstState, MakeCall makeCall,
                          Run run)
{
    double state = firstState;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE("call " + std::to_string(k));
        const Sample& s = samples[k];
        UcbArrays call = makeCall(s, state);
        const UcbArrays expected = after(call, s.y, s.nextState, s.stateAfter);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
        state = call.nextStates[0];
    }
}
