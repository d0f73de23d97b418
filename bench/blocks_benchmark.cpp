// Cost of one sample through each library's exports. ucbHook runs against the pass-through
// JNI environment of direct_jni.hpp, so what is measured is the bridge and the protocol, not a
// JVM's copying.

#include "Kestrel_SequentialDataProcessing_DadudUcbFirstTest.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbPidBlock.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbRampTest.h"
#include "Kestrel_SequentialDataProcessing_RecurBlock.h"
#include "Kestrel_SequentialDataProcessing_RunsumBlock.h"
#include "Kestrel_SequentialDataProcessing_ScalerBlock.h"

#include "direct_jni.hpp"

#include <benchmark/benchmark.h>

namespace {

// One ordinary call per iteration after an init call, with the states fed back.
void runHook(benchmark::State& state, direct::Hook hook, direct::Counts counts)
{
    direct::UcbCall call(hook, counts);
    call.start();
    for (auto _ : state) {
        call.ordinaryCall();
        benchmark::DoNotOptimize(call.outputs);
    }
}

void threeterm(benchmark::State& s) { runHook(s, Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_ucbHook, {1, 1, 2}); }
void halfstep(benchmark::State& s) { runHook(s, Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_ucbHook, {1, 1, 1}); }
void slopeacc(benchmark::State& s) { runHook(s, Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_ucbHook, {0, 1, 1}); }
void lagdiff(benchmark::State& s) { runHook(s, Java_Kestrel_SequentialDataProcessing_DadudUcbFirstTest_ucbHook, {2, 1, 1}); }

// setInputSignal, step, getOutputSignal: one sample of a model as the host drives it.
template <auto setInput, auto step, auto getOutput>
void runModel(benchmark::State& state)
{
    double u = 0.25;
    for (auto _ : state) {
        setInput(nullptr, nullptr, u);
        step(nullptr, nullptr);
        benchmark::DoNotOptimize(getOutput(nullptr, nullptr));
        u = -u;
    }
}

}  // namespace

BENCHMARK(threeterm);
BENCHMARK(halfstep);
BENCHMARK(slopeacc);
BENCHMARK(lagdiff);
BENCHMARK(runModel<Java_Kestrel_SequentialDataProcessing_ScalerBlock_setInputSignal,
                   Java_Kestrel_SequentialDataProcessing_ScalerBlock_step,
                   Java_Kestrel_SequentialDataProcessing_ScalerBlock_getOutputSignal>)->Name("scaler");
BENCHMARK(runModel<Java_Kestrel_SequentialDataProcessing_RunsumBlock_setInputSignal,
                   Java_Kestrel_SequentialDataProcessing_RunsumBlock_step,
                   Java_Kestrel_SequentialDataProcessing_RunsumBlock_getOutputSignal>)->Name("runsum");
BENCHMARK(runModel<Java_Kestrel_SequentialDataProcessing_RecurBlock_setInputSignal,
                   Java_Kestrel_SequentialDataProcessing_RecurBlock_step,
                   Java_Kestrel_SequentialDataProcessing_RecurBlock_getOutputSignal>)->Name("recur");
