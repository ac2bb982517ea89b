/*
 * Checks SDL3-style calls for errors, logging, file and memory streams, paths and precise delays.
 * The log test sends messages through capture into a Seen record passed as user data, and has to
 * detach it before that record dies. The file test runs in a folder that temp_dir empties first,
 * and its steps build on one another: the file written is read back, renamed, loaded, listed and
 * at last removed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/host/sdl3/om_sdl3.h"

namespace {

// Files left by an earlier run must go, since the listing below expects exactly one name.
std::string temp_dir(const char *name)
{
    std::string d = std::string(OM_BINARY_DIR) + "/testtmp/sdl3/" + name;
    std::string cmd = "rm -rf '" + d + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    EXPECT_TRUE(SDL_CreateDirectory(d.c_str()));
    return d;
}

struct Seen {
    std::vector<std::pair<int, std::string>> lines;
};

void capture(void *user, int, int priority, const char *message)
{
    // The text is copied because the message pointer need not outlive the call. The category is
    // ignored.
    static_cast<Seen *>(user)->lines.push_back({priority, message});
}

TEST(Sdl3, SetErrorReturnsFalseAndKeepsTheText)
{
    // The false result lets a failing function set its error and return in one statement.
    EXPECT_FALSE(SDL_SetError("no %s here", "disc"));
    EXPECT_STREQ(SDL_GetError(), "no disc here");
}

TEST(Sdl3, LogPrioritiesUseSdl3NumbersWithTrace)
{
    Seen seen;
    SDL_SetLogOutputFunction(capture, &seen);
    SDL_SetLogPriority(19, SDL_LOG_PRIORITY_TRACE);
    SDL_LogTrace(19, "t%d", 1);
    // Raising the threshold to warnings drops the info line that follows, so three messages arrive
    // out of four.
    SDL_SetLogPriority(19, SDL_LOG_PRIORITY_WARN);
    SDL_LogInfo(19, "filtered");
    SDL_LogWarn(19, "w\n");
    // A long message must arrive whole, not cut to a fixed buffer. The warning before it loses its
    // trailing newline.
    std::string longer(5000, 'x');
    SDL_LogError(19, "%s", longer.c_str());
    ASSERT_EQ(seen.lines.size(), 3u);
    EXPECT_EQ(seen.lines[0], std::make_pair(1, std::string("t1")));
    EXPECT_EQ(seen.lines[1], std::make_pair(5, std::string("w")));
    EXPECT_EQ(seen.lines[2].first, 6);
    EXPECT_EQ(seen.lines[2].second.size(), 5000u);
    SDL_SetLogOutputFunction(nullptr, nullptr);
}

TEST(Sdl3, FileStreamsAndPaths)
{
    std::string d = temp_dir("files");
    std::string nested = d + "/a/b/c";
    ASSERT_TRUE(SDL_CreateDirectory(nested.c_str()));
    ASSERT_TRUE(SDL_CreateDirectory(nested.c_str())); // already there is fine
    std::string f = nested + "/x.bin";
    SDL_IOStream *io = SDL_IOFromFile(f.c_str(), "wb");
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(SDL_WriteIO(io, "hello", 5), 5u);
    EXPECT_TRUE(om_sdl3_sync_io(io));
    EXPECT_TRUE(SDL_CloseIO(io));

    SDL_PathInfo info;
    ASSERT_TRUE(SDL_GetPathInfo(f.c_str(), &info));
    EXPECT_EQ(info.type, SDL_PATHTYPE_FILE);
    EXPECT_EQ(info.size, 5u);
    ASSERT_TRUE(SDL_GetPathInfo(nested.c_str(), &info));
    EXPECT_EQ(info.type, SDL_PATHTYPE_DIRECTORY);
    // A failed lookup also resets the record, which still said directory from the call before.
    EXPECT_FALSE(SDL_GetPathInfo((d + "/missing").c_str(), &info));
    EXPECT_EQ(info.type, SDL_PATHTYPE_NONE);

    io = SDL_IOFromFile(f.c_str(), "rb");
    ASSERT_NE(io, nullptr);
    char buf[8] = {};
    // Eight bytes are asked for and five exist; the short read is what sets the end-of-file
    // status.
    EXPECT_EQ(SDL_ReadIO(io, buf, 8), 5u);
    EXPECT_EQ(SDL_GetIOStatus(io), SDL_IO_STATUS_EOF);
    EXPECT_EQ(SDL_SeekIO(io, 1, SDL_IO_SEEK_SET), 1);
    EXPECT_EQ(SDL_ReadIO(io, buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "el");
    EXPECT_EQ(SDL_WriteIO(io, "x", 1), 0u); // read-only
    SDL_CloseIO(io);

    EXPECT_EQ(SDL_IOFromFile((d + "/none/x").c_str(), "rb"), nullptr);
    EXPECT_EQ(SDL_IOFromFile(nested.c_str(), "rb"), nullptr); // a folder

    std::string g = nested + "/y.bin";
    ASSERT_TRUE(SDL_RenamePath(f.c_str(), g.c_str()));
    size_t n = 0;
    char *all = (char *)SDL_LoadFile(g.c_str(), &n);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::string(all, n), "hello");
    // The loader adds a zero after the data that the size does not count, so all[5] is readable
    // here.
    EXPECT_EQ(all[n], '\0');
    SDL_free(all);

    std::vector<std::string> names;
    // The folder reaches the callback with a closing slash, ready for the name to be appended.
    ASSERT_TRUE(SDL_EnumerateDirectory(nested.c_str(), [](void *u, const char *dir, const char *name) {
        EXPECT_EQ(dir[strlen(dir) - 1], '/');
        static_cast<std::vector<std::string> *>(u)->push_back(name);
        return SDL_ENUM_CONTINUE;
    }, &names));
    EXPECT_EQ(names, std::vector<std::string>{"y.bin"});
    // The file goes first, as a folder must be empty to be removed.
    EXPECT_TRUE(SDL_RemovePath(g.c_str()));
    EXPECT_TRUE(SDL_RemovePath(nested.c_str()));
    // Null info asks only whether the path exists.
    EXPECT_FALSE(SDL_GetPathInfo(nested.c_str(), nullptr));
}

TEST(Sdl3, MemoryStreamsStopAtTheirEnd)
{
    char mem[4] = {};
    SDL_IOStream *io = SDL_IOFromMem(mem, sizeof mem);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(SDL_WriteIO(io, "abcdef", 6), 4u);
    // Two back from the end of four bytes is position 2, so a read of four gets just "cd".
    EXPECT_EQ(SDL_SeekIO(io, -2, SDL_IO_SEEK_END), 2);
    char out[4];
    EXPECT_EQ(SDL_ReadIO(io, out, 4), 2u);
    EXPECT_EQ(std::string(out, 2), "cd");
    SDL_CloseIO(io);
    io = SDL_IOFromConstMem("xy", 2);
    EXPECT_EQ(SDL_WriteIO(io, "a", 1), 0u);
    SDL_CloseIO(io);
}

TEST(Sdl3, PreciseDelayReachesItsDeadline)
{
    Uint64 t0 = SDL_GetTicksNS();
    SDL_DelayPrecise(2 * SDL_NS_PER_MS);
    // Only the lower bound is checked, because the system may wake the thread late.
    EXPECT_GE(SDL_GetTicksNS() - t0, 2 * SDL_NS_PER_MS);
}

} // namespace
