// The manifest tool: its data file lists what sha256sum says of the tree the
// fixture image was made from, and it refuses an image whose SYSTEM.CNF does
// not name the release it is asked to write.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/port/data/fixture/om_fixture.h"

TEST(ManifestTool, WritesTheReleaseFromAnImage)
{
    std::string dir = fx_tmp("test_manifest_tool");
    fx_game_tree(dir + "root", fx_cnf("SLES_591.47", "1.03", "PAL"), 5000);
    fx_iso(dir + "root", dir + "game.iso");
    // The expected values come from the tree and not from the image, so they do not depend on how
    // the tool reads an image.
    fx_manifest_s fm;
    fx_manifest(&fm, dir + "root");

    std::string out, file = dir + "pal.inc";
    ASSERT_EQ(fx_sh(std::string(OM_MANIFEST_TOOL) + " '" + dir + "game.iso' '" + file +
                        "' 'PAL v1.03' SLES_591.47 1.03 PAL 1 2>&1",
                    &out),
              0)
        << out;
    // The last value of the release line is the number of files, which ties it to the rows counted
    // below.
    std::istringstream in(fx_read(file));
    std::string line, want_release =
                          "OM_MANIFEST_RELEASE(\"PAL v1.03\", \"SLES_591.47\", \"1.03\", \"PAL\", 1, " +
                          std::to_string(fm.entries.size()) + ")";
    std::vector<std::string> rows;
    bool release = false;
    while (std::getline(in, line)) {
        if (line.rfind("//", 0) == 0)
            continue;
        if (line.rfind("OM_MANIFEST_RELEASE", 0) == 0) {
            EXPECT_EQ(line, want_release);
            release = true;
        } else {
            // Whatever is neither a comment nor a release line counts as a file row, so a stray
            // line breaks the count below.
            rows.push_back(line);
        }
    }
    // Without this flag a file with no release line would pass, as the comparison in the loop
    // would never run.
    EXPECT_TRUE(release);
    // Stops here on a mismatch, because the loop indexes the fixture's lists by row number.
    ASSERT_EQ(rows.size(), fm.entries.size());
    for (size_t i = 0; i < rows.size(); i++) {
        // Paths, entries and digests share one index, so the order of the rows is checked too.
        std::string want = "OM_MANIFEST_FILE(\"" + fm.paths[i] + "\", " + std::to_string(fm.entries[i].size) +
                           ", \"" + fm.digests[i] + "\", " + std::to_string(fm.entries[i].flags) + ")";
        EXPECT_EQ(rows[i], want);
    }
    EXPECT_FALSE(std::ifstream(file + ".tmp").good());

    // Asked for another version or region than SYSTEM.CNF names: nothing written.
    EXPECT_NE(fx_sh(std::string(OM_MANIFEST_TOOL) + " '" + dir + "game.iso' '" + dir +
                        "x.inc' 'PAL v1.03' SLES_591.47 1.02 PAL 1 2>&1",
                    &out),
              0);
    // The label still says v1.03 while the version asked for is 1.02, so it is the separate
    // argument that is compared.
    EXPECT_NE(out.find("VER 1.03: only PAL v1.03 is supported"), std::string::npos) << out;
    EXPECT_NE(fx_sh(std::string(OM_MANIFEST_TOOL) + " '" + dir + "game.iso' '" + dir +
                        "x.inc' 'PAL v1.03' SLES_591.47 1.03 NTSC 1 2>&1",
                    &out),
              0);
    EXPECT_NE(out.find("VMODE PAL: PAL v1.03 has NTSC"), std::string::npos) << out;
    // Both refused runs aim at this file, so one look covers them.
    EXPECT_FALSE(std::ifstream(dir + "x.inc").good());
    // Without arguments the status must be exactly 2; the refusals above need only be nonzero.
    EXPECT_EQ(fx_sh(std::string(OM_MANIFEST_TOOL) + " 2>/dev/null"), 2);
}
