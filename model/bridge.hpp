#pragma once
// The lifecycle bridge of the model blocks: init, step and term around a model's three
// routines, plus the signal and gain accessors and ErrorStatus. The full form serves models
// with a gain and an error status; the reduced form only init, step, term, setInputSignal and
// getOutputSignal.

#include <jni.h>

#include <cfloat>

#if defined(__FAST_MATH__)
#error "the blocks must be built without fast-math: their results are defined bit for bit"
#endif
static_assert(FLT_EVAL_METHOD == 0, "doubles must be evaluated in double precision");

namespace model {

struct Routines {
    void (*modelInitialize)(jboolean firstTime);
    void (*modelStep)();
    void (*modelTerminate)();
};

struct FullModel {
    double* inputSignal;
    double* outputSignal;
    double* gain;
    const char** errorStatus;  // modified UTF-8, or null
    Routines routines;
};

struct ReducedModel {
    double* inputSignal;
    double* outputSignal;
    Routines routines;
};

// The JNI boolean that an export received: the low byte of its argument register. HotSpot
// passes a boolean argument on as the whole int the calling bytecode held, and the verifier
// lets bytecode pass any int (256 and -256 among them, whose low byte is 0). GCC reads the low
// byte; clang takes the upper bits for zero and tests the whole register, so without this a
// clang build would count 256 as true. A volatile byte goes through memory and keeps only the
// byte, whatever the compiler assumes about the register.
inline jboolean jniBoolean(jboolean received)
{
    volatile jboolean byte = received;
    return byte;
}

// One function per native method, named after it, taking the model and those of the export's
// arguments that it uses. Each model's source writes out its exports, which call these.

// Full form.

inline void init(const FullModel& model, JNIEnv* env, jobject self, jboolean firstTimeReceived)
{
    const jboolean firstTime = jniBoolean(firstTimeReceived);
    *model.errorStatus = nullptr;
    model.routines.modelInitialize(firstTime);
    if (!firstTime) return;

    // The output is cleared before the lookup of initGain, not after it: without that field
    // the call ends at the lookup with NoSuchFieldError pending, and the caller must still find
    // the whole model cleared, input, state and output, with only the gain as it was.
    *model.outputSignal = 0.0;
    const jclass objectClass = env->GetObjectClass(self);
    const jfieldID initGain = env->GetFieldID(objectClass, "initGain", "D");
    if (initGain == nullptr) return;  // NoSuchFieldError pending; the gain stays as it was
    *model.gain = env->GetDoubleField(self, initGain);
}

inline void step(const FullModel& model)
{
    *model.errorStatus = nullptr;
    model.routines.modelStep();
}

inline void term(const FullModel& model)
{
    *model.errorStatus = nullptr;
    model.routines.modelTerminate();
}

inline jdouble getInputSignal(const FullModel& model) { return *model.inputSignal; }
inline void setGain(const FullModel& model, jdouble value) { *model.gain = value; }
inline jdouble getGain(const FullModel& model) { return *model.gain; }

inline jstring errorStatus(const FullModel& model, JNIEnv* env)
{
    const char* const text = *model.errorStatus;
    return text == nullptr ? nullptr : env->NewStringUTF(text);
}

// Reduced form: no gain, no error status, and an init that only calls modelInitialize.

inline void init(const ReducedModel& model, jboolean firstTime)
{
    model.routines.modelInitialize(jniBoolean(firstTime));
}

inline void step(const ReducedModel& model) { model.routines.modelStep(); }
inline void term(const ReducedModel& model) { model.routines.modelTerminate(); }

// Both forms.

template <class Model>
void setInputSignal(const Model& model, jdouble value)
{
    *model.inputSignal = value;
}

template <class Model>
jdouble getOutputSignal(const Model& model)
{
    return *model.outputSignal;
}

}  // namespace model
