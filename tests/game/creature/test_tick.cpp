// The player's tick on a small level of its own: the stick read from the
// pad, the first second without input, and the ground step over plain,
// springy and deadly floors, under water and below bars, at 50 and 60 Hz.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "game/camera.h"
#include "game/crate.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/hub.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/move.h"
#include "game/vtog.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "tests/game/creature/creature_fixture.h"
#include "tests/game/main/world_fakes.h"
#include "tests/gamelib/terrain/terrain_fixture.h"

namespace {

// Written to surfaceheight by place(), a height far above anything in the level, so a fresh body
// starts with no surface over it.
constexpr float NONE = 2000000.0f;
// These ids serve twice: as rows of CData, where the body's size is read, and as values of the
// body's vehicle field.
constexpr int SWIMMER = 115, SUBMARINE = 32;

// Five floors, 2 units apart: plain (x 0..8), springy (10..18), deadly
// (20..28), plain under a water layer at 3 (30..38), plain with bars at
// 2.5 over its first half (40..44), and slippery (50..58).
const char *const kLevel = R"({"blocks": [
  {"kind": "group", "runs": [[{"v": [[0, 0, 0], [8, 0, 0], [0, 0, 8], [8, 0, 8]], "surface": 0}]]},
  {"kind": "group", "runs": [[{"v": [[10, 0, 0], [18, 0, 0], [10, 0, 8], [18, 0, 8]], "surface": 4}]]},
  {"kind": "group", "runs": [[{"v": [[20, 0, 0], [28, 0, 0], [20, 0, 8], [28, 0, 8]], "surface": 3}]]},
  {"kind": "group", "runs": [[{"v": [[30, 0, 0], [38, 0, 0], [30, 0, 8], [38, 0, 8]], "surface": 0}]]},
  {"kind": "group", "runs": [[{"v": [[30, 3, 0], [38, 3, 0], [30, 3, 8], [38, 3, 8]], "surface": 0, "mask": 1}]]},
  {"kind": "group", "runs": [[{"v": [[40, 0, 0], [48, 0, 0], [40, 0, 8], [48, 0, 8]], "surface": 0}]]},
  {"kind": "group", "runs": [[{"v": [[40, 2.5, 0], [40, 2.5, 8], [44, 2.5, 0], [44, 2.5, 8]], "surface": 9}]]},
  {"kind": "group", "runs": [[{"v": [[50, 0, 0], [58, 0, 0], [50, 0, 8], [58, 0, 8]], "surface": 1}]]}]})";

// The hero's movement row as the start-up's tick-rate patch leaves it at 60 Hz.
const MoveInfo TARKO60 = {0.00625f, 0.0125f, 0.025f, 0.06f, 0.08f, 0.08f, 0.01f, 0.013f, 0.0116667f, 1.1f, 0.22f,
                          6, 12, 18, 24, 60, 20, 15, 40, 20, 60, 30, 30, 60, -1};

// Each point is the middle of its floor along x, except BARS, which is the middle of the half that
// has bars above it. From there, x = 46 is still over the same floor but past the bars' end.
const kavec_s PLAIN = {4.0f, 0.0f, 4.0f}, SPRINGY = {14.0f, 0.0f, 4.0f}, DEADLY = {24.0f, 0.0f, 4.0f},
              POOL = {34.0f, 0.0f, 4.0f}, BARS = {42.0f, 0.0f, 4.0f}, ICE = {54.0f, 0.0f, 4.0f};

// A crate under the player that gives a plain bounce.
void crate_bounces(const char *name, int, int)
{
    // The hook is called with the name of each faked function as the tick reaches it, so the
    // request appears in the middle of the tick, where real crates would make it.
    if (!strcmp(name, "CrateCollisions"))
        player->obj.bounce = 1;
}

// Fixture that runs the real player tick on a small real terrain while the surrounding systems are
// fakes that log their calls in world_calls. The usual order is to place the hero, set the globals
// and the pad, tick, and then read the body. place() resets the hero alone; globals and the pad
// keep their values from one table row to the next.
struct Tick : terfix::TerrainTest {
    terfix::Scene sc{0};
    kapad_s pad{};
    // The member initialisers run when the fixture is built, before SetUp, so these copies hold
    // the values from before the test changed anything.
    int saved_hz = om_hz;
    CharacterData saved_swimmer = CData[SWIMMER], saved_submarine = CData[SUBMARINE];
    MoveInfo saved_tarko = TarkoMoveInfo;

    void SetUp() override
    {
        TerrainTest::SetUp();
        ASSERT_TRUE(load("tick", terfix::spec(kLevel, tmp), &sc.scene));
        CurTrackInfo = nullptr;
        TerrainPlatformOldUpdate();
        // Tests run at 50 Hz unless they set another rate; TearDown restores the old one, so a
        // test may leave om_hz changed.
        om_hz = 50;
        world_calls.clear();
        Level = 4;
        LDATA = nullptr;
        GameMode = 0;
        Adventure = 0;
        Demo = 0;
        FRAME = 1;
        Paused = 1; // no splashes: they take random numbers
        VEHICLECONTROL = 0;
        vtog_time = vtog_duration = 0.0f;
        tumble_time = tumble_duration = 0.0f;
        Cursor.menu = -1;
        Cursor.wait = 0;
        fadeval = 0;
        GameTimer = {};
        // Past the first second at either rate, so the stick is read from the first tick. The test
        // of that first second sets the frame itself.
        GameTimer.frame = 100;
        // With the camera's heading at 0, up on the stick is the world's +z and right is +x.
        GameCam.yrot = 0;
        best_cRPos = nullptr;
        pos_START = nullptr;
        SAFEY = -50.0f;
        NOTERRAINSTOP = 0;
        // Speed gained per tick at 50 Hz. Tests that compare the two rates replace this and the
        // terminal speed when they switch to 60.
        GRAVITY = -0.0072f;
        TERMINALVELOCITY = 0.24f;
        CData[SWIMMER].min = {-0.3f, 0.0f, -0.3f};
        CData[SWIMMER].max = {0.3f, 1.0f, 0.3f};
        CData[SWIMMER].radius = 0.3f;
        // Copied after the swimmer's box and radius are set, so that both rides start out the same
        // size.
        CData[SUBMARINE] = CData[SWIMMER];
        pad = kapad_s{};
        // Bytes 6 and 7 of the report are the left stick's x and y. They run from 0 to 255, so the
        // zeroes of a cleared pad would mean a full push up and to the left.
        pad.report[6] = pad.report[7] = 128;
        place(PLAIN);
    }
    void TearDown() override
    {
        om_hz = saved_hz;
        TarkoMoveInfo = saved_tarko;
        CData[SWIMMER] = saved_swimmer;
        CData[SUBMARINE] = saved_submarine;
        // An empty function rather than null, so the fakes can go on calling the hook without a
        // check.
        world_hook = [](const char *, int, int) {};
        CurTrackInfo = nullptr;
        noterraininit();
        TerrainTest::TearDown();
    }
    // The hero standing at a point, 1 tall.
    void place(const kavec_s &at)
    {
        // The slot is wiped first, so speed, jump, death, rumble and protection all go back to
        // zero and each table row starts from rest. Whatever a test sets on the body must come
        // after this call.
        creature_s *c = &Character[0];
        memset(c, 0, sizeof *c);
        player = c;
        PLAYERCOUNT = 1;
        c->used = c->on = 1;
        c->aiindex = -1;
        // A pointer to the global row, not a copy: a test that assigns TarkoMoveInfo changes the
        // hero's movement at once.
        c->minfo = &TarkoMoveInfo;
        obj_s *b = &c->obj;
        b->flags = 0x1;
        b->character = 0;
        b->vehicle = -1;
        b->diemodel = -1;
        b->diemodel2 = 0xFF;
        b->size = b->scale = 1.0f;
        b->min = {-0.3f, 0.0f, -0.3f};
        b->max = {0.3f, 1.0f, 0.3f};
        b->objbot = 0.0f;
        b->objtop = 1.0f;
        b->baseradius = b->radius = 0.3f;
        b->pos = b->oldpos = at;
        // The ground under the hero is taken to be at his feet. Tests that start him high in the
        // air set shadow to the real floor's height themselves.
        b->shadow = at.y;
        b->shadnorm = {0.0f, 1.0f, 0.0f};
        // 255 stands for no layer: the water tests read 1 while he is in the pool and 255 once he
        // is out of it.
        b->layer = b->roof = 255;
        b->surfaceheight = NONE;
        // Nonzero means he stands. Tests that start in the air set it to 0 so that he falls from
        // the first tick.
        b->ground = 2;
    }
    void tick(kapad_s *p)
    {
        // The frame counter moves after the tick, so a test that sets GameTimer.frame to n has the
        // next tick run as frame n.
        MovePlayer__retail(player, p);
        GameTimer.frame++;
    }
    void tick() { tick(&pad); }
    // Ticks until the body has come down onto the ground and left it again
    // (a bounce), or a second has passed.
    void land()
    {
        // The loop is bounded by one second of ticks, so a bounce that never comes fails the
        // checks that follow instead of hanging the test.
        for (int i = 0; i < om_hz; i++) {
            tick();
            if (player->jump)
                return;
        }
    }
    // Whole entries are compared, arguments included, so "GameSfx 2" does not count "GameSfx 27".
    int count(const std::string &call) const { return (int)std::count(world_calls.begin(), world_calls.end(), call); }
    obj_s &body() { return player->obj; }
};

// ---- the creatures' tick ----------------------------------------------------------------------

TEST_F(Tick, EachTickSizesTheCreaturesByTheirAIScaleAndThePlayerByWhatHeIs)
{
    // Slots left on by another test would add to the counts of MoveCreature and GetLights. Only
    // slot 3 is switched on besides the player.
    for (int i = 1; i < MAIN_CHARACTERS; i++)
        memset(&Character[i], 0, sizeof Character[i]);
    // The creature's numbers multiply out: three quarters left of the shrink times the AI scale of
    // 2 gives size 1.5, times this 1.5 gives scale 2.25, and times the base radius of 0.4 gives
    // radius 0.9.
    CData[SWIMMER].scale = 1.5f;
    CData[SWIMMER].radius = 0.45f;
    CData[SUBMARINE].radius = 0.6f;
    creature_s *m = &Character[3];
    m->on = 1;
    m->tickflag = 4;
    obj_s *mb = &m->obj;
    mb->character = SWIMMER;
    mb->baseradius = 0.4f;
    mb->scale = 0.5f;
    // Marks from the last tick, which the new one must clear before anything sets them again.
    mb->gotshadow = mb->cratepush = 1;
    // A quarter of the way through a shrinking death.
    mb->dead = 1;
    mb->dietime = 0.25f;
    mb->dieduration = 1.0f;
    m->ai.scale = 2.0f;

    struct Row {
        const char *name;
        int control, vehicle, dead; // dead: half way through the death
        float radius, size;
    } rows[] = {
        {"on foot his own", 0, -1, 0, 0.3f, 1.0f},
        {"swimming the swimmer's", 2, SWIMMER, 0, 0.45f, 1.0f},
        {"riding the ride's", 1, SUBMARINE, 0, 0.6f, 1.0f},
        {"a ride's id while on foot his own", 0, SUBMARINE, 0, 0.3f, 1.0f},
        {"shrinking as he dies", 0, -1, 1, 0.3f, 0.5f},
        {"another death keeps his size", 0, -1, 5, 0.3f, 1.0f},
    };
    kapad_s *const saved_pad = Pad[0];
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place(POOL);
        body().vehicle = (int16_t)r.vehicle;
        VEHICLECONTROL = r.control;
        body().dead = (uint8_t)r.dead;
        body().dietime = 0.5f;
        body().dieduration = 1.0f;
        kavec_s start = POOL;
        pos_START = &start;
        Pad[0] = &pad;
        // The tick has overwritten it with 2.25, so it is set back for each row; oldscale must
        // then show the scale from before the tick.
        mb->scale = 0.5f;
        world_calls.clear();
        ProcessCreatures();
        EXPECT_EQ(count("MoveCreature"), 1) << "only the slots that are on";
        EXPECT_EQ(count("GetLights 1"), 2) << "the creature and the player, each a limited search";
        EXPECT_FLOAT_EQ(mb->oldscale, 0.5f);
        EXPECT_FLOAT_EQ(mb->size, 1.5f);
        EXPECT_FLOAT_EQ(mb->scale, 2.25f);
        EXPECT_FLOAT_EQ(mb->radius, 0.9f);
        EXPECT_EQ(m->tickflag, 0);
        EXPECT_EQ(mb->gotshadow + mb->cratepush, 0);
        EXPECT_FLOAT_EQ(body().size, r.size);
        EXPECT_FLOAT_EQ(body().scale, r.size * CData[0].scale);
        // The radius comes from the row of whatever he is: his own on foot, the swimmer's or the
        // ride's otherwise. It then shrinks with his size.
        EXPECT_FLOAT_EQ(body().radius, r.size * CData[0].scale * r.radius);
    }
    Pad[0] = saved_pad;
    pos_START = nullptr;
    memset(m, 0, sizeof *m);
}

// ---- the stick ---------------------------------------------------------------------------------

TEST_F(Tick, PadReadsIntoTheWantedSpeedDirectionAndHeading)
{
    // The sine of 45 degrees: each part of a diagonal of length one.
    const float walk = TarkoMoveInfo.walkspeed, run = TarkoMoveInfo.runspeed, d = 0.70710677f;
    struct Row {
        const char *name;
        // A byte b reads as (b - 127.5) / 127.5, so 179 gives 0.404 and 205 gives 0.608. The dead
        // zone goes by the length of the push but the speed by its larger part: bytes 158 and 97
        // give 0.239 both ways, long enough at 0.338 to count, yet each part of the direction is
        // 0.239 * 0.707 = 0.169.
        int buttons;
        int lx, ly; // the left stick's report bytes, 128 centred
        float stick, x, z;
        // Angles are 16-bit with 0x10000 for a full turn: 0 is up, 0x4000 right, 0x8000 down and
        // 0xC000 left.
        int heading;
        int inputkind; // 9: left as it was
    } rows[] = {
        {"d-pad up runs", KAPAD_UP, 128, 128, run, 0.0f, 1.0f, 0, 1},
        {"d-pad left", KAPAD_LEFT, 128, 128, run, -1.0f, 0.0f, 0xC000, 1},
        {"left wins over right", KAPAD_LEFT | KAPAD_RIGHT, 128, 128, run, -1.0f, 0.0f, 0xC000, 1},
        {"down wins over up", KAPAD_DOWN | KAPAD_UP, 128, 128, run, 0.0f, -1.0f, 0x8000, 1},
        {"a diagonal runs at full length", KAPAD_UP | KAPAD_RIGHT, 128, 128, run, d, d, 0x2000, 1},
        {"the d-pad wins over the stick", KAPAD_RIGHT, 0, 128, run, 1.0f, 0.0f, 0x4000, 1},
        {"full tilt right runs", 0, 255, 128, run, 1.0f, 0.0f, 0x4000, 2},
        {"full tilt up runs", 0, 128, 0, run, 0.0f, 1.0f, 0, 2},
        {"a half push walks", 0, 179, 128, walk, 51.5f / 127.5f, 0.0f, 0x4000, 2},
        {"a diagonal push's length is its larger part", 0, 255, 0, run, d, d, 0x2000, 2},
        {"just outside the dead zone walks", 0, 171, 128, walk, 43.5f / 127.5f, 0.0f, 0x4000, 2},
        {"inside the dead zone nothing", 0, 167, 128, 0.0f, 0.0f, 0.0f, 0, 9},
        {"a centred stick nothing", 0, 128, 128, 0.0f, 0.0f, 0.0f, 0, 9},
        {"a small diagonal inside the dead zone nothing", 0, 158, 98, 0.0f, 0.0f, 0.0f, 0, 9},
        // Its larger part is a quarter of a push: still a walk.
        {"a small diagonal just outside the dead zone walks", 0, 158, 97, walk, 0.169f, 0.169f, 0x2000, 2},
        {"the walking band ends below 0.6", 0, 203, 128, walk, 75.5f / 127.5f, 0.0f, 0x4000, 2},
        {"and running starts at 0.6", 0, 205, 128, run, 77.5f / 127.5f, 0.0f, 0x4000, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place(PLAIN);
        // A value the pad code does not write, so finding 9 afterwards shows the field was left
        // alone. The d-pad writes 1 and the stick 2.
        player->inputkind = 9;
        pad.buttons = r.buttons;
        pad.report[6] = (uint8_t)r.lx;
        pad.report[7] = (uint8_t)r.ly;
        tick();
        EXPECT_FLOAT_EQ(body().stick, r.stick);
        // A centred byte is 128, half a step off the stick's middle: the
        // stick leans that little way down.
        EXPECT_NEAR(body().stickx, r.x, 5e-3f);
        EXPECT_NEAR(body().sticky, r.z, 5e-3f);
        // The cast wraps the difference into half a turn either way, so 0xFFFF and 0 are one step
        // apart and not a whole turn. The margin of 0x80, about 0.7 degrees, covers the lean of a
        // centred byte.
        EXPECT_NEAR((int16_t)(body().wantyrot - r.heading), 0, 0x80);
        EXPECT_EQ(player->inputkind, r.inputkind);
    }
}

TEST_F(Tick, NullPadGivesNoInputAndNoCrash)
{
    // In the air, so that the hero's own mover shows it ran: it adds the
    // tick's gravity.
    place({4.0f, 2.0f, 4.0f});
    body().ground = 0;
    player->inputkind = 2;
    tick(nullptr);
    EXPECT_EQ(body().stick, 0.0f);
    EXPECT_EQ(body().stickx, 0.0f);
    EXPECT_EQ(body().sticky, 0.0f);
    // Without a pad the kind of input last used is kept.
    EXPECT_EQ(player->inputkind, 2);
    EXPECT_FLOAT_EQ(body().mom.y, GRAVITY);
}

TEST_F(Tick, TheStickIsIgnoredForTheFirstSecondOfTheLevel)
{
    struct Row {
        int hz;
        uint32_t frame;
        // The limit is one second in ticks, so frame 50 is already read at 50 Hz but is still
        // ignored at 60.
        bool reads;
    } rows[] = {{50, 0, false}, {50, 49, false}, {50, 50, true}, {60, 50, false}, {60, 59, false}, {60, 60, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.hz << " Hz, tick " << r.frame);
        om_hz = r.hz;
        place(PLAIN);
        pad.buttons = KAPAD_UP;
        GameTimer.frame = r.frame;
        tick();
        EXPECT_EQ(body().stick != 0.0f, r.reads);
        // The kind of input is noted even on ticks whose stick is thrown away, so the two must not
        // be tied together.
        EXPECT_EQ(player->inputkind, 1);
    }
}

TEST_F(Tick, ClosedMenusAndLocksTakeTheStickAway)
{
    struct Row {
        const char *name;
        // Conditions that take the stick away on their own, set one at a time; fields at their
        // resting values leave it alone. nocontrol counts down before it is tested: 2 becomes 1
        // and still blocks, while 1 becomes 0 and lets this very tick read the pad.
        int menu, wait, lock, nocontrol, fade, level, boss;
        bool reads;
    } rows[] = {
        {"no menu", -1, 0, 0, 0, 0, 4, 0, true},
        {"the pause menu", 16, 0, 0, 0, 0, 4, 0, true},
        {"a menu in transition", -1, 3, 0, 0, 0, 4, 0, false},
        {"another menu", 5, 0, 0, 0, 0, 4, 0, false},
        {"a locked body", -1, 0, 1, 0, 0, 4, 0, false},
        {"the talk menu steers him without the stick", 33, 0, 0, 0, 0, 4, 0, false},
        {"a fade running", -1, 0, 0, 0, 1, 4, 0, false},
        {"the fire boss holding him", -1, 0, 0, 0, 0, 22, 1, false},
        {"the fire boss's level without the hold", -1, 0, 0, 0, 0, 22, 0, true},
        {"no control for two ticks more", -1, 0, 0, 2, 0, 4, 0, false},
        {"the no-control count's last tick runs out first", -1, 0, 0, 1, 0, 4, 0, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Level = r.level;
        FireBossHoldPlayer = r.boss;
        place(PLAIN);
        Cursor.menu = (int8_t)r.menu;
        Cursor.wait = (uint8_t)r.wait;
        body().lock = (uint8_t)r.lock;
        player->nocontrol = (uint8_t)r.nocontrol;
        fadeval = r.fade;
        pad.buttons = KAPAD_UP;
        world_calls.clear();
        tick();
        EXPECT_EQ(body().stick != 0.0f, r.reads);
    }
    // place() does not reset these globals, so they are put back by hand.
    Cursor.menu = -1;
    fadeval = 0;
    FireBossHoldPlayer = 0;
}

TEST_F(Tick, TheMotorsFollowTheRumbleUnlessVibrationIsOffOrADemoRuns)
{
    struct Row {
        const char *name;
        int vibration, demo;
        // The counts go down before the motors are written, so a count of 1 is already spent. The
        // large motor fades with what is left: 11 becomes 10, and 200 * 10 / 20 gives 100.
        rumble_s rumble; // before the tick's count-down
        int small, large;
    } rows[] = {
        {"a buzz and a rumble", 1, 0, {3, 200, 11, 20}, 1, 100},
        {"the buzz's last tick", 1, 0, {2, 200, 11, 20}, 1, 100},
        {"the buzz's last tick is already over", 1, 0, {1, 200, 11, 20}, 0, 100},
        {"a spent rumble", 1, 0, {3, 200, 1, 20}, 1, 0},
        {"vibration off", 0, 0, {3, 200, 11, 20}, 0, 0},
        {"a demo", 1, 1, {3, 200, 11, 20}, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place(PLAIN);
        Game.vibration = (uint8_t)r.vibration;
        Demo = r.demo;
        player->rumble = r.rumble;
        pad.flags = KAPAD_ACTUATORS;
        // A filler neither motor should keep, so that an expected 0 proves the tick wrote a 0 and
        // did not merely skip the motors.
        pad.act_direct[0] = pad.act_direct[1] = 0xEE;
        tick();
        EXPECT_EQ(pad.act_direct[0], r.small);
        EXPECT_EQ(pad.act_direct[1], r.large);
    }
    Game.vibration = 0;
    Demo = 0;
}

TEST_F(Tick, UpOnTheStickMovesAwayFromTheCamera)
{
    struct Row {
        const char *name;
        int camera, buttons;
        // The stick's angle plus the camera's: right is 0x4000, and with the camera turned by
        // 0x8000 that makes 0xC000.
        int heading;
        float x, z; // the stick's direction in the world
    } rows[] = {
        {"camera looking along z", 0, KAPAD_UP, 0, 0.0f, 1.0f},
        {"camera looking along x", 0x4000, KAPAD_UP, 0x4000, 1.0f, 0.0f},
        {"right with the camera looking back", 0x8000, KAPAD_RIGHT, 0xC000, -1.0f, 0.0f},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place(PLAIN);
        GameCam.yrot = (int16_t)r.camera;
        pad.buttons = r.buttons;
        tick();
        EXPECT_NEAR((int16_t)(body().wantyrot - r.heading), 0, 0x80);
        EXPECT_NEAR(body().stickx, r.x, 5e-3f);
        EXPECT_NEAR(body().sticky, r.z, 5e-3f);
    }
    GameCam.yrot = 0;
}

TEST_F(Tick, TheSpeedOnFootFollowsTheFloorTheWaterAndTheStick)
{
    const MoveInfo &mi = TarkoMoveInfo;
    struct Row {
        const char *name;
        kavec_s at;
        int buttons, powers;
        // Ticks enough to reach the steady speed, except on ice, where the five ticks catch the
        // build-up itself: 5 * 0.0072 * 0.15 = 0.0054.
        int ticks;
        float speed; // forward speed after the ticks
    } rows[] = {
        {"running on a plain floor", PLAIN, KAPAD_UP, 0, 20, mi.runspeed},
        {"wading in deep water", POOL, KAPAD_UP, 0, 20, mi.wadespeed},
        // The grip of ice lets the speed build a sixth as fast.
        {"starting to run on ice", ICE, KAPAD_UP, 0, 5, 5 * 0.0072f * 0.15f},
        {"sprinting", PLAIN, KAPAD_UP | 0x02, 0x10, 30, mi.sprintspeed},
        {"the sprint button alone stands", PLAIN, 0x02, 0x10, 30, 0.0f},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place(r.at);
        // The buttons of the row before are still in the pad, so they are let go before he
        // settles; otherwise he would enter the measured ticks already moving.
        pad.buttons = 0;
        for (int i = 0; i < 10; i++) // he settles onto the floor
            tick();
        Game.powerbits = (uint8_t)r.powers;
        pad.buttons = r.buttons;
        for (int i = 0; i < r.ticks; i++)
            tick();
        EXPECT_NEAR(body().fmom, r.speed, 1e-4f);
    }
    Game.powerbits = 0;
}

// ---- the ground step ---------------------------------------------------------------------------

TEST_F(Tick, StandingOnAPlainFloorStaysOnIt)
{
    for (int hz : {50, 60}) {
        om_hz = hz;
        place(PLAIN);
        // Zeroed so that the value read at the end must have come from these ticks. The grace is a
        // fifth of a second: 10 ticks at 50 Hz, 12 at 60.
        plr_allow_jump = 0;
        for (int i = 0; i < hz; i++)
            tick();
        EXPECT_NEAR(body().pos.y, 0.0f, 0.025f) << hz;
        EXPECT_EQ(plr_allow_jump, hz == 60 ? 12 : 10) << "the grace of the tick before" << hz;
        EXPECT_EQ(body().ticks, hz) << hz;
        EXPECT_GE(body().ground, 2) << hz;
        EXPECT_EQ(player->jumpgrace, hz == 60 ? 12 : 10) << hz;
    }
}

TEST_F(Tick, ASpringyFloorBouncesHalfAsHighAgainAsAPlainBounce)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        place(SPRINGY);
        // place() leaves the call log alone, so the count of bounce sounds is started afresh for
        // this rate.
        world_calls.clear();
        land();
        // The hero's mover holds the rise speed of the bounce's jump on the
        // tick it starts; without the button the jump is already released.
        const float strong = body().mom.y;
        EXPECT_EQ(player->jumptype, 3);
        EXPECT_EQ(player->jump, 3);
        EXPECT_EQ(player->jumpframe, 1);
        EXPECT_EQ(player->jumpframes, TarkoMoveInfo.bounceticks + 1);
        EXPECT_EQ(body().bounce, 0) << "the tick clears the request after the mover";
        EXPECT_EQ(player->slam, 3);
        EXPECT_EQ(count("GameSfx 2"), 1);
        EXPECT_EQ(player->rumble.buzz, hz == 60 ? 12 : 10);

        place(PLAIN);
        // The second landing is on a plain floor, where the hook asks for the bounce. Comparing
        // the two rise speeds gives the springy floor's factor of 1.5 at the same rate and with
        // the same movement row.
        world_hook = crate_bounces;
        land();
        world_hook = [](const char *, int, int) {};
        const float plain = body().mom.y;
        EXPECT_EQ(player->jumptype, 1);
        EXPECT_EQ(player->slam, 0) << "only the springy floor's bounce lands a slam";
        EXPECT_FLOAT_EQ(plain, TarkoMoveInfo.jumpheight / TarkoMoveInfo.riseticks);
        EXPECT_FLOAT_EQ(strong, plain * 1.5f);
    }
}

TEST_F(Tick, ADeadlyFloorKillsUnlessProtected)
{
    struct Row {
        const char *name;
        // The hit's protection, in ticks. Three ticks are run, so 2 runs out within them and the
        // floor kills him, while 5 still has some left.
        int safetime, control, vehicle;
        int dead; // the death he dies, 0 none
    } rows[] = {
        {"on foot", 0, 0, -1, 5},
        {"right after a hit", 5, 0, -1, 0},
        {"as the hit's protection runs out", 2, 0, -1, 5},
        {"swimming", 0, 2, SWIMMER, 0},
        {"in the submarine", 0, 1, SUBMARINE, 0},
    };
    // The models of the death (without them any death is the plain shrink).
    model_fixture_s hero(0, 0), dying(10, 1);
    dying.anim(25, 20.0f, 1.0f, 0);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place(DEADLY);
        body().safetime = (uint8_t)r.safetime;
        body().vehicle = (int16_t)r.vehicle;
        VEHICLECONTROL = r.control;
        for (int i = 0; i < 3; i++)
            tick();
        EXPECT_EQ(body().dead, r.dead);
    }
}

TEST_F(Tick, AHeadUnderWaterDrownsOnTheSecondsTickButNeverWhileSwimming)
{
    struct Row {
        const char *name;
        int hz, control, vehicle, level;
        int drowns_on; // 0: never
    } rows[] = {
        {"on foot at 50 Hz", 50, 0, -1, 4, 50},
        {"on foot at 60 Hz", 60, 0, -1, 4, 60},
        {"swimming at 50 Hz", 50, 2, SWIMMER, 4, 0},
        {"swimming at 60 Hz", 60, 2, SWIMMER, 4, 0},
        {"in the submarine", 50, 1, SUBMARINE, 4, 0},
        {"in the hub", 50, 0, -1, 37, 0},
    };
    // The hero's model with his drowning (without it any death is the plain
    // shrink).
    model_fixture_s hero(0, 0);
    hero.anim(23, 20.0f, 1.0f, 0);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        om_hz = r.hz;
        Level = r.level;
        kavec_s start = POOL;
        pos_START = &start;
        place(POOL);
        body().vehicle = (int16_t)r.vehicle;
        VEHICLECONTROL = r.control;
        world_calls.clear();
        int drowned = 0;
        // Two seconds are watched, twice the time a drowning takes, so a row that expects 0 has
        // had a fair chance to fail. The first dead tick ends the loop and its number is the
        // result.
        for (int i = 1; i <= r.hz * 2 && !drowned; i++) {
            tick();
            if (body().dead) {
                EXPECT_EQ(body().dead, 10);
                drowned = i;
            }
        }
        EXPECT_EQ(drowned, r.drowns_on);
        EXPECT_EQ(body().layer, 1);
        EXPECT_EQ(body().deepwater, 1);
        // It points at a local of this pass, so it must be cleared before that goes out of scope.
        pos_START = nullptr;
    }
}

TEST_F(Tick, WaterAboveTheMiddleIsDeepAndOnlyAHeadUnderItCounts)
{
    // The pool's surface is at 3 and the hero 1 tall; one tick from rest.
    struct Row {
        const char *name;
        float y;
        // Deep compares the body's middle with the surface, under its top. At y = 2.1 the middle
        // is 2.6 and the top 3.1, so he is deep but can breathe; at 2.6 the middle is 3.1 and
        // neither holds. One tick's fall of about 0.007 does not carry any row across a limit.
        int deep, under;
    } rows[] = {
        {"over his head", 1.0f, 1, 1},
        {"up to his neck", 2.1f, 1, 0},
        {"up to his waist", 2.45f, 1, 0},
        {"below his middle", 2.6f, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place({POOL.x, r.y, POOL.z});
        body().ground = 0;
        tick();
        EXPECT_EQ(body().layer, 1);
        EXPECT_EQ(body().deepwater, r.deep);
        EXPECT_EQ(body().underwater, r.under);
    }
}

TEST_F(Tick, WadingInAndOutOfTheWaterSplashesOnceEachWay)
{
    place(POOL);
    world_calls.clear();
    tick();
    // A second tick in the water adds no splash: the sound belongs to the change of layer and not
    // to being in it.
    tick();
    EXPECT_EQ(count("GameSfx 71"), 1) << "in";
    // The old position moves along with the new one, so the tick sees a hero already standing
    // there and not one who crossed all the ground between.
    body().pos = body().oldpos = PLAIN;
    tick();
    EXPECT_EQ(body().layer, 255);
    EXPECT_EQ(count("GameSfx 71"), 2) << "and out";
    tick();
    EXPECT_EQ(count("GameSfx 71"), 2);
}

TEST_F(Tick, TheHeroHangsFromBarsAndDropsWhereTheyEnd)
{
    // The height his head is held at, a little below the bars themselves.
    const float bar = 2.5f - TarkoMoveInfo.hangdrop;
    place(BARS);
    // His head starts 0.02 below that height and rises by 0.05, so it passes the height within
    // this one tick. The catch then sets him exactly at it, whatever the overshoot.
    body().pos.y = body().oldpos.y = bar - 1.0f - 0.02f;
    body().mom.y = 0.05f;
    body().ground = 0;
    tick();
    EXPECT_EQ(body().shape, 1);
    EXPECT_FLOAT_EQ(body().pos.y, bar - body().max.y);
    EXPECT_EQ(count("GameSfx 27"), 1);

    tick();
    EXPECT_EQ(body().shape, 1) << "once hanging he stays without rising";
    EXPECT_EQ(count("GameSfx 27"), 1);

    // The bars end at x = 44, so nothing is above him here. Letting go puts him in the falling
    // state, jump 6 with type 4, the same one a blocked jump ends in.
    body().pos.x = 46.0f;
    tick();
    EXPECT_EQ(body().shape, 0);
    EXPECT_EQ(player->jump, 6);
    EXPECT_EQ(player->jumptype, 4);
    EXPECT_FLOAT_EQ(body().mom.y, GRAVITY) << "he drops from rest";
    EXPECT_EQ(count("GameSfx 28"), 1);
}

TEST_F(Tick, WalkingOffTheTerrainFallsToTheSafeFloorUnlessStopped)
{
    for (int stop : {1, 0}) {
        SCOPED_TRACE(stop ? "stopped" : "falls");
        NOTERRAINSTOP = stop;
        place({7.8f, 0.0f, 4.0f});
        // From 7.8 one step of 0.25 leads to 8.05, past the floor's edge at 8. With the stop on,
        // the step is refused and he keeps his place.
        body().mom.x = 0.25f;
        tick();
        if (stop) {
            EXPECT_FLOAT_EQ(body().pos.x, 7.8f);
            EXPECT_EQ(plr_terrain_ok, 0);
            continue;
        }
        // At most about 0.247 a tick, the 50 units take a little over 200 ticks, so 500 are ample
        // and the loop still ends if he never gets there.
        for (int i = 0; i < 500 && body().pos.y > SAFEY; i++)
            tick();
        EXPECT_FLOAT_EQ(body().pos.y, SAFEY);
    }
}

TEST_F(Tick, HeldJumpsRiseLongerThanTapsAndReachTheSameHeightAtBothRates)
{
    struct Row {
        const char *name;
        // The two 60 Hz rows stand two places after their 50 Hz partners; the comparison at the
        // end relies on that by pairing n with n + 2.
        int hz;
        int held; // ticks the jump button is held from the first
        int rising;
    } rows[] = {
        {"held at 50 Hz", 50, 200, 15},
        {"tapped at 50 Hz", 50, 1, 5},
        {"held at 60 Hz", 60, 200, 18},
        {"tapped at 60 Hz", 60, 1, 6},
    };
    float peak[4], airtime[4];
    for (int n = 0; n < 4; n++) {
        const Row &r = rows[n];
        SCOPED_TRACE(r.name);
        om_hz = r.hz;
        const bool at60 = r.hz == 60;
        TarkoMoveInfo = at60 ? TARKO60 : saved_tarko;
        // Gravity is speed per tick, gained each tick, so it scales with the square of the rate:
        // 0.0072 * (50 / 60)^2 = 0.005. The terminal speed scales once: 0.24 * 50 / 60 = 0.2.
        GRAVITY = at60 ? -0.005f : -0.0072f;
        TERMINALVELOCITY = at60 ? 0.2f : 0.24f;
        place(PLAIN);
        for (int i = 0; i < 10; i++) // he settles onto the floor
            tick();
        const float rise = TarkoMoveInfo.jumpheight / (float)TarkoMoveInfo.riseticks;
        int rising = 0, t = 0;
        peak[n] = 0.0f;
        for (; t < 200; t++) {
            pad.buttons = t < r.held ? KAPAD_CROSS : 0;
            tick();
            // The mover sets this exact quotient on each rising tick, so comparing floats for
            // equality counts them. Held, he rises for 0.3 s, which is 15 or 18 ticks; tapped, for
            // 0.1 s, 5 or 6.
            rising += body().mom.y == rise;
            peak[n] = std::max(peak[n], body().pos.y);
            // The first tick is left out, since he may still count as standing on the tick the
            // jump begins.
            if (t > 0 && body().ground)
                break;
        }
        airtime[n] = (float)t / (float)r.hz;
        EXPECT_EQ(rising, r.rising);
        EXPECT_EQ(player->jumptype, 1);
        EXPECT_NEAR(body().pos.y, 0.0f, 0.025f) << "back on the floor";
        // Released here so that the next row's settling ticks do not start a jump of their own.
        pad.buttons = 0;
    }
    for (int n : {0, 1}) {
        EXPECT_NEAR(peak[n], peak[n + 2], peak[n] * 0.02f) << rows[n].name;
        EXPECT_NEAR(airtime[n], airtime[n + 2], 0.05f) << rows[n].name;
    }
    EXPECT_GT(peak[0], peak[1] * 1.5f) << "holding jumps higher";
}

TEST_F(Tick, AFallIsCappedAtTheTerminalSpeedBeforeTheTicksGravity)
{
    place({4.0f, 20.0f, 4.0f});
    body().shadow = 0.0f;
    body().ground = 0;
    // The cap is reached after 0.24 / 0.0072, about 34 ticks, and 50 ticks fall less than 13
    // units, so he is still in the air at full speed when it is read.
    for (int i = 0; i < 50; i++)
        tick();
    EXPECT_FLOAT_EQ(body().mom.y, -TERMINALVELOCITY + GRAVITY);
}

TEST_F(Tick, ACratePushingDownFromAboveEndsTheJump)
{
    place({4.0f, 1.0f, 4.0f});
    body().ground = 0;
    player->jump = 1;
    player->jumptype = 1;
    player->jumpframes = 10;
    // In the middle of the rise, so that jumpframe reaching jumpframes can only come from the
    // crate cutting the jump short.
    player->jumpframe = 3;
    world_hook = [](const char *name, int, int) {
        if (!strcmp(name, "CrateCollisions"))
            temp_crate_y_ceiling_adjust = 1;
    };
    tick();
    world_hook = [](const char *, int, int) {};
    // The hook set this global, and neither place() nor SetUp clears it.
    temp_crate_y_ceiling_adjust = 0;
    EXPECT_EQ(player->jump, 6);
    EXPECT_EQ(player->jumptype, 4);
    EXPECT_EQ(player->jumpframe, player->jumpframes);
    EXPECT_EQ(body().cratepush, 1);
}

TEST_F(Tick, AFallGainsTheSameHeightPerSecondAtBothRates)
{
    float fell[2];
    for (int i = 0; i < 2; i++) {
        const int hz = i ? 60 : 50;
        om_hz = hz;
        // The tick-rate patch gives the 60 Hz values of the two constants.
        GRAVITY = i ? -0.005f : -0.0072f;
        TERMINALVELOCITY = i ? 0.2f : 0.24f;
        place({4.0f, 20.0f, 4.0f});
        body().shadow = 0.0f;
        body().ground = 0;
        // Half a second, 25 or 30 ticks. Both stay below their terminal speeds, 0.18 against 0.24
        // and 0.15 against 0.2, so it is gravity that is compared here and not the cap.
        for (int t = 0; t < hz / 2; t++)
            tick();
        fell[i] = 20.0f - body().pos.y;
    }
    EXPECT_NEAR(fell[0], fell[1], fell[0] * 0.03f);
}

} // namespace

namespace {

// ---- the closing steps ---------------------------------------------------------------------------

TEST_F(Tick, StandingAtTheHubSavePointOpensTheSaveMenuAfterASecondOrAtOnceOnConfirm)
{
    struct Row {
        const char *name;
        int hz;
        int press_on; // the tick the confirm button is pressed, 0 never
        // Counted from 1. Left alone, the menu opens after one second of ticks; with a press, on
        // the tick of the press.
        int opens_on;
    } rows[] = {
        {"waiting at 50 Hz", 50, 0, 50},
        {"waiting at 60 Hz", 60, 0, 60},
        {"confirming", 50, 3, 3},
    };
    // A model makes the hero's own idle count his rest while he stands.
    model_fixture_s hero(0, 0);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        om_hz = r.hz;
        Level = 4;
        place(PLAIN);
        for (int i = 0; i < 5; i++) // he settles onto the floor
            tick();
        // The hub is entered only once he stands still, so the wait at the save point starts from
        // a known zero and not from the settling ticks.
        Level = 37;
        loadsavepos = PLAIN;
        loadsave_frame = 0;
        Cursor.menu = -1;
        int opened = 0;
        for (int i = 1; i <= r.hz + 5 && !opened; i++) {
            pad.buttons_new = i == r.press_on ? KAPAD_CROSS : 0;
            tick();
            if (Cursor.menu == 19)
                opened = i;
        }
        EXPECT_EQ(opened, r.opens_on);
        // Opening puts the counter one past the rate even when a press cut the wait short. That
        // keeps the menu from opening again at once when the player closes it without moving.
        EXPECT_EQ(loadsave_frame, r.hz + 1);
        // It stays past the rate while the menu is up and after it closed
        // while he stays, and goes back to 0 once he steps off the point.
        tick();
        EXPECT_EQ(loadsave_frame, r.hz + 1);
        Cursor.menu = -1;
        tick();
        EXPECT_EQ(loadsave_frame, r.hz + 1);
        body().pos.x += 1.0f; // a unit away is off the point
        tick();
        EXPECT_EQ(loadsave_frame, 0);
        Cursor.menu = -1;
    }
}

} // namespace

namespace {

// ---- rides and swimming ---------------------------------------------------------------------------

struct Rides : Tick {
    int16_t ids[3] = {107, 153, 160};
    CharacterData saved[3];
    void SetUp() override
    {
        Tick::SetUp();
        for (int i = 0; i < 3; i++) {
            saved[i] = CData[ids[i]];
            // This needs Tick::SetUp to have run, because it copies the swimmer's box set there.
            // TearDown goes the other way round and restores these rows before the base class
            // restores its own.
            CData[ids[i]] = CData[SWIMMER];
        }
        DrevanlyCountDownValue = 0;
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; i++)
            CData[ids[i]] = saved[i];
        DrevanlyCountDownValue = 0;
        Tick::TearDown();
    }
};

TEST_F(Rides, GettingOnEndsWithTheBoardsSoundOrTheRidesSound)
{
    struct Row {
        int vehicle;
        const char *sound;
    } rows[] = {{160, "GameSfx 84"}, {107, "GameSfx 72"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.vehicle);
        place(PLAIN);
        body().vehicle = (int16_t)r.vehicle;
        VEHICLECONTROL = 1;
        vtog_duration = 0.5f;
        // A tick is 0.02 s at 50 Hz, so the time would come to 0.51; it is held at the duration,
        // and the equality below relies on that. With the two equal the toggle is over, so the
        // next tick plays no second sound.
        vtog_time = 0.49f; // less than a tick from its end
        vtog_blend = 0;
        world_calls.clear();
        tick();
        EXPECT_EQ(vtog_time, vtog_duration);
        EXPECT_EQ(count(r.sound), 1);
        EXPECT_EQ(player->rumble.buzz, 10);
        EXPECT_EQ(player->rumble.power, 191);
        tick();
        EXPECT_EQ(count(r.sound), 1) << "once, at the end";
    }
    vtog_time = vtog_duration = 0.0f;
}

TEST_F(Rides, TheBlendedToggleHopsHalfWayAndTheRideCountsOnlyOnceItEnds)
{
    place(PLAIN);
    body().vehicle = 107;
    body().vehicleticks = 5;
    VEHICLECONTROL = 1;
    vtog_duration = 1.0f;
    // 0.48 plus one tick of 0.02 is 0.5, the exact middle, where the hop is highest.
    vtog_time = 0.48f; // half way after this tick
    vtog_blend = 1;
    // Start and end are the same point, so the blend between them moves nothing and the height
    // read is the hop alone.
    vtog_oldpos = vtog_newpos = PLAIN;
    vtog_angle = 0;
    tick();
    EXPECT_NEAR(body().pos.y, 2.0f, 1e-3f) << "the top of the hop";
    // The ride's count was 5 and goes to 0 while the toggle runs; the first tick after its end
    // makes it 1.
    EXPECT_EQ(body().vehicleticks, 0);
    vtog_time = vtog_duration;
    vtog_blend = 0;
    tick();
    EXPECT_EQ(body().vehicleticks, 1);
    vtog_time = vtog_duration = 0.0f;
}

TEST_F(Rides, TheOffRoadCarStandsStillDuringTheRaceCountdown)
{
    Level = 3;
    place(PLAIN);
    body().vehicle = 153;
    body().yrot = 0x1000;
    // He gets a speed and a held right button, so standing still means that the countdown
    // overrides both motion and steering.
    body().mom = {0.05f, 0.0f, 0.05f};
    DrevanlyCountDownValue = 3;
    pad.buttons = KAPAD_RIGHT;
    tick();
    // SetUp left this at 0; the tick itself puts him in control of the ride on this level.
    EXPECT_EQ(VEHICLECONTROL, 1);
    EXPECT_EQ(body().yrot, 0x1000);
    EXPECT_EQ(body().dyrot, 0);
    EXPECT_FLOAT_EQ(body().pos.x, PLAIN.x);
    EXPECT_FLOAT_EQ(body().pos.z, PLAIN.z);
}

TEST_F(Tick, TheSwimmerAndTheSubmarineOnlySettleFacingOneSideOrTheOther)
{
    struct Row {
        const char *name;
        int buttons;
        // Facing right is 0 and facing left 0x8000. Each row runs from both sides, since keeping
        // the side and picking one look the same from one of them.
        int settles; // -1: where it started
        // Defaults for the rows that use the d-pad, so that just the two stick rows have to give
        // bytes.
        int lx = 128, ly = 128; // the left stick's report bytes
    } rows[] = {
        {"right", KAPAD_RIGHT, 0},
        {"left", KAPAD_LEFT, 0x8000},
        {"up keeps the side", KAPAD_UP, -1},
        {"down keeps the side", KAPAD_DOWN, -1},
        {"a diagonal near down keeps the side", KAPAD_LEFT | KAPAD_DOWN, -1},
        // The stick 67.5 and 56.25 degrees round from up toward the right.
        {"a push more than 60 degrees off up picks its side", 0, 0, 245, 79},
        {"a push less than 60 degrees off up keeps the side", 0, -1, 233, 57},
    };
    kavec_s start = POOL;
    for (int sub = 0; sub < 2; sub++)
        for (int from : {0, 0x8000})
            for (const Row &r : rows) {
                SCOPED_TRACE(testing::Message() << (sub ? "submarine, " : "swimmer, ") << r.name << " from " << from);
                pos_START = &start;
                place(POOL);
                body().vehicle = (int16_t)(sub ? SUBMARINE : SWIMMER);
                body().yrot = (uint16_t)from;
                // Set with yrot, so that no turn is pending at the start and any turn seen comes
                // from the input.
                body().targetyrot = (int16_t)from;
                VEHICLECONTROL = sub ? 1 : 2;
                pad.buttons = r.buttons;
                pad.report[6] = (uint8_t)r.lx;
                pad.report[7] = (uint8_t)r.ly;
                // 2.4 seconds at 50 Hz, time for a whole half turn to finish; the final heading is
                // compared exactly, with no margin.
                for (int i = 0; i < 120; i++)
                    tick();
                EXPECT_EQ(body().yrot, (uint16_t)(r.settles < 0 ? from : r.settles));
            }
    pos_START = nullptr;
}

} // namespace

namespace {

// ---- without control ------------------------------------------------------------------------------

TEST_F(Tick, ADyingPlayerFloatsUpWhenDrownedAndDropsOntoTheGroundOtherwise)
{
    struct Row {
        const char *name;
        int dead;
        kavec_s at;
        // A drowned body closes 4 % of the remaining gap each tick: 0.12 after the first, and
        // after 51 ticks 3 - 3 * 0.96^51, about 2.63. It nears the surface without passing it.
        float after_one, settles; // height after one tick, and after a second
    } rows[] = {
        // 4 % of the way up to the surface at 3 each tick.
        {"drowned", 10, {34.0f, 0.0f, 4.0f}, 0.12f, 3.0f - 3.0f * powf(0.96f, 51.0f)},
        {"crushed flat falls", 6, {4.0f, 2.0f, 4.0f}, 2.0f - 0.0072f, 0.0f},
        {"stood on the ground at once", 19, {4.0f, 2.0f, 4.0f}, 0.0f, 0.0f},
        // No mover runs without control: nothing adds gravity.
        {"another death stays", 5, {4.0f, 2.0f, 4.0f}, 2.0f, 2.0f},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place(r.at);
        body().dead = (uint8_t)r.dead;
        // place() clears this, so it is set by hand to the height of the pool's surface, up to
        // which a drowned body floats.
        body().layershadow = 3.0f;
        tick();
        EXPECT_NEAR(body().pos.y, r.after_one, 1e-4f);
        for (int i = 0; i < 50; i++)
            tick();
        EXPECT_NEAR(body().pos.y, r.settles, 1e-3f);
    }
}


TEST_F(Tick, TheInvincibilityCheatRevivesADyingPlayer)
{
    struct Row {
        const char *name;
        int dead, cheat;
        int dead_after, lives_after;
    } rows[] = {
        {"dying with the cheat", 5, 1, 0, 4},
        {"living with the cheat", 0, 1, 0, 2},
        {"dying without it", 5, 0, 5, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place(PLAIN);
        body().dead = (uint8_t)r.dead;
        InvincibilityCHEAT = r.cheat;
        // The two counts differ on purpose: a revival sets the player's count to the saved 4,
        // while the rows without one keep their 2.
        Game.lives = 4;
        plr_lives.value = 2;
        tick();
        EXPECT_EQ(body().dead, r.dead_after);
        EXPECT_EQ((int)plr_lives.value, r.lives_after);
    }
    InvincibilityCHEAT = 0;
}

TEST_F(Tick, TheDeathsThatLeaveNoBodyFreezeTheAnimation)
{
    model_fixture_s hero(0, 0);
    hero.anim(25, 100.0f, 1.0f, 0);
    struct Row {
        int dead;
        bool advances;
    } rows[] = {{5, true}, {4, false}, {22, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.dead);
        place({4.0f, 2.0f, 4.0f});
        // place() has cleared the body, so the model and the animation state are set again for
        // each row.
        body().model = hero.model();
        body().dead = (uint8_t)r.dead;
        body().dieanim = 25;
        // Current and next action are equal, so no change of animation is pending that could reset
        // the time.
        body().anim.action = body().anim.newaction = 25;
        body().anim.time = 1.0f;
        tick();
        // 30 frames a second at 50 Hz are 0.6 frames a tick. The animation is 100 frames long, so
        // its end plays no part.
        EXPECT_FLOAT_EQ(body().anim.time, r.advances ? 1.6f : 1.0f);
    }
}

} // namespace
