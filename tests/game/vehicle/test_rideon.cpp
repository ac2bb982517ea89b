// The ride-on vehicles: the mine tub's junctions (the asked exit, its
// fallbacks, the gem route's gate), a link of no length, the race's laps at
// the finish line, and the mech's aims, which change through the level aim.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/creature.h"
#include "game/game.h"
#include "game/main.h"
#include "game/spline.h"
#include "game/vehicle.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "tests/game/camera/camera_fixture.h"
#include "tests/game/main/world_fakes.h"

namespace {

// A straight spline of n points from a to b.
struct line_s {
    std::vector<kavec_s> pts;
    kagspline_s spl{};
    void set(kavec_s a, kavec_s b, int n = 5)
    {
        pts.clear();
        for (int i = 0; i < n; i++) {
            const float t = (float)i / (float)(n - 1);
            pts.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
        }
        spl.len = (int16_t)pts.size();
        spl.ptsize = (int16_t)sizeof(kavec_s);
        spl.pts = (char *)pts.data();
    }
};

// A circuit of sixteen links, each a pair of rails a unit apart running from
// x = +1 to x = -1 (so a tub crosses x = 0 halfway along), and a finish line
// along the z axis that a tub moving toward -x crosses.
struct tub_fixture_s {
    int hz = om_hz, level = Level, control = VEHICLECONTROL, gem = GemPath, open = gempath_open, trial = TimeTrial;
    creature_s *was = player;
    gtimer_s timer = GameTimer;
    line_s left[16], right[16], finish;
    creature_s rider{};

    explicit tub_fixture_s(int level_id)
    {
        KaTrigInit();
        om_hz = 50;
        Level = level_id;
        for (int k = 0; k < 16; k++) {
            left[k].set({1.0f, 0.0f, -0.5f}, {-1.0f, 0.0f, -0.5f});
            right[k].set({1.0f, 0.0f, 0.5f}, {-1.0f, 0.0f, 0.5f});
            SplTab[TUB_SPLINE_LEFT + k].spl = &left[k].spl;
            SplTab[TUB_SPLINE_RIGHT + k].spl = &right[k].spl;
        }
        finish.set({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 5.0f}, 2);
        SplTab[63].spl = &finish.spl;
        rider.used = rider.on = 1;
        rider.obj.vehicle = 161;
        rider.obj.scale = rider.obj.size = 1.0f;
        rider.obj.dieanim = -1;
        player = &rider;
        GameTimer.frame = 1000;
        gempath_open = 0;
        TimeTrial = 0;
        VEHICLECONTROL = 1;
        ResetTubs();
    }
    ~tub_fixture_s()
    {
        for (int k = 0; k < 32; k++)
            SplTab[TUB_SPLINE_LEFT + k].spl = nullptr;
        SplTab[63].spl = nullptr;
        om_hz = hz;
        Level = level;
        VEHICLECONTROL = control;
        GemPath = gem;
        gempath_open = open;
        TimeTrial = trial;
        player = was;
        GameTimer = timer;
    }
    // Puts the player's tub at the end of a link, so that the next tick
    // takes a junction.
    void at_end_of(int link)
    {
        PlrTub.link = (int8_t)link;
        PlrTub.linkcount = 1;
        PlrTub.length = 0.25f;
        PlrTub.dist = 0.25f;
    }
};

TEST(MineTub, TheJunctionTakesTheAskedExitOrFallsBackToStraight)
{
    static const struct {
        const char *what;
        int level, row, left, right, laps, gem_open, trial;
        int next, gempath; // the link entered; GemPath after (-1: untouched)
    } cases[] = {
        {"left asked and there", 4, 0, 1, 0, 0, 0, 0, 1, -1},
        {"nothing asked goes straight", 4, 0, 0, 0, 0, 0, 0, 2, -1},
        {"right asked but none: straight", 4, 0, 0, 1, 0, 0, 0, 2, -1},
        {"left asked but none: straight", 4, 3, 1, 0, 0, 0, 0, 5, -1},
        {"the gem route shut: straight", 4, 3, 0, 1, 0, 0, 0, 5, -1},
        {"the gem route open", 4, 3, 0, 1, 0, 1, 0, 4, 2},
        {"the gem route open in a time trial: shut", 4, 3, 0, 1, 0, 1, 1, 5, -1},
        {"the right exit elsewhere is not gated", 4, 5, 0, 1, 0, 0, 0, 7, -1},
        {"race: left asked", 28, 2, 1, 0, 0, 0, 0, 3, -1},
        {"race over: the left exit is no longer taken", 28, 2, 1, 0, 3, 0, 0, 4, -1},
        {"race: right asked", 28, 4, 0, 1, 0, 0, 0, 5, -1},
        {"race: the last row closes the circuit", 28, 15, 0, 0, 0, 0, 0, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tub_fixture_s f(c.level);
        gempath_open = c.gem_open;
        TimeTrial = c.trial;
        GemPath = -1;
        f.at_end_of(c.row);
        PlrTub.laps = (int8_t)c.laps;
        if (c.laps >= MAXLAPS)
            race_finished = 1;
        MoveTub(&PlrTub, c.left, c.right);
        EXPECT_EQ(PlrTub.link, c.next);
        EXPECT_EQ(PlrTub.dist, 0.0f);
        EXPECT_EQ(PlrTub.blend, (int)TUBWAIT);
        EXPECT_EQ(GemPath, c.gempath);
        EXPECT_EQ(VEHICLECONTROL, 1);
    }
}

TEST(MineTub, TheRideEndsWhereNoLinkGoesOn)
{
    static const struct {
        const char *what;
        int row;
        bool drop_next; // the link the row leads to has no splines
    } cases[] = {
        {"a row without exits", 4, false},
        {"a link without its splines", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tub_fixture_s f(4);
        if (c.drop_next)
            SplTab[TUB_SPLINE_RIGHT + 2].spl = nullptr;
        f.at_end_of(c.row);
        MoveTub(&PlrTub, 0, 0);
        EXPECT_EQ(VEHICLECONTROL, 0);
        EXPECT_EQ(PlrTub.link, c.row);
    }
}

// Rails whose points all lie on one spot make a link of no length: the tub
// stands at its end (f = 1) and takes the next junction on the next tick,
// its position staying a number throughout.
TEST(MineTub, ALinkOfNoLengthIsPassedWithoutADivision)
{
    tub_fixture_s f(4);
    f.left[2].set({3.0f, 0.0f, -0.5f}, {3.0f, 0.0f, -0.5f});
    f.right[2].set({3.0f, 0.0f, 0.5f}, {3.0f, 0.0f, 0.5f});
    f.at_end_of(0);
    MoveTub(&PlrTub, 0, 0);
    ASSERT_EQ(PlrTub.link, 2);
    EXPECT_EQ(PlrTub.length, 0.0f);
    const kavec_s &p = f.rider.obj.pos;
    EXPECT_TRUE(isfinite(p.x) && isfinite(p.y) && isfinite(p.z));
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
    MoveTub(&PlrTub, 0, 0);
    EXPECT_EQ(PlrTub.link, 3);
    EXPECT_TRUE(isfinite(p.x) && isfinite(p.y) && isfinite(p.z));
}

// The player's tub runs link 0 from x = +1 to x = -1; the finish line lies
// along x = 0. Crossing it toward -x counts a lap; the third ends the race
// with the leader's long slow-down. Run the other way, it counts nothing,
// though the tub is first put on the circuit from the body's spot beside
// the line, on its far side.
TEST(MineTub, ALapIsCountedWhereTheMoveCrossesTheFinishLine)
{
    static const struct {
        const char *what;
        int laps_before;
        bool backward;
        int laps_after, finished, slowlen;
    } cases[] = {
        {"the first lap", 0, false, 1, 0, 0},
        {"the last lap ends the race", 2, false, 3, 1, 100},
        {"crossing back counts nothing", 0, true, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tub_fixture_s f(28);
        if (c.backward)
            for (int k = 0; k < 16; k++) {
                f.left[k].set({-1.0f, 0.0f, -0.5f}, {1.0f, 0.0f, -0.5f});
                f.right[k].set({-1.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.5f});
            }
        PlrTub.laps = (int8_t)c.laps_before;
        PlrTub.place = 1;
        // Twelve ticks of 0.02 take the tub to just short of the link's end
        // (0.25), past the line at its middle; the body's first ticks on a ride
// are placed on the rails directly.
        for (int t = 0; t < 12; t++)
            MoveTub(&PlrTub, 0, 0);
        ASSERT_EQ(PlrTub.link, 0);
        EXPECT_EQ(PlrTub.laps, c.laps_after);
        EXPECT_EQ(race_finished, c.finished);
        EXPECT_EQ(PlrTub.slowlen, c.slowlen);
    }
}

// The player's body on a vehicle, alive, on the ground or not.
creature_s rider_on(int vehicle, bool ground)
{
    creature_s c{};
    c.used = c.on = 1;
    c.obj.vehicle = (int16_t)vehicle;
    c.obj.ground = ground ? 1 : 0;
    c.obj.dieanim = -1;
    return c;
}

// The mech's arm: held fire aims level first; a new aim is taken once the
// wait has run out, and between two aims the arm passes through the level
// aim, each change restarting the wait.
TEST(Mech, AChangeOfAimPassesThroughTheLevelAim)
{
    int hz = om_hz;
    om_hz = 50;
    creature_s c = rider_on(68, true);
    kapad_s pad{};
    pad.buttons = 0x80;
    static const struct {
        int16_t aimyrot, aimxrot;
        bool waited; // the wait was let run out before the tick
        int aim;
    } ticks[] = {
        {0, 0, true, 92},     {5000, 0, false, 92}, {5000, 0, true, 96},  {-5000, 0, true, 92},
        {-5000, 0, false, 92}, {-5000, 0, true, 95}, {0, 2000, true, 92}, {0, 2000, true, 93},
        {0, 0, true, 92},     {0, 0, true, 92},
    };
    int k = 0;
    for (const auto &t : ticks) {
        SCOPED_TRACE(k++);
        if (t.waited)
            c.shotwait = 0;
        c.obj.aimyrot = t.aimyrot;
        c.obj.aimxrot = t.aimxrot;
        const int before = c.aimaction;
        MoveMECH__retail(&c, &pad);
        EXPECT_EQ(c.aiming, 1);
        EXPECT_EQ(c.aimaction, t.aim);
        if (c.aimaction != before)
            EXPECT_EQ(c.shotwait, 10);
    }
    // Letting go arms the shot, which the next tick fires.
    pad.buttons = 0;
    c.shotwait = 0;
    MoveMECH__retail(&c, &pad);
    EXPECT_EQ(c.aiming, 2);
    om_hz = hz;
}

// Letting go of an aim fires one shot once the waits have run out; an aim
// let go while its wait still runs is dropped without a shot. Either way
// the button left up fires nothing more, however long the waits run down.
TEST(Mech, OneReleaseIsAtMostOneShot)
{
    static const struct {
        const char *what;
        int wait_at_release, shots;
    } cases[] = {
        {"released with the waits run out", 0, 1},
        {"released while the wait runs", 6, 0},
    };
    int hz = om_hz;
    om_hz = 50;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        creature_s c = rider_on(68, true);
        kapad_s pad{};
        pad.buttons = 0x80;
        MoveMECH__retail(&c, &pad);
        ASSERT_EQ(c.aiming, 1);
        c.shotwait = (uint8_t)k.wait_at_release;
        pad.buttons = 0;
        int shots = 0;
        for (int t = 0; t < 120; t++) {
            // The player tick counts the waits down between the moves.
            const int before = c.shotwait;
            MoveMECH__retail(&c, &pad);
            if (c.shotwait > before)
                shots++;
            if (c.shottime)
                c.shottime--;
            if (c.shotwait)
                c.shotwait--;
        }
        EXPECT_EQ(shots, k.shots);
        EXPECT_EQ(c.aiming, 0);
    }
    om_hz = hz;
}

// The mine cart's speed factor: each new press of the jump button raises it
// by 20 ticks' worth, up to 4; a tick without one lowers it by one tick's
// worth, down to 1. The ride's time runs on by the factor.
TEST(MineCart, PressesSpeedTheCartUpToFourTimes)
{
    static const struct {
        const char *what;
        float from;
        bool pressed;
        float to;
    } cases[] = {
        {"a press from rest", 1.0f, true, 1.4f},
        {"a press near the top stops at 4", 3.9f, true, 4.0f},
        {"no press slows by a tick", 2.0f, false, 1.98f},
        {"no press at rest stays at 1", 1.0f, false, 1.0f},
    };
    int hz = om_hz;
    om_hz = 50;
    const float control = VEHICLETIME, mul = plr_vehicle_speedmul, time = plr_vehicle_time;
    const int was = VEHICLECONTROL;
    line_s rail;
    rail.set({0.0f, 0.0f, 0.0f}, {8.0f, 0.0f, 0.0f});
    SplTab[24].spl = &rail.spl;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        creature_s c = rider_on(137, false);
        kapad_s pad{};
        pad.buttons_new = k.pressed ? 0x40 : 0;
        plr_vehicle_speedmul = k.from;
        plr_vehicle_time = 1.0f;
        VEHICLETIME = 4.0f;
        VEHICLECONTROL = 1;
        MoveMINECART(&c, &pad);
        EXPECT_NEAR(plr_vehicle_speedmul, k.to, 1e-4f);
        EXPECT_NEAR(plr_vehicle_time, 1.0f + k.to * 0.02f, 1e-4f);
        // A quarter of the run along the 8 units of the rail, and beyond.
        EXPECT_NEAR(c.obj.pos.x, plr_vehicle_time / 4.0f * 8.0f, 1e-3f);
    }
    SplTab[24].spl = nullptr;
    VEHICLETIME = control;
    plr_vehicle_speedmul = mul;
    plr_vehicle_time = time;
    VEHICLECONTROL = was;
    om_hz = hz;
}

// The snowboard lands with its own puff: the board's landing on a model
// that plays the landing animation sets the puff with its sound 84; a
// landing showing another animation sets none.
TEST(Snowboard, TheLandingPuffPlaysItsSound)
{
    static const struct {
        const char *what;
        int action;
        bool sound;
    } cases[] = {
        {"landing in the landing animation", 99, true},
        {"landing in the ride animation", 104, false},
    };
    int hz = om_hz;
    om_hz = 50;
    int frames = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        CharacterModel m{};
        m.obj = reinterpret_cast<struct KAHGOBJ_s *>(&frames);
        m.anmdata[99] = reinterpret_cast<struct kaanimdata_s *>(&frames);
        creature_s c = rider_on(160, true);
        c.obj.model = &m;
        c.obj.oldground = 0;
        c.obj.anim.action = (int16_t)k.action;
        c.jump = 3;
        c.jumpframe = c.jumpframes = 4;
        kapad_s pad{};
        world_calls.clear();
        MoveSNOWBOARD(&c, &pad);
        const int sounds = (int)std::count(world_calls.begin(), world_calls.end(), std::string("GameSfx 84"));
        EXPECT_EQ(sounds, k.sound ? 1 : 0);
        EXPECT_EQ(c.jumphold, k.sound ? 1 : 0);
    }
    om_hz = hz;
}

} // namespace

namespace {

// The carpet racer of level 29 on a straight rail along +z: it hovers at
// z = 10 halfway along its course. Its place is 1 while its rail position is
// further along than the player's and 2 once he is past it; after the
// player's last ring the place is no longer changed.
TEST(Carpet, ThePlaceIsWhoeverIsFurtherAlongTheRail)
{
    camera_test::state_s st(50, 29);
    camera_test::world_s w;
    w.straight("00", 20);
    w.add("carpet", {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 20.0f}});
    w.install();
    ASSERT_NE(SplTab[71].spl, nullptr);
    const int8_t remap = CRemap[14];
    const int rings = RINGCOUNT, ring = i_ring;
    CRemap[14] = 0;
    RINGCOUNT = 3;
    static const struct {
        const char *what;
        float player_z;
        int rings_passed, place_before, place;
    } cases[] = {
        {"the player behind", 5.0f, 0, 2, 1},
        {"the player ahead", 15.0f, 0, 1, 2},
        {"the player just behind on the same segment", 9.8f, 0, 2, 1},
        {"the race over: the place stays", 15.0f, 3, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GameTimer.frame = 400;
        GameTimer.seconds = 8.0f;
        carpet_time = CARPETTIME * 0.5f;
        carpet_pos = carpet_oldpos = {0.0f, 1.0f, 10.0f};
        memset(&carpet_RPos, 0, sizeof carpet_RPos);
        carpet_RPos.iRAIL = -1;
        carpet_RPos.iALONG = -1;
        carpet_place = c.place_before;
        i_ring = c.rings_passed;
        obj_s &b = player->obj;
        b.pos = {0.0f, 0.0f, c.player_z};
        GetALONG(&b.pos, &b.RPos, -1, -1);
        ASSERT_NE(b.RPos.iALONG, -1);
        MoveCarpet(player);
        ASSERT_NE(carpet_model, nullptr);
        EXPECT_EQ(carpet_place, c.place);
    }
    CRemap[14] = remap;
    RINGCOUNT = rings;
    i_ring = ring;
}

} // namespace
