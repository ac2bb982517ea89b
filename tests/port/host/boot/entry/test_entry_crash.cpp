// The program's --crash-test, run as a user runs it: with --data-dir the log
// is opened in that folder first, and the report carries the state lines the
// entry registered before the test ran.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>

#include <string>

#include "tests/port/host/om_test_child.h"

namespace {

int dumps_in(const std::string &folder)
{
    int n = 0;
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(d))
            n += strncmp(e->d_name, "olmrake-", 8) == 0;
        closedir(d);
    }
    return n;
}

} // namespace

TEST(EntryCrashTest, EachKindReportsIntoTheDataFoldersLog)
{
    struct Kind {
        const char *kind;
        int exit_code;
        const char *first; // the report's first line, or its start
        int dumps;
    } kinds[] = {
        {"segv", 3, "CRASH: access violation writing 0x10 at _Z13om_crash_testPKc+0x", 1},
        {"abort", 3, "CRASH: abort on thread main\n", 0},
        {"fatal", 1, "FATAL: crash test on thread main\n", 0},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.kind);
        std::string dir = om_test_folder("test_entry_crash", k.kind);
        std::string data = dir + "data/";
        om_test_child_s c = om_test_run({OM_PROGRAM, "--data-dir", data, "--crash-test", k.kind}, {"HOME=" + dir},
                                        dir + "stderr.txt");
        EXPECT_EQ(c.exit_code, k.exit_code);
        std::string log = om_test_read(data + "olmrake.log");
        for (const std::string &where : {log, c.err}) {
            EXPECT_NE(where.find(std::string("] ") + k.first), std::string::npos) << where;
            EXPECT_NE(where.find("] state: no frame drawn yet\n"), std::string::npos) << where;
            EXPECT_NE(where.find("] game thread: not started, 0 frames, 0 vblanks\n"), std::string::npos) << where;
            EXPECT_NE(where.find("app    crash test: a debug line the report's last lines hold\n"), std::string::npos)
                << where;
        }
        EXPECT_NE(log.find("data folder: " + data + "\n"), std::string::npos) << log;
        EXPECT_EQ(dumps_in(data + "crashes"), k.dumps);
    }
}
