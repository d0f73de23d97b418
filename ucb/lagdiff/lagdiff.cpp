// Delay and difference: the first input of the previous sample minus the second input of
// this one, with 99.0 standing in for the previous first input on an init call.
//   y  = c - u1   (c = 99.0 on an init call)
//   c' = u0

#include "Kestrel_SequentialDataProcessing_DadudUcbFirstTest.h"
#include "ucb/bridge.hpp"

namespace {

constexpr double initialDelayedValue = 99.0;

void resetParameters() {}

void subsystemStep(ucb::InputRecord<2>& input, ucb::OutputRecord<1>& output,
                   ucb::StateBuffer<1>& states, ucb::SubsystemInfo<0>& info)
{
    const bool initCall = info.initFlag != 0;
    double& c = ucb::current(states)[0];

    const double d = initCall ? initialDelayedValue : c;
    output.y[0] = d - input.u[1];
    if (initCall) c = d;
    ucb::next(states)[0] = input.u[0];

    info.initFlag = 0;
}

constexpr ucb::BlockProfile<2, 1, 1, 0> lagDiff{
    .readsTime = false,
    .params = {},
    .resetParameters = resetParameters,
    .subsystemStep = subsystemStep,
};

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_Kestrel_SequentialDataProcessing_DadudUcbFirstTest_ucbHook(
    JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo, jdoubleArray inputs, jdoubleArray states,
    jdoubleArray nextStates, jdoubleArray outputs, jdoubleArray realParams, jintArray intParams)
{
    ucb::ucbHook<lagDiff>(env, self, intInfo, realInfo, inputs, states, nextStates, outputs, realParams, intParams);
}

}
