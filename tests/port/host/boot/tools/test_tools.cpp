// The save and disc tool modes: the slot grammar of --export-save, the
// card modes' messages, and --verify against a fixture disc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "port/host/boot/om_tools.h"
#include "tests/port/host/boot/om_boot_fixture.h"
#include "tests/port/host/om_test_child.h"

namespace {

// A macro and not a constant, so that it joins the string literals after it at compile time.
#define PFX "Varlodex: Olmrake: "
const char *const SLOTS_USAGE = PFX "--export-save <card.ps2> <slots>: slots are up to 4 of a save's number (1 to 100), - "
                                    "(keep the card's) or x (empty), comma-separated\n";

// A refused row leaves its values empty, since the test reads them only for accepted texts.
struct SlotCase {
    const char *text;
    bool accepted;
    int values[4];
};

TEST(Tools, SlotTextGrammar)
{
    // A save's number comes back less one, - as -1 and x as -2, and places not listed count as -:
    // "3,-,x" gives 2, -1, -2, -1. One comma may trail, even after the fourth slot, but an empty
    // place before a slot refuses the text. Leading zeros pass up to seven characters, as in
    // "0000100".
    static const SlotCase cases[] = {
        {"3,-,x", true, {2, -1, -2, -1}},
        {"1", true, {0, -1, -1, -1}},
        {"1,", true, {0, -1, -1, -1}},
        {"007", true, {6, -1, -1, -1}},
        {"100,X,-,1", true, {99, -2, -1, 0}},
        {"1,2,3,4,", true, {0, 1, 2, 3}},
        {"0000100", true, {99, -1, -1, -1}},
        {"0", false, {}},
        {"101", false, {}},
        {"1a", false, {}},
        {"007x", false, {}},
        {"1,2,3,4,5", false, {}},
        {"", false, {}},
        {",1", false, {}},
        {"1,,2", false, {}},
        {"00000001", false, {}}, // eight characters
        {"-1", false, {}},
        {" 1", false, {}},
        {"xx", false, {}},
    };
    for (const SlotCase &c : cases) {
        // No row expects a 9, so a slot that an accepted text leaves unwritten fails the
        // comparison.
        int v[4] = {9, 9, 9, 9};
        EXPECT_EQ(om_export_slots(c.text, v), c.accepted) << '"' << c.text << '"';
        if (!c.accepted)
            continue;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(v[i], c.values[i]) << '"' << c.text << "\" slot " << i + 1;
    }
}

// Data folder, HOME and error file all lie under the test's own folder, and the SDL drivers named
// here need neither a display nor a sound device.
om_test_child_s run_program(const std::string &dir, const std::vector<std::string> &args)
{
    std::vector<std::string> full = {OM_PROGRAM, "--data-dir", dir + "data"};
    full.insert(full.end(), args.begin(), args.end());
    return om_test_run(full, {"HOME=" + dir, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, dir + "err.txt");
}

TEST(Tools, RefusedSlotTextsExitWithTwoAndTheUsageLine)
{
    std::string dir = om_test_folder("test_tools", "slots");
    for (const char *slots : {"0", "101", "1a", "007x", "1,2,3,4,5"}) {
        om_test_child_s r = run_program(dir, {"--export-save", dir + "card.ps2", slots});
        EXPECT_EQ(r.exit_code, 2) << slots;
        // Compared whole, so a further line on the standard error fails too.
        EXPECT_EQ(r.err, SLOTS_USAGE) << slots;
    }
    // Accepted texts reach the card writer, which is what fails here: there is no card.
    om_test_child_s r = run_program(dir, {"--export-save", dir + "card.ps2", "1,"});
    // 1 is work that failed, 2 a command line that was refused.
    EXPECT_EQ(r.exit_code, 1);
    std::string card = dir + "card.ps2";
    EXPECT_NE(r.err.find(PFX "save export failed: " + card + ": Couldn't open " + card + ": No such file or directory\n"),
              std::string::npos)
        << r.err;
}

TEST(Tools, SaveImportSaysWhyItFailed)
{
    std::string dir = om_test_folder("test_tools", "import-save");
    om_test_child_s r = run_program(dir, {"--import-save", dir + "card.ps2"});
    EXPECT_EQ(r.exit_code, 1);
    std::string card = dir + "card.ps2";
    EXPECT_NE(r.err.find(PFX "save import failed: " + card + ": Couldn't open " + card + ": No such file or directory\n"),
              std::string::npos)
        << r.err;
}

struct Verified {
    int code;
    std::string out, err;
};

// Runs in the test's own process, so the manifest list stays set after the return; each call sets
// it anew from its fixture.
Verified verify(const om_boot_fixture_s &fx)
{
    om_tool_manifests = fx.manifest.list;
    om_capture_s c;
    // This path leads through data/, so that folder has to exist before the call.
    om_capture_begin(&c, fx.data + "../");
    int code = om_verify(fx.data.c_str());
    om_capture_end(&c);
    return {code, c.out, c.err};
}

// The three checks share one disc and build on each other: whole, then cut short, then deleted.
TEST(Tools, VerifyFindsATruncatedAndADeletedFile)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_tools/verify"));
    Verified v = verify(fx);
    EXPECT_EQ(v.code, 0) << v.err;
    std::string head = "Verifying " + fx.data + "disc/\n";
    ASSERT_EQ(v.out.compare(0, head.size(), head), 0) << v.out;
    EXPECT_NE(v.out.find("\r  100%"), std::string::npos) << v.out;
    std::string tail = "\nAll files match PAL v1.03\n";
    // Without this stop a shorter output would wrap the unsigned subtraction below, and substr
    // would throw.
    ASSERT_GE(v.out.size(), tail.size());
    EXPECT_EQ(v.out.substr(v.out.size() - tail.size()), tail);

    std::string level = fx.data + "disc/LEVELS/A.GSC";
    // The file is read in full before the write replaces it; the 100 bytes kept are the size the
    // message reports.
    fx_write(level, fx_read(level).substr(0, 100));
    v = verify(fx);
    EXPECT_EQ(v.code, 1);
    EXPECT_EQ(v.err, PFX "verify failed: LEVELS/A.GSC is 100 bytes, expected 70001\n");

    ASSERT_EQ(unlink(level.c_str()), 0);
    v = verify(fx);
    EXPECT_EQ(v.code, 1);
    EXPECT_EQ(v.err, PFX "verify failed: LEVELS/A.GSC is missing\n");
}

TEST(Tools, VerifyWithoutADiscPrintsNoProgressLine)
{
    om_boot_fixture_s fx;
    fx.data = fx_tmp("test_tools/verify-none") + "data/";
    ASSERT_EQ(fx_sh("mkdir -p '" + fx.data + "'"), 0);
    Verified v = verify(fx);
    EXPECT_EQ(v.code, 1);
    // The whole output is the heading: no percentage may follow it when there is nothing to read.
    EXPECT_EQ(v.out, "Verifying " + fx.data + "disc/\n");
    EXPECT_EQ(v.err, PFX "verify failed: no imported disc in " + fx.data + "disc/\n");
}

} // namespace
