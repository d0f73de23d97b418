// threeterm compiled into the fuzz target with the target's flags. Its profile is threeTerm; it
// uses the sample period but never reads the time.
#include "ucb/threeterm/threeterm.cpp"
#include "ucb_blocks.hpp"

KESTREL_FUZZ_UCB_BLOCK_threeterm(threeTerm, false);
