// Replays the model readers' fuzzer corpus in the normal test run.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_replay.h"

TEST(FuzzGhgCorpus, EveryInputRunsCleanly)
{
    om_fuzz_replay(OM_SOURCE_DIR "/tests/fuzz/ghg/corpus");
}
