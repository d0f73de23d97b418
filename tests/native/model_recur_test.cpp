// The recursive filter (library recur) behind the reduced bridge: y[k] = u[k] - 1.0 y[k-1].
// Every export runs against a JNI environment that fails the test on any call: the reduced
// bridge, its init included, never uses it.

#include "model_host.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

void expectSamples(RecurHost& host, const std::vector<double>& inputs, const std::vector<double>& outputs)
{
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE("sample " + std::to_string(k) + ", input " + show(inputs[k]));
        EXPECT_SAME_BITS(host.sample(inputs[k]), outputs[k]);
    }
}

void runWorkedExample(RecurHost& host)
{
    host.init(true);
    expectSamples(host, {1.0, 1.0, 1.0, 3.0, 0.5}, {1.0, 0.0, 1.0, 2.0, -1.5});
}

TEST(Recur, WorkedExample)
{
    RecurHost host;
    runWorkedExample(host);
    EXPECT_TRUE(host.silent.log().empty());
}

TEST(Recur, FirstTimeInitKeepsTheLastOutputAndClearsTheInput)
{
    RecurHost host;
    runWorkedExample(host);
    host.init(true);
    EXPECT_SAME_BITS(host.getOutputSignal(), -1.5);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
    EXPECT_TRUE(host.silent.log().empty());
}

TEST(Recur, InitFalseKeepsTheInputAndRestartsTheFilter)
{
    RecurHost host;
    runWorkedExample(host);
    host.init(false);
    EXPECT_SAME_BITS(host.getOutputSignal(), -1.5);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.5);
}

TEST(Recur, NonzeroFirstTimeByteCountsAsTrue)
{
    for (jboolean firstTime : {jboolean{1}, jboolean{2}, jboolean{0x80}, jboolean{0xff}, jboolean{0}}) {
        SCOPED_TRACE("firstTime = " + std::to_string(firstTime));
        RecurHost host;
        runWorkedExample(host);
        host.setInputSignal(5.0);
        host.init(firstTime);
        host.step();
        EXPECT_SAME_BITS(host.getOutputSignal(), firstTime ? 0.0 : 5.0);
    }
}

TEST(Recur, ConstantInputAlternates)
{
    RecurHost host;
    host.init(true);
    expectSamples(host, {2.5, 2.5, 2.5, 2.5}, {2.5, 0.0, 2.5, 0.0});
}

// The pole at z = -1: an input alternating in sign makes the output grow without bound, on to
// infinity and, once infinity meets infinity of the same sign in the difference, NaN.
TEST(Recur, AlternatingInputGrowsWithoutBound)
{
    RecurHost host;
    host.init(true);
    expectSamples(host, {1.0, -1.0, 1.0, -1.0}, {1.0, -2.0, 3.0, -4.0});
    host.init(false);
    expectSamples(host, {1e308, -1e308, 1e308, -1e308, inf}, {1e308, -inf, inf, -inf, inf});
    EXPECT_SAME_RESULT(host.sample(inf), computedNan) << "inf - inf";
}

TEST(Recur, EachStepRoundsItsDifference)
{
    RecurHost host;
    host.init(true);
    // python3: y = u - (y*1.0) for u in 0.1, 0.2, 0.3, 0.7
    expectSamples(host, {0.1, 0.2, 0.3, 0.7}, {0.1, 0.1, 0x1.9999999999999p-3, 0.5});
}

TEST(Recur, NaNInputPoisonsTheOutputUntilTheNextInit)
{
    for (jboolean firstTime : {jboolean{1}, jboolean{0}}) {
        SCOPED_TRACE("firstTime = " + std::to_string(firstTime));
        RecurHost host;
        host.init(true);
        EXPECT_SAME_RESULT(host.sample(quietNanPayload), computedNan);
        for (int k = 0; k < 3; ++k) EXPECT_SAME_RESULT(host.sample(1.0), computedNan);
        host.init(firstTime);
        expectSamples(host, {1.0, 1.0}, {1.0, 0.0});
    }
}

TEST(Recur, StepAfterTermGoesOn)
{
    RecurHost host;
    host.init(true);
    expectSamples(host, {1.0, 3.0}, {1.0, 2.0});
    host.term();
    EXPECT_SAME_BITS(host.getOutputSignal(), 2.0);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 1.0);
}

}  // namespace
