// Replays the DAT fuzzer's corpus in the normal test run.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_replay.h"

TEST(FuzzDatCorpus, EveryInputRunsCleanly)
{
    om_fuzz_replay(OM_SOURCE_DIR "/tests/fuzz/dat/corpus");
}
