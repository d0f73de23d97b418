// scaler as it is right after loading, before any init: gain 1.22, signals 0.0, no error
// status. Needs a process in which no other call reached the library, so this executable holds
// this one test.

#include "model_host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ScalerAtLoad, StepsWithTheLoadTimeGain)
{
    FullModelHost host(KESTREL_FULL_MODEL(ScalerBlock), 2.0);
    EXPECT_SAME_BITS(host.getGain(), 1.22);
    EXPECT_SAME_BITS(host.getInputSignal(), 0.0);
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
    EXPECT_EQ(host.errorStatus(), nullptr);

    host.setInputSignal(2.5);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 3.05);
    host.setInputSignal(-4.0);
    EXPECT_SAME_BITS(host.getOutputSignal(), 3.05);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), -4.88);
    EXPECT_EQ(host.errorStatus(), nullptr);
    EXPECT_TRUE(host.jvm.log().empty());
}

}  // namespace
