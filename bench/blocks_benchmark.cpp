// Cost of one sample through each library's exports. ucbHook runs against the pass-through
// JNI environment of direct_jni.hpp, so what is measured is the bridge and the protocol, not a
// JVM's copying.

#include "kestrel_catalogue.hpp"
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

#define UCB_BENCHMARK(name, ClassName, n, m, p)                                                   \
    void name(benchmark::State& s)                                                                \
    {                                                                                             \
        runHook(s, Java_Kestrel_SequentialDataProcessing_##ClassName##_ucbHook, {n, m, p});      \
    }
KESTREL_UCB_BLOCKS(UCB_BENCHMARK)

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

// Each block of the catalogue, under its library's name.
#define REGISTER_UCB(name, ClassName, n, m, p) BENCHMARK(name);
KESTREL_UCB_BLOCKS(REGISTER_UCB)
#define REGISTER_MODEL(name, ClassName)                                                  \
    BENCHMARK(runModel<Java_Kestrel_SequentialDataProcessing_##ClassName##_setInputSignal, \
                       Java_Kestrel_SequentialDataProcessing_##ClassName##_step,           \
                       Java_Kestrel_SequentialDataProcessing_##ClassName##_getOutputSignal>) \
        ->Name(#name);
KESTREL_MODEL_BLOCKS(REGISTER_MODEL)
