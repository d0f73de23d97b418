// halfstep as it is right after loading: gain, initial value and slope read 0.0 until the first
// init call that reaches the parameter reset. Needs a process in which no other call reached the
// library, so this executable holds this one test.

#include "Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest.h"
#include "ucb_call.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Both arguments of the getters are null, so they are called without a fake JVM. The comparison is
// by bits, so a parameter of -0.0 would not pass for 0.0.
void expectParameters(double gain, double init, double slope)
{
    EXPECT_SAME_BITS(Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_getIntegratorGain(nullptr, nullptr),
                     gain);
    EXPECT_SAME_BITS(Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_getIntegratorInit(nullptr, nullptr),
                     init);
    EXPECT_SAME_BITS(Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_getSlope(nullptr, nullptr), slope);
}

// T is 0.1 and the state 0.5 in each call built here. Outputs and next states start as markers, so
// an element the call leaves alone still shows its marker.
UcbArrays integratorCall(jint initFlag, jint resetOnlyFlag, double u)
{
    UcbArrays arrays;
    arrays.intInfo = {0, initFlag, 0, resetOnlyFlag};
    arrays.realInfo = {0.0, 0.1};
    arrays.inputs = {u};
    arrays.states = {0.5};
    arrays.nextStates = {untouched};
    arrays.outputs = {untouched};
    return arrays;
}

// The default counts are the ones the block accepts; the size check case passes p = 2 instead.
void run(UcbArrays& arrays, Counts counts = {1, 1, 1})
{
    callUcbHook(Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_ucbHook, "DadudUcbIntegratorTest",
                counts, arrays);
}

// The cases share the library's parameters and depend on their order: the reset-only call has to
// come last, because it sets the gain to 2.0 and the initial value to 10.0 for the rest of the
// process.
TEST(HalfstepAtLoad, ParametersAreZeroUntilTheFirstParameterReset)
{
    expectParameters(0.0, 0.0, 0.0);

    {
        SCOPED_TRACE("ordinary call with gain zero: no output, but the state advances");
        UcbArrays call = integratorCall(0, 0, 3.0);
        UcbArrays expected = call;
        expected.outputs = {0.0};
        expected.nextStates = {0x1.999999999999ap-1};  // (0.1*3.0) + 0.5 in python3
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
    {
        // The half step (0.5*0.1)*infinity + 0.5 is infinite, and a zero gain times that is NaN,
        // so the gain really is multiplied in.
        SCOPED_TRACE("ordinary call with an infinite input: 0.0 * infinity");
        UcbArrays call = integratorCall(0, 0, std::numeric_limits<double>::infinity());
        run(call);
        EXPECT_SAME_RESULT(call.outputs[0], computedNan);
    }
    {
        SCOPED_TRACE("init call that fails the size check");
        UcbArrays call = integratorCall(1, 0, 3.0);
        run(call, {1, 1, 2});
        EXPECT_EQ(call.intInfo[0], -2);
        expectParameters(0.0, 0.0, 0.0);
    }
    {
        // Had flag 2 reached the reset, the gain would now read 2.0.
        SCOPED_TRACE("skipped call");
        UcbArrays call = integratorCall(2, 0, 3.0);
        run(call);
        expectParameters(0.0, 0.0, 0.0);
    }
    {
        // Init mode from x0 = 0.0 with g = 0.0: c = 0.0 - ((0.5*0.1)*3.0).
        SCOPED_TRACE("negative flag: init mode without the reset");
        // c becomes -0.15 and the next state 0.3 - 0.15 = 0.15. The expected states keep 0.5,
        // since this mode does not write c back.
        UcbArrays call = integratorCall(-1, 0, 3.0);
        UcbArrays expected = call;
        expected.outputs = {0.0};
        expected.nextStates = {0x1.3333333333334p-3};  // (0.1*3.0) + (0.0 - ((0.5*0.1)*3.0)) in python3
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
        expectParameters(0.0, 0.0, 0.0);
    }
    {
        SCOPED_TRACE("reset-only init call: slope is not one of the reset parameters");
        UcbArrays call = integratorCall(1, 1, 3.0);
        run(call);
        expectParameters(2.0, 10.0, 0.0);
    }
}

}  // namespace
