// The entry protocol that all four user-code blocks share, run against each library: the kinds
// of call selected by intInfo[1] and intInfo[3], the size check, and the error code.
//
// Every array is longer than the block needs and its extra elements, intInfo[2], realParams and
// intParams hold markers (NaN payloads among them) that no call may change. The results of each
// block's init and ordinary step are those of its worked example.

#include "Kestrel_SequentialDataProcessing_DadudUcbFirstTest.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbPidBlock.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbRampTest.h"
#include "ucb_call.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr jint incomingErrorCode = 7;

struct Block {
    const char* name;
    UcbHook hook;
    const char* javaClass;
    Counts counts;
    double time;
    double samplePeriod;
    std::vector<double> inputs;  // the block's n inputs, then markers
    std::vector<double> states;  // the block's p states, then markers
    std::vector<double> initOutputs;
    std::vector<double> initNextStates;
    std::vector<double> initStates;  // what an init call writes back into states
    std::vector<double> stepOutputs;  // an ordinary step from `states`
    std::vector<double> stepNextStates;
};

void PrintTo(const Block& block, std::ostream* out) { *out << block.name; }

const std::vector<Block> blocks = {
    // threeterm and halfstep never read the time, lagdiff neither the time nor the sample period:
    // markers stand there.
    {"threeterm", Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_ucbHook, "DadudUcbPidBlock",
     {1, 1, 2}, quietNanPayload, 0.1, {1.0, signalingNanPayload}, {10.0, 0.1, untouched},
     {1000.0}, {10.0, 0.0}, {10.0, -0.1}, {1000.0002}, {10.0, 0.2}},
    {"halfstep", Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_ucbHook,
     "DadudUcbIntegratorTest", {1, 1, 1}, quietNanPayload, 0.5, {2.0, signalingNanPayload},
     {10.25, untouched}, {20.0}, {10.5}, {9.5}, {21.5}, {11.25}},
    {"slopeacc", Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_ucbHook, "DadudUcbRampTest",
     {0, 1, 1}, 21.0, 0.5, {signalingNanPayload}, {3.5, untouched}, {15.0}, {3.5}, {2.5}, {20.0}, {4.5}},
    {"lagdiff", Java_Kestrel_SequentialDataProcessing_DadudUcbFirstTest_ucbHook, "DadudUcbFirstTest",
     {2, 1, 1}, quietNanPayload, quietNanPayload, {7.0, 1.0, signalingNanPayload}, {5.0, untouched},
     {98.0}, {7.0}, {99.0}, {4.0}, {7.0}},
};

// The arrays of a call to `block` with the given flags, before the call.
UcbArrays callOf(const Block& block, jint initFlag, jint resetOnlyFlag)
{
    UcbArrays arrays;
    arrays.intInfo = {incomingErrorCode, initFlag, untouchedInt, resetOnlyFlag, untouchedInt,
                      std::numeric_limits<jint>::min()};
    arrays.realInfo = {block.time, block.samplePeriod, untouched};
    arrays.inputs = block.inputs;
    arrays.states = block.states;
    arrays.nextStates = std::vector<double>(static_cast<std::size_t>(block.counts.p) + 1, untouched);
    arrays.outputs = std::vector<double>(static_cast<std::size_t>(block.counts.m) + 1, untouched);
    arrays.realParams = {quietNanPayload, -0.0, signalingNanPayload};
    arrays.intParams = {untouchedInt, -1};
    return arrays;
}

std::vector<double> overwritten(std::vector<double> array, const std::vector<double>& front)
{
    for (std::size_t i = 0; i < front.size(); ++i) array[i] = front[i];
    return array;
}

void run(const Block& block, UcbArrays& arrays, Counts counts)
{
    callUcbHook(block.hook, block.javaClass, counts, arrays);
}

enum class Effect {
    none,        // no array changes
    initCall,    // init step: outputs, nextStates and states written
    ordinary,    // step from the caller's states: outputs and nextStates written
    initBranch,  // init step without parameter reset or write-back into states
};

struct Kind {
    const char* name;
    jint initFlag;
    jint resetOnlyFlag;
    Effect effect;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

const std::vector<Kind> kinds = {
    {"InitResetOnly", 1, 1, Effect::none},
    {"Init", 1, 0, Effect::initCall},
    {"InitResetOnlyFlag2", 1, 2, Effect::initCall},
    {"InitResetOnlyFlagNegative", 1, -1, Effect::initCall},
    {"Skip2", 2, 0, Effect::none},
    {"Skip2ResetOnly", 2, 1, Effect::none},
    {"SkipMax", std::numeric_limits<jint>::max(), 0, Effect::none},
    {"Ordinary", 0, 0, Effect::ordinary},
    {"OrdinaryResetOnly", 0, 1, Effect::ordinary},
    {"NegativeFlag", -1, 0, Effect::initBranch},
    {"MinimumFlagResetOnly", std::numeric_limits<jint>::min(), 1, Effect::initBranch},
};

class UcbProtocol : public ::testing::TestWithParam<std::tuple<Block, Kind>> {
protected:
    // The kinds of call are checked with the parameters at their defaults, whatever ran before.
    void SetUp() override
    {
        const Block& block = std::get<0>(GetParam());
        UcbArrays resetOnly = callOf(block, 1, 1);
        run(block, resetOnly, block.counts);
    }
};

TEST_P(UcbProtocol, KindOfCallDecidesWhatIsWritten)
{
    const auto& [block, kind] = GetParam();
    UcbArrays call = callOf(block, kind.initFlag, kind.resetOnlyFlag);
    UcbArrays expected = call;
    switch (kind.effect) {
    case Effect::none:
        break;
    case Effect::initCall:
        expected.states = overwritten(expected.states, block.initStates);
        [[fallthrough]];
    case Effect::initBranch:
        expected.outputs = overwritten(expected.outputs, block.initOutputs);
        expected.nextStates = overwritten(expected.nextStates, block.initNextStates);
        break;
    case Effect::ordinary:
        expected.outputs = overwritten(expected.outputs, block.stepOutputs);
        expected.nextStates = overwritten(expected.nextStates, block.stepNextStates);
        break;
    }
    run(block, call, block.counts);
    EXPECT_SAME_ARRAYS(call, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, UcbProtocol, ::testing::Combine(::testing::ValuesIn(blocks), ::testing::ValuesIn(kinds)),
    [](const ::testing::TestParamInfo<UcbProtocol::ParamType>& call) {
        return std::string(std::get<0>(call.param).name) + "_" + std::get<1>(call.param).name;
    });

class UcbBlock : public ::testing::TestWithParam<Block> {
protected:
    void SetUp() override
    {
        UcbArrays resetOnly = callOf(GetParam(), 1, 1);
        run(GetParam(), resetOnly, GetParam().counts);
    }
};

// No block sets an error of its own: whatever intInfo[0] brings comes back, a -2 left over from
// an earlier failed call included.
TEST_P(UcbBlock, ErrorCodePassesThrough)
{
    const Block& block = GetParam();
    for (const jint code : std::initializer_list<jint>{0, -2, -1, 1, std::numeric_limits<jint>::min(),
                                                   std::numeric_limits<jint>::max()}) {
        for (jint initFlag : {1, 0}) {
            SCOPED_TRACE("intInfo[0] = " + std::to_string(code) + ", intInfo[1] = " + std::to_string(initFlag));
            UcbArrays call = callOf(block, initFlag, 0);
            call.intInfo[0] = code;
            UcbArrays expected = call;
            expected.outputs = overwritten(expected.outputs, initFlag == 1 ? block.initOutputs : block.stepOutputs);
            expected.nextStates =
                overwritten(expected.nextStates, initFlag == 1 ? block.initNextStates : block.stepNextStates);
            if (initFlag == 1) expected.states = overwritten(expected.states, block.initStates);
            run(block, call, block.counts);
            EXPECT_SAME_ARRAYS(call, expected);
        }
    }
}

// Counts that differ from the block's in any one of n, m, p: -2 in intInfo[0] and nothing else,
// on an init call as on an ordinary one.
TEST_P(UcbBlock, SizeMismatchWritesOnlyTheErrorCode)
{
    const Block& block = GetParam();
    const Counts own = block.counts;
    const Counts wrong[] = {
        {own.n + 1, own.m, own.p}, {own.n - 1, own.m, own.p}, {own.n, own.m + 1, own.p},
        {own.n, own.m - 1, own.p}, {own.n, own.m, own.p + 1}, {own.n, own.m, own.p - 1},
        {own.p, own.n, own.m},
    };
    for (const Counts& counts : wrong) {
        if (counts.n == own.n && counts.m == own.m && counts.p == own.p) continue;
        for (const auto& [initFlag, resetOnlyFlag] : {std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 0},
                                                     std::pair{2, 0}, std::pair{-1, 0}}) {
            SCOPED_TRACE("n, m, p = " + std::to_string(counts.n) + ", " + std::to_string(counts.m) + ", " +
                         std::to_string(counts.p) + "; intInfo[1] = " + std::to_string(initFlag) +
                         ", intInfo[3] = " + std::to_string(resetOnlyFlag));
            UcbArrays call = callOf(block, initFlag, resetOnlyFlag);
            UcbArrays expected = call;
            expected.intInfo[0] = -2;
            run(block, call, counts);
            EXPECT_SAME_ARRAYS(call, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, UcbBlock, ::testing::ValuesIn(blocks),
                         [](const ::testing::TestParamInfo<Block>& block) { return block.param.name; });

}  // namespace
