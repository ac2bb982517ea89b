// Replays the crate fuzzer's corpus in the normal test run.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_replay.h"

TEST(FuzzCrateCorpus, EveryInputRunsCleanly)
{
    om_fuzz_replay(OM_SOURCE_DIR "/tests/fuzz/crate/corpus");
}
