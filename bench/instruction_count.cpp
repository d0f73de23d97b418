// Drives one export path of one library a given number of times, for counting its
// instructions under callgrind (see bench/count_instructions.sh):
//   instruction_count --list           each path's name and the exports it runs, one a line
//   instruction_count <path> <calls>   one set-up call, then <calls> calls of the path
// The set-up call is there so that the count of N calls and of 2N calls differ by exactly N
// calls in the steady state, whatever the first call costs.

#include "kestrel_catalogue.hpp"
#include "direct_jni.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#define UCB(ClassName) Java_Kestrel_SequentialDataProcessing_##ClassName##_ucbHook
#define MODEL(ClassName, method) Java_Kestrel_SequentialDataProcessing_##ClassName##_##method
#define QUOTE(text) #text
#define NAME(symbol) QUOTE(symbol)

volatile double sink;  // what the model calls return goes here, so they cannot be dropped

template <direct::Hook hook, direct::Counts counts>
void ordinaryCalls(long calls)
{
    direct::UcbCall call(hook, counts);
    call.start();
    for (long i = 0; i < calls; ++i) call.ordinaryCall();
    sink = call.outputs[0];
}

template <direct::Hook hook, direct::Counts counts>
void initCalls(long calls)
{
    direct::UcbCall call(hook, counts);
    call.start();
    for (long i = 0; i < calls; ++i) {
        call.intInfo[1] = 1;
        call.call();
    }
    sink = call.outputs[0];
}

// outputs looks empty: every call throws IllegalArgumentException, with its message formatted.
template <direct::Hook hook, direct::Counts counts>
void shortArrayCalls(long calls)
{
    direct::UcbCall call(hook, counts);
    call.start();
    call.setLength(5, 0);
    for (long i = 0; i < calls; ++i) call.call();
}

template <auto setInput, auto step, auto getOutput>
void modelSamples(long calls)
{
    double u = 0.25;
    for (long i = 0; i <= calls; ++i) {
        setInput(nullptr, nullptr, u);
        step(nullptr, nullptr);
        sink = getOutput(nullptr, nullptr);
        u = -u;
    }
}

template <auto init>
void modelInits(long calls)
{
    JNIEnv env{&direct::table};
    direct::Counts self{};
    for (long i = 0; i <= calls; ++i) init(&env, direct::handle<jobject>(&self), JNI_TRUE);
}

struct Path {
    const char* name;
    const char* exports;  // comma-separated: the functions whose instructions are counted
    void (*run)(long calls);
};

#define UCB_PATHS(library, ClassName, n, m, p)                                              \
    {library, NAME(UCB(ClassName)), ordinaryCalls<UCB(ClassName), direct::Counts{n, m, p}>}, \
    {library " init", NAME(UCB(ClassName)), initCalls<UCB(ClassName), direct::Counts{n, m, p}>}

#define MODEL_PATHS(library, ClassName)                                                           \
    {library,                                                                                    \
     NAME(MODEL(ClassName, setInputSignal)) "," NAME(MODEL(ClassName, step)) "," NAME(           \
         MODEL(ClassName, getOutputSignal)),                                                     \
     modelSamples<MODEL(ClassName, setInputSignal), MODEL(ClassName, step),                      \
                  MODEL(ClassName, getOutputSignal)>},                                           \
    {library " init", NAME(MODEL(ClassName, init)), modelInits<MODEL(ClassName, init)>}

// Every block of the catalogue; threeterm, the costliest, also through the short-array refusal.
#define UCB_BLOCK_PATHS(name, ClassName, n, m, p) UCB_PATHS(#name, ClassName, n, m, p),
#define MODEL_BLOCK_PATHS(name, ClassName) MODEL_PATHS(#name, ClassName),
const Path paths[] = {
    KESTREL_UCB_BLOCKS(UCB_BLOCK_PATHS)
    {"threeterm short", NAME(UCB(DadudUcbPidBlock)), shortArrayCalls<UCB(DadudUcbPidBlock), direct::Counts{1, 1, 2}>},
    KESTREL_MODEL_BLOCKS(MODEL_BLOCK_PATHS)
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Path& path : paths) std::printf("%s\t%s\n", path.name, path.exports);
        return 0;
    }
    if (argc == 3) {
        char* end = nullptr;
        const long calls = std::strtol(argv[2], &end, 10);
        for (const Path& path : paths) {
            if (std::strcmp(argv[1], path.name) == 0 && *end == '\0' && calls >= 0) {
                path.run(calls);
                return 0;
            }
        }
    }
    std::fprintf(stderr, "usage: %s --list | %s <path> <calls>\n", argv[0], argv[0]);
    return 2;
}
