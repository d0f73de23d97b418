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

inline void init(const FullModel& model, JNIEnv* env, jobject self, jboolean firstTime)
{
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

inline jstring errorStatus(const FullModel& model, JNIEnv* env)
{
    const char* const text = *model.errorStatus;
    return text == nullptr ? nullptr : env->NewStringUTF(text);
}

}  // namespace model

#define KESTREL_MODEL_EXPORT(ClassName, method) Java_Kestrel_SequentialDataProcessing_##ClassName##_##method

// setInputSignal and getOutputSignal, which both forms export.
#define KESTREL_MODEL_SIGNAL_EXPORTS(ClassName, definition)                                            \
    JNIEXPORT void JNICALL KESTREL_MODEL_EXPORT(ClassName, setInputSignal)(JNIEnv*, jobject, jdouble value) \
    {                                                                                                   \
        *(definition).inputSignal = value;                                                              \
    }                                                                                                   \
    JNIEXPORT jdouble JNICALL KESTREL_MODEL_EXPORT(ClassName, getOutputSignal)(JNIEnv*, jobject)        \
    {                                                                                                   \
        return *(definition).outputSignal;                                                              \
    }

// The natives of a Java class served by the full form; `definition` is the model's FullModel.
#define KESTREL_FULL_MODEL_EXPORTS(ClassName, definition)                                               \
    extern "C" {                                                                                        \
    JNIEXPORT void JNICALL KESTREL_MODEL_EXPORT(ClassName, init)(JNIEnv * env, jobject self,            \
                                                                 jboolean firstTime)                    \
    {                                                                                                   \
        ::model::init(definition, env, self, ::model::jniBoolean(firstTime));                           \
    }                                                                                                   \
    JNIEXPORT void JNICALL KESTREL_MODEL_EXPORT(ClassName, step)(JNIEnv*, jobject) { ::model::step(definition); } \
    JNIEXPORT void JNICALL KESTREL_MODEL_EXPORT(ClassName, term)(JNIEnv*, jobject) { ::model::term(definition); } \
    KESTREL_MODEL_SIGNAL_EXPORTS(ClassName, definition)                                                 \
    JNIEXPORT jdouble JNICALL KESTREL_MODEL_EXPORT(ClassName, getInputSignal)(JNIEnv*, jobject)         \
    {                                                                                                   \
        return *(definition).inputSignal;                                                               \
    }                                                                                                   \
    JNIEXPORT void JNICALL KESTREL_MODEL_EXPORT(ClassName, setGain)(JNIEnv*, jobject, jdouble value)    \
    {                                                                                                   \
        *(definition).gain = value;                                                                     \
    }                                                                                                   \
    JNIEXPORT jdouble JNICALL KESTREL_MODEL_EXPORT(ClassName, getGain)(JNIEnv*, jobject)                \
    {                                                                                                   \
        return *(definition).gain;                                                                      \
    }                                                                                                   \
    JNIEXPORT jstring JNICALL KESTREL_MODEL_EXPORT(ClassName, ErrorStatus)(JNIEnv * env, jobject)       \
    {                                                                                                   \
        return ::model::errorStatus(definition, env);                                                   \
    }                                                                                                   \
    }

// The natives of a Java class served by the reduced form: no gain, no error status, and an
// init that only calls modelInitialize.
#define KESTREL_REDUCED_MODEL_EXPORTS(ClassName, definition)                                            \
    extern "C" {                                                                                        \
    JNIEXPORT void JNICALL KESTREL_MODEL_EXPORT(ClassName, init)(JNIEnv*, jobject, jboolean firstTime)  \
    {                                                                                                   \
        (definition).routines.modelInitialize(::model::jniBoolean(firstTime));                          \
    }                                                                                                   \
    JNIEXPORT void JNICALL KESTREL_MODEL_EXPORT(ClassName, step)(JNIEnv*, jobject)                      \
    {                                                                                                   \
        (definition).routines.modelStep();                                                              \
    }                                                                                                   \
    JNIEXPORT void JNICALL KESTREL_MODEL_EXPORT(ClassName, term)(JNIEnv*, jobject)                      \
    {                                                                                                   \
        (definition).routines.modelTerminate();                                                         \
    }                                                                                                   \
    KESTREL_MODEL_SIGNAL_EXPORTS(ClassName, definition)                                                 \
    }
