// halfstep compiled into the fuzz target with the target's flags. Its profile is halfStep; it
// uses the sample period but never reads the time.
#include "ucb/halfstep/halfstep.cpp"
#include "ucb_blocks.hpp"

KESTREL_FUZZ_UCB_BLOCK_halfstep(halfStep, false);
