#pragma once
// The entry protocol of the user-code blocks: the records a block computes on, the profile
// that tells the protocol a block's sizes and routines, and ucbEntry, which moves one call's
// data between the caller's arrays and the records.

#include <jni.h>

#include <array>
#include <cfloat>
#include <cstddef>
#include <type_traits>

#if defined(__FAST_MATH__)
#error "the blocks must be built without fast-math: their results are defined bit for bit"
#endif
static_assert(FLT_EVAL_METHOD == 0, "doubles must be evaluated in double precision");

namespace ucb {

template <std::size_t Inputs>
struct InputRecord {
    std::array<double, Inputs> u;
};

template <std::size_t Outputs>
struct OutputRecord {
    std::array<double, Outputs> y;
};

// Two halves of states; `selector` picks the current one, the other is the next.
template <std::size_t States>
struct StateBuffer {
    double half[2][States];
    jint selector;
};

template <std::size_t States>
double* current(StateBuffer<States>& buffer) { return buffer.half[buffer.selector]; }

template <std::size_t States>
double* next(StateBuffer<States>& buffer) { return buffer.half[1 - buffer.selector]; }

template <std::size_t Params>
struct SubsystemInfo {
    jint errorCode;
    jint initFlag;
    jint resetOnlyFlag;
    double time;
    double samplePeriod;
    // The block's parameter variables, in the block's order, pointed at anew on every call.
    // A computation reads its parameters through these, not by name: everything it works on
    // comes from the records this protocol fills, and these are the variables the setters and
    // getters use, read at the moment of use, so a value a setter stored between two calls, or
    // the defaults an init call has just reloaded, count from that call on.
    std::array<double*, Params> params;
};

template <std::size_t Inputs, std::size_t Outputs, std::size_t States, std::size_t Params>
struct SubsystemStepFunction {
    using type = void (*)(InputRecord<Inputs>&, OutputRecord<Outputs>&, StateBuffer<States>&,
                          SubsystemInfo<Params>&);
};

template <std::size_t Outputs, std::size_t States, std::size_t Params>
struct SubsystemStepFunction<0, Outputs, States, Params> {
    using type = void (*)(OutputRecord<Outputs>&, StateBuffer<States>&, SubsystemInfo<Params>&);
};

// What the protocol needs to know of a block. A block without inputs has no InputRecord,
// and its subsystemStep takes none.
template <std::size_t Inputs, std::size_t Outputs, std::size_t States, std::size_t Params>
struct BlockProfile {
    static constexpr std::size_t inputCount = Inputs;
    static constexpr std::size_t outputCount = Outputs;
    static constexpr std::size_t stateCount = States;

    bool readsTime;
    std::array<double*, Params> params;
    void (*resetParameters)();
    typename SubsystemStepFunction<Inputs, Outputs, States, Params>::type subsystemStep;
};

template <const auto& block>
using Profile = std::remove_cvref_t<decltype(block)>;

// The records of a library, one set per block, zero at load.
template <const auto& block>
constinit InputRecord<Profile<block>::inputCount> inputRecord{};
template <const auto& block>
constinit OutputRecord<Profile<block>::outputCount> outputRecord{};
template <const auto& block>
constinit StateBuffer<Profile<block>::stateCount> stateBuffer{};
template <const auto& block>
constinit SubsystemInfo<std::tuple_size_v<decltype(block.params)>> subsystemInfo{};

inline constexpr jint sizeMismatch = -2;

template <std::size_t Count>
void copy(const double* from, double* to)
{
    for (std::size_t i = 0; i < Count; ++i) to[i] = from[i];
}

template <std::size_t Count>
bool matches(const jint* count) { return *count == static_cast<jint>(Count); }

// One call of a block. Only the first n, m, p elements of the arrays and intInfo[0], [1], [3],
// realInfo[0], [1] are ever touched; realParams and intParams are never read.
template <const auto& block>
void ucbEntry(jint* intInfo, const jdouble* realInfo, const jdouble* inputs, const jint* inputCount,
              jdouble* states, jdouble* nextStates, const jint* stateCount, jdouble* outputs,
              const jint* outputCount, const jdouble* /*realParams*/, const jint* /*intParams*/)
{
    using P = Profile<block>;
    if (!matches<P::inputCount>(inputCount) || !matches<P::outputCount>(outputCount) ||
        !matches<P::stateCount>(stateCount)) {
        intInfo[0] = sizeMismatch;
        return;
    }

    const jint initRequest = intInfo[1];
    if (initRequest == 1) {
        block.resetParameters();
        if (intInfo[3] == 1 && *stateCount != 0) return;
    }
    if (initRequest > 1) return;

    auto& buffer = stateBuffer<block>;
    auto& output = outputRecord<block>;
    auto& info = subsystemInfo<block>;

    if constexpr (P::inputCount > 0) copy<P::inputCount>(inputs, inputRecord<block>.u.data());
    buffer.selector = 0;
    copy<P::stateCount>(states, buffer.half[0]);

    info.errorCode = intInfo[0];
    info.initFlag = initRequest;
    info.resetOnlyFlag = intInfo[3];
    if (block.readsTime) info.time = realInfo[0];
    info.samplePeriod = realInfo[1];
    info.params = block.params;

    if constexpr (P::inputCount > 0) {
        block.subsystemStep(inputRecord<block>, output, buffer, info);
    } else {
        block.subsystemStep(output, buffer, info);
    }

    copy<P::outputCount>(output.y.data(), outputs);
    copy<P::stateCount>(buffer.half[1], nextStates);
    // The caller's flag decides, not initFlag: the computation has cleared that one.
    if (initRequest == 1) {
        buffer.selector = 0;
        copy<P::stateCount>(buffer.half[0], states);
    }
    intInfo[0] = info.errorCode;
}

}  // namespace ucb
