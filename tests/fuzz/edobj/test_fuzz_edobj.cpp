// Replays the placed-object file fuzzer's corpus in the normal test run.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_replay.h"

TEST(FuzzEdObjCorpus, EveryInputRunsCleanly)
{
    om_fuzz_replay(OM_SOURCE_DIR "/tests/fuzz/edobj/corpus");
}
