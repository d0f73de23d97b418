// slopeacc compiled into the fuzz target with the target's flags.
#include "ucb/slopeacc/slopeacc.cpp"
#include "ucb_blocks.hpp"

#define EXPORT(method) Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_##method

const fuzz::UcbBlock fuzz::slopeaccBlock{
    "slopeacc", "DadudUcbRampTest", 0, 1, 1, true, &ucb::ucbEntry<slopeAcc>, &EXPORT(ucbHook),
    {{{"integratorGain", &EXPORT(getIntegratorGain), nullptr, true, 5.0},
      {"integratorInit", &EXPORT(getIntegratorInit), nullptr, true, 3.0},
      {"slope", &EXPORT(getSlope), nullptr, true, 2.0},
      {"startTime", nullptr, &EXPORT(setStartTime), true, 20.0}}},
    4};
