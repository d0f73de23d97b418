// threeterm as it is right after loading: its gains read 0.0 until the first init call that
// reaches the parameter reset. Needs a process in which no other call reached the library, so
// this executable holds this one test.

#include "Kestrel_SequentialDataProcessing_DadudUcbPidBlock.h"
#include "ucb_call.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectGains(double kp, double ki, double kd)
{
    EXPECT_SAME_BITS(Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_getKp(nullptr, nullptr), kp);
    EXPECT_SAME_BITS(Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_getKi(nullptr, nullptr), ki);
    EXPECT_SAME_BITS(Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_getKd(nullptr, nullptr), kd);
}

UcbArrays pidCall(jint initFlag, jint resetOnlyFlag)
{
    UcbArrays arrays;
    arrays.intInfo = {0, initFlag, 0, resetOnlyFlag};
    arrays.realInfo = {0.0, 0.1};
    arrays.inputs = {3.0};
    arrays.states = {30.0, 0.5};
    arrays.nextStates = {untouched, untouched};
    arrays.outputs = {untouched};
    return arrays;
}

void run(UcbArrays& arrays, Counts counts = {1, 1, 2})
{
    callUcbHook(Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_ucbHook, "DadudUcbPidBlock",
                counts, arrays);
}

TEST(ThreetermAtLoad, GainsAreZeroUntilTheFirstParameterReset)
{
    expectGains(0.0, 0.0, 0.0);

    {
        SCOPED_TRACE("ordinary call with all gains zero: no output, but the states advance");
        UcbArrays call = pidCall(0, 0);
        UcbArrays expected = call;
        expected.outputs = {0.0};
        expected.nextStates = {30.0, 0x1.999999999999ap-1};  // 3.0/0.1 and (0.1*3.0) + 0.5 in python3
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
        expectGains(0.0, 0.0, 0.0);
    }
    {
        SCOPED_TRACE("init call that fails the size check");
        UcbArrays call = pidCall(1, 0);
        run(call, {1, 1, 1});
        EXPECT_EQ(call.intInfo[0], -2);
        expectGains(0.0, 0.0, 0.0);
    }
    {
        SCOPED_TRACE("skipped call");
        UcbArrays call = pidCall(2, 0);
        run(call);
        expectGains(0.0, 0.0, 0.0);
    }
    {
        // Init mode with Kd still 0.0 divides by it: x0 and the output are NaN.
        SCOPED_TRACE("negative flag: init mode without the reset");
        UcbArrays call = pidCall(-1, 0);
        run(call);
        EXPECT_SAME_RESULT(call.outputs[0], computedNan);
        expectGains(0.0, 0.0, 0.0);
    }
    {
        SCOPED_TRACE("reset-only init call");
        UcbArrays call = pidCall(1, 1);
        run(call);
        expectGains(1000.0, 0.001, 0.001);
    }
}

}  // namespace
