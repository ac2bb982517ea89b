// Runs the fuzzer's property over every file of the kept corpus.
#include "port/host/sdl3/om_sdl3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Lists the corpus directory and hands each file's bytes to the fuzz entry point, which aborts the
// process when the property breaks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// SDL passes dir with its trailing separator, so joining dir and name needs none added.
static SDL_EnumerationResult om_collect(void *user, const char *dir, const char *name)
{
    ((std::vector<std::string> *)user)->push_back(std::string(dir) + name);
    return SDL_ENUM_CONTINUE;
}

TEST(TomlCorpus, EveryFileKeepsTheProperty)
{
    std::vector<std::string> files;
    ASSERT_TRUE(SDL_EnumerateDirectory(OM_TOML_CORPUS, om_collect, &files));
    ASSERT_FALSE(files.empty());
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        size_t n = 0;
        void *data = SDL_LoadFile(f.c_str(), &n);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(LLVMFuzzerTestOneInput((const uint8_t *)data, n), 0);
        SDL_free(data);
    }
}
