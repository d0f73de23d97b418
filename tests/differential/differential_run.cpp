// differential_run <seed> <calls>: drives every library of the catalogue through the fake JVM
// with seeded random calls, and prints one line per library: its name and a digest of every
// value that came back, bit for bit. The same program built for two platforms, run with the same
// seed and count, must print the same lines: the libraries compute the same bits there.
//   user-code blocks: ucbHook with random inputs, time, sample period and error code, the states
//                     fed back as a host does, now and then an init call, a reset-only call or
//                     states from outside; the digest covers all eight arrays after each call;
//   models:           setInputSignal, step, getOutputSignal, now and then an init (first-time
//                     or not, with a random initGain) or a term; the digest covers every output.
// A third of the doubles are raw bit patterns: NaNs, infinities and subnormals among them.

#include "fake_jvm.hpp"
#include "kestrel_catalogue.hpp"

#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

void fake::Jvm::violation(const std::string& what)
{
    std::fprintf(stderr, "differential_run: JNI rule broken: %s\n", what.c_str());
    std::exit(1);
}

namespace {

// splitmix64: the same sequence on every platform, whatever its C++ library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    bool oneIn(std::uint64_t n) { return next() % n == 0; }
    double value()
    {
        const std::uint64_t bits = next();
        if (bits % 3 == 0) {
            double raw;
            std::memcpy(&raw, &bits, sizeof raw);
            return raw;
        }
        // A magnitude up to 1000 of either sign, from 53 random bits.
        return static_cast<double>(bits >> 11) * 0x1p-53 * 2000.0 - 1000.0;
    }
    jint code()
    {
        switch (next() % 4) {
        case 0: return static_cast<jint>(static_cast<std::int32_t>(next()));
        case 1: return -1;
        default: return 0;
        }
    }

private:
    std::uint64_t state_;
};

// FNV-1a over the bytes of each value, little-endian whatever the platform.
class Digest {
public:
    void add(std::uint64_t bits, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            hash_ ^= (bits >> (8 * i)) & 0xffu;
            hash_ *= 0x100000001b3u;
        }
    }
    void add(jdouble value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        add(bits, 8);
    }
    void add(jint value) { add(static_cast<std::uint32_t>(value), 4); }
    template <class T>
    void add(const std::vector<T>& values)
    {
        for (const T value : values) add(value);
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325u;
};

using UcbHook = void(JNICALL*)(JNIEnv*, jobject, jintArray, jdoubleArray, jdoubleArray, jdoubleArray,
                               jdoubleArray, jdoubleArray, jdoubleArray, jintArray);

std::vector<jdouble> values(Random& random, jint count)
{
    std::vector<jdouble> result(static_cast<std::size_t>(count));
    for (jdouble& value : result) value = random.value();
    return result;
}

std::uint64_t runUcb(UcbHook hook, const char* javaClass, jint n, jint m, jint p, std::uint64_t seed,
                     long calls)
{
    Random random(seed);
    Digest digest;
    std::vector<jdouble> states = values(random, p);
    double time = 0.0;
    for (long call = 0; call < calls; ++call) {
        // A fake JVM per call, as the fake never frees an array before it goes away.
        fake::Jvm jvm;
        const jclass blockClass = jvm.defineClass(javaClass, {{"n", "I"}, {"m", "I"}, {"p", "I"}});
        const jobject self = jvm.newObject("self", blockClass, {{"n", n}, {"m", m}, {"p", p}});
        const double samplePeriod = random.oneIn(8) ? random.value() : 0.01;
        const jint initFlag = call == 0 || random.oneIn(16) ? 1 : 0;
        const jint resetOnly = random.oneIn(32) ? 1 : 0;
        if (random.oneIn(64)) states = values(random, p);
        const jintArray intInfo = jvm.newIntArray("intInfo", {random.code(), initFlag, 0, resetOnly});
        const jdoubleArray realInfo = jvm.newDoubleArray("realInfo", {time, samplePeriod});
        const jdoubleArray inputs = jvm.newDoubleArray("inputs", values(random, n));
        const jdoubleArray stateArray = jvm.newDoubleArray("states", states);
        const jdoubleArray nextStates = jvm.newDoubleArray("nextStates", values(random, p));
        const jdoubleArray outputs = jvm.newDoubleArray("outputs", values(random, m));
        const jdoubleArray realParams = jvm.newDoubleArray("realParams", {});
        const jintArray intParams = jvm.newIntArray("intParams", {});
        hook(jvm.env(), self, intInfo, realInfo, inputs, stateArray, nextStates, outputs, realParams, intParams);
        if (jvm.pendingException()) {
            std::fprintf(stderr, "differential_run: %s: ucbHook left %s pending\n", javaClass,
                         jvm.pendingException()->className.c_str());
            std::exit(1);
        }
        digest.add(jvm.contents(intInfo));
        digest.add(jvm.contents(realInfo));
        digest.add(jvm.contents(stateArray));
        digest.add(jvm.contents(outputs));
        states = jvm.contents(nextStates);
        digest.add(states);
        time += 0.01;
    }
    return digest.value();
}

struct ModelExports {
    void(JNICALL* init)(JNIEnv*, jobject, jboolean);
    void(JNICALL* step)(JNIEnv*, jobject);
    void(JNICALL* term)(JNIEnv*, jobject);
    void(JNICALL* setInputSignal)(JNIEnv*, jobject, jdouble);
    jdouble(JNICALL* getOutputSignal)(JNIEnv*, jobject);
};

std::uint64_t runModel(const ModelExports& model, const char* javaClass, std::uint64_t seed, long calls)
{
    Random random(seed);
    Digest digest;
    fake::Jvm jvm;
    const jclass modelClass = jvm.defineClass(javaClass, {{"initGain", "D"}});
    const jobject self = jvm.newObject("self", modelClass);
    for (long call = 0; call < calls; ++call) {
        if (call == 0 || random.oneIn(50)) {
            jvm.setDouble(self, "initGain", random.value());
            model.init(jvm.env(), self, call == 0 || random.oneIn(2) ? JNI_TRUE : JNI_FALSE);
            jvm.clearLog();
        } else if (random.oneIn(200)) {
            model.term(jvm.env(), self);
        }
        model.setInputSignal(jvm.env(), self, random.value());
        model.step(jvm.env(), self);
        digest.add(model.getOutputSignal(jvm.env(), self));
    }
    return digest.value();
}

void print(const char* library, std::uint64_t digest)
{
    std::printf("%s %016llx\n", library, static_cast<unsigned long long>(digest));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: differential_run <seed> <calls per library>\n");
        return 2;
    }
    const std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const long calls = std::strtol(argv[2], nullptr, 10);
    std::uint64_t library = 0;  // each library's own stream: seed, then its place in the catalogue
#define RUN_UCB(name, ClassName, n, m, p)                                                                  \
    print(#name, runUcb(Java_Kestrel_SequentialDataProcessing_##ClassName##_ucbHook, #ClassName, n, m, p, \
                        seed * 1000 + library++, calls));
    KESTREL_UCB_BLOCKS(RUN_UCB)
#define RUN_MODEL(name, ClassName)                                                                 \
    print(#name, runModel({Java_Kestrel_SequentialDataProcessing_##ClassName##_init,               \
                           Java_Kestrel_SequentialDataProcessing_##ClassName##_step,               \
                           Java_Kestrel_SequentialDataProcessing_##ClassName##_term,               \
                           Java_Kestrel_SequentialDataProcessing_##ClassName##_setInputSignal,     \
                           Java_Kestrel_SequentialDataProcessing_##ClassName##_getOutputSignal},   \
                          #ClassName, seed * 1000 + library++, calls));
    KESTREL_MODEL_BLOCKS(RUN_MODEL)
    return 0;
}
