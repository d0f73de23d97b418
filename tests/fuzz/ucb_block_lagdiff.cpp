// lagdiff compiled into the fuzz target with the target's flags. Its profile is lagDiff; it reads
// neither the time nor the sample period.
#include "ucb/lagdiff/lagdiff.cpp"
#include "ucb_blocks.hpp"

KESTREL_FUZZ_UCB_BLOCK_lagdiff(lagDiff, false);
