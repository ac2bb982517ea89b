// The hub door probe on the stepped clock at 50 and 60 Hz: it comes out over
// the door the player stands on, comes down, settles and lights its beams,
// and leaves a while after he walks off; a paused game moves, lights and
// sounds nothing. The probe creature's beams stand a third of a turn apart.
#include <gtest/gtest.h>

#include "game/hub.h"
#include "game/main.h"
#include "game/probe.h"
#include "ka3d/kalightfx.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

namespace {

using lines = std::vector<std::string>;

struct probe_fixture_s {
    int hz = om_hz;
    explicit probe_fixture_s(int rate)
    {
        KaTrigInit();
        om_hz = rate;
        InitProbe();
        probepos = probedpos = probespk = {};
        Hub = 0;
        in_finish_pos = {3.0f, 1.0f, 10.0f};
        Paused = 0;
        *player = creature_s{};
        KaLgtArcLaserCnt = 0;
        world_calls.clear();
    }
    ~probe_fixture_s()
    {
        om_hz = hz;
        InitProbe();
        Hub = -1;
        in_finish_range = 0;
        Paused = 0;
        KaLgtArcLaserCnt = 0;
    }
};

// One drawn frame; on_door stands for the door count the hub keeps while
// the player stands on an open door (0 once he is off every door).
void step(bool on_door)
{
    in_finish_range = on_door ? 5 : 0;
    KaLgtArcLaserCnt = 0;
    world_calls.clear();
    YorvProbe();
}

int count(const lines &calls, const std::string &call)
{
    int n = 0;
    for (const std::string &c : calls)
        n += c == call;
    return n;
}

TEST(Probe, ComesDownSettlesLightsItsBeamsAndLeavesAfterThePlayer)
{
    struct row_s {
        int hz;
        int descent; // steps until the probe is down
        int stay;    // steps it stays, counted from the last one on the door
        int buzz;  // ticks of the small motor
    } rows[] = {{60, 43, 30, 6}, {50, 36, 25, 5}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.hz);
        probe_fixture_s f(r.hz);
        player->rumble = rumble_s{};
        step(true);
        EXPECT_EQ(probeon, 1);
        EXPECT_EQ(probepos.x, 3.0f);
        EXPECT_EQ(probepos.z, 10.0f);
        lines out = {"GameSfx 130"};
        EXPECT_EQ(lines(world_calls.begin(), world_calls.begin() + 1), out);
        // The pad rumbles at half strength for half a second and buzzes.
        EXPECT_EQ(player->rumble.power, 127);
        EXPECT_EQ(player->rumble.frames, r.hz * 127 / 256);
        EXPECT_EQ(player->rumble.buzz, r.buzz);
        // Coming down, the door's count is held back so that no warp starts
        // under a probe still in the air.
        int landed_sfx = 0;
        for (int t = 2; t < r.descent; t++) {
            step(true);
            ASSERT_EQ(in_finish_range, 1) << t;
            ASSERT_EQ(KaLgtArcLaserCnt, 0) << t;
            landed_sfx += count(world_calls, "GameSfx 75");
        }
        step(true);
        EXPECT_EQ(in_finish_range, 5) << "down: the count runs";
        EXPECT_EQ(landed_sfx + count(world_calls, "GameSfx 75"), 1);
        EXPECT_EQ(probecol, 240);
        EXPECT_EQ(KaLgtArcLaserCnt, 6) << "three beams of two arcs";
        for (int t = 0; t < 40; t++)
            step(true);
        EXPECT_EQ(probecol, 128 * r.hz);
        EXPECT_NEAR(probepos.y, 1.0f + 4.5f - 2.5f, 1e-4f);
        EXPECT_EQ(count(world_calls, "GameSfx 75"), 0) << "the landing sound plays once";
        const kalightarc_s &a = KaLgtArcLaserData[0];
        EXPECT_EQ(a.col, 0x80ff7f3fu);
        EXPECT_EQ(a.bowh, 0.3f);
        EXPECT_NEAR(a.start.y, probespk.y - 1.8f, 1e-5f);
        EXPECT_NEAR(a.end.y, probespk.y - 0.05f, 1e-5f);
        // Off the door: it stays its while, fades its beams and goes back up.
        for (int t = 1; t < r.stay; t++) {
            step(false);
            ASSERT_EQ(probecol, 128 * r.hz) << t;
        }
        step(false);
        int f8 = probecol / r.hz;
        EXPECT_EQ(f8, (128 * r.hz - 240) / r.hz);
        const kalightarc_s &fading = KaLgtArcLaserData[0];
        EXPECT_EQ(fading.col, (uint32_t)f8 << 24 | 0xff7f3fu);
        EXPECT_FLOAT_EQ(fading.bowh, (float)f8 / 426.66666f);
        EXPECT_NEAR(fading.end.y, probespk.y - 0.05f - (128 - f8) / 64.0f, 1e-5f);
        int t = r.stay;
        while (probeon && t < 1000) {
            step(false);
            t++;
        }
        EXPECT_EQ(t, r.stay - 1 + r.descent);
        EXPECT_EQ(world_calls, out);
        step(false);
        EXPECT_TRUE(world_calls.empty()) << "gone: nothing more";
    }
}

TEST(Probe, APausedGameHoldsTheDescentAndLightsAndSoundsNothing)
{
    probe_fixture_s f(50);
    for (int t = 0; t < 20; t++)
        step(true);
    ASSERT_EQ(probeon, 1);
    int y = probey, rot = proberot[1];
    Paused = 1;
    // The player walks on to another door's point while the game is held.
    in_finish_pos.x = 4.0f;
    int steps = 0;
    for (bool on : {true, false}) {
        for (int t = 0; t < 60; t++, steps++) {
            step(on);
            ASSERT_TRUE(world_calls.empty()) << steps;
            ASSERT_EQ(KaLgtArcLaserCnt, 0) << steps;
            ASSERT_EQ(probey, y) << steps;
            ASSERT_EQ(probetime, 1500) << "its stay does not run out while held";
        }
    }
    EXPECT_EQ(probeon, 1);
    // It still comes onto the new door at the height its held phase gives,
    // turning as it goes.
    EXPECT_NEAR(probepos.x, 4.0f, 0.005f);
    EXPECT_NEAR(probepos.y, 1.0f + 4.5f - 2.5f * KaSin(y / 50), 1e-4f);
    EXPECT_EQ(proberot[1], (int16_t)(rot + steps * 163));
    // Nor does a probe creature's beam effect.
    obj_s body{};
    DrawProbeFX(&body);
    EXPECT_EQ(KaLgtArcLaserCnt, 0);
    // Out of the hub the probe never comes.
    Paused = 0;
    InitProbe();
    Hub = -1;
    in_finish_range = 5;
    YorvProbe();
    EXPECT_EQ(probeon, 0);
}

TEST(Probe, ACreaturesBeamsStandAThirdOfATurnApartUnderIt)
{
    probe_fixture_s f(60);
    obj_s body{};
    body.pos = {1.0f, 2.0f, 3.0f};
    body.yrot = 0x4000;
    DrawProbeFX(&body);
    ASSERT_EQ(KaLgtArcLaserCnt, 6);
    const int angles[3] = {0x4000 + 3000, 0x4000 + 24845, 0x4000 + 46690};
    for (int b = 0; b < 3; b++) {
        SCOPED_TRACE(b);
        float dx = 0.48f * KaSin(angles[b]), dz = 0.48f * KaCos(angles[b]);
        for (int k = 0; k < 2; k++) {
            const kalightarc_s &a = KaLgtArcLaserData[2 * b + k];
            EXPECT_FLOAT_EQ(a.start.x, 1.0f + 2.0f * dx);
            EXPECT_NEAR(a.start.y, 0.2f, 1e-6f);
            EXPECT_FLOAT_EQ(a.start.z, 3.0f + 2.0f * dz);
            EXPECT_FLOAT_EQ(a.end.x, 1.0f + dx);
            EXPECT_NEAR(a.end.y, 1.95f, 1e-6f);
            EXPECT_FLOAT_EQ(a.bow.z, dz);
        }
        const kalightarc_s &inner = KaLgtArcLaserData[2 * b], &outer = KaLgtArcLaserData[2 * b + 1];
        EXPECT_EQ(inner.col, 0x80ff7f3fu);
        EXPECT_EQ(inner.width, 0.1f);
        EXPECT_EQ(inner.jitter, 0.01f);
        EXPECT_EQ(outer.col, 0x80800040u);
        EXPECT_EQ(outer.width, 0.4f);
        EXPECT_EQ(outer.seglen, 0.3f);
        EXPECT_EQ(outer.bowh, 0.3f);
    }
}

} // namespace
