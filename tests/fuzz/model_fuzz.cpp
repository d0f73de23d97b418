// Fuzz target: the model bridge and the three models, driven by random call sequences of every
// export of scaler, runsum and recur, on the fake JVM (fake_jvm.hpp), held bit for bit against
// a model of each block written here from the blocks' documented equations:
//   scaler  y = g u
//   runsum  y = g x, then x = 1.0 u + x           (x = 0 after every init and at load)
//   recur   y = u - 1.0 yPrevious, yPrevious = y   (yPrevious = 0 after every init and at load)
// init(firstTime) takes any byte (every nonzero one counts as true); a first-time init of
// scaler or runsum clears the input, the output and the state, then loads the gain from the
// object's double field initGain, which the input makes declared, inherited, missing, of type
// int or static: when GetFieldID cannot find it, NoSuchFieldError is pending and the gain is
// unchanged. recur's init keeps its output. Only a first-time init of scaler and runsum may
// call the JNI environment; ErrorStatus returns null.
//
// The block data live for the whole process, and so does the model here: it starts from the
// load-time values and sees every call. Each input starts by bringing every block to a known
// state through its exports, so that a failing input fails on its own too.

#include "Kestrel_SequentialDataProcessing_RecurBlock.h"
#include "Kestrel_SequentialDataProcessing_RunsumBlock.h"
#include "Kestrel_SequentialDataProcessing_ScalerBlock.h"
#include "fake_jvm.hpp"
#include "fuzz_support.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

using fuzz::fail;
using fuzz::Reader;
using fuzz::sameBits;

struct Exports {
    const char* library;
    const char* javaClass;
    bool full;  // the full form: gain, getInputSignal, ErrorStatus, initGain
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

#define FULL_EXPORTS(library, Class)                                                                          \
    Exports                                                                                                   \
    {                                                                                                         \
        library, #Class, true, Java_Kestrel_SequentialDataProcessing_##Class##_init,                         \
            Java_Kestrel_SequentialDataProcessing_##Class##_step, Java_Kestrel_SequentialDataProcessing_##Class##_term, \
            Java_Kestrel_SequentialDataProcessing_##Class##_setInputSignal,                                   \
            Java_Kestrel_SequentialDataProcessing_##Class##_getInputSignal,                                   \
            Java_Kestrel_SequentialDataProcessing_##Class##_getOutputSignal,                                  \
            Java_Kestrel_SequentialDataProcessing_##Class##_setGain,                                          \
            Java_Kestrel_SequentialDataProcessing_##Class##_getGain,                                          \
            Java_Kestrel_SequentialDataProcessing_##Class##_ErrorStatus                                       \
    }

enum Library : std::size_t { Scaler, Runsum, Recur };

const std::array<Exports, 3> exports = {
    FULL_EXPORTS("scaler", ScalerBlock),
    FULL_EXPORTS("runsum", RunsumBlock),
    Exports{"recur", "RecurBlock", false, Java_Kestrel_SequentialDataProcessing_RecurBlock_init,
            Java_Kestrel_SequentialDataProcessing_RecurBlock_step, Java_Kestrel_SequentialDataProcessing_RecurBlock_term,
            Java_Kestrel_SequentialDataProcessing_RecurBlock_setInputSignal, nullptr,
            Java_Kestrel_SequentialDataProcessing_RecurBlock_getOutputSignal, nullptr, nullptr, nullptr},
};

// The expected block data, from the load-time values on.
struct Model {
    double input;
    double output;
    double gain;  // scaler and runsum
    double state;  // runsum's sum, recur's previous output
};

std::array<Model, 3> models = {Model{0.0, 0.0, 1.22, 0.0}, Model{0.0, 0.0, 1.77, 0.0}, Model{0.0, 0.0, 0.0, 0.0}};

void modelInit(Library library, bool firstTime)
{
    Model& m = models[library];
    if (firstTime) {
        m.input = 0.0;
        if (library != Recur) m.output = 0.0;
    }
    m.state = 0.0;
}

void modelStep(Library library)
{
    Model& m = models[library];
    switch (library) {
    case Scaler: m.output = m.input * m.gain; break;
    case Runsum:
        m.output = m.state * m.gain;
        m.state = (1.0 * m.input) + m.state;
        break;
    case Recur: {
        const double feedback = m.state * 1.0;
        m.output = m.input - feedback;
        m.state = m.output;
        break;
    }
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
    for (std::size_t i = 0; i < exports.size(); ++i) {
        const Exports& e = exports[i];
        const Model& m = models[i];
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
void call(fake::Jvm& jvm, Library library, int exportChoice, const Receiver& receiver, Reader& in)
{
    const Exports& e = exports[library];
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
                models[library].gain = receiver.gain;
            } else {
                if (!jvm.pendingException() || jvm.pendingException()->className != "java/lang/NoSuchFieldError") fail("init without initGain left no NoSuchFieldError");
                jvm.clearException();  // the caller's Java code sees it here
            }
        }
        break;
    }
    case 1:
        e.step(env, receiver.self);
        modelStep(library);
        break;
    case 2: e.term(env, receiver.self); break;
    case 3: {
        const double value = in.real();
        e.setInputSignal(env, receiver.self, value);
        models[library].input = value;
        break;
    }
    case 4:
        expectBits(e.library, "getOutputSignal", e.getOutputSignal(env, receiver.self), models[library].output);
        break;
    case 5:
        expectBits(e.library, "getInputSignal", e.getInputSignal(env, receiver.self), models[library].input);
        break;
    case 6: {
        const double value = in.real();
        e.setGain(env, receiver.self, value);
        models[library].gain = value;
        break;
    }
    case 7: expectBits(e.library, "getGain", e.getGain(env, receiver.self), models[library].gain); break;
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

    // Whatever earlier inputs did, the model knows it: check, then start from a known state.
    checkAll(jvm.env());
    const Receiver scalerStart = makeReceiver(jvm, "ScalerBlock", GainField::Declared, in.real());
    const Receiver runsumStart = makeReceiver(jvm, "RunsumBlock", GainField::Declared, in.real());
    const Receiver recurStart = makeReceiver(jvm, "RecurBlock", GainField::Missing, 0.0);
    {
        Reader start(reinterpret_cast<const std::uint8_t*>("\1\1\1\1"), 4);
        call(jvm, Scaler, 0, scalerStart, start);
        call(jvm, Runsum, 0, runsumStart, start);
        call(jvm, Recur, 0, recurStart, start);
        call(jvm, Recur, 1, recurStart, start);
    }
    checkAll(jvm.env());

    // Two receivers per block, each with its own form of initGain.
    std::array<std::array<Receiver, 2>, 3> receivers{};
    for (std::size_t library = 0; library < 3; ++library) {
        for (Receiver& receiver : receivers[library]) {
            const auto form = static_cast<GainField>(in.byte() % 5);
            receiver = makeReceiver(jvm, exports[library].javaClass, form, in.real());
        }
    }

    while (!in.done()) {
        const std::uint8_t op = in.byte();
        const auto library = static_cast<Library>(op % 3);
        call(jvm, library, op / 6, receivers[library][(op / 3) % 2], in);
    }
    checkAll(jvm.env());
    return 0;
}
