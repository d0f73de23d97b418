// The ramp-and-integrate test block (library slopeacc) through its exported JNI functions.
//
// Golden values written as hex floats come from python3 floats, which round every operation to
// binary64 and never fuse a multiply and an add, with the formulas in their order and grouping:
//
//   def step(t, T, c, init, ts=20.0, s=2.0, g=5.0, x0=3.0):
//       if init: c = x0
//       r = 0.0
//       d = t - ts
//       if d >= 0.0: r = s*d
//       if init: c = c - ((0.5*T)*r)
//       return g*(((0.5*T)*r) + c), (T*r) + c, c     # output, nextStates[0], states[0]
//
// printed with float.hex. Several of them come out differently when a product is fused into the
// following add or subtract, so a build that contracts these formulas fails here.

#include "Kestrel_SequentialDataProcessing_DadudUcbRampTest.h"
#include "ucb_call.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double getIntegratorGain()
{
    return Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_getIntegratorGain(nullptr, nullptr);
}
double getIntegratorInit()
{
    return Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_getIntegratorInit(nullptr, nullptr);
}
double getSlope() { return Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_getSlope(nullptr, nullptr); }
void setStartTime(double value)
{
    Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_setStartTime(nullptr, nullptr, value);
}

// The block has no inputs: `inputs` is empty, as the Java host may pass it.
UcbArrays rampCall(jint initFlag, double t, double T, double state)
{
    UcbArrays arrays;
    arrays.intInfo = {0, initFlag, 0, 0};
    arrays.realInfo = {t, T};
    arrays.inputs = {};
    arrays.states = {state};
    arrays.nextStates = {untouched};
    arrays.outputs = {untouched};
    return arrays;
}

void run(UcbArrays& arrays, Counts counts = {0, 1, 1})
{
    callUcbHook(Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_ucbHook, "DadudUcbRampTest",
                counts, arrays);
}

void resetToDefaults()
{
    UcbArrays resetOnly = rampCall(1, 0.0, 0.5, 0.0);
    resetOnly.intInfo[3] = 1;
    run(resetOnly);
}

struct Sample {
    jint initFlag;
    double t;
    double y;
    double nextState;
    double stateAfter;
};

void runFedBack(double T, const std::vector<Sample>& samples)
{
    // The first call's state is a marker value; an init call ignores it.
    runWithStatesFedBack(
        samples, 1234.5, [&](const Sample& s, double state) { return rampCall(s.initFlag, s.t, T, state); },
        [](UcbArrays& arrays) { run(arrays); });
}

// At t = 20.0, the start time itself, the ramp is s*0 = 0: it first shows one sample later.
TEST(Slopeacc, WorkedExampleWithStatesFedBack)
{
    runFedBack(0.5, {
                        {1, 19.0, 15.0, 3.0, 3.0},
                        {0, 19.5, 15.0, 3.0, 3.0},
                        {0, 20.0, 15.0, 3.0, 3.0},
                        {0, 20.5, 16.25, 3.5, 3.0},
                        {0, 21.0, 20.0, 4.5, 3.5},
                        {0, 21.5, 26.25, 6.0, 4.5},
                    });
}

// The first output is still g*x0; only the state handed back shows the compensation.
TEST(Slopeacc, InitCallInsideTheRamp)
{
    runFedBack(0.5, {
                        {1, 21.0, 15.0, 3.5, 2.5},
                        {0, 21.5, 21.25, 5.0, 3.5},
                    });
}

struct Case {
    jint initFlag;
    double t;
    double T;
    double state;
    double y;
    double nextState;
    double stateAfter;
};

void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE("initFlag = " + std::to_string(c.initFlag) + ", t = " + show(c.t) +
                     ", T = " + show(c.T));
        UcbArrays call = rampCall(c.initFlag, c.t, c.T, c.state);
        const UcbArrays expected = after(call, c.y, c.nextState, c.stateAfter);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
}

TEST(Slopeacc, InexactProductsRoundBeforeTheyAreAdded)
{
    resetToDefaults();
    runCases({
        {1, 59.9, 0.7, 0.0, 0x1.ep+3, 0x1.eee147ae147adp+4, -0x1.8ee147ae147adp+4},
        {1, 29.7, 0.3, 0.0, 0x1.ep+3, 0x1.7a3d70a3d70a4p+2, 0x1.70a3d70a3d720p-4},
        {0, 23.3, 0.3, -1.0, -0x1.9999999999900p-5, 0x1.f5c28f5c28f60p-1, -1.0},
        {0, 21.1, 0.3, 0.3, 0x1.9333333333337p+1, 0x1.eb851eb851ec0p-1, 0.3},
    });
}

// The ramp starts only where t - ts >= 0 holds, which fails for NaN: a NaN time never starts it,
// and infinite times give an infinite ramp or, for inf - inf, none.
TEST(Slopeacc, RampOfNonFiniteTimes)
{
    resetToDefaults();
    runCases({
        {0, nan, 0.5, 3.0, 15.0, 3.0, 3.0},
        {0, quietNanPayload, 0.5, 3.0, 15.0, 3.0, 3.0},
        {0, -inf, 0.5, 3.0, 15.0, 3.0, 3.0},
        {0, inf, 0.5, 3.0, inf, inf, 3.0},
        {1, nan, 0.5, 3.0, 15.0, 3.0, 3.0},
    });
}

TEST(Slopeacc, RampOfNonFiniteStartTimes)
{
    const struct {
        double startTime;
        double t;
        double y;
        double nextState;
    } cases[] = {
        {nan, 25.0, 15.0, 3.0},
        {inf, inf, 15.0, 3.0},  // d = inf - inf is NaN
        {inf, 25.0, 15.0, 3.0},
        {-inf, 25.0, inf, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("startTime = " + show(c.startTime) + ", t = " + show(c.t));
        resetToDefaults();
        setStartTime(c.startTime);
        UcbArrays call = rampCall(0, c.t, 0.5, 3.0);
        const UcbArrays expected = after(call, c.y, c.nextState, 3.0);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
}

// At the start time itself the ramp is s * d with d = 0, whose only trace is the sign of a zero:
// t = -0.0 and ts = +0.0 give d = -0.0, which passes d >= 0.0, so r = 2 * -0.0 = -0.0, and with
// a state of -0.0 the output 5 * ((0.25 * -0.0) + -0.0) and the next state are -0.0 as well.
// Had the ramp been left at its +0.0, both would be +0.0.
TEST(Slopeacc, RampIsFormedAtTheStartTimeItself)
{
    resetToDefaults();
    setStartTime(0.0);
    UcbArrays call = rampCall(0, -0.0, 0.5, -0.0);
    const UcbArrays expected = after(call, -0.0, -0.0, -0.0);
    run(call);
    EXPECT_SAME_ARRAYS(call, expected);
}

TEST(Slopeacc, ZeroSamplePeriodStopsTheIntegration)
{
    resetToDefaults();
    runCases({
        {1, 25.0, 0.0, 9.0, 15.0, 3.0, 3.0},
        {0, 30.0, 0.0, 4.0, 20.0, 4.0, 4.0},
        {0, 1e300, 0.0, 4.0, 20.0, 4.0, 4.0},
    });
}

TEST(Slopeacc, GettersShowTheDefaultsAfterAnInitCall)
{
    UcbArrays call = rampCall(1, 19.0, 0.5, 0.0);
    run(call);
    EXPECT_SAME_BITS(getIntegratorGain(), 5.0);
    EXPECT_SAME_BITS(getIntegratorInit(), 3.0);
    EXPECT_SAME_BITS(getSlope(), 2.0);
}

TEST(Slopeacc, StartTimeSetBeforeTheInitCallIsLost)
{
    setStartTime(-100.0);
    runFedBack(0.5, {
                        {1, 19.0, 15.0, 3.0, 3.0},
                        {0, 19.5, 15.0, 3.0, 3.0},
                    });
}

TEST(Slopeacc, StartTimeSetAfterTheInitCallMovesTheRampAtTheNextCall)
{
    UcbArrays init = rampCall(1, 0.0, 0.5, 0.0);
    const UcbArrays expectedInit = after(init, 15.0, 3.0, 3.0);
    run(init);
    EXPECT_SAME_ARRAYS(init, expectedInit);

    setStartTime(-10.0);
    UcbArrays call = rampCall(0, 0.5, 0.5, init.nextStates[0]);
    const UcbArrays expected = after(call, 41.25, 13.5, 3.0);
    run(call);
    EXPECT_SAME_ARRAYS(call, expected);
}

TEST(Slopeacc, FailedSizeCheckAndSkippedCallKeepTheStartTime)
{
    resetToDefaults();
    setStartTime(0.0);

    UcbArrays mismatch = rampCall(1, 1.0, 0.5, 3.0);
    UcbArrays expectedMismatch = mismatch;
    expectedMismatch.intInfo[0] = -2;
    run(mismatch, {1, 1, 1});
    EXPECT_SAME_ARRAYS(mismatch, expectedMismatch);

    UcbArrays skipped = rampCall(2, 1.0, 0.5, 3.0);
    const UcbArrays expectedSkipped = skipped;
    run(skipped);
    EXPECT_SAME_ARRAYS(skipped, expectedSkipped);

    // Start time 0.0 still: r = 2 * (1.0 - 0.0).
    UcbArrays call = rampCall(0, 1.0, 0.5, 3.0);
    const UcbArrays expected = after(call, 17.5, 4.0, 3.0);
    run(call);
    EXPECT_SAME_ARRAYS(call, expected);
}

TEST(Slopeacc, InputsAreNeverRead)
{
    resetToDefaults();
    UcbArrays withoutInputs = rampCall(1, 21.0, 0.5, 0.0);
    run(withoutInputs);
    for (const std::vector<double>& inputs :
         {std::vector<double>{quietNanPayload}, std::vector<double>{1e300, -inf, untouched}}) {
        UcbArrays withInputs = rampCall(1, 21.0, 0.5, 0.0);
        withInputs.inputs = inputs;
        run(withInputs);
        UcbArrays expected = withoutInputs;
        expected.inputs = inputs;
        EXPECT_SAME_ARRAYS(withInputs, expected);
    }
}

}  // namespace
