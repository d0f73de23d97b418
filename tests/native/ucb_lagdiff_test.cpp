// The delay-and-difference test block (library lagdiff) through its exported JNI function.
// Its results are single subtractions and copies, so the expected values are exact by hand.

#include "Kestrel_SequentialDataProcessing_DadudUcbFirstTest.h"
#include "ucb_call.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The defaults are time 0.0 and sample period 0.1; a test that needs others overwrites realInfo
// afterwards.
UcbArrays lagCall(jint initFlag, double u0, double u1, double state)
{
    UcbArrays arrays;
    arrays.intInfo = {0, initFlag, 0, 0};
    arrays.realInfo = {0.0, 0.1};
    arrays.inputs = {u0, u1};
    arrays.states = {state};
    arrays.nextStates = {untouched};
    arrays.outputs = {untouched};
    return arrays;
}

// The counts stand for two inputs, one output and one state; other counts would fail the block's
// size check.
void run(UcbArrays& arrays)
{
    callUcbHook(Java_Kestrel_SequentialDataProcessing_DadudUcbFirstTest_ucbHook, "DadudUcbFirstTest",
                {2, 1, 1}, arrays);
}

// runWithStatesFedBack reads y, nextState and stateAfter by name. stateAfter is 99.0 for an init
// call, and otherwise the state that was fed in.
struct Sample {
    jint initFlag;
    double u0;
    double u1;
    double y;
    double nextState;
    double stateAfter;
};

void runFedBack(const std::vector<Sample>& samples)
{
    // The first call's state is a marker value; an init call ignores it.
    runWithStatesFedBack(
        samples, -8.0, [&](const Sample& s, double state) { return lagCall(s.initFlag, s.u0, s.u1, state); },
        run);
}

// The output is the state minus the second input, and the first input becomes the next state. The
// init call gives 99 - 2 = 97 and passes on 5, from which the second call gives 5 - 1 = 4.
TEST(Lagdiff, WorkedExampleWithStateFedBack)
{
    runFedBack({
        {1, 5.0, 2.0, 97.0, 5.0, 99.0},
        {0, 7.0, 1.0, 4.0, 7.0, 5.0},
        {0, 7.0, 7.0, 0.0, 7.0, 7.0},
    });
}

// The first output is 99 - 3 = 96, because the init state and not an earlier input is the minuend;
// after that it is 3 - 3 = 0.
TEST(Lagdiff, EqualConstantInputsGiveZeroFromTheSecondCallOn)
{
    runFedBack({
        {1, 3.0, 3.0, 96.0, 3.0, 99.0},
        {0, 3.0, 3.0, 0.0, 3.0, 3.0},
        {0, 3.0, 3.0, 0.0, 3.0, 3.0},
    });
}

// The next state is the first input moved, not computed: the sign of a zero and NaN payloads,
// signaling ones too, arrive unchanged.
TEST(Lagdiff, FirstInputReachesTheNextStateBitForBit)
{
    // The last two values are subnormal, so flushing them to zero on the way would show up as a
    // difference.
    const double values[] = {-0.0, quietNanPayload, signalingNanPayload, -inf, 0x1p-1074, -0x1.8p-1060};
    for (jint initFlag : {1, 0}) {
        for (double u0 : values) {
            SCOPED_TRACE("initFlag = " + std::to_string(initFlag) + ", u0 = " + show(u0));
            UcbArrays call = lagCall(initFlag, u0, 1.0, 5.0);
            // The output depends on the state and u1 = 1.0 alone: 99 - 1 = 98 on an init call, 5 -
            // 1 = 4 on an ordinary one. A NaN in u0 must therefore not appear there.
            const UcbArrays expected = after(call, initFlag == 1 ? 98.0 : 4.0, u0, initFlag == 1 ? 99.0 : 5.0);
            run(call);
            EXPECT_SAME_ARRAYS(call, expected);
        }
    }
}

// The second input acts without delay, while the next state stays at the first input, 1.0,
// whatever the output becomes.
TEST(Lagdiff, NonFiniteSecondInputReachesTheOutputOfTheSameCall)
{
    const struct {
        double state;
        double u1;
        double y;
    } cases[] = {
        {5.0, inf, -inf},
        {5.0, -inf, inf},
        {inf, 1.0, inf},
        {-0.0, 0.0, -0.0},
        {0.0, 2.5, -2.5},  // a zero state, as before any call
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("state = " + show(c.state) + ", u1 = " + show(c.u1));
        UcbArrays call = lagCall(0, 1.0, c.u1, c.state);
        const UcbArrays expected = after(call, c.y, 1.0, c.state);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }

    // A NaN operand and infinity minus infinity both give NaN, so here the output alone is
    // checked, against computedNan.
    for (const auto& [state, u1] : {std::pair{5.0, quietNanPayload}, std::pair{inf, inf}}) {
        SCOPED_TRACE("state = " + show(state) + ", u1 = " + show(u1));
        UcbArrays call = lagCall(0, 1.0, u1, state);
        run(call);
        EXPECT_SAME_RESULT(call.outputs[0], computedNan);
    }
}

// A state that leaked into the init step would change the output from 99 - 2 = 97, for example to
// -2 for the state 0.0.
TEST(Lagdiff, InitCallIgnoresTheStatePassedIn)
{
    for (double state : {0.0, quietNanPayload, -inf}) {
        SCOPED_TRACE(show(state));
        UcbArrays call = lagCall(1, 5.0, 2.0, state);
        const UcbArrays expected = after(call, 97.0, 5.0, 99.0);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
}

TEST(Lagdiff, TimeAndSamplePeriodChangeNothing)
{
    for (jint initFlag : {1, 0, -1}) {
        // The reference comes from the block itself, at time 0.0 and sample period 0.1, so this
        // test shows independence from both values and not that the results are right.
        UcbArrays reference = lagCall(initFlag, 5.0, 2.0, 7.0);
        run(reference);
        for (const auto& [t, T] : {std::pair{quietNanPayload, quietNanPayload}, std::pair{1e300, -inf},
                                  std::pair{-3.0, 0.0}}) {
            SCOPED_TRACE("initFlag = " + std::to_string(initFlag) + ", t = " + show(t) + ", T = " + show(T));
            UcbArrays call = lagCall(initFlag, 5.0, 2.0, 7.0);
            call.realInfo = {t, T};
            // realInfo is compared too, so the expected arrays need the new t and T while the
            // other seven stay as in the reference.
            UcbArrays expected = reference;
            expected.realInfo = {t, T};
            run(call);
            EXPECT_SAME_ARRAYS(call, expected);
        }
    }
}

}  // namespace
