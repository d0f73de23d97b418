// Ramp of the caller's time from startTime, integrated by half steps from x0 with gain g:
//   r  = s (t - ts) when t - ts >= 0, else 0
//   y  = g ((T/2) r + c)
//   c' = T r + c
// An init call starts from c = x0 - (T/2) r, so that the first output is g x0.

#include "Kestrel_SequentialDataProcessing_DadudUcbRampTest.h"
#include "ucb/bridge.hpp"

namespace {

constinit double startTime = 0.0;
constinit double slope = 0.0;
constinit double integratorGain = 0.0;
constinit double integratorInit = 0.0;

void resetParameters()
{
    integratorGain = 5.0;
    integratorInit = 3.0;
    startTime = 20.0;
    slope = 2.0;
}

void subsystemStep(ucb::OutputRecord<1>& output, ucb::StateBuffer<1>& states,
                   ucb::SubsystemInfo<4>& info)
{
    const bool initCall = info.initFlag != 0;
    const double t = info.time;
    const double T = info.samplePeriod;
    // The parameters through info.params (see SubsystemInfo), as references: read at their use.
    const double& ts = *info.params[0];
    const double& s = *info.params[1];
    const double& g = *info.params[2];
    const double& x0 = *info.params[3];
    double& c = ucb::current(states)[0];

    if (initCall) c = x0;

    double r = 0.0;
    const double d = t - ts;
    if (d >= 0.0) r = s * d;  // false for NaN: a NaN time never starts the ramp

    if (initCall) c = c - ((0.5 * T) * r);
    output.y[0] = g * (((0.5 * T) * r) + c);
    ucb::next(states)[0] = (T * r) + c;

    info.initFlag = 0;
}

constexpr ucb::BlockProfile<0, 1, 1, 4> slopeAcc{
    .readsTime = true,
    .params = {&startTime, &slope, &integratorGain, &integratorInit},
    .resetParameters = resetParameters,
    .subsystemStep = subsystemStep,
};

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_ucbHook(
    JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo, jdoubleArray inputs, jdoubleArray states,
    jdoubleArray nextStates, jdoubleArray outputs, jdoubleArray realParams, jintArray intParams)
{
    ucb::ucbHook<slopeAcc>(env, self, intInfo, realInfo, inputs, states, nextStates, outputs, realParams, intParams);
}

JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_getIntegratorGain(JNIEnv*, jobject) { return integratorGain; }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_getIntegratorInit(JNIEnv*, jobject) { return integratorInit; }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_getSlope(JNIEnv*, jobject) { return slope; }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_setStartTime(JNIEnv*, jobject, jdouble value) { startTime = value; }

}
