// Running-sum integrator: the output is the sum before this step's input, times the gain.
//   y[k]   = g x[k]
//   x[k+1] = x[k] + 1.0 u[k],   x = 0.0 after every init and at load

#include "Kestrel_SequentialDataProcessing_RunsumBlock.h"
#include "model/bridge.hpp"

namespace {

constexpr double initialState = 0.0;
constexpr double incrementFactor = 1.0;

struct WorkArea {
    double integratorState;
};

constinit double inputSignal = 0.0;
constinit double outputSignal = 0.0;
constinit double gain = 1.77;  // until setGain or a first-time init replaces it
constinit const char* errorStatus = nullptr;
constinit WorkArea work{};

void modelInitialize(jboolean firstTime)
{
    if (firstTime) {
        errorStatus = nullptr;
        // Zero bytes in every member of the work area, the model's record of states: as long
        // as the record has one member the line below sets it again, but this is what clears
        // any member the record gains, on a first-time init only.
        work = {};
        inputSignal = 0.0;
    }
    work.integratorState = initialState;
}

void modelStep()
{
    outputSignal = work.integratorState * gain;
    work.integratorState = (incrementFactor * inputSignal) + work.integratorState;
}

void modelTerminate() {}

constexpr model::FullModel runsum{
    .inputSignal = &inputSignal,
    .outputSignal = &outputSignal,
    .gain = &gain,
    .errorStatus = &errorStatus,
    .routines = {modelInitialize, modelStep, modelTerminate},
};

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_RunsumBlock_init(JNIEnv* env, jobject self, jboolean firstTime) { model::init(runsum, env, self, firstTime); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_RunsumBlock_step(JNIEnv*, jobject) { model::step(runsum); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_RunsumBlock_term(JNIEnv*, jobject) { model::term(runsum); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_RunsumBlock_setInputSignal(JNIEnv*, jobject, jdouble value) { model::setInputSignal(runsum, value); }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_RunsumBlock_getInputSignal(JNIEnv*, jobject) { return model::getInputSignal(runsum); }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_RunsumBlock_getOutputSignal(JNIEnv*, jobject) { return model::getOutputSignal(runsum); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_RunsumBlock_setGain(JNIEnv*, jobject, jdouble value) { model::setGain(runsum, value); }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_RunsumBlock_getGain(JNIEnv*, jobject) { return model::getGain(runsum); }
JNIEXPORT jstring JNICALL Java_Kestrel_SequentialDataProcessing_RunsumBlock_ErrorStatus(JNIEnv* env, jobject) { return model::errorStatus(runsum, env); }

}
