// Replays a fuzzer's corpus in the normal test run: every input must run
// cleanly through the fuzzer's own entry, and the folder must not be empty
// (a corpus that went missing would otherwise pass).
#pragma once

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

inline void om_fuzz_replay(const char *folder)
{
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator(folder)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, LLVMFuzzerTestOneInput((const uint8_t *)bytes.data(), bytes.size())) << e.path();
        n++;
    }
    EXPECT_GT(n, 0u) << folder;
}
