// Replays the card writer's fuzz corpus in the normal test run.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_replay.h"

TEST(FuzzCardCorpus, EveryInputRunsCleanly)
{
    om_fuzz_replay(OM_SOURCE_DIR "/tests/fuzz/mcard/corpus");
}
