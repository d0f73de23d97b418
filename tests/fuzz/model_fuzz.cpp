// Fuzz target: the model bridge and every model of the block catalogue, driven by random call
// sequences of every export on the fake JVM (fake_jvm.hpp). What the bridge promises holds for
// every model, whichever form of model/bridge.hpp serves it (fuzz_catalogue.hpp says which):
// init(firstTime) takes any byte (every nonzero one counts as true); a first-time init clears
// the input and, in the full form, the output, then loads the gain from the object's double
// field initGain, which the input makes declared, inherited, missing, of type int or static:
// when GetFieldID cannot find it, NoSuchFieldError is pending and the gain is unchanged. The
// reduced form's init keeps the output. The output changes at a step and nowhere else; the
// setters store what they are given; only a first-time init of the full form may call the JNI
// environment; ErrorStatus returns null.
//
// The models whose equations are written here, from their documentation, are also held bit for
// bit to them:
//   scaler  y = g u
//   runsum  y = g x, then x = 1.0 u + x           (x = 0 after every init and at load)
//   recur   y = u - 1.0 yPrevious, yPrevious = y   (yPrevious = 0 after every init and at load)
// A model of the catalogue without an equation here is fuzzed all the same, against everything
// above and against itself: a first-time init starts a run afresh, so within one input every
// step's output must be what an earlier step gave after the same calls since a first-time init
// (the same inputs and gains at its steps, the same inits and terms between them). Its numerics
// are its own tests' and the Java reference's.
//
// The block data live for the whole process, and so does the model here: it starts from the
// load-time values and sees every call. Each input starts by bringing every block to a known
// state through its exports, so that a failing input fails on its own too.

#include "fake_jvm.hpp"
#include "fuzz_catalogue.hpp"
#include "fuzz_support.hpp"
#include "kestrel_catalogue.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

using fuzz::fail;
using fuzz::Reader;
using fuzz::sameBits;

struct Exports {
    const char* library;
    const char* javaClass;
    bool full;  // the full form: gain, getInputSignal, ErrorStatus, initGain
    double gainAtLoad;  // full form
    void(JNICALL* init)(JNIEnv*, jobject, jboolean);
    void(JNICALL* step)(JNIEnv*, jobject);
    void(JNICALL* term)(JNIEnv*, jobject);
    void(JNICALL* setInputSignal)(JNIEnv*, jobject, jdouble);
    jdouble(JNICALL* getInputSignal)(JNIEnv*, jobject);
    jdouble(JNICALL* getOutputSignal)(JNIEnv*, jobject);
    void(JNICALL* setGain)(JNIEnv*, jobject, jdouble);
    jdouble(JNICALL* getGain)(JNIEnv*, jobject);
    jstring(JNICALL* errorStatus)(JNIEnv*, jobject);
};

#define MODEL_EXPORT(Class, method) Java_Kestrel_SequentialDataProcessing_##Class##_##method
#define FULL_EXPORTS(library, Class, gainAtLoad)                                                            \
    Exports{#library,                                                                                       \
            #Class,                                                                                         \
            true,                                                                                           \
            gainAtLoad,                                                                                     \
            MODEL_EXPORT(Class, init),                                                                      \
            MODEL_EXPORT(Class, step),                                                                      \
            MODEL_EXPORT(Class, term),                                                                      \
            MODEL_EXPORT(Class, setInputSignal),                                                            \
            MODEL_EXPORT(Class, getInputSignal),                                                            \
            MODEL_EXPORT(Class, getOutputSignal),                                                           \
            MODEL_EXPORT(Class, setGain),                                                                   \
            MODEL_EXPORT(Class, getGain),                                                                   \
            MODEL_EXPORT(Class, ErrorStatus)},
#define REDUCED_EXPORTS(library, Class)                                                                     \
    Exports{#library,                                                                                       \
            #Class,                                                                                         \
            false,                                                                                          \
            0.0,                                                                                            \
            MODEL_EXPORT(Class, init),                                                                      \
            MODEL_EXPORT(Class, step),                                                                      \
            MODEL_EXPORT(Class, term),                                                                      \
            MODEL_EXPORT(Class, setInputSignal),                                                            \
            nullptr,                                                                                        \
            MODEL_EXPORT(Class, getOutputSignal),                                                           \
            nullptr,                                                                                        \
            nullptr,                                                                                        \
            nullptr},

// Every model of the catalogue, in its order: an operation byte picks one by its index.
const std::array exports = {KESTREL_FUZZ_MODELS(FULL_EXPORTS, REDUCED_EXPORTS)};
constexpr std::size_t modelCount = exports.size();

// The expected block data, from the load-time values on.
struct Model {
    double input = 0.0;
    double output = 0.0;
    double gain = 0.0;  // full form
    double state = 0.0;  // runsum's sum, recur's previous output
};

// One step of a model whose equation this target knows.
using Equation = void (*)(Model&);

struct KnownEquation {
    const char* library;
    Equation step;
};

const KnownEquation knownEquations[] = {
    {"scaler", [](Model& m) { m.output = m.input * m.gain; }},
    {"runsum",
     [](Model& m) {
         m.output = m.state * m.gain;
         m.state = (1.0 * m.input) + m.state;
     }},
    {"recur",
     [](Model& m) {
         const double feedback = m.state * 1.0;
         m.output = m.input - feedback;
         m.state = m.output;
     }},
};

Equation equationOf(const char* library)
{
    for (const KnownEquation& known : knownEquations) {
        if (std::strcmp(known.library, library) == 0) return known.step;
    }
    return nullptr;
}

// What a model without an equation did since its last first-time init, and the output of
// every step of the runs of this input so far, keyed by what came before it.
struct Replay {
    bool started = false;  // a first-time init was seen in this input
    std::vector<std::uint64_t> calls;  // a step: 1, the input's and the gain's bits; init(false): 2; term: 3
    std::map<std::vector<std::uint64_t>, std::uint64_t> outputs;
};

struct Expected {
    Equation equation;  // or null
    Model model;
    Replay replay;
};

std::array<Expected, modelCount> makeModels()
{
    std::array<Expected, modelCount> models{};
    for (std::size_t i = 0; i < modelCount; ++i) {
        models[i].equation = equationOf(exports[i].library);
        models[i].model.gain = exports[i].gainAtLoad;  // input and output are 0.0 at load
    }
    return models;
}

std::array<Expected, modelCount> models = makeModels();

void modelInit(std::size_t library, bool firstTime)
{
    Model& m = models[library].model;
    if (firstTime) {
        m.input = 0.0;
        if (exports[library].full) m.output = 0.0;
    }
    m.state = 0.0;  // every model with an equation here restarts its state at every init
    Replay& replay = models[library].replay;
    if (firstTime) {
        replay.started = true;
        replay.calls.clear();
    } else {
        replay.calls.push_back(2);
    }
}

// A step of a model without an equation: its output, against an earlier run's.
void replayStep(std::size_t library, double output)
{
    Replay& replay = models[library].replay;
    if (!replay.started) return;
    const Model& m = models[library].model;
    replay.calls.insert(replay.calls.end(), {1, fuzz::bitsOf(m.input), fuzz::bitsOf(m.gain)});
    const auto [earlier, first] = replay.outputs.try_emplace(replay.calls, fuzz::bitsOf(output));
    if (!first && earlier->second != fuzz::bitsOf(output)) {
        std::fprintf(stderr, "%s: a step gave %a, an earlier run after the same calls %a\n",
                     exports[library].library, output, fuzz::fromBits(earlier->second));
        fail("a model's run after a first-time init is not what the same calls gave before");
    }
}

void expectBits(const char* library, const char* what, double actual, double expected)
{
    if (sameBits(actual, expected)) return;
    std::fprintf(stderr, "%s %s: %a [%016llx], expected %a [%016llx]\n", library, what, actual,
                 static_cast<unsigned long long>(fuzz::bitsOf(actual)), expected,
                 static_cast<unsigned long long>(fuzz::bitsOf(expected)));
    fail("a getter differs from the model");
}

// Every getter of every block against the model.
void checkAll(JNIEnv* env)
{
    for (std::size_t i = 0; i < modelCount; ++i) {
        const Exports& e = exports[i];
        const Model& m = models[i].model;
        expectBits(e.library, "getOutputSignal", e.getOutputSignal(env, nullptr), m.output);
        if (!e.full) continue;
        expectBits(e.library, "getInputSignal", e.getInputSignal(env, nullptr), m.input);
        expectBits(e.library, "getGain", e.getGain(env, nullptr), m.gain);
        if (e.errorStatus(env, nullptr) != nullptr) fail("ErrorStatus returned a string");
    }
}

enum class GainField { Declared, Inherited, Missing, OtherType, Static };

struct Receiver {
    jobject self;
    bool hasGain;  // GetFieldID("initGain", "D") finds it
    double gain;
};

Receiver makeReceiver(fake::Jvm& jvm, const char* javaClass, GainField form, double gain)
{
    std::vector<fake::Field> declared = {{"n", "I"}};  // a decoy
    std::vector<fake::Field> inherited;
    switch (form) {
    case GainField::Declared: declared.push_back({"initGain", "D"}); break;
    case GainField::Inherited: inherited.push_back({"initGain", "D"}); break;
    case GainField::Missing: break;
    case GainField::OtherType: declared.push_back({"initGain", "I"}); break;
    case GainField::Static: declared.push_back({"initGain", "D", true}); break;
    }
    const jclass base = jvm.defineClass("Base", inherited);
    const jobject self = jvm.newObject(javaClass, jvm.defineClass(javaClass, declared, base));
    jvm.setDouble(self, "initGain", gain);
    const bool found = form == GainField::Declared || form == GainField::Inherited;
    return {self, found, gain};
}

// One export call, checked: its JNI calls, its exception, its effect through the model.
void call(fake::Jvm& jvm, std::size_t library, int exportChoice, const Receiver& receiver, Reader& in)
{
    const Exports& e = exports[library];
    Expected& expected = models[library];
    Model& m = expected.model;
    JNIEnv* const env = jvm.env();
    const int callsBefore = jvm.calls();
    bool mayCallJni = false;
    switch (e.full ? exportChoice % 9 : exportChoice % 5) {
    case 0: {
        const jboolean firstTime = in.byte();  // any byte: JNI booleans from native callers
        const bool first = firstTime != 0;
        e.init(env, receiver.self, firstTime);
        modelInit(library, first);
        if (e.full && first) {
            mayCallJni = true;
            if (receiver.hasGain) {
                m.gain = receiver.gain;
            } else {
                if (!jvm.pendingException() || jvm.pendingException()->className != "java/lang/NoSuchFieldError") fail("init without initGain left no NoSuchFieldError");
                jvm.clearException();  // the caller's Java code sees it here
            }
        }
        break;
    }
    case 1:
        e.step(env, receiver.self);
        if (expected.equation != nullptr) {
            expected.equation(m);
        } else {
            m.output = e.getOutputSignal(env, receiver.self);  // what the step made, held from here on
            replayStep(library, m.output);
        }
        break;
    case 2:
        e.term(env, receiver.self);
        expected.replay.calls.push_back(3);
        break;
    case 3: {
        const double value = in.real();
        e.setInputSignal(env, receiver.self, value);
        m.input = value;
        break;
    }
    case 4: expectBits(e.library, "getOutputSignal", e.getOutputSignal(env, receiver.self), m.output); break;
    case 5: expectBits(e.library, "getInputSignal", e.getInputSignal(env, receiver.self), m.input); break;
    case 6: {
        const double value = in.real();
        e.setGain(env, receiver.self, value);
        m.gain = value;
        break;
    }
    case 7: expectBits(e.library, "getGain", e.getGain(env, receiver.self), m.gain); break;
    case 8:
        if (e.errorStatus(env, receiver.self) != nullptr) fail("ErrorStatus returned a string");
        break;
    }
    if (jvm.pendingException()) fail("an export left an exception pending:", jvm.pendingException()->className.c_str());
    if (!mayCallJni && jvm.calls() != callsBefore) fail("an export called the JNI environment:", e.library);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    fake::Jvm jvm;

    // Whatever earlier inputs did, the model knows it: check, then start from a known state:
    // a first-time init of each model, the full form's with a gain from the input, and a step
    // of each reduced one, whose init keeps the output.
    checkAll(jvm.env());
    for (Expected& model : models) model.replay = Replay{};
    std::array<Receiver, modelCount> starts{};
    for (std::size_t library = 0; library < modelCount; ++library) {
        const Exports& e = exports[library];
        starts[library] = e.full ? makeReceiver(jvm, e.javaClass, GainField::Declared, in.real())
                                 : makeReceiver(jvm, e.javaClass, GainField::Missing, 0.0);
    }
    {
        const std::array<std::uint8_t, modelCount> firstTime = [] {
            std::array<std::uint8_t, modelCount> bytes{};
            bytes.fill(1);
            return bytes;
        }();
        Reader start(firstTime.data(), firstTime.size());
        for (std::size_t library = 0; library < modelCount; ++library) call(jvm, library, 0, starts[library], start);
        for (std::size_t library = 0; library < modelCount; ++library) {
            if (!exports[library].full) call(jvm, library, 1, starts[library], start);
        }
    }
    checkAll(jvm.env());

    // Two receivers per block, each with its own form of initGain.
    std::array<std::array<Receiver, 2>, modelCount> receivers{};
    for (std::size_t library = 0; library < modelCount; ++library) {
        for (Receiver& receiver : receivers[library]) {
            const auto form = static_cast<GainField>(in.byte() % 5);
            receiver = makeReceiver(jvm, exports[library].javaClass, form, in.real());
        }
    }

    // An operation byte: the model (op mod the count), the receiver, then the export.
    while (!in.done()) {
        const std::uint8_t op = in.byte();
        const std::size_t library = op % modelCount;
        call(jvm, library, op / (2 * modelCount), receivers[library][(op / modelCount) % 2], in);
    }
    checkAll(jvm.env());
    return 0;
}
