// Discrete PID controller, backward Euler, with a first-order filter Tf on the derivative:
//   y   = Kp u + Ki (T u + x1) + Kd (u - T x0) / (Tf + T)
//   x1' = T u + x1
//   x0' = (Tf x0 + u) / (Tf + T)
// x0 is the filtered derivative state (u(k-1)/T when Tf = 0), x1 the integral of T u so far.

#include "Kestrel_SequentialDataProcessing_DadudUcbPidBlock.h"
#include "ucb/bridge.hpp"

namespace {

constinit double Kp = 0.0;
constinit double Ki = 0.0;
constinit double Kd = 0.0;
constinit double Tf = 0.0;  // no accessor reaches it: always 0.0 after an init call

void resetParameters()
{
    Kp = 1000.0;
    Ki = 0.001;
    Kd = 0.001;
    Tf = 0.0;
}

void subsystemStep(ucb::InputRecord<1>& input, ucb::OutputRecord<1>& output,
                   ucb::StateBuffer<2>& states, ucb::SubsystemInfo<4>& info)
{
    const double u = input.u[0];
    const double T = info.samplePeriod;
    // The parameters through info.params (see SubsystemInfo), as references: read at their use.
    const double& kp = *info.params[0];
    const double& ki = *info.params[1];
    const double& kd = *info.params[2];
    const double& tf = *info.params[3];
    double* const x = ucb::current(states);
    double* const xNext = ucb::next(states);
    double& y = output.y[0];

    if (info.initFlag != 0) {
        // Start so that the first sample has no integral term and no derivative kick.
        x[0] = x[1] = xNext[0] = xNext[1] = 0.0;
        x[1] = x[1] - (T * u);
        x[0] = ((((-(tf + T)) / kd) * x[0]) + u) / T;
    }

    y = kp * u;
    const double w = (T * u) + x[1];
    y = (ki * w) + y;
    y = (((u - (T * x[0])) * kd) / (tf + T)) + y;

    xNext[1] = (T * u) + x[1];
    xNext[0] = ((tf * x[0]) + u) / (tf + T);

    info.initFlag = 0;
}

constexpr ucb::BlockProfile<1, 1, 2, 4> threeTerm{
    .readsTime = false,
    .params = {&Kp, &Ki, &Kd, &Tf},
    .resetParameters = resetParameters,
    .subsystemStep = subsystemStep,
};

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_ucbHook(
    JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo, jdoubleArray inputs, jdoubleArray states,
    jdoubleArray nextStates, jdoubleArray outputs, jdoubleArray realParams, jintArray intParams)
{
    ucb::ucbHook<threeTerm>(env, self, intInfo, realInfo, inputs, states, nextStates, outputs, realParams, intParams);
}

JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_setKp(JNIEnv*, jobject, jdouble value) { Kp = value; }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_setKi(JNIEnv*, jobject, jdouble value) { Ki = value; }
JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_setKd(JNIEnv*, jobject, jdouble value) { Kd = value; }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_getKp(JNIEnv*, jobject) { return Kp; }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_getKi(JNIEnv*, jobject) { return Ki; }
JNIEXPORT jdouble JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_getKd(JNIEnv*, jobject) { return Kd; }

}
