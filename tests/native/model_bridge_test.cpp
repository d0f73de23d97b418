// The full form of the lifecycle bridge, run against both libraries that use it (scaler and
// runsum): what init(true) does and in which order, what init(false), term and the accessors
// leave alone, the initGain pickup and its failure, and ErrorStatus.

#include "model_host.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

Log operator+(Log first, const Log& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class FullModelBridge : public ::testing::TestWithParam<FullModelExports> {
protected:
    // Leaves the model with input 4.0, gain 3.0 and output 12.0: scaler's 4 * 3, and runsum's
    // sum 4 (after one step from a restarted sum) times 3.
    static void bringToAKnownState(FullModelHost& host)
    {
        host.init(false);
        host.setGain(3.0);
        host.setInputSignal(4.0);
        host.step();
        host.step();
        ASSERT_EQ(host.getOutputSignal(), 12.0);
        host.jvm.clearLog();
    }

    static Log firstTimeInit(const std::string& javaClass)
    {
        return {"GetObjectClass(self)", "GetFieldID(" + javaClass + ", initGain, D)",
                "GetDoubleField(self, initGain)"};
    }
};

struct Seen {
    double input;
    double output;
    double gain;
};

// init(true): model cleared and output 0.0 before the class and the field are looked up, the gain
// replaced only by the value read from the object.
TEST_P(FullModelBridge, FirstTimeInitClearsSignalsBeforeReadingInitGain)
{
    FullModelHost host(GetParam(), 2.5);
    bringToAKnownState(host);
    std::vector<Seen> seen;
    host.jvm.onCall([&](const std::string&) {
        seen.push_back({host.getInputSignal(), host.getOutputSignal(), host.getGain()});
    });

    host.init(true);

    EXPECT_EQ(host.jvm.log(), firstTimeInit(GetParam().javaClass));
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("at " + host.jvm.log()[i]);
        EXPECT_SAME_BITS(seen[i].input, 0.0);
        EXPECT_SAME_BITS(seen[i].output, 0.0);
        EXPECT_SAME_BITS(seen[i].gain, 3.0);
    }
    EXPECT_FALSE(host.jvm.pendingException().has_value());
    EXPECT_SAME_BITS(host.getGain(), 2.5);
    EXPECT_SAME_BITS(host.getInputSignal(), 0.0);
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
    EXPECT_EQ(host.errorStatus(), nullptr);
    host.step();  // no new input, and runsum's sum is cleared
    EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
}

TEST_P(FullModelBridge, InitGainIsReadFromTheObjectOnEveryFirstTimeInit)
{
    FullModelHost first(GetParam(), 2.5);
    FullModelHost second(GetParam(), -0.75);
    first.init(true);
    EXPECT_SAME_BITS(first.getGain(), 2.5);
    second.init(true);
    EXPECT_SAME_BITS(second.getGain(), -0.75);
    first.init(true);
    EXPECT_SAME_BITS(first.getGain(), 2.5);
    EXPECT_EQ(first.jvm.log(), firstTimeInit(GetParam().javaClass) + firstTimeInit(GetParam().javaClass));
}

TEST_P(FullModelBridge, InitGainOfASubclassObjectIsFound)
{
    const std::string base = GetParam().javaClass;
    FullModelHost host(GetParam(),
                       [&](fake::Jvm& jvm) {
                           return jvm.defineClass("Sub" + base, {}, jvm.defineClass(base, {{"initGain", "D"}}));
                       },
                       0.5);
    host.init(true);
    EXPECT_EQ(host.jvm.log(), firstTimeInit("Sub" + base));
    EXPECT_SAME_BITS(host.getGain(), 0.5);
}

// Any nonzero byte is true: the bridge and the model both take the first-time path.
TEST_P(FullModelBridge, NonzeroFirstTimeByteCountsAsTrue)
{
    for (jboolean firstTime : {jboolean{1}, jboolean{2}, jboolean{0x80}, jboolean{0xff}}) {
        SCOPED_TRACE("firstTime = " + std::to_string(firstTime));
        FullModelHost host(GetParam(), 2.5);
        bringToAKnownState(host);
        host.init(firstTime);
        EXPECT_EQ(host.jvm.log(), firstTimeInit(GetParam().javaClass));
        EXPECT_SAME_BITS(host.getGain(), 2.5);
        EXPECT_SAME_BITS(host.getInputSignal(), 0.0);
        EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
    }
}

TEST_P(FullModelBridge, InitFalseMakesNoJniCallAndKeepsSignalsAndGain)
{
    FullModelHost host(GetParam(), 2.5);
    bringToAKnownState(host);
    host.jvm.rejectCalls();
    host.init(false);
    EXPECT_TRUE(host.jvm.log().empty());
    EXPECT_SAME_BITS(host.getInputSignal(), 4.0);
    EXPECT_SAME_BITS(host.getOutputSignal(), 12.0);
    EXPECT_SAME_BITS(host.getGain(), 3.0);
}

// Without a double field "initGain" the lookup fails with NoSuchFieldError pending: init has
// already cleared input, output and the model's first-time data, keeps the gain, and makes no
// JNI call after the failed lookup.
TEST_P(FullModelBridge, MissingInitGainLeavesTheGainAndTheExceptionPending)
{
    const std::vector<std::vector<fake::Field>> classes = {
        {}, {{"initGain", "I"}}, {{"initgain", "D"}}, {{"gain", "D"}}};
    for (const auto& fields : classes) {
        SCOPED_TRACE(fields.empty() ? "no fields" : fields[0].name + " " + fields[0].signature);
        FullModelHost host(GetParam(), classDeclaring(GetParam().javaClass, fields), 2.5);
        bringToAKnownState(host);
        host.init(true);

        Log expected = firstTimeInit(GetParam().javaClass);
        expected.pop_back();  // no GetDoubleField
        EXPECT_EQ(host.jvm.log(), expected);
        ASSERT_TRUE(host.jvm.pendingException().has_value());
        EXPECT_EQ(host.jvm.pendingException()->className, "java/lang/NoSuchFieldError");
        EXPECT_SAME_BITS(host.getGain(), 3.0);
        EXPECT_SAME_BITS(host.getInputSignal(), 0.0);
        EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
        host.step();  // runsum's sum was cleared too
        EXPECT_SAME_BITS(host.getOutputSignal(), 0.0);
    }
}

TEST_P(FullModelBridge, TermChangesNothing)
{
    FullModelHost host(GetParam(), 2.5);
    bringToAKnownState(host);
    host.term();
    EXPECT_SAME_BITS(host.getInputSignal(), 4.0);
    EXPECT_SAME_BITS(host.getOutputSignal(), 12.0);
    EXPECT_SAME_BITS(host.getGain(), 3.0);
}

TEST_P(FullModelBridge, SettersStoreAnyDoubleBitForBit)
{
    FullModelHost host(GetParam(), 2.5);
    const double values[] = {-0.0, std::numeric_limits<double>::infinity(), quietNanPayload,
                             signalingNanPayload, 0x1p-1074, 1e300};
    for (double value : values) {
        SCOPED_TRACE(show(value));
        host.setInputSignal(value);
        EXPECT_SAME_BITS(host.getInputSignal(), value);
        host.setGain(value);
        EXPECT_SAME_BITS(host.getGain(), value);
    }
}

// ErrorStatus returns null in every reachable state and, for a null status, touches no JNI
// function: every export here runs against an environment that fails the test on any call.
TEST_P(FullModelBridge, ErrorStatusIsNullWithoutAnyJniCall)
{
    FullModelHost host(GetParam(), 2.5);
    EXPECT_EQ(host.errorStatus(), nullptr);
    host.init(true);
    EXPECT_EQ(host.errorStatus(), nullptr);
    host.setInputSignal(1.0);
    host.step();
    EXPECT_EQ(host.errorStatus(), nullptr);
    host.setGain(std::numeric_limits<double>::quiet_NaN());
    host.step();
    EXPECT_EQ(host.errorStatus(), nullptr);
    host.term();
    EXPECT_EQ(host.errorStatus(), nullptr);
    host.init(false);
    EXPECT_EQ(host.errorStatus(), nullptr);
    EXPECT_TRUE(host.silent.log().empty());
}

INSTANTIATE_TEST_SUITE_P(Models, FullModelBridge,
                         ::testing::Values(KESTREL_FULL_MODEL(ScalerBlock), KESTREL_FULL_MODEL(RunsumBlock)),
                         [](const ::testing::TestParamInfo<FullModelExports>& model) {
                             return std::string(model.param.javaClass);
                         });

}  // namespace
