// slopeacc as it is right after loading: start time, slope, gain and initial value are 0.0 until
// the first init call that reaches the parameter reset. Needs a process in which no other call
// reached the library, so this executable holds this one test.

#include "Kestrel_SequentialDataProcessing_DadudUcbRampTest.h"
#include "ucb_call.hpp"

#include <gtest/gtest.h>

namespace {

void expectParameters(double gain, double init, double slope)
{
    EXPECT_SAME_BITS(Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_getIntegratorGain(nullptr, nullptr), gain);
    EXPECT_SAME_BITS(Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_getIntegratorInit(nullptr, nullptr), init);
    EXPECT_SAME_BITS(Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_getSlope(nullptr, nullptr), slope);
}

UcbArrays rampCall(jint initFlag, jint resetOnlyFlag)
{
    UcbArrays arrays;
    arrays.intInfo = {0, initFlag, 0, resetOnlyFlag};
    arrays.realInfo = {25.0, 0.5};
    arrays.inputs = {};
    arrays.states = {4.0};
    arrays.nextStates = {untouched};
    arrays.outputs = {untouched};
    return arrays;
}

void run(UcbArrays& arrays, Counts counts = {0, 1, 1})
{
    callUcbHook(Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_ucbHook, "DadudUcbRampTest", counts, arrays);
}

TEST(SlopeaccAtLoad, ParametersAreZeroUntilTheFirstParameterReset)
{
    expectParameters(0.0, 0.0, 0.0);

    {
        // t - ts = 25.0 - 0.0 starts the ramp, but with slope 0.0 it stays 0.0.
        SCOPED_TRACE("ordinary call with all parameters zero: no ramp, no output, state kept");
        UcbArrays call = rampCall(0, 0);
        UcbArrays expected = call;
        expected.outputs = {0.0};
        expected.nextStates = {4.0};
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
    {
        SCOPED_TRACE("init call that fails the size check");
        UcbArrays call = rampCall(1, 0);
        run(call, {1, 1, 1});
        EXPECT_EQ(call.intInfo[0], -2);
        expectParameters(0.0, 0.0, 0.0);
    }
    {
        SCOPED_TRACE("skipped call");
        UcbArrays call = rampCall(2, 0);
        run(call);
        expectParameters(0.0, 0.0, 0.0);
    }
    {
        SCOPED_TRACE("negative flag: init mode from x0 = 0.0 without the reset");
        UcbArrays call = rampCall(-1, 0);
        UcbArrays expected = call;
        expected.outputs = {0.0};
        expected.nextStates = {0.0};
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
        expectParameters(0.0, 0.0, 0.0);
    }
    {
        SCOPED_TRACE("reset-only init call");
        UcbArrays call = rampCall(1, 1);
        run(call);
        expectParameters(5.0, 3.0, 2.0);
    }
}

}  // namespace
