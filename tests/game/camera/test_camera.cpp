// The game camera: the mode each level and state chooses, the snap after a
// reset, the follow camera's distance, the area blends, the shake, the
// transporter ride, the cutscene hand-over and the rail camera between two
// rails, at both tick rates.
#include <gtest/gtest.h>

#include <functional>
#include <math.h>
#include <string.h>

#include "game/level.h"
#include "kamath/kamtx.h"
#include "tests/game/camera/camera_fixture.h"

using namespace camera_test;

namespace {

float tick_of(int hz) { return hz == 60 ? 1.0f / 60.0f : 0.02f; }

// A main route along +z from z = -2, 12 segments of 2, with its camera
// spline 3 up and 5 back.
void route(world_s &w) { w.straight("00", 12, 0.0f, 3.0f, 0.0f, -2.0f, 2.0f, 3.0f, 5.0f); }

// An area around x 4 to 8, z 10 to 14, seen from (6, 4, 4).
void area(world_s &w, const char *name)
{
    w.add(name, {{6.0f, 4.0f, 4.0f}, {4.0f, 0.0f, 10.0f}, {4.0f, 0.0f, 14.0f}, {8.0f, 0.0f, 14.0f}, {8.0f, 0.0f, 10.0f}});
}

bool same(const kavec_s &a, const kavec_s &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The camera's matrix as it stands with a given pitch.
kamtx_s view_with_pitch(const cammtx_s &c, int pitch)
{
    kamtx_s m;
    kavec_s at = c.pos;
    KaMtxSetIdentity(&m);
    KaMtxTranslate(&m, &at);
    KaMtxPreRotateY(&m, c.yrot);
    KaMtxPreRotateX(&m, pitch);
    KaMtxPreRotateZ(&m, 0);
    return m;
}

kavec_s centre_of(const obj_s &b) { return {b.pos.x, b.pos.y + (b.objbot + b.objtop) * b.scale * 0.5f, b.pos.z}; }

} // namespace

TEST(GameCamera, TheFirstTickAfterAResetSnapsOntoItsTarget)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        state_s s(hz);
        world_s w;
        route(w);
        w.install();
        player->obj.pos = {0.5f, 0.0f, 9.0f};
        // What a previous life left.
        GameCam.pos = {40.0f, 40.0f, 40.0f};
        GameCam.xrot = 0x1234;
        GameCam.yrot = 0x4321;
        GameCam.mode = 5;
        GameCam.lookrail = 3;
        GameCam.judder = 0.7f;
        GameCam.blendtime = 0.1f;
        GameCam.blendduration = 1.0f;
        GameCam.railshift = GameCam.sideshift = 0.5f;
        GameCam.vertical = 1;
        ResetGameCameras(&GameCam, 1);
        EXPECT_EQ(GameCam.mode, CAMERA_NO_MODE);
        EXPECT_EQ(GameCam.judder, 0.0f);
        EXPECT_EQ(GameCam.blendtime, 0.0f);
        EXPECT_EQ(GameCam.blendduration, 0.0f);
        EXPECT_EQ(GameCam.railshift, 0.0f);
        EXPECT_EQ(GameCam.sideshift, 0.0f);
        EXPECT_EQ(GameCam.vertical, 0);
        tick();
        ASSERT_NE(best_cRPos, nullptr);
        EXPECT_EQ(GameCam.mode, 5);
        EXPECT_EQ(GameCam.lookrail, -1);
        EXPECT_TRUE(same(GameCam.pos, best_cRPos->pos)) << GameCam.pos.x << " " << GameCam.pos.y << " "
                                                         << GameCam.pos.z;
        EXPECT_TRUE(same(GameCam.target, GameCam.pos));
        EXPECT_EQ(GameCam.mtx.m[12], GameCam.pos.x);
        EXPECT_EQ(GameCam.mtx.m[14], GameCam.pos.z);
        EXPECT_EQ(memcmp(&pKaCam->mtx, &GameCam.mtx, sizeof GameCam.mtx), 0) << "installed as the engine's camera";
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(GameCam.rot[r * 3 + k], GameCam.mtx.m[r * 4 + k]) << r << k;
        EXPECT_EQ(GameCam.playerangle, (uint16_t)KaAtan2D(player->obj.pos.x - GameCam.pos.x,
                                                          player->obj.pos.z - GameCam.pos.z));
        // Already on its aim: a second tick moves nothing.
        cammtx_s first = GameCam;
        tick();
        EXPECT_TRUE(same(GameCam.pos, first.pos));
        EXPECT_EQ(GameCam.xrot, first.xrot);
        EXPECT_EQ(GameCam.yrot, first.yrot);
        EXPECT_GT(GameCam.xrot, 0) << "looking down at the player";
        // The same tick without the reset eases from where the camera was.
        GameCam.pos = {40.0f, 40.0f, 40.0f};
        tick();
        EXPECT_FALSE(same(GameCam.pos, first.pos));
        EXPECT_LT(GameCam.pos.x, 40.0f);
    }
}

TEST(GameCamera, AShakeKeepsTheStrongerOfTwoAndFadesWithDistance)
{
    state_s s;
    player->obj.pos = {0.0f, 0.0f, 0.0f};
    kavec_s at5 = {3.0f, 0.0f, 4.0f}, at9 = {0.0f, 9.0f, 0.0f}, at10 = {10.0f, 0.0f, 0.0f};
    struct step_s {
        float strength;
        kavec_s *source;
        float want;
    } steps[] = {
        {1.0f, &at5, 0.5f},
        // Stronger than the running 0.5 before scaling: a far source lowers it.
        {0.6f, &at9, 0.06f},
        {0.05f, nullptr, 0.06f},   // weaker: kept
        {0.3f, nullptr, 0.3f},
        {0.9f, &at10, 0.3f},       // 10 away: nothing
        {0.2f, &at5, 0.3f},
    };
    for (const step_s &st : steps) {
        JudderGameCamera(&GameCam, st.strength, st.source);
        EXPECT_NEAR(GameCam.judder, st.want, 1e-6) << st.strength;
    }
}

// While it shakes, the matrix's pitch swings either side of the camera's,
// and the shake runs out after its seconds.
TEST(GameCamera, TheShakeIsASquareWaveOnThePitch)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        state_s s(hz);
        world_s w;
        route(w);
        w.install();
        player->obj.pos = {0.5f, 0.0f, 9.0f};
        tick();
        tick();
        cammtx_s still = GameCam;
        JudderGameCamera(&GameCam, 0.5f, nullptr);
        int up = 0, down = 0, ticks = 0;
        while (GameCam.judder > 0.0f && ticks < 100) {
            tick();
            ticks++;
            EXPECT_EQ(GameCam.xrot, still.xrot) << "the camera's own pitch does not shake";
            // The forward row's height tells the matrix's pitch.
            float dy = GameCam.mtx.m[9] - still.mtx.m[9];
            // The swing is whole steps of 1/512 of the shake left.
            if (GameCam.judder * 512.0f >= 1.0f) {
                EXPECT_NE(dy, 0.0f) << ticks;
                (dy > 0 ? up : down)++;
            }
        }
        EXPECT_EQ(GameCam.judder, 0.0f);
        EXPECT_NEAR(ticks, 0.5f / tick_of(hz), 1.0f);
        EXPECT_GT(up, 4);
        EXPECT_GT(down, 4);
        tick();
        EXPECT_EQ(memcmp(&GameCam.mtx, &still.mtx, sizeof still.mtx), 0) << "over: the matrix is the still one";
        // The swing is 512 steps a second of shake left, down in the first
        // half of each period of the square wave, up in the second.
        float period = hz == 60 ? 1.0f / 15.0f : 0.08f;
        for (float phase : {0.25f, 0.75f}) {
            SCOPED_TRACE(phase);
            GameCam.judder = (7.0f + phase) * period + tick_of(hz);
            tick();
            int a = (int)(GameCam.judder * 512.0f);
            ASSERT_GT(a, 200);
            kamtx_s want = view_with_pitch(GameCam, phase < 0.5f ? GameCam.xrot - a : GameCam.xrot + a);
            EXPECT_EQ(memcmp(&GameCam.mtx, &want, sizeof want), 0);
        }
    }
}

// Without rails the camera follows 5 units behind; from nearer it backs
// off, from further it closes in, and it settles there.
TEST(GameCamera, TheFollowCameraSettlesFiveUnitsAway)
{
    for (int hz : {50, 60}) {
        for (float start : {2.0f, 4.5f, 6.0f, 6.9f, 9.0f}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz from " << start);
            state_s s(hz);
            player->obj.pos = {1.0f, 0.0f, 1.0f};
            player->obj.yrot = 0;
            tick();
            ASSERT_EQ(GameCam.mode, 4);
            EXPECT_NEAR(xz_distance(GameCam.pos, player->obj.pos), 5.0f, 1e-4) << "snapped behind him";
            EXPECT_NEAR(GameCam.pos.z, -4.0f, 1e-4);
            GameCam.pos = {1.0f + start * 0.6f, GameCam.pos.y, 1.0f - start * 0.8f};
            float last = start;
            for (int i = 0; i < 3000; i++) {
                tick();
                float d = xz_distance(GameCam.pos, player->obj.pos);
                // Never past the follow distance.
                if (start < 5.0f)
                    EXPECT_LE(d, 5.0f + 1e-4);
                else
                    EXPECT_GE(d, 5.0f - 1e-4);
                EXPECT_LE(fabsf(d - 5.0f), fabsf(last - 5.0f) + 1e-5);
                last = d;
            }
            EXPECT_NEAR(last, 5.0f, 0.01f);
            // It keeps its side of the player.
            EXPECT_GT(GameCam.pos.x, player->obj.pos.x);
        }
    }
}

// Walking into a "moocam" area blends to the area's camera over half a
// second, and walking out blends back as long.
TEST(GameCamera, MoocamAreasBlendInAndOutOverHalfASecond)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        state_s s(hz);
        world_s w;
        route(w);
        area(w, "moocam_00");
        w.install();
        ASSERT_NE(SplTab[9].spl, nullptr);
        player->obj.pos = {0.0f, 0.0f, 6.0f};
        tick();
        tick();
        ASSERT_EQ(GameCam.mode, 5);
        for (int leg = 0; leg < 2; leg++) {
            SCOPED_TRACE(leg ? "out" : "in");
            player->obj.pos = leg ? kavec_s{2.0f, 0.0f, 12.0f} : kavec_s{5.0f, 0.0f, 12.0f};
            kavec_s before = GameCam.pos;
            cammtx_s last = GameCam;
            tick();
            EXPECT_EQ(GameCam.mode, leg ? 5 : 23);
            EXPECT_EQ(GameCam.blendduration, 0.5f);
            // The target starts from the last one; the height eases at a
            // quarter of its rate while the blend runs.
            if (!leg) {
                float f = tick_of(hz) / 0.5f;
                EXPECT_NEAR(GameCam.target.x, last.target.x + (6.0f - last.target.x) * f, 1e-4);
                EXPECT_NEAR(GameCam.target.y, last.target.y + (4.0f - last.target.y) * f, 1e-4);
                EXPECT_NEAR(GameCam.target.z, last.target.z + (4.0f - last.target.z) * f, 1e-4);
                float follow = hz == 60 ? 0.125f : 0.15f, step = hz == 60 ? 0.001f : 0.0012f;
                EXPECT_FLOAT_EQ(GameCam.rate[0], follow);
                EXPECT_FLOAT_EQ(GameCam.rate[1], follow - step);
            }
            EXPECT_LT(xz_distance(GameCam.pos, before), 0.5f) << "no jump";
            int ticks = 1;
            cammtx_s prev = GameCam;
            while (GameCam.blendtime < GameCam.blendduration && ticks < 100) {
                prev = GameCam;
                tick();
                ticks++;
            }
            EXPECT_NEAR(ticks, 0.5f / tick_of(hz), 1.0f);
            // The tick that ends the blend eases the height toward its full
            // rate again.
            EXPECT_FLOAT_EQ(GameCam.rate[1], prev.rate[1] + (hz == 60 ? 0.001f : 0.0012f));
            for (int i = 0; i < 200; i++)
                tick();
        }
        // Inside, the camera ends near the area's own point.
        player->obj.pos = {5.0f, 0.0f, 12.0f};
        for (int i = 0; i < 400; i++)
            tick();
        EXPECT_NEAR(GameCam.pos.x, 6.0f, 0.05f);
        EXPECT_NEAR(GameCam.pos.z, 4.0f, 0.05f);
    }
}

// The mode each level and state chooses.
TEST(GameCamera, ModeChoiceByLevelAndState)
{
    struct row_s {
        const char *what;
        int level;
        std::function<void(world_s &)> set;
        int mode;
    };
    const row_s rows[] = {
        {"a level without rails", 5, [](world_s &) {}, 4},
        {"on the rails", 5, [](world_s &w) { route(w); }, 5},
        {"off the rails", 5, [](world_s &w) { route(w); player->obj.pos.x = 30.0f; }, 4},
        {"a drop camera", 5, [](world_s &w) { w.add("plopcam", {{0, 9, 0}, {0, 0, 5}}); }, 10},
        {"no player", 5, [](world_s &w) { route(w); PLAYERCOUNT = 0; }, 0},
        {"the bonus transporter", 5, [](world_s &w) { route(w); Bonus = 1; }, 6},
        {"in the bonus round", 5, [](world_s &w) { route(w); Bonus = 2; }, 4},
        {"the gem path's way back", 5, [](world_s &w) { route(w); GemPath = 3; }, 6},
        {"a vehicle toggle blending", 5,
         [](world_s &w) {
             route(w);
             static vtog_s z;
             static kagspline_s cam;
             z = vtog_s{};
             z.pCAM = &cam;
             pVTog = &z;
             vtog_blend = 1;
             vtog_duration = 1.0f;
         },
         28},
        {"dying", 5,
         [](world_s &w) {
             route(w);
             player->obj.dead = 2;
         },
         30},
        {"crushed", 5,
         [](world_s &w) {
             route(w);
             player->obj.dead = 8;
         },
         30},
        {"dying, not the player's body", 5,
         [](world_s &w) {
             route(w);
             player->obj.dead = 2;
             player->obj.flags = 0x2;
         },
         5},
        {"a smacko area", 5, [](world_s &w) { route(w); area(w, "smacko_cam_00"); player->obj.pos = {5, 0, 12}; }, 22},
        {"a moocam area", 5, [](world_s &w) { route(w); area(w, "moocam_02"); player->obj.pos = {5, 0, 12}; }, 23},
        {"a rotated level", 6, [](world_s &) {}, 5},
        {"a rolling-sphere level", 11, [](world_s &w) { route(w); }, 16},
        {"level 32's rolling sphere", 32, [](world_s &w) { route(w); }, 16},
        {"the arena", 21, [](world_s &) {}, 16},
        {"a flying level", 18, [](world_s &w) { route(w); }, 14},
        {"level 30's first part", 30, [](world_s &w) { route(w); }, 5},
        {"level 30's second part", 30, [](world_s &) { level_part_2 = 1; }, 14},
        {"the level-23 boss's intro", 23,
         [](world_s &w) {
             route(w);
             Quelpost_Intro = 1;
             world_nearest_d2 = 25.0f;
         },
         27},
        {"the level-23 boss after his intro", 23,
         [](world_s &w) {
             route(w);
             world_nearest_d2 = 25.0f;
         },
         5},
        {"the level-23 boss too far", 23,
         [](world_s &w) {
             route(w);
             Quelpost_Intro = 1;
             world_nearest_d2 = 1.0e6f;
         },
         5},
        {"the space boss far", 25, [](world_s &) {}, 26},
        {"the space boss's intro", 25,
         [](world_s &) {
             Kobbelin_Intro = 1;
             world_nearest_d2 = 25.0f;
         },
         27},
        {"the space boss defeated", 25,
         [](world_s &) {
             Kobbelin_Intro = 1;
             SpaceZeltor_Defeated = 1;
             world_nearest_d2 = 25.0f;
         },
         26},
        {"the titles", 35, [](world_s &) {}, 8},
        {"game over", 38, [](world_s &) {}, 25},
        {"game over's drop camera", 38, [](world_s &w) { w.add("plopcam", {{0, 9, 0}, {0, 0, 5}}); }, 10},
        {"the space cut", 40, [](world_s &) {}, 32},
        {"the credits", 43, [](world_s &) {}, 34},
        {"the hub", 37, [](world_s &) {}, 9},
        {"the hub's front end", 37, [](world_s &) { GameMode = 1; }, 33},
        {"the hub's death route ride", 37, [](world_s &) { Death = 1; }, 6},
        {"the hub's death route", 37, [](world_s &) { Death = 2; }, 4},
        {"the hub's death route's way back", 37, [](world_s &) { Death = 3; }, 6},
        {"the hub's rails", 37, [](world_s &w) { route(w); }, 5},
        {"the hub's load and save menu", 37,
         [](world_s &w) {
             w.add("loadsave_cam", {{0, 5, 0}, {0, 5, 5}});
             w.add("loadsave_look", {{0, 0, 0}, {0, 0, 5}});
             Cursor.menu = 19;
         },
         31},
        {"the hub's other menus", 37,
         [](world_s &w) {
             w.add("loadsave_cam", {{0, 5, 0}, {0, 5, 5}});
             w.add("loadsave_look", {{0, 0, 0}, {0, 0, 5}});
             Cursor.menu = 18;
         },
         9},
    };
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << r.what);
            state_s s(hz, r.level);
            Cursor.menu = -1;
            Cursor.next_menu = -1;
            Cursor.wait = 0;
            player->obj.pos = {0.5f, 0.0f, 9.0f};
            world_s w;
            r.set(w);
            w.install();
            tick();
            EXPECT_EQ(GameCam.mode, r.mode);
            tick();
            EXPECT_EQ(GameCam.mode, r.mode) << "the second tick";
            EXPECT_TRUE(std::isfinite(GameCam.pos.x) && std::isfinite(GameCam.pos.y) && std::isfinite(GameCam.pos.z));
        }
    }
    Cursor.menu = -1;
}

// A transporter ride eases along its camera spline; one of no length is at
// its end at once.
TEST(GameCamera, TheTransporterRideFollowsItsSpline)
{
    struct row_s {
        const char *what;
        int bonus, death;
        float time, duration;
        float want_z;
    } rows[] = {
        {"the bonus ride's start", 1, 0, 0.0f, 2.0f, 0.0f},
        {"half way", 1, 0, 1.0f, 2.0f, 5.0f},
        // Eased: 0.5 - 0.5 cos(a quarter of a half turn).
        {"a quarter of the way", 1, 0, 0.5f, 2.0f, 1.4644661f},
        {"at its end", 1, 0, 2.0f, 2.0f, 10.0f},
        {"a ride of no length", 1, 0, 0.0f, 0.0f, 10.0f},
        {"the death route's way back starts at the end", 0, 3, 0.0f, 2.0f, 10.0f},
        {"a way back of no length is back at the start", 0, 3, 0.0f, 0.0f, 0.0f},
    };
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << r.what);
            state_s s(hz);
            std::vector<kavec_s> pts = {{0, 2, 0}, {0, 2, 10}};
            kagspline_s cam{};
            cam.len = 2;
            cam.ptsize = (int16_t)sizeof(kavec_s);
            cam.pts = (char *)pts.data();
            Bonus = r.bonus;
            Death = r.death;
            bonus_pCAM = death_pCAM = &cam;
            bonus_time = death_time = r.time;
            bonus_duration = death_duration = r.duration;
            tick();
            EXPECT_EQ(GameCam.mode, 6);
            EXPECT_NEAR(GameCam.pos.z, r.want_z, 1e-4);
            EXPECT_EQ(pVIS, &cam);
            EXPECT_FLOAT_EQ(GameCam.rate[0], 0.1f);
            EXPECT_FLOAT_EQ(GameCam.rate[1], hz == 60 ? 0.125f : 0.15f);
            // Then it eases a tenth of the way each tick.
            if (r.bonus && r.duration > 0.0f) {
                float z = GameCam.pos.z;
                bonus_time = r.duration - bonus_time;
                tick();
                EXPECT_NEAR(GameCam.pos.z, z + (10.0f - 2.0f * z) * 0.1f, 1e-4);
            }
            Bonus = Death = 0;
            tick();
            EXPECT_EQ(pVIS, nullptr) << "the ride over, nothing names the visibility spline";
        }
    }
}

// The space cut and the credits view snap every tick.
TEST(GameCamera, TheFixedViewsSnapEveryTick)
{
    for (int level : {40, 43}) {
        state_s s(50, level);
        tick();
        kavec_s first = GameCam.pos;
        GameCam.pos = {7.0f, 7.0f, 7.0f};
        tick();
        EXPECT_TRUE(same(GameCam.pos, first)) << level;
        if (level == 40)
            EXPECT_TRUE(same(first, campos_SPACE));
    }
    // The title logo looks straight down, game over straight ahead.
    for (int level : {35, 38}) {
        state_s s(50, level);
        tick();
        tick();
        EXPECT_EQ(GameCam.xrot, level == 35 ? 0x4000 : 0) << level;
        EXPECT_EQ(GameCam.yrot, 0) << level;
    }
}

// A cutscene's matrix takes the camera for its tick only, and the flag
// that says a cut runs goes back to 0 once the cut stops handing it over.
TEST(GameCamera, ACutsceneMatrixTakesOverForItsTickOnly)
{
    state_s s;
    world_s w;
    route(w);
    w.install();
    player->obj.pos = {0.5f, 0.0f, 9.0f};
    tick();
    kamtx_s m{};
    for (int i = 0; i < 16; i++)
        m.m[i] = (float)(i + 1);
    cutscenecammtx = m;
    set_cutscenecammtx = 1;
    tick();
    EXPECT_EQ(cut_on, 1);
    EXPECT_EQ(set_cutscenecammtx, 0);
    EXPECT_EQ(memcmp(&GameCam.mtx, &m, sizeof m), 0);
    EXPECT_EQ(memcmp(&pKaCam->mtx, &m, sizeof m), 0);
    tick();
    EXPECT_EQ(cut_on, 0);
    EXPECT_EQ(GameCam.mode, 5);
    EXPECT_NE(memcmp(&GameCam.mtx, &m, sizeof m), 0);
}

// Standing where two rails overlap, the camera sits between their camera
// points; the rail heading it keeps is the first's turned by the others'
// mean turn from it, which with two is the second's.
TEST(GameCamera, BetweenTwoRailsTheCameraTakesTheirMean)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        state_s s(hz);
        world_s w;
        route(w);
        // A second strip over the same ground, turned a little, its camera
        // spline off to the left.
        std::vector<kavec_s> l, m, r;
        for (int k = 0; k <= 12; k++) {
            float z = -2.0f + 2.0f * (float)k;
            l.push_back({-3.0f, 0.0f, z + 1.0f});
            m.push_back({-4.0f, 3.0f, z - 5.0f});
            r.push_back({3.0f, 0.0f, z - 1.0f});
        }
        w.rail("01", l, m, r);
        w.install();
        player->obj.pos = {0.5f, 0.0f, 9.0f};
        tick();
        ASSERT_EQ(cRPosCOUNT, 2);
        kavec_s a = cRPos[0].pos, b = cRPos[1].pos;
        EXPECT_NEAR(GameCam.pos.x, (a.x + b.x) * 0.5f, 1e-5);
        EXPECT_NEAR(GameCam.pos.z, (a.z + b.z) * 0.5f, 1e-5);
        int ra = cRPos[0].railangle, rb = cRPos[1].railangle;
        ASSERT_NE(ra, rb);
        EXPECT_EQ((int16_t)best_railangle, rb);
        // With more than one candidate the yaw is the aim itself.
        ASSERT_EQ(GameCam.sideshift, 0.0f);
        kavec_s look = centre_of(player->obj);
        EXPECT_EQ(GameCam.yrot & 0xFFFF, KaAtan2D(look.x - GameCam.pos.x, look.z - GameCam.pos.z) & 0xFFFF);
    }
}

// An arena boss coming near turns the camera onto him and the player in one
// blend of a second, which runs to its end while he stays near.
TEST(GameCamera, AnArenaBossComingNearBlendsInOnce)
{
    for (int hz : {50, 60}) {
        for (int level : {23, 25}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, level " << level);
            state_s s(hz, level);
            world_s w;
            route(w);
            w.install();
            player->obj.pos = {0.5f, 0.0f, 9.0f};
            tick();
            tick();
            ASSERT_EQ(GameCam.mode, level == 23 ? 5 : 26);
            (level == 23 ? Quelpost_Intro : Kobbelin_Intro) = 1;
            world_nearest_d2 = 25.0f;
            world_nearest_at = {0.5f, 0.0f, 12.0f};
            tick();
            ASSERT_EQ(GameCam.mode, 27);
            EXPECT_EQ(GameCam.blendduration, 1.0f);
            int ticks = 1;
            while (GameCam.blendtime < GameCam.blendduration && ticks < 200) {
                tick();
                ticks++;
                EXPECT_EQ(GameCam.mode, 27);
            }
            EXPECT_NEAR(ticks, 1.0f / tick_of(hz), 1.5f);
            // Level 23's boss camera stands at its place; level 25's comes 3
            // toward the two of them.
            kavec_s at = level == 23 ? BOSSCAMPOS2 : BOSSCAMPOS;
            float d = sqrtf((GameCam.target.x - at.x) * (GameCam.target.x - at.x) +
                            (GameCam.target.y - at.y) * (GameCam.target.y - at.y) +
                            (GameCam.target.z - at.z) * (GameCam.target.z - at.z));
            EXPECT_NEAR(d, level == 23 ? 0.0f : 3.0f, 1e-4);
            if (level == 25)
                EXPECT_GT(GameCam.target.z, at.z) << "toward the player";
        }
    }
}

// Nearer than 5 the follow camera backs off at up to 1.2 times its rate,
// from 5 to 7 it closes in slowly, further away at its full rate.
TEST(GameCamera, TheFollowCameraEasesByItsDistance)
{
    struct row_s {
        float d, rate; // of the follow rate
    } rows[] = {{2.0f, 1.2f}, {4.0f, 0.4f}, {5.0f, 0.0f}, {6.0f, 0.5f}, {6.5f, 0.75f}, {7.0f, 1.0f}, {9.0f, 1.0f}};
    for (int hz : {50, 60}) {
        float follow = hz == 60 ? 0.125f : 0.15f;
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz at " << r.d);
            state_s s(hz);
            player->obj.pos = {1.0f, 0.0f, 1.0f};
            tick();
            ASSERT_EQ(GameCam.mode, 4);
            for (int i = 0; i < 400; i++) {
                GameCam.pos = {1.0f + r.d * 0.6f, GameCam.pos.y, 1.0f - r.d * 0.8f};
                tick();
            }
            EXPECT_NEAR(GameCam.rate[0], follow * r.rate, 1e-5);
            EXPECT_NEAR(GameCam.rate[2], follow * r.rate, 1e-5);
            EXPECT_NEAR(GameCam.rate[1], follow, 1e-5);
        }
    }
}

// Which changes of mode blend, and for how long; the others snap.
TEST(GameCamera, AChangeOfModeBlendsOrSnaps)
{
    static vtog_s zone;
    static kagspline_s zone_cam;
    struct row_s {
        const char *what;
        int level;
        std::function<void(world_s &)> world;
        std::function<void()> before, after;
        int from, to;
        float blend;
    };
    auto loadsave = [](world_s &w) {
        w.add("loadsave_cam", {{0, 5, 0}, {0, 5, 5}});
        w.add("loadsave_look", {{0, 0, 0}, {0, 0, 5}});
    };
    const row_s rows[] = {
        {"into the smacko area", 5, [](world_s &w) { route(w); area(w, "smacko_cam_00"); },
         [] { player->obj.pos = {0.5f, 0.0f, 9.0f}; }, [] { player->obj.pos = {5.0f, 0.0f, 12.0f}; }, 5, 22, 1.0f},
        {"out of the smacko area", 5, [](world_s &w) { route(w); area(w, "smacko_cam_00"); },
         [] { player->obj.pos = {5.0f, 0.0f, 12.0f}; }, [] { player->obj.pos = {0.5f, 0.0f, 9.0f}; }, 22, 5, 1.0f},
        {"a vehicle toggle's end", 5, [](world_s &w) { route(w); },
         [] {
             zone = vtog_s{};
             zone.pCAM = &zone_cam;
             pVTog = &zone;
             vtog_blend = 1;
             vtog_duration = 1.0f;
             player->obj.pos = {0.5f, 0.0f, 9.0f};
         },
         [] { vtog_time = 2.0f; }, 28, 5, 1.0f},
        {"the hub into the load and save menu", 37, loadsave, [] { Cursor.menu = -1; }, [] { Cursor.menu = 19; }, 9,
         31, 1.0f},
        {"the load and save menu back to the hub", 37, loadsave, [] { Cursor.menu = 19; }, [] { Cursor.menu = -1; },
         31, 9, 1.0f},
        {"off the rails", 5, [](world_s &w) { route(w); }, [] { player->obj.pos = {0.5f, 0.0f, 9.0f}; },
         [] { player->obj.pos = {30.0f, 0.0f, 9.0f}; }, 5, 4, 0.0f},
    };
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << r.what);
            state_s s(hz, r.level);
            Cursor.menu = -1;
            Cursor.next_menu = -1;
            Cursor.wait = 0;
            world_s w;
            r.world(w);
            w.install();
            r.before();
            tick();
            tick();
            ASSERT_EQ(GameCam.mode, r.from);
            GameCam.blendtime = GameCam.blendduration = 0.0f;
            r.after();
            tick();
            ASSERT_EQ(GameCam.mode, r.to);
            EXPECT_EQ(GameCam.blendduration, r.blend);
            if (r.blend == 0.0f)
                EXPECT_TRUE(same(GameCam.pos, GameCam.target)) << "snapped";
        }
    }
    Cursor.menu = -1;
}

// With the camera spline beside the strip, the camera slides along the rail
// by the cosine of the player's heading from it, -2 on level 23, at a rate
// of that much per second; swimming it stays.
TEST(GameCamera, ASideCameraSlidesAlongTheRail)
{
    struct row_s {
        const char *what;
        float cx;
        int heading, level, control;
        float want;
    } rows[] = {
        {"camera to the right, facing along", 5.0f, 0, 5, 0, 1.0f},
        {"camera to the left, facing back", -5.0f, 0x8000, 5, 0, -1.0f},
        {"facing across", 5.0f, 0x4000, 5, 0, 0.0f},
        {"camera behind", 0.0f, 0, 5, 0, 0.0f},
        {"level 23", 5.0f, 0, 23, 0, -2.0f},
        {"swimming", 5.0f, 0, 5, 2, 0.0f},
    };
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << r.what);
            state_s s(hz, r.level);
            world_s w;
            route(w);
            // Beside the strip rather than behind it.
            for (kavec_s &v : w.splines[1].pts)
                if (r.cx != 0.0f)
                    v = {v.x + r.cx, v.y, v.z + 5.0f};
            w.install();
            VEHICLECONTROL = r.control;
            player->obj.pos = {0.5f, 0.0f, 9.0f};
            player->obj.yrot = (uint16_t)r.heading;
            tick();
            ASSERT_EQ(GameCam.mode, 5);
            float first = fabsf(r.want) * tick_of(hz);
            EXPECT_NEAR(GameCam.sideshift, r.want < 0 ? -first : first, 1e-6);
            EXPECT_NEAR(GameCam.pos.z - best_cRPos->pos.z, GameCam.sideshift, 1e-5) << "along the rail's heading";
            for (int i = 0; i < 300; i++)
                tick();
            EXPECT_NEAR(GameCam.sideshift, r.want, 1e-5);
            EXPECT_EQ(GameCam.railshift, 0.0f);
        }
    }
}

// Facing back down the rail with the camera behind, its point walks back
// along the camera spline by up to 2, 2 units a second; not in a super
// slam that has not landed.
TEST(GameCamera, FacingBackTheRailCameraWalksBack)
{
    struct row_s {
        const char *what;
        int heading, slam;
        float want;
    } rows[] = {
        {"facing along", 0, 0, 0.0f},
        {"facing back", 0x8000, 0, -2.0f},
        {"facing back in a super slam", 0x8000, 2, 0.0f},
    };
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << r.what);
            state_s s(hz);
            world_s w;
            route(w);
            w.install();
            player->obj.pos = {0.5f, 0.0f, 9.0f};
            player->obj.yrot = (uint16_t)r.heading;
            player->slam = (uint8_t)r.slam;
            tick();
            ASSERT_EQ(GameCam.mode, 5);
            EXPECT_NEAR(GameCam.railshift, r.want < 0.0f ? -2.0f * tick_of(hz) : 0.0f, 1e-6);
            for (int i = 0; i < 200; i++)
                tick();
            EXPECT_NEAR(GameCam.railshift, r.want, 1e-6);
            EXPECT_NEAR(GameCam.target.z, best_cRPos->pos.z + r.want, 1e-4);
        }
    }
}

// How fast each view turns toward its aim: a shift of 3 closes an eighth of
// the gap a tick, 4 a sixteenth.
TEST(GameCamera, EachViewTurnsTowardItsAimAtItsOwnPace)
{
    struct row_s {
        const char *what;
        int level;
        std::function<void(world_s &)> set;
        int mode, pitch_shift, yaw_shift;
    };
    const row_s rows[] = {
        {"the rail camera", 5, [](world_s &w) { route(w); }, 5, 3, 4},
        {"the rail camera in the mine tub", 5,
         [](world_s &w) {
             route(w);
             VEHICLECONTROL = 1;
             player->obj.vehicle = 161;
         },
         5, 2, 3},
        {"a moocam area", 5, [](world_s &w) { route(w); area(w, "moocam_00"); player->obj.pos = {5, 0, 12}; }, 23, 3, 3},
        {"the hub", 37, [](world_s &) {}, 9, 3, 2},
        {"following", 5, [](world_s &) {}, 4, 3, 4},
    };
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << r.what);
            state_s s(hz, r.level);
            Cursor.menu = -1;
            player->obj.pos = {0.5f, 0.0f, 9.0f};
            world_s w;
            r.set(w);
            w.install();
            for (int i = 0; i < 300; i++)
                tick();
            ASSERT_EQ(GameCam.mode, r.mode);
            int x0 = (GameCam.xrot + 0x1000) & 0xFFFF, y0 = (GameCam.yrot + 0x1000) & 0xFFFF;
            GameCam.xrot = x0;
            GameCam.yrot = y0;
            tick();
            EXPECT_EQ(RotDiff(x0, GameCam.xrot), RotDiff(x0, GameCam.curxrot) >> r.pitch_shift);
            EXPECT_EQ(RotDiff(y0, GameCam.yrot), RotDiff(y0, GameCam.curyrot) >> r.yaw_shift);
        }
    }
}

// The hub camera stands 9.3 up, about 4 from the player toward the hub's
// centre, and swings round at most 1310 (1092 at 60 Hz) a tick.
TEST(GameCamera, TheHubCameraSwingsRoundItsCentre)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        state_s s(hz, 37);
        Cursor.menu = -1;
        player->obj.pos = {5.0f, 0.0f, 0.0f};
        tick();
        ASSERT_EQ(GameCam.mode, 9);
        EXPECT_EQ(GameCam.hubangle, 0xC000);
        EXPECT_FLOAT_EQ(GameCam.pos.y, 9.3f);
        EXPECT_NEAR(GameCam.pos.z, 0.0f, 1e-5);
        EXPECT_NEAR(xz_distance(GameCam.pos, player->obj.pos), 4.0f * 9.0f / 9.1f, 1e-4);
        player->obj.pos = {0.0f, 0.0f, 5.0f};
        tick();
        EXPECT_EQ(GameCam.hubangle, 0xC000 - (hz == 60 ? 1092 : 1310));
        // Within a unit of the centre it keeps its angle.
        uint16_t a = GameCam.hubangle;
        player->obj.pos = {0.5f, 0.0f, 0.5f};
        tick();
        EXPECT_EQ(GameCam.hubangle, a);
    }
}

// The rolling-sphere camera eases to 2.5 above the sphere for the first 2
// seconds of the level, then to 5.0; the sphere's reset puts it there.
TEST(GameCamera, TheRollingSphereCameraRisesAfterTheStart)
{
    float saved = KWYLLCAMHEIGHT;
    for (int hz : {50, 60}) {
        uint32_t early = hz == 60 ? 120 : 100;
        float step = hz == 60 ? 1.0f / 30.0f : 0.04f;
        struct row_s {
            uint32_t frame;
            float from, want;
        } rows[] = {{0, 4.0f, 4.0f - step}, {early - 1, 2.5f, 2.5f}, {early, 4.0f, 4.0f + step}, {early * 5, 4.99f, 5.0f}};
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz at tick " << r.frame);
            state_s s(hz, 11);
            GameTimer.frame = r.frame;
            KWYLLCAMHEIGHT = r.from;
            player->obj.pos = {1.0f, 2.0f, 3.0f};
            tick();
            ASSERT_EQ(GameCam.mode, 16);
            EXPECT_FLOAT_EQ(KWYLLCAMHEIGHT, r.want);
            float h = KWYLLCAMHEIGHT;
            EXPECT_NEAR(GameCam.pos.x, 1.0f + h, 1e-5);
            EXPECT_NEAR(GameCam.pos.y, 2.5f + h, 1e-5);
            EXPECT_NEAR(GameCam.pos.z, 3.0f - h, 1e-5);
            GameCam.pos = {9.0f, 9.0f, 9.0f};
            ResetKwyllCamera = 1;
            tick();
            EXPECT_EQ(ResetKwyllCamera, 0);
            EXPECT_NEAR(GameCam.pos.x, 1.0f + KWYLLCAMHEIGHT, 1e-5);
        }
    }
    KWYLLCAMHEIGHT = saved;
}

// The pitch (and in some views the yaw) lead their aim by an eighth-wise
// share: 4 of 8 in the leading views, 6 in the mine tub, none on the levels
// and in the views without it; level 3 keeps the pitch's lead only.
TEST(GameCamera, TheViewLeadsItsAimByModeAndLevel)
{
    struct row_s {
        const char *what;
        int level;
        std::function<void(world_s &)> set;
        int mode, lead, yaw_lead;
    };
    const row_s rows[] = {
        {"the rail camera", 5, [](world_s &w) { route(w); }, 5, 4, 4},
        {"the rail camera on level 9", 9, [](world_s &w) { route(w); }, 5, 0, 0},
        {"the rail camera in the mine tub", 5,
         [](world_s &w) {
             route(w);
             VEHICLECONTROL = 1;
             player->obj.vehicle = 161;
         },
         5, 6, 6},
        {"the rail camera on level 3", 3, [](world_s &w) { route(w); }, 5, 4, 0},
        {"following", 5, [](world_s &) {}, 4, 0, 0},
        {"the hub", 37, [](world_s &) {}, 9, 4, 0},
        {"a moocam area", 5, [](world_s &w) { route(w); area(w, "moocam_00"); player->obj.pos = {5, 0, 12}; }, 23, 4, 4},
        {"the space boss", 25, [](world_s &) {}, 26, 4, 4},
    };
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << r.what);
            state_s s(hz, r.level);
            Cursor.menu = -1;
            player->obj.pos = {0.5f, 0.0f, 9.0f};
            world_s w;
            r.set(w);
            w.install();
            tick();
            ASSERT_EQ(GameCam.mode, r.mode);
            ASSERT_EQ(GameCam.sideshift, 0.0f);
            kavec_s look = centre_of(player->obj);
            kavec_s at = GameCam.pos;
            float hd = sqrtf((look.x - at.x) * (look.x - at.x) + (look.z - at.z) * (look.z - at.z));
            int p = -KaAtan2D(look.y - at.y, hd);
            EXPECT_EQ(GameCam.xrot & 0xFFFF, (r.lead ? p * r.lead / 8 : p) & 0xFFFF);
            int h = KaAtan2D(look.x - at.x, look.z - at.z), yaw = h;
            if (r.yaw_lead && r.mode == 5) {
                int base = cRPos[0].camangle;
                yaw = base + RotDiff(base, h) * r.yaw_lead / 8;
            } else if (r.yaw_lead && r.mode == 23) {
                // From the heading to the middle of the area's points.
                int c = KaAtan2D(6.0f - at.x, 10.4f - at.z);
                yaw = c + RotDiff(c, h) * r.yaw_lead / 8;
            } else if (r.yaw_lead && r.mode == 26) {
                yaw = RotDiff(0, h) * r.yaw_lead / 8;
            }
            EXPECT_EQ(GameCam.yrot & 0xFFFF, yaw & 0xFFFF);
        }
    }
}

// Reaching an upright piece of the rail turns the camera over a second; the
// camera point then rises with the player's top between the heights of the
// piece's two camera points.
TEST(GameCamera, AnUprightPieceRaisesTheRailCamera)
{
    struct row_s {
        float y, want;
    } rows[] = {{-3.0f, 1.0f}, {2.5f, 3.5f}, {5.0f, 4.0f}};
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz at " << r.y);
            state_s s(hz);
            world_s w;
            w.rail("00", {{-2, 0, 0}, {-2, 0, 2}, {-2, 3, 2}, {-2, 3, 4}, {-2, 3, 6}},
                   {{0, 1, -3}, {0, 1, -1}, {0, 4, -1}, {0, 4, 1}, {0, 4, 3}},
                   {{2, 0, 0}, {2, 0, 2}, {2, 3, 2}, {2, 3, 4}, {2, 3, 6}});
            w.install();
            player->obj.pos = {0.0f, 3.0f, 3.0f};
            tick();
            tick();
            ASSERT_EQ(GameCam.vertical, 0);
            player->obj.pos = {0.0f, r.y, 1.0f};
            tick();
            EXPECT_EQ(GameCam.vertical, 1);
            EXPECT_EQ(GameCam.blendduration, 1.0f);
            for (int i = 0; i < 100; i++)
                tick();
            EXPECT_NEAR(GameCam.target.y, r.want, 1e-4);
        }
    }
}

// Dying, the camera backs off to 3 units from the body along the line it
// sees him on.
TEST(GameCamera, TheDyingCameraStandsThreeUnitsOff)
{
    state_s s;
    world_s w;
    route(w);
    w.install();
    player->obj.pos = {0.5f, 0.0f, 9.0f};
    tick();
    player->obj.dead = 2;
    tick();
    ASSERT_EQ(GameCam.mode, 30);
    const CharacterData &d = CData[player->obj.character];
    kavec_s look = player->obj.pos;
    look.y += (d.min.y + d.max.y) * player->obj.scale * 0.5f;
    float dx = GameCam.target.x - look.x, dy = GameCam.target.y - look.y, dz = GameCam.target.z - look.z;
    EXPECT_NEAR(sqrtf(dx * dx + dy * dy + dz * dz), 3.0f, 1e-4);
}
