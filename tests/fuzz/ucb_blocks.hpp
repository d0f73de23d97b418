#pragma once
// The user-code blocks of the catalogue as the fuzz targets see them: each block's .cpp is
// compiled into the target (ucb_block_<library>.cpp), which makes its ucbEntry reachable next to
// its exports.
// The counts and the parameters (their accessors and values after init) come from the catalogue
// (fuzz_catalogue.hpp), the time flag from the adapter, which has it from the block's
// documentation: none of them is taken from the library's own profile.

#include "fuzz_catalogue.hpp"

#include <jni.h>

#include <array>
#include <cstddef>

namespace fuzz {

using UcbEntry = void (*)(jint* intInfo, const jdouble* realInfo, const jdouble* inputs,
                          const jint* inputCount, jdouble* states, jdouble* nextStates,
                          const jint* stateCount, jdouble* outputs, const jint* outputCount,
                          const jdouble* realParams, const jint* intParams);
using UcbHook = void(JNICALL*)(JNIEnv*, jobject, jintArray, jdoubleArray, jdoubleArray, jdoubleArray,
                               jdoubleArray, jdoubleArray, jdoubleArray, jintArray);
using Getter = jdouble(JNICALL*)(JNIEnv*, jobject);
using Setter = void(JNICALL*)(JNIEnv*, jobject, jdouble);

// A parameter reachable from Java through a getter, a setter or both.
struct Parameter {
    const char* name;
    Getter get;  // or null
    Setter set;  // or null
    bool resetByInit;  // an init call reloads it with defaultValue
    double defaultValue;
};

struct UcbBlock {
    const char* library;
    const char* javaClass;
    jint n;
    jint m;
    jint p;
    bool readsTime;  // realInfo[0]; the others must never read it
    UcbEntry entry;
    UcbHook hook;
    std::array<Parameter, KESTREL_FUZZ_UCB_MAX_PARAMETERS> parameters;
    std::size_t parameterCount;
};

// <library>Block, defined by the block's adapter.
#define KESTREL_FUZZ_UCB_DECLARATION(name, n, m, p, setters) extern const UcbBlock name##Block;
KESTREL_FUZZ_UCB_BLOCKS(KESTREL_FUZZ_UCB_DECLARATION)

// Every block, in catalogue order: a target's choice byte indexes this.
#define KESTREL_FUZZ_UCB_POINTER(name, n, m, p, setters) &name##Block,
inline const std::array ucbBlocks = {KESTREL_FUZZ_UCB_BLOCKS(KESTREL_FUZZ_UCB_POINTER)};

}  // namespace fuzz
