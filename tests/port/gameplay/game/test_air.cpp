// The shaped jump, the air jump and the landing ring, driven step by step as
// the hero's mover calls them, with the console body's part played by a few
// lines that do what it does to the fields the hooks read.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "game/creature.h"
#include "game/game.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/move.h"
#include "kaps2/ps2ctl.h"
#include "port/gameplay/game/om_air.h"
#include "port/gameplay/game/om_live.h"
#include "port/host/om_hz.h"

namespace {

constexpr uint16_t CROSS = 0x40;

struct Air : ::testing::Test {
    creature_s c{};
    kapad_s pad{};
    void SetUp() override
    {
        memset(&om_profile_live, 0, sizeof om_profile_live);
        memset(&om_air, 0, sizeof om_air);
        c.obj.character = 0;
        c.obj.vehicle = -1;
        c.obj.ground = 1;
        VEHICLECONTROL = 0;
        ExtraMoves = 0;
        Game.powerbits = 0;
        GameTimer.frame = 1000;
    }
    void TearDown() override
    {
        om_hz = 50;
        memset(&om_profile_live, 0, sizeof om_profile_live);
    }
    void shape(int rate, int float_pct, int weight, int height)
    {
        om_hz = rate;
        om_move_tarko_s &t = om_profile_live.movement.tarko;
        t.jump_fall = 1;
        t.jump_float = float_pct;
        t.jump_weight = weight;
        t.jump_height = height;
        om_air_apply();
    }
    // One step of the hero's mover: the before-hook, the console's part
    // (its own gravity, which the shaped jump must replace), the after-hook,
    // then the position update of the ground step.
    void step(float *y)
    {
        GameTimer.frame++;
        om_air_before(&c, &pad);
        c.obj.mom.y -= 0.008f;
        if (c.jumpframe < c.jumpframes)
            c.jumpframe++;
        om_air_move(&c, &pad);
        *y += c.obj.mom.y;
    }
    // A high jump from the ground (console kind 0), then steps until he is
    // back below the take-off height; the button is let go after release
    // steps (0: held throughout). Answers the highest point.
    float jump(int release) { return flight(release, 1, 0, 0); }
    // The same for a jump state, console kind and bounce byte: a bounce
    // (byte not 0) or a double jump (state 4) as well.
    float flight(int release, uint8_t state, uint8_t type, uint8_t bounce)
    {
        float y = 0.0f, top = 0.0f;
        pad.buttons = CROSS;
        GameTimer.frame++;
        if (state == 4) {
            c.jump = 3;
            c.obj.ground = 0;
        }
        c.obj.bounce = bounce;
        om_air_before(&c, &pad);
        c.obj.bounce = 0;
        c.jump = state;
        c.jumptype = type;
        c.jumpframes = 12;
        c.jumpframe = 1;
        c.obj.ground = 0;
        c.obj.mom.y = 0.05f;
        om_air_move(&c, &pad);
        y += c.obj.mom.y;
        top = y;
        for (int k = 1; k < 600 && y >= 0.0f; k++) {
            if (release && k >= release)
                pad.buttons = 0;
            step(&y);
            top = y > top ? y : top;
        }
        return top;
    }
};

// Whatever the float and the weight, a jump of 100 % height peaks at the
// console's height within one frame's step, at both rates.
TEST_F(Air, AHighJumpPeaksAtTheConsoleHeightForAnyFloatAndWeight)
{
    const int rates[] = {50, 60}, floats[] = {0, 65, 100, 200}, weights[] = {100, 150, 200};
    for (int rate : rates)
        for (int f : floats)
            for (int w : weights) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, float " << f << ", weight " << w);
                shape(rate, f, w, 100);
                c = creature_s{};
                c.obj.vehicle = -1;
                const float top = jump(0);
                const float frame_step = om_air_shapes[0].launch[1] * om_air_dt();
                EXPECT_NEAR(top, 1.5939f, frame_step);
                EXPECT_GE(top, 1.5939f - 1e-4f);
            }
}

// The shape's own numbers: a higher jump launches faster; the hold frames
// of the low jumps are those that reach no extra height (held height 0).
TEST_F(Air, TheShapeFollowsItsPercentages)
{
    om_hz = 60;
    om_air_shape_s lo{}, hi{};
    om_air_shape_set(&lo, 65, 100, 100);
    om_air_shape_set(&hi, 65, 100, 130);
    for (int k = 0; k < OM_AIR_KINDS; k++) {
        EXPECT_GT(hi.launch[k], lo.launch[k]) << k;
        EXPECT_GE(lo.factor[k], 1.0f) << k;
    }
    // A flight shorter than the console's is stretched sideways so that it
    // still covers the console's distance.
    for (const om_air_shape_s *sh : {&lo, &hi})
        for (int k = 0; k < OM_AIR_KINDS; k++) {
            const float air = (float)om_air_simulate(sh, sh->launch[k], 0).frames * om_air_dt();
            const float want = om_air_retail[k].time > air ? om_air_retail[k].time : air;
            EXPECT_NEAR(sh->factor[k] * air, want, 1e-4f) << k;
        }
    EXPECT_EQ(lo.hold[0], 1) << "kind 0 needs no hold";
    EXPECT_FLOAT_EQ(lo.fall, 27.0f);
    EXPECT_FLOAT_EQ(lo.band, 1.2f * 0.65f);
    om_hz = 50;
}

TEST_F(Air, AShortHopAgainstAHeldJump)
{
    // The button counts only after a kind's hold frames: the ordinary jump
    // (held height its full height) and the bounces reach their held height
    // let go at once, as the console's fixed jump and bounce pads do; the
    // double jump (held height 0) is a short hop let go at once.
    struct Case {
        const char *what;
        uint8_t state, type, bounce;
        int kind;
        float held; // the height when let go after one frame
    } cases[] = {
        {"ordinary jump", 1, 0, 0, 1, 1.5939f},
        {"bounce", 1, 0, 1, 2, 1.0648f},
        {"big bounce", 1, 0, 3, 3, 1.9168f},
    };
    for (int rate : {50, 60})
        for (const Case &k : cases) {
            SCOPED_TRACE(testing::Message() << k.what << " at " << rate << " Hz");
            shape(rate, 65, 100, 100);
            const float step = om_air_shapes[0].launch[k.kind] * om_air_dt();
            c = creature_s{};
            c.obj.vehicle = -1;
            c.obj.ground = 1;
            const float full = flight(0, k.state, k.type, k.bounce);
            c = creature_s{};
            c.obj.vehicle = -1;
            c.obj.ground = 1;
            const float hop = flight(1, k.state, k.type, k.bounce);
            EXPECT_NEAR(full, om_air_retail[k.kind].apex, step) << "held throughout";
            EXPECT_GE(hop, k.held - step) << "let go after one frame";
            EXPECT_LE(hop, full + 1e-6f);
        }
    shape(60, 65, 100, 100);
    c = creature_s{};
    c.obj.vehicle = -1;
    const float full = flight(0, 4, 0, 0);
    c = creature_s{};
    c.obj.vehicle = -1;
    const float hop = flight(1, 4, 0, 0);
    c = creature_s{};
    c.obj.vehicle = -1;
    const float held = jump(om_air_shapes[0].hold[1]);
    EXPECT_LT(hop, 0.8f * full) << "a double jump let go after one frame";
    EXPECT_NEAR(held, 1.5939f, om_air_shapes[0].launch[1] * om_air_dt()) << "held for the hold frames";
}

// The air loop: dash carry, full-speed steering with its acceleration, and
// the kept momentum with the stick at rest; nothing on the ground.
TEST_F(Air, TheAirLoopSteersTheMover)
{
    const MoveInfo saved = TarkoMoveInfo;
    TarkoMoveInfo.runspeed = 0.072f;
    TarkoMoveInfo.sprintspeed = 0.096f;
    struct Case {
        const char *what;
        uint8_t ground, dash, distance, momentum;
        float stick, forward;
        float speed, f, s; // the mover's wanted speed and rates after the loop
    } cases[] = {
        {"full-speed steering", 0, 0, 1, 0, 0.06f, 0.01f, 0.072f, 0.2f, 0.2f},
        {"full-speed steering, at speed", 0, 0, 1, 0, 0.06f, 0.08f, 0.072f, 0.1f, 0.2f},
        {"dash carried half", 0, 1, 0, 0, 0.06f, 0.01f, 0.084f, 0.1f, 0.2f},
        {"momentum kept", 0, 0, 0, 1, 0.0f, 0.01f, 0.03f, 0.025f, 0.05f},
        {"momentum, stick pushed", 0, 0, 0, 1, 0.06f, 0.01f, 0.03f, 0.1f, 0.2f},
        {"on the ground", 1, 1, 1, 1, 0.0f, 0.01f, 0.03f, 0.1f, 0.2f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        om_move_tarko_s &t = om_profile_live.movement.tarko;
        t.dash_jump = k.dash;
        t.dash_kept = 50;
        t.jump_distance = k.distance;
        t.air_accel = 200;
        t.air_momentum = k.momentum;
        t.air_drift = 75;
        c = creature_s{};
        c.obj.vehicle = -1;
        c.obj.ground = k.ground;
        c.obj.stick = k.stick;
        c.jump = 2;
        om_air.dash = true;
        om_air.frame = GameTimer.frame - 1;
        in_speed = 0.03f, in_f_friction = 0.1f, in_s_friction = 0.2f;
        om_air_loop(&c, k.forward);
        EXPECT_FLOAT_EQ(in_speed, k.speed);
        EXPECT_FLOAT_EQ(in_f_friction, k.f);
        EXPECT_FLOAT_EQ(in_s_friction, k.s);
    }
    TarkoMoveInfo = saved;
}

// The double jump while falling: the fall limit decides whether the fall
// speed is faked to 0 for the console's test.
TEST_F(Air, TheAirJumpFallLimit)
{
    struct Case {
        int limit;
        float speed; // units per second, falling
        bool faked;
    } cases[] = {
        {12, 3.0f, false}, // the console allows it already
        {12, 8.0f, true},  {12, 20.0f, true}, {5, 4.0f, false},
        {5, 8.0f, false},  {8, 7.9f, true},   {8, 8.5f, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << k.limit << ", " << k.speed << " units/s");
        om_profile_live.movement.tarko.air_jump = 1;
        om_profile_live.movement.tarko.air_jump_fall = k.limit;
        Game.powerbits = 0x02;
        c = creature_s{};
        c.obj.vehicle = -1;
        c.obj.ground = 0;
        c.jump = 3;
        c.obj.mom.y = -k.speed * 0.02f;
        pad.buttons = CROSS;
        om_air_before(&c, &pad);
        EXPECT_EQ(om_air.faked_fall, k.faked);
        EXPECT_EQ(c.obj.mom.y == 0.0f, k.faked);
        // No double jump started: the fall is given back exactly.
        om_air_move(&c, &pad);
        EXPECT_FLOAT_EQ(c.obj.mom.y, -k.speed * 0.02f);
    }
}

// Before the power is earned, air_jump_free lends it for one step only,
// whether or not the double jump started.
TEST_F(Air, AFreeAirJumpLeavesThePowerBitClear)
{
    om_profile_live.movement.tarko.air_jump = 1;
    om_profile_live.movement.tarko.air_jump_free = 1;
    om_profile_live.movement.tarko.air_jump_fall = 12;
    for (bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "refused");
        c = creature_s{};
        c.obj.vehicle = -1;
        c.obj.ground = 0;
        c.jump = 3;
        c.obj.mom.y = -0.3f;
        pad.buttons = CROSS;
        om_air_before(&c, &pad);
        EXPECT_EQ(Game.powerbits & 0x02, 0x02) << "the console step sees the power";
        if (started) {
            c.jump = 4;
            c.jumpframe = 1;
        }
        om_air_move(&c, &pad);
        EXPECT_EQ(Game.powerbits & 0x02, 0);
        EXPECT_EQ(c.obj.mom.y == -0.3f, !started);
    }
    // Without the switch nothing is lent.
    om_profile_live.movement.tarko.air_jump_free = 0;
    c.jump = 3;
    c.obj.ground = 0;
    om_air_before(&c, &pad);
    EXPECT_EQ(Game.powerbits & 0x02, 0);
}

// Walking off a ledge: the fake jump state and its timer go back exactly
// when no double jump started.
TEST_F(Air, ALedgeAirJumpPutsTheJumpStateBack)
{
    om_move_tarko_s &t = om_profile_live.movement.tarko;
    t.air_jump = t.air_jump_ledge = 1;
    t.air_jump_fall = 12;
    Game.powerbits = 0x02;
    c.obj.ground = 0;
    c.jump = 0;
    c.jumpframe = 3;
    c.jumpframes = 9;
    pad.buttons = pad.buttons_new = CROSS;
    om_air_before(&c, &pad);
    EXPECT_EQ(c.jump, 3);
    om_air_move(&c, &pad);
    EXPECT_EQ(c.jump, 0);
    EXPECT_EQ(c.jumpframe, 3);
}

// The second character never uses the hero-only keys.
TEST_F(Air, TheSecondCharacterUsesHerOwnKeys)
{
    om_move_tarko_s &t = om_profile_live.movement.tarko;
    t.air_jump = t.air_jump_free = t.air_jump_ledge = 1;
    t.air_jump_fall = 12;
    c.obj.character = 1;
    c.obj.ground = 0;
    c.jump = 3;
    c.obj.mom.y = -0.3f;
    pad.buttons = CROSS;
    om_air_before(&c, &pad);
    EXPECT_FALSE(om_air.faked_fall || om_air.faked_power);
    EXPECT_EQ(Game.powerbits, 0);
    EXPECT_FLOAT_EQ(c.obj.mom.y, -0.3f);
}

// The ring fades in from 0.1 to 0.5 units above the ground and is never
// shown over a deadly surface.
TEST_F(Air, TheRingsOpacity)
{
    om_profile_live.air_indicator = 1;
    DRAWCREATURESHADOWS = 1;
    plr_terrain_ok = 1;
    Level = 5;
    LData[5].flags = 0;
    const uint16_t surface_flags = TerSurface[3].flags;
    struct Case {
        float height;
        bool deadly;
        bool shown;
        float opacity;
    } cases[] = {
        {0.05f, false, false, 0}, {0.1f, false, false, 0},  {0.3f, false, true, 0.5f},
        {0.5f, false, true, 1.0f}, {2.0f, false, true, 1.0f}, {2.0f, true, false, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.height << (k.deadly ? " over a deadly surface" : ""));
        c.obj.ground = 0;
        c.obj.scale = 1.0f;
        c.obj.objbot = 0.0f;
        c.obj.shadow = 0.0f;
        c.obj.pos.y = k.height;
        c.obj.surface = 3;
        TerSurface[3].flags = k.deadly ? 0x01 : 0x00;
        float ground = 0, opacity = 0;
        EXPECT_EQ(om_air_indicator_at(&c, &ground, &opacity), k.shown);
        if (k.shown) {
            EXPECT_NEAR(opacity, k.opacity, 1e-5f);
            EXPECT_FLOAT_EQ(ground, 0.0f);
        }
    }
    TerSurface[3].flags = surface_flags;
    om_profile_live.air_indicator = 0;
    float ground, opacity;
    EXPECT_FALSE(om_air_indicator_at(&c, &ground, &opacity)) << "switched off";
}

// The ring's texture: clear in the middle and outside, a white band at the
// rim.
TEST(AirRing, TheTextureIsARing)
{
    const uint8_t *t = om_air_indicator_texture();
    auto at = [&](int i, int j) { return &t[(j * 128 + i) * 4]; };
    EXPECT_EQ(at(64, 64)[0], 255) << "the middle is opaque";
    EXPECT_EQ(at(64, 64)[3], 0) << "and dark";
    EXPECT_EQ(at(0, 0)[0], 0) << "the corner is clear";
    // At r = 0.9 (i = 64 + 57.1) the band is white and still opaque.
    EXPECT_EQ(at(121, 64)[1], 255);
    EXPECT_GT(at(121, 64)[0], 200);
}

} // namespace
