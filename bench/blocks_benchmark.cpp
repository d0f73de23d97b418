// Cost of one sample through each library's exports. ucbHook runs against a minimal JNI
// environment that pins an array by handing out its own storage, so what is measured is the
// bridge and the protocol, not a JVM's copying.

#include "Kestrel_SequentialDataProcessing_DadudUcbFirstTest.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbPidBlock.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbRampTest.h"
#include "Kestrel_SequentialDataProcessing_RecurBlock.h"
#include "Kestrel_SequentialDataProcessing_RunsumBlock.h"
#include "Kestrel_SequentialDataProcessing_ScalerBlock.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

struct Counts {
    jint n, m, p;
};

struct Array {
    jsize length;
    void* elements;
};

template <class Handle>
Handle handle(void* object) { return reinterpret_cast<Handle>(object); }

template <class Object>
Object& object(void* handle) { return *reinterpret_cast<Object*>(handle); }

JNINativeInterface_ directTable()
{
    JNINativeInterface_ table;
    std::memset(&table, 0, sizeof table);
    table.GetObjectClass = [](JNIEnv*, jobject self) { return handle<jclass>(self); };
    table.GetFieldID = [](JNIEnv*, jclass, const char* name, const char*) {
        return handle<jfieldID>(reinterpret_cast<void*>(static_cast<std::uintptr_t>(name[0])));
    };
    table.GetIntField = [](JNIEnv*, jobject self, jfieldID field) {
        const Counts& counts = object<Counts>(self);
        const auto name = static_cast<char>(reinterpret_cast<std::uintptr_t>(field));
        return name == 'n' ? counts.n : name == 'm' ? counts.m : counts.p;
    };
    table.GetArrayLength = [](JNIEnv*, jarray array) { return object<Array>(array).length; };
    table.GetIntArrayElements = [](JNIEnv*, jintArray array, jboolean*) {
        return static_cast<jint*>(object<Array>(array).elements);
    };
    table.GetDoubleArrayElements = [](JNIEnv*, jdoubleArray array, jboolean*) {
        return static_cast<jdouble*>(object<Array>(array).elements);
    };
    table.ReleaseIntArrayElements = [](JNIEnv*, jintArray, jint*, jint) {};
    table.ReleaseDoubleArrayElements = [](JNIEnv*, jdoubleArray, jdouble*, jint) {};
    return table;
}

const JNINativeInterface_ table = directTable();

using Hook = void(JNICALL*)(JNIEnv*, jobject, jintArray, jdoubleArray, jdoubleArray, jdoubleArray,
                             jdoubleArray, jdoubleArray, jdoubleArray, jintArray);

// One ordinary call per iteration after an init call, with the states fed back.
void runHook(benchmark::State& state, Hook hook, Counts counts)
{
    JNIEnv env{&table};
    std::array<jint, 4> intInfo{0, 1, 0, 0};
    std::array<double, 2> realInfo{0.0, 0.1};
    std::array<double, 2> inputs{1.0, 0.5};
    std::array<double, 2> states{};
    std::array<double, 2> nextStates{};
    std::array<double, 1> outputs{};
    Array arrays[] = {{4, intInfo.data()}, {2, realInfo.data()}, {counts.n, inputs.data()},
                      {counts.p, states.data()}, {counts.p, nextStates.data()},
                      {1, outputs.data()}, {0, nullptr}, {0, nullptr}};
    auto call = [&] {
        hook(&env, handle<jobject>(&counts), handle<jintArray>(&arrays[0]),
             handle<jdoubleArray>(&arrays[1]), handle<jdoubleArray>(&arrays[2]),
             handle<jdoubleArray>(&arrays[3]), handle<jdoubleArray>(&arrays[4]),
             handle<jdoubleArray>(&arrays[5]), handle<jdoubleArray>(&arrays[6]),
             handle<jintArray>(&arrays[7]));
    };
    call();
    intInfo[1] = 0;
    for (auto _ : state) {
        call();
        states = nextStates;
        realInfo[0] += realInfo[1];
        benchmark::DoNotOptimize(outputs);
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
