// Replays the card writer's fuzz corpus in the normal test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

TEST(FuzzCardCorpus, EveryInputRunsCleanly)
{
    const std::filesystem::path dir = OM_SOURCE_DIR "/tests/fuzz/mcard/corpus";
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, LLVMFuzzerTestOneInput((const uint8_t *)bytes.data(), bytes.size())) << e.path();
        n++;
    }
    EXPECT_GT(n, 0u);
}
