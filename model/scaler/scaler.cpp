// Gain: y = g u, with no state.

#include "Kestrel_SequentialDataProcessing_ScalerBlock.h"
#include "model/bridge.hpp"

namespace {

// Multiplies the latest input by a gain, with the exports passing one shared record to the bridge.
// The variables are file-level, so every Java object of the class works on the same signals and
// gain. A new input or gain reaches the output only at the next step.
constinit double inputSignal = 0.0;
constinit double outputSignal = 0.0;
constinit double gain = 1.22;  // until setGain or a first-time init replaces it
constinit const char* errorStatus = nullptr;

// Leaves outputSignal alone because model::init clears it on a first-time init; otherwise input,
// output and gain all survive.
void modelInitialize(jboolean firstTime)
{
    if (firstTime) {
        errorStatus = nullptr;
        inputSignal = 0.0;
    }
}

// With input 2.0 and gain 1.22 the output is 2.44; no earlier sample affects it.
void modelStep() { outputSignal = inputSignal * gain; }

void modelTerminate() {}

// Holds addresses, so the bridge reads and writes the variables above even though the record is
// constant.
constexpr model::FullModel scaler{
    .inputSignal = &inputSignal,
    .outputSignal = &outputSignal,
    .gain = &gain,
    .errorStatus = &errorStatus,
    .routines = {modelInitialize, modelStep, modelTerminate},
};

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_ScalerBlock_init(JNIEnv* env, jobject self, jboolean firstTime) { model::init(scaler, env, self, firstTime); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_ScalerBlock_step(JNIEnv*, jobject) { model::step(scaler); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_ScalerBlock_term(JNIEnv*, jobject) { model::term(scaler); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_ScalerBlock_setInputSignal(JNIEnv*, jobject, jdouble value) { model::setInputSignal(scaler, value); }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_ScalerBlock_getInputSignal(JNIEnv*, jobject) { return model::getInputSignal(scaler); }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_ScalerBlock_getOutputSignal(JNIEnv*, jobject) { return model::getOutputSignal(scaler); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_ScalerBlock_setGain(JNIEnv*, jobject, jdouble value) { model::setGain(scaler, value); }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_ScalerBlock_getGain(JNIEnv*, jobject) { return model::getGain(scaler); }
// Returns null, since the routines here only ever set errorStatus to null.
JNIEXPORT jstring JNICALL Java_Kestrel_SequentialDataProcessing_ScalerBlock_ErrorStatus(JNIEnv* env, jobject) { return model::errorStatus(scaler, env); }

}
