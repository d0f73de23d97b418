// Gain: y = g u, with no state.

#include "Kestrel_SequentialDataProcessing_ScalerBlock.h"
#include "model/bridge.hpp"

namespace {

constinit double inputSignal = 0.0;
constinit double outputSignal = 0.0;
constinit double gain = 1.22;  // until setGain or a first-time init replaces it
constinit const char* errorStatus = nullptr;

void modelInitialize(jboolean firstTime)
{
    if (firstTime) {
        errorStatus = nullptr;
        inputSignal = 0.0;
    }
}

void modelStep() { outputSignal = inputSignal * gain; }

void modelTerminate() {}

constexpr model::FullModel scaler{
    .inputSignal = &inputSignal,
    .outputSignal = &outputSignal,
    .gain = &gain,
    .errorStatus = &errorStatus,
    .routines = {modelInitialize, modelStep, modelTerminate},
};

}  // namespace

KESTREL_FULL_MODEL_EXPORTS(ScalerBlock, scaler)
