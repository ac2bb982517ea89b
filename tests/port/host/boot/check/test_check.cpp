// The whole-disc checks on a fixture disc imported against its own manifest:
// every digest is compared with sha256sum of the fixture's own files, and a
// damaged archive member stops its archive while the check goes on.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#define OM_TEST_SERVICES_DATA
#include "tests/support/om_test_services.h"
#include "port/data/om_import.h"
#include "port/host/boot/om_check.h"
#include "port/host/boot/om_scene.h"
#include "port/host/boot/om_tools.h"
#include "port/data/om_manifest.h"
#include "tests/port/data/dat/fx_dat.h"
#include "tests/port/data/fixture/om_fixture.h"
#include "tests/port/data/rnc/rnc_packer.h"
#include "tests/port/host/boot/check/om_run_fork.h"

namespace {

// Gives the RNC form of the given bytes as a string, so the result can be written as a whole disc
// file or placed in an archive as a member.
std::string packed(const std::string &plain)
{
    std::vector<uint8_t> f = rnc_pack((const uint8_t *)plain.data(), plain.size());
    return std::string(f.begin(), f.end());
}

// sha256sum of a file, as the tool prints it.
std::string sha256sum(const std::string &path)
{
    std::string out;
    EXPECT_EQ(fx_sh("sha256sum '" + path + "'", &out), 0);
    // The tool prints 64 hex digits and then the file name; the cut keeps the digits. When the
    // command fails, the expectation above reports it and the test still runs on.
    return out.substr(0, 64);
}

// getline drops each newline and gives no empty last item for text that ends in one, so the last
// element is the program's last printed line.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> r;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        r.push_back(l);
    return r;
}

// A KA20 scene header (version 6) and the given blocks.
std::string scene(const std::string &blocks)
{
    std::string s = "KA20";
    fx_put32(s, 0);
    fx_put32(s, 6);
    fx_put32(s, 0);
    return s + blocks;
}

// Before each test, builds a small disc tree, its manifest and an ISO of it, and imports that ISO.
// The tests then run the checks on the imported data, with fm.list or a cut-down copy of it.
class Check : public ::testing::Test {
protected:
    // root holds the files as they lie on the disc, ref the unpacked bytes of packed content and
    // of archive members, data the import's result. File names are appended directly, so each
    // string must end in a slash.
    std::string dir, root, ref, data;
    fx_manifest_s fm;
    std::string good_b, bad_x;

    void SetUp() override
    {
        // The folder carries the test's name, so tests do not overwrite each other's discs or
        // captured output.
        dir = fx_tmp(std::string("test_check/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The scene viewer's game side reads the disc through the file calls.
        om_test_services_doubles();
        om_test_services_files();
        root = dir + "root/";
        ref = dir + "ref/";
        data = dir + "data/";
        fx_write(root + "SYSTEM.CNF", fx_cnf("SLES_591.47", "1.03", "PAL"));
        fx_write(root + "SLES_591.47", fx_bytes(5000, 1));
        // This is the padding entry: it gets no FILE line, which is why nine files on the disc
        // give files=8 in the total.
        fx_write(root + "DUMMY.DAT", std::string(4096, '\0'));
        fx_write(root + "LEVELS/PLAIN.BIN", fx_bytes(3001, 2));
        // A packed file is checked by its unpacked bytes.
        std::string plain = fx_bytes(7000, 3);
        fx_write(ref + "PACK.BIN", plain);
        fx_write(root + "PACK.BIN", packed(plain));
        // An archive of a plain and a packed member.
        std::string a = fx_bytes(1234, 4);
        // 12000 bytes in all; the same length goes into the archive entry as the unpacked size and
        // is later expected in the printed line.
        good_b = fx_bytes(9000, 5) + std::string(3000, 'z');
        fx_write(ref + "A.TXT", a);
        fx_write(ref + "B.BIN", good_b);
        fx_write(root + "GOOD.DAT", fx_dat({{"A.TXT", a}, {"SUB\\B.BIN", packed(good_b), OM_DAT_PACKED, (uint32_t)good_b.size()}}));
        // An archive whose second member's packed stream is cut short.
        bad_x = fx_bytes(500, 6);
        fx_write(ref + "X.BIN", bad_x);
        std::string y = packed(fx_bytes(8000, 7));
        // Half the stream is gone while the entry below still lists 8000 unpacked bytes, so
        // unpacking cannot reach the listed size. Z.BIN is intact and follows it, to show that the
        // archive is left at the damaged member.
        y.resize(y.size() / 2);
        fx_write(root + "BAD.DAT", fx_dat({{"X.BIN", bad_x}, {"Y.BIN", y, OM_DAT_PACKED, 8000}, {"Z.BIN", "zzz"}}));
        fx_write(root + "LEVELS/EMPTY.GSC", scene(""));
        std::string unknown = "ZZZZ";
        fx_put32(unknown, 12);
        fx_put32(unknown, 0);
        fx_write(root + "LEVELS/ODD.GSC", scene(unknown));
        // The manifest and the ISO are both made from root, so every file must be written before
        // this point.
        fx_manifest(&fm, root);
        fx_iso(root, dir + "game.iso");
        // The import is expected to succeed although BAD.DAT holds a damaged member; that damage
        // shows only in the check. A failed assertion here keeps the test body from running.
        ASSERT_EQ(om_import_disc_with((dir + "game.iso").c_str(), data.c_str(), fm.list), 0);
    }
};

TEST_F(Check, DiscDigestsAreThoseOfTheFilesAndADamagedMemberStopsItsArchive)
{
    // The body runs in the child and its return value becomes the exit code. Only the code and the
    // two captured streams come back, so expectations belong out here in the parent.
    om_fork_result_s r = om_fork_run(dir, [&] { return om_check_disc_with(data.c_str(), fm.list); });
    EXPECT_EQ(r.code, 1) << r.err;
    // FILE digests of archives cover the stored bytes, from root; those of PACK.BIN and of members
    // cover unpacked bytes. Y.BIN and Z.BIN are absent, so a line for either fails the lookup
    // below.
    std::map<std::string, std::string> want = {
        {"FILE BAD.DAT", sha256sum(root + "BAD.DAT")},
        {"DAT BAD.DAT:X.BIN", sha256sum(ref + "X.BIN")},
        {"FILE GOOD.DAT", sha256sum(root + "GOOD.DAT")},
        {"DAT GOOD.DAT:A.TXT", sha256sum(ref + "A.TXT")},
        {"DAT GOOD.DAT:SUB\\B.BIN", sha256sum(ref + "B.BIN")},
        {"FILE LEVELS/EMPTY.GSC", sha256sum(root + "LEVELS/EMPTY.GSC")},
        {"FILE LEVELS/ODD.GSC", sha256sum(root + "LEVELS/ODD.GSC")},
        {"FILE LEVELS/PLAIN.BIN", sha256sum(root + "LEVELS/PLAIN.BIN")},
        {"FILE PACK.BIN", sha256sum(ref + "PACK.BIN")},
        {"FILE SLES_591.47", sha256sum(root + "SLES_591.47")},
        {"FILE SYSTEM.CNF", sha256sum(root + "SYSTEM.CNF")},
    };
    std::vector<std::string> out = lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "TOTAL files=8 entries=2 failed=1") << "padding left out, the bad archive's members not added";
    // The total has no size field and would fail the loop's first assertion.
    out.pop_back();
    std::vector<std::string> order;
    for (const std::string &l : out) {
        size_t size = l.find(" size=");
        ASSERT_NE(size, std::string::npos) << l;
        std::string key = l.substr(0, size);
        order.push_back(key);
        ASSERT_TRUE(want.count(key)) << l;
        // The 8 is the length of " sha256=", so the digest must be the last thing on the line.
        EXPECT_EQ(l.substr(l.find(" sha256=") + 8), want[key]) << l;
    }
    // The map lookups would accept repeated, missing or reordered lines; this comparison does not.
    EXPECT_EQ(order, (std::vector<std::string>{"FILE BAD.DAT", "DAT BAD.DAT:X.BIN", "FILE GOOD.DAT", "DAT GOOD.DAT:A.TXT",
                                                "DAT GOOD.DAT:SUB\\B.BIN", "FILE LEVELS/EMPTY.GSC", "FILE LEVELS/ODD.GSC",
                                                "FILE LEVELS/PLAIN.BIN", "FILE PACK.BIN", "FILE SLES_591.47",
                                                "FILE SYSTEM.CNF"}))
        << "manifest order; nothing after the damaged member";
    EXPECT_NE(r.out.find("FILE PACK.BIN size=7000 "), std::string::npos) << "the unpacked size";
    EXPECT_NE(r.out.find("DAT GOOD.DAT:SUB\\B.BIN size=" + std::to_string(good_b.size()) + " "), std::string::npos);
    // Entries count from 0, so entry 1 is Y.BIN. The exact match also shows that nothing else was
    // reported.
    EXPECT_EQ(r.err, "Varlodex: Olmrake: BAD.DAT entry 1: not unpacked to its listed size\n");
}

// The imported release's manifest is the one the check walks: when it lists
// nothing to read, the check has shown nothing about the disc and fails.
TEST_F(Check, DiscCheckOfAManifestWithNothingToReadFails)
{
    struct case_s {
        const char *what;
        bool keep_padding;
    };
    const case_s cases[] = {{"no entries", false}, {"only the padding entry", true}};
    for (const case_s &c : cases) {
        fx_manifest_s bare = fm;
        // Walking backwards means an erase only shifts items already visited. The three vectors
        // run in parallel, so each must lose the same index.
        for (size_t i = bare.entries.size(); i-- > 0;) {
            if (c.keep_padding && (bare.entries[i].flags & OM_MANIFEST_PADDING))
                continue;
            bare.entries.erase(bare.entries.begin() + (long)i);
            bare.paths.erase(bare.paths.begin() + (long)i);
            bare.digests.erase(bare.digests.begin() + (long)i);
        }
        fx_manifest_fix(&bare);
        ASSERT_EQ(bare.m.count, c.keep_padding ? 1u : 0u) << c.what;
        om_fork_result_s r = om_fork_run(dir, [&] { return om_check_disc_with(data.c_str(), bare.list); });
        EXPECT_EQ(r.code, 1) << c.what;
        // No file failed, yet the exit code is 1: the empty list alone causes it.
        EXPECT_EQ(r.out, "TOTAL files=0 entries=0 failed=0\n") << c.what;
        EXPECT_EQ(r.err, "Varlodex: Olmrake: --check-disc: the PAL v1.03 manifest lists no file to check\n") << c.what;
    }
}

TEST_F(Check, SceneCheckOfAManifestWithNoSceneFails)
{
    fx_manifest_s bare = fm;
    for (size_t i = bare.entries.size(); i-- > 0;) {
        if (!om_check_suffix(bare.paths[i].c_str(), ".GSC"))
            continue;
        bare.entries.erase(bare.entries.begin() + (long)i);
        bare.paths.erase(bare.paths.begin() + (long)i);
        bare.digests.erase(bare.digests.begin() + (long)i);
    }
    fx_manifest_fix(&bare);
    // Other files remain listed, so the failure comes from the lack of scenes and not from an
    // empty manifest.
    ASSERT_GT(bare.m.count, 0u);
    om_fork_result_s r = om_fork_run(dir, [&] { return om_check_scenes_with(data.c_str(), bare.list); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "TOTAL files=0 failed=0 unknown=0 truncated=0 objects=0 batches=0 verts=0 tris=0 textures=0\n");
    EXPECT_EQ(r.err, "Varlodex: Olmrake: --check-scenes: the PAL v1.03 manifest lists no scene to check\n");
}

TEST_F(Check, ScenesAreReportedAndAnUnknownBlockFailsTheCheck)
{
    om_fork_result_s r = om_fork_run(dir, [&] { return om_check_scenes_with(data.c_str(), fm.list); });
    EXPECT_EQ(r.code, 1);
    // The unknown block is not counted under failed, but it still makes the exit code 1.
    EXPECT_EQ(r.out, "GSC LEVELS/EMPTY.GSC chunks=0 unknown=0 truncated=0 objects=0 batches=0 verts=0 tris=0 textures=0\n"
                     "GSC LEVELS/ODD.GSC chunks=1 unknown=1 truncated=0 objects=0 batches=0 verts=0 tris=0 textures=0\n"
                     "TOTAL files=2 failed=0 unknown=1 truncated=0 objects=0 batches=0 verts=0 tris=0 textures=0\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Check, NoImportedDiscExitsTwo)
{
    // Nothing is imported into this folder. The captured output still goes to dir, which exists.
    std::string empty = dir + "empty/";
    for (int scenes = 0; scenes < 2; scenes++) {
        om_fork_result_s r = om_fork_run(dir, [&] {
            return scenes ? om_check_scenes_with(empty.c_str(), fm.list) : om_check_disc_with(empty.c_str(), fm.list);
        });
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(OM_CHECK_NO_DISC), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Neither fixture scene has objects: both are skipped, and a disc whose every
// scene is skipped fails the check (no child is started for them).
TEST_F(Check, SceneCheckOfEverySceneSkipsThoseWithNothingToDraw)
{
    om_fork_result_s r = om_fork_run(dir, [&] { return om_scene_check_all(data.c_str(), fm.list); });
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "scene-check: LEVELS/EMPTY.GSC: skipped, nothing to draw\n"
                     "scene-check: LEVELS/ODD.GSC: skipped, nothing to draw\n"
                     "scene-check: 2 scenes, 2 skipped, 0 failed\n");
    EXPECT_EQ(r.err, "");
}

// One scene, headless: a scene with nothing in it draws nothing, and that
// fails the check; a path the disc does not hold is a usage error.
TEST_F(Check, SceneCheckOfOneSceneFailsWhenNothingIsDrawn)
{
    struct case_s {
        const char *scene;
        int code;
        const char *out; // a pattern of the scene's summary line, or null for none
        const char *err; // null: whatever the viewer's game side says of the scene
    };
    const case_s cases[] = {
        {"LEVELS\\EMPTY.GSC", 1, "scene-check: LEVELS/EMPTY.GSC: [0-9]+ frames, 0 draws, 0 materials, 0 views\n", nullptr},
        {"LEVELS/NONE.GSC", 2, nullptr, "Varlodex: Olmrake: LEVELS/NONE.GSC is not on the disc\n"},
    };
    for (const case_s &c : cases) {
        om_fork_result_s r = om_fork_run(dir, [&] {
            // Set inside the child, so the parent's value stays as it was for later tests;
            // om_scene_check takes no manifest argument.
            om_tool_manifests = fm.list;
            return om_scene_check("olmrake", data.c_str(), c.scene);
        });
        EXPECT_EQ(r.code, c.code) << c.scene << "\n" << r.out << r.err;
        // With no pattern given, the summary line must be missing altogether.
        if (c.out)
            EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << c.scene << "\n" << r.out;
        else
            EXPECT_EQ(r.out.find("scene-check:"), std::string::npos) << r.out;
        if (c.err)
            EXPECT_EQ(r.err, c.err) << c.scene;
    }
}

TEST_F(Check, ScenePathsTakeBackslashes)
{
    const om_manifest_s *m = fm.list[0];
    const om_manifest_entry_s *e = om_scene_find(m, "LEVELS\\ODD.GSC");
    // Must stop the test on null, since the next line reads the entry.
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->path, "LEVELS/ODD.GSC");
    EXPECT_EQ(om_scene_find(m, "LEVELS/NONE.GSC"), nullptr);
}

} // namespace
