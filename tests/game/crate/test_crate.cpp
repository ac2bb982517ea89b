// The crates: crate files written by crtfile.py and read through the engine
// file layer, the counts the reader refuses, the node list and the rebuilt
// arrays, the column queries, and the ray tests against numpy's slab method.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/crate.h"
#include "game/award.h"
#include "game/camera.h"
#include "game/creature.h"
#include "game/grobo.h"
#include "game/game.h"
#include "game/main.h"
#include "game/target.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"
#include "tests/support/om_console_float.h"
#include "tests/fuzz/fuzz_host0.h"
#include "tests/game/main/world_fakes.h"
#include "tests/kacore/fatal_catch.h"

namespace {

// The height the column queries return when they find no crate, and the ground height that means
// there is no ground under a crate. It is compared with EXPECT_EQ, which works because 2000000 is
// a whole number a float holds exactly. Code that clamps to a ground height must test for it
// first, since it lies far above every crate in these tests.
const float NONE = 2000000.0f;
const std::string script = std::string(OM_SOURCE_DIR) + "/tests/game/crate/crtfile.py";

// Runs crtfile.py with its input on stdin; what it printed, or wrote to out.
std::string run(const std::string &args, const std::string &input, const std::string &out = "")
{
    // Only the script's path is quoted. The arguments go in bare so that one string can carry
    // several words, such as "fuse 50", which also means the shell would split or expand special
    // characters in them.
    std::string cmd = "/usr/bin/python3 '" + script + "' " + args;
    if (!out.empty())
        cmd += " '" + out + "'";
    // A pipe opened for writing carries only the script's input, so its standard output has to go
    // through a file. The redirection is there even when out is given; in that case the printed
    // text stays in this file and the bytes of out are returned instead.
    std::string tmp = fuzz_host0::dir + "crtfile.out";
    cmd += " > '" + tmp + "'";
    FILE *p = popen(cmd.c_str(), "w");
    EXPECT_TRUE(p) << cmd;
    if (!p)
        return "";
    fwrite(input.data(), 1, input.size(), p);
    // pclose closes the script's input, which is how it sees the end of the data, and then waits
    // for it to exit. The result file may be opened only after this, or it could still be half
    // written.
    EXPECT_EQ(pclose(p), 0) << cmd;
    // Opened in binary so that crate files come back byte for byte. If the file is not there the
    // function returns an empty string, and the caller's own expectations then fail.
    FILE *f = fopen((out.empty() ? tmp : out).c_str(), "rb");
    std::string bytes;
    if (f) {
        char buf[65536];
        size_t n;
        // Appending by length keeps the zero bytes that fill much of a crate file. A plain C
        // string append would stop at the first one.
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        fclose(f);
    }
    return bytes;
}

// Turns a JSON description into the bytes of a crate file. It only builds them: the script writes
// under a name the loader is not pointed at, and a test must hand the result to file() before
// load() can see it.
std::string crt(const std::string &json) { return run("write", json, fuzz_host0::dir + "written.crt"); }

// Fixture for the crate tests. Some tests go through the file layer, with file() placing a crate
// file and load() reading it. The others fill Crate and CrateGroup directly with put_group. Both
// work on the game's global arrays, so SetUp and TearDown clear them around each test.
class Crates : public ::testing::Test {
protected:
    void SetUp() override
    {
        fuzz_host0::setup("test_crate");
        KaTrigInit();
        // The reader builds the file's name from this one, so it must agree with the crates.crt
        // that file() writes. The fatal errors checked further down quote the same name.
        SDL_strlcpy(LevelFileName, "crates", sizeof LevelFileName);
        crate_scene = nullptr;
        TimeTrial = 0;
        // The arrays are globals that outlive a test, so they are zeroed before InitCrates sets
        // the starting state on top. In the other order the zeroing would wipe whatever InitCrates
        // had put there.
        memset(CrateGroup, 0, sizeof CrateGroup);
        memset(Crate, 0, sizeof Crate);
        InitCrates();
    }
    void TearDown() override
    {
        CloseCrates();
        // The counts are cleared last, so that code walking the arrays between tests finds no
        // groups and no crates, even though the records still hold the last test's values.
        CRATEGROUPCOUNT = CRATECOUNT = 0;
    }
    // The level's crate file; an empty string removes it.
    void file(const std::string &bytes)
    {
        // The old file is removed first so that a case which writes nothing does not read the file
        // of the case before it.
        std::string path = fuzz_host0::dir + "CRATES.CRT";
        remove(path.c_str());
        // An empty string has two outcomes. With exists true, as it is by default, a file of zero
        // bytes is written; with exists false nothing is written and the file is missing. Bytes
        // that are not empty are written either way.
        if (!bytes.empty() || exists)
            fuzz_host0::file("crates.crt", bytes.data(), bytes.size());
    }
    // Tells file() whether an empty string means an empty file or none at all. Only the test of
    // missing and empty files changes it.
    bool exists = true;
    // Reads the file as the level load does; the fatal error's text, or "".
    std::string load(int *read = nullptr)
    {
        // Stays 0 if a fatal error leaves ReadCrateData before it returns, so a caller that asks
        // for the result sees 0 for a refused file as well as for one that held nothing.
        int r = 0;
        InitCrates();
        // The two steps are separate: ReadCrateData reads the file into the arrays and
        // ReadInCrateData builds the nodes and the final arrays from them. The second runs only on
        // a nonzero result, because otherwise there are no new records to build from. A fatal
        // error in either step ends the lambda and comes back as text.
        std::string stop = fatal_catch::of([&] {
            r = ReadCrateData();
            if (r)
                ReadInCrateData();
        });
        if (read)
            *read = r;
        return stop;
    }
};

// A column of n plain crates in one group, as the writer's JSON.
std::string stack_json(int version, int n, int first = 0, const char *extra = "")
{
    // Builds one column with the crates half a unit apart, so crate 3 has its bottom at 1.5 and
    // grid height 3. The extra text is pasted in right after "first" and must therefore begin with
    // its own comma, as in ", \"count\": -1", which overrides the count the writer would work out.
    std::ostringstream s;
    s << "{\"version\": " << version << ", \"groups\": [{\"pos\": [1, 0, 2], \"first\": " << first << extra
      << ", \"crates\": [";
    for (int i = 0; i < n; i++)
        s << (i ? ", " : "") << "{\"origin\": [1, " << 0.5 * i << ", 2], \"grid\": [0, " << i << ", 0]}";
    s << "]}]}";
    return s.str();
}

// ---------------------------------------------------------------- the crate file

TEST_F(Crates, EveryVersionUpToFourIsReadAndFiveIsRefused)
{
    // The tail of the JSON, shared by all rows. It starts in the middle of a group and closes the
    // group, the list and the file, so the text put before it has to leave exactly those three
    // open.
    const char *two = R"(, "crates": [
        {"origin": [1, 0, 2], "ground": -3, "grid": [0, 0, 0], "type": [3, 9, 14, 16], "trigger": 1},
        {"origin": [1, 0.5, 2], "grid": [0, 1, 0], "type": [5, 6, 7, 8]}]}]})";
    // What each version adds: the three further type layers are taken from version 3 on, the
    // trigger from version 4 on. In older files the layers come out as 255 and the trigger as -1,
    // although the JSON gives values for both. Version 5 is turned down with a zero result and no
    // fatal error.
    struct row_s {
        int version;
        int read;
        int layers[3]; // type [1] to [3] of the first crate
        int trigger;
    } rows[] = {
        {0, 1, {255, 255, 255}, -1}, {1, 1, {255, 255, 255}, -1}, {2, 1, {255, 255, 255}, -1},
        {3, 1, {9, 14, 16}, -1},     {4, 1, {9, 14, 16}, 1},      {5, 0, {0, 0, 0}, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.version);
        // Cleared for each row, so that a layer or trigger which an older version does not set
        // cannot pass on a value left by the row before.
        memset(Crate, 0, sizeof Crate);
        CRATEGROUPCOUNT = 0;
        file(crt("{\"version\": " + std::to_string(r.version) + R"(, "groups": [{"pos": [1, 0, 2], "first": 0)" +
                 two));
        // Starts at a value the reader is not expected to return, so the check below proves that
        // load() stored a result.
        int read = -1;
        EXPECT_EQ(load(&read), "");
        EXPECT_EQ(read, r.read);
        if (!r.read) {
            EXPECT_EQ(CRATECOUNT, 0);
            EXPECT_EQ(CRATEGROUPCOUNT, 0) << "the count InitCrates set stays";
            continue;
        }
        EXPECT_EQ(CRATEGROUPCOUNT, 1);
        EXPECT_EQ(CRATECOUNT, 2);
        EXPECT_EQ(Crate[0].type[0], 3);
        for (int l = 0; l < 3; l++)
            EXPECT_EQ(Crate[0].type[l + 1], r.layers[l]) << "layer " << l + 1;
        EXPECT_EQ(Crate[0].itrigger, r.trigger);
        EXPECT_EQ(Crate[1].itrigger, -1);
        EXPECT_EQ(Crate[0].on, 1);
        // The node pool is counted separately from the array. Two records must have taken exactly
        // two nodes, which also shows that the nodes of the previous row were given back.
        EXPECT_EQ(num_crates_used, 2);
    }
}

TEST_F(Crates, AMissingOrEmptyFileGivesNoCrates)
{
    // Both cases give a quiet zero, so a level without crates loads normally. A file that has some
    // bytes but too few is different: it stops with a fatal error, as the two-byte file in the
    // count test shows.
    for (bool present : {false, true}) {
        SCOPED_TRACE(present);
        exists = present;
        file("");
        int read = -1;
        EXPECT_EQ(load(&read), "");
        EXPECT_EQ(read, 0);
        EXPECT_EQ(CRATECOUNT, 0);
    }
}

TEST_F(Crates, ALayerOrderedGroupComesOutSortedWithItsTriggersFollowingTheRecords)
{
    // Listed top, bottom, middle: the top crate is triggered by the bottom
    // one, the middle crate by the top one. The file's trigger indexes name
    // places in Crate, wherever the group's records begin.
    for (int first : {0, 5}) {
        // With first at 5 the records sit in places 5, 6 and 7: top, bottom, middle. The top crate
        // names place 6 and the middle one place 5. A reader that took the triggers as positions
        // within the group would get the first pass right and this one wrong.
        SCOPED_TRACE(first);
        const std::string f = std::to_string(first), f1 = std::to_string(first + 1);
        file(crt(R"({"version": 4, "groups": [{"pos": [0, 0, 0], "first": )" + f + R"(, "crates": [
            {"origin": [0, 1.0, 0], "grid": [0, 2, 0], "type": [0, 0, 1, 255], "trigger": )" + f1 + R"(},
            {"origin": [0, 0.0, 0], "grid": [0, 0, 0], "type": [14, 14, 255, 255]},
            {"origin": [0, 0.5, 0], "grid": [0, 1, 0], "type": [2, 2, 255, 255], "trigger": )" + f + "}]}]}"));
        ASSERT_EQ(load(), "");
        ASSERT_EQ(CRATECOUNT, 3);
        // Sorting is by layer, so index and grid height agree here. The types then show that whole
        // records moved and not only their heights.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(Crate[i].iy, i);
        EXPECT_EQ(Crate[0].type[0], 14);
        EXPECT_EQ(Crate[1].type[0], 2);
        EXPECT_EQ(Crate[2].type[0], 0);
        // The sort sends bottom, middle and top to 0, 1 and 2. The top crate's trigger therefore
        // has to become 0 and the middle one's 2. Copying the numbers from the file unchanged
        // would leave them pointing at the wrong crates.
        EXPECT_EQ(Crate[2].itrigger, 0) << "the top crate is still triggered by the bottom one";
        EXPECT_EQ(Crate[1].itrigger, 2) << "the middle crate is still triggered by the top one";
        EXPECT_EQ(Crate[0].itrigger, -1);
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(Crate[i].model);
            EXPECT_EQ(Crate[i].model->index, i);
        }
        // The link is held twice, as an index in the array and as a pointer between nodes. Both
        // have to name the same crate, because the editor's rebuild starts from the pointers.
        EXPECT_EQ(Crate[2].model->trigger, Crate[0].model);
    }
}

TEST_F(Crates, GroupPositionsBoxesAndNeighboursAreRebuiltWhateverTheFileHeld)
{
    // Five crates of a turned group: on the bottom layer the first, one
    // beside it along the group's X and one along its Z; one on the first,
    // one diagonally above the second. The file's position, links and
    // ground heights are nonsense.
    file(crt(R"({"version": 4, "groups": [{"pos": [99, 99, 99], "first": 3, "angle": 16384, "crates": [
        {"origin": [4, 1, 6], "ground": 7, "grid": [2, 0, 5], "links": [7, 7, 7, 7, 7, 7]},
        {"origin": [4, 1, 5.5], "ground": 7, "grid": [3, 0, 5], "links": [0, 0, 0, 0, 0, 0]},
        {"origin": [4.5, 1, 6], "ground": 7, "grid": [2, 0, 6], "links": [3, 3, 3, 3, 3, 3]},
        {"origin": [4, 1.5, 6], "grid": [2, 1, 5], "links": [1, 1, 1, 1, 1, 1]},
        {"origin": [4, 1.5, 5], "grid": [4, 1, 5], "links": [2, 2, 2, 2, 2, 2]}]}]})"));
    ASSERT_EQ(load(), "");
    ASSERT_EQ(CRATEGROUPCOUNT, 1);
    const crategroup_s &g = CrateGroup[0];
    EXPECT_EQ(g.first, 0) << "the rebuilt arrays start at the first record";
    EXPECT_EQ(g.count, 5);
    EXPECT_EQ(g.angle, 16384);
    // The position is the origin of the group's first crate, (4, 1, 6), and not the 99s in the
    // file.
    EXPECT_NEAR(g.pos.x, 4.0f, 1e-6);
    EXPECT_NEAR(g.pos.y, 1.0f, 1e-6);
    EXPECT_NEAR(g.pos.z, 6.0f, 1e-6);
    // Grid places relative to the first crate, and the crate centres.
    const int grid[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {2, 1, 0}};
    // Collects the range of the crate centres while the loop checks them, so the group's box can
    // be compared with centres that have already been confirmed.
    kavec_s lo = {1e9f, 1e9f, 1e9f}, hi = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Crate[i].floory, 0.0f) << "the ground is found at reset, not taken from the file";
        EXPECT_EQ(Crate[i].ix, grid[i][0]);
        EXPECT_EQ(Crate[i].iy, grid[i][1]);
        EXPECT_EQ(Crate[i].iz, grid[i][2]);
        // The centre lies a quarter unit from the origin on each axis of the group's own frame.
        // The offset must be turned by the group's angle before it is added, and 16384 is a
        // quarter of the 65536 steps in a full turn. Without the turn, x and z would come out
        // wrong for this group.
        kavec_s c = {0.25f, 0.25f, 0.25f};
        KaVecRotateY(&c, &c, 16384);
        const kavec_s &p = Crate[i].model->pos;
        EXPECT_NEAR(p.x, Crate[i].origin.x + c.x, 1e-6);
        EXPECT_NEAR(p.y, Crate[i].origin.y + c.y, 1e-6);
        EXPECT_NEAR(p.z, Crate[i].origin.z + c.z, 1e-6);
        lo = {fminf(lo.x, p.x), fminf(lo.y, p.y), fminf(lo.z, p.z)};
        hi = {fmaxf(hi.x, p.x), fmaxf(hi.y, p.y), fmaxf(hi.z, p.z)};
    }
    // The box is the range of the centres widened by 0.5. A crate reaches only 0.25 from its
    // centre, so the box leaves a margin of 0.25 beyond the outermost faces.
    EXPECT_FLOAT_EQ(g.min.x, lo.x - 0.5f);
    EXPECT_FLOAT_EQ(g.min.y, lo.y - 0.5f);
    EXPECT_FLOAT_EQ(g.max.z, hi.z + 0.5f);
    EXPECT_FLOAT_EQ(g.max.x, hi.x + 0.5f);
    // Only face neighbours within the group: above, below, +Z, -Z, +X, -X.
    const int16_t nbr[5][6] = {{3, -1, 2, -1, 1, -1},
                               {-1, -1, -1, -1, -1, 0},
                               {-1, -1, -1, 0, -1, -1},
                               {-1, 0, -1, -1, -1, -1},
                               {-1, -1, -1, -1, -1, -1}};
    // Links are worked out from grid places, so the numbers in the file have no effect. The first
    // crate sees crate 3 above it, crate 2 on its +Z side and crate 1 on its +X side. Crate 4, at
    // grid (2, 1, 0), touches crate 1 only along an edge, and it has no links at all.
    for (int i = 0; i < 5; i++)
        for (int f = 0; f < 6; f++)
            EXPECT_EQ(Crate[i].nbr[f], nbr[i][f]) << "crate " << i << " face " << f;
}

TEST_F(Crates, CountsTheFileCannotBackAreRefusedWithTheFileAndTheField)
{
    // The largest group count accepted. The groups hold no crates, so only the limit on groups is
    // tested and the crate limit plays no part.
    std::string groups128 = "{\"version\": 1, \"groups\": [";
    for (int i = 0; i < 128; i++)
        groups128 += std::string(i ? ", " : "") + "{\"first\": 0}";
    groups128 += "]}";
    // The range check is on first plus count: 250 + 6 = 256 just fits, while 251 + 6 = 257 is
    // refused even though only six crates are present. The byte positions follow from the layout:
    // the version takes bytes 0 to 3, the group count bytes 4 and 5, and the first group begins at
    // byte 6.
    struct row_s {
        const char *what;
        std::string json;
        const char *stop; // "" when the file reads
    } rows[] = {
        {"128 groups", groups128, ""},
        {"129 groups", R"({"version": 1, "group_count": 129})", "group count 129 is outside 0 to 128"},
        {"a negative group count", R"({"version": 1, "group_count": -1})", "group count -1"},
        {"the last crate", stack_json(4, 6, 250), ""},
        {"past the last crate", stack_json(4, 6, 251), "group 0: first 251 and count 6 leave the 256 crates"},
        {"a negative count", stack_json(4, 1, 0, ", \"count\": -1"), "group 0: first 0 and count -1"},
        {"a negative first", stack_json(4, 1, -1), "group 0: first -1 and count 1"},
        {"more crates counted than held", stack_json(4, 2, 0, ", \"count\": 3"),
         "the crate record of group 0, crate 2 at byte 104 passes the end of the file (104 bytes)"},
        {"a group cut short", R"({"version": 2, "groups": [{"first": 0}], "cut": 20})",
         "the group record of group 0 at byte 6 passes the end of the file (20 bytes)"},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        file(crt(r.json));
        std::string stop = load();
        if (!*r.stop) {
            EXPECT_EQ(stop, "");
        } else {
            // Each error has to name the file and then the field at fault. They are looked up as
            // parts of the text, so wording around them can change without breaking the test.
            EXPECT_NE(stop.find("crate file crates.crt: "), std::string::npos) << stop;
            EXPECT_NE(stop.find(r.stop), std::string::npos) << stop;
        }
    }
    file(crt(R"({"version": 4, "groups": [], "cut": 5})"));
    // Five bytes hold the whole version but only the first of the count's two bytes, so the count
    // is the field reported.
    EXPECT_NE(load().find("the group count at byte 4 passes the end of the file (5 bytes)"), std::string::npos);
    // The explicit length is needed: the second byte is zero, and a string built from the literal
    // alone would hold one byte.
    file(std::string("\4\0", 2));
    EXPECT_NE(load().find("the version at byte 0"), std::string::npos);
    // Version 0 with no groups, padded to the size of the read buffer and
    // one byte past it.
    for (int size : {90072, 90073}) {
        // An exact fit is accepted and one byte more is fatal. With 90072 zero bytes the result is
        // 1 even though no group was read, so a nonzero result means the file was read and not
        // that it held crates.
        SCOPED_TRACE(size);
        std::string big(size, '\0');
        file(big);
        int read = -1;
        std::string stop = load(&read);
        if (size == 90072) {
            EXPECT_EQ(read, 1) << stop;
        } else {
            EXPECT_NE(stop.find("crate file crates.crt: 90073 bytes, more than the 90072"), std::string::npos)
                << stop;
        }
    }
}

TEST_F(Crates, GroupsThatOverlapFillThePoolAndTheRestAreLeftOut)
{
    // Two groups of 200 crates ask for 400 places out of 256. The reader's range check lets them
    // through, since 0 + 200 and 10 + 200 both stay within 256. The shortage shows only when the
    // nodes are handed out, and it has to end in a shorter list and not in a write past the
    // arrays.
    std::string json = "{\"version\": 4, \"groups\": [";
    for (int g = 0; g < 2; g++) {
        json += g ? ", {" : "{";
        json += "\"first\": " + std::to_string(g * 10) + ", \"crates\": [";
        for (int i = 0; i < 200; i++)
            json += std::string(i ? ", " : "") + "{\"origin\": [" + std::to_string(g * 5) + ", " +
                    std::to_string(0.5 * i) + ", 0], \"grid\": [0, " + std::to_string(i) + ", 0]}";
        json += "]}";
    }
    json += "]}";
    file(crt(json));
    ASSERT_EQ(load(), "");
    EXPECT_EQ(num_crates_used, 256);
    EXPECT_EQ(CRATECOUNT, 256);
    ASSERT_EQ(CRATEGROUPCOUNT, 2);
    // The overlap of the file is gone after the rebuild: the second group starts exactly where the
    // first one ends.
    EXPECT_EQ(CrateGroup[0].first + CrateGroup[0].count, CrateGroup[1].first);
    EXPECT_LE(CrateGroup[1].first + CrateGroup[1].count, CRATES);
}

// ---------------------------------------------------------------- stacks and queries

// One group at (gx, 0, gz) turned by angle, its crates given as grid places
// and bottoms, present, plain and drawn near.
struct place_s {
    int ix, iz;
    float y;
};
// Writes a group straight into the arrays without the file reader or the node pool, so the crates
// have no model. The records go in at CRATECOUNT. Groups must therefore be added one after the
// other, and a test that wants to start over has to set both counts to zero first.
void put_group(int g, float gx, float gz, int angle, std::initializer_list<place_s> places)
{
    crategroup_s &grp = CrateGroup[g];
    grp = crategroup_s{};
    grp.pos = {gx, 0.0f, gz};
    grp.first = (int16_t)CRATECOUNT;
    grp.angle = (uint16_t)angle;
    // Far wider than the crates, so that a query which first rejects by the group's box gets past
    // it. Tests that depend on the box put the real one in afterwards.
    grp.min = {gx - 10, -10, gz - 10};
    grp.max = {gx + 10, 10, gz + 10};
    for (const place_s &p : places) {
        cratecube_s &c = Crate[CRATECOUNT++];
        c = cratecube_s{};
        c.ix = (int16_t)p.ix;
        c.iz = (int16_t)p.iz;
        // The grid height is the crate's place in the list, not its layer. In {0,0,0}, {0,0,0.5},
        // {1,0,0} the third crate gets 2 although it stands on the ground. Tests where the layer
        // matters must set it again.
        c.iy = (int16_t)grp.count;
        // Only the height is filled in. The x and z of the position and origin stay 0, so tests
        // that look at a crate's world place have to set them.
        c.pos.y = c.origin.y = p.y;
        // No ground by default. A test about falling or resting has to give the crate a ground
        // height of its own.
        c.floory = NONE;
        c.type[0] = c.type[1] = 1;
        c.type[2] = c.type[3] = CRATE_NOTYPE;
        // Minus one means that play has not changed the type and no other face is being shown, so
        // the type layers decide.
        c.newtype = c.showtype = -1;
        c.itrigger = -1;
        c.on = c.drawn = 1;
        grp.count++;
    }
    // The count only ever grows, so rewriting a lower group keeps the ones after it.
    if (CRATEGROUPCOUNT <= g)
        CRATEGROUPCOUNT = g + 1;
}

TEST_F(Crates, TheEditorsNodesMarkersAndRebuild)
{
    // InitCrates copies the selected type into the flash crate, which is why 5 turns up in
    // FlashCrate below. The three other markers have fixed types of their own.
    current_selected_crate = 5;
    InitCrates();
    EXPECT_EQ(marker_crate, &MarkerCrate);
    EXPECT_EQ(lock_crate, &LockCrate);
    EXPECT_EQ(highlight_crate, &HighlightCrate);
    EXPECT_EQ(flash_crate, &FlashCrate);
    EXPECT_EQ(MarkerCrate.type[0], 26);
    EXPECT_EQ(LockCrate.type[0], 27);
    EXPECT_EQ(HighlightCrate.type[0], 28);
    EXPECT_EQ(FlashCrate.type[0], 5);
    EXPECT_FALSE(locked_crate || triggerorigin_crate || triggerdest_crate || highlighted_crate);
    current_selected_crate = 0;

    // A at p; B and C just past A's two low-X low-Y corners on the low-Z and
    // high-Z sides; D far away.
    num_crates_used = 0;
    kavec_s p = {1, 2, 3};
    // B and C are 0.3 below A on x and y and 0.3 to either side on z. That is more than the 0.25
    // reach of a lookup at A's centre but near enough for A's corners to fall inside them, so only
    // the corner tests can find them.
    kavec_s at[4] = {p, {0.7f, 1.7f, 2.7f}, {0.7f, 1.7f, 3.3f}, {20, 2, 3}};
    crate_s *n[4];
    for (int i = 0; i < 4; i++) {
        n[i] = AddCrate(9, &at[i]);
        ASSERT_TRUE(n[i]);
    }
    EXPECT_EQ(num_crates_used, 4);
    EXPECT_EQ(n[0]->kind, 9);
    // A new node gets its type in the first two layers and 255, meaning no type, in the other two.
    EXPECT_EQ(memcmp(n[0]->type, "\x09\x09\xff\xff", 4), 0);
    EXPECT_EQ(n[0]->active, 1);
    EXPECT_FALSE(n[0]->linked || n[0]->trigger);
    EXPECT_EQ(n[3]->pos.x, 20.0f);
    // The lookup reaches a quarter unit from a crate's centre and leaves out the limit itself:
    // 0.24 away is found and 0.25 is not. All values in the second case are exact in a float, so
    // it really tests the limit.
    kavec_s near = {1.24f, 2, 3}, between = {1.25f, 2, 3};
    EXPECT_EQ(FindLocalCrate(&near), n[0]);
    EXPECT_EQ(FindLocalCrate(&between), nullptr) << "a quarter unit off is outside";
    EXPECT_EQ(FindOverlap(n[0]), n[1]) << "the (-,-,-) corner is tried before (-,-,+)";
    // The crate's own centre is tried after the corners, so the result is never null for a crate
    // in the list. A caller has to compare it with the crate it asked about to learn whether there
    // is an overlap.
    EXPECT_EQ(FindOverlap(n[3]), n[3]) << "a crate alone finds itself at its centre";
    DestroyCrate(n[3]);
    EXPECT_EQ(num_crates_used, 3);
    int walked = 0;
    // Passing null starts the walk and the last node returns null. The destroyed crate must no
    // longer turn up in it.
    for (crate_s *c = NextCrate(nullptr); c; c = NextCrate(c))
        walked++;
    EXPECT_EQ(walked, 3);

    // The editor links the three into a group, the second triggered by
    // the first, and rebuilds the arrays from them.
    for (int i = 0; i < 3; i++) {
        // The first crate is linked to itself as well. Members of a group share one link, and the
        // leader is a member too.
        n[i]->linked = n[0];
        // Values from play are put in on purpose, so that the checks after the rebuild show it
        // starts each crate afresh, present and with its timer at zero.
        Crate[i].on = 0;
        Crate[i].timer = 3.0f;
    }
    n[1]->trigger = n[0];
    ConvertCrateData();
    ASSERT_EQ(CRATEGROUPCOUNT, 1);
    EXPECT_EQ(CrateGroup[0].count, 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Crate[i].on, 1);
        EXPECT_EQ(Crate[i].timer, 0.0f);
        ASSERT_TRUE(Crate[i].model);
        EXPECT_EQ(Crate[i].model->index, i);
        // The rebuild may put the crates in any order, so the expected trigger is looked up
        // through the node's index and not written as a number.
        EXPECT_EQ(Crate[i].itrigger, Crate[i].model == n[1] ? n[0]->index : -1);
    }

    ResetAllCrates();
    EXPECT_EQ(CRATEGROUPCOUNT, 0);
    EXPECT_EQ(CRATECOUNT, 0);
    EXPECT_EQ(NextCrate(nullptr), nullptr);

    put_group(0, 0, 0, 0, {{0, 0, 0.0f}, {0, 0, 0.5f}, {1, 0, 0.0f}});
    // The arguments are grid x, height and z. Since put_group numbers heights by list position,
    // the crate in column (1, 0) is found at height 2, while column (0, 0) has nothing there.
    EXPECT_EQ(CrateInSlot(&CrateGroup[0], 0, 1, 0), &Crate[1]);
    EXPECT_EQ(CrateInSlot(&CrateGroup[0], 1, 2, 0), &Crate[2]);
    EXPECT_EQ(CrateInSlot(&CrateGroup[0], 0, 2, 0), nullptr);
}

TEST_F(Crates, ACrateRestsOnAnotherOnlyExactlyHalfAUnitAbove)
{
    // The next float after 0.5 is the smallest gap there can be. It must already count as not
    // resting, so the comparison is exact, with no tolerance. Code that moves crates has to set a
    // landing height exactly, or the stack falls apart for these queries.
    const float exact = 0.5f, off = nextafterf(0.5f, 1.0f);
    struct row_s {
        const char *what;
        float upper;
        int upper_type;
        int on_top;
    } rows[] = {
        {"exactly on it", exact, 1, 1},
        {"a float step higher", off, 1, 0},
        {"a wireframe crate on it", exact, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        CRATECOUNT = CRATEGROUPCOUNT = 0;
        // The third crate is at the right height but in the next column, so it must never count as
        // resting on the first.
        put_group(0, 0, 0, 0, {{0, 0, 0.0f}, {0, 0, r.upper}, {1, 0, 0.5f}});
        Crate[1].type[0] = (uint8_t)r.upper_type;
        EXPECT_EQ(CrateOnTop(&CrateGroup[0], &Crate[0]), r.on_top);
        EXPECT_EQ(CrateOnTop(&CrateGroup[0], &Crate[1]), 0);
    }
}

TEST_F(Crates, TopsBelowAndBottomsAboveArePickedInTheGroupsTurnedFrame)
{
    // Turned a quarter: the group's +X runs along the world's -Z. Column
    // (1, 0) holds crates at 0 and 1, column (0, 0) one at 3.
    put_group(0, 10, 10, 0x4000, {{1, 0, 0.0f}, {1, 0, 1.0f}, {0, 0, 3.0f}});
    put_group(1, -10, -10, 0, {{0, 0, 0.0f}});
    Crate[3].type[0] = 0; // a wireframe crate is nothing to stand on
    // The point is turned back into the group's frame first. (10.25, 9.25) is (0.25, -0.75) from
    // the group, which becomes 0.75 along its X and 0.25 along its Z, inside column (1, 0). Both
    // limits are inclusive: a point exactly on a top counts as above that crate, and a point
    // exactly at a bottom counts as below it.
    struct row_s {
        const char *what;
        kavec_s at;
        float top, bottom;
    } rows[] = {
        {"over column (1, 0), high up", {10.25f, 5.0f, 9.25f}, 1.5f, NONE},
        {"exactly on the upper top", {10.25f, 1.5f, 9.25f}, 1.5f, NONE},
        {"between the two crates", {10.25f, 0.75f, 9.25f}, 0.5f, 1.0f},
        {"exactly at the upper crate's bottom", {10.25f, 1.0f, 9.25f}, 0.5f, 1.0f},
        {"under the stack", {10.25f, -1.0f, 9.25f}, NONE, 0.0f},
        {"over column (0, 0)", {10.25f, 2.0f, 9.75f}, NONE, 3.0f},
        {"where column (1, 0) would lie unturned", {10.75f, 5.0f, 10.25f}, NONE, NONE},
        {"over the wireframe crate", {-9.75f, 1.0f, -9.75f}, NONE, NONE},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        kavec_s p = r.at;
        EXPECT_EQ(CrateTopBelow(&p), r.top);
        EXPECT_EQ(CrateBottomAbove(&p), r.bottom);
    }
}

TEST_F(Crates, ColumnNeighboursAboveAndBelowABody)
{
    // The fourth crate is lower than all the others but stands in the next column. It must not
    // affect any answer about column (0, 0).
    put_group(0, 0, 0, 0, {{0, 0, 0.0f}, {0, 0, 0.5f}, {0, 0, 2.0f}, {1, 0, -1.0f}});
    crategroup_s *g = &CrateGroup[0];
    obj_s body{};
    // Touching counts as reaching. A body top at exactly 2.0 meets the crate whose bottom is at
    // 2.0, and one float step less does not. In the same way feet at 0.5 still touch the bottom
    // crate's top, while feet at 0.6 do not.
    struct row_s {
        const char *what;
        int crate;
        float bot, top;
        int above, below, lowest_active;
    } rows[] = {
        {"the middle crate, body over both", 1, 0.0f, 2.0f, 1, 1, 0},
        {"the middle crate, body level with it", 1, 0.6f, 0.9f, 0, 0, 0},
        {"the middle crate, body standing on the bottom one's top", 1, 0.5f, 0.9f, 0, 1, 0},
        {"the bottom crate, body reaching the top one", 0, 2.5f, 3.0f, 1, 0, 1},
        {"the bottom crate, body between the middle and top ones", 0, 1.1f, nextafterf(2.0f, 0.0f), 0, 0, 1},
        {"the top crate, the body spanning the lower ones", 2, -1.0f, 0.2f, 0, 1, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        body.bot = r.bot;
        body.top = r.top;
        EXPECT_EQ(CrateAbove(&body, g, &Crate[r.crate]), r.above);
        EXPECT_EQ(CrateBelow(&body, g, &Crate[r.crate]), r.below);
        EXPECT_EQ(LowestActiveCrate(g, &Crate[r.crate]), r.lowest_active);
    }
    Crate[0].on = 0;
    // Two queries that look alike: LowestActiveCrate skips broken crates, while LowestCrate goes
    // by where the crates were placed and ignores both breaking and falling. They cannot be
    // exchanged once play has begun.
    EXPECT_EQ(LowestActiveCrate(g, &Crate[1]), 1) << "a broken crate below does not count";
    EXPECT_EQ(LowestCrate(g, &Crate[1]), 0) << "but it still stands lower by its origin";
    Crate[2].pos.y = -5.0f;
    EXPECT_EQ(LowestCrate(g, &Crate[0]), 1) << "a crate fallen below is not lower by its origin";
    // One mark for each crate of the group, by index. A crate blocks when it is in the column
    // asked about, is not the crate being tested and has a mark of exactly 1.
    uint8_t marks[4] = {0, 1, 0, 1};
    EXPECT_EQ(CrateInTheWay(&body, g, &Crate[0], 0, 0, marks), 1) << "crate 1 is marked";
    EXPECT_EQ(CrateInTheWay(&body, g, &Crate[1], 0, 0, marks), 0) << "the crate itself does not count";
    EXPECT_EQ(CrateInTheWay(&body, g, &Crate[0], 1, 0, marks), 1);
    marks[3] = 2;
    EXPECT_EQ(CrateInTheWay(&body, g, &Crate[0], 1, 0, marks), 0) << "only marks of 1 block";
}

TEST_F(Crates, ABodyInAColumnIsPushedDownWhereItFitsElseUpOnTop)
{
    // A body one unit tall (0.25 to 0.75 scaled by 2), its feet half a unit
    // above its position.
    struct row_s {
        const char *what;
        std::vector<float> column; // bottoms; the crate met is index 1
        float floor;               // under the lowest crate
        float body_y;              // the body's feet before
        float after;               // and after
    } rows[] = {
        {"below the middle, room to the ground", {3.0f, 5.0f}, 0.0f, 4.6f, 4.0f},
        {"below the middle, the gap under the lower crate too small", {4.25f, 5.0f}, 3.5f, 4.6f, 5.5f},
        {"below the middle, no ground", {1.0f, 5.0f}, NONE, 4.6f, 5.5f},
        {"below the middle, a gap of exactly its height under it", {3.5f, 5.0f}, 0.0f, 4.6f, 2.5f},
        {"below the middle, exactly its height over the ground", {1.0f, 5.0f}, 4.0f, 4.6f, 5.5f},
        {"above the middle: up on top", {1.0f, 5.0f}, 0.0f, 5.0f, 5.5f},
        {"up past a crate a body cannot pass under", {1.0f, 5.0f, 6.25f}, 0.0f, 5.0f, 6.75f},
        {"up under a crate it fits under", {1.0f, 5.0f, 6.75f}, 0.0f, 5.0f, 5.5f},
        {"a gap of exactly its height does not stop it", {1.0f, 5.0f, 6.5f}, 0.0f, 5.0f, 7.0f},
    };
    // The crate met spans 5.0 to 5.5 with its middle at 5.25. A body with its feet at 4.6 has its
    // centre at 5.1 and is tried downward first; with feet at 5.0 the centre is 5.5 and it goes
    // up. Pushed down it ends at 4.0, its top touching the crate's bottom. A gap must be larger
    // than the body: with exactly 1.0 free it moves on past the next crate.
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        CRATECOUNT = CRATEGROUPCOUNT = 0;
        // An empty list sets up the group alone. The crates are added below with their own heights
        // and a shared ground height, and they all stay in column (0, 0).
        put_group(0, 0, 0, 0, {});
        for (float y : r.column) {
            cratecube_s &c = Crate[CRATECOUNT++];
            c = cratecube_s{};
            c.pos.y = y;
            c.floory = r.floor;
            c.type[0] = 1;
            c.newtype = c.showtype = -1;
            c.on = 1;
            CrateGroup[0].count++;
        }
        obj_s body{};
        // Scaling by 2 turns the local range 0.25 to 0.75 into 0.5 to 1.5 above the position. The
        // feet are then half a unit above pos.y and the body is one unit tall, which is where the
        // 0.5 and 1.0 in the checks come from.
        body.scale = 2.0f;
        body.objbot = 0.25f;
        body.objtop = 0.75f;
        body.pos.y = r.body_y - 0.5f;
        // A downward speed is given so that the last check can show it is cancelled. If it were
        // kept, the body would move again right after being placed.
        body.mom.y = -0.3f;
        CrateSafety(&CrateGroup[0], &Crate[1], &body);
        EXPECT_FLOAT_EQ(body.pos.y, r.after - 0.5f);
        EXPECT_FLOAT_EQ(body.bot, r.after);
        // The previous step's extent has to move along with the body. Otherwise the next collision
        // test would see it sweep from the old place through the crate.
        EXPECT_FLOAT_EQ(body.oldtop, r.after + 1.0f);
        EXPECT_EQ(body.mom.y, 0.0f);
    }
}

// ---------------------------------------------------------------- ray tests

TEST_F(Crates, EnteringHitsOfSegmentsAgreeWithTheSlabMethod)
{
    // A fixed seed gives the same cases on each run, so a failing index can be looked at again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f), s(0.1f, 1.5f);
    struct case_s {
        kavec_s a, b, lo, hi;
    };
    std::vector<case_s> cases;
    std::ostringstream in;
    // Nine digits are enough to give back the same float when it is read again. With fewer, the
    // script would work on slightly different segments and could disagree about near misses.
    in.precision(9);
    for (int i = 0; i < 400; i++) {
        case_s c;
        c.lo = {u(rng), u(rng), u(rng)};
        c.hi = {c.lo.x + s(rng), c.lo.y + s(rng), c.lo.z + s(rng)};
        // From afar toward a point near the box, so that many hit.
        c.a = {3 * u(rng), 3 * u(rng), 3 * u(rng)};
        // Each end point lies within one unit of the box's low corner on every axis, while the
        // starts are spread over 6 units either way.
        c.b = {c.lo.x + 0.5f * u(rng), c.lo.y + 0.5f * u(rng), c.lo.z + 0.5f * u(rng)};
        cases.push_back(c);
        in << c.a.x << ' ' << c.a.y << ' ' << c.a.z << ' ' << c.b.x << ' ' << c.b.y << ' ' << c.b.z << ' ' << c.lo.x
           << ' ' << c.lo.y << ' ' << c.lo.z << ' ' << c.hi.x << ' ' << c.hi.y << ' ' << c.hi.z << '\n';
    }
    // All cases go to the script in one run, and one answer line per case comes back in the same
    // order. The answer has to be read before a case is skipped, or all later ones would be
    // compared with the wrong line.
    std::istringstream out(run("slab", in.str()));
    int hits = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        int hit;
        double t;
        ASSERT_TRUE(out >> hit >> t);
        case_s &c = cases[i];
        // Starts inside the box are left out of the comparison: the function reports only where a
        // segment enters, so it must return 0 for them whatever the script says.
        bool inside = c.a.x > c.lo.x && c.a.x < c.hi.x && c.a.y > c.lo.y && c.a.y < c.hi.y && c.a.z > c.lo.z &&
                      c.a.z < c.hi.z;
        temp_ratio = 7.0f;
        int got = RayIntersectCuboid(&c.a, &c.b, &c.lo, &c.hi);
        if (inside) {
            EXPECT_EQ(got, 0) << "a segment that starts inside enters nothing";
            continue;
        }
        ASSERT_EQ(got, hit);
        if (!hit)
            continue;
        hits++;
        EXPECT_NEAR(temp_ratio, t, 1e-5);
        // The face named is the one the hit point lies on.
        const float at[6] = {c.lo.x, c.hi.x, c.lo.z, c.hi.z, c.lo.y, c.hi.y};
        const float v[6] = {vTEMP.x, vTEMP.x, vTEMP.z, vTEMP.z, vTEMP.y, vTEMP.y};
        const int faces[6] = {CRATE_FACE_LOW_X, CRATE_FACE_HIGH_X, CRATE_FACE_LOW_Z, CRATE_FACE_HIGH_Z,
                              CRATE_FACE_BOTTOM, CRATE_FACE_TOP};
        for (int f = 0; f < 6; f++)
            if (temp_face == faces[f]) {
                // Exact equality is intended. The coordinate across the face must be the face's
                // own value, not one worked out from the ratio, so later code can compare it with
                // the box without a tolerance.
                EXPECT_EQ(v[f], at[f]);
            }
    }
    EXPECT_GT(hits, 40) << "the cases must hit often enough to mean something";
}

TEST_F(Crates, TheFirstMatchingFaceWinsOnEdgesAndASegmentInAFacesPlaneEntersNothingThere)
{
    kavec_s lo = {0, 0, 0}, hi = {0.5f, 0.5f, 0.5f};
    // In the first row x and y both reach 0 at ratio 0.5, and in the second z and y both reach 0.5
    // there. The named faces show that the X and Z sides win over the bottom and the top. A
    // segment lying in the low X plane can still enter through another face, as the fifth row does
    // at z = 0.
    struct row_s {
        const char *what;
        kavec_s a, b;
        int hit, face;
        float t;
    } rows[] = {
        {"through the low X and bottom edge", {-1, -1, 0.25f}, {1, 1, 0.25f}, 1, CRATE_FACE_LOW_X, 0.5f},
        {"through the high Z and top edge", {0.25f, 1.5f, 1.5f}, {0.25f, -0.5f, -0.5f}, 1, CRATE_FACE_HIGH_Z, 0.5f},
        {"down onto the top", {0.25f, 1.5f, 0.25f}, {0.25f, -0.5f, 0.25f}, 1, CRATE_FACE_TOP, 0.5f},
        {"up into the bottom", {0.1f, -1, 0.1f}, {0.1f, 1, 0.1f}, 1, CRATE_FACE_BOTTOM, 0.5f},
        {"along the low X face", {0, 0.25f, -1}, {0, 0.25f, 1}, 1, CRATE_FACE_LOW_Z, 0.5f},
        {"sliding off the low X face from on it", {0, 0.25f, 0.25f}, {0, 0.25f, 2}, 0, 0, 0},
        {"stopping short", {-1, 0.25f, 0.25f}, {-0.01f, 0.25f, 0.25f}, 0, 0, 0},
        {"leaving from inside", {0.25f, 0.25f, 0.25f}, {2, 0.25f, 0.25f}, 0, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        kavec_s a = r.a, b = r.b;
        // A value that is no face, so a hit that failed to store its face would be noticed.
        temp_face = -1;
        EXPECT_EQ(RayIntersectCuboid(&a, &b, &lo, &hi), r.hit);
        if (r.hit) {
            EXPECT_EQ(temp_face, r.face);
            EXPECT_FLOAT_EQ(temp_ratio, r.t);
        }
    }
}

TEST_F(Crates, ACylinderIsMetOnlyByItsEndCaps)
{
    // The cylinder stands at x = 1, z = 2 with radius 0.5, from height 0 to 2. At x = 1.2 the ray
    // is 0.2 from the axis and hits, at 1.5 it is exactly on the rim and still hits, and at 1.6 it
    // misses. A ray going in through the curved side reports nothing, so callers must not rely on
    // this for hits from the side.
    struct row_s {
        const char *what;
        kavec_s a, b;
        int hit, face;
        float t;
    } rows[] = {
        {"down onto the top cap", {1.2f, 4, 2}, {1.2f, 0, 2}, 1, CRATE_FACE_TOP, 0.5f},
        {"up into the bottom cap", {1, -1, 2.3f}, {1, 1, 2.3f}, 1, CRATE_FACE_BOTTOM, 0.5f},
        {"beside the top cap", {1.6f, 4, 2}, {1.6f, 0, 2}, 0, 0, 0},
        {"on the top cap's rim", {1.5f, 4, 2}, {1.5f, 0, 2}, 1, CRATE_FACE_TOP, 0.5f},
        {"through the side only", {-1, 1, 2}, {3, 1, 2}, 0, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        kavec_s a = r.a, b = r.b;
        EXPECT_EQ(RayIntersectCylinder(&a, &b, 1.0f, 2.0f, 0.0f, 2.0f, 0.5f), r.hit);
        if (r.hit) {
            EXPECT_EQ(temp_face, r.face);
            EXPECT_FLOAT_EQ(temp_ratio, r.t);
        }
    }
}

TEST_F(Crates, TheCrateRayCastFindsTheNearestCrateDrawnNear)
{
    // Two crates across the ray along +X at y 0.25, in a group turned half
    // way round: group x runs along world -X.
    put_group(0, 10, 0, 0x8000, {{7, -1, 0.0f}, {3, -1, 0.0f}});
    put_group(1, 0, 0, 0, {{2, 0, 0.0f}});
    // The boxes as the load leaves them: the crate centres widened by 0.5.
    CrateGroup[0].min = {5.75f, -0.25f, -0.25f};
    // The crates' centres are at x = 6.25 and 8.25, which widened by 0.5 gives 5.75 to 8.75. The
    // wide box from put_group is replaced so that the rejection by group box is tested with the
    // limits used in play.
    CrateGroup[0].max = {8.75f, 0.75f, 0.75f};
    CrateGroup[1].min = {0.75f, -0.25f, -0.25f};
    CrateGroup[1].max = {1.75f, 0.75f, 0.75f};
    // The ray is 10 units long, so a ratio of 0.1 is one unit. Crate 2 is entered at x = 1, crate
    // 0 at 6 and crate 1 at 8, giving 0.1, 0.6 and 0.8.
    kavec_s from = {0, 0.25f, 0.25f}, to = {10, 0.25f, 0.25f};
    struct row_s {
        const char *what;
        int drawn0, drawn1, drawn2;
        int hit;
        float ratio;
    } rows[] = {
        {"the nearest of three", 1, 1, 1, 1, 0.1f},
        {"the nearest is out of view", 1, 1, 0, 1, 0.6f},
        {"only the farthest drawn", 0, 1, 0, 1, 0.8f},
        {"nothing drawn near", 0, 0, 0, 0, 1.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        Crate[0].drawn = (uint8_t)r.drawn0;
        Crate[1].drawn = (uint8_t)r.drawn1;
        Crate[2].drawn = (uint8_t)r.drawn2;
        temp_face = -1;
        // Crate 1, the farther of the two, is second in the array, and the nearest crate is in the
        // second group. The cast therefore has to keep the smallest ratio over all groups and
        // cannot stop at the first hit. With no hit it leaves the ratio at 1 and the face at 0.
        EXPECT_EQ(CrateRayCast(&from, &to), r.hit);
        EXPECT_NEAR(temp_ratio, r.ratio, 1e-6);
        // The group turned half way enters its crates through their high X.
        EXPECT_EQ(temp_face, !r.hit ? 0 : r.drawn2 ? CRATE_FACE_LOW_X : CRATE_FACE_HIGH_X);
    }
    // Crate 0 spans world x 6 to 6.5, crate 1 8 to 8.5, crate 2 1 to 1.5.
    Crate[0].drawn = Crate[1].drawn = Crate[2].drawn = 1;
    // Being broken is a separate condition from being drawn near. Crate 2 is still marked as drawn
    // but no longer stops the ray, so crate 0 at 0.6 becomes the nearest.
    Crate[2].on = 0;
    EXPECT_EQ(CrateRayCast(&from, &to), 1);
    EXPECT_NEAR(temp_ratio, 0.6f, 1e-6) << "a broken crate lets the ray through";
}

// ---------------------------------------------------------------- kinds

TEST_F(Crates, TheTypeActedOnFollowsTheLayersThePlayChangesAndTheViewAsked)
{
    enum { N = CRATE_NOTYPE };
    // Each row is one crate asked about in the three views. A TNT counting down is 9 to play and
    // to the update but 23 when drawn, so the numbers on its face never change how it behaves. A
    // changer showing 16 acts as 16 when touched, while the update still sees 8 and goes on
    // stepping it. A lasting change of type comes before the layers in every view.
    struct row_s {
        const char *what;
        uint8_t layers[4];
        int newtype, showtype, trial, second;
        int plain, drawn, updated; // options 0, 1 and 2
    } rows[] = {
        {"a plain crate", {1, 1, N, N}, -1, -1, 0, 0, 1, 1, 1},
        {"the time-trial layer in a time trial", {1, 10, N, N}, -1, -1, 1, 0, 10, 10, 10},
        {"no type at all", {N, N, N, N}, -1, -1, 0, 0, -1, -1, -1},
        {"a wireframe turned solid", {0, 0, 3, N}, 3, -1, 0, 0, 3, 3, 3},
        {"a TNT counting down", {9, 9, N, N}, -1, 23, 0, 0, 9, 23, 9},
        {"a countdown still shows in a time trial on a TNT", {1, 9, N, N}, -1, 22, 1, 0, 9, 22, 9},
        {"a shown type of another base waits out the time trial", {8, 1, 9, N}, -1, 9, 1, 0, 1, 1, 1},
        {"a changer showing its second type", {8, 8, 16, N}, -1, 16, 0, 0, 16, 16, 8},
        {"a changer locked as steel", {8, 8, 16, N}, 15, -1, 0, 0, 15, 15, 15},
        {"a changer become a TNT for good", {8, 8, 9, N}, 9, 24, 0, 0, 9, 24, 9},
        {"a change of type shows through a time trial", {1, 1, N, N}, 15, 9, 1, 0, 15, 15, 15},
        {"the extra life in her levels", {2, 2, N, N}, -1, -1, 0, 1, 2, 25, 2},
        {"the extra life in his", {2, 2, N, N}, -1, -1, 0, 0, 2, 2, 2},
    };
    // The level record decides which character is played, and type 2 is drawn as 25 when that
    // field is 1. A static record starts zeroed, so only this one field differs between rows.
    static ldata_s row;
    ldata_s *was = LDATA;
    LDATA = &row;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        cratecube_s c{};
        memcpy(c.type, r.layers, 4);
        c.newtype = (int8_t)r.newtype;
        c.showtype = (int8_t)r.showtype;
        TimeTrial = r.trial;
        row.character = (int16_t)r.second;
        EXPECT_EQ(GetCrateType(&c, 0), r.plain);
        EXPECT_EQ(GetCrateType(&c, 1), r.drawn);
        EXPECT_EQ(GetCrateType(&c, 2), r.updated);
    }
    TimeTrial = 0;
    // LDATA pointed at this test's own record and is given back, because later tests expect the
    // level's.
    LDATA = was;
}

// ---------------------------------------------------------------- hit tests

TEST_F(Crates, ACylinderFindsTheNearestSolidCrateItTouches)
{
    // Crate 0 at the origin's column, crate 1 beside it (+X), crate 2 on
    // crate 0, crate 3 a wireframe at (0, 0, 1) in a second group.
    put_group(0, 0, 0, 0, {{0, 0, 0.0f}, {1, 0, 0.0f}, {0, 0, 0.5f}});
    put_group(1, 0, 0.5f, 0, {{0, 1, 0.0f}});
    for (int i = 0; i < 4; i++) {
        const crategroup_s &g = CrateGroup[i < 3 ? 0 : 1];
        // The hit test measures from the crate centres on x and z. These are worked out here from
        // the grid because put_group leaves them at 0: crate 1 gets x = 0.75 and the wireframe
        // gets z = 1.25.
        Crate[i].pos.x = g.pos.x + Crate[i].ix * 0.5f + 0.25f;
        Crate[i].pos.z = g.pos.z + Crate[i].iz * 0.5f + 0.25f;
    }
    Crate[3].type[0] = 0;
    // Types 22 to 24 are the faces of a TNT counting down. The hit must be reported as 9, so that
    // the caller handles it as a TNT.
    Crate[2].type[0] = 22; // a TNT showing its countdown
    // The boxes as the load leaves them: the crate centres widened by 0.5.
    CrateGroup[0].min = {-0.25f, -0.25f, -0.25f};
    CrateGroup[0].max = {1.25f, 1.25f, 0.75f};
    CrateGroup[1].min = {-0.25f, -0.25f, 0.75f};
    CrateGroup[1].max = {0.75f, 0.75f, 1.75f};
    // When several crates are touched, the nearest centre decides. A body from 0.4 to 0.9 has its
    // centre at 0.65, which is 0.1 from the upper crate's 0.75 and 0.4 from the lower one's 0.25.
    // From 0.1 to 0.7 the centre is 0.4 and the lower crate wins. On a tie the first in the array
    // stays, and a body resting exactly on a top still touches.
    struct row_s {
        const char *what;
        float x, z, top, bottom, radius;
        int crate, type;
    } rows[] = {
        {"inside the bottom crate", 0.25f, 0.25f, 0.4f, 0.1f, 0.1f, 0, 1},
        {"reaching into the side one", 0.65f, 0.25f, 0.4f, 0.1f, 0.1f, 1, 1},
        {"a body spanning both layers: the nearer centre", 0.25f, 0.25f, 0.9f, 0.4f, 0.1f, 2, 9},
        {"a body reaching into the upper crate, centred in the lower", 0.25f, 0.25f, 0.7f, 0.1f, 0.1f, 0, 1},
        {"just out of reach beside", -0.2f, 0.25f, 0.4f, 0.1f, 0.1f, -1, -1},
        {"a wide body reaching in from outside the group's box", -0.3f, 0.25f, 0.4f, 0.1f, 0.4f, 0, 1},
        {"standing on the side one's top", 0.75f, 0.25f, 0.9f, 0.5f, 0.1f, 1, 1},
        {"halfway between two: the first", 0.5f, 0.25f, 0.4f, 0.1f, 0.1f, 0, 1},
        {"above the stack", 0.25f, 0.25f, 2.0f, 1.1f, 0.1f, -1, -1},
        {"over the wireframe only", 0.25f, 1.25f, 0.4f, 0.1f, 0.1f, -1, -1},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // A stale pointer is left here on purpose: a miss has to clear the shared result, since
        // other code reads these temporaries after the call.
        temp_pCrate = &Crate[9];
        cratecube_s *got = InCrate(r.x, r.z, r.top, r.bottom, r.radius);
        EXPECT_EQ(got, r.crate < 0 ? nullptr : &Crate[r.crate]);
        EXPECT_EQ(temp_pCrate, got);
        EXPECT_EQ(temp_crate_type, r.type);
        EXPECT_EQ(temp_pGroup, r.crate < 0 ? nullptr : &CrateGroup[0]);
    }
}

TEST_F(Crates, OnlyAHangingCratesBalloonIsHit)
{
    put_group(0, 0, 0, 0, {{0, 0, 0.0f}, {1, 0, 0.0f}});
    Crate[0].pos = {0, 0, 0};
    Crate[1].pos = {0.5f, 0, 0};
    // Flag 0x400 marks a crate that hangs from a balloon. Only the second crate has it, so the
    // first one tests that standing crates are passed over.
    Crate[1].flags = 0x400;
    // The balloon is centred 2.65 above the crate. With the radius of 0.5 passed in, a distance of
    // 1.5 hits and 1.7 does not.
    kavec_s near = {0.5f, 2.65f + 1.5f, 0}, far = {0.5f, 2.65f + 1.7f, 0};
    world_calls.clear();
    EXPECT_EQ(HitCrateBalloons(&near, 0.5f), &Crate[1]);
    EXPECT_EQ(temp_crate_type, 1);
    ASSERT_EQ(world_calls, std::vector<std::string>{"GameSfx 80"});
    EXPECT_TRUE(world_sfx_placed);
    EXPECT_EQ(world_sfx_at.y, 2.65f) << "the pop is heard at the balloon";
    world_calls.clear();
    EXPECT_EQ(HitCrateBalloons(&far, 0.5f), nullptr);
    EXPECT_TRUE(world_calls.empty()) << "a miss is silent";
    kavec_s over_first = {0, 2.65f, 0};
    // This point is right over the first crate yet finds the second, because it is only 0.5 to the
    // side of that one's balloon.
    EXPECT_EQ(HitCrateBalloons(&over_first, 0.5f), &Crate[1]) << "the first crate hangs from nothing";
    // With this set the balloons are ignored even for a point that hit before. It is a global, so
    // it is set back to 0 before the test ends.
    level_part_2 = 1;
    EXPECT_EQ(HitCrateBalloons(&near, 0.5f), nullptr);
    level_part_2 = 0;
}

// ---------------------------------------------------------------- explosion pieces

TEST_F(Crates, PiecesFlyInsideTheirRoomReboundOffItsFloorAndStopWithTheirSlot)
{
    InitCrateExplosions();
    // Three low limits and then three high ones, each in the order x, y, z. The walls are close,
    // so pieces can reach them within one explosion.
    float room[6] = {-1.0f, 0.0f, -1.0f, 1.0f, 4.0f, 1.0f};
    kavec_s at = {0.0f, 0.0f, 0.0f};
    AddCrateExplosion(&at, 9, 0, room);
    const boxexp_s &e = BoxExpList[0];
    EXPECT_EQ(iBOXEXP, 1);
    EXPECT_EQ(e.countdown, 50);
    EXPECT_EQ(e.type, 9);
    // The first side piece starts a quarter unit back from the -Z side's
    // middle; the top pieces lie flat on the top.
    EXPECT_FLOAT_EQ(e.piece[0].pos.y, 0.25f);
    EXPECT_NEAR(e.piece[0].pos.z, -0.25f, 1e-6);
    EXPECT_EQ(e.piece[6].angle[1], 16384) << "the second side is a quarter turn on";
    EXPECT_EQ(e.piece[24].angle[0], 16384);
    EXPECT_FLOAT_EQ(e.piece[24].pos.y, 0.5f);
    int rebounds = 0;
    for (int tick = 1; tick < 50; tick++) {
        // The reference e follows the live slot, so the state before the update has to be copied
        // to compare one tick with the next.
        boxexp_s before = e;
        UpdateCrateExplosions();
        EXPECT_EQ(e.countdown, 50 - tick);
        for (int i = 0; i < CRATE_PIECES_USED; i++) {
            const boxpiece_s &p = e.piece[i], &q = before.piece[i];
            ASSERT_GE(p.pos.x, room[0]);
            ASSERT_LE(p.pos.x, room[3]);
            ASSERT_GE(p.pos.y, room[1]);
            ASSERT_GE(p.pos.z, room[2]);
            ASSERT_LE(p.pos.z, room[5]);
            // A rebound is recognised by the step: the old position plus the old speed would end
            // below the floor, and the piece now lies exactly on it. Checking only for the floor
            // height would also count pieces already resting there.
            if (q.pos.y + q.vel.y < room[1] && p.pos.y == room[1]) {
                rebounds++;
                // Gravity is added before the speed is turned round and cut to 80 percent. A fall
                // of -0.02 becomes -0.024 and then 0.0192 upward; turning first would give a
                // different height.
                EXPECT_FLOAT_EQ(p.vel.y, -0.8f * (q.vel.y - 0.004f));
                EXPECT_EQ(p.spin[0], -q.spin[0]);
            }
        }
    }
    EXPECT_GT(rebounds, 0) << "some pieces land within the pieces' flight";
    // The countdown is 1 at this point. The next update takes it to 0 and frees the slot before
    // moving anything, so the pieces are drawn in their last place and a further update leaves
    // them alone.
    boxexp_s last = e;
    UpdateCrateExplosions();
    EXPECT_EQ(e.countdown, 0);
    UpdateCrateExplosions();
    EXPECT_EQ(memcmp(&e.piece, &last.piece, sizeof e.piece), 0) << "the last tick frees the slot unmoved";
}

TEST_F(Crates, PiecesStartOnTheirFacesAndFlyOutward)
{
    InitCrateExplosions();
    float room[6] = {-9.0f, 0.0f, -9.0f, 9.0f, 4.0f, 9.0f};
    kavec_s at = {1.0f, 2.0f, 3.0f};
    // An eighth of a turn, so that no side faces along a world axis and a mistake in turning the
    // pieces cannot hide behind a zero coordinate.
    const int angle = 0x2000;
    AddCrateExplosion(&at, 1, angle, room);
    const boxexp_s &e = BoxExpList[0];
    for (int i = 0; i < CRATE_PIECES_USED; i++) {
        SCOPED_TRACE(i);
        const boxpiece_s &p = e.piece[i];
        EXPECT_GE(p.delay, 0);
        EXPECT_LE(p.delay, 15);
        for (int32_t spin : p.spin) {
            EXPECT_GE(spin, 0);
            EXPECT_LE(spin, 1023);
        }
        const float speed = hypotf(p.vel.x, p.vel.z);
        if (i < CRATE_SIDE_PIECES) {
            // Side pieces: a quarter unit out from the middle, on their
            // side's face, flying out of it within 45 degrees.
            EXPECT_EQ(p.angle[0], 0);
            // The whole-number division puts six pieces on each side: pieces 0 to 5 face 8192,
            // pieces 6 to 11 face 24576, and so on in quarter turns. The sum is not wrapped to
            // 65536.
            EXPECT_EQ(p.angle[1], i / 6 * 16384 + angle);
            EXPECT_EQ(p.angle[2], 0);
            const float ox = p.pos.x - at.x, oz = p.pos.z - at.z;
            EXPECT_FLOAT_EQ(p.pos.y, 2.25f);
            EXPECT_NEAR(hypotf(ox, oz), 0.25f, 1e-5);
            EXPECT_NEAR(speed, 0.03f, 1e-5);
            // The dot product of the offset and the horizontal speed, divided by their lengths, is
            // the cosine of the angle between them. At least 0.707 means within 45 degrees of
            // straight out, so no piece flies back through the crate.
            EXPECT_GE((ox * p.vel.x + oz * p.vel.z) / (0.25f * 0.03f), cosf((float)M_PI / 4) - 1e-3f);
            EXPECT_GE(p.vel.y, 0.035f);
            // The upward speed is 0.035 plus a random share of up to 0.0333, about 0.068 at most.
            // For the top pieces the share goes only to 0.02, so they stay under 0.055.
            EXPECT_LE(p.vel.y, 0.035f + 65535.0f / 1966080.0f);
        } else {
            EXPECT_EQ(p.angle[0], 16384);
            EXPECT_EQ(p.angle[1], angle);
            EXPECT_EQ(p.pos.x, at.x);
            EXPECT_EQ(p.pos.y, 2.5f);
            EXPECT_EQ(p.pos.z, at.z);
            EXPECT_NEAR(speed, 0.0125f, 1e-5);
            EXPECT_GE(p.vel.y, 0.035f);
            EXPECT_LE(p.vel.y, 0.035f + 65535.0f / 3276800.0f);
        }
    }
    // The four sides face four ways.
    for (int s = 0; s < 4; s++) {
        const boxpiece_s &p = e.piece[s * 6], &q = e.piece[(s + 1) % 4 * 6];
        // Neighbouring sides are at right angles, so the dot product of their offsets is zero. The
        // remainder takes the last side back to the first and closes the ring.
        EXPECT_NEAR((p.pos.x - at.x) * (q.pos.x - at.x) + (p.pos.z - at.z) * (q.pos.z - at.z), 0.0f, 1e-6) << s;
    }
}

TEST_F(Crates, APieceBouncesOffTheWallsItMovesIntoAndTurnsItsSpinOnce)
{
    float room[6] = {-1.0f, 0.0f, -1.0f, 1.0f, 4.0f, 1.0f};
    struct row_s {
        // A wall turns a piece only while it moves into it. The piece at -0.5 rising by 0.1 is
        // still below the floor at -0.4 but keeps its direction, so pieces that start outside the
        // room can come back in. In a corner both speeds turn but the spin changes sign once,
        // since two changes would cancel out. There is no ceiling: 4.01 passes the limit of 4.
        const char *what;
        kavec_s pos, vel;
        kavec_s pos_after, vel_after; // vel_after before gravity on y
        bool turned;
    } rows[] = {
        {"falling onto the floor", {0, 0.01f, 0}, {0, -0.02f, 0}, {0, 0, 0}, {0, 0.0192f, 0}, true},
        {"rising from below the floor", {0, -0.5f, 0}, {0, 0.1f, 0}, {0, -0.4f, 0}, {0, 0.096f, 0}, false},
        {"into the low x wall", {-0.99f, 1, 0}, {-0.02f, 0, 0}, {-1, 1, 0}, {0.016f, -0.004f, 0}, true},
        {"beyond the low x wall, moving back in", {-1.5f, 1, 0}, {0.1f, 0, 0}, {-1.4f, 1, 0}, {0.1f, -0.004f, 0},
         false},
        {"into the high x wall", {0.99f, 1, 0}, {0.02f, 0, 0}, {1, 1, 0}, {-0.016f, -0.004f, 0}, true},
        {"into the low z wall", {0, 1, -0.99f}, {0, 0, -0.02f}, {0, 1, -1}, {0, -0.004f, 0.016f}, true},
        {"into the high z wall", {0, 1, 0.99f}, {0, 0, 0.02f}, {0, 1, 1}, {0, -0.004f, -0.016f}, true},
        {"into a corner: two walls, one turn", {0.99f, 1, 0.99f}, {0.02f, 0, 0.02f}, {1, 1, 1},
         {-0.016f, -0.004f, -0.016f}, true},
        {"through the ceiling", {0, 3.99f, 0}, {0, 0.02f, 0}, {0, 4.01f, 0}, {0, 0.016f, 0}, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        InitCrateExplosions();
        // The slot is filled by hand, which avoids the random speeds and delays of a real
        // explosion. Any slot with a countdown above 0 is updated, whatever iBOXEXP says.
        boxexp_s &e = BoxExpList[3];
        e.countdown = 10;
        memcpy(e.room, room, sizeof room);
        for (boxpiece_s &p : e.piece) {
            p = boxpiece_s{};
            p.pos = r.pos;
            p.vel = r.vel;
            p.spin[0] = 100;
            p.spin[1] = 200;
            p.spin[2] = -300;
        }
        UpdateCrateExplosions();
        EXPECT_EQ(e.countdown, 9);
        for (int i : {0, CRATE_PIECES_USED - 1}) {
            const boxpiece_s &p = e.piece[i];
            EXPECT_FLOAT_EQ(p.pos.x, r.pos_after.x);
            EXPECT_FLOAT_EQ(p.pos.y, r.pos_after.y);
            EXPECT_FLOAT_EQ(p.pos.z, r.pos_after.z);
            EXPECT_FLOAT_EQ(p.vel.x, r.vel_after.x);
            EXPECT_FLOAT_EQ(p.vel.y, r.vel_after.y);
            EXPECT_FLOAT_EQ(p.vel.z, r.vel_after.z);
            const int sign = r.turned ? -1 : 1;
            EXPECT_EQ(p.spin[0], 100 * sign);
            EXPECT_EQ(p.spin[2], -300 * sign);
            // The spin may have changed to -200 by now, but the angle has moved by +200. The
            // angles are therefore advanced before the bounce is handled.
            EXPECT_EQ(p.angle[1], 200) << "the angles turn by the spin before the bounce";
        }
        // The record has room for more pieces than are used. The ones past the limit got the same
        // speed here and must stay where they are.
        EXPECT_EQ(e.piece[CRATE_PIECES_USED].pos.x, r.pos.x) << "only 30 pieces fly";
    }
}

TEST_F(Crates, TheSeventeenthExplosionReusesTheOldestSlotAndALifeFreesThemAll)
{
    InitCrateExplosions();
    float room[6] = {-1.0f, 0.0f, -1.0f, 1.0f, 4.0f, 1.0f};
    kavec_s at = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 17; i++)
        AddCrateExplosion(&at, i, 0, room);
    // Sixteen slots are used in a ring. Explosions 0 to 15 fill them, the seventeenth goes back
    // into slot 0, and the next free place is then 1. Slot 15 still holds explosion 15.
    EXPECT_EQ(iBOXEXP, 1);
    EXPECT_EQ(BoxExpList[0].type, 16);
    EXPECT_EQ(BoxExpList[15].type, 15);
    InitCrateExplosions();
    EXPECT_EQ(iBOXEXP, 0);
    for (const boxexp_s &x : BoxExpList)
        EXPECT_EQ(x.countdown, 0);
}

// ---------------------------------------------------------------- saved types

TEST_F(Crates, SavedTypesAreKeptUpToThirtyTwoAndPutBackByTheRestore)
{
    i_cratetypedata = 0;
    for (int i = 0; i < 33; i++) {
        Crate[i].type[0] = 2;
        Crate[i].type[2] = (uint8_t)i;
        // The result is the number of records kept, counting from 1. For crate 32 the table is
        // full, so the count stays at 32 and nothing is stored, which a caller can tell by
        // comparing the count before and after.
        EXPECT_EQ(SaveCrateTypeData(&Crate[i]), i < 32 ? i + 1 : 32) << i;
        // Changed after saving, so that the restore has something to undo. Layers 0 and 2 are both
        // changed, because the whole set of layers must come back and not only the main type.
        Crate[i].type[0] = 5;
        Crate[i].type[2] = 200;
    }
    RestoreCrateTypeData();
    // Restoring empties the table, so the same records are not applied a second time when a later
    // life has changed the crates again.
    EXPECT_EQ(i_cratetypedata, 0);
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(Crate[i].type[0], 2) << i;
        EXPECT_EQ(Crate[i].type[2], i) << i;
    }
    EXPECT_EQ(Crate[32].type[0], 5) << "the thirty-third was not kept";
    RestoreCrateTypeData();
    EXPECT_EQ(Crate[0].type[0], 2) << "an empty table restores nothing";
}

TEST_F(Crates, ALayerResetTouchesOneLayerOfEveryCrateAndTheNodesCopy)
{
    put_group(0, 0, 0, 0, {{0, 0, 0.0f}, {1, 0, 0.0f}});
    crate_s node{};
    // Only the second crate gets a node. The first has none, and the reset has to cope with both.
    Crate[1].model = &node;
    for (int which : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(which);
        for (int i = 0; i < 2; i++) {
            Crate[i].type[0] = 7;
            Crate[i].type[1] = Crate[i].type[2] = Crate[i].type[3] = 9;
        }
        node.type[1] = 9;
        ResetAllCrateTypes(which);
        for (int i = 0; i < 2; i++) {
            // Resetting layer 1 copies layer 0 into it, so the time trial starts from the plain
            // type. Layers 2 and 3 are set to no type instead. The values 0 and 4 name no layer
            // that can be reset and change nothing.
            EXPECT_EQ(Crate[i].type[1], which == 1 ? 7 : 9);
            EXPECT_EQ(Crate[i].type[2], which == 2 ? CRATE_NOTYPE : 9);
            EXPECT_EQ(Crate[i].type[3], which == 3 ? CRATE_NOTYPE : 9);
        }
        EXPECT_EQ(node.type[1], which == 1 ? 7 : 9);
    }
    // The node is a local variable, so the crate must let go of it before the test returns.
    Crate[1].model = nullptr;
}

// ---------------------------------------------------------------- kinds and breaking

// The crate unit's play: its calls into itself run for real, the sounds,
// debris and panel are recorded by the doubles.
class CratePlay : public Crates {
protected:
    void SetUp() override
    {
        // Runs first because it zeroes the crate arrays; the settings for play go on top of that.
        Crates::SetUp();
        world_real_crates = true;
        world_calls.clear();
        memset(NewGrobo, 0, sizeof NewGrobo);
        memset(Kaboom, 0, sizeof Kaboom);
        i_newgrobo = i_kaboom = 0;
        CRATECOUNT = CRATEGROUPCOUNT = 0;
        last_questionmark_extralife = 0;
        plr_lives.value = 3;
        // Starts above zero so that collecting invisibility, which sets it to 0, can be seen.
        plr_invisibility_time = 5.0f;
        mask_crates = 0;
        TimeTrialWait = 0.0f;
        VEHICLECONTROL = 0;
        // Without a player, the parts of the update that look for one nearby do nothing. A test
        // that needs a hero points player at its own, and TearDown puts the old pointer back.
        kept_player = player;
        player = nullptr;
        kept_hz = om_hz;
        // No checkpoint has been taken. With a real place in here, a reset would leave the crates
        // behind it as they are.
        cp_iRAIL = cp_iALONG = -1;
    }
    void TearDown() override
    {
        world_real_crates = false;
        player = kept_player;
        om_hz = kept_hz;
        Crates::TearDown();
    }
    creature_s *kept_player;
    int kept_hz;
};

// The fruit sent to the counter so far.
int fruit_to_counter(void)
{
    // Adds up the amounts and not the entries, since one entry can stand for several fruit. Slots
    // no longer in use keep their old count, so the active flag has to be checked.
    int n = 0;
    for (const newgrobo_s &g : NewGrobo)
        if (g.active)
            n += g.count;
    return n;
}

int count_of(const std::string &call)
{
    // Compares the whole recorded text, so the arguments are part of the match: "GameSfx 79" does
    // not count "GameSfx 80".
    return (int)std::count(world_calls.begin(), world_calls.end(), call);
}

// A crate of the given kind alone in group 0, its fruit flying straight to
// the counter.
cratecube_s *lone(int type)
{
    // Both counts are reset so the crate is always Crate[0] in group 0. Anything a test had set up
    // before is dropped, and pointers from an earlier call refer to the same record.
    CRATECOUNT = CRATEGROUPCOUNT = 0;
    put_group(0, 0, 0, 0, {{0, 0, 0.0f}});
    cratecube_s *c = &Crate[0];
    c->type[0] = c->type[1] = (uint8_t)type;
    c->drawn = 0;
    c->anim = -1;
    // This flag sends the fruit directly to the counter, which lets fruit_to_counter() see it at
    // once without moving any fruit through the world.
    c->flags = 0x1000;
    return c;
}

TEST_F(CratePlay, AQuestionMarkCratesChanceOfALifeFallsWithTheLivesHeld)
{
    // qrand walks every value of its 16 bits once over 65536 seeds.
    struct row_s {
        // The chance starts at a quarter, 16384 of 65536, and drops by a tenth of that for each
        // life held, reaching zero at ten. For 9 lives the limit is 1638.4, and the values 0 to
        // 1638 below it make 1639. For 1 life it is 14745.6, which makes 14746.
        int lives, chance;
    } rows[] = {{0, 16384}, {1, 14746}, {5, 8192}, {8, 3277}, {9, 1639}, {10, 0}, {12, 0}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.lives);
        cratecube_s *c = lone(5);
        int lives = 0, fruit = 0;
        for (int seed = 0; seed < 65536; seed++) {
            c->on = 1;
            world_calls.clear();
            // Cleared for each seed because a life given by one crate makes the next give fruit.
            // Left set, it would lower the counts.
            last_questionmark_extralife = 0;
            plr_lives.value = (int16_t)r.lives;
            qseed = seed;
            memset(NewGrobo, 0, sizeof NewGrobo);
            ASSERT_EQ(CrateOff(&CrateGroup[0], c, 0, 0), 1);
            lives += last_questionmark_extralife;
            fruit += fruit_to_counter() > 0;
        }
        EXPECT_EQ(lives, r.chance);
        EXPECT_EQ(lives + fruit, 65536) << "a crate gives a life or fruit, never both";
    }
}

TEST_F(CratePlay, AfterALifeTheNextCrateGivesFruitAndTheChanceComesBack)
{
    plr_lives.value = 0;
    cratecube_s *c = lone(5);
    last_questionmark_extralife = 1;
    // From seed 0 the generator's next value is 0 x 9421 + 1 = 1, far below the limit of 16384.
    // The crate would give a life here, so the fruit can only come from the flag.
    qseed = 0;
    CrateOff(&CrateGroup[0], c, 0, 0);
    EXPECT_GT(fruit_to_counter(), 0);
    EXPECT_EQ(last_questionmark_extralife, 0);
    EXPECT_EQ(count_of("AddPanelDebris 2 1"), 0);
    // A seed whose next value lies under the chance gives the life again.
    int seed = 0;
    // Repeats the generator's step to look for a seed that gives a life with none held. Seed 0
    // already does, so the same seed now brings a life where it gave fruit before, and the flag is
    // the only difference.
    while ((int)(((uint32_t)seed * 9421u + 1u) & 0xFFFFu) >= 16384)
        seed++;
    c->on = 1;
    qseed = seed;
    memset(NewGrobo, 0, sizeof NewGrobo);
    CrateOff(&CrateGroup[0], c, 0, 0);
    EXPECT_EQ(last_questionmark_extralife, 1);
    EXPECT_EQ(fruit_to_counter(), 0);
    EXPECT_EQ(count_of("AddPanelDebris 2 1"), 1);
}

TEST_F(CratePlay, WhatABlastOrAQuietBreakWithholds)
{
    // In the how column 0 is a hit, 1 a TNT blast, 2 a nitro blast, 4 a spin, 8 a slam and 16 a
    // big blast. Blasts break a crate without giving its contents, with one exception: a time
    // crate still adds its seconds. A quiet break withholds those too. For types that cannot break
    // the call returns 0 and the crate stays.
    struct row_s {
        const char *what;
        int type, how, quiet;
        int broke, fruit, lives, masks, wait, invisible;
    } rows[] = {
        {"a plain crate hit", 1, 0, 0, 1, 1, 0, 0, 0, 0},
        {"a plain crate spun open", 1, 4, 0, 1, 1, 0, 0, 0, 0},
        {"a plain crate slammed open", 1, 8, 0, 1, 1, 0, 0, 0, 0},
        {"a plain crate in a TNT blast", 1, 1, 0, 1, 0, 0, 0, 0, 0},
        {"a plain crate in a nitro blast", 1, 2, 0, 1, 0, 0, 0, 0, 0},
        {"a plain crate broken quietly", 1, 0, 1, 1, 0, 0, 0, 0, 0},
        {"an extra life hit", 2, 0, 0, 1, 0, 1, 0, 0, 0},
        {"an extra life in a TNT blast", 2, 1, 0, 1, 0, 0, 0, 0, 0},
        {"a mask crate hit", 3, 0, 0, 1, 0, 0, 1, 0, 0},
        {"a mask crate in a nitro blast", 3, 2, 0, 1, 0, 0, 0, 0, 0},
        {"a time crate in a TNT blast still counts", 11, 1, 0, 1, 0, 0, 0, 2, 0},
        {"a time crate broken quietly", 12, 0, 1, 1, 0, 0, 0, 0, 0},
        {"invisibility hit", 20, 0, 0, 1, 0, 0, 0, 0, 1},
        {"invisibility spun open", 20, 4, 0, 1, 0, 0, 0, 0, 1},
        {"invisibility slammed open", 20, 8, 0, 1, 0, 0, 0, 0, 1},
        {"invisibility in a TNT blast", 20, 1, 0, 1, 0, 0, 0, 0, 0},
        {"invisibility in a big blast", 20, 16, 0, 1, 0, 0, 0, 0, 0},
        {"a bouncy crate gives nothing when broken", 6, 0, 0, 1, 0, 0, 0, 0, 0},
        {"steel does not break", 15, 0, 0, 0, 0, 0, 0, 0, 0},
        {"an exclamation crate does not break", 14, 4, 0, 0, 0, 0, 0, 0, 0},
        {"a nitro switch does not break", 17, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a wireframe crate is not there", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        world_calls.clear();
        memset(NewGrobo, 0, sizeof NewGrobo);
        mask_crates = 0;
        TimeTrialWait = 0.0f;
        plr_invisibility_time = 5.0f;
        last_questionmark_extralife = 0;
        i_cratetypedata = 0;
        cratecube_s *c = lone(r.type);
        EXPECT_EQ(CrateOff(&CrateGroup[0], c, r.how, r.quiet), r.broke);
        EXPECT_EQ(c->on, r.broke ? 0 : 1);
        EXPECT_EQ(fruit_to_counter() > 0, r.fruit == 1);
        EXPECT_EQ(count_of("AddPanelDebris 2 1"), r.lives);
        EXPECT_EQ(mask_crates, r.masks);
        EXPECT_EQ(TimeTrialWait, (float)r.wait);
        // The timer was set to 5 before the break and a collected crate sets it to 0. The other
        // rows must leave it as it was.
        EXPECT_EQ(plr_invisibility_time == 0.0f, r.invisible == 1);
    }
}

TEST_F(CratePlay, TNTAndNitroBlowUpWhereTheyStand)
{
    for (int type : {9, 16}) {
        SCOPED_TRACE(type);
        world_calls.clear();
        memset(Kaboom, 0, sizeof Kaboom);
        i_kaboom = 0;
        cratecube_s *c = lone(type);
        c->pos = {1.0f, 2.0f, 3.0f};
        EXPECT_EQ(CrateOff(&CrateGroup[0], c, 0, 0), 1);
        EXPECT_EQ(Kaboom[0].type, type == 9 ? KABOOM_RED : KABOOM_GREEN);
        // The blast is centred a quarter unit above the crate's position, which is the middle of a
        // crate half a unit high.
        EXPECT_EQ(Kaboom[0].pos.y, 2.25f);
        EXPECT_EQ(count_of(type == 9 ? "AddGameDebris 5" : "AddGameDebris 6"), 1);
        EXPECT_EQ(count_of("GameSfx 59"), 1);
    }
}

TEST_F(CratePlay, AnExtraLifeIsSpentForLaterLivesAndTheRestartGivesItBack)
{
    i_cratetypedata = 0;
    cratecube_s *c = lone(2);
    CrateOff(&CrateGroup[0], c, 0, 0);
    // The change is made in the crate's own type layer, so the next reset brings it back as a
    // question-mark crate. The old type is saved first, which is what makes the restore below
    // possible.
    EXPECT_EQ(c->type[0], 5) << "a question-mark crate on the next lives";
    RestoreCrateTypeData();
    EXPECT_EQ(c->type[0], 2);
    // With the kept records full the crate stays an extra life: changing it
    // would lose the life for good, since no restart could give it back.
    i_cratetypedata = CRATE_SAVED_TYPES;
    c->on = 1;
    CrateOff(&CrateGroup[0], c, 0, 0);
    EXPECT_EQ(c->type[0], 2);
    EXPECT_EQ(i_cratetypedata, CRATE_SAVED_TYPES);
    i_cratetypedata = 0;
    // On the bonus route it stays what it is.
    c->on = 1;
    // Flag 0x40 marks a crate on the bonus route. Such an extra life is neither changed nor saved,
    // so the table stays empty.
    c->flags |= 0x40;
    CrateOff(&CrateGroup[0], c, 0, 0);
    EXPECT_EQ(c->type[0], 2);
    EXPECT_EQ(i_cratetypedata, 0);
}

TEST_F(CratePlay, AReinforcedCrateKnocksUnlessHitHardOrBlastedBySpinOrSlam)
{
    cratecube_s *c = lone(19);
    // An ordinary hit leaves the crate whole and only plays a sound. The caller cannot take a call
    // to BreakCrate as proof that the crate is gone and has to look at its on field.
    BreakCrate(&CrateGroup[0], c, 19, 0);
    EXPECT_EQ(c->on, 1);
    EXPECT_EQ(count_of("GameSfx 57"), 1);
    world_calls.clear();
    BreakCrate(&CrateGroup[0], c, 19, 0x200);
    EXPECT_EQ(c->on, 0) << "a heavy hit breaks it";
    EXPECT_EQ(fruit_to_counter(), 0) << "and gives nothing";
    for (int how : {4, 8}) {
        SCOPED_TRACE(how);
        memset(NewGrobo, 0, sizeof NewGrobo);
        c->on = 1;
        // A fixed seed that is not the fixture's: the amount of fruit from this crate must not
        // depend on the generator, unlike that of a plain crate.
        qseed = 1234;
        EXPECT_EQ(CrateOff(&CrateGroup[0], c, how, 0), 1);
        EXPECT_EQ(fruit_to_counter(), 1) << "one fruit, whatever qrand says";
    }
}

TEST_F(CratePlay, BreakingACrateMakesTheWholeColumnAboveItHop)
{
    // Column (0, 0) of four, the top one a float error off its support;
    // column (1, 0) stands beside it.
    put_group(0, 0, 0, 0, {{0, 0, 0.0f}, {0, 0, 0.5f}, {0, 0, 1.0f}, {0, 0, 1.5f + 1e-6f}, {1, 0, 0.5f}});
    for (int i = 0; i < 5; i++)
        Crate[i].drawn = 0;
    // The hop climbs from top to bottom: the broken crate's top at 0.5 meets crate 1, whose top at
    // 1.0 meets crate 2. The next top is 1.5, and crate 3 at 1.500001 does not match it, so the
    // climb ends there.
    BreakCrate(&CrateGroup[0], &Crate[0], 1, 0);
    EXPECT_EQ(Crate[0].on, 0);
    EXPECT_EQ(Crate[1].vy, CRATEHOPSPEED);
    EXPECT_EQ(Crate[2].vy, CRATEHOPSPEED) << "not only the first";
    EXPECT_EQ(Crate[3].vy, 0.0f) << "a gap ends the column";
    EXPECT_EQ(Crate[4].vy, 0.0f) << "another column";
    // A broken crate in the middle does not carry the hop.
    for (int i = 0; i < 5; i++)
        Crate[i].vy = 0.0f;
    Crate[0].on = 1;
    Crate[1].on = 0;
    // The call takes the height to start from. Crate 1 is the one at that height, but it is
    // broken, so nothing hands the hop on to crate 2.
    HopCratesAbove(0.5f, &CrateGroup[0], &Crate[0]);
    EXPECT_EQ(Crate[2].vy, 0.0f);
}

TEST_F(CratePlay, ACylinderHitBreaksByModeAndAnAttackOnTNTKills)
{
    struct row_s {
        const char *what;
        int type, mode;
        int found, broken;
    } rows[] = {
        {"a test only", 1, 0, 1, 0},
        {"mode 1 breaks", 1, 1, 1, 1},
        {"mode 2 breaks a plain crate", 1, 2, 1, 1},
        {"mode 2 spares a checkpoint", 7, 2, 1, 0},
        {"mode 1 opens a checkpoint", 7, 1, 1, 1},
        {"a wireframe crate is not met", 0, 1, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        cratecube_s *c = lone(r.type);
        // Set to the middle on x and z so that the body, given the same place and a radius of 0.2,
        // is well inside the crate.
        c->pos = {0.25f, 0.0f, 0.25f};
        obj_s body{};
        body.pos = {0.25f, 0.0f, 0.25f};
        body.radius = 0.2f;
        body.scale = 1.0f;
        body.objtop = 1.0f;
        // The result tells whether a crate was met, not whether it broke. Mode 0 only looks, and
        // mode 2 spares a checkpoint, yet both return 1.
        EXPECT_EQ(HitCrates(&body, r.mode), r.found);
        EXPECT_EQ(c->on, r.broken ? 0 : 1);
    }
}

// ---------------------------------------------------------------- update

// Runs the update n times.
void ticks(int n)
{
    for (int i = 0; i < n; i++)
        UpdateCrates();
}

TEST_F(CratePlay, ALitTNTTicksSevenTimesAndBlowsOnTheStepItsFuseReachesThreeSeconds)
{
    om_test::ConsoleMode console;
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        // The script prints one word and one number per line: a tick for each sound, then the
        // update on which it blows and a final value. The expected updates come from its own
        // arithmetic and not from the code under test.
        std::istringstream oracle(run("fuse " + std::to_string(hz), ""));
        std::vector<int> want_ticks;
        int blow = 0, value = 0;
        std::string word;
        int n;
        while (oracle >> word >> n) {
            if (word == "tick")
                want_ticks.push_back(n);
            else if (word == "blow")
                blow = n;
            else if (word == "value")
                value = n;
        }
        ASSERT_EQ(want_ticks.size(), 7u);
        EXPECT_NEAR(value, hz == 50 ? 151 : 181, 1);
        cratecube_s *c = lone(9);
        c->floory = 0.0f;
        EXPECT_EQ(CrateBounceReaction(&CrateGroup[0], c, 9, 2), 0);
        EXPECT_GT(c->timer, 0.0f) << "a bounce lights the fuse";
        std::vector<int> got_ticks;
        std::vector<int> faces;
        int blew = 0;
        // The limit of 400 is more than twice the 180 updates three seconds take at 60 Hz, so a
        // fuse that never ends fails the test and does not hang it.
        for (int u = 1; u <= 400 && !blew; u++) {
            // Cleared before each update so the count below belongs to this update alone.
            world_calls.clear();
            UpdateCrates();
            if (count_of("GameSfx 79"))
                got_ticks.push_back(u);
            if (!c->on) {
                blew = u;
                // The crate is gone, so its face is not checked any more. Setting blew ends the
                // loop at the next test.
                continue;
            }
            if (faces.empty() || faces.back() != c->showtype)
                faces.push_back(c->showtype);
            // The face counts the whole seconds left of the three.
            EXPECT_EQ(c->showtype, c->timer < 1.0f ? 22 : c->timer < 2.0f ? 23 : 24) << "update " << u;
        }
        EXPECT_EQ(got_ticks, want_ticks);
        EXPECT_EQ(blew, blow);
        EXPECT_EQ(faces, (std::vector<int>{22, 23, 24}));
        EXPECT_EQ(Kaboom[0].type, KABOOM_RED);
        // A burning fuse gives no bounce; one that is out shows the plain face.
        c->on = 1;
        // A second bounce must neither restart the fuse nor add to it, or a player could hold off
        // the blast by jumping again. The timer is still exactly 1 after the call.
        c->timer = 1.0f;
        temp_crate_bounce = 0;
        world_calls.clear();
        CrateBounceReaction(&CrateGroup[0], c, 9, 2);
        EXPECT_EQ(temp_crate_bounce, 0);
        EXPECT_EQ(c->timer, 1.0f);
        c->timer = 0.0f;
        UpdateCrates();
        EXPECT_EQ(c->showtype, 9);
    }
}

TEST_F(CratePlay, AChangerStepsThroughTheTypesItHasOncePerPeriod)
{
    enum { N = CRATE_NOTYPE };
    // The step goes to the third layer and then to the fourth, and a missing third layer ends the
    // cycle before the fourth is looked at. With 16 alone the faces go 8, 16, 8, 16; with 16 and 9
    // they go 8, 16, 9, 8.
    struct row_s {
        const char *what;
        int third, fourth;
        std::vector<int> shown; // at the start, then after each period
    } rows[] = {
        {"without a third layer it stays a changer", N, N, {8, 8, 8, 8}},
        {"with a third layer it alternates", 16, N, {8, 16, 8, 16}},
        {"with both it runs through all three", 16, 9, {8, 16, 9, 8}},
        {"a fourth layer alone is never reached", N, 9, {8, 8, 8, 8}},
    };
    om_hz = 50;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        cratecube_s *c = lone(8);
        c->type[2] = (uint8_t)r.third;
        c->type[3] = (uint8_t)r.fourth;
        // One second, which is 50 updates at the rate set above. The samples fall on updates 26 +
        // 50n, well away from the steps, so an off-by-one in the step's timing does not change
        // what is seen.
        c->period = 1.0f;
        std::vector<int> shown;
        UpdateCrates();
        shown.push_back(c->showtype);
        // Sampled half a period after each step.
        ticks(25);
        for (int p = 0; p < 3; p++) {
            ticks(50);
            shown.push_back(c->showtype);
        }
        EXPECT_EQ(shown, r.shown);
        // The update has to go on seeing the changer whatever face it shows. If it saw 16 here, it
        // would treat the crate as that type and the cycle would stop.
        EXPECT_EQ(GetCrateType(c, 2), 8) << "the update's view";
    }
}

TEST_F(CratePlay, AChangerNearThePlayerSpeedsUpAndLocksAsSteel)
{
    om_hz = 50;
    static creature_s hero;
    hero = creature_s{};
    player = &hero;
    cratecube_s *c = lone(8);
    c->type[2] = 16;
    c->period = 1.0f;
    c->pos = {0.25f, 0.0f, 0.25f};
    // About 2.8 units from the crate, which counts as near.
    hero.obj.pos = {3.0f, 0.0f, 0.0f};
    // The first period finds him near; from then on each step is 10 % shorter.
    ticks(55);
    // Flag 0x8 records that the player was near. The period is still a full second here, since the
    // shortening starts only with the step after that.
    EXPECT_TRUE(c->flags & 0x8);
    EXPECT_EQ(c->period, 1.0f);
    float period = 1.0f;
    int steps = 0;
    while (c->newtype < 0 && steps < 100) {
        int before = c->step;
        int guard = 0;
        // Runs until the next step or until the crate locks. A period is at most 50 updates, so
        // the guard of 100 is reached only when the changer has stopped.
        while (c->step == before && c->newtype < 0 && guard++ < 100)
            UpdateCrates();
        // Multiplies by the same float as the game does, so the two sequences round alike and can
        // be compared exactly over all the steps.
        period *= 0.9f;
        steps++;
        if (c->newtype < 0)
            EXPECT_EQ(c->period, period) << steps;
    }
    EXPECT_EQ(c->newtype, 15);
    // A tick lasts 0.02 seconds at 50 Hz. The period first drops below it after 38 steps, from
    // 0.0203 to 0.0182, and the crate then becomes type 15 for good.
    EXPECT_LT(c->period, 0.02f);
    EXPECT_GE(c->period / 0.9f, 0.02f) << "locked on the first period below a tick";
    EXPECT_EQ(GetCrateType(c, 0), 15);
}

TEST_F(CratePlay, AFallingCrateLandsExactlyOnTheNextTopAveragingTheSpeeds)
{
    om_test::ConsoleMode console;
    om_hz = 50;
    put_group(0, 0, 0, 0, {{0, 0, 0.0f}, {0, 0, 0.5f}, {0, 0, 1.0f}});
    for (int i = 0; i < 3; i++) {
        Crate[i].floory = 0.0f;
        // Flag 0x1 lets a crate fall. It is taken off the bottom crate on the next lines, so that
        // one keeps its place and any speed it is given.
        Crate[i].flags = 0x1;
        Crate[i].drawn = 0;
    }
    Crate[0].flags = 0; // it stands still, its speed kept
    Crate[1].on = 0;    // its support is gone
    cratecube_s *c = &Crate[2];
    float y = 1.0f, vy = 0.0f;
    int n = 0;
    while (y + vy > 0.5f && n < 100) {
        UpdateCrates();
        // The order matters: the position moves by the old speed and gravity is added afterwards,
        // so the first update leaves the crate where it is. The copy does the same steps in float
        // and must agree to the last bit.
        y = y + vy;
        vy += CRATEGRAVITY;
        n++;
        ASSERT_EQ(c->pos.y, y) << n;
        ASSERT_EQ(c->vy, vy) << n;
    }
    // A speed for the lower crate to share. The landing takes the mean of the two speeds, using
    // the falling speed from before this update, with no gravity added for the step that lands.
    Crate[0].vy = 0.02f; // the crate under it on its way up
    UpdateCrates();
    EXPECT_EQ(c->pos.y, 0.5f) << "exactly on the top";
    EXPECT_EQ(c->vy, (vy + 0.02f) / 2.0f);
}

TEST_F(CratePlay, AFloatingCrateNeverFallsAndAFallingOneStopsOnItsGround)
{
    om_hz = 50;
    put_group(0, 0, 0, 0, {{0, 0, 2.0f}, {1, 0, 0.3f}, {2, 0, 1.0f}});
    Crate[0].floory = 0.0f; // no stack under it: flag 0x1 clear
    Crate[1].floory = 0.0f;
    Crate[1].flags = 0x1;
    // Already on its way down from 0.3, so it reaches the ground early in the 200 updates and must
    // then stay there with no speed.
    Crate[1].vy = -0.05f;
    Crate[2].flags = 0x1; // falling with no ground under it at all
    ticks(200);
    EXPECT_EQ(Crate[0].pos.y, 2.0f);
    EXPECT_EQ(Crate[1].pos.y, 0.0f);
    EXPECT_EQ(Crate[1].vy, 0.0f);
    // Its ground height is the no-ground value of 2000000. A plain test for being below the ground
    // would be true at once and would lift the crate up there.
    EXPECT_LT(Crate[2].pos.y, 1.0f) << "it falls on, never up to the no-ground height";
}

TEST_F(CratePlay, ABouncyCrateGivesFruitPerBounceWithinItsWindowThenBreaks)
{
    om_hz = 50;
    cratecube_s *c = lone(6);
    c->bounces = 5;
    int bounces = 0;
    // Ends when the crate breaks. The limit of 10 only keeps a crate that never breaks from
    // looping for ever.
    while (c->on && bounces < 10) {
        temp_crate_bounce = 0;
        CrateBounceReaction(&CrateGroup[0], c, 6, 4);
        // The bit tells the caller to throw the hero up again. It is set on the breaking bounce
        // too, so the last one still carries him.
        EXPECT_EQ(temp_crate_bounce & 1, 1);
        bounces++;
    }
    EXPECT_EQ(bounces, 5);
    EXPECT_EQ(fruit_to_counter(), 10) << "two fruit a bounce, the last within the window";
    // Past the window the last bounce breaks it without fruit.
    c = lone(6);
    c->bounces = 5;
    // Flag 0x20 marks a bouncy crate whose bounces run out with time. The first bounce starts the
    // timer.
    c->flags |= 0x20;
    CrateBounceReaction(&CrateGroup[0], c, 6, 4);
    memset(NewGrobo, 0, sizeof NewGrobo);
    // 125 updates at 50 Hz are 2.5 seconds, the end of the window. The bounces left go to 0, and
    // the fruit of the first bounce has been cleared above, so the final zero belongs to the last
    // bounce alone.
    ticks(125);
    EXPECT_EQ(c->timer, 2.5f);
    EXPECT_EQ(c->bounces, 0);
    CrateBounceReaction(&CrateGroup[0], c, 6, 4);
    EXPECT_EQ(c->on, 0);
    EXPECT_EQ(fruit_to_counter(), 0);
}

// ---------------------------------------------------------------- checkpoints

// Rail 0 of the main route: a straight strip along +X from 0 to 40, 4 wide
// (its left edge toward +Z),
// in segments of 10.
struct rail_fixture_s {
    // Five points make the four segments. The splines point into these arrays, so the fixture has
    // to stay in place while the rail is in use and must not be copied.
    float left[5][3], right[5][3], cam[5][3];
    kagspline_s l{}, r{}, m{};
    rail_s kept[CAMERA_RAILS];
    int rails;
    rail_fixture_s()
    {
        for (int i = 0; i < 5; i++) {
            float x = 10.0f * (float)i;
            float *pts[3] = {left[i], right[i], cam[i]};
            const float z[3] = {2.0f, -2.0f, 0.0f};
            for (int k = 0; k < 3; k++) {
                pts[k][0] = x;
                pts[k][1] = 0.0f;
                pts[k][2] = z[k];
            }
        }
        kagspline_s *s[3] = {&l, &r, &m};
        float(*p[3])[3] = {left, right, cam};
        for (int k = 0; k < 3; k++) {
            s[k]->len = 5;
            // Twelve bytes are three floats, the distance from one point to the next in the arrays
            // above.
            s[k]->ptsize = 12;
            s[k]->pts = (char *)p[k];
        }
        // The whole rail table is kept before any of it is overwritten, and the destructor puts it
        // back along with the count.
        memcpy(kept, Rail, sizeof kept);
        rails = nRAILS;
        Rail[0] = rail_s{};
        Rail[0].pLEFT = &l;
        Rail[0].pRIGHT = &r;
        Rail[0].pCAM = &m;
        Rail[0].pINPLAT = &m;
        Rail[0].segments = 4;
        Rail[0].type = 0;
        // Type 255 turns the other rails off, so a crate can only be placed on rail 0.
        for (int i = 1; i < CAMERA_RAILS; i++)
            Rail[i].type = 255;
        nRAILS = 1;
    }
    ~rail_fixture_s()
    {
        memcpy(Rail, kept, sizeof kept);
        nRAILS = rails;
    }
};

TEST_F(CratePlay, AfterADeathTheCratesBehindTheOpenedCheckpointStayBroken)
{
    rail_fixture_s rail;
    // Crates along the strip at x = 5, 15 (the checkpoint), 25 and 35.
    put_group(0, 5, 0, 0, {{0, 0, 0.0f}});
    put_group(1, 15, 0, 0, {{0, 0, 0.0f}});
    put_group(2, 25, 0, 0, {{0, 0, 0.0f}});
    put_group(3, 35, 0, 0, {{0, 0, 0.0f}});
    for (int i = 0; i < 4; i++) {
        // The reset finds a crate's place on the rail from its origin, which put_group leaves at x
        // = 0. With segments 10 long, x = 5 falls in segment 0 and x = 35 in segment 3.
        Crate[i].origin = {5.0f + 10.0f * (float)i, 0.0f, 0.0f};
        Crate[i].drawn = 0;
    }
    Crate[1].type[0] = Crate[1].type[1] = 7;
    ResetCrates();
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(Crate[i].iRAIL, 0) << "the crate is on the rail: " << i;
    ASSERT_EQ(Crate[0].iALONG, 0);
    ASSERT_EQ(Crate[3].iALONG, 3);
    EXPECT_EQ(DESTRUCTIBLECRATECOUNT, 4);
    // The hero breaks the first, opens the checkpoint and breaks the third.
    for (int i : {0, 1, 2})
        CrateOff(&CrateGroup[i], &Crate[i], 0, 0);
    // Breaking the checkpoint records its own place on the rail: at x = 15 that is segment 1. The
    // reset compares each crate's segment with this one.
    EXPECT_EQ(cp_iRAIL, 0);
    EXPECT_EQ(cp_iALONG, 1);
    // He dies: the next life puts back only what lies ahead of the checkpoint.
    ResetCrates();
    // The reset leaves this crate as it was and does not break it: had it been whole, it would
    // still be there. Crates with a place beyond segment 1 are always put back.
    EXPECT_EQ(Crate[0].on, 0) << "behind the checkpoint";
    EXPECT_EQ(Crate[1].on, 0) << "the checkpoint stays open";
    EXPECT_EQ(Crate[2].on, 1) << "ahead of it";
    EXPECT_EQ(Crate[3].on, 1);
    // The menu's restart clears the checkpoint and puts everything back.
    cp_iRAIL = cp_iALONG = -1;
    ResetCrates();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Crate[i].on, 1) << i;
}

TEST_F(CratePlay, TheCheckpointJumpPicksTheNearestCheckpointEachWay)
{
    rail_fixture_s rail;
    for (int g = 0; g < 4; g++)
        put_group(g, 5.0f + 10.0f * (float)g, 0, 0, {{0, 0, 0.0f}});
    for (int i = 0; i < 4; i++) {
        Crate[i].origin = {5.0f + 10.0f * (float)i, 0.0f, 0.0f};
        Crate[i].type[0] = Crate[i].type[1] = 7;
    }
    ResetCrates();
    static RailPosition here;
    here = RailPosition{};
    here.iRAIL = 0;
    here.iALONG = 1;
    // Segment 1 and nine tenths of its length is x = 19, the same place as the point passed in
    // below.
    here.fALONG = 0.9f;
    RailPosition *kept = best_cRPos;
    best_cRPos = &here;
    kavec_s at = {19.0f, 0.0f, 0.0f};
    EXPECT_EQ(GotoCheckpoint(&at, 0), 1);
    EXPECT_EQ(cp_goto, 0);
    EXPECT_EQ(cpGOTO.x, Crate[2].pos.x);
    EXPECT_EQ(cpGOTO.y, 1.5f);
    // Going back, the checkpoint at 15 is only 4 units away and is passed over, so the one at 5 is
    // chosen. Without this rule a player who has just jumped to a checkpoint could never get past
    // it.
    EXPECT_EQ(GotoCheckpoint(&at, 1), 1);
    EXPECT_EQ(cpGOTO.x, Crate[0].pos.x) << "the one at 15 is within 5 units";
    // Only 0 and 1 are directions. Any other value returns 0 and sets cp_goto to -1, so no jump is
    // left waiting from the call before.
    EXPECT_EQ(GotoCheckpoint(&at, 2), 0);
    EXPECT_EQ(cp_goto, -1);
    best_cRPos = kept;
}

// The hero's spin and slam go through the explosions, which break and open
// the crates they reach: fruit fly to the counter, the checkpoint is taken,
// a TNT he landed on blows three seconds later, and after his death the next
// life finds the crates behind the checkpoint still broken.
TEST_F(CratePlay, SpinsOpenCratesATNTBlowsAndTheCheckpointHoldsAfterADeath)
{
    om_test::ConsoleMode console;
    om_hz = 50;
    rail_fixture_s rail;
    const int kinds[4] = {1, 7, 9, 1};
    for (int g = 0; g < 4; g++) {
        put_group(g, 5.0f + 10.0f * (float)g, 0, 0, {{0, 0, 0.0f}});
        Crate[g].origin = {5.0f + 10.0f * (float)g, 0.0f, 0.0f};
        Crate[g].type[0] = Crate[g].type[1] = (uint8_t)kinds[g];
        Crate[g].drawn = 0;
    }
    ResetCrates();
    // Starts an explosion at a crate and runs only the explosions for 200 updates, so it does its
    // work and dies away before the next step. The crates themselves are not updated meanwhile,
    // and no fuse burns.
    auto blast = [](int type, const cratecube_s &c) {
        kavec_s at = c.pos;
        AddKaboom(type, &at, 0.0f);
        for (int t = 0; t < 200; t++)
            UpdateKabooms();
    };
    blast(KABOOM_SPIN, Crate[0]);
    EXPECT_EQ(Crate[0].on, 0);
    EXPECT_GT(fruit_to_counter(), 0) << "its fruit fly off toward the counter";
    blast(KABOOM_SLAM, Crate[1]);
    EXPECT_EQ(Crate[1].on, 0);
    EXPECT_EQ(cp_iRAIL, 0);
    EXPECT_EQ(cp_iALONG, 1);
    // He lands on the TNT: its fuse burns 3 s, then it blows.
    CrateBounceReaction(&CrateGroup[2], &Crate[2], 9, 2);
    int updates = 0;
    while (Crate[2].on && updates < 400) {
        UpdateCrates();
        updates++;
    }
    // Three seconds at 50 Hz. The bounce already gives the timer its first bit of time, and the
    // blast comes within the 150th update.
    EXPECT_EQ(updates, 150) << "3 s of ticks, counted from the landing's";
    bool red = false;
    for (const kaboom_s &k : Kaboom)
        red |= k.type == KABOOM_RED && k.time < k.duration;
    // The explosion has only just begun, so it must be found still running. The type alone would
    // not do, since used slots keep their old type.
    EXPECT_TRUE(red);
    // He dies: the next life starts at the checkpoint.
    ResetCrates();
    EXPECT_EQ(Crate[0].on, 0) << "behind the checkpoint, still broken";
    EXPECT_EQ(Crate[1].on, 0) << "the checkpoint stays open";
    EXPECT_EQ(Crate[2].on, 1) << "the TNT ahead is back";
    EXPECT_EQ(Crate[3].on, 1);
}

// The reset's flags that need no ground under the crates: the route, the
// breakable count, the fruit sent straight to the counter from the lowest
// crate over no ground, the bouncy windows and the hanging crates of the
// balloon levels.
TEST_F(CratePlay, TheResetMarksRoutesBreakablesBouncyStacksAndBalloons)
{
    rail_fixture_s rail;
    // Column (0, 0): a bouncy on a bouncy; column (1, 0): a bouncy on an
    // arrow; column (2, 0): an arrow on a bouncy; (3, 0) a lone bouncy and
    // (4, 0) a steel crate.
    put_group(0, 5, 0, 0,
              {{0, 0, 0.0f}, {0, 0, 0.5f}, {1, 0, 0.0f}, {1, 0, 0.5f}, {2, 0, 0.0f}, {2, 0, 0.5f}, {3, 0, 0.0f},
               {4, 0, 0.0f}});
    const int kinds[8] = {6, 6, 4, 6, 6, 4, 6, 15};
    for (int i = 0; i < 8; i++) {
        Crate[i].type[0] = Crate[i].type[1] = (uint8_t)kinds[i];
        // put_group numbered the heights 0 to 7 down the list. The reset compares layers to tell
        // what stands on what, so the upper crate of each pair is given 1 and the others 0.
        Crate[i].iy = (int16_t)(i == 1 || i == 3 || i == 5 ? 1 : 0);
        Crate[i].origin = {5.0f + 0.5f * (float)Crate[i].ix, Crate[i].pos.y, 0.0f};
    }
    // The route bit follows the rail's type: 0x40 for a bonus route, 0x80 for a death route. Once
    // the bonus is over its broken crates are not put back. On level 29 the crates get 0xC00,
    // which hangs them from balloons.
    struct row_s {
        const char *what;
        int rail_type, level, bonus;
        int route_bit, on_after_break, hanging;
    } rows[] = {
        {"the main route", 0, 5, 0, 0, 1, 0},
        {"a bonus route, put back", 1, 5, 0, 0x40, 1, 0},
        {"a bonus route once the bonus is over", 1, 5, 4, 0x40, 0, 0},
        {"a death route", 2, 5, 0, 0x80, 1, 0},
        {"the balloons of level 29", 0, 29, 0, 0, 1, 0xC00},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        Rail[0].type = (uint8_t)r.rail_type;
        Level = r.level;
        Bonus = r.bonus;
        for (int i = 0; i < 8; i++)
            Crate[i].on = 1;
        ResetCrates();
        // Broken between two resets: the first puts the crates on the rail and sets their flags,
        // and the second is the new life that decides whether this one comes back.
        Crate[6].on = 0; // broken on this life
        ResetCrates();
        EXPECT_EQ(Crate[6].on, r.on_after_break);
        EXPECT_EQ(DESTRUCTIBLECRATECOUNT, 7) << "all but the steel crate";
        // Bonus crates are counted in both totals, so the main count is 7 on each route and must
        // not be added to this one.
        EXPECT_EQ(DESTRUCTIBLEBONUSCRATECOUNT, r.route_bit == 0x40 ? 7 : 0);
        const struct {
            int crate, flags, bounces;
        } want[] = {
            {0, 0x20 | 0x1000, 5}, {1, 0x20, 5}, {2, 0x1000, 0}, {3, 0x20, 5},
            {4, 0x1000, 10},       {5, 0, 0},    {6, 0x1000, 10}, {7, 0x1000, 0},
        };
        // A bouncy crate standing on another crate gets half of the ten bounces and the timed
        // window, and so does one carrying a bouncy crate. One that carries only an arrow keeps
        // all ten. The lowest crates of the columns get 0x1000. On level 29 crate 0 adds up to
        // 0x20 + 0x1000 + 0x10 + 0xC00 = 0x1C30.
        for (const auto &w : want) {
            SCOPED_TRACE(w.crate);
            const int breakable = w.crate == 7 ? 0 : 0x10;
            EXPECT_EQ(Crate[w.crate].flags, w.flags | breakable | r.route_bit | r.hanging);
            // Crates not put back keep what they had (the halving of a
            // stacked bouncy crate's bounces then repeats at every reset).
            if (r.on_after_break)
                EXPECT_EQ(Crate[w.crate].bounces, w.bounces);
            EXPECT_EQ(Crate[w.crate].seq, w.crate);
        }
    }
    // Level and Bonus are globals that the fixture does not reset, so the values the last row left
    // are replaced by plain ones for the tests that follow.
    Level = 5;
    Bonus = 0;
}

} // namespace
