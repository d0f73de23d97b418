// slopeacc compiled into the fuzz target with the target's flags. Its profile is slopeAcc, and
// it is the one block that reads the time (realInfo[0]).
#include "ucb/slopeacc/slopeacc.cpp"
#include "ucb_blocks.hpp"

KESTREL_FUZZ_UCB_BLOCK_slopeacc(slopeAcc, true);
