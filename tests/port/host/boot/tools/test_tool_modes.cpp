// The capture and dump modes' refusals, run as the program.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/port/host/om_test_child.h"

namespace {

TEST(ToolModes, ListsAndDiscs)
{
    struct case_s {
        std::vector<std::string> args;
        int code;
        std::string err; // a text the standard error must hold, or empty
        const char *not_err;
    };
    std::string dir = om_test_folder("test_tool_modes", "lists");
    // A file where the output folder should be made: the folder's path and
    // the system's reason are named, before any game runs.
    std::string blocked = dir + "file/sub";
    FILE *f = fopen((dir + "file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    const case_s cases[] = {
        {{"--dump", ""}, 2, "Varlodex: Olmrake: --dump: no vblanks in  or no folder for them\n", nullptr},
        {{"--capture", ""}, 2, "Varlodex: Olmrake: --capture: no vblanks in  or no folder for them\n", nullptr},
        {{"--capture", "x,1"}, 2, "Varlodex: Olmrake: --capture: no vblanks in x,1 or no folder for them\n", nullptr},
        {{"--capture", "5", "--capture-dir", blocked}, 2,
         "Varlodex: Olmrake: --capture: no folder for the pictures: cannot create " + blocked + "/: " +
             "Couldn't create directory '" + blocked + "': Not a directory\n", "no vblanks"},
        {{"--dump", "5", "--dump-dir", blocked}, 2,
         "Varlodex: Olmrake: --dump: no folder for the dumps: cannot create " + blocked + "/: " +
             "Couldn't create directory '" + blocked + "': Not a directory\n", "no vblanks"},
        // A good list, but boot preparation finds no disc: its code.
        {{"--capture", "0"}, 2, "no data image", "no vblanks"},
        {{"--check-data"}, 2, "Varlodex: Olmrake: no data image: ", nullptr},
        {{"--scene-check", "all"}, 2, "Varlodex: Olmrake: no imported disc (run --import)\n", nullptr},
    };
    for (const case_s &c : cases) {
        std::vector<std::string> args = {OM_PROGRAM, "--data-dir", dir + "data"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        om_test_child_s r = om_test_run(args, {"HOME=" + dir}, dir + "err.txt");
        EXPECT_EQ(r.exit_code, c.code) << c.args[0] << " " << r.err;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args[0] << ": " << r.err;
        }
        if (c.not_err) {
            EXPECT_EQ(r.err.find(c.not_err), std::string::npos) << c.args[0] << ": " << r.err;
        }
    }
}

// A folder that exists but cannot be written into is refused as well,
// before any game runs: the pictures or dumps would otherwise be lost at
// the first vblank asked for.
TEST(ToolModes, AFolderThatCannotBeWrittenIntoIsNamed)
{
    std::string dir = om_test_folder("test_tool_modes", "readonly");
    std::string ro = dir + "ro";
    mkdir(ro.c_str(), 0755);
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    // A privileged user writes into any folder of its own; the process's
    // own /proc folder refuses even them.
    std::string folder;
    for (const std::string &candidate : {ro, std::string("/proc/self")})
        if (folder.empty() && access(candidate.c_str(), W_OK) != 0)
            folder = candidate;
    if (folder.empty())
        GTEST_SKIP() << "every folder at hand is writable";
    const char *const modes[][3] = {{"--capture", "--capture-dir", "--capture: no folder for the pictures: "},
                                    {"--dump", "--dump-dir", "--dump: no folder for the dumps: "}};
    for (const auto &m : modes) {
        std::vector<std::string> args = {OM_PROGRAM, "--data-dir", dir + "data", m[0], "5", m[1], folder};
        om_test_child_s r = om_test_run(args, {"HOME=" + dir}, dir + "err.txt");
        EXPECT_EQ(r.exit_code, 2) << m[0] << " " << r.err;
        EXPECT_NE(r.err.find(std::string("Varlodex: Olmrake: ") + m[2] + "cannot write into " + folder), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("no data image"), std::string::npos) << r.err;
    }
    chmod(ro.c_str(), 0755);
}

} // namespace
