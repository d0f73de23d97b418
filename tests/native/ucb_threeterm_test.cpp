// The three-term controller (library threeterm) through its exported JNI functions.
//
// Golden values written as hex floats come from python3 floats, which round every operation to
// binary64 and never fuse a multiply and an add, with the formulas in their order and grouping:
//
//   def step(u, T, x0, x1, init, Kp=1000.0, Ki=0.001, Kd=0.001, Tf=0.0):
//       if init:
//           x0 = x1 = 0.0
//           x1 = x1 - (T*u)
//           x0 = ((((-(Tf+T))/Kd)*x0) + u)/T
//       y = Kp*u
//       w = (T*u) + x1
//       y = (Ki*w) + y
//       y = (((u - (T*x0))*Kd)/(Tf+T)) + y
//       return y, [((Tf*x0) + u)/(Tf+T), (T*u) + x1], [x0, x1]   # y, nextStates, states
//
// printed with float.hex. Several of them come out differently when a product is fused into the
// following add, so a build that contracts these formulas fails here.

#include "Kestrel_SequentialDataProcessing_DadudUcbPidBlock.h"
#include "ucb_call.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

void setKp(double value) { Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_setKp(nullptr, nullptr, value); }
void setKi(double value) { Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_setKi(nullptr, nullptr, value); }
void setKd(double value) { Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_setKd(nullptr, nullptr, value); }
double getKp() { return Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_getKp(nullptr, nullptr); }
double getKi() { return Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_getKi(nullptr, nullptr); }
double getKd() { return Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_getKd(nullptr, nullptr); }

// The arrays of one call: intInfo[1] = initFlag, realInfo[1] = T, inputs[0] = u, and nextStates
// and outputs still holding a marker, so that a result that is not written shows.
UcbArrays pidCall(jint initFlag, double T, double u, std::vector<double> states)
{
    UcbArrays arrays;
    arrays.intInfo = {0, initFlag, 0, 0};
    arrays.realInfo = {0.0, T};
    arrays.inputs = {u};
    arrays.states = std::move(states);
    arrays.nextStates = {untouched, untouched};
    arrays.outputs = {untouched};
    return arrays;
}

void run(UcbArrays& arrays, Counts counts = {1, 1, 2})
{
    callUcbHook(Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_ucbHook, "DadudUcbPidBlock",
                counts, arrays);
}

// The arrays `call` holds after a call with results y, nextStates and, on an init call, states.
UcbArrays after(UcbArrays call, double y, std::vector<double> nextStates, std::vector<double> states)
{
    call.outputs = {y};
    call.nextStates = std::move(nextStates);
    call.states = std::move(states);
    return call;
}

void resetToDefaults()
{
    UcbArrays resetOnly = pidCall(1, 0.1, 0.0, {0.0, 0.0});
    resetOnly.intInfo[3] = 1;
    run(resetOnly);
}

struct Sample {
    jint initFlag;
    double u;
    double y;
    std::vector<double> nextStates;
};

// Runs `samples` with T, feeding each call's nextStates back as the next call's states, and
// checks every array after every call; `initStates` is what an init call leaves in states.
void runFedBack(double T, const std::vector<Sample>& samples, const std::vector<double>& initStates)
{
    std::vector<double> states{123.0, -4.5};  // an init call ignores them
    for (std::size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE("call " + std::to_string(k));
        const Sample& sample = samples[k];
        UcbArrays call = pidCall(sample.initFlag, T, sample.u, states);
        const UcbArrays expected =
            after(call, sample.y, sample.nextStates, sample.initFlag == 1 ? initStates : states);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
        states = call.nextStates;
    }
}

TEST(Threeterm, WorkedExampleWithStatesFedBack)
{
    runFedBack(0.1,
               {
                   {1, 1.0, 1000.0, {10.0, 0.0}},
                   {0, 1.0, 1000.0001, {10.0, 0.1}},
                   {0, 1.0, 1000.0002, {10.0, 0.2}},
                   {0, 2.0, 2000.0104, {20.0, 0.4}},
               },
               {10.0, -0.1});
}

// T*u is inexact for every sample here, so each integral update (T*u) + x1 rounds twice. On
// the init call x1' = (T*u) + (-(T*u)) is exactly 0.0, while a fused multiply-add gives the
// rounding error of 0.1*3.0 (-0x1p-55).
TEST(Threeterm, InexactProductsRoundBeforeTheyAreAdded)
{
    runFedBack(0.1,
               {
                   {1, 3.0, 0x1.77p+11, {0x1.ep+4, 0x0p+0}},
                   {0, 0.7, 0x1.5dfd10a137f39p+9, {0x1.bffffffffffffp+2, 0x1.1eb851eb851ebp-4}},
                   {0, 1.3, 0x1.45006594af4f1p+10, {0x1.ap+3, 0x1.999999999999ap-3}},
                   {0, -2.9, -0x1.6a8158cd20afap+11, {-0x1.cffffffffffffp+4, -0x1.70a3d70a3d708p-4}},
               },
               {0x1.ep+4, -0x1.3333333333334p-2});
}

struct OrdinaryCall {
    double u;
    std::vector<double> states;
    double y;
    std::vector<double> nextStates;
};

// With Kp = 0, Ki = 1 and Kd = 1 the output is the integral update and the derivative term
// alone, so their roundings are not hidden under a large proportional term. The derivative
// term is ((u - T*x0)*Kd)/(Tf + T), not (u - T*x0)*(Kd/(Tf + T)): for u = 0.7 and x0 = 1 the two
// differ in the last bit.
TEST(Threeterm, OutputKeepsTheRoundingOfEachTerm)
{
    const std::vector<OrdinaryCall> calls = {
        {0.7, {7.0, 0.1}, 0x1.5c28f5c28f59ap-3, {0x1.bffffffffffffp+2, 0x1.5c28f5c28f5c2p-3}},
        {3.0, {30.0, 0.2}, 0x1p-1, {0x1.ep+4, 0x1p-1}},
        {0.7, {7.0, 0.3}, 0x1.7ae147ae1479ap-2, {0x1.bffffffffffffp+2, 0x1.7ae147ae147aep-2}},
        {0.7, {1.0, 0.0}, 0x1.847ae147ae147p+2, {0x1.bffffffffffffp+2, 0x1.1eb851eb851ebp-4}},
    };
    resetToDefaults();
    setKp(0.0);
    setKi(1.0);
    setKd(1.0);
    for (const OrdinaryCall& c : calls) {
        SCOPED_TRACE("u = " + show(c.u));
        UcbArrays call = pidCall(0, 0.1, c.u, c.states);
        const UcbArrays expected = after(call, c.y, c.nextStates, c.states);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
}

TEST(Threeterm, InitCallReloadsTheDefaultGains)
{
    setKp(5.0);
    setKi(6.0);
    setKd(7.0);
    UcbArrays call = pidCall(1, 0.1, 1.0, {0.0, 0.0});
    run(call);
    EXPECT_SAME_BITS(getKp(), 1000.0);
    EXPECT_SAME_BITS(getKi(), 0.001);
    EXPECT_SAME_BITS(getKd(), 0.001);
    EXPECT_SAME_BITS(call.outputs[0], 1000.0);  // computed with the defaults, not with Kp = 5
}

TEST(Threeterm, ResetOnlyInitCallReloadsTheDefaultGains)
{
    setKp(5.0);
    setKi(6.0);
    setKd(7.0);
    resetToDefaults();
    EXPECT_SAME_BITS(getKp(), 1000.0);
    EXPECT_SAME_BITS(getKi(), 0.001);
    EXPECT_SAME_BITS(getKd(), 0.001);
}

TEST(Threeterm, GainSetAfterTheInitCallHoldsAndIsUsedByTheNextCall)
{
    UcbArrays init = pidCall(1, 0.1, 1.0, {0.0, 0.0});
    run(init);
    setKp(5.0);

    UcbArrays call = pidCall(0, 0.1, 1.0, {10.0, 0.1});
    const UcbArrays expected = after(call, 0x1.400346dc5d639p+2, {10.0, 0.2}, {10.0, 0.1});
    run(call);
    EXPECT_SAME_ARRAYS(call, expected);
    EXPECT_SAME_BITS(getKp(), 5.0);
}

TEST(Threeterm, FailedSizeCheckAndSkippedCallLeaveTheGainsAlone)
{
    resetToDefaults();
    setKp(5.0);
    UcbArrays mismatch = pidCall(1, 0.1, 1.0, {0.0, 0.0});
    run(mismatch, {1, 1, 1});
    EXPECT_EQ(mismatch.intInfo[0], -2);
    EXPECT_SAME_BITS(getKp(), 5.0);

    UcbArrays skipped = pidCall(2, 0.1, 1.0, {0.0, 0.0});
    run(skipped);
    EXPECT_SAME_BITS(getKp(), 5.0);
}

// A negative flag makes the computation initialise without the parameter reset of an init call:
// the gains in force are used and stay, and states is not written.
TEST(Threeterm, NegativeInitFlagInitialisesWithTheGainsInForce)
{
    resetToDefaults();
    setKp(5.0);
    UcbArrays call = pidCall(-1, 0.1, 1.0, {10.0, 0.1});
    const UcbArrays expected = after(call, 5.0, {10.0, 0.0}, {10.0, 0.1});
    run(call);
    EXPECT_SAME_ARRAYS(call, expected);
    EXPECT_SAME_BITS(getKp(), 5.0);
}

TEST(Threeterm, SettersStoreAnyDoubleBitForBit)
{
    using Setter = void (*)(double);
    using Getter = double (*)();
    const struct {
        const char* name;
        Setter set;
        Getter get;
    } gains[] = {{"Kp", setKp, getKp}, {"Ki", setKi, getKi}, {"Kd", setKd, getKd}};
    const double values[] = {5.0, -0.0, inf, -inf, quietNanPayload, signalingNanPayload, 0x1p-1074};
    for (const auto& gain : gains) {
        for (double value : values) {
            SCOPED_TRACE(std::string(gain.name) + " = " + show(value));
            gain.set(value);
            EXPECT_SAME_BITS(gain.get(), value);
        }
    }
}

TEST(Threeterm, InitCallIgnoresTheStatesPassedIn)
{
    const std::vector<std::vector<double>> incoming = {
        {0.0, 0.0}, {quietNanPayload, inf}, {-1e300, 7.0}, {-inf, signalingNanPayload}};
    for (const auto& states : incoming) {
        SCOPED_TRACE(show(states[0]) + ", " + show(states[1]));
        UcbArrays call = pidCall(1, 0.1, 1.0, states);
        const UcbArrays expected = after(call, 1000.0, {10.0, 0.0}, {10.0, -0.1});
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
}

// With u = -0.0 the initial x0 = ((-(Tf + T)/Kd)*0.0 + u)/T is -0.0, and so is x0': the
// negated quotient times the cleared 0.0 is -0.0, which keeps the sign of u in the sum.
TEST(Threeterm, InitCallWithZeroInputClearsEverything)
{
    const struct {
        double u;
        std::vector<double> states;
    } cases[] = {{0.0, {0.0, 0.0}}, {-0.0, {-0.0, 0.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("u = " + show(c.u));
        UcbArrays call = pidCall(1, 0.1, c.u, {quietNanPayload, -3.0});
        const UcbArrays expected = after(call, 0.0, c.states, c.states);
        run(call);
        EXPECT_SAME_ARRAYS(call, expected);
    }
}

// With T = 0 and Tf = 0 the divisor Tf + T is zero. By the IEEE-754 rules: the derivative term
// is (u*Kd)/0, x0' = u/0 and x1' = (0*u) + x1 = x1.
TEST(Threeterm, ZeroSamplePeriodOnAnOrdinaryCall)
{
    resetToDefaults();
    UcbArrays up = pidCall(0, 0.0, 2.0, {10.0, 0.5});
    UcbArrays expectedUp = after(up, inf, {inf, 0.5}, {10.0, 0.5});
    run(up);
    EXPECT_SAME_ARRAYS(up, expectedUp);

    UcbArrays down = pidCall(0, 0.0, -2.0, {10.0, 0.5});
    UcbArrays expectedDown = after(down, -inf, {-inf, 0.5}, {10.0, 0.5});
    run(down);
    EXPECT_SAME_ARRAYS(down, expectedDown);

    UcbArrays zero = pidCall(0, 0.0, 0.0, {10.0, 0.5});
    run(zero);
    EXPECT_SAME_RESULT(zero.outputs[0], computedNan);
    EXPECT_SAME_RESULT(zero.nextStates[0], computedNan);
    EXPECT_SAME_BITS(zero.nextStates[1], 0.5);
}

// Init call with T = 0, u = 2: x1 = 0.0 - (0*2) = 0.0, x0 = (((-0.0)/Kd)*0.0 + 2)/0 = +inf, so the
// derivative term holds 0*inf and the output is NaN, as is x0' = ((0*inf) + 2)/0.
TEST(Threeterm, ZeroSamplePeriodOnAnInitCall)
{
    UcbArrays call = pidCall(1, 0.0, 2.0, {1.0, 1.0});
    run(call);
    EXPECT_SAME_RESULT(call.outputs[0], computedNan);
    EXPECT_SAME_RESULT(call.nextStates[0], computedNan);
    EXPECT_SAME_BITS(call.nextStates[1], 0.0);
    EXPECT_SAME_BITS(call.states, (std::vector<double>{inf, 0.0}));
}

TEST(Threeterm, ZeroDerivativeGainDropsTheDerivativeTerm)
{
    resetToDefaults();
    setKd(0.0);
    UcbArrays call = pidCall(0, 0.1, 0.7, {7.0, 0.1});
    const UcbArrays expected =
        after(call, 0x1.5e00059210386p+9, {0x1.bffffffffffffp+2, 0x1.5c28f5c28f5c2p-3}, {7.0, 0.1});
    run(call);
    EXPECT_SAME_ARRAYS(call, expected);
}

// In init mode with Kd = 0, -(Tf + T)/Kd is -inf and its product with the cleared x0 is NaN.
TEST(Threeterm, InitModeWithZeroDerivativeGainGivesNaN)
{
    resetToDefaults();
    setKd(0.0);
    UcbArrays call = pidCall(-1, 0.1, 1.0, {10.0, 0.1});
    run(call);
    EXPECT_SAME_RESULT(call.outputs[0], computedNan);
    EXPECT_SAME_RESULT(call.nextStates[0], computedNan);
    EXPECT_SAME_BITS(call.nextStates[1], 0.0);
    EXPECT_SAME_BITS(call.states, (std::vector<double>{10.0, 0.1}));
}

TEST(Threeterm, InfiniteStateKeepsTheOutputInfiniteUntilTheNextInitCall)
{
    resetToDefaults();
    UcbArrays call = pidCall(0, 0.1, 1.0, {10.0, inf});
    const UcbArrays expected = after(call, inf, {10.0, inf}, {10.0, inf});
    run(call);
    EXPECT_SAME_ARRAYS(call, expected);

    UcbArrays again = pidCall(0, 0.1, 1.0, call.nextStates);
    run(again);
    EXPECT_SAME_BITS(again.outputs[0], inf);

    UcbArrays init = pidCall(1, 0.1, 1.0, again.nextStates);
    const UcbArrays expectedInit = after(init, 1000.0, {10.0, 0.0}, {10.0, -0.1});
    run(init);
    EXPECT_SAME_ARRAYS(init, expectedInit);
}

}  // namespace
