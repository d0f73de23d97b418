// Half-step (trapezoidal) integrator of u with gain g, starting from x0:
//   y  = g ((T/2) u + c)
//   c' = T u + c
// An init call starts from c = x0 - (T/2) u, so that the first output is g x0.

#include "Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest.h"
#include "ucb/bridge.hpp"

namespace {

constinit double integratorGain = 0.0;
constinit double integratorInit = 0.0;
constinit double slope = 0.0;  // stored for Java only; the computation never reads it

void resetParameters()
{
    integratorGain = 2.0;
    integratorInit = 10.0;
}

void subsystemStep(ucb::InputRecord<1>& input, ucb::OutputRecord<1>& output,
                   ucb::StateBuffer<1>& states, ucb::SubsystemInfo<2>& info)
{
    const double u = input.u[0];
    const double T = info.samplePeriod;
    // The parameters through info.params (see SubsystemInfo), as references: read at their use.
    const double& g = *info.params[0];
    const double& x0 = *info.params[1];
    double& c = ucb::current(states)[0];

    if (info.initFlag != 0) {
        c = x0;
        c = c - ((0.5 * T) * u);
    }
    output.y[0] = g * (((0.5 * T) * u) + c);
    ucb::next(states)[0] = (T * u) + c;

    info.initFlag = 0;
}

constexpr ucb::BlockProfile<1, 1, 1, 2> halfStep{
    .readsTime = false,
    .params = {&integratorGain, &integratorInit},
    .resetParameters = resetParameters,
    .subsystemStep = subsystemStep,
};

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_ucbHook(
    JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo, jdoubleArray inputs, jdoubleArray states,
    jdoubleArray nextStates, jdoubleArray outputs, jdoubleArray realParams, jintArray intParams)
{
    ucb::ucbHook<halfStep>(env, self, intInfo, realInfo, inputs, states, nextStates, outputs, realParams, intParams);
}

JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_getIntegratorGain(JNIEnv*, jobject) { return integratorGain; }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_getIntegratorInit(JNIEnv*, jobject) { return integratorInit; }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_getSlope(JNIEnv*, jobject) { return slope; }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_setSlope(JNIEnv*, jobject, jdouble value) { slope = value; }

}
