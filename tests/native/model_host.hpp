#pragma once
// The calls a Java host makes on a model block, through the library's exported JNI functions.
// init runs against a fake JVM holding the receiving object; every other export gets an
// environment that fails the test at any JNI call, since none of them may use it.

#include "exact.hpp"
#include "fake_jvm.hpp"

#include "Kestrel_SequentialDataProcessing_RecurBlock.h"
#include "Kestrel_SequentialDataProcessing_RunsumBlock.h"
#include "Kestrel_SequentialDataProcessing_ScalerBlock.h"

#include <jni.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// The exports of a library served by the full form of the lifecycle bridge.
struct FullModelExports {
    const char* javaClass;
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

inline void PrintTo(const FullModelExports& exports, std::ostream* out) { *out << exports.javaClass; }

#define KESTREL_FULL_MODEL(ClassName)                                                                           \
    FullModelExports                                                                                            \
    {                                                                                                           \
        #ClassName, Java_Kestrel_SequentialDataProcessing_##ClassName##_init,                                   \
            Java_Kestrel_SequentialDataProcessing_##ClassName##_step,                                           \
            Java_Kestrel_SequentialDataProcessing_##ClassName##_term,                                           \
            Java_Kestrel_SequentialDataProcessing_##ClassName##_setInputSignal,                                 \
            Java_Kestrel_SequentialDataProcessing_##ClassName##_getInputSignal,                                 \
            Java_Kestrel_SequentialDataProcessing_##ClassName##_getOutputSignal,                                \
            Java_Kestrel_SequentialDataProcessing_##ClassName##_setGain,                                        \
            Java_Kestrel_SequentialDataProcessing_##ClassName##_getGain,                                        \
            Java_Kestrel_SequentialDataProcessing_##ClassName##_ErrorStatus                                     \
    }

// Defines the class of the receiving object in the given JVM.
using ClassMaker = std::function<jclass(fake::Jvm&)>;

inline ClassMaker classDeclaring(std::string name, std::vector<fake::Field> fields)
{
    return [=](fake::Jvm& jvm) { return jvm.defineClass(name, fields); };
}

// A Java object of a full-form model class in a fake JVM.
class FullModelHost {
public:
    // An object whose class declares the double field "initGain", holding `initGain`.
    FullModelHost(const FullModelExports& model, double initGain)
        : FullModelHost(model, classDeclaring(model.javaClass, {{"initGain", "D"}}), initGain) {}

    // An object of the class `makeClass` defines; its "initGain", if it has one, holds `initGain`.
    FullModelHost(const FullModelExports& model, const ClassMaker& makeClass, double initGain)
        : exports(model)
    {
        silent.rejectCalls();
        self = jvm.newObject("self", makeClass(jvm), {}, {{"initGain", initGain}});
    }

    void init(jboolean firstTime) { exports.init(jvm.env(), self, firstTime); }
    void step() { exports.step(silent.env(), self); }
    void term() { exports.term(silent.env(), self); }
    void setInputSignal(double value) { exports.setInputSignal(silent.env(), self, value); }
    double getInputSignal() { return exports.getInputSignal(silent.env(), self); }
    double getOutputSignal() { return exports.getOutputSignal(silent.env(), self); }
    void setGain(double value) { exports.setGain(silent.env(), self, value); }
    double getGain() { return exports.getGain(silent.env(), self); }
    jstring errorStatus() { return exports.errorStatus(silent.env(), self); }

    // Feeds `input` to one step and returns the output, as the host does once per sample.
    double sample(double input)
    {
        setInputSignal(input);
        step();
        return getOutputSignal();
    }

    const FullModelExports exports;
    fake::Jvm jvm;
    fake::Jvm silent;
    jobject self = nullptr;
};

// recur, behind the reduced form: no gain, no error status, no getInputSignal.
class RecurHost {
public:
    RecurHost()
    {
        silent.rejectCalls();
        self = silent.newObject("self", silent.defineClass("RecurBlock", {}));
    }

    void init(jboolean firstTime) { Java_Kestrel_SequentialDataProcessing_RecurBlock_init(silent.env(), self, firstTime); }
    void step() { Java_Kestrel_SequentialDataProcessing_RecurBlock_step(silent.env(), self); }
    void term() { Java_Kestrel_SequentialDataProcessing_RecurBlock_term(silent.env(), self); }
    void setInputSignal(double value)
    {
        Java_Kestrel_SequentialDataProcessing_RecurBlock_setInputSignal(silent.env(), self, value);
    }
    double getOutputSignal() { return Java_Kestrel_SequentialDataProcessing_RecurBlock_getOutputSignal(silent.env(), self); }

    double sample(double input)
    {
        setInputSignal(input);
        step();
        return getOutputSignal();
    }

    fake::Jvm silent;  // every export of recur must leave the JNI environment alone
    jobject self = nullptr;
};
