// threeterm compiled into the fuzz target with the target's flags.
#include "ucb/threeterm/threeterm.cpp"
#include "ucb_blocks.hpp"

#define EXPORT(method) Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_##method

const fuzz::UcbBlock fuzz::threetermBlock{
    "threeterm", "DadudUcbPidBlock", 1, 1, 2, false, &ucb::ucbEntry<threeTerm>, &EXPORT(ucbHook),
    {{{"Kp", &EXPORT(getKp), &EXPORT(setKp), true, 1000.0},
      {"Ki", &EXPORT(getKi), &EXPORT(setKi), true, 0.001},
      {"Kd", &EXPORT(getKd), &EXPORT(setKd), true, 0.001}}},
    3};
