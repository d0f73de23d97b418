// First-order recursive filter: y[k] = u[k] - a y[k-1], y[-1] = 0.0 after every init and at
// load. With a = 1.0 the pole sits at z = -1: a constant input gives u, 0, u, 0, ...

#include "Kestrel_SequentialDataProcessing_RecurBlock.h"
#include "model/bridge.hpp"

namespace {

constexpr double initialState = 0.0;

struct WorkArea {
    double filterState;  // the previous output
};

constinit double inputSignal = 0.0;
constinit double outputSignal = 0.0;  // written by modelStep alone, so init keeps it
constinit double feedbackCoefficient = 1.0;
constinit WorkArea work{};

void modelInitialize(jboolean firstTime)
{
    if (firstTime) {
        // Zero bytes in every member of the work area, the model's record of states: as long
        // as the record has one member the line below sets it again, but this is what clears
        // any member the record gains, on a first-time init only.
        work = {};
        inputSignal = 0.0;
    }
    work.filterState = initialState;
}

void modelStep()
{
    const double feedback = work.filterState * feedbackCoefficient;
    outputSignal = inputSignal - feedback;
    work.filterState = outputSignal;
}

void modelTerminate() {}

constexpr model::ReducedModel recur{
    .inputSignal = &inputSignal,
    .outputSignal = &outputSignal,
    .routines = {modelInitialize, modelStep, modelTerminate},
};

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_RecurBlock_init(JNIEnv*, jobject, jboolean firstTime) { model::init(recur, firstTime); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_RecurBlock_step(JNIEnv*, jobject) { model::step(recur); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_RecurBlock_term(JNIEnv*, jobject) { model::term(recur); }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_RecurBlock_setInputSignal(JNIEnv*, jobject, jdouble value) { model::setInputSignal(recur, value); }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_RecurBlock_getOutputSignal(JNIEnv*, jobject) { return model::getOutputSignal(recur); }

}
