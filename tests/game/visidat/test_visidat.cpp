// A level's visibility file on the engine's file layer over a host folder:
// the knot masks it stores, how the camera's knot applies them, the links
// that break the file's promises (skipped with a warning), and reads past
// the file or the loading buffer (fatal).
#define OM_TEST_SERVICES_HEAP
#include "tests/fuzz/fuzz_host0.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/visi.h"
#include "game/visidat.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "port/data/om_heap.h"
#include "port/host/om_log.h"
#include "tests/kacore/fatal_catch.h"

namespace {

enum : size_t { ROOM = 1 << 20 };
alignas(16) uint8_t g_buffer[ROOM];

std::vector<std::string> g_warnings;
void keep_warnings(void *, int category, int priority, const char *message)
{
    // Messages of other categories or priorities are dropped without being printed, because this
    // function replaces SDL's own output.
    if (category == OM_LOG_LOAD && priority == SDL_LOG_PRIORITY_WARN)
        g_warnings.push_back(message);
}

// Little-endian words of a file.
struct file_s {
    std::vector<uint8_t> b;
    // Returns the file itself, so a layout reads as one chain of calls in file order. Shifting the
    // unsigned value keeps negative numbers well defined: -1 gives four bytes of 0xFF.
    file_s &i32(int32_t v)
    {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)((uint32_t)v >> (8 * i)));
        return *this;
    }
    file_s &f32(float v)
    {
        uint32_t u;
        memcpy(&u, &v, 4);
        return i32((int32_t)u);
    }
    // A zone from x = lo to hi across the row of instances (z -1 to 1).
    file_s &square(float lo, float hi)
    {
        // The point count comes first, then four corners of three floats: 4 + 4 * 12 = 52 bytes.
        // The corners go round the rectangle in order, so that they form its outline.
        i32(4);
        for (auto [x, z] : {std::pair{lo, -1.0f}, {hi, -1.0f}, {hi, 1.0f}, {lo, 1.0f}})
            f32(x).f32(0.0f).f32(z);
        return *this;
    }
    // Four words, 16 bytes. The last knot belongs to the range, so 0 and 2 mean three knots. In a
    // file that starts with -1 the first word is an index into the names at its end, otherwise the
    // spline's number in the scene.
    file_s &link(int spline, int zone, int first, int last) { return i32(spline).i32(zone).i32(first).i32(last); }
    file_s &str(const char *s)
    {
        b.insert(b.end(), s, s + strlen(s) + 1);
        return *this;
    }
};

// Instances in a row along x (instance i at x = i), each with one object
// centred on it, and camera splines of the given names and knot counts.
struct scene_s {
    // The scene holds raw pointers into the members below, so they must neither grow nor be copied
    // along to another scene_s once the constructor is done.
    kagscn_s scene = {};
    std::vector<kainstance_s> inst;
    kagobj_s group = {};
    kagobj_s *gobjs[1] = {&group};
    std::vector<std::string> names;
    std::vector<std::vector<float>> pts;
    std::vector<kagspline_s> splines;
    scene_s(int instances, std::vector<std::pair<const char *, int>> rails)
    {
        group.count = 1;
        for (int i = 0; i < instances; i++) {
            kainstance_s k = {};
            for (int j = 0; j < 16; j++)
                k.mtx.m[j] = j % 5 == 0 ? 1.0f : 0.0f;
            k.mtx.m[12] = (float)i;
            k.flags.bits = KAINST_ENABLED | KAINST_VISIBLE;
            inst.push_back(k);
        }
        for (auto [name, knots] : rails) {
            names.push_back(name);
            pts.emplace_back((size_t)knots * 3, 0.0f);
        }
        // A second loop, because the first still grows the names: a short string keeps its
        // characters inside the string object, and a growing vector would move them away from a
        // pointer taken earlier. The 12 is the size of a point, three floats.
        for (size_t i = 0; i < names.size(); i++)
            splines.push_back({(int16_t)(pts[i].size() / 3), 12, names[i].data(), (char *)pts[i].data()});
        scene.instances = inst.data();
        scene.numinstances = (int32_t)inst.size();
        scene.gobjs = gobjs;
        scene.numgobjs = 1;
        scene.splines = splines.data();
        scene.numsplines = (int32_t)splines.size();
    }
    // One character per instance with instance 0 on the left, so the lowest bit of a mask comes
    // first: mask 6 over three instances reads "011".
    std::string shown() const
    {
        std::string s;
        for (const kainstance_s &k : inst)
            s += k.flags.bits & KAINST_VISIBLE ? '1' : '0';
        return s;
    }
    // Writes the flags behind the visibility code's back, so a test can tell a call that applied a
    // mask from one that left the flags alone.
    void show_all(bool on)
    {
        for (kainstance_s &k : inst)
            k.flags.bits = on ? k.flags.bits | KAINST_VISIBLE : k.flags.bits & ~(uint32_t)KAINST_VISIBLE;
    }
};

class Visibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        fuzz_host0::setup("test_visidat");
        om_test_services_real_heap();
        om_load_buffer(g_buffer, ROOM);
        SDL_SetLogOutputFunction(keep_warnings, nullptr);
        SDL_SetLogPriority(OM_LOG_LOAD, SDL_LOG_PRIORITY_WARN);
        g_warnings.clear();
    }
    // Writes the bytes as level.vis and loads them at the given offset into the buffer. A second
    // load in a test starts at the same place again, so the data of the earlier one must no longer
    // be used.
    visidata_s *load(const file_s &f, scene_s &s, size_t at = 0)
    {
        fuzz_host0::file("level.vis", f.b.data(), f.b.size());
        cursor = g_buffer + at;
        return visiLoadData("level.vis", &s.scene, &cursor);
    }
    std::string fails(const file_s &f, scene_s &s, size_t at = 0)
    {
        std::string t = fatal_catch::of([&] { load(f, s, at); });
        // The message proper starts after these four characters. A text without them comes back
        // whole, so a failed comparison still shows it.
        size_t k = t.find(") : ");
        return k == std::string::npos ? t : t.substr(k + 4);
    }
    void *cursor = nullptr;
};

TEST_F(Visibility, AKnotUsesTheNearestStoredMaskAtOrBeforeIt)
{
    // Instance 0 is seen from knots 0..2, instance 1 from 3..9 and
    // instance 2 from knot 9 alone: the mask changes at knots 0, 3 and 9.
    scene_s s(3, {{"rail", 10}});
    file_s f;
    f.i32(3).square(-0.5f, 0.5f).square(0.5f, 1.5f).square(1.5f, 2.5f);
    // The masks by hand: knots 0 to 2 give bit 0 (1), knots 3 to 8 bit 1 (2), and knot 9 bits 1
    // and 2 (6).
    f.i32(3).link(0, 0, 0, 2).link(0, 1, 3, 9).link(0, 2, 9, 9);
    visidata_s *vd = load(f, s);
    ASSERT_NE(vd, nullptr);
    uint64_t **knots = vd->vspline[0];
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(knots[k] != nullptr, k == 0 || k == 3 || k == 9) << k;
    EXPECT_EQ(*knots[3], 2u);
    EXPECT_EQ(*knots[9], 6u);
    EXPECT_EQ((uintptr_t)cursor % 16, 0u);

    // Knot 5 has no mask of its own, so the one of knot 3 applies: 2, which shows instance 1
    // alone.
    visiSetSplineKnot(vd, 0, 5);
    EXPECT_EQ(s.shown(), "010");
    visiSetSplineKnot(vd, 0, 1);
    EXPECT_EQ(s.shown(), "100");
    // The same knot again changes nothing, until a reset.
    s.show_all(true);
    visiSetSplineKnot(vd, 0, 1);
    EXPECT_EQ(s.shown(), "111");
    // The reset makes the data forget which knot was applied last, so knot 1 writes the mask of
    // knot 0 into the flags again.
    visiReset(vd);
    visiSetSplineKnot(vd, 0, 1);
    EXPECT_EQ(s.shown(), "100");
    // Knots and splines outside the scene do nothing.
    s.show_all(true);
    // The rail has knots 0 to 9 and is the scene's one spline, so these pairs lie one step outside
    // either range.
    for (auto [sp, k] : {std::pair{0, 10}, {0, -1}, {1, 0}, {-1, 0}})
        visiSetSplineKnot(vd, sp, k);
    EXPECT_EQ(s.shown(), "111");
    // Null is what a missing file gives, so it has to be accepted here; the test passes by coming
    // back.
    visiSetSplineKnot(nullptr, 0, 0);
}

TEST_F(Visibility, RangesAreLimitedToTheSplineAndEmptyFirstKnotsStoreNothing)
{
    scene_s s(2, {{"rail", 10}});
    file_s f;
    f.i32(1).square(-0.5f, 0.5f).i32(1).link(0, 0, 7, 100);
    visidata_s *vd = load(f, s);
    ASSERT_NE(vd, nullptr);
    uint64_t **knots = vd->vspline[0];
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(knots[k] != nullptr, k == 7) << k;
    // Knots 0..6 have no mask: the flags keep whatever they had.
    s.show_all(false);
    visiSetSplineKnot(vd, 0, 6);
    EXPECT_EQ(s.shown(), "00");
    visiSetSplineKnot(vd, 0, 9);
    EXPECT_EQ(s.shown(), "10");
}

TEST_F(Visibility, AnInstanceIsInTheZoneWhenAnyCentreOfItsGroupIs)
{
    // Each instance heads two object records: one on the row (z 0), one
    // five units behind it.
    scene_s s(3, {{"rail", 2}});
    kagobj_s pair[2] = {};
    pair[0].count = 2;
    pair[1].bbox_centre = {0.0f, 0.0f, 5.0f};
    s.gobjs[0] = pair;
    // In the second case the zone spans z 4 to 6, which misses the first records at z 0. Of the
    // second records, at x 0, 1 and 2, the last one lies between 1.5 and 2.5.
    static const struct {
        const char *what;
        float x0, x1, z0, z1;
        const char *shown;
    } cases[] = {
        // The crossing counts from P.x on, so the left edge is outside and
        // the right edge inside.
        {"edges on the centres", 0.0f, 1.0f, -1.0f, 1.0f, "010"},
        {"the group's second record", 1.5f, 2.5f, 4.0f, 6.0f, "001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        file_s f;
        f.i32(1).i32(4);
        for (auto [x, z] : {std::pair{c.x0, c.z0}, {c.x1, c.z0}, {c.x1, c.z1}, {c.x0, c.z1}})
            f.f32(x).f32(0.0f).f32(z);
        f.i32(1).link(0, 0, 0, 1);
        visidata_s *vd = load(f, s);
        ASSERT_NE(vd, nullptr);
        s.show_all(true);
        visiSetSplineKnot(vd, 0, 0);
        EXPECT_EQ(s.shown(), c.shown);
    }
}

TEST_F(Visibility, Instance64IsBitZeroOfTheSecondWord)
{
    // 70 instances need two 64-bit words. Instance 64 falls in word 64 / 64 = 1 at bit 64 % 64 =
    // 0, and the zone from 63.5 to 64.5 holds it alone.
    scene_s s(70, {{"rail", 2}});
    file_s f;
    f.i32(1).square(63.5f, 64.5f).i32(1).link(0, 0, 0, 1);
    visidata_s *vd = load(f, s);
    ASSERT_NE(vd, nullptr);
    uint64_t *mask = vd->vspline[0][0];
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask[0], 0u);
    EXPECT_EQ(mask[1], 1u);
    visiSetSplineKnot(vd, 0, 0);
    EXPECT_EQ(s.shown(), std::string(64, '0') + "1" + std::string(5, '0'));
}

TEST_F(Visibility, NamedLinksFindTheirSplineAndAnUnknownNameLandsOnSplineZero)
{
    scene_s s(3, {{"first", 4}, {"second", 4}});
    file_s f;
    // A first word of -1 selects the layout with names: zones and links follow as usual, then a
    // name count and the names.
    f.i32(-1).i32(2).square(-0.5f, 0.5f).square(1.5f, 2.5f);
    f.i32(3).link(0, 0, 0, 3).link(1, 1, 2, 3).link(2, 1, 3, 3).i32(3).str("second").str("nowhere").str("SECOND");
    visidata_s *vd = load(f, s);
    ASSERT_NE(vd, nullptr);
    ASSERT_NE(vd->vspline[1], nullptr);
    visiSetSplineKnot(vd, 1, 0);
    EXPECT_EQ(s.shown(), "100");
    // Names compare with their case: "SECOND" is no spline of the scene.
    visiSetSplineKnot(vd, 1, 3);
    EXPECT_EQ(s.shown(), "100");
    // "nowhere" became spline 0, knots 0 and 1.
    visiSetSplineKnot(vd, 0, 1);
    EXPECT_EQ(s.shown(), "001");
    s.show_all(true);
    // An empty mask that follows one with bits has to be stored: without it knot 2 would fall back
    // to the mask that shows instance 2.
    visiSetSplineKnot(vd, 0, 2);
    EXPECT_EQ(s.shown(), "000");
}

TEST_F(Visibility, LinksThatBreakTheFilesPromisesAreSkippedWithAWarning)
{
    scene_s s(2, {{"rail", 4}});
    file_s f;
    f.i32(-1).i32(1).square(-0.5f, 0.5f).i32(6);
    // The file has one zone and one name. Links 0 and 1 ask for zones 1 and -1, links 2 and 4
    // start at knots -2 and -1, links 3 and 5 use names 5 and 1.
    f.link(0, 1, 0, 3).link(0, -1, 0, 3).link(0, 0, -2, 3).link(5, 0, 0, 3).link(0, 0, -1, 3).link(1, 0, 0, 3);
    f.i32(1).str("rail");
    visidata_s *vd = load(f, s);
    ASSERT_NE(vd, nullptr);
    EXPECT_EQ(vd->vspline[0], nullptr);
    // Link 4 is reported before link 3 because zones and first knots are checked over the whole
    // list before the names are looked up.
    EXPECT_EQ(g_warnings, (std::vector<std::string>{
                              "visibility data <level.vis>: link 0 skipped: its zone is not in the file",
                              "visibility data <level.vis>: link 1 skipped: its zone is not in the file",
                              "visibility data <level.vis>: link 2 skipped: its first knot is negative",
                              "visibility data <level.vis>: link 4 skipped: its first knot is negative",
                              "visibility data <level.vis>: link 3 skipped: its name is not in the file",
                              "visibility data <level.vis>: link 5 skipped: its name is not in the file",
                          }));
}

TEST_F(Visibility, ReadsPastTheFileOrTheLoadingBufferAreFatal)
{
    scene_s s(2, {{"rail", 4}});
    // Sizes are count times record: 2 points of 12 bytes are 0x18, 2 links of 16 are 0x20. The
    // huge counts need a 64-bit product: 0x7FFFFFFF zones of at least 4 bytes give 0x1FFFFFFFC,
    // and -1 links, taken as 0xFFFFFFFF, give 0xFFFFFFFF0, where 32 bits would wrap. The cut name
    // has four bytes and no ending zero, so a fifth is asked for.
    static const struct {
        const char *what;
        file_s file;
        const char *fatal;
    } cases[] = {
        {"a cut zone count", file_s{{1, 0}}, "the zone count of 0x4 bytes at 0x0"},
        {"points cut", file_s{}.i32(1).i32(2).f32(0), "a zone's points of 0x18 bytes at 0x8"},
        {"a huge zone count", file_s{}.i32(0x7FFFFFFF), "zones of 0x1fffffffc bytes at 0x4"},
        {"links cut", file_s{}.i32(0).i32(2).link(0, 0, 0, 1), "links of 0x20 bytes at 0x8"},
        {"a negative link count", file_s{}.i32(0).i32(-1), "links of 0xffffffff0 bytes at 0x8"},
        {"names cut", file_s{}.i32(-1).i32(0).i32(0).i32(1).i32(0x656d616e),
         "a name of 0x5 bytes at 0x10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fails(c.file, s), std::string("visibility data <level.vis>: ") + c.fatal + " outside the file");
    }
    // The masks must fit the loading buffer behind the cursor.
    file_s f;
    f.i32(1).square(-0.5f, 0.5f).i32(1).link(0, 0, 0, 3);
    // The file is well formed; what runs out is the room, with 40 bytes left behind the cursor.
    std::string t = fails(f, s, ROOM - 40);
    EXPECT_NE(t.find("do not fit the loading buffer"), std::string::npos) << t;
}

TEST_F(Visibility, AMissingFileGivesNothing)
{
    scene_s s(1, {{"rail", 2}});
    // The load helper would write a file, so the loader is called directly with a cursor set by
    // hand. It must come back unmoved, since nothing was stored.
    cursor = g_buffer;
    EXPECT_EQ(visiLoadData("absent.vis", &s.scene, &cursor), nullptr);
    EXPECT_EQ(cursor, (void *)g_buffer);
}

} // namespace
