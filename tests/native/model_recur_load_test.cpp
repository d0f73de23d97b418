// recur as it is right after loading, before any init: output 0.0 and a filter state of 0.0,
// so the first step gives its input. Needs a process in which no other call reached the
// library, so this executable holds this one test.

#include "model_host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RecurAtLoad, FirstStepGivesItsInput)
{
    RecurHost host;
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
    host.setInputSignal(2.5);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 2.5);
    host.step();
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
}

}  // namespace
