// runsum as it is right after loading, before any init: gain 1.77, a sum of 0.0, signals 0.0,
// no error status. Needs a process in which no other call reached the library, so this
// executable holds this one test.

#include "model_host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RunsumAtLoad, SumsFromZeroWithTheLoadTimeGain)
{
    FullModelHost host(KESTREL_FULL_MODEL(RunsumBlock), 2.0);
    EXPECT_SAME_BITS(host.getGain(), 1.77);
    EXPECT_SAME_BITS(host.getInputSignal(), 0.0);
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
    EXPECT_EQ(host.errorStatus(), nullptr);

    for (const auto& [input, output] : {std::pair{2.0, 0.0}, std::pair{2.0, 3.54}, std::pair{-2.0, 7.08}}) {
        host.setInputSignal(input);
        host.step();
        EXPECT_SAME_BITS(host.getOutputSignal(), output);
    }
    EXPECT_EQ(host.errorStatus(), nullptr);
    EXPECT_TRUE(host.jvm.log().empty());
}

}  // namespace
