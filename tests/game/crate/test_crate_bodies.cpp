// A body against the crates: standing on them, bumping them overhead, being
// pushed out of their sides past the crates beside them, a steel crate
// coming down on a head, the bounces of landings, the blows that reach, the
// fruit a body collects, and which crates the draw pass counts as near.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/crate.h"
#include "game/creature.h"
#include "game/game_obj.h"
#include "game/game.h"
#include "game/grobo.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

// The draws of scene objects, seen instead of drawn: which object, where,
// and whether mirrored.
struct object_draw_s {
    const kahspecial_s *object;
    kamtx_s m;
};
std::vector<object_draw_s> object_draws;
void spy_KaSpecialDrawAt(const kahspecial_s *handle, const kamtx_s *m) __asm__(
    "__wrap__Z15KaSpecialDrawAtPK12kahspecial_sPK7kamtx_s");
void spy_KaSpecialDrawAt(const kahspecial_s *handle, const kamtx_s *m) { object_draws.push_back({handle, *m}); }

namespace {

struct put_s {
    int ix, iz;
    float y;
    int type = 1;
};

bool called(const std::string &call)
{
    return std::find(world_calls.begin(), world_calls.end(), call) != world_calls.end();
}

struct Bodies : ::testing::Test {
    ldata_s level{};
    MaskInfo mask{};
    float saved_jump = JUMPONCRATEBREAKSPEED;

    void SetUp() override
    {
        KaTrigInit();
        memset(Crate, 0, sizeof Crate);
        memset(CrateGroup, 0, sizeof CrateGroup);
        CRATEGROUPCOUNT = CRATECOUNT = 0;
        om_hz = 50;
        VEHICLECONTROL = 0;
        Level = 5;
        level_part_2 = 0;
        TimeTrial = 0;
        LDATA = &level;
        memset(&Character[0], 0, sizeof Character[0]);
        player = &Character[0];
        obj_s &b = body();
        b.parent = player;
        b.vehicle = -1;
        b.scale = b.size = 1.0f;
        b.baseradius = b.radius = 0.2f;
        b.objbot = 0.0f;
        b.objtop = 1.0f;
        b.shadow = 2000000.0f;
        b.anim.action = -1;
        world_calls.clear();
        world_answer = 0;
        world_hook = [](const char *, int, int) {};
        group(0.0f, 0.0f, 0);
    }
    void TearDown() override
    {
        JUMPONCRATEBREAKSPEED = saved_jump;
        LDATA = nullptr;
        player = nullptr;
        CRATEGROUPCOUNT = CRATECOUNT = 0;
    }
    static obj_s &body() { return player->obj; }

    void group(float x, float z, int angle)
    {
        crategroup_s &g = CrateGroup[CRATEGROUPCOUNT++];
        g = crategroup_s{};
        g.pos = {x, 0.0f, z};
        g.angle = (uint16_t)angle;
        g.first = (int16_t)CRATECOUNT;
        g.min = {x - 10.0f, -10.0f, z - 10.0f};
        g.max = {x + 10.0f, 10.0f, z + 10.0f};
    }
    cratecube_s &put(const put_s &p)
    {
        crategroup_s &g = CrateGroup[CRATEGROUPCOUNT - 1];
        cratecube_s &c = Crate[CRATECOUNT++];
        c = cratecube_s{};
        c.ix = (int16_t)p.ix;
        c.iz = (int16_t)p.iz;
        c.pos = {0.0f, p.y, 0.0f};
        c.oldy = p.y;
        c.floory = 0.0f;
        c.type[0] = c.type[1] = (uint8_t)p.type;
        c.type[2] = c.type[3] = CRATE_NOTYPE;
        c.bounces = p.type == 6 ? 10 : 0;
        c.newtype = c.showtype = -1;
        c.itrigger = -1;
        c.anim = -1;
        c.on = c.drawn = 1;
        g.count++;
        return c;
    }
    // The body's feet at (x, y, z) in the first group's frame, where they
    // were last tick at old_y.
    void place(float x, float y, float z, float old_y)
    {
        obj_s &b = body();
        b.pos = {x, y, z};
        b.bot = old_y;
        b.top = old_y + 1.0f;
        OldTopBot(&b);
        NewTopBot(&b);
    }
};

} // namespace

TEST_F(Bodies, ABodyStandsOnTheHighestTopItCameDownOnAndStopsUnderTheLowestBottom)
{
    struct row_s {
        const char *what;
        std::vector<put_s> crates;
        float x, y, old_y, mom_y;
        int floor, ceiling, side;
        float after_y;
        int reacts; // the crate that reacts to the landing or the bump, -1 none
    } rows[] = {
        {"a fall onto one crate", {{0, 0, 0.0f}}, 0.25f, 0.45f, 0.55f, -0.05f, 1, 0, 0, 0.5f, -1},
        {"between two stacked crates, from above the upper's top less the margin",
         {{0, 0, 0.0f}, {0, 0, 0.5f}}, 0.25f, 0.95f, 0.99f, -0.05f, 1, 0, 0, 1.0f, -1},
        {"the same from just below the margin: a side contact",
         {{0, 0, 0.0f}, {0, 0, 0.5f}}, 0.25f, 0.95f, 0.985f, -0.05f, 0, 0, 1, 0.95f, -1},
        // The own cell's bouncy crate stays chosen (it gives the bounce)
        // though the neighbour's top is the higher one stood on; the plain
        // neighbour, landed on this slowly, would give none.
        {"two tops at once", {{0, 0, 0.0f, 6}, {1, 0, 0.25f}}, 0.45f, 0.45f, 0.8f, -0.05f, 1, 0, 0, 0.75f, 0},
        // A plain crate bumped from below by the player breaks.
        {"rising into a crate overhead", {{0, 0, 1.5f}}, 0.25f, 0.55f, 0.45f, 0.1f, 0, 1, 0, 0.5f, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        for (const put_s &p : r.crates)
            put(p);
        place(r.x, r.y, 0.25f, r.old_y);
        body().mom.y = r.mom_y;
        CrateCollisions(&body());
        EXPECT_EQ(temp_crate_y_floor_adjust, r.floor);
        EXPECT_EQ(temp_crate_y_ceiling_adjust, r.ceiling);
        EXPECT_EQ(temp_crate_xz_adjust, r.side);
        EXPECT_FLOAT_EQ(body().pos.y, r.after_y);
        if (r.floor) {
            EXPECT_EQ(body().ground, 2);
            EXPECT_EQ(body().surface, 15);
            EXPECT_FLOAT_EQ(body().shadow, r.after_y);
        }
        if (r.floor || r.ceiling) {
            EXPECT_EQ(body().mom.y, 0.0f);
        }
        EXPECT_EQ(temp_crate_bounce, r.reacts >= 0 ? 1 : 0);
        if (r.floor) {
            EXPECT_EQ(body().bounce, r.reacts >= 0 ? 1 : 0);
        }
        for (int i = 0; i < CRATECOUNT; i++) {
            SCOPED_TRACE(i);
            const cratecube_s &k = Crate[i];
            if (i != r.reacts) {
                EXPECT_EQ(k.on, 1);
                EXPECT_EQ(k.bounces, k.type[0] == 6 ? 10 : 0);
            } else if (k.type[0] == 6) {
                EXPECT_EQ(k.on, 1);
                EXPECT_EQ(k.bounces, 9);
            } else {
                EXPECT_EQ(k.on, 0);
            }
        }
    }
}

TEST_F(Bodies, ACrateOverheadOutOfReachGivesTheRoomAboveAndOneBelowGivesTheGround)
{
    put({0, 0, 3.0f});
    put({1, 0, -1.0f});
    place(0.45f, 0.0f, 0.25f, 0.0f);
    CrateCollisions(&body());
    EXPECT_FLOAT_EQ(body().crateabove, 3.0f);
    EXPECT_EQ(body().gotshadow, 1);
    EXPECT_FLOAT_EQ(body().shadow, -0.5f);
    EXPECT_EQ(body().surface, 15);
    EXPECT_EQ(temp_crate_y_floor_adjust, 0);
}

TEST_F(Bodies, APushOutLeavesByTheNearerOpenSideAndIntoTheCornerWhenBothAreClosed)
{
    // The crate met is at cell (0, 0): x and z from 0 to 0.5, widened by the
    // radius 0.2 to -0.2 and 0.7. The neighbours are touched too, so they
    // close the sides they stand beyond.
    struct row_s {
        const char *what;
        std::vector<put_s> beside;
        float x, z;
        float after_x, after_z;
        bool stop_x, stop_z;
    } rows[] = {
        {"nearer -X, nothing beside", {}, 0.05f, 0.1f, -0.2f, 0.1f, true, false},
        {"nearer -X, a crate at -X, -Z open", {{-1, 0, 0.0f}}, 0.05f, 0.1f, 0.05f, -0.2f, false, true},
        {"nearer -Z: Z first", {}, 0.1f, 0.05f, 0.1f, -0.2f, false, true},
        {"both closed: the corner", {{-1, 0, 0.0f}, {0, -1, 0.0f}}, 0.05f, 0.05f, -0.2f, -0.2f, true, true},
        {"a tie on both axes goes out by the far side of X", {}, 0.25f, 0.25f, 0.7f, 0.25f, true, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        put({0, 0, 0.0f});
        for (const put_s &p : r.beside)
            put(p);
        place(r.x, 0.0f, r.z, 0.0f);
        body().mom = {0.01f, 0.0f, 0.02f};
        CrateCollisions(&body());
        EXPECT_EQ(temp_crate_xz_adjust, 1);
        EXPECT_NEAR(body().pos.x, r.after_x, 1e-6f);
        EXPECT_NEAR(body().pos.z, r.after_z, 1e-6f);
        EXPECT_EQ(body().mom.x, r.stop_x ? 0.0f : 0.01f);
        EXPECT_EQ(body().mom.z, r.stop_z ? 0.0f : 0.02f);
    }
}

TEST_F(Bodies, ATurnedGroupPushesOutInItsOwnFrameAndGivesTheWorldBack)
{
    // The same push as at no turn (out through local -X from (0.05, 0.1)),
    // with the group a quarter turn round: the body's place and momentum go
    // into the group's frame and come back turned.
    CRATEGROUPCOUNT = CRATECOUNT = 0;
    const int angle = 0x4000;
    group(10.0f, 20.0f, angle);
    put({0, 0, 0.0f});
    kavec_s at = {0.05f, 0.0f, 0.1f}, mom = {0.03f, 0.0f, 0.04f};
    KaVecRotateY(&at, &at, angle);
    KaVecRotateY(&mom, &mom, angle);
    body().pos = {10.0f + at.x, 0.0f, 20.0f + at.z};
    NewTopBot(&body());
    OldTopBot(&body());
    body().mom = mom;
    CrateCollisions(&body());
    EXPECT_EQ(temp_crate_xz_adjust, 1);
    kavec_s want = {-0.2f, 0.0f, 0.1f}, want_mom = {0.0f, 0.0f, 0.04f};
    KaVecRotateY(&want, &want, angle);
    KaVecRotateY(&want_mom, &want_mom, angle);
    EXPECT_NEAR(body().pos.x, 10.0f + want.x, 1e-5f);
    EXPECT_NEAR(body().pos.z, 20.0f + want.z, 1e-5f);
    EXPECT_NEAR(body().mom.x, want_mom.x, 1e-6f);
    EXPECT_NEAR(body().mom.z, want_mom.z, 1e-6f);
}

TEST_F(Bodies, ASteelCrateComingDownOnAHeadTakesTheMaskOrTheLife)
{
    struct row_s {
        const char *what;
        int mask, safetime, vehicle_control, level;
        uint16_t flags;
        int masks_after;
        const char *death; // "" none
        float vy_after;
    } rows[] = {
        {"a mask is lost and the crate bounces up", 1, 0, 0, 5, 0x1, 0, "", 0.168f},
        {"no mask on level 23: squashed", 0, 0, 0, 23, 0x1, 0, "KillGameObject 0 2", -0.1f},
        {"no mask elsewhere, on a high draw: flattened", 0, 0, 0, 5, 0x1, 0, "KillGameObject 0 3", -0.1f},
        {"no mask while swimming", 0, 0, 2, 5, 0x1, 0, "KillGameObject 0 14", -0.1f},
        {"invincible: nothing", 3, 0, 0, 5, 0x1, 3, "", -0.1f},
        {"still protected after a hit: nothing", 0, 5, 0, 23, 0x1, 0, "", -0.1f},
        {"a steel crate not standing in a stack: nothing", 0, 0, 0, 23, 0x0, 0, "", -0.1f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        VEHICLECONTROL = r.vehicle_control;
        Level = r.level;
        mask = MaskInfo{};
        mask.count = (int16_t)r.mask;
        body().mask = r.mask ? &mask : nullptr;
        body().safetime = (uint8_t)r.safetime;
        cratecube_s &k = put({0, 0, 0.95f, 15});
        k.oldy = 1.05f;
        k.vy = -0.1f;
        k.flags = r.flags;
        place(0.25f, 0.0f, 0.25f, 0.0f);
        qseed = 4; // the next draw is 37685, a high one
        CrateCollisions(&body());
        // The contact strikes the falling crate; the steel one holds.
        EXPECT_EQ(k.on, 1);
        EXPECT_EQ(body().mask ? body().mask->count : 0, r.masks_after);
        EXPECT_EQ(called(r.death), *r.death != 0);
        if (!*r.death) {
            EXPECT_EQ(std::count_if(world_calls.begin(), world_calls.end(),
                                    [](const std::string &s) { return s.rfind("KillGameObject", 0) == 0; }),
                      0);
        }
        EXPECT_FLOAT_EQ(k.vy, r.vy_after);
        // The head is put under the crate's bottom.
        EXPECT_FLOAT_EQ(body().pos.y, -0.05f);
        EXPECT_EQ(temp_crate_y_ceiling_adjust, 1);
    }
    // A plain crate coming down on a head breaks on the contact alone, so
    // the head goes on unstopped.
    SetUp();
    cratecube_s &k = put({0, 0, 0.95f});
    k.oldy = 1.05f;
    k.vy = -0.1f;
    k.flags = 0x1;
    place(0.25f, 0.0f, 0.25f, 0.0f);
    CrateCollisions(&body());
    EXPECT_EQ(k.on, 0);
    EXPECT_EQ(temp_crate_y_ceiling_adjust, 0);
    EXPECT_FLOAT_EQ(body().pos.y, 0.0f);
}

TEST_F(Bodies, ALandingBouncesOffArrowsAndBouncyCratesAndBreaksOthersOnlyWhenFast)
{
    struct row_s {
        const char *what;
        int type;
        float mom_y, crate_vy;
        bool jumping;
        int vehicle_control;
        int bounce;   // the body's bounce bits after: 0 none, 1 a bounce, 3 a high one
        bool changed; // the crate reacts: a bounce spent, broken, or a fuse lit
    } rows[] = {
        {"a bouncy crate, however slow", 6, -0.01f, 0.0f, false, 0, 1, true},
        {"an up-arrow crate", 4, -0.01f, 0.0f, false, 0, 3, false},
        {"a steel up-arrow crate", 13, -0.01f, 0.0f, false, 0, 3, false},
        {"a plain crate, a slow fall", 1, -0.05f, 0.0f, false, 0, 0, false},
        {"a plain crate, a fall past the break speed", 1, -0.15f, 0.0f, false, 0, 1, true},
        {"the speed counts against the crate's own fall", 1, -0.15f, -0.1f, false, 0, 0, false},
        {"a jump's landing under its own break speed", 1, -0.06f, 0.0f, true, 0, 0, false},
        {"a jump's landing past it", 1, -0.08f, 0.0f, true, 0, 1, true},
        {"a TNT on foot, slow", 9, -0.01f, 0.0f, false, 0, 0, false},
        {"a TNT under a vehicle", 9, -0.01f, 0.0f, false, 1, 1, true},
        {"swimming: the crate breaks but the body gets no bounce", 1, -0.15f, 0.0f, false, 2, 0, true},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        JUMPONCRATEBREAKSPEED = 0.07f;
        VEHICLECONTROL = r.vehicle_control;
        player->jump = r.jumping ? 3 : 0;
        cratecube_s &k = put({0, 0, 0.0f, r.type});
        k.vy = r.crate_vy;
        place(0.25f, 0.45f, 0.25f, 0.55f);
        body().mom.y = r.mom_y;
        body().bounce = 9;
        CrateCollisions(&body());
        EXPECT_EQ(temp_crate_y_floor_adjust, 1);
        EXPECT_EQ(body().bounce, r.bounce);
        switch (r.type) {
        case 6:
            EXPECT_EQ(k.bounces, r.changed ? 9 : 10);
            break;
        case 9:
            EXPECT_EQ(k.timer > 0.0f, r.changed);
            EXPECT_EQ(k.on, 1);
            break;
        default:
            EXPECT_EQ(k.on, r.changed ? 0 : 1);
            break;
        }
    }
    // Already standing on it (no drop from above its previous top): the
    // bounce is left as it was.
    SetUp();
    put({0, 0, 0.0f, 6});
    place(0.25f, 0.5f, 0.25f, 0.5f);
    body().bounce = 9;
    CrateCollisions(&body());
    EXPECT_EQ(temp_crate_y_floor_adjust, 1);
    EXPECT_EQ(body().bounce, 9);
    EXPECT_EQ(Crate[0].bounces, 10);
}

TEST_F(Bodies, ASpinFromTheSideBreaksOnlyWhatItReachesAtItsLevel)
{
    // The body's feet at 0; a spin reaches the crate beside it (0.1 past its
    // radius, within twice the radius) when the crate spans 0.25 above the
    // feet, or whatever its height while the stick is pushed.
    struct row_s {
        const char *what;
        float crate_y;
        float stick;
        bool attacked;
        bool one_on_top; // a crate rests on it, out of the spin's level
    } rows[] = {
        {"a crate spanning the feet plus a quarter", 0.0f, 0.0f, true, false},
        {"the same with a crate on it: the column hops", 0.0f, 0.0f, true, true},
        {"a crate above that, no stick", 0.3f, 0.0f, false, false},
        {"the same with a crate on it: nothing hops", 0.3f, 0.0f, false, true},
        {"a crate above that, with the stick", 0.3f, 1.0f, true, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        cratecube_s &k = put({1, 0, r.crate_y});
        if (r.one_on_top)
            put({1, 0, r.crate_y + 0.5f});
        place(0.2f, 0.0f, 0.25f, 0.0f);
        body().attack = 0x2;
        body().stick = r.stick;
        body().mom = {0.1f, 0.0f, 0.1f};
        CrateCollisions(&body());
        EXPECT_EQ(k.on, r.attacked ? 0 : 1);
        // A broken crate knocks its column up; a side blow slows the body.
        if (r.one_on_top) {
            EXPECT_EQ(Crate[1].on, 1);
            EXPECT_FLOAT_EQ(Crate[1].vy, r.attacked ? CRATEHOPSPEED : 0.0f);
        }
        EXPECT_FLOAT_EQ(body().mom.x, r.attacked ? 0.03f : 0.1f);
    }
    // A blow that breaks a TNT or a nitro crate kills the one who struck.
    for (int type : {1, 9, 16}) {
        SCOPED_TRACE(type);
        SetUp();
        put({1, 0, 0.0f, type});
        place(0.2f, 0.0f, 0.25f, 0.0f);
        body().attack = 0x2;
        CrateCollisions(&body());
        EXPECT_EQ(Crate[0].on, 0);
        EXPECT_EQ(std::count_if(world_calls.begin(), world_calls.end(),
                                [](const std::string &s) { return s.rfind("KillGameObject 0 ", 0) == 0; }),
                  type == 1 ? 0 : 1);
    }
}

TEST_F(Bodies, FruitIsCollectedOrKnockedAwayOneATimeAndNeverInATimeTrial)
{
    struct row_s {
        const char *what;
        int attack, dead, time_trial;
        float fruit_y;
        int state_after;
        float fruit_x = 0.1f; // the body's reach is its radius 0.2 plus 0.2
    } rows[] = {
        {"walked into: collected", 0, 0, 0, 0.5f, GROBO_GONE},
        {"spun into: knocked away", 0x2, 0, 0, 0.5f, GROBO_FLYING},
        {"a dead body collects nothing", 0, 1, 0, 0.5f, GROBO_PRESENT},
        {"not in a time trial", 0, 0, 1, 0.5f, GROBO_PRESENT},
        {"over the head by more than a tenth", 0, 0, 0, 1.15f, GROBO_PRESENT},
        {"just within the reach", 0, 0, 0, 0.5f, GROBO_GONE, 0.38f},
        {"just past it", 0, 0, 0, 0.5f, GROBO_PRESENT, 0.42f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        memset(Grobo, 0, sizeof Grobo);
        memset(WInfo, 0, sizeof WInfo);
        TimeTrial = r.time_trial;
        for (int i : {3, 4}) {
            Grobo[i].state = GROBO_PRESENT;
            Grobo[i].cur = Grobo[i].rest = Grobo[i].from = {r.fruit_x, r.fruit_y, 0.0f};
        }
        place(0.0f, 0.0f, 0.0f, 0.0f);
        body().attack = (uint16_t)r.attack;
        body().dead = (uint8_t)r.dead;
        EXPECT_EQ(GroboCollisions(&body()), 0);
        EXPECT_EQ(Grobo[3].state, r.state_after);
        EXPECT_EQ(Grobo[4].state, GROBO_PRESENT);
    }
    TimeTrial = 0;
}

TEST_F(Bodies, CratesWithinTheRangeAreNearAndThoseOutToTheWideFactorDrawnButNot)
{
    // The camera at the origin, the level's far clip 10, a wide factor of 1.5.
    level.far_clip = 10;
    const float saved = om_wide.draw_scale_sq;
    om_wide.draw_scale_sq = 2.25f;
    GameCam.pos = {0.0f, 0.0f, 0.0f};
    struct row_s {
        float x;
        int near;
    } rows[] = {{9.0f, 1}, {10.0f, 1}, {10.5f, 0}, {16.0f, 0}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.x);
        SetUp();
        level.far_clip = 10;
        cratecube_s &c = put({0, 0, 0.0f});
        c.pos.x = r.x;
        c.drawn = 1;
        DrawCrates();
        EXPECT_EQ(c.drawn, r.near);
    }
    // A far clip beyond 25 is cut to 25, but on the open levels 3 and 28.
    struct capped_s {
        int level;
        float x;
        int near;
    } capped[] = {{5, 25.0f, 1}, {5, 26.0f, 0}, {3, 30.0f, 1}, {28, 30.0f, 1}, {3, 41.0f, 0}};
    for (const capped_s &r : capped) {
        SCOPED_TRACE(testing::Message() << "level " << r.level << " at " << r.x);
        SetUp();
        Level = r.level;
        level.far_clip = 40;
        cratecube_s &c = put({0, 0, 0.0f});
        c.pos.x = r.x;
        DrawCrates();
        EXPECT_EQ(c.drawn, r.near);
    }
    // On the flying levels every crate is near while the player rides.
    SetUp();
    Level = 13;
    LBIT = 1ull << 13;
    VEHICLECONTROL = 1;
    cratecube_s &c = put({0, 0, 0.0f});
    c.pos.x = 100.0f;
    DrawCrates();
    EXPECT_EQ(c.drawn, 1);
    LBIT = 0;
    om_wide.draw_scale_sq = saved;
}

TEST_F(Bodies, TheLowestCrateOfAColumnCastsTheShadowAndFlagsAddTheBalloonAndTheMirror)
{
    static kaspecial_s kind_object, balloon, question_balloon, shadow;
    const kahspecial_s saved_kind = crate_list[1].special, saved_question = crate_list[5].special;
    const objtab_s saved[3] = {ObjTab[65], ObjTab[67], ObjTab[21]};
    crate_list[1].special.special = &kind_object;
    crate_list[5].special.special = &kind_object;
    ObjTab[65].obj.special = &balloon;
    ObjTab[67].obj.special = &question_balloon;
    ObjTab[21].obj.special = &shadow;
    level.far_clip = 10;
    GameCam.pos = {0.0f, 0.0f, 0.0f};
    struct row_s {
        const char *what;
        std::vector<put_s> column;
        uint16_t flags;
        int kind_draws, balloons, question_balloons, shadows;
    } rows[] = {
        {"a column of two: the lower one's shadow only", {{0, 0, 1.0f}, {0, 0, 1.5f}}, 0x2000, 2, 0, 0, 1},
        {"without the shadow flag none", {{0, 0, 1.0f}}, 0, 1, 0, 0, 0},
        {"a hanging crate's balloon", {{0, 0, 1.0f}}, 0x400, 1, 1, 0, 0},
        {"a hanging question-mark crate's own balloon", {{0, 0, 1.0f, 5}}, 0x400, 1, 0, 1, 0},
        {"a mirrored crate twice", {{0, 0, 1.0f}}, 0x200, 2, 0, 0, 0},
        {"a checkpoint crate casts none", {{0, 0, 1.0f, 7}}, 0x2000, 0, 0, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        level.far_clip = 10;
        for (const put_s &p : r.column) {
            cratecube_s &c = put(p);
            c.pos.x = 3.0f;
            c.floory = 0.25f;
            c.flags = r.flags;
        }
        object_draws.clear();
        DrawCrates();
        int kinds = 0, balloons = 0, questions = 0, shadows = 0;
        for (const object_draw_s &d : object_draws) {
            kinds += d.object->special == &kind_object;
            balloons += d.object->special == &balloon;
            questions += d.object->special == &question_balloon;
            if (d.object->special == &shadow) {
                shadows++;
                EXPECT_FLOAT_EQ(d.m.m[13], 0.275f);
            }
        }
        EXPECT_EQ(kinds, r.kind_draws);
        EXPECT_EQ(balloons, r.balloons);
        EXPECT_EQ(questions, r.question_balloons);
        EXPECT_EQ(shadows, r.shadows);
        if (r.flags == 0x200) {
            ASSERT_EQ(object_draws.size(), 2u);
            // The reflection: its up axis turned over, its centre as far
            // under the ground as the crate's is over it.
            EXPECT_FLOAT_EQ(object_draws[0].m.m[13], 1.25f);
            EXPECT_FLOAT_EQ(object_draws[1].m.m[13], 0.25f - 1.0f);
            EXPECT_FLOAT_EQ(object_draws[1].m.m[5], -object_draws[0].m.m[5]);
        }
    }
    crate_list[1].special = saved_kind;
    crate_list[5].special = saved_question;
    ObjTab[65] = saved[0];
    ObjTab[67] = saved[1];
    ObjTab[21] = saved[2];
}
