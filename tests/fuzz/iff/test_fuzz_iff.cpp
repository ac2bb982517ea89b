// Replays the IFF fuzzer's corpus in the normal test run.
#include <gtest/gtest.h>

#include "port/host/om_game.h"
#include "tests/fuzz/fuzz_replay.h"

TEST(FuzzIffCorpus, EveryInputRunsCleanly)
{
    om_fuzz_replay(OM_SOURCE_DIR "/tests/fuzz/iff/corpus");
    om_game_on_fatal(nullptr);
}
