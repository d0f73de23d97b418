// The running-sum integrator (library runsum): y[k] = g x[k], x[k+1] = x[k] + 1.0 u[k].
//
// Golden values written as hex floats come from python3 floats (every operation rounded to
// binary64) with the step in its order: y = x*g, then x = (1.0*u) + x.

#include "model_host.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

const FullModelExports runsum = KESTREL_FULL_MODEL(RunsumBlock);

// The sum the model holds now, read without changing it for the next sample: with gain 1.0 a
// step with input 0.0 outputs the sum exactly and adds nothing to it.
double sumOf(FullModelHost& host)
{
    const double gain = host.getGain();
    const double input = host.getInputSignal();
    host.setGain(1.0);
    const double sum = host.sample(0.0);
    host.setGain(gain);
    host.setInputSignal(input);
    return sum;
}

void expectSamples(FullModelHost& host, const std::vector<double>& inputs, const std::vector<double>& outputs)
{
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE("sample " + std::to_string(k) + ", input " + show(inputs[k]));
        EXPECT_SAME_BITS(host.sample(inputs[k]), outputs[k]);
    }
}

TEST(Runsum, WorkedExample)
{
    FullModelHost host(runsum, 1.77);
    host.init(true);
    expectSamples(host, {2.0, 2.0, -2.0, 0.5}, {0.0, 3.54, 7.08, 3.54});
    EXPECT_SAME_BITS(sumOf(host), 2.5);
}

TEST(Runsum, InitFalseRestartsTheSumAndKeepsInputAndOutput)
{
    FullModelHost host(runsum, 1.77);
    host.init(true);
    expectSamples(host, {2.0, 2.0, -2.0, 0.5}, {0.0, 3.54, 7.08, 3.54});
    host.init(false);
    EXPECT_EQ(host.jvm.log().size(), 3u) << "init(false) made a JNI call";
    EXPECT_SAME_BITS(host.getInputSignal(), 0.5);
    EXPECT_SAME_BITS(host.getOutputSignal(), 3.54);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.885);
}

TEST(Runsum, FirstStepAfterAnyInitGivesZero)
{
    for (jboolean firstTime : {jboolean{1}, jboolean{0}}) {
        SCOPED_TRACE("firstTime = " + std::to_string(firstTime));
        FullModelHost host(runsum, 4.0);
        host.init(true);
        expectSamples(host, {5.0, 5.0}, {0.0, 20.0});
        host.init(firstTime);
        host.setGain(9.0);
        EXPECT_SAME_BITS(host.sample(6.0), 0.0);
        EXPECT_SAME_BITS(host.sample(0.0), 54.0);
    }
}

TEST(Runsum, SetGainRescalesTheNextOutputAndKeepsTheSum)
{
    FullModelHost host(runsum, 1.77);
    host.init(true);
    expectSamples(host, {2.0, 2.0}, {0.0, 3.54});
    host.setGain(10.0);
    EXPECT_SAME_BITS(host.sample(0.0), 40.0);
    host.setGain(-0.5);
    EXPECT_SAME_BITS(host.sample(1.0), -2.0);
    EXPECT_SAME_BITS(sumOf(host), 5.0);
}

TEST(Runsum, EachStepRoundsItsSumAndItsProduct)
{
    FullModelHost host(runsum, 1.77);
    host.init(true);
    expectSamples(host, {0.1, 0.2, 0.3, 0.4}, {0.0, 0x1.6a7ef9db22d0fp-3, 0x1.0fdf3b645a1ccp-1, 0x1.0fdf3b645a1ccp+0});
    EXPECT_SAME_BITS(sumOf(host), 1.0);  // ((0.1 + 0.2) + 0.3) + 0.4
}

TEST(Runsum, NaNInputPoisonsTheSumUntilTheNextInit)
{
    for (jboolean firstTime : {jboolean{1}, jboolean{0}}) {
        SCOPED_TRACE("firstTime = " + std::to_string(firstTime));
        FullModelHost host(runsum, 1.77);
        host.init(true);
        EXPECT_SAME_BITS(host.sample(quietNanPayload), 0.0);  // the NaN shows one step later
        for (int k = 0; k < 3; ++k) EXPECT_SAME_RESULT(host.sample(1.0), computedNan);
        host.setGain(0.0);
        EXPECT_SAME_RESULT(host.sample(1.0), computedNan) << "0.0 * NaN";
        host.init(firstTime);
        host.setGain(1.77);
        expectSamples(host, {2.0, 0.0}, {0.0, 3.54});
    }
}

TEST(Runsum, InfiniteSumStaysUntilInitOrTurnsNaN)
{
    FullModelHost host(runsum, 1.0);
    host.init(true);
    expectSamples(host, {1e308, 1e308, 1.0, -1e308}, {0.0, 1e308, inf, inf});
    EXPECT_SAME_BITS(host.sample(-inf), inf);
    EXPECT_SAME_RESULT(host.sample(0.0), computedNan) << "inf + -inf";
    host.init(false);
    expectSamples(host, {-inf, 0.0, 1.0}, {0.0, -inf, -inf});
}

TEST(Runsum, StepAfterTermGoesOnFromTheSum)
{
    FullModelHost host(runsum, 1.77);
    host.init(true);
    expectSamples(host, {2.0, 2.0}, {0.0, 3.54});
    host.term();
    EXPECT_SAME_BITS(host.getOutputSignal(), 3.54);
    EXPECT_SAME_BITS(host.getInputSignal(), 2.0);
    EXPECT_SAME_BITS(host.sample(-2.0), 7.08);
    EXPECT_SAME_BITS(host.sample(0.0), 3.54);
}

}  // namespace
