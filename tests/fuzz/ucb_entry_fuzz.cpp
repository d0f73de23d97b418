// Fuzz target: the entry protocol of every user-code block of the catalogue, ucbEntry called directly.
//
// One input picks a block, parameter values for its setters and two calls X and Y (counts,
// intInfo, realInfo and the contents of every array, NaN payloads, infinities, -0.0 and
// subnormals included), then runs
//   reset-only init, setters, X, Y, reset-only init, setters, X again
// with every array fenced by poisoned guard zones and sized to the block's counts. Checked:
//  - no element outside the block's counts is read or written (AddressSanitizer on the guards,
//    on realInfo[0] in the blocks that take no time, on intInfo[2] in half of the runs, on the
//    empty realParams and intParams; canaries in the guards);
//  - counts that do not match the block change intInfo[0] to -2 and nothing else;
//  - intInfo[1] > 1 changes nothing;
//  - a reset-only init (intInfo[1] = 1, intInfo[3] = 1) changes no array and reloads the
//    parameter defaults;
//  - any other call leaves intInfo, realInfo and inputs alone, and states unless it is an init;
//    it reloads the defaults exactly when it is an init; no error code is made up;
//  - the second X gives the same bits as the first, whatever Y did and whatever the outputs
//    and next states held before.

#include "fuzz_support.hpp"
#include "ucb_blocks.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using fuzz::fail;
using fuzz::Guarded;
using fuzz::Reader;
using fuzz::sameBits;
using fuzz::UcbBlock;

struct Call {
    jint n, m, p;
    std::vector<jint> intInfo;
    std::vector<jdouble> realInfo;
    std::vector<jdouble> inputs;
    std::vector<jdouble> states;
    std::vector<jdouble> nextStates;
    std::vector<jdouble> outputs;
};

struct Outcome {
    Call after;
    std::vector<jdouble> parameters;  // each getter's value after the call (0.0 where none)
};

std::vector<jdouble> reals(Reader& in, jint count)
{
    std::vector<jdouble> values(static_cast<std::size_t>(count));
    for (jdouble& value : values) value = in.real();
    return values;
}

// Mostly the block's own count, one time in eight any int.
jint count(Reader& in, jint blocks)
{
    return in.byte() < 224 ? blocks : in.integer();
}

Call readCall(Reader& in, const UcbBlock& block)
{
    Call call;
    call.n = count(in, block.n);
    call.m = count(in, block.m);
    call.p = count(in, block.p);
    call.intInfo = {in.integer(), in.integer(), in.integer(), in.integer()};
    call.realInfo = reals(in, 2);
    call.inputs = reals(in, block.n);
    call.states = reals(in, block.p);
    call.nextStates = reals(in, block.p);
    call.outputs = reals(in, block.m);
    return call;
}

std::vector<jdouble> parameters(const UcbBlock& block)
{
    std::vector<jdouble> values(block.parameterCount, 0.0);
    for (std::size_t i = 0; i < block.parameterCount; ++i) {
        if (block.parameters[i].get != nullptr) values[i] = block.parameters[i].get(nullptr, nullptr);
    }
    return values;
}

Outcome run(const UcbBlock& block, const Call& call, bool fenceIntInfo2)
{
    // intInfo moved by 4 bytes puts intInfo[2] at the end of a shadow granule, where it can be
    // poisoned alone; the 4 guard bytes before intInfo[0] are then only canary-checked.
    Guarded<jint> intInfo(call.intInfo, fenceIntInfo2 ? 4 : 0);
    if (fenceIntInfo2) intInfo.poisonElement(2);
    Guarded<jdouble> realInfo(call.realInfo);
    if (!block.readsTime) realInfo.poisonElement(0);
    Guarded<jdouble> inputs(call.inputs);
    Guarded<jdouble> states(call.states);
    Guarded<jdouble> nextStates(call.nextStates);
    Guarded<jdouble> outputs(call.outputs);
    Guarded<jdouble> realParams({});
    Guarded<jint> intParams({});
    Guarded<jint> n({call.n});
    Guarded<jint> m({call.m});
    Guarded<jint> p({call.p});

    block.entry(intInfo.data(), realInfo.data(), inputs.data(), n.data(), states.data(), nextStates.data(),
                p.data(), outputs.data(), m.data(), realParams.data(), intParams.data());

    Outcome outcome{call, parameters(block)};
    outcome.after.intInfo = intInfo.contents("intInfo");
    outcome.after.realInfo = realInfo.contents("realInfo");
    outcome.after.inputs = inputs.contents("inputs");
    outcome.after.states = states.contents("states");
    outcome.after.nextStates = nextStates.contents("nextStates");
    outcome.after.outputs = outputs.contents("outputs");
    realParams.contents("realParams");
    intParams.contents("intParams");
    if (n.contents("n")[0] != call.n || m.contents("m")[0] != call.m || p.contents("p")[0] != call.p) {
        fail("the counts were written");
    }
    return outcome;
}

void expectSame(const char* what, const Call& actual, const Call& expected, const UcbBlock& block)
{
    const char* differs = nullptr;
    if (!sameBits(actual.intInfo, expected.intInfo)) differs = "intInfo";
    else if (!sameBits(actual.realInfo, expected.realInfo)) differs = "realInfo";
    else if (!sameBits(actual.inputs, expected.inputs)) differs = "inputs";
    else if (!sameBits(actual.states, expected.states)) differs = "states";
    else if (!sameBits(actual.nextStates, expected.nextStates)) differs = "nextStates";
    else if (!sameBits(actual.outputs, expected.outputs)) differs = "outputs";
    if (differs == nullptr) return;
    std::fprintf(stderr, "%s: %s\n", block.library, what);
    fail("unexpected contents of", differs);
}

// The parameters after a call: the defaults after an init call, otherwise those before it.
void expectParameters(const UcbBlock& block, const std::vector<jdouble>& before, const std::vector<jdouble>& after,
                      bool init)
{
    for (std::size_t i = 0; i < block.parameterCount; ++i) {
        const fuzz::Parameter& parameter = block.parameters[i];
        if (parameter.get == nullptr) continue;
        const double expected = init && parameter.resetByInit ? parameter.defaultValue : before[i];
        if (!sameBits(after[i], expected)) fail("unexpected value of parameter", parameter.name);
    }
}

// Checks one call's outcome against the protocol; true when the call computed a step.
bool checkProtocol(const UcbBlock& block, const Call& call, const std::vector<jdouble>& parametersBefore,
                   const Outcome& outcome)
{
    Call expected = call;
    const jint request = call.intInfo[1];
    if (call.n != block.n || call.m != block.m || call.p != block.p) {
        expected.intInfo[0] = -2;
        expectSame("size mismatch changes only intInfo[0]", outcome.after, expected, block);
        expectParameters(block, parametersBefore, outcome.parameters, false);
        return false;
    }
    if (request > 1) {
        expectSame("a skipped call changes nothing", outcome.after, expected, block);
        expectParameters(block, parametersBefore, outcome.parameters, false);
        return false;
    }
    if (request == 1 && call.intInfo[3] == 1) {
        expectSame("a reset-only init changes no array", outcome.after, expected, block);
        expectParameters(block, parametersBefore, outcome.parameters, true);
        return false;
    }
    expected.outputs = outcome.after.outputs;
    expected.nextStates = outcome.after.nextStates;
    if (request == 1) expected.states = outcome.after.states;
    expectSame("a step changes only outputs, nextStates and (on init) states", outcome.after, expected, block);
    expectParameters(block, parametersBefore, outcome.parameters, request == 1);
    return true;
}

struct SetterCall {
    fuzz::Setter set;
    double value;
};

void resetOnly(const UcbBlock& block, bool fence)
{
    Call call{block.n, block.m, block.p, {0, 1, 0, 1}, {0.0, 0.1}, std::vector<jdouble>(static_cast<std::size_t>(block.n), 1.0),
              std::vector<jdouble>(static_cast<std::size_t>(block.p), 2.0),
              std::vector<jdouble>(static_cast<std::size_t>(block.p), 3.0),
              std::vector<jdouble>(static_cast<std::size_t>(block.m), 4.0)};
    const std::vector<jdouble> before = parameters(block);
    checkProtocol(block, call, before, run(block, call, fence));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    const std::uint8_t choice = in.byte();
    const UcbBlock& block = *fuzz::ucbBlocks[choice % fuzz::ucbBlocks.size()];
    const bool fence = (choice & 0x10) != 0;

    std::vector<SetterCall> setters;
    for (std::size_t i = 0; i < block.parameterCount; ++i) {
        const fuzz::Parameter& parameter = block.parameters[i];
        if (parameter.set != nullptr && (in.byte() & 1) != 0) setters.push_back({parameter.set, in.real()});
    }
    const Call x = readCall(in, block);
    const Call y = readCall(in, block);

    resetOnly(block, fence);
    for (const SetterCall& s : setters) s.set(nullptr, nullptr, s.value);
    const std::vector<jdouble> beforeX = parameters(block);
    const Outcome first = run(block, x, fence);
    const bool computed = checkProtocol(block, x, beforeX, first);

    const std::vector<jdouble> beforeY = parameters(block);
    checkProtocol(block, y, beforeY, run(block, y, !fence));

    // X again from the same parameters, with what Y's outputs and next states held before in
    // place of X's: a step must not depend on them.
    resetOnly(block, fence);
    for (const SetterCall& s : setters) s.set(nullptr, nullptr, s.value);
    Call again = x;
    again.outputs = y.outputs;
    again.nextStates = y.nextStates;
    const std::vector<jdouble> beforeAgain = parameters(block);
    if (!sameBits(beforeAgain, beforeX)) fail("the same setters gave other parameters");
    const Outcome second = run(block, again, fence);
    checkProtocol(block, again, beforeAgain, second);
    if (computed) {
        expectSame("the same call again gives the same bits", second.after, first.after, block);
    }
    if (!sameBits(second.parameters, first.parameters)) fail("the same call again gives other parameters");
    return 0;
}
