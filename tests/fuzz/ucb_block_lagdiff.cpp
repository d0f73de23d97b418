// lagdiff compiled into the fuzz target with the target's flags.
#include "ucb/lagdiff/lagdiff.cpp"
#include "ucb_blocks.hpp"

const fuzz::UcbBlock fuzz::lagdiffBlock{
    "lagdiff", "DadudUcbFirstTest", 2, 1, 1, false, &ucb::ucbEntry<lagDiff>,
    &Java_Kestrel_SequentialDataProcessing_DadudUcbFirstTest_ucbHook, {}, 0};
