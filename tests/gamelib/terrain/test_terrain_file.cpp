// The terrain file reader and the terrain set: every count and offset of a
// damaged file refused with its offset, and what a good file builds (group
// boxes, the grid, the platform slots, the wall splines' chunk boxes).
#include <gtest/gtest.h>

#include <string.h>

#include "port/data/om_heap.h"
#include "tests/gamelib/terrain/terrain_fixture.h"

using terfix::Scene;
using terfix::TerrainTest;

namespace {

// These helpers nest JSON text that terfix::spec turns into the bytes of a terrain file: polygons
// go into a group, groups and walls go into a file, and a test loads the bytes and inspects the
// set that comes back. The extra keys override single fields, so a damaged case can differ from a
// good file in one place.
const char *const kTri = R"({"v": [[0, 0, 0], [1, 0, 0], [0, 0, 1]]})";

// All the polygons share one run. The extra text lands inside the group's own object, so it must
// begin with a comma; keys for the whole file, such as patch, go through file() instead.
std::string group(const std::string &polys, const std::string &extra = "")
{
    return R"({"kind": "group", "runs": [[)" + polys + "]]" + extra + "}";
}

std::string file(const std::string &blocks, const std::string &extra = "")
{
    return R"({"blocks": [)" + blocks + "]" + extra + "}";
}

// Point i lies at (i, 0, i % 3): x grows with the number of points while z cycles through 0, 1 and
// 2, which gives the chunk boxes known bounds on both axes.
std::string wall(int points, const std::string &extra = "")
{
    std::string pts;
    for (int i = 0; i < points; i++)
        pts += (i ? ", [" : "[") + std::to_string(i) + ", 0, " + std::to_string(i % 3) + "]";
    return R"({"kind": "wall", "points": [)" + pts + "]" + extra + "}";
}

// One group of one triangle: its block lies at 4 (a 20-byte header, the
// polygon, a 4-byte end), the directory at 128.
const std::string kOne = file(group(kTri));

} // namespace

TEST_F(TerrainTest, DamagedFilesAreRefusedWithTheirOffset)
{
    struct Case {
        const char *what;
        std::string spec;
        const char *error;
    };
    const std::string bad = "gamelib/terrain| terrain <bad.ter>: ";
    // W counts 16-bit words, so 1 puts the directory at 0x2 and 1000 puts it at 0x7d0. With one
    // triangle the closing header lies at 4 + 20 + 100 = 0x7c and the directory at 0x80. The
    // patches at 6 overwrite the 16-bit polygon count, two bytes into the first run header.
    const Case cases[] = {
        {"shorter than its header", file(group(kTri), R"(, "truncate": 3)"), "directory at 0x0"},
        {"directory word count below 2", file("", R"(, "W": 1)"), "directory at 0x2"},
        {"directory past the file", file(group(kTri), R"(, "W": 1000)"), "directory at 0x7d0"},
        {"more than 512 entries", file(group(kTri), R"(, "N": 513)"), "directory at 0x80"},
        {"more entries than the directory holds", file(group(kTri), R"(, "N": 2)"), "directory at 0x80"},
        {"negative block length", file(group(kTri, R"(, "words": -1)")), "record at 0x4"},
        {"block past the file", file(group(kTri, R"(, "words": 100000)")), "record at 0x4"},
        {"block on a 2-modulo-4 offset, even skipped",
         file(R"({"kind": "raw", "type": 9, "hex": "0000"}, {"kind": "raw", "type": 9, "hex": ""})"),
         "record at 0x6"},
        {"empty group", file(R"({"kind": "group", "runs": [], "end": false})"), "triangle group at 0x4"},
        {"no terminating header", file(group(kTri, R"(, "end": false)")), "triangle group at 0x7c"},
        {"negative polygon count", file(group(kTri), R"(, "patch": [[6, "<h", -1]])"), "triangle group at 0x4"},
        {"polygons past the block", file(group(kTri), R"(, "patch": [[6, "<h", 2]])"), "triangle group at 0x4"},
        {"a wall spline of no points", file(wall(2, R"(, "count": 0)")), "wall spline at 0x4"},
        {"a wall spline of more points than its block", file(wall(2, R"(, "count": 3)")), "wall spline at 0x4"},
    };
    for (const Case &c : cases) {
        std::string bytes = terfix::spec(c.spec, tmp);
        // The whole message is compared, so a file refused by another check or at another offset
        // fails the case too.
        EXPECT_EQ(error("bad", bytes), bad + c.error + " outside the file") << c.what;
    }
}

TEST_F(TerrainTest, AFileMayHoldUpTo512EntriesAnd2048Groups)
{
    std::string blocks;
    // Blocks of type 9 store no group, so the entry limit is reached while the group count stays
    // at 0.
    for (int i = 0; i < 512; i++)
        blocks += std::string(i ? ", " : "") + R"({"kind": "raw", "type": 9, "hex": ""})";
    TerrainSetType *set = load("many", terfix::spec(file(blocks), tmp));
    ASSERT_TRUE(set);
    EXPECT_EQ(situtotal, 0);
    // The groups of a file follow those already stored: the 2049th is refused.
    std::string two = terfix::spec(file(group(kTri) + ", " + group(kTri)), tmp);
    kafile_host0::file("two.ter", two);
    EXPECT_EQ(console_image::fatal_of([&] {
                  void *c = base();
                  // With 2047 groups counted as stored, the file's first group takes the last
                  // place, index 2047. The second, whose block starts at 4 + 124 = 0x80, is the
                  // one refused.
                  ReadTerrain("two", TER_GROUPS_FILE - 1, &c, set);
              }),
              "gamelib/terrain| terrain <two.ter>: terrain object past terr[0x800] at 0x80 outside the file");
}

TEST_F(TerrainTest, AnEmptyFileLoadsAnEmptySet)
{
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    // The word count 2 puts the directory at offset 4, and the directory holds no entries.
    std::string bytes("\x02\0\0\0\0\0\0\0", 8);
    TerrainSetType *set = load("empty", bytes);
    ASSERT_TRUE(set);
    EXPECT_EQ(CurTerr, set) << "the world loader's cursor set becomes the host record";
    EXPECT_EQ(situtotal, 0);
    EXPECT_EQ(terlistptr, 0);
    EXPECT_EQ(set->cellcount, 0);
    // The lowest height starts at the largest int and no vertex has lowered it.
    EXPECT_EQ(set->lowy, 0x7fffffff);
    // The 4 bytes kept are the part of the file before its directory, 2 words of 2 bytes.
    EXPECT_EQ((uint8_t *)cursor, base() + 44880 + 121856 + 4) << "the directory is given back";
    kavec_s p = {0, 10, 0};
    EXPECT_EQ(NewShadow(&p, 0), TER_NO_GROUND);
    EXPECT_EQ(ShadowInfo(), -1);
}

TEST_F(TerrainTest, AMissingFileGivesNoSetAndTheCursorBack)
{
    cursor = base();
    // A set is put in force at the cursor first; otherwise the null check on CurTerr below could
    // pass without the failed load having cleared anything.
    TerrainSetCur((TerrainSetType *)cursor);
    EXPECT_EQ(terraininit(0, &cursor, nullptr, 0, "nothing", nullptr, 0), nullptr);
    EXPECT_EQ(cursor, (void *)base());
    EXPECT_EQ(CurTerr, nullptr) << "no set stays in force over a range the next load reuses";
    kavec_s p = {0, 0, 0};
    EXPECT_EQ(NewShadow(&p, 0), TER_NO_GROUND);
}

TEST_F(TerrainTest, LoadingFixesCrushPolygonsAndBoxesEachGroup)
{
    const std::string crush = R"({"v": [[0, -3, 0], [2, 1, 0], [0, 1, 2]], "surface": 255, "mask": 5})";
    const std::string g1 = R"({"kind": "group", "pos": [10, 2.5, 0], "runs": [[)" + crush + "]]}";
    TerrainSetType *set = load("crush", terfix::spec(file(g1), tmp));
    ASSERT_TRUE(set);
    const TerrainSituType *g = &set->terr[0];
    // The first polygon follows the 20-byte run header.
    const tertype *p = (const tertype *)((const uint8_t *)g->model + 20);
    // A file surface of 255 marks a crush polygon: the mask value 5 becomes its surface, the mask
    // is cleared and the flag records the kind.
    EXPECT_EQ(p->surface, 5);
    EXPECT_EQ(p->mask, 0);
    EXPECT_EQ(p->flags, TER_POLY_CRUSH);
    EXPECT_EQ(set->lowy, 0) << "-3 + 2.5 truncates toward zero";
    // The box is in world space, the group's position added to its vertices: x runs from 10 + 0 to
    // 10 + 2, y from 2.5 - 3 to 2.5 + 1.
    EXPECT_FLOAT_EQ(g->minx, 10.0f);
    EXPECT_FLOAT_EQ(g->maxx, 12.0f);
    EXPECT_FLOAT_EQ(g->miny, -0.5f);
    EXPECT_FLOAT_EQ(g->maxy, 3.5f);
    // The radius is measured from the position and kept squared: 3 x 3 = 9 beats 2 x 2 + 1 x 1 = 5
    // for the other two vertices.
    EXPECT_FLOAT_EQ(g->radius2, 9.0f) << "the farthest vertex from pos is (0, -3, 0)";
    EXPECT_EQ(terraincnt, 1);
}

TEST_F(TerrainTest, GroupsFallIntoTheGridOverTheLevelExtent)
{
    // Four groups along X at 0, 10, 20 and 20 (both at the right edge), and
    // the level is one point deep in Z: no extent on that axis.
    std::string blocks;
    const float xs[] = {0, 10, 20, 20};
    for (float x : xs)
        blocks += std::string(blocks.empty() ? "" : ", ") + R"({"kind": "group", "pos": [)" + std::to_string(x) +
                  R"(, 0, 5], "runs": [[{"v": [[0, 0, 0], [0.5, 0, 0], [0.25, 1, 0]]}]]})";
    TerrainSetType *set = load("grid", terfix::spec(file(blocks), tmp));
    ASSERT_TRUE(set);
    // Columns 0, 2, 4, 4 of one row: three cells.
    ASSERT_EQ(set->cellcount, 3);
    // Empty columns take no cell, so cells[1] is column 2 and cells[2] is column 4.
    EXPECT_EQ(set->cells[0].count, 1);
    EXPECT_EQ(set->cells[1].count, 1);
    EXPECT_EQ(set->cells[2].count, 2) << "both groups at the right edge land in column 4";
    // A cell holds a range of the shared terlist, starting at first, with its groups in file
    // order.
    EXPECT_EQ(set->terlist[set->cells[2].first], 2);
    EXPECT_EQ(set->terlist[set->cells[2].first + 1], 3);
    EXPECT_FLOAT_EQ(set->cells[2].maxx, 20.5f);
    EXPECT_EQ(set->cells[TER_PLATLIST].count, 0);
}

TEST_F(TerrainTest, PlatformGroupsBindSlotsToTheirInstances)
{
    // Instances 0 and 2 exist (2 of them disabled), 7 does not.
    Scene sc(3);
    sc.inst[2].flags.bits = 0;
    // The platform slot keeps a pointer to this object's matrix, so it must outlive the use of the
    // set.
    kainstanim_s anim{};
    sc.inst[1].anim = &anim;
    auto plat = [&](int instance, int flags) {
        return R"({"kind": "group", "type": 1, "pos": [1, 2, 3], "instance": )" + std::to_string(instance) +
               R"(, "flags": )" + std::to_string(flags) + R"(, "runs": [[)" + kTri + "]]}";
    };
    // In file order the groups name instances 0, 7, 1 and 2. They take slot 0, no slot, slot 1 and
    // slot 2, so from the second group on a group's index and its slot differ.
    std::string blocks = plat(0, 1) + ", " + plat(7, 1) + ", " + plat(1, 0) + ", " + plat(2, 0);
    TerrainSetType *set = load("plats", terfix::spec(file(blocks), tmp), &sc.scene);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->cells[TER_PLATLIST].count, 4) << "every platform group is listed";
    EXPECT_EQ(set->terr[0].type, 1);
    EXPECT_EQ(set->terr[0].platid, 0);
    EXPECT_EQ(set->platdata[0].curmtx, &sc.inst[0].mtx);
    EXPECT_EQ(set->platdata[0].flags & TER_PLAT_ROTATING, 1);
    EXPECT_EQ(set->terr[1].type, -1) << "an instance out of range disables the group";
    EXPECT_EQ(set->terr[2].platid, 1) << "and leaves its slot to the next";
    EXPECT_EQ(set->platdata[1].curmtx, &anim.mtx) << "an animated instance is followed through its animation";
    EXPECT_EQ(set->platdata[1].instance, 1);
    EXPECT_EQ(set->terr[3].type, -1) << "a disabled instance uses its slot but disables the group";
    EXPECT_EQ(set->platdata[2].group, 3);
    // The group stands at x = 1, yet the box starts at the triangle's own 0, since the instance's
    // matrix places a platform.
    EXPECT_FLOAT_EQ(set->terr[0].minx, 0.0f) << "a platform's box stays relative";

    std::string many;
    // All 129 groups name the same enabled instance, so only the number of slots, 128, can disable
    // the last one.
    for (int i = 0; i < 129; i++)
        many += std::string(i ? ", " : "") + plat(0, 0);
    noterraininit();
    set = load("plats129", terfix::spec(file(many), tmp), &sc.scene);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->terr[127].type, 1);
    EXPECT_EQ(set->terr[128].type, -1) << "the 129th platform group has no slot";
}

TEST_F(TerrainTest, WallSplinesAreCopiedNewestFirstWithChunkBoxes)
{
    std::string blocks = wall(17) + R"(, {"kind": "wall", "points": [[1, 0, 1]], "magic": 7}, )" + wall(16);
    TerrainSetType *set = load("walls", terfix::spec(file(blocks), tmp));
    ASSERT_TRUE(set);
    const WallSplineType *w16 = (const WallSplineType *)set->wallinfo;
    ASSERT_TRUE(w16);
    EXPECT_EQ(w16->segs, 15) << "the newest spline is the file's last";
    // A chunk spans 16 segments, which takes 17 points; 16 points make 15 segments, one too few
    // for a box.
    EXPECT_EQ(w16->pnts[0].y, TER_NO_BOX) << "a short last chunk has no box";
    const WallSplineType *w17;
    // The link to the next older spline lies in the 8 bytes before a spline, and a null link ends
    // the list.
    memcpy(&w17, (const uint8_t *)w16 - 8, sizeof w17);
    ASSERT_TRUE(w17) << "a spline without the magic is skipped, the older one follows";
    EXPECT_EQ(w17->segs, 16);
    // The y fields of a chunk's first four points hold its box as lowest x, highest x, lowest z
    // and highest z: here 0, 16, 0 and 2.
    EXPECT_EQ(w17->pnts[0].y, 0.0f);
    EXPECT_EQ(w17->pnts[1].y, 16.0f);
    EXPECT_EQ(w17->pnts[2].y, 0.0f);
    EXPECT_EQ(w17->pnts[3].y, 2.0f);
    const WallSplineType *none;
    memcpy(&none, (const uint8_t *)w17 - 8, sizeof none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(TerrainTest, AFileLargerThanTheLoadBufferLeftIsFatal)
{
    // The file layer answers a file larger than the room with its size and
    // reads nothing: the bytes at the cursor would not be the file.
    const std::string bytes = terfix::spec(file(group(kTri) + ", " + group(kTri)), tmp);
    const size_t sets = 44880 + 121856, room = 64;
    // The registered buffer ends 64 bytes after the room the sets take, and the two groups alone
    // need more than that.
    om_load_buffer(base(), sets + room);
    std::string err = error("big", bytes);
    // The registrations are global, so the entry for this address is cleared before the next one
    // is made and before other tests load here.
    for (om_load_buffer_s &b : om_load_buffers)
        if (b.start == (uintptr_t)base())
            b = om_load_buffer_s{};
    EXPECT_EQ(err, "gamelib/terrain| terrain <big.ter>: " + std::to_string(bytes.size()) +
                       " bytes do not fit in the 64 bytes left of the load buffer");
    // A file that fits the room loads.
    om_load_buffer(base(), sets + bytes.size());
    TerrainSetType *set = load("fits", bytes);
    for (om_load_buffer_s &b : om_load_buffers)
        if (b.start == (uintptr_t)base())
            b = om_load_buffer_s{};
    ASSERT_TRUE(set);
    EXPECT_EQ(situtotal, 2);
}
