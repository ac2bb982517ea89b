// The fruit: placement files built here and loaded within their buffer,
// the reset by the checkpoint rules, hops and flights with their hits, and
// collected fruit reaching the counter on the stepped clock.
#include <gtest/gtest.h>

#include <math.h>

#include <deque>
#include <algorithm>
#include <ctype.h>
#include <string.h>
#include <string>
#include <vector>

#include "game/award.h"
#include "game/camera.h"
#include "game/chase.h"
#include "game/crate.h"
#include "game/cut.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/main.h"
#include "gamelib/terrain.h"
#include "kacore/kafile.h"
#include "ka3d/kacamera.h"
#include "ka3d/karndr.h"
#include "ka3d/kagscn.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/data/om_vfs.h"
#include "port/host/om_hz.h"
#include "port/host/om_log.h"
#include "port/host/om_services.h"
#include "port/host/om_stubs.h"
#include "port/host/sdl3/om_sdl3.h"
#include "sdk/sceio.h"
#include "tests/game/main/world_fakes.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/support/om_test_memfile.h"
#include "tests/support/om_test_services.h"
#include "tests/support/om_test_camera.h"

namespace {


// A placement file: the count, then x, y, z of each fruit written.
std::vector<uint8_t> placement(int32_t count, int written)
{
    // The size follows the fruit written and not the count, so a test can make a file that claims
    // more than it holds: placement(10, 2) is 28 bytes with a count of 10.
    std::vector<uint8_t> b(4 + 12 * (size_t)written);
    memcpy(b.data(), &count, 4);
    for (int i = 0; i < written; i++) {
        // Each coordinate is derived from the index, so a fruit read from a wrong offset or in a
        // wrong order shows up.
        float xyz[3] = {(float)i, 1.0f + (float)i, -(float)i};
        memcpy(b.data() + 4 + 12 * i, xyz, 12);
    }
    return b;
}

std::vector<std::string> s_warnings;
// Stands in for SDL's log output while a test runs and keeps the text of warnings and worse.
void capture(void *, int, int priority, const char *message)
{
    if (priority >= SDL_LOG_PRIORITY_WARN)
        s_warnings.push_back(message);
}

// ---------------------------------------------------------------- the fixture

struct rpos_s {
    // A rail of -1 stands for a point on no rail.
    int rail, seg;
    float frac;
};

// Rails 0 and 1 of the main route, the bonus (5) and the gem path (7): 10
// segments each along z from 0, 1 long, at x = 100 times the slot, so that
// a point's rail position is its slot and its z's whole part and fraction.
struct rails_s {
    // Deques, because the splines keep raw pointers to the names and points: adding at the end of
    // a deque leaves its earlier elements where they are, while a growing vector would move them.
    std::deque<std::string> names;
    std::deque<std::vector<kavec_s>> pts;
    std::vector<kagspline_s> spl;
    kagscn_s scene{};
    rails_s()
    {
        const struct {
            int slot;
            const char *ext;
        } slots[] = {{0, "00"}, {1, "01"}, {5, "bonus"}, {7, "gem"}};
        for (const auto &r : slots)
            for (int side = -1; side <= 1; side++) {
                // Each rail takes three splines, left, mid and right, at 2 units to either side.
                // For slot 5 they run at x = 498, 500 and 502.
                names.push_back(std::string(side < 0 ? "weecam_left_" : side ? "weecam_right_" : "weecam_mid_") + r.ext);
                pts.emplace_back();
                for (int k = 0; k <= 10; k++)
                    pts.back().push_back({100.0f * (float)r.slot + 2.0f * (float)side, 0.0f, (float)k});
                kagspline_s k{};
                // Eleven points, k from 0 to 10, bound the ten segments.
                k.len = 11;
                k.ptsize = (int16_t)sizeof(kavec_s);
                k.name = names.back().data();
                k.pts = (char *)pts.back().data();
                spl.push_back(k);
            }
        // Taken after the last push_back, since a growing vector moves its elements and would
        // leave the scene with an old pointer.
        scene.numsplines = (int32_t)spl.size();
        scene.splines = spl.data();
        // The scene has to be in place before InitRails runs, which builds the rails from it.
        world_scene[0] = &scene;
        InitRails();
    }
    ~rails_s()
    {
        // The scene pointer is cleared first and the rails rebuilt without it, so they don't go on
        // using the splines that are destroyed with this object.
        world_scene[0] = nullptr;
        InitRails();
    }
    // Turns a rail position into a point in the world: {0, 3, 0.9} gives (0.5, 1, 3.9), half a
    // unit beside the mid line and one above it. A rail below 0 gives a point away from all the
    // rails.
    static kavec_s at(const rpos_s &r)
    {
        if (r.rail < 0)
            return {-50.0f, 0.0f, -50.0f};
        return {100.0f * (float)r.rail + 0.5f, 1.0f, (float)r.seg + r.frac};
    }
};
// The hit test that answers 1 ("HitCreatures", "HitCrates", "HitItems").
std::string s_hit;

// Called by the faked world with the name of the call made. When the name is the chosen one, the
// answer is set to 1, which the code under test takes as a hit.
void hook(const char *name, int, int)
{
    std::string n = name;
    if (n == s_hit) {
        world_answer = 1;
    }
}

// Puts the frame rate back on destruction, so a test may change om_hz freely, even one that leaves
// early on a failed assertion.
struct rate_guard_s {
    int saved = om_hz;
    ~rate_guard_s() { om_hz = saved; }
};

class Fruit : public ::testing::Test {
protected:
    rate_guard_s rate;
    SDL_LogOutputFunction old_out = nullptr;
    void *old_data = nullptr;

    void SetUp() override
    {
        KaTrigInit();
        om_test_services_doubles();
        omtest::memdisc_install("fruit.grb");
        om_stub_set_continue(true);
        // With no terrain loaded, fruit find no ground for their shadows and fired fruit keep
        // their full two seconds.
        noterraininit();
        om_hz = 60;
        // Static, because LDATA goes on pointing at it after SetUp returns; it is cleared again
        // for each test.
        static ldata_s row;
        row = ldata_s{};
        row.flags = LDATA_FRUITFILE;
        row.far_clip = 100;
        LDATA = &row;
        SDL_strlcpy(LevelFileName, "levels\\t\\fruit", sizeof LevelFileName);
        // The disc starts without the file, so a test that wants placed fruit has to call file()
        // before InitGrobo.
        omtest::memdisc.present = false;
        omtest::memdisc.opens = 0;
        s_hit.clear();
        world_calls.clear();
        world_hook = hook;
        s_warnings.clear();
        // The old output is fetched before the new one is set, so TearDown can restore it.
        SDL_GetLogOutputFunction(&old_out, &old_data);
        SDL_SetLogOutputFunction(capture, nullptr);
        SDL_SetLogPriority(OM_LOG_GAME, SDL_LOG_PRIORITY_WARN);
        for (rail_s &r : Rail)
            r.type = 255;
        // A rail of -1 means no checkpoint has been reached.
        cp_iRAIL = cp_iALONG = -1;
        cp_fALONG = 0.0f;
        Bonus = 0;
        TimeTrial = 0;
        sw_hack = 0;
        plr_grobos.value = plr_bonus_grobos.value = 0;
        mg_grobotot = 0;
        i_newgrobo = i_screengrobo = 0;
        i_tempgrobo = 0;
    }
    void TearDown() override
    {
        SDL_SetLogOutputFunction(old_out, old_data);
        // An empty function takes the hook's place, so that calls made after this test no longer
        // look at s_hit.
        world_hook = [](const char *, int, int) {};
    }

    void file(const std::vector<uint8_t> &bytes)
    {
        omtest::memdisc.bytes = bytes;
        omtest::memdisc.present = true;
    }

    // Counts exact matches of the recorded text, arguments included: "GameSfx 42" doesn't count
    // "GameSfx 4".
    int count(const char *call)
    {
        return (int)std::count(world_calls.begin(), world_calls.end(), std::string(call));
    }
};

// ---------------------------------------------------------------- the placement file

TEST_F(Fruit, ThePlacementFileGivesAtMostTheFruitItHoldsAndNeverMoreThan256)
{
    struct row_s {
        const char *what;
        std::vector<uint8_t> bytes;
        uint16_t flags;
        // The number placed is the smallest of the count, the fruit the file really holds and 256,
        // and never below 0. A warning comes where the file holds less than it claims; the
        // two-byte file, too short for a count, gives none.
        int placed;
        bool warns;
    } rows[] = {
        {"three", placement(3, 3), LDATA_FRUITFILE, 3, false},
        {"count 300", placement(300, 300), LDATA_FRUITFILE, 256, false},
        {"count -5", placement(-5, 2), LDATA_FRUITFILE, 0, false},
        {"count 0", placement(0, 0), LDATA_FRUITFILE, 0, false},
        // A count the file does not back: no fruit from bytes past its end.
        {"count 10, two held", placement(10, 2), LDATA_FRUITFILE, 2, true},
        {"shorter than the count", {1, 0}, LDATA_FRUITFILE, 0, false},
        {"level without the flag", placement(3, 3), 0, 0, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        s_warnings.clear();
        file(r.bytes);
        // LDATA is a pointer to const, but the row behind it is the fixture's own writable one, so
        // the cast is valid.
        const_cast<ldata_s *>(LDATA)->flags = r.flags;
        omtest::memdisc.opens = 0;
        InitGrobo();
        EXPECT_EQ(GROBOCOUNT, r.placed) << omtest::memdisc.opens;
        EXPECT_EQ(!s_warnings.empty(), r.warns);
        for (int i = 0; i < r.placed; i++) {
            EXPECT_EQ(Grobo[i].from.x, (float)i);
            EXPECT_EQ(Grobo[i].from.y, 1.0f + (float)i);
            EXPECT_EQ(Grobo[i].cur.z, -(float)i);
            EXPECT_EQ(Grobo[i].state, GROBO_PRESENT);
        }
        // The loop runs over all the slots, the temporary ones too, so fruit left from the row
        // before must be gone after InitGrobo.
        for (int i = r.placed; i < GROBO_SLOTS; i++)
            ASSERT_EQ(Grobo[i].state, GROBO_GONE) << i;
    }
    // A level that asks for its fruit file when the disc has none gets no fruit.
    omtest::memdisc.present = false;
    const_cast<ldata_s *>(LDATA)->flags = LDATA_FRUITFILE;
    InitGrobo();
    EXPECT_EQ(GROBOCOUNT, 0);
}

// The borrowed chase storage is the file's whole room: a bigger file is
// refused with a warning and nothing is written into the storage.
TEST_F(Fruit, APlacementFileLargerThanItsBufferIsRefusedUnread)
{
    // One entry more than sizeof Chase / 12, so that the file is larger than the storage even
    // before its four count bytes.
    int entries = (int)(sizeof Chase / 12) + 1;
    file(placement(entries, entries));
    // A fill pattern that makes a write into the storage visible: the check below wants each byte
    // still 0xA5.
    memset(Chase, 0xA5, sizeof Chase);
    InitGrobo();
    EXPECT_EQ(GROBOCOUNT, 0);
    ASSERT_EQ(s_warnings.size(), 1u);
    EXPECT_NE(s_warnings[0].find("fruit.grb"), std::string::npos) << s_warnings[0];
    const uint8_t *c = (const uint8_t *)Chase;
    EXPECT_TRUE(std::all_of(c, c + sizeof Chase, [](uint8_t b) { return b == 0xA5; }));

    // One that just fits is read.
    int fits = (int)((sizeof Chase - 4) / 12);
    // Here the four count bytes are taken off first, so the file ends within the storage. It holds
    // more than 256 fruit, so the count stops at that limit.
    file(placement(fits, fits));
    s_warnings.clear();
    InitGrobo();
    EXPECT_EQ(GROBOCOUNT, 256);
    EXPECT_TRUE(s_warnings.empty());
}

// ---------------------------------------------------------------- restart at a checkpoint

TEST_F(Fruit, ARestartKeepsFruitBehindTheCheckpointCollectedAndBringsBackTheRest)
{
    // Declared outside the loop, because the rails point into this object and each row's reset
    // searches them.
    rails_s rails;
    struct row_s {
        const char *what;
        rpos_s at;
        int cp_rail, cp_seg;
        float cp_frac;
        int bonus;
        bool gem_open;
        // was is the state the fruit is given before the reset and after the one expected from it.
        // The flying rows show that a fruit caught in mid-flight is settled as gone or present by
        // the same rules, except on a gem path that has been reached.
        int was, after;
    } rows[] = {
        {"behind, earlier segment", {0, 3, 0.9f}, 0, 5, 0.5f, 0, false, GROBO_GONE, GROBO_GONE},
        {"behind, same segment", {0, 5, 0.4f}, 0, 5, 0.5f, 0, false, GROBO_GONE, GROBO_GONE},
        {"at the checkpoint", {0, 5, 0.5f}, 0, 5, 0.5f, 0, false, GROBO_GONE, GROBO_GONE},
        {"just ahead", {0, 5, 0.6f}, 0, 5, 0.5f, 0, false, GROBO_GONE, GROBO_PRESENT},
        {"a later rail", {1, 0, 0.0f}, 0, 5, 0.5f, 0, false, GROBO_GONE, GROBO_PRESENT},
        {"an earlier rail", {0, 9, 0.0f}, 1, 0, 0.0f, 0, false, GROBO_GONE, GROBO_GONE},
        {"behind but still present", {0, 1, 0.0f}, 0, 5, 0.5f, 0, false, GROBO_PRESENT, GROBO_PRESENT},
        {"mid-flight behind", {0, 1, 0.0f}, 0, 5, 0.5f, 0, false, GROBO_FLYING, GROBO_GONE},
        {"no checkpoint", {0, 1, 0.0f}, -1, -1, 0.0f, 0, false, GROBO_GONE, GROBO_PRESENT},
        {"on no rail", {-1, -1, 0.0f}, 0, 5, 0.5f, 0, false, GROBO_GONE, GROBO_PRESENT},
        {"bonus rail after the bonus round", {5, 0, 0.0f}, -1, -1, 0.0f, 4, false, GROBO_GONE, GROBO_GONE},
        {"bonus rail otherwise", {5, 0, 0.0f}, 0, 5, 0.5f, 0, false, GROBO_GONE, GROBO_PRESENT},
        {"gem path not reached", {7, 0, 0.0f}, 0, 5, 0.5f, 0, false, GROBO_GONE, GROBO_PRESENT},
        {"gem path reached", {7, 0, 0.0f}, 0, 5, 0.5f, 0, true, GROBO_GONE, GROBO_GONE},
        // Once the gem path is reached its fruit are left as they are.
        {"gem path reached, lying", {7, 0, 0.0f}, 0, 5, 0.5f, 0, true, GROBO_PRESENT, GROBO_PRESENT},
        {"gem path reached, mid-flight", {7, 0, 0.0f}, 0, 5, 0.5f, 0, true, GROBO_FLYING, GROBO_FLYING},
        {"gem path not reached, mid-flight", {7, 0, 0.0f}, 0, 5, 0.5f, 0, false, GROBO_FLYING, GROBO_PRESENT},
    };
    file(placement(1, 1));
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        InitGrobo();
        ASSERT_EQ(GROBOCOUNT, 1);
        // A crate drops a fruit and the placed one was collected (or not).
        Grobo[GROBO_PLACED + 3].state = GROBO_PRESENT;
        // The states are set by hand after InitGrobo, which would otherwise leave the fruit
        // present.
        Grobo[0].state = (uint8_t)r.was;
        cp_iRAIL = r.cp_rail;
        cp_iALONG = r.cp_seg;
        cp_fALONG = r.cp_frac;
        Bonus = r.bonus;
        // The gem path's entry on rail 0, segment 2: reached from a checkpoint at or past it.
        gempath_RPos.iRAIL = r.gem_open ? 0 : -1;
        // The entry at segment 2 lies behind the rows' checkpoint at segment 5, so the path counts
        // as reached. With -1 there is no entry to reach.
        gempath_RPos.iALONG = r.gem_open ? 2 : -1;
        // The file's own position is replaced by one on the wanted rail. The reset works the rail
        // position out from it, as the check of iRAIL shows.
        Grobo[0].from = rails_s::at(r.at);
        // At the checkpoint means at the fraction the fruit's own search finds.
        if (r.at.rail == r.cp_rail && r.at.seg == r.cp_seg && r.at.frac == r.cp_frac) {
            // The search may find a fraction a rounding step away from the 0.5 of the row. Taking
            // the checkpoint's fraction from the same search makes the two exactly equal, which is
            // the edge this row is about.
            GetALONG(&Grobo[0].from, nullptr, -1, -1);
            cp_fALONG = temp_fALONG;
        }
        ResetGrobo();
        EXPECT_EQ(Grobo[0].state, r.after);
        EXPECT_EQ(Grobo[0].iRAIL, r.at.rail);
        // A fruit dropped by a crate is temporary and goes in each row, whatever the checkpoint
        // says.
        EXPECT_EQ(Grobo[GROBO_PLACED + 3].state, GROBO_GONE);
    }
}

// ---------------------------------------------------------------- hops and flights

TEST_F(Fruit, ADroppedFruitHopsOneUnitHighAndSettlesAfterThreeQuarterSeconds)
{
    // Run at both rates, since the hop is timed in seconds: 45 ticks at 60 Hz and about 37.5 at 50
    // Hz.
    for (int hz : {60, 50}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        InitGrobo();
        grobo_s &g = Grobo[GROBO_PLACED];
        g.from = {0, 0, 0};
        g.rest = {2, 0, 0};
        g.cur = g.from;
        g.time = 0;
        g.state = GROBO_APPEARING;
        float peak = 0.0f, peak_x = 0.0f;
        int ticks = 0;
        // The limit of 100 ticks keeps a fruit that never settles from hanging the test.
        while (g.state == GROBO_APPEARING && ticks < 100) {
            UpdateGrobo();
            ticks++;
            if (g.cur.y > peak) {
                peak = g.cur.y;
                peak_x = g.cur.x;
            }
        }
        EXPECT_NEAR(peak, 1.0f, 0.01f);
        // The fruit covers 2 units in the hop, about 0.053 a tick at 50 Hz, so the highest tick
        // may lie that far from the middle.
        EXPECT_NEAR(peak_x, 1.0f, 0.06f); // halfway, within a tick
        EXPECT_NEAR(ticks, hz * 3 / 4, 1);
        EXPECT_EQ(g.state, GROBO_PRESENT);
        // Compared exactly: a settled fruit has to stand on its resting place and not on the last
        // point of the arc.
        EXPECT_EQ(g.cur.x, 2.0f);
        EXPECT_EQ(g.cur.y, 0.0f);
    }
}

TEST_F(Fruit, CrateFruitHopOutToRestAroundTheCrateOnItsRailPosition)
{
    // A crate on rail 2, segment 7, fraction 0.5.
    cratecube_s crate{};
    // Values unlike the -1 and 0 of a fruit without a crate, so the copy can be seen.
    crate.iRAIL = 2;
    crate.iALONG = 7;
    crate.fALONG = 0.5f;
    struct row_s {
        const char *what;
        int count;
        bool trial, from_crate;
        int dropped;
    } rows[] = {
        {"one fruit rests where it drops", 1, false, true, 1},
        {"several scatter around the crate", 5, false, true, 5},
        {"none in a time trial", 3, true, true, 0},
        {"none for a count of 0", 0, false, true, 0},
        {"dropped without a crate: on no rail", 2, false, false, 2},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        InitGrobo();
        i_tempgrobo = 0;
        // The flag is raised for the drop alone, so the checks after it run as in normal play.
        TimeTrial = r.trial;
        AddTempGrobo(r.from_crate ? &crate : nullptr, r.count, 3.0f, 1.0f, -2.0f);
        TimeTrial = 0;
        EXPECT_EQ(i_tempgrobo, r.dropped);
        for (int i = 0; i < GROBO_TEMPS; i++) {
            const grobo_s &g = Grobo[GROBO_PLACED + i];
            if (i >= r.dropped) {
                EXPECT_EQ(g.state, GROBO_GONE) << i;
                continue;
            }
            EXPECT_EQ(g.state, GROBO_APPEARING) << i;
            EXPECT_EQ(g.time, 0.0f);
            EXPECT_EQ(g.cur.x, 3.0f);
            EXPECT_EQ(g.cur.y, 1.0f);
            EXPECT_EQ(g.rest.y, 1.0f);
            // The crate stands at z = -2, so adding 2 gives the offset from it.
            float dx = g.rest.x - 3.0f, dz = g.rest.z + 2.0f;
            if (r.count == 1) {
                EXPECT_EQ(dx, 0.0f);
                EXPECT_EQ(dz, 0.0f);
            } else {
                // Scattered fruit rest within a quarter unit of the crate; the small term allows
                // for rounding.
                EXPECT_LE(dx * dx + dz * dz, 0.25f * 0.25f + 1e-6f);
            }
            EXPECT_EQ(g.shadow_y, 2000000.0f) << "no ground below its resting place";
            EXPECT_EQ(g.surface, 255);
            EXPECT_EQ(g.iRAIL, r.from_crate ? 2 : -1);
            EXPECT_EQ(g.iALONG, r.from_crate ? 7 : -1);
            EXPECT_EQ(g.fALONG, r.from_crate ? 0.5f : 0.0f);
        }
    }
    // Scattered all round, not along one line through the crate.
    InitGrobo();
    i_tempgrobo = 0;
    AddTempGrobo(&crate, 8, 0.0f, 0.0f, 0.0f);
    int off_diagonal = 0;
    for (int i = 0; i < 8; i++) {
        const grobo_s &g = Grobo[GROBO_PLACED + i];
        // Dropped at the origin, a fruit's resting place is its offset. A fruit counts when it
        // lies on neither diagonal, x = z or x = -z, and one such fruit is enough to rule out a
        // scatter along those lines.
        off_diagonal += fabsf(g.rest.x - g.rest.z) > 1e-4f && fabsf(g.rest.x + g.rest.z) > 1e-4f;
    }
    EXPECT_GT(off_diagonal, 0);
    // The ring of 64: the 65th fruit takes the first one's slot.
    InitGrobo();
    i_tempgrobo = 0;
    // After 64 drops the ring index is back at 0, so the next fruit goes into the first temporary
    // slot and leaves the index at 1.
    AddTempGrobo(&crate, 64, 0.0f, 0.0f, 0.0f);
    AddTempGrobo(&crate, 1, 9.0f, 0.0f, 0.0f);
    EXPECT_EQ(Grobo[GROBO_PLACED].rest.x, 9.0f);
    EXPECT_EQ(i_tempgrobo, 1);
}

TEST_F(Fruit, AFlyingFruitBurstsOnWhatItHitsOrAtTheEndOfItsFlight)
{
    struct row_s {
        const char *what;
        int kind;
        const char *hit; // the crate test that answers 1, a body in the way ("creature", "item"), "" none
        // The lists show the order of the tests: a creature stops the fruit before the crates are
        // asked, an item after them. On the tick a flight simply runs out, neither is asked. The 1
        // or 0 after HitCrates parts shot fruit from knocked-away ones.
        std::vector<std::string> calls; // the hit tests and sounds of the tick it bursts on
        bool kaboom;
    } rows[] = {
        {"fired, into a crate", 1, "HitCrates", {"HitCrates 1", "GameSfx 4"}, false},
        {"fired, into a creature", 1, "creature", {"GameSfx 4"}, false},
        {"knocked away, into an item", 0, "item", {"HitCrates 0"}, false},
        {"walker's, into a crate", 2, "HitCrates", {"HitCrates 1", "GameSfx 49"}, true},
        {"walker's, into nothing", 2, "", {"GameSfx 49"}, true},
        {"fired, into nothing", 1, "", {"GameSfx 4"}, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        InitGrobo();
        ResetKabooms();
        grobo_s &g = Grobo[GROBO_PLACED + 1];
        g.cur = {0, 0, 0};
        g.vel = {0.01f, 0, 0};
        g.time = 0;
        // Half a second is 30 ticks at 60 Hz, so a burst on the first tick can't be mistaken for
        // the end of the flight.
        g.duration = 0.5f;
        g.kind = (uint8_t)r.kind;
        g.state = GROBO_FLYING;
        s_hit = r.hit;
        // A creature or an item where the fruit flies, met on its first step.
        static creature_s in_way;
        // Cleared for each row, as the static object would otherwise keep the hit marks of the row
        // before.
        in_way = creature_s{};
        in_way.used = in_way.on = 1;
        ClearGameObjects();
        bool body = !strcmp(r.hit, "creature") || !strcmp(r.hit, "item");
        if (body) {
            AddGameObject(&in_way.obj, &in_way);
            in_way.obj.flags = !strcmp(r.hit, "creature") ? OBJ_CREATURE : OBJ_ITEM;
            in_way.obj.character = 60; // an item that gives nothing
            // The body encloses the origin, where the fruit starts, so the first step of 0.01
            // already touches it.
            in_way.obj.radius = 0.3f;
            in_way.obj.objbot = -1.0f;
            in_way.obj.objtop = 1.0f;
        }
        CountGameObjects();
        // With the player at the origin, the length of the fruit's position is the burst's
        // distance from the player.
        player->obj.pos = {0, 0, 0};
        GameCam.judder = 0.0f;
        int ticks = 0;
        while (g.state == GROBO_FLYING && ticks < 100) {
            // Emptied on each tick, so that what remains after the loop is the tick of the burst
            // alone.
            world_calls.clear();
            UpdateGrobo();
            ticks++;
        }
        EXPECT_EQ(g.state, GROBO_GONE);
        if (*r.hit)
            EXPECT_EQ(ticks, 1);
        else
            EXPECT_NEAR(ticks, 30, 1); // half a second
        EXPECT_EQ(world_calls, r.calls);
        if (body) {
            // The two bodies record the hit differently: the creature's tickflag becomes 2, the
            // item's dead becomes 1.
            EXPECT_EQ(!strcmp(r.hit, "creature") ? in_way.tickflag : in_way.obj.dead, !strcmp(r.hit, "creature") ? 2 : 1)
                << "tagged as hit by fruit, or picked up";
        }
        // The list still refers to in_way, so it is emptied before the next row clears and reuses
        // that object.
        ClearGameObjects();
        CountGameObjects();
        // The walker's burst leaves a fruit explosion where it burst.
        EXPECT_EQ(Kaboom[0].type == KABOOM_FRUIT && Kaboom[0].time < Kaboom[0].duration, r.kaboom);
        if (r.kaboom)
            EXPECT_NEAR(Kaboom[0].pos.x, g.cur.x, 1e-5f);
        // Its shake fades with the burst's distance from the player.
        float d = sqrtf(g.cur.x * g.cur.x + g.cur.y * g.cur.y + g.cur.z * g.cur.z);
        // The shake falls from 0.3 at the player to 0 at ten units: a burst 0.01 away gives 0.3 *
        // 9.99 / 10, or 0.2997. Kinds other than the walker's give none.
        EXPECT_NEAR(GameCam.judder, r.kaboom ? 0.3f * (10.0f - d) / 10.0f : 0.0f, 1e-5f);
    }
}

// A fired fruit bursts the fruit it flies through; a knocked-away one passes.
TEST_F(Fruit, OnlyFiredFruitBurstOtherFruit)
{
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        InitGrobo();
        grobo_s &lying = Grobo[GROBO_PLACED + 5];
        lying.cur = {0.5f, 0, 0};
        lying.state = GROBO_PRESENT;
        grobo_s &g = Grobo[GROBO_PLACED + 1];
        // One step takes the fruit to 0.46, 0.04 from the lying one, so both kinds pass close
        // enough to touch and the kind alone decides.
        g.cur = {0.45f, 0, 0};
        g.vel = {0.01f, 0, 0};
        g.time = 0;
        g.duration = 2.0f;
        g.kind = (uint8_t)kind;
        g.state = GROBO_FLYING;
        UpdateGrobo();
        EXPECT_EQ(g.state, kind ? GROBO_GONE : GROBO_FLYING);
        EXPECT_EQ(lying.state, kind ? GROBO_GONE : GROBO_PRESENT);
    }
}

// The walker's fruit hit with twice the height band of the player's but the
// same reach sideways.
TEST_F(Fruit, AWalkersFruitReachesTwiceAsHighButNoWider)
{
    struct row_s {
        const char *what;
        int kind;
        kavec_s lying; // from the flying fruit's place after its first step
        bool burst;
    } rows[] = {
        {"fired, a fruit 0.25 above", 1, {0, 0.25f, 0}, false},
        {"walker's, a fruit 0.25 above", 2, {0, 0.25f, 0}, true},
        {"walker's, a fruit 0.21 aside", 2, {0.21f, 0, 0}, false},
        {"fired, a fruit 0.15 aside", 1, {0.15f, 0, 0}, true},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        InitGrobo();
        grobo_s &g = Grobo[GROBO_PLACED + 1];
        g.cur = {0, 0, 0};
        g.vel = {0.01f, 0, 0};
        g.time = 0;
        g.duration = 2.0f;
        g.kind = (uint8_t)r.kind;
        g.state = GROBO_FLYING;
        grobo_s &other = Grobo[GROBO_PLACED + 5];
        // The 0.01 is the fruit's first step. Adding it makes the row's offset the true gap when
        // the hit is tested, so 0.21 aside stays just out of reach.
        other.cur = {0.01f + r.lying.x, r.lying.y, r.lying.z};
        other.state = GROBO_PRESENT;
        UpdateGrobo();
        EXPECT_EQ(other.state, r.burst ? GROBO_GONE : GROBO_PRESENT);
    }
}

TEST_F(Fruit, AColliderBurstsOrKnocksAwayTheFirstFruitItTouches)
{
    // A collider of scale 1, radius 0.2 and a band from 0 to 1 above its base.
    obj_s body{};
    body.pos = {0, 0, 0};
    body.scale = 1.0f;
    body.radius = 0.2f;
    body.objbot = 0.0f;
    body.objtop = 1.0f;
    struct row_s {
        const char *what;
        // The positions close in on the edges. With a collider radius of 0.2, 0.25 aside touches
        // and 0.31 doesn't; with a band from 0 to 1, 1.09 touches and -0.11 doesn't. That fits a
        // fruit reaching 0.1 to each side.
        kavec_s at;
        int state, destroy, trial;
        int hit, after;
    } rows[] = {
        {"touching, destroyed", {0.25f, 0.5f, 0}, GROBO_PRESENT, 1, 0, 1, GROBO_GONE},
        {"touching, knocked", {0.25f, 0.5f, 0}, GROBO_PRESENT, 0, 0, 1, GROBO_FLYING},
        {"hopping, knocked", {0.25f, 0.5f, 0}, GROBO_APPEARING, 0, 0, 1, GROBO_FLYING},
        {"just out of reach", {0.31f, 0.5f, 0}, GROBO_PRESENT, 1, 0, 0, GROBO_PRESENT},
        {"just below the band", {0, -0.11f, 0}, GROBO_PRESENT, 1, 0, 0, GROBO_PRESENT},
        {"grazing the band's top", {0, 1.09f, 0}, GROBO_PRESENT, 1, 0, 1, GROBO_GONE},
        {"already flying", {0, 0.5f, 0}, GROBO_FLYING, 1, 0, 0, GROBO_FLYING},
        {"during a time trial", {0, 0.5f, 0}, GROBO_PRESENT, 1, 1, 0, GROBO_PRESENT},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        InitGrobo();
        grobo_s &g = Grobo[GROBO_PLACED + 9];
        g.cur = r.at;
        g.state = (uint8_t)r.state;
        TimeTrial = r.trial;
        world_calls.clear();
        EXPECT_EQ(HitGrobo__retail(&body, r.destroy), r.hit);
        EXPECT_EQ(g.state, r.after);
        // A destroyed fruit is simply gone, so the flight is checked for the knocked ones alone.
        if (r.hit && !r.destroy) {
            EXPECT_EQ(g.duration, 2.0f);
            EXPECT_EQ(g.kind, 0);
            // The speed is 1/6 unit a tick, ten units a second at 60 Hz. The test fixes the length
            // and the upward sense of the velocity and leaves the heading open.
            EXPECT_NEAR(g.vel.x * g.vel.x + g.vel.y * g.vel.y + g.vel.z * g.vel.z, 1.0f / 36.0f, 1e-5f);
            EXPECT_GT(g.vel.y, 0.0f); // upward
            EXPECT_EQ(count("GameSfx 42"), 1);
        }
    }
}

// ---------------------------------------------------------------- to the counter

TEST_F(Fruit, CollectedFruitReachTheirCounterOneByOneOnTheSteppedClock)
{
    struct row_s {
        const char *what;
        int hz, count, bonus, minigame;
        // The ticks are totals since the collection and not steps. For three at 60 Hz the first is
        // counted between ticks 12 and 20, the second between 26 and 32 and the third between 32
        // and 44; the entry at 300 shows that nothing is counted afterwards.
        std::vector<std::pair<int, int>> after; // (ticks run, fruit counted)
    } rows[] = {
        // Released every 12 ticks, each arriving a quarter second later.
        {"three at 60 Hz", 60, 3, 0, 0, {{12, 0}, {20, 1}, {26, 1}, {32, 2}, {44, 3}, {300, 3}}},
        // Every 10 ticks at 50 Hz, the same quarter second.
        {"two at 50 Hz", 50, 2, 0, 0, {{11, 0}, {16, 1}, {22, 1}, {26, 2}, {300, 2}}},
        {"count 0 queues one", 60, 0, 0, 0, {{12, 0}, {20, 1}, {300, 1}}},
        {"bonus round", 60, 2, 2, 0, {{20, 1}, {300, 2}}},
        {"minigame", 60, 2, 0, 1, {{20, 1}, {300, 2}}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        om_hz = r.hz;
        InitGrobo();
        plr_grobos.value = plr_bonus_grobos.value = 0;
        mg_grobotot = 0;
        Bonus = r.bonus;
        // Cleared first, so that the value found at the end was set by the fruit of this row.
        force_panel_grobo_update = 0;
        AddScreenGrobo(1, 2, 3, r.count);
        int ticks = 0;
        for (const auto &[until, want] : r.after) {
            for (; ticks < until; ticks++) {
                // Set again before each tick, so that the flag is up on whichever tick a fruit
                // arrives.
                sw_hack = r.minigame;
                UpdateScreenGrobos();
            }
            SCOPED_TRACE(ticks);
            int counted = r.minigame ? mg_grobotot : r.bonus ? plr_bonus_grobos.value : plr_grobos.value;
            EXPECT_EQ(counted, want);
            // The sum of the three counters must match too, so a fruit counted twice, or in a
            // wrong counter, fails.
            EXPECT_EQ(plr_grobos.value + plr_bonus_grobos.value + mg_grobotot, want);
        }
        // A fruit counted outside the bonus round keeps the panel refreshed for one second's worth
        // of ticks, 60 or 50; the bonus round leaves the value alone.
        EXPECT_EQ(force_panel_grobo_update, r.bonus ? 0 : r.hz);
        if (r.minigame) {
            // The recorded calls aren't cleared between rows, so two sounds in all also means that
            // the rows before the minigame made none.
            EXPECT_EQ(count("GameSfx 25"), 2);
        }
    }
}

TEST_F(Fruit, ACollectionCountsForTheBonusOrTheMinigameWhenQueued)
{
    const struct {
        const char *what;
        int bonus, minigame;
        bool counted_apart;
    } rows[] = {
        {"in play", 0, 0, false},
        {"in the bonus round", 2, 0, true},
        {"for the minigame, which asks once", 0, 1, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        InitGrobo();
        Bonus = r.bonus;
        sw_hack = r.minigame;
        // AddScreenGrobo moves the queue index on, so the slot it is about to fill is noted first.
        const int at = i_newgrobo;
        AddScreenGrobo(0, 0, 0, 1);
        // The round ends before the check: the mark must have been taken when the fruit was
        // queued, and the fruit keeps it however the round goes on.
        Bonus = 0;
        EXPECT_EQ(NewGrobo[at].bonus != 0, r.counted_apart);
        // Queuing uses the minigame's request up, so the second collection is an ordinary one.
        EXPECT_EQ(sw_hack, 0);
        AddScreenGrobo(0, 0, 0, 1);
        // The queue is a ring, so the slot after the last one is the first.
        EXPECT_EQ(NewGrobo[(at + 1) % GROBO_QUEUE].bonus, 0) << "the next one counts as usual";
    }
}

TEST_F(Fruit, ARestartDropsFruitOnTheirWayAndA33rdCollectionOverwritesTheOldest)
{
    InitGrobo();
    for (int i = 0; i < 33; i++)
        AddScreenGrobo(0, 0, 0, 1);
    // Sixty ticks are enough for all of them, since separate collections run side by side; the
    // wait of 12 ticks applies between the fruit of one collection.
    for (int i = 0; i < 60; i++)
        UpdateScreenGrobos();
    EXPECT_EQ(plr_grobos.value, 32);

    plr_grobos.value = 0;
    AddScreenGrobo(0, 0, 0, 5);
    // Stopped after 14 ticks, short of the quarter second the first fruit needs, so the reset
    // meets fruit on their way as well as fruit still waiting. None of the five may be counted in
    // the 120 ticks that follow.
    for (int i = 0; i < 14; i++)
        UpdateScreenGrobos();
    ResetGrobo();
    for (int i = 0; i < 120; i++)
        UpdateScreenGrobos();
    EXPECT_EQ(plr_grobos.value, 0);
}

// ---------------------------------------------------------------- drawing

// A camera at the origin looking along +z, with the fruit model bound to an
// empty scene: the blob shadows queued show what each fruit drew.
struct draw_scene_s {
    kagscn_s scene{};
    kainstance_s instance{};
    kaspecial_s special{};
    // Copied before the constructor body and the test change the settings, and put back by the
    // destructor.
    om_wide_s saved = om_wide;
    draw_scene_s()
    {
        om_test_camera();
        instance.gobj = -1;
        special.instance = &instance;
        // The scene and the special belong to this object, so the destructor clears the table
        // entry before they go away.
        ObjTab[0].obj.scene = &scene;
        ObjTab[0].obj.special = &special;
        memset(&GameCam, 0, sizeof GameCam);
    }
    ~draw_scene_s()
    {
        ObjTab[0].obj = kahspecial_s{};
        om_wide = saved;
    }
};

TEST_F(Fruit, FruitDrawWithinTheirRangeWidenedByTheDrawDistanceAndFadeTheirShadows)
{
    draw_scene_s view;
    struct row_s {
        const char *what;
        float z, draw_scale;
        int state;
        float time;
        uint8_t surface;
        // A full shadow is 127. Halfway through the 0.75 second hop it is 63, half of that cut to
        // a whole number. In a flight of 2 seconds, 0.3 is 0.15 of the way and keeps the shadow,
        // while 0.5 is a quarter and has lost it.
        int alpha; // -1 no shadow queued
        // near goes by the range without the widening: at 40 units with doubled distance the fruit
        // still queues its shadow, but near is 0.
        int near;
    } rows[] = {
        {"lying near", 10, 1.0f, GROBO_PRESENT, 0, 6, 127, 1},
        {"past the range", 30, 1.0f, GROBO_PRESENT, 0, 6, -1, 0},
        // Squared distances are compared: double the draw distance reaches 50.
        {"past the range, distance doubled", 40, 2.0f, GROBO_PRESENT, 0, 6, 127, 0},
        {"past double the range", 55, 2.0f, GROBO_PRESENT, 0, 6, -1, 0},
        {"halfway through its hop", 10, 1.0f, GROBO_APPEARING, 0.375f, 6, 63, 1},
        {"early in a flight", 10, 1.0f, GROBO_FLYING, 0.3f, 6, 127, 1},
        {"past a fifth of its flight", 10, 1.0f, GROBO_FLYING, 0.5f, 6, -1, 1},
        {"on ground that takes no shadows", 10, 1.0f, GROBO_PRESENT, 0, 3, -1, 1},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        InitGrobo();
        om_wide.draw_scale = r.draw_scale;
        // The two fields are set together, as the second must be the square of the first: a scale
        // of 2 goes with 4.
        om_wide.draw_scale_sq = r.draw_scale * r.draw_scale;
        grobo_s &g = Grobo[GROBO_PLACED + 2];
        g.cur = g.rest = {0, 0, r.z};
        // Ground half a unit below the fruit, so that the shadow has somewhere to fall and the
        // surface and the time decide whether it does.
        g.shadow_y = -0.5f;
        g.surface = r.surface;
        g.state = (uint8_t)r.state;
        g.time = r.time;
        g.duration = 2.0f;
        g.kind = 1;
        // Emptied before drawing, so that entry 0 of the shadow list is this fruit's.
        KaRndrShadowCnt = 0;
        DrawGrobo();
        ASSERT_EQ(KaRndrShadowCnt, r.alpha < 0 ? 0 : 1);
        if (r.alpha >= 0)
            EXPECT_EQ(KaRndrShadPolDat[0].alpha, r.alpha);
        EXPECT_EQ(g.near, r.near);
    }
    // Drops the shadow the last rows may have queued, so it isn't left for a later draw.
    KaRndrShadowCnt = 0;
}

// ---------------------------------------------------------------- fired and wiped

TEST_F(Fruit, AFiredFruitLeavesAtLaunchSpeedAsTheKindItWasFiredAs)
{
    struct row_s {
        const char *what;
        // given is the kind passed in, and kind and grow are what the fruit must then hold: 3 is
        // stored as kind 2 with grow 2, while 0 and 1 are kept as they are with grow 1.
        int hz, given, kind, grow;
        bool trial;
    } rows[] = {
        {"the player's shot", 60, 1, 1, 1, false},
        {"the player's shot at 50 Hz", 50, 1, 1, 1, false},
        // The walker's: doubled, exploding, hidden as it leaves.
        {"the walker's shot", 60, 3, 2, 2, false},
        {"knocked off as kind 0", 50, 0, 0, 1, false},
        {"fired during a time trial", 60, 1, 1, 1, true},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        om_hz = r.hz;
        InitGrobo();
        // Starting at 5 shows that the fruit takes the slot of the ring index and moves it on to
        // 6.
        i_tempgrobo = 5;
        // Unlike the fruit of a crate, a fired fruit is made during a time trial too.
        TimeTrial = r.trial;
        // The direction has length 1, 0.36 + 0.64, so the velocity is the direction times the
        // launch speed.
        kavec_s at = {1, 2, 3}, dir = {0.6f, 0, -0.8f};
        AddFlyingGrobo(&at, &dir, r.given);
        TimeTrial = 0;
        const grobo_s &g = Grobo[GROBO_PLACED + 5];
        EXPECT_EQ(i_tempgrobo, 6);
        EXPECT_EQ(g.state, GROBO_FLYING);
        EXPECT_EQ(g.kind, r.kind);
        EXPECT_EQ(g.grow, r.grow);
        EXPECT_EQ(g.time, 0.0f);
        EXPECT_EQ(g.duration, 2.0f) << "no terrain in the way";
        // Ten units a second at either rate: 10 / 60 and 10 / 50 a tick.
        const float speed = r.hz == 60 ? 1.0f / 6.0f : 0.2f;
        EXPECT_FLOAT_EQ(g.vel.x, 0.6f * speed);
        EXPECT_EQ(g.vel.y, 0.0f);
        EXPECT_FLOAT_EQ(g.vel.z, -0.8f * speed);
        for (const kavec_s *p : {&g.from, &g.rest, &g.cur}) {
            EXPECT_EQ(p->x, 1.0f);
            EXPECT_EQ(p->y, 2.0f);
            EXPECT_EQ(p->z, 3.0f);
        }
        EXPECT_EQ(g.shadow_y, GROBO_NO_GROUND) << "a fired fruit casts no shadow";
        EXPECT_EQ(g.surface, 255);
    }
}

// Fired and dropped fruit share one ring of 64: the 65th takes the oldest slot.
TEST_F(Fruit, FiredFruitWrapTheTemporaryRingAt64)
{
    InitGrobo();
    i_tempgrobo = 0;
    kavec_s dir = {0, 0, 1};
    for (int i = 0; i < GROBO_TEMPS; i++) {
        // The x coordinate carries the order of firing, so a slot tells which fruit it holds.
        kavec_s at = {(float)i, 0, 0};
        AddFlyingGrobo(&at, &dir, 1);
    }
    EXPECT_EQ(i_tempgrobo, 0);
    // The last slot of the whole array is also the last of the ring, and must hold the 64th fruit,
    // number 63.
    EXPECT_EQ(Grobo[GROBO_SLOTS - 1].cur.x, 63.0f);
    kavec_s at = {100, 0, 0};
    AddFlyingGrobo(&at, &dir, 3);
    EXPECT_EQ(i_tempgrobo, 1);
    EXPECT_EQ(Grobo[GROBO_PLACED].cur.x, 100.0f);
    EXPECT_EQ(Grobo[GROBO_PLACED].kind, 2);
    // The second oldest is still in place, so the wrap has overwritten a single slot.
    EXPECT_EQ(Grobo[GROBO_PLACED + 1].cur.x, 1.0f);
    AddTempGrobo(nullptr, 1, 200, 0, 0);
    EXPECT_EQ(Grobo[GROBO_PLACED + 1].cur.x, 200.0f) << "a crate's fruit takes the next slot";
    for (int i = 0; i < GROBO_PLACED; i++)
        ASSERT_EQ(Grobo[i].state, GROBO_GONE) << "placed fruit untouched, slot " << i;
}

TEST_F(Fruit, AWipeKnocksAwayOnlyTheFirstLiveFruitInSlotOrderThatThePositionHasPassed)
{
    struct fruit_s {
        int slot, state;
        // In rail order the gone fruit lies first, then the flying one, the hopping crate fruit,
        // slot 0 and slot 1. The first two must be passed over, because a wipe takes fruit that
        // lie or hop.
        rpos_s at;
    } fruit[] = {
        {0, GROBO_PRESENT, {0, 2, 0.5f}},
        {1, GROBO_PRESENT, {0, 4, 0.0f}},
        {2, GROBO_FLYING, {0, 1, 0.0f}},
        {3, GROBO_GONE, {0, 0, 0.1f}},
        {GROBO_PLACED, GROBO_APPEARING, {0, 1, 0.5f}},
    };
    struct row_s {
        const char *what;
        rpos_s wipe;
        bool trial;
        int knocked; // slot, -1 none
    } rows[] = {
        {"before every live fruit", {0, 0, 0.5f}, false, -1},
        {"past only a flying fruit", {0, 1, 0.2f}, false, -1},
        {"past a hopping crate fruit", {0, 1, 0.6f}, false, GROBO_PLACED},
        // Slot 0 comes first although the crate fruit lies further behind.
        {"past two", {0, 2, 0.6f}, false, 0},
        {"past all", {1, 0, 0.0f}, false, 0},
        {"during a time trial", {1, 0, 0.0f}, true, -1},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        InitGrobo();
        for (const fruit_s &f : fruit) {
            grobo_s &g = Grobo[f.slot];
            g.state = (uint8_t)f.state;
            // The rail position is written straight into the fruit, so this test needs no rails in
            // the scene.
            g.iRAIL = (int8_t)f.at.rail;
            g.iALONG = (int16_t)f.at.seg;
            g.fALONG = f.at.frac;
            // Seeded as a fired fruit, so that the kind 0 of the knocked one has to be written by
            // the wipe.
            g.kind = 1;
        }
        RailPosition p{};
        p.iRAIL = (int8_t)r.wipe.rail;
        p.iALONG = (int16_t)r.wipe.seg;
        p.fALONG = r.wipe.frac;
        TimeTrial = r.trial;
        world_calls.clear();
        WipeGrobo(&p);
        TimeTrial = 0;
        for (const fruit_s &f : fruit) {
            const grobo_s &g = Grobo[f.slot];
            if (f.slot == r.knocked) {
                EXPECT_EQ(g.state, GROBO_FLYING);
                EXPECT_EQ(g.kind, 0);
                EXPECT_EQ(g.duration, 2.0f);
                EXPECT_GT(g.vel.y, 0.0f);
            } else {
                // All the others must keep their state, even when the wipe has passed several of
                // them.
                EXPECT_EQ(g.state, f.state) << "slot " << f.slot;
            }
        }
        EXPECT_EQ(count("GameSfx 42"), r.knocked >= 0 ? 1 : 0);
    }
}

// A wall across z = 5 facing -z, 8 units wide.
const char *const kFruitWall = R"({"blocks": [
  {"kind": "group", "runs": [[{"v": [[-4, -2, 5], [4, -2, 5], [-4, 4, 5], [4, 4, 5]]}]]}]})";

// Fruit with real terrain loaded. It stands apart from the fixture above, whose setup takes the
// terrain away.
class FruitWall : public terfix::TerrainTest {
protected:
    rate_guard_s rate;
    ldata_s row{};
    void SetUp() override
    {
        terfix::TerrainTest::SetUp();
        // The row is all zero, without the flag for a fruit file, so InitGrobo starts with no
        // placed fruit.
        LDATA = &row;
        TimeTrial = 0;
        world_hook = [](const char *, int, int) {};
    }
    void TearDown() override
    {
        noterraininit();
        terfix::TerrainTest::TearDown();
    }
};

// The sweep covers the whole flight (20 units at 60 Hz), so a wall cuts the
// duration in the ratio of the distance left, less the cast's pull-back of
// a hundredth of the sweep.
TEST_F(FruitWall, AFiredFruitEndsItsFlightAtTheFirstWallOnItsPath)
{
    ASSERT_TRUE(load("wall", terfix::spec(kFruitWall, tmp)));
    struct row_s {
        const char *what;
        int hz;
        kavec_s from, dir;
        // At 60 Hz the sweep is 120 steps of 1/6, which is 20 units, and at 50 Hz 100 steps of
        // 0.2, the same. A wall at 5 units gives 2 * (0.25 - 0.01) = 0.48 seconds, and one at 1
        // unit gives 0.08. At x = 6 the path misses the wall, which ends at 4.
        float duration;
    } rows[] = {
        {"a wall 5 units ahead", 60, {0, 1, 0}, {0, 0, 1}, 2.0f * (5.0f / 20.0f - 0.01f)},
        {"a wall 1 unit ahead", 60, {0, 1, 4}, {0, 0, 1}, 2.0f * (1.0f / 20.0f - 0.01f)},
        {"a wall 1 unit ahead at 50 Hz", 50, {0, 1, 4}, {0, 0, 1}, 2.0f * (1.0f / 20.0f - 0.01f)},
        {"fired away from the wall", 60, {0, 1, 0}, {0, 0, -1}, 2.0f},
        {"passing beside the wall", 60, {6, 1, 0}, {0, 0, 1}, 2.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        om_hz = r.hz;
        InitGrobo();
        i_tempgrobo = 0;
        kavec_s from = r.from, dir = r.dir;
        AddFlyingGrobo(&from, &dir, 1);
        grobo_s &g = Grobo[GROBO_PLACED];
        EXPECT_NEAR(g.duration, r.duration, 1e-4f);
        // It flies until its time is up and bursts before the wall.
        int ticks = 0;
        float last_z = g.cur.z;
        while (g.state == GROBO_FLYING && ticks < 200) {
            // Read before the update, so that after the loop it holds the last place the fruit had
            // in flight.
            last_z = g.cur.z;
            UpdateGrobo();
            ticks++;
        }
        EXPECT_EQ(g.state, GROBO_GONE);
        // The time left turns into ticks by the rate: 0.48 seconds is about 29 ticks at 60 Hz, and
        // 0.08 is 4 at 50 Hz.
        EXPECT_NEAR(ticks, r.duration * (float)r.hz, 1.0f);
        if (r.duration < 2.0f) {
            EXPECT_LT(last_z, 5.0f);
        }
        // The shortening itself, called again on a fresh flight.
        g.state = GROBO_FLYING;
        // The velocity is still that of the shot, so putting back the place, state and full
        // duration is enough to repeat the sweep. The function answers 1 when it has shortened the
        // flight and 0 when it has not.
        g.cur = r.from;
        g.duration = 2.0f;
        EXPECT_EQ(GroboHitTerrain(&g), r.duration < 2.0f ? 1 : 0);
        EXPECT_NEAR(g.duration, r.duration, 1e-4f);
    }
    // A fruit fired with no speed has nothing to sweep.
    kavec_s from = {0, 1, 0}, still = {0, 0, 0};
    AddFlyingGrobo(&from, &still, 1);
    // The index has already moved on, so the fruit just fired is in the slot before it.
    EXPECT_EQ(Grobo[GROBO_PLACED + i_tempgrobo - 1].duration, 2.0f);
}

} // namespace
