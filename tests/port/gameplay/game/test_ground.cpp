// The on-foot rework: the constants the applies own, the slide's cancel,
// the slide spin's late window, the edge grip's threshold and the hazard
// hitboxes' restore, and the hooks' silence with every switch off.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/move.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "port/gameplay/game/om_air.h"
#include "port/gameplay/game/om_edges_game.h"
#include "port/gameplay/game/om_ground.h"
#include "port/gameplay/game/om_live.h"
#include "port/gameplay/game/om_slide_spin.h"
#include "port/host/om_hz.h"

namespace {

const om_ground_state_s fresh_ground = om_ground;

struct Ground : ::testing::Test {
    MoveInfo hero{}, hers{};
    void SetUp() override
    {
        hero = TarkoMoveInfo;
        hers = PemiMoveInfo;
        memset(&om_profile_live, 0, sizeof om_profile_live);
        om_ground = fresh_ground;
        VEHICLECONTROL = 0;
    }
    void TearDown() override
    {
        TarkoMoveInfo = hero;
        PemiMoveInfo = hers;
        om_ground = fresh_ground;
        memset(&om_profile_live, 0, sizeof om_profile_live);
        om_hz = 50;
    }
    // The console's values at a rate, as the data image holds them.
    void console(int rate)
    {
        om_hz = rate;
        const int r = rate == 60;
        TarkoMoveInfo.runspeed = om_ground_hero_top[r];
        TarkoMoveInfo.sprintspeed = TarkoMoveInfo.slidespeed = om_ground_hero_dash[r];
        TarkoMoveInfo.hangspeed = PemiMoveInfo.hangspeed = om_ground_bar_speed[r];
        PemiMoveInfo.runspeed = om_ground_pemi_top_speed[r];
        PemiMoveInfo.sprintspeed = om_ground_pemi_dash[r];
        TarkoMoveInfo.spinticks = (int16_t)(rate == 60 ? 20 : 16);
        TarkoMoveInfo.slideticks = (int16_t)(rate == 60 ? 28 : 23);
        om_ground_loaded();
    }
};

TEST_F(Ground, TheSpinLengthPerRate)
{
    struct Case {
        int rate;
        bool long_spin;
        int ms;
        int16_t frames;
    } cases[] = {{60, true, 400, 24}, {50, true, 400, 20}, {60, true, 600, 36}, {60, false, 400, 20},
                 {50, false, 400, 16}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.rate << " Hz, long_spin " << k.long_spin << ", " << k.ms << " ms");
        om_ground = fresh_ground;
        console(k.rate);
        // On, then as the case says: switching it off must give back the
        // console length.
        om_profile_live.movement.tarko.long_spin = 1;
        om_profile_live.movement.tarko.spin_ms = 500;
        om_ground_apply();
        om_profile_live.movement.tarko.long_spin = k.long_spin;
        om_profile_live.movement.tarko.spin_ms = k.ms;
        om_ground_apply();
        EXPECT_EQ(TarkoMoveInfo.spinticks, k.frames);
    }
}

TEST_F(Ground, BarSpeedsOf100OrLessChangeNothing)
{
    for (int rate : {50, 60})
        for (int speed : {0, 50, 100, 101, 335}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, bar speed " << speed);
            om_ground = fresh_ground;
            console(rate);
            const float before = TarkoMoveInfo.hangspeed;
            om_profile_live.movement.monkey_bar_speed = speed;
            om_monkey_bars_apply();
            if (speed <= 100) {
                EXPECT_EQ(TarkoMoveInfo.hangspeed, before);
                EXPECT_EQ(PemiMoveInfo.hangspeed, before);
            } else {
                EXPECT_FLOAT_EQ(TarkoMoveInfo.hangspeed, before * (float)speed / 100.0f);
                EXPECT_FLOAT_EQ(PemiMoveInfo.hangspeed, before * (float)speed / 100.0f);
            }
            om_profile_live.movement.monkey_bar_speed = 100;
            om_monkey_bars_apply();
            EXPECT_EQ(TarkoMoveInfo.hangspeed, before) << "back at console speed";
        }
}

// A top speed that a level set after the last apply is the level's.
TEST_F(Ground, ALevelsTopSpeedSurvivesTheApplies)
{
    console(60);
    om_move_tarko_s &t = om_profile_live.movement.tarko;
    t.run_speed = 1;
    t.run_top = 120;
    om_ground_apply();
    EXPECT_FLOAT_EQ(TarkoMoveInfo.runspeed, 0.06f * 1.2f);
    TarkoMoveInfo.runspeed = 0.03f;
    t.run_top = 150;
    om_ground_apply();
    EXPECT_EQ(TarkoMoveInfo.runspeed, 0.03f);
    EXPECT_FLOAT_EQ(TarkoMoveInfo.sprintspeed, 0.08f * 1.5f) << "the dash was not the level's";
    t.run_speed = 0;
    om_ground_apply();
    EXPECT_EQ(TarkoMoveInfo.sprintspeed, 0.08f);
}

// Her speeds are a share of his console speeds, and back to her own.
TEST_F(Ground, HerRunSpeedIsAShareOfHis)
{
    console(50);
    om_profile_live.movement.pemi.run_speed = 1;
    om_profile_live.movement.pemi.run_top = 110;
    om_ground_apply();
    EXPECT_FLOAT_EQ(PemiMoveInfo.runspeed, 0.072f * 1.1f);
    EXPECT_FLOAT_EQ(PemiMoveInfo.sprintspeed, 0.096f * 1.1f);
    om_profile_live.movement.pemi.run_speed = 0;
    om_ground_apply();
    EXPECT_EQ(PemiMoveInfo.runspeed, 0.06f);
    EXPECT_EQ(PemiMoveInfo.sprintspeed, 0.09f);
}

// The model rows whose playback follows the run and bar speeds: his two
// side runs (actions 50, 57), his run (58) and dash (72), her run and dash,
// and the bar move (77). A rate a level set is left alone, and the switch
// off gives the console rate back exactly.
TEST_F(Ground, TheRunAndBarAnimationsFollowTheirSpeeds)
{
    static CharacterModel model;
    static animlist rows[5];
    const int actions[5] = {50, 57, 58, 72, 77};
    struct Case {
        const char *what;
        int16_t character;
        float console[5]; // the rows' console rates, 0: a level changed it to 2
        float fast[5];    // with the switches on
    } cases[] = {
        {"hero", 0, {1.3f, 1.3f, 1.3f, 1.0f, 1.0f}, {1.56f, 1.56f, 1.56f, 1.2f, 1.51572f}},
        {"hero, a level's side run", 0, {0.0f, 1.3f, 1.3f, 1.0f, 1.0f}, {2.0f, 1.56f, 1.56f, 1.2f, 1.51572f}},
        {"second character", 1, {1.3f, 1.3f, 1.2f, 1.2f, 1.0f}, {1.3f, 1.3f, 1.584f, 1.408f, 1.0f}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        console(50);
        memset(&model, 0, sizeof model);
        for (int i = 0; i < 5; i++) {
            rows[i] = animlist{};
            rows[i].action = (int16_t)actions[i];
            rows[i].speed = k.console[i] ? k.console[i] : 2.0f;
            model.animlist[actions[i]] = &rows[i];
        }
        creature_s c{};
        c.obj.vehicle = -1;
        c.obj.character = k.character;
        c.obj.model = &model;
        om_move_tarko_s &t = om_profile_live.movement.tarko;
        t.run_speed = 1;
        t.run_top = 120;
        om_profile_live.movement.pemi.run_speed = 1;
        om_profile_live.movement.pemi.run_top = 110;
        om_profile_live.movement.monkey_bar_speed = 335;
        om_monkey_bars_apply();
        om_ground_apply();
        // Hanging and moving along the bars at twice the console speed.
        c.obj.shape = 1;
        c.obj.anim.newaction = 32;
        c.obj.mom = {TarkoMoveInfo.hangspeed * 2.0f / 3.35f, 0.0f, 0.0f};
        om_ground_animate(&c);
        om_monkey_bars_animate(&c);
        for (int i = 0; i < 5; i++)
            EXPECT_NEAR(rows[i].speed, k.fast[i], 1e-4f) << "action " << actions[i];
        if (k.character == 0) {
            EXPECT_EQ(c.obj.anim.newaction, 77) << "moving along the bars";
        }

        t.run_speed = 0;
        om_profile_live.movement.pemi.run_speed = 0;
        om_profile_live.movement.monkey_bar_speed = 100;
        c.obj.shape = 0;
        om_ground_apply();
        om_monkey_bars_apply();
        om_ground_animate(&c);
        om_monkey_bars_animate(&c);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(rows[i].speed, k.console[i] ? k.console[i] : 2.0f) << "action " << actions[i];
        om_ground = fresh_ground;
    }
}

// The ground loop tunes the console mover's approach rates only on firm
// footing: on the ground, off ice, not sliding and not reeling from a hit.
TEST_F(Ground, TheGroundLoopTunesTheMoverOnlyOnFirmFooting)
{
    TerSurface[3].flags = TERSURFACE_SLIPPERY;
    struct Case {
        const char *what;
        uint8_t ground, surface, slide, stunned, run, grip;
        float forward, speed;
        float f, s; // the forward and side rates after the loop
    } cases[] = {
        {"speeding up", 1, 0, 0, 0, 1, 0, 0.03f, 0.07f, 0.15f, 0.2f},
        {"speeding up with grip", 1, 0, 0, 0, 1, 1, 0.03f, 0.07f, 0.15f, 0.35f},
        {"at the wanted speed with grip", 1, 0, 0, 0, 1, 1, 0.07f, 0.07f, 0.1f, 0.35f},
        {"above the wanted speed", 1, 0, 0, 0, 1, 1, 0.09f, 0.07f, 0.2f, 0.35f},
        {"moving backwards", 1, 0, 0, 0, 1, 1, -0.01f, 0.07f, 0.3f, 0.35f},
        {"stopping, grip off", 1, 0, 0, 0, 1, 0, 0.05f, 0.0f, 0.1f, 0.2f},
        {"in the air", 0, 0, 0, 0, 1, 1, 0.03f, 0.07f, 0.1f, 0.2f},
        {"on ice", 1, 3, 0, 0, 1, 1, 0.03f, 0.07f, 0.1f, 0.2f},
        {"sliding", 1, 0, 9, 0, 1, 1, 0.03f, 0.07f, 0.1f, 0.2f},
        {"stunned", 1, 0, 0, 5, 1, 1, 0.03f, 0.07f, 0.1f, 0.2f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        om_move_tarko_s &t = om_profile_live.movement.tarko;
        t.run_speed = k.run;
        t.run_accel = 150;
        t.grip = k.grip;
        t.grip_turn = 175;
        t.grip_brake = 200;
        creature_s c{};
        c.obj.vehicle = -1;
        c.obj.ground = k.ground;
        c.obj.surface = k.surface;
        c.slidetime = k.slide;
        c.nocontrol = k.stunned;
        in_speed = k.speed, in_f_friction = 0.1f, in_s_friction = 0.2f;
        om_ground_loop(&c, k.forward);
        EXPECT_FLOAT_EQ(in_f_friction, k.f);
        EXPECT_FLOAT_EQ(in_s_friction, k.s);
        EXPECT_EQ(in_speed, k.speed);
    }
    TerSurface[3].flags = 0;
}

// Slide keep: the speed the slide had carries on when it ends, but not into
// a crawl, and not with the switch off.
TEST_F(Ground, TheSlidesSpeedCarriesOnAfterIt)
{
    struct Case {
        const char *what;
        uint8_t keep, crawl;
        bool kept;
    } cases[] = {{"kept", 1, 0, true}, {"into a crawl", 1, 1, false}, {"switch off", 0, 0, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        om_profile_live.movement.tarko.slide = 1;
        om_profile_live.movement.tarko.slide_keep = k.keep;
        creature_s c{};
        c.obj.vehicle = -1;
        c.obj.ground = 1;
        c.slidetime = 3;
        c.obj.mom = {0.1f, 0.0f, 0.05f};
        kapad_s pad{};
        om_ground_before(&c, &pad);
        c.slidetime = 0; // the console step ends the slide and slows him
        c.crouch = k.crawl;
        c.obj.mom = {0.02f, 0.0f, 0.01f};
        om_ground_after(&c);
        EXPECT_EQ(c.obj.mom.x, k.kept ? 0.1f : 0.02f);
        EXPECT_EQ(c.obj.mom.z, k.kept ? 0.05f : 0.01f);
    }
}

// The slide the models' load set is the baseline the switch returns to.
TEST_F(Ground, TheSlideLengthReturnsToTheLoadedOne)
{
    console(50);
    om_move_tarko_s &t = om_profile_live.movement.tarko;
    t.slide = 1;
    t.slide_ms = 310;
    t.slide_speed = 115;
    om_ground_apply();
    EXPECT_EQ(TarkoMoveInfo.slideticks, 16);
    EXPECT_FLOAT_EQ(TarkoMoveInfo.slidespeed, 0.096f * 1.15f);
    t.slide = 0;
    om_ground_apply();
    EXPECT_EQ(TarkoMoveInfo.slideticks, 23);
    EXPECT_EQ(TarkoMoveInfo.slidespeed, 0.096f);
}

// Releasing crouch 100 ms into a slide with slide_min_ms 300 ends the slide
// only once 300 ms have passed.
TEST_F(Ground, ReleasingCrouchEndsTheSlideAfterItsMinimum)
{
    console(50);
    om_move_tarko_s &t = om_profile_live.movement.tarko;
    t.slide = t.slide_cancel = 1;
    t.slide_ms = 500; // 25 frames
    t.slide_min_ms = 300; // 15 frames
    om_ground_apply();
    struct Case {
        int16_t timer;
        uint16_t held;
        int16_t after;
    } cases[] = {
        {20, 0, 20},    // 100 ms in
        {11, 0, 11},    // 280 ms
        {10, 0, 1},     // 300 ms: ended by the console's next count
        {10, 0x08, 10}, // R1 still held
        {10, 0x20, 10}, // circle still held
        {1, 0, 1},      // ending anyway
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << k.timer << ", held " << k.held);
        creature_s c{};
        c.obj.vehicle = -1;
        c.slidetime = k.timer;
        kapad_s pad{};
        pad.buttons = k.held;
        om_ground_before(&c, &pad);
        EXPECT_EQ(c.slidetime, k.after);
    }
}

// The console's spin start, for the fields the slide spin fakes.
void console_spin(creature_s *c, const kapad_s *pad)
{
    if ((pad->buttons & 0x80) && !c->spin && !c->crouch && !c->slidetime) {
        c->spin = 1;
        c->spintime = 0;
        c->spinend = 20;
    }
}

// With slide_spin_late_ms 10 at 50 Hz (one frame), a spin pressed on the
// first frame after the slide keeps its speed; one pressed on the second
// frame is the console's spin, refused from the crouch the slide ends in.
TEST_F(Ground, TheSlideSpinsLateWindow)
{
    console(50);
    om_move_tarko_s &t = om_profile_live.movement.tarko;
    t.slide_spin = 1;
    t.slide_spin_kept = 110;
    t.slide_spin_late_ms = 10;
    for (int late : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "pressed " << late << " frames after the slide");
        om_ss = om_ss_state_s{};
        om_ss.late = -1;
        creature_s c{};
        c.obj.vehicle = -1;
        c.obj.ground = 1;
        c.obj.mom = {0.1f, 0.0f, 0.0f};
        kapad_s pad{};
        GameTimer.frame = 500;
        // The slide's last frame, then the frames after it.
        c.slidetime = 1;
        om_slide_spin_before(&c, &pad);
        c.slidetime = 0;
        c.crouch = 1;
        om_slide_spin_after(&c);
        for (int f = 1; f <= late; f++) {
            GameTimer.frame++;
            pad.buttons = f == late ? 0x80 : 0;
            om_slide_spin_before(&c, &pad);
            console_spin(&c, &pad);
            om_slide_spin_after(&c);
        }
        if (late == 1) {
            EXPECT_EQ(c.spin, 1);
            EXPECT_FLOAT_EQ(om_ss.hold, 0.11f);
        } else {
            EXPECT_EQ(c.spin, 0);
            EXPECT_EQ(c.crouch, 1) << "the crouch was put back";
            EXPECT_EQ(om_ss.hold, 0.0f);
        }
    }
}

// A spin started out of a slide holds a share of the slide's speed in the
// horizontal mover while it lasts.
TEST_F(Ground, ASlideSpinKeepsItsSpeed)
{
    console(50);
    om_move_tarko_s &t = om_profile_live.movement.tarko;
    t.slide_spin = 1;
    t.slide_spin_kept = 110;
    t.slide_spin_steer = 0;
    om_ss = om_ss_state_s{};
    om_ss.late = -1;
    creature_s c{};
    c.obj.vehicle = -1;
    c.obj.ground = 1;
    c.obj.mom = {0.0f, 0.0f, 0.1f};
    c.slidetime = 5;
    kapad_s pad{};
    pad.buttons = 0x80;
    GameTimer.frame = 900;
    om_slide_spin_before(&c, &pad);
    EXPECT_EQ(c.slidetime, 0) << "cleared for the console's spin start";
    console_spin(&c, &pad);
    om_slide_spin_after(&c);
    ASSERT_EQ(c.spin, 1);
    EXPECT_FLOAT_EQ(om_ss.hold, 0.11f);
    EXPECT_EQ(om_ss.heading, 0) << "along the slide (+z)";
    // The console slowed him down; the mover is asked for the held speed.
    c.obj.mom = {0.0f, 0.0f, 0.04f};
    in_speed = 0.02f, in_f_friction = 0.01f;
    uint16_t heading = 0x4000;
    om_slide_spin_loop(&c, &heading);
    EXPECT_FLOAT_EQ(in_speed, 0.11f);
    EXPECT_FLOAT_EQ(in_f_friction, 0.0216f);
    EXPECT_EQ(heading, 0) << "no steering at 0 %: he keeps the slide's direction";
    // Without a spin started the slide and the crawl are put back.
    om_ss = om_ss_state_s{};
    om_ss.late = -1;
    creature_s d{};
    d.obj.vehicle = -1;
    d.slidetime = 5;
    d.crouch = 1;
    d.aiming = 0;
    om_slide_spin_before(&d, &pad);
    d.spin = 2; // the console refused: some other spin runs
    om_slide_spin_after(&d);
    EXPECT_EQ(d.slidetime, 5);
    EXPECT_EQ(d.crouch, 1);
}

// The lean tilts the drawing only: with lean and bank 0 the tilts stay as
// they are, and the unlean puts back the exact bytes either way.
TEST_F(Ground, TheSlideSpinLeanIsUndoneAfterTheDraw)
{
    om_move_tarko_s &t = om_profile_live.movement.tarko;
    t.slide_spin = 1;
    creature_s *saved = player;
    creature_s c{};
    c.obj.vehicle = -1;
    c.spin = 1;
    c.spinend = 20;
    c.obj.xrot = 0x0800;
    c.obj.zrot = 0xFC00;
    player = &c;
    for (int lean : {0, 35}) {
        SCOPED_TRACE(lean);
        t.slide_spin_lean = lean;
        t.slide_spin_bank = 0;
        om_ss = om_ss_state_s{};
        om_ss.ramp = 1.0f;
        om_ss.heading = 0x2000;
        om_slide_spin_lean(&c, 1);
        if (lean == 0) {
            EXPECT_NEAR((int16_t)c.obj.xrot, 0x0800, 1);
            EXPECT_NEAR((int16_t)c.obj.zrot, (int16_t)0xFC00, 1);
        } else {
            EXPECT_GT(abs((int16_t)c.obj.xrot - 0x0800) + abs((int16_t)c.obj.zrot - (int16_t)0xFC00), 1000);
        }
        om_slide_spin_unlean();
        EXPECT_EQ(c.obj.xrot, 0x0800);
        EXPECT_EQ(c.obj.zrot, 0xFC00);
    }
    player = saved;
}

// The bevel's normal at edge_reach of the radius: a hit whose upward
// component is at least that counts as flat ground.
TEST(Edges, TheThresholdOfABevel)
{
    struct Case {
        float reach, yscale, threshold;
    } cases[] = {
        {0.45f, 1.0f, 0.8930f}, // sqrt(1 - r^2) on a sphere
        {0.55f, 1.0f, 0.8352f},
        {0.9f, 1.0f, 0.4359f},
        {0.55f, 2.0f, 0.6045f}, // a taller ellipsoid reaches flatter normals
    };
    for (const Case &k : cases)
        EXPECT_NEAR(om_edges_threshold(k.reach, k.yscale), k.threshold, 1e-3f) << k.reach << " " << k.yscale;
}

TEST(Edges, AnImpactOnARimWithinReachIsFlatGround)
{
    memset(&om_profile_live, 0, sizeof om_profile_live);
    om_profile_live.movement.tarko.edge_grip = 1;
    om_profile_live.movement.tarko.edge_reach = 55;
    VEHICLECONTROL = 0;
    creature_s *saved = player;
    creature_s hero{};
    hero.obj.vehicle = -1;
    hero.obj.scale = 1.0f;
    hero.obj.shadow = 2000000.0f;
    player = &hero;
    struct Case {
        int kind;
        float up, bevel;
        bool flat;
    } cases[] = {
        {2, 0.5f, 0.65f, true},  {3, 0.5f, 0.7f, true},   {2, 0.5f, 0.6f, false}, // beyond the reach
        {2, -0.1f, 0.65f, false}, {1, 0.5f, 0.65f, false}, {2, 0.5f, 0.8f, false}, // ground the console stands on
    };
    TerTempInfoType hit;
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << ", normals " << k.up << " " << k.bevel);
        memset(&hit, 0, sizeof hit);
        hit.hitkind = (int16_t)k.kind;
        hit.yscale = 2.0f;
        hit.hitnorm = {0.0f, k.up, 0.7f};
        hit.impactnorm = {0.4f, k.bevel, 0.0f};
        om_edges_impact(&hit, (uint8_t *)&hero.obj.terrain);
        EXPECT_EQ(om_edges.rim, k.flat);
        EXPECT_EQ(hit.impactnorm.y == 1.0f && hit.hitnorm.y == 1.0f, k.flat);
        // Another body's probe is never touched.
        uint8_t other[2] = {0, 0};
        hit.impactnorm = {0.4f, k.bevel, 0.0f};
        om_edges_impact(&hit, other);
        EXPECT_EQ(hit.impactnorm.y, k.bevel);
    }
    player = saved;
    memset(&om_profile_live, 0, sizeof om_profile_live);
}

// The probe keeps standing on the rim: the last scan's contact bytes come
// back only on the next frame, and only while the rim is within reach.
TEST(Edges, TheProbeKeepsTheRimsContactForOneFrame)
{
    memset(&om_profile_live, 0, sizeof om_profile_live);
    om_profile_live.movement.tarko.edge_grip = 1;
    VEHICLECONTROL = 0;
    creature_s *saved = player;
    creature_s hero{};
    hero.obj.vehicle = -1;
    hero.obj.ground = 1;
    player = &hero;
    uint8_t *probe = (uint8_t *)&hero.obj.terrain;
    struct Case {
        const char *what;
        bool rim;
        uint32_t later; // frames after the scan
        uint8_t want[2];
    } cases[] = {
        {"next frame", true, 1, {5, 7}}, {"a frame missed", true, 2, {0, 0}},
        {"no rim", false, 1, {0, 0}},    {"same frame", true, 0, {0, 0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        GameTimer.frame = 500;
        probe[0] = 5, probe[1] = 7;
        om_edges_scanned(probe);
        om_edges.rim = k.rim;
        GameTimer.frame += k.later;
        probe[0] = probe[1] = 0;
        om_edges_scan(probe);
        EXPECT_EQ(probe[0], k.want[0]);
        EXPECT_EQ(probe[1], k.want[1]);
    }
    om_edges = om_edges_state_s{};
    player = saved;
    memset(&om_profile_live, 0, sizeof om_profile_live);
}

// The side-on line: the hero is pulled back to the across position he held,
// at most the per-frame limit; pushing the stick across frees him, and the
// place he lets go becomes the new line.
TEST(Line2d, TheHeroIsHeldOnHisLine)
{
    memset(&om_profile_live, 0, sizeof om_profile_live);
    om_profile_live.movement.tarko.line_2d = 1;
    om_profile_live.movement.tarko.line_pull = 100;
    VEHICLECONTROL = 0;
    om_hz = 50;
    KaTrigInit();
    static float left[2][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f}};
    static float right[2][3] = {{4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 10.0f}};
    kagspline_s l = {2, 12, nullptr, (char *)left}, r = {2, 12, nullptr, (char *)right};
    const rail_s saved_rail = Rail[0];
    const int32_t saved_rails = nRAILS;
    Rail[0] = rail_s{};
    Rail[0].pLEFT = &l;
    Rail[0].pRIGHT = &r;
    nRAILS = 1;
    creature_s c{};
    c.obj.vehicle = -1;
    c.obj.ground = 1;
    c.obj.RPos.iRAIL = 0;
    c.obj.RPos.iALONG = 0;
    c.obj.RPos.fALONG = 0.5f;
    c.obj.RPos.camside = 4;
    struct Step {
        const char *what;
        float x, stick;
        uint16_t wanted;
        uint8_t side;
        float pull; // the across momentum after the hook, NAN: untouched
    } steps[] = {
        {"on the line", 1.0f, 0.0f, 0, 4, 0.0f},
        {"drifted off", 1.5f, 0.0f, 0, 4, -0.02f},
        {"near it", 1.02f, 0.0f, 0, 4, -0.005f},
        {"within a hundredth", 1.005f, 0.0f, 0, 4, 0.0f},
        {"stick across", 2.0f, 0.06f, 0x4000, 4, NAN},
        {"let go, still drifting", 2.3f, 0.0f, 0, 4, 0.0f},
        {"held there", 2.5f, 0.0f, 0, 4, -0.02f},
        {"camera behind", 2.8f, 0.0f, 0, 1, NAN},
    };
    GameTimer.frame = 800;
    om_line2d = om_line2d_state_s{false, 0, -1, false, 0.0f};
    for (const Step &k : steps) {
        SCOPED_TRACE(k.what);
        GameTimer.frame++;
        c.obj.pos.x = k.x;
        c.obj.RPos.fACROSS = k.x / 4.0f;
        c.obj.stick = k.stick;
        c.obj.wantyrot = k.wanted;
        c.obj.RPos.camside = k.side;
        c.obj.mom = {0.01f, 0.0f, 0.03f};
        om_line2d_hold(&c);
        EXPECT_NEAR(c.obj.mom.x, isnan(k.pull) ? 0.01f : k.pull, 1e-6f);
        EXPECT_EQ(c.obj.mom.z, 0.03f);
    }
    Rail[0] = saved_rail;
    nRAILS = saved_rails;
    om_line2d = om_line2d_state_s{false, 0, -1, false, 0.0f};
    memset(&om_profile_live, 0, sizeof om_profile_live);
}

// The shrunk hitboxes of one collision pass: every deadly creature shrinks
// about its centre, walls and the player keep theirs, and the restore gives
// back every byte.
TEST(Hazards, ShrunkForThePassAndRestoredExactly)
{
    memset(&om_profile_live, 0, sizeof om_profile_live);
    VEHICLECONTROL = 0;
    creature_s *saved_player = player;
    obj_s *saved_objs[4];
    memcpy(saved_objs, pObj, sizeof saved_objs);
    const int32_t saved_count = GAMEOBJECTCOUNT;
    creature_s hero{};
    hero.obj.vehicle = -1;
    hero.obj.flags = OBJ_PLAYER | OBJ_CREATURE;
    hero.obj.radius = 0.5f;
    player = &hero;
    obj_s enemy{}, wall{}, harmless{};
    enemy.flags = OBJ_CREATURE | OBJ_HURTS_PLAYER;
    enemy.radius = 1.0f;
    enemy.scale = 2.0f;
    enemy.min = {1.0f, 0.0f, -3.0f};
    enemy.max = {3.0f, 2.0f, 1.0f};
    wall = enemy;
    wall.flags = OBJ_HURTS_PLAYER | OBJ_NO_PLAYER_TEST | OBJ_CREATURE;
    harmless = enemy;
    harmless.flags = OBJ_CREATURE;
    pObj[0] = &hero.obj;
    pObj[1] = &enemy;
    pObj[2] = &wall;
    pObj[3] = &harmless;
    GAMEOBJECTCOUNT = 4;
    const obj_s before_enemy = enemy, before_wall = wall, before_harmless = harmless, before_hero = hero.obj;

    struct Case {
        const char *what;
        bool hero_switch, mech;
        float radius, minx, maxx, minz, maxz;
    } cases[] = {
        {"the hero's switch at 80 %", true, false, 0.8f, 1.2f, 2.8f, -2.6f, 0.6f},
        {"the mech's margin of 30 % of his radius", false, true, 0.85f, 1.075f, 2.925f, -2.925f, 0.925f},
        {"no switch", false, false, 1.0f, 1.0f, 3.0f, -3.0f, 1.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        om_profile_live.movement.tarko.hazard_hitboxes = k.hero_switch;
        om_profile_live.movement.tarko.hazard_enemy = 80;
        om_profile_live.movement.mech.hitbox = k.mech;
        om_profile_live.movement.mech.hitbox_size = 70;
        VEHICLECONTROL = k.mech ? 1 : 0;
        hero.obj.vehicle = (int16_t)(k.mech ? 68 : -1);
        om_hazards_shrink(&hero.obj);
        EXPECT_FLOAT_EQ(enemy.radius, k.radius);
        EXPECT_FLOAT_EQ(enemy.min.x, k.minx);
        EXPECT_FLOAT_EQ(enemy.max.x, k.maxx);
        EXPECT_FLOAT_EQ(enemy.min.z, k.minz);
        EXPECT_FLOAT_EQ(enemy.max.z, k.maxz);
        EXPECT_EQ(enemy.min.y, 0.0f);
        EXPECT_EQ(enemy.max.y, 2.0f);
        EXPECT_EQ(memcmp(&wall, &before_wall, sizeof wall), 0);
        EXPECT_EQ(memcmp(&harmless, &before_harmless, sizeof harmless), 0);
        om_hazards_restore(&hero.obj);
        EXPECT_EQ(memcmp(&enemy, &before_enemy, sizeof enemy), 0);
        EXPECT_EQ(hero.obj.radius, before_hero.radius);
    }
    // A margin larger than the radius stops at zero and at the centre.
    om_profile_live.movement.mech.hitbox = 1;
    om_profile_live.movement.mech.hitbox_size = 50;
    VEHICLECONTROL = 1;
    hero.obj.vehicle = 68;
    hero.obj.radius = 10.0f;
    om_hazards_shrink(&hero.obj);
    EXPECT_EQ(enemy.radius, 0.0f);
    EXPECT_EQ(enemy.min.x, 2.0f);
    EXPECT_EQ(enemy.max.x, 2.0f);
    om_hazards_restore(&hero.obj);
    EXPECT_EQ(memcmp(&enemy, &before_enemy, sizeof enemy), 0);

    memcpy(pObj, saved_objs, sizeof saved_objs);
    GAMEOBJECTCOUNT = saved_count;
    player = saved_player;
    VEHICLECONTROL = 0;
    memset(&om_profile_live, 0, sizeof om_profile_live);
}

// With every switch off, a step of every hook leaves the hero's record, the
// mover's parameters and the game's constants as the console left them.
TEST(SwitchesOff, EveryHookGivesBackTheConsoleStep)
{
    memset(&om_profile_live, 0, sizeof om_profile_live);
    VEHICLECONTROL = 0;
    creature_s *saved = player;
    struct Case {
        const char *what;
        uint8_t ground, jump, slide, spin, crouch;
        float momy;
    } cases[] = {
        {"running", 1, 0, 0, 0, 0, 0.0f},   {"rising", 0, 1, 0, 0, 0, 0.08f},
        {"falling", 0, 3, 0, 0, 0, -0.2f},  {"sliding", 1, 0, 12, 0, 0, 0.0f},
        {"spinning", 1, 0, 0, 1, 0, 0.0f},  {"crawling", 1, 0, 0, 0, 1, 0.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        creature_s c{};
        c.obj.vehicle = -1;
        c.obj.ground = k.ground;
        c.jump = k.jump;
        c.jumpframe = 1;
        c.jumpframes = 8;
        c.slidetime = k.slide;
        c.spin = k.spin;
        c.crouch = k.crouch;
        c.obj.mom = {0.05f, k.momy, -0.03f};
        c.obj.stick = 0.06f;
        c.obj.xrot = 100;
        player = &c;
        kapad_s pad{};
        pad.buttons = pad.buttons_new = 0x40 | 0x80 | 0x08;
        const creature_s before = c;
        const MoveInfo hero = TarkoMoveInfo, hers = PemiMoveInfo;
        in_speed = 0.07f, in_f_friction = 0.1f, in_s_friction = 0.2f;
        uint16_t heading = 0x1234;
        GameTimer.frame++;
        om_ground_before(&c, &pad);
        om_air_before(&c, &pad);
        om_slide_spin_before(&c, &pad);
        om_air_move(&c, &pad);
        om_ground_after(&c);
        om_slide_spin_after(&c);
        om_slide_spin_loop(&c, &heading);
        om_ground_loop(&c, 0.01f);
        om_air_loop(&c, 0.01f);
        om_line2d_hold(&c);
        om_monkey_bars_animate(&c);
        om_ground_animate(&c);
        om_slide_spin_lean(&c, 1);
        om_slide_spin_unlean();
        om_ground_apply();
        om_monkey_bars_apply();
        EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
        EXPECT_EQ(memcmp(&hero, &TarkoMoveInfo, sizeof hero), 0);
        EXPECT_EQ(memcmp(&hers, &PemiMoveInfo, sizeof hers), 0);
        EXPECT_EQ(heading, 0x1234);
        EXPECT_EQ(in_speed, 0.07f);
        EXPECT_EQ(in_f_friction, 0.1f);
        EXPECT_EQ(in_s_friction, 0.2f);
        EXPECT_EQ(om_hazards_particle(0.75f), 0.75f);
    }
    player = saved;
}

} // namespace
