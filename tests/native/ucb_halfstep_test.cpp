// The half-step integrator test block (library halfstep) through its exported JNI functions.
//
// Golden values written as hex floats come from python3 floats, which round every operation to
// binary64 and never fuse a multiply and an add, with the formulas in their order and grouping:
//
//   def step(u, T, c, init, g=2.0, x0=10.0):
//       if init:
//           c = x0
//           c = c - ((0.5*T)*u)
//       return g*(((0.5*T)*u) + c), (T*u) + c, c     # output, nextStates[0], states[0]
//
// printed with float.hex. Several of them come out differently when a product is fused into the
// following add or subtract, so a build that contracts these formulas fails here.

#include "Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest.h"
#include "ucb_call.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

double getIntegratorGain()
{
    return Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_getIntegratorGain(nullptr, nullptr);
}
double getIntegratorInit()
{
    return Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_getIntegratorInit(nullptr, nullptr);
}
double getSlope() { return Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_getSlope(nullptr, nullptr); }
void setSlope(double value) { Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_setSlope(nullptr, nullptr, value); }

UcbArrays integratorCall(jint initFlag, double T, double u, double state)
{
    UcbArrays arrays;
    arrays.intInfo = {0, initFlag, 0, 0};
    arrays.realInfo = {0.0, T};
    arrays.inputs = {u};
    arrays.states = {state};
    arrays.nextStates = {untouched};
    arrays.outputs = {untouched};
    return arrays;
}

void run(UcbArrays& arrays)
{
    callUcbHook(Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_ucbHook,
                "DadudUcbIntegratorTest", {1, 1, 1}, arrays);
}

void resetToDefaults()
{
    UcbArrays resetOnly = integratorCall(1, 0.5, 0.0, 0.0);
    resetOnly.intInfo[3] = 1;
    run(resetOnly);
}

struct Sample {
    jint initFlag;
    double u;
    double y;
    double nextState;
    double stateAfter;  // what states[0] holds after the call
};

void runFedBack(double T, const std::vector<Sample>& samples)
{
    // The first call's state is a marker value; an init call ignores it.
    runWithStatesFedBack(
        samples, -555.0, [&](const Sample& s, double state) { return integratorCall(s.initFlag, T, s.u, state); },
        run);
}

TEST(Halfstep, WorkedExampleWithStatesFedBack)
{
    runFedBack(0.5, {
                        {1, 1.0, 20.0, 10.25, 9.75},
                        {0, 2.0, 21.5, 11.25, 10.25},
                        {0, 3.0, 24.0, 12.75, 11.25},
                        {0, 4.0, 27.5, 14.75, 12.75},
                    });
}

TEST(Halfstep, ConstantInputAddsTheSameAreaEachCall)
{
    runFedBack(0.5, {
                        {1, 1.0, 20.0, 10.25, 9.75},
                        {0, 1.0, 21.0, 10.75, 10.25},
                        {0, 1.0, 22.0, 11.25, 10.75},
                        {0, 1.0, 23.0, 11.75, 11.25},
                        {0, 1.0, 24.0, 12.25, 11.75},
                    });
}

struct Case {
    jint initFlag;
    double T;
    double u;
    double state;
    double y;
    double nextState;
    double stateAfter;
};

// Inexact (0.5*T)*u and T*u products that each round before the add. The first output of an init
// call is g*x0 only up to that rounding: 20.0 for u = 199.7 at T = 0.7, one ulp above for -77.7
// at T = 0.3. The half step is (0.5*T)*u, not 0.5*(T*u): with T = 1.5e308 and u = 1.5 the full
// step T*u overflows to the next state's infinity, while the half step stays finite and so does
// the output.
TEST(Halfstep, InexactProductsRoundBeforeTheyAreAdded)
{
    const std::vector<Case> cases = {
        {1, 0.7, 199.7, 5.0, 0x1.4p+4, 0x1.3f947ae147ae1p+6, -0x1.df28f5c28f5c2p+5},
        {1, 0.3, -77.7, 5.0, 0x1.4000000000001p+4, -0x1.a7ae147ae1470p+0, 0x1.5a7ae147ae148p+4},
        {0, 0.3, 3.0, 0.1, 0x1.1999999999999p+0, 0x1.fffffffffffffp-1, 0.1},
        {0, 0.1, 2.9, -0.1, 0x1.70a3d70a3d708p-4, 0x1.851eb851eb851p-3, -0.1},
        {0, 0.3, 0.7, -0.1, 0x1.47ae147ae1470p-7, 0x1.c28f5c28f5c28p-4, -0.1},
        {0, 1.5e308, 1.5, -1e308, 0x1.1ccf385ebc8ap+1021, inf, -1e308},
    };
    resetToDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE("T = " + show(c.T) + ", u = " + show(c.u));
        UcbArrays call = integratorCall(c.initFlag, c.T, c.u, c.state);
        const UcbArrays expected = after(call, c.y, c.nextState, c.stateAfter);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
}

// T = 0 stops the integration: an init call starts from x0 = 10, every call gives g*c and
// leaves c as it is.
TEST(Halfstep, ZeroSamplePeriodHoldsTheState)
{
    const std::vector<Case> cases = {
        {1, 0.0, 5.0, 3.0, 20.0, 10.0, 10.0},
        {1, 0.0, -5.0, 3.0, 20.0, 10.0, 10.0},
        {0, 0.0, 5.0, 7.5, 15.0, 7.5, 7.5},
        {0, 0.0, -1e300, 7.5, 15.0, 7.5, 7.5},
    };
    resetToDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE("initFlag = " + std::to_string(c.initFlag) + ", u = " + show(c.u));
        UcbArrays call = integratorCall(c.initFlag, c.T, c.u, c.state);
        const UcbArrays expected = after(call, c.y, c.nextState, c.stateAfter);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
}

TEST(Halfstep, NonFiniteInputsGiveNaN)
{
    const struct {
        jint initFlag;
        double T;
        double u;
    } cases[] = {
        {0, 0.0, inf},  // 0 * infinity in both products
        {1, 0.0, -inf},
        {0, 0.5, std::numeric_limits<double>::quiet_NaN()},
        {1, 0.5, quietNanPayload},
    };
    resetToDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE("initFlag = " + std::to_string(c.initFlag) + ", u = " + show(c.u));
        UcbArrays call = integratorCall(c.initFlag, c.T, c.u, 7.5);
        run(call);
        EXPECT_SAME_RESULT(call.outputs[0], computedNan);
        EXPECT_SAME_RESULT(call.nextStates[0], computedNan);
        if (c.initFlag == 1) {
            EXPECT_SAME_RESULT(call.states[0], computedNan);
        } else {
            EXPECT_SAME_BITS(call.states[0], 7.5);
        }
    }
}

TEST(Halfstep, InitCallIgnoresTheStatePassedIn)
{
    for (double state : {0.0, -1e300, inf, quietNanPayload, signalingNanPayload}) {
        SCOPED_TRACE(show(state));
        UcbArrays call = integratorCall(1, 0.5, 1.0, state);
        const UcbArrays expected = after(call, 20.0, 10.25, 9.75);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
}

TEST(Halfstep, GettersShowTheDefaultsAfterAnInitCall)
{
    UcbArrays call = integratorCall(1, 0.5, 1.0, 0.0);
    run(call);
    EXPECT_SAME_BITS(getIntegratorGain(), 2.0);
    EXPECT_SAME_BITS(getIntegratorInit(), 10.0);
}

TEST(Halfstep, SlopeSurvivesInitCalls)
{
    for (double slope : {4.5, -0.0, quietNanPayload}) {
        SCOPED_TRACE(show(slope));
        setSlope(slope);
        UcbArrays init = integratorCall(1, 0.5, 1.0, 0.0);
        run(init);
        EXPECT_SAME_BITS(getSlope(), slope);
        resetToDefaults();
        EXPECT_SAME_BITS(getSlope(), slope);
    }
}

TEST(Halfstep, SlopeChangesNoResult)
{
    resetToDefaults();
    setSlope(0.0);
    const UcbArrays init = integratorCall(1, 0.3, -77.7, 5.0);
    const UcbArrays ordinary = integratorCall(0, 0.3, 3.0, 0.1);
    UcbArrays initBefore = init;
    UcbArrays ordinaryBefore = ordinary;
    run(initBefore);
    run(ordinaryBefore);
    for (double slope : {4.5, -inf, quietNanPayload}) {
        SCOPED_TRACE(show(slope));
        setSlope(slope);
        UcbArrays initAfter = init;
        UcbArrays ordinaryAfter = ordinary;
        run(initAfter);
        run(ordinaryAfter);
        EXPECT_SAME_ARRAYS(initAfter, initBefore);
        EXPECT_SAME_ARRAYS(ordinaryAfter, ordinaryBefore);
    }
}

}  // namespace
