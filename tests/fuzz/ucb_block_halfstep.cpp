// halfstep compiled into the fuzz target with the target's flags.
#include "ucb/halfstep/halfstep.cpp"
#include "ucb_blocks.hpp"

#define EXPORT(method) Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_##method

const fuzz::UcbBlock fuzz::halfstepBlock{
    "halfstep", "DadudUcbIntegratorTest", 1, 1, 1, false, &ucb::ucbEntry<halfStep>, &EXPORT(ucbHook),
    {{{"integratorGain", &EXPORT(getIntegratorGain), nullptr, true, 2.0},
      {"integratorInit", &EXPORT(getIntegratorInit), nullptr, true, 10.0},
      {"slope", &EXPORT(getSlope), &EXPORT(setSlope), false, 0.0}}},
    3};
