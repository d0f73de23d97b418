// The gain model (library scaler): y = u * g, one multiplication, no state.

#include "model_host.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const FullModelExports scaler = KESTREL_FULL_MODEL(ScalerBlock);

TEST(Scaler, WorkedExample)
{
    FullModelHost host(scaler, 1.22);
    host.init(true);
    EXPECT_SAME_BITS(host.sample(2.5), 3.05);
    host.setInputSignal(-4.0);
    EXPECT_SAME_BITS(host.getOutputSignal(), 3.05);  // only step changes the output
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), -4.88);
}

TEST(Scaler, StepAfterFirstTimeInitWithoutNewInputGivesZero)
{
    for (double gain : {2.5, 1e300, -3.0}) {
        SCOPED_TRACE(show(gain));
        FullModelHost host(scaler, gain);
        host.setInputSignal(7.0);
        host.step();
        host.init(true);
        host.step();
        EXPECT_SAME_BITS(host.getOutputSignal(), 0.0 * gain);
        EXPECT_EQ(host.getOutputSignal(), 0.0);
    }
}

TEST(Scaler, GainSetAfterFirstTimeInitTakesEffectAtTheNextStep)
{
    FullModelHost host(scaler, 2.5);
    host.setGain(3.0);
    host.init(true);
    EXPECT_SAME_BITS(host.getGain(), 2.5);
    host.setGain(3.0);
    host.setInputSignal(2.0);
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 6.0);
}

TEST(Scaler, ProductFollowsIeeeRules)
{
    const struct {
        double input;
        double gain;
        double output;
    } cases[] = {
        {0.1, 3.0, 0x1.3333333333334p-2},  // 0.1 * 3.0 in python3
        {-0.0, 5.0, -0.0},
        {3.0, -0.0, -0.0},
        {1e300, 1e10, inf},
        {-inf, -2.0, inf},
        {0x1p-1074, 0.5, 0.0},
    };
    FullModelHost host(scaler, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.input) + " * " + show(c.gain));
        host.setGain(c.gain);
        EXPECT_SAME_BITS(host.sample(c.input), c.output);
    }
    const struct {
        double input;
        double gain;
    } nanCases[] = {{inf, 0.0}, {0.0, -inf}, {nan, 1.0}, {1.0, quietNanPayload}};
    for (const auto& c : nanCases) {
        SCOPED_TRACE(show(c.input) + " * " + show(c.gain));
        host.setGain(c.gain);
        EXPECT_SAME_RESULT(host.sample(c.input), computedNan);
    }
}

TEST(Scaler, StepAfterTermComputesAsUsual)
{
    FullModelHost host(scaler, 1.22);
    host.init(true);
    EXPECT_SAME_BITS(host.sample(2.5), 3.05);
    host.term();
    EXPECT_SAME_BITS(host.getOutputSignal(), 3.05);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 3.05);
    EXPECT_SAME_BITS(host.sample(-4.0), -4.88);
}

}  // namespace
