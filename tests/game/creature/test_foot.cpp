// The hero and the second character on foot: the jump states driven tick by
// tick over a flat plane at 50 and 60 Hz, the double jump's limit, chained
// spins and their hover, slams, crouching and sliding, the buttons' dead
// first second, the fruit launcher's timers, swimming and the toggle hop,
// and the animation each state shows.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/award.h"
#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/hub.h"
#include "game/main.h"
#include "game/mask.h"
#include "game/menu.h"
#include "game/move.h"
#include "game/sfx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "tests/game/creature/creature_fixture.h"
#include "tests/game/main/world_fakes.h"

namespace {

// SetUp gives this height to the roof, the water layer and the surface, far above any height the
// tests reach, so a row that needs a low roof or a bar has to set roofheight itself.
constexpr float NONE = 2000000.0f;
// Pad bits, combined with | when several buttons are down. CROUCH changes meaning with the state:
// it crouches on the ground, starts a slam during a jump's rise, fires the launcher while AIM is
// held and starts the underwater spin when swimming.
enum : uint32_t { JUMP = 0x40, SPIN = 0x80, CROUCH = 0x20, SLIDE = 0x08, SPRINT = 0x02, TIPTOE = 0x01, AIM = 0x04 };

// The hero's movement row as the start-up leaves it at each rate.
const MoveInfo TARKO50 = {0.0075f, 0.015f, 0.03f, 0.072f, 0.096f, 0.096f, 0.012f, 0.0156f, 0.014f, 1.1f, 0.22f,
                          5, 10, 15, 20, 50, 16, 12, 33, 16, 50, 25, 25, 50, -1};
const MoveInfo TARKO60 = {0.00625f, 0.0125f, 0.025f, 0.06f, 0.08f, 0.08f, 0.01f, 0.013f, 0.0116667f, 1.1f, 0.22f,
                          6, 12, 18, 24, 60, 20, 15, 40, 20, 60, 30, 30, 60, -1};
// The jump's height and its first four tick counts equal the hero's. That lets the slam test
// measure both characters with rise(), which reads the hero's row.
const MoveInfo PEMI50 = {0.0075f, 0.012f, 0.024f, 0.06f, 0.09f, 0.096f, 0.012f, 0.0156f, 0.014f, 1.1f, 0.2f,
                         5, 10, 15, 20, 16, 16, 10, 33, 16, 50, 25, 25, 50, -1};
// rate() loads this row at either rate, so the swimming test takes its expected spin length from
// the live row instead of writing a number per rate.
const MoveInfo SWIM50 = {0.0075f, 0.015f, 0.025f, 0.05f, 0.1f, 0.096f, 0.012f, 0.03f, 0.014f, 1.1f, 0.2f,
                         5, 10, 15, 20, 50, 16, 12, 33, 16, 50, 25, 25, 50, -1};

// The player in slot 0 standing on a flat plane at height 0, with a pad.
struct FootTest : ::testing::Test {
    creature_s *c = &Character[0];
    // The body is embedded in the creature, so a write through b is seen through c, and clearing
    // *c clears the body too.
    obj_s *b = &Character[0].obj;
    kapad_s pad{};
    // The mask given to the previous press() call, from which the next call works out which
    // buttons are newly down.
    uint32_t last = 0;
    // The saved values are taken when the fixture is built, before the first SetUp. Tests call
    // SetUp again for each row, and because the saving is not done there, a rerun cannot overwrite
    // the originals with test values.
    MoveInfo saved_tarko = TarkoMoveInfo, saved_pemi = PemiMoveInfo, saved_swim = SwimmingMoveInfo;
    float saved_gravity = GRAVITY, saved_terminal = TERMINALVELOCITY;
    int saved_hz = om_hz;

    // GoogleTest calls this once per test, and the table tests call it again at the top of each
    // row. Whatever a row changes in the shared globals must therefore be put back here, or it
    // leaks into the next row.
    void SetUp() override
    {
        KaTrigInit();
        // The rate goes back to 50 Hz on each call, so a row that wants 60 has to call rate()
        // after SetUp.
        rate(50);
        *c = creature_s{};
        c->used = c->on = 1;
        // This points at the live global and is not a copy, so a later rate(60) changes the hero's
        // numbers without setting the pointer again.
        c->minfo = &TarkoMoveInfo;
        b->flags = 3;
        b->character = 0;
        b->vehicle = -1;
        b->scale = b->size = 1.0f;
        // The roof and bar tests depend on this top of 0.9: a roof at 0.9 refuses a jump and one
        // at 0.91 allows it, and a hanging body's position is worked out with the same 0.9.
        b->objtop = b->max.y = 0.9f;
        // The floor lies level with the feet at height 0. The ledge row lowers it to -0.3 to get
        // the ledge animation.
        b->shadow = 0.0f;
        b->ground = b->oldground = 3;
        b->layer = b->roof = 255;
        b->roofheight = b->layershadow = b->surfaceheight = NONE;
        b->dieanim = -1;
        // Action 34 is the standing idle, the one the animation tests expect when no other rule
        // applies.
        b->anim.action = b->anim.newaction = b->anim.oldaction = 34;
        c->idleaction = 34;
        c->idleend = IDLEWAIT * 30.0f;
        // Well past the first second at either rate, with no fade and no menu, so that buttons
        // count. NoButtonCountsWithoutControl closes these gates one at a time.
        GameTimer.frame = 1000;
        fadeval = 0;
        Cursor.menu = -1;
        // An empty game has no powers, so a test grants what it needs through powerbits: 0x02 the
        // double jump, 0x04 the long spin, 0x08 the launcher, 0x10 the sprint and 0x20 the super
        // slam.
        Game = game_s{};
        ExtraMoves = 0;
        // An ordinary level. The rules tied to a place are reached by changing it, for example to
        // 37 for the hub or 22 for the fire boss.
        Level = 1;
        GameMode = 0;
        plr_rebound = plr_tumblehack = plr_allow_jump = 0;
        FireBossHoldPlayer = 0;
        tumble_time = tumble_duration = 0.0f;
        tumble_action = -1;
        last_hub = -1;
        world_set_chase(-1);
        best_cRPos = nullptr;
        // A value no test expects, so a volume or pitch found later must have been set after this
        // point.
        gamesfx_effect_volume = gamesfx_pitch = -1;
        GameCam.judder = 0.0f;
        // With the explosions cleared, a type of 0 in Kaboom[0] means that the row caused none.
        ResetKabooms();
        // The log is emptied last, so calls() counts only what happened after the set-up.
        world_calls.clear();
    }
    // These are globals of the program that other tests in the same run read too, so the tables,
    // gravity and rate go back to what they were before the test. Clearing *c also drops pointers
    // to a test's locals, such as the mask in AttackKinds.
    void TearDown() override
    {
        TarkoMoveInfo = saved_tarko;
        PemiMoveInfo = saved_pemi;
        SwimmingMoveInfo = saved_swim;
        GRAVITY = saved_gravity;
        TERMINALVELOCITY = saved_terminal;
        om_hz = saved_hz;
        *c = creature_s{};
    }

    // The rate and the values the start-up's tick-rate patch gives it.
    void rate(int hz)
    {
        om_hz = hz;
        TarkoMoveInfo = hz == 60 ? TARKO60 : TARKO50;
        PemiMoveInfo = PEMI50;
        SwimmingMoveInfo = SWIM50;
        // Gravity is a change of speed per tick, so it scales with the square of the tick's
        // length: 0.0072 * 25/36 = 0.005. The terminal speed below scales just once, 0.24 * 5/6 =
        // 0.2.
        GRAVITY = hz == 60 ? -0.005f : -0.0072f;
        TERMINALVELOCITY = hz == 60 ? 0.2f : 0.24f;
    }
    // The full jump height spread over the longest rise. Several tests compare the body's speed
    // with this using ==, so it has to stay the same float division and not be rounded or
    // rearranged.
    float rise() const { return TarkoMoveInfo.jumpheight / (float)TarkoMoveInfo.riseticks; }
    // A button is new when it is down now and was up in the previous call: after JUMP (0x40), a
    // call with JUMP | SPIN (0xC0) gives a new mask of 0x80. Call it once per simulated tick,
    // since a second call with the same mask empties buttons_new.
    void press(uint32_t held)
    {
        pad.buttons = (int32_t)held;
        pad.buttons_new = (int32_t)(held & ~last);
        last = held;
    }

    // One player tick over the plane: the horizontal move, the fall capped,
    // the ground, then the action and animation routines.
    int tick(uint32_t held, bool second = false)
    {
        const bool at60 = om_hz == 60;
        // The stick's speed and the friction reach MoveLoopXZ through globals, so both must be set
        // before the call.
        in_speed = b->stick;
        in_f_friction = in_s_friction = at60 ? 0.005f : 0.0072f;
        MoveLoopXZ(b, nullptr);
        // The body moves with the speed the previous tick's routine left behind. A speed set by
        // MoveTARKO or MovePEMI therefore shows in the position one tick later.
        b->mom.y = std::max(-TERMINALVELOCITY, std::min(TERMINALVELOCITY, b->mom.y));
        b->pos.x += b->mom.x;
        b->pos.y += b->mom.y;
        b->pos.z += b->mom.z;
        // Ground contact is worked out afresh each tick from the plane at height 0. A body at 0.01
        // falling at 0.05 would reach -0.04, so it is put back to 0 and counts as landed.
        b->ground = 0;
        if (b->pos.y <= 0.0f) {
            b->pos.y = 0.0f;
            // Just a downward speed is dropped on contact, so an upward one would survive the
            // touch.
            if (b->mom.y < 0.0f)
                b->mom.y = 0.0f;
            b->ground = 2;
        }
        // This takes the grace as it stood before the update on the next line, so it lags the
        // ground by one tick.
        plr_allow_jump = c->jumpgrace;
        // On the ground the grace is refilled to a fifth of a second, 10 ticks at 50 Hz or 12 at
        // 60. In the air it counts down and stops at 0 instead of wrapping.
        c->jumpgrace = b->ground ? (at60 ? 12 : 10) : c->jumpgrace ? c->jumpgrace - 1 : 0;
        // Both launcher timers run down before the action routine, so a shot fired in this tick
        // keeps its full count until the next one. They stop at zero.
        if (c->shottime)
            c->shottime--;
        if (c->shotwait)
            c->shotwait--;
        press(held);
        // The routines can compare the shown animation with the one before. What the animation
        // routine picks becomes the current action at the end of the tick, ready for the next.
        b->anim.oldaction = b->anim.action;
        int kind = second ? MovePEMI(c, &pad) : MoveTARKO(c, &pad);
        if (second)
            AnimatePEMI(c);
        else
            AnimateTARKO(c);
        b->anim.action = b->anim.newaction;
        return kind;
    }
    // The calls of a name made so far.
    int calls(const std::string &what) const
    {
        // The whole string has to match, number included, so "GameSfx 4" would not count an entry
        // "GameSfx 47".
        return (int)std::count(world_calls.begin(), world_calls.end(), what);
    }
};

// The jump: the rise a held button lengthens up to the longest one, a tap's
// short rise, at both rates; ticks are counted while the rise holds the body
// at the rise speed.
TEST_F(FootTest, HeldJumpsRiseLongerThanTaps)
{
    struct row_s {
        const char *what;
        int hz;
        // The rise lasts four ticks longer than the button is held, between a shortest and a
        // longest rise. At 50 Hz one tick held gives 5, eight give 12, and holding on stops at 15.
        int held; // ticks the jump button is held from the first
        int rising;
    } rows[] = {
        {"held at 50 Hz", 50, 200, 15},
        {"tapped at 50 Hz", 50, 1, 5},
        {"held 8 ticks at 50 Hz", 50, 8, 12},
        {"held at 60 Hz", 60, 200, 18},
        {"tapped at 60 Hz", 60, 1, 6},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        rate(r.hz);
        int rising = 0, landed_at = -1;
        // The loop ends at the landing, so 200 is just a limit that keeps a jump that never comes
        // down from hanging the test.
        for (int t = 0; t < 200 && landed_at < 0; t++) {
            tick(t < r.held ? JUMP : 0);
            // The comparison is exact on purpose: the speed equals rise() while the rise lasts,
            // and the first tick of gravity ends the count.
            if (b->mom.y == rise())
                rising++;
            // The tick that starts the jump is left out, as the body was still standing when it
            // began.
            if (t > 0 && b->ground)
                landed_at = t;
        }
        EXPECT_EQ(rising, r.rising);
        EXPECT_EQ(c->jumptype, 1);
        EXPECT_GT(landed_at, 0);
        // In the rows held for 200 ticks the button is still down at the landing, so the jump must
        // not have ended there. In the others it was released in the air and the state is back to
        // 0.
        EXPECT_EQ(c->jump == 0, r.held < landed_at) << "a jump ends on the ground once the button is up";
    }
}

// What keeps a jump from starting on a press.
TEST_F(FootTest, JumpsRefused)
{
    struct row_s {
        const char *what;
        // A plain function pointer, so the lambdas cannot capture: a row reaches the state through
        // its argument and the globals.
        void (*set)(creature_s *c);
        bool jumps;
    } rows[] = {
        {"standing", [](creature_s *) {}, true},
        {"in the air", [](creature_s *c) { c->obj.ground = 0; }, false},
        {"in the air with the grace left", [](creature_s *c) { c->obj.ground = 0, c->jumpgrace = 3; }, true},
        {"on the hub's save point", [](creature_s *c) { Level = 37, loadsavepos = c->obj.pos; }, false},
        {"a step from it", [](creature_s *c) { Level = 37, loadsavepos = {0.0f, 0.0f, 1.01f}; }, true},
        {"the save point of another level", [](creature_s *c) { loadsavepos = c->obj.pos; }, true},
        {"under a low roof", [](creature_s *c) { c->obj.roofheight = 0.9f; }, false},
        {"with room above", [](creature_s *c) { c->obj.roofheight = 0.91f; }, true},
        {"getting up from a slam", [](creature_s *c) { c->slamland = 4; }, false},
        {"the rebound", [](creature_s *) { plr_rebound = 1; }, false},
        {"the fire boss's hold", [](creature_s *) { Level = 22, FireBossHoldPlayer = 1; }, false},
        {"the hold outside its level", [](creature_s *) { FireBossHoldPlayer = 1; }, true},
        {"firing", [](creature_s *c) { c->shottime = 3; }, false},
        {"a bounce without the button", [](creature_s *c) { c->obj.bounce = 1; }, true},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        // The save point is moved far away before the row's own change, so it matters just in the
        // rows that place it near the hero.
        loadsavepos = {50.0f, 0.0f, 50.0f};
        r.set(c);
        // The bounce row presses nothing, which proves that the jump comes from the bounce alone.
        press(b->bounce ? 0 : JUMP);
        // The routine is called directly because tick() would work out the ground and the grace
        // again and undo what the row has set.
        MoveTARKO(c, &pad);
        EXPECT_EQ(c->jump, r.jumps ? 1 : 0);
    }
}

// The vertical speed of one tick in the air: the rise, the slams' pull and
// the long spin's hover.
TEST_F(FootTest, VerticalSpeedInTheAir)
{
    struct row_s {
        const char *what;
        uint8_t jumptype, slam, spin;
        float from;      // 0 starts a rise
        float to;        // in rise speeds while rising, else the speed before the pull
        float gravities; // the pull added, in GRAVITY
    } rows[] = {
        {"a normal rise", 1, 0, 0, 0.0f, 1.0f, 0.0f},
        {"a long jump rises half as fast again", 3, 0, 0, 0.0f, 1.5f, 0.0f},
        {"a plain fall", 1, 0, 0, -0.05f, -0.05f, 1.0f},
        {"a slam pulls twice while rising", 1, 1, 0, 0.1f, 0.1f, 2.0f},
        {"then falls as usual", 1, 1, 0, -0.05f, -0.05f, 1.0f},
        {"a super slam pulls three times", 1, 2, 0, 0.1f, 0.1f, 3.0f},
        {"and keeps pulling as it falls", 1, 2, 0, -0.05f, -0.05f, 3.0f},
        {"the third spin holds a slow fall", 1, 0, 3, -0.005f, -0.02f, 0.0f},
        {"and leaves a fast one", 1, 0, 3, -0.1f, -0.1f, 0.0f},
        {"the fourth slows it a little", 1, 0, 4, -0.1f, -0.1f, 0.2f},
        {"the second spin does not hover", 1, 0, 2, -0.005f, -0.005f, 1.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        // Granted in each row, since the hover rows need the long-spin power and the others have
        // no spin that would use it.
        Game.powerbits = 0x04;
        b->ground = 0;
        b->pos.y = 5.0f;
        c->jump = 3;
        c->jumptype = r.jumptype;
        c->slam = r.slam;
        c->jumpframes = 5;
        // A jumpframe of 0 out of 5 puts the jump at the start of its rise, while 5 out of 5 means
        // that the rise is over and gravity acts.
        c->jumpframe = r.from == 0.0f ? 0 : 5;
        c->jumpbounce = 0;
        if (r.spin) {
            c->spin = r.spin;
            // The end is far ahead of a spin time of 0, so the spin surely still counts in the one
            // tick tested.
            c->spinend = 100;
        }
        b->mom.y = r.from;
        press(0);
        MoveTARKO(c, &pad);
        // Each row checks a single step. A super slam from 0.1 must give 0.1 - 3 * 0.0072 =
        // 0.0784, and the fourth spin from -0.1 must give -0.1 - 0.2 * 0.0072 = -0.10144.
        if (r.from == 0.0f)
            EXPECT_FLOAT_EQ(b->mom.y, rise() * r.to);
        else
            EXPECT_FLOAT_EQ(b->mom.y, r.to + r.gravities * GRAVITY);
    }
}

// Tiptoe and sprint follow their buttons on the ground.
TEST_F(FootTest, TiptoeAndSprint)
{
    struct row_s {
        const char *what;
        uint32_t held;
        // With ground false the body hangs at height 3, and allow sets plr_allow_jump, which lets
        // tiptoe go on for a moment after leaving the ground.
        bool second, ground, allow;
        int powers;
        void (*set)(creature_s *c);
        bool tiptoe, sprint;
    } rows[] = {
        {"tiptoe", TIPTOE, false, true, false, 0, nullptr, true, false},
        {"not in the air", TIPTOE, false, false, false, 0, nullptr, false, false},
        {"in the air with the jump allowed", TIPTOE, false, false, true, 0, nullptr, true, false},
        {"not while aiming", TIPTOE, false, true, false, 0, [](creature_s *c) { c->aiming = 1; }, false, false},
        {"not in the rebound", TIPTOE | SPRINT, false, true, false, 0x10, [](creature_s *) { plr_rebound = 1; },
         false, false},
        {"not in the fire boss's hold", TIPTOE | SPRINT, false, true, false, 0x10,
         [](creature_s *) { Level = 22, FireBossHoldPlayer = 1; }, false, false},
        {"the second character does not tiptoe", TIPTOE, true, true, false, 0, nullptr, false, false},
        {"sprint with its power", SPRINT, false, true, false, 0x10, nullptr, false, true},
        {"not without it", SPRINT, false, true, false, 0, nullptr, false, false},
        {"the second character sprints", SPRINT, true, true, false, 0x10, nullptr, false, true},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        Game.powerbits = (uint8_t)r.powers;
        b->ground = r.ground ? 2 : 0;
        b->pos.y = r.ground ? 0.0f : 3.0f;
        plr_allow_jump = r.allow;
        // Rows that need nothing beyond the table's fields pass nullptr here.
        if (r.set)
            r.set(c);
        press(r.held);
        if (r.second)
            MovePEMI(c, &pad);
        else
            MoveTARKO(c, &pad);
        EXPECT_EQ(c->tiptoe != 0, r.tiptoe);
        EXPECT_EQ(c->sprint != 0, r.sprint);
    }
}

// Follows a single press from take-off to landing, then a release and a second press, to show that
// holding the button cannot make the hero hop on by himself.
TEST_F(FootTest, AJumpTakesANewPressAndStartsWithItsSoundAndDust)
{
    tick(JUMP);
    EXPECT_EQ(c->jump, 1);
    EXPECT_EQ(b->ground, 0);
    EXPECT_EQ(calls("GameSfx 47"), 1);
    EXPECT_EQ(calls("AddGameDebris 16"), 1);
    EXPECT_EQ(calls("AddGameDebris 17"), 1);
    // Held through the landing: no second jump until it is released.
    int jumps = 1;
    // 150 ticks are enough to land with the button still down, so the loop covers the time on the
    // ground as well as the flight.
    for (int t = 0; t < 150; t++) {
        uint8_t before = c->jump;
        tick(JUMP);
        // A new jump shows as the state going from 0 to 1. The count starts at 1 for the jump made
        // above, so it must not grow.
        jumps += before == 0 && c->jump == 1;
    }
    EXPECT_TRUE(b->ground);
    EXPECT_NE(c->jump, 0) << "the held button keeps the jump from ending";
    EXPECT_EQ(jumps, 1);
    tick(0);
    EXPECT_EQ(c->jump, 0);
    tick(JUMP);
    EXPECT_EQ(c->jump, 1);
}

// The landing puff: a run's jump that rose at least the bounce length gets
// the puff's wait and a quieter jump sound on its last rising tick; a tap
// or a standing jump does not. The second character puffs alike.
TEST_F(FootTest, LongRunningJumpsPuff)
{
    struct row_s {
        const char *what;
        // Six ticks held give a rise of 10, the bounce length at 50 Hz, and five give 9, one short
        // of it.
        int held;
        bool running, puffs, second;
    } rows[] = {
        {"held while running", 200, true, true, false},
        {"held to the bounce length", 6, true, true, false},
        {"held a tick short of it", 5, true, false, false},
        {"tapped while running", 1, true, false, false},
        {"held standing", 200, false, false, false},
        {"the second character held while running", 200, true, true, true},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        if (r.second) {
            b->character = 1;
            c->minfo = &PemiMoveInfo;
        }
        if (r.running) {
            b->stick = c->minfo->runspeed;
            b->mom.z = c->minfo->runspeed;
        }
        // One tick without buttons lets the horizontal move run before the jump, so the jump
        // starts from a body already in motion.
        tick(0, r.second);
        int puffed_at = -1, shown = -1;
        for (int t = 0; t < 30; t++) {
            tick(t < r.held ? JUMP : 0, r.second);
            // Just the first tick with a puff waiting is kept, along with the animation shown
            // then, because jumphold may stay set for later ticks.
            if (c->jumphold && puffed_at < 0) {
                puffed_at = t;
                shown = b->anim.newaction;
            }
        }
        // The second character's standing jump is type 2, so type 1 here shows that her row really
        // jumped from a run.
        EXPECT_EQ(c->jumptype, 1) << "the hero's jumps, and the second character's on the run";
        EXPECT_EQ(puffed_at >= 0, r.puffs);
        EXPECT_EQ(calls("GameSfx 47"), r.puffs ? 2 : 1);
        if (r.puffs) {
            // The jump starts on tick 0, so the last tick of a rise of n is n - 1: 14 for the full
            // rise of 15, and 9 for a rise of 10.
            EXPECT_EQ(puffed_at, c->jumpframes - 1) << "on the rise's last tick";
            EXPECT_EQ(gamesfx_effect_volume, 0x2FFF);
            EXPECT_EQ(shown, 68);
        }
    }
}

// Buttons have no effect in the level's first second, while the screen
// fades, under the powers and talk menus and without a pad.
TEST_F(FootTest, NoButtonCountsWithoutControl)
{
    struct row_s {
        const char *what;
        int hz;
        uint32_t frame;
        int fade, menu;
        bool null_pad, jumps;
    } rows[] = {
        {"the last tick of the first second", 50, 49, 0, -1, false, false},
        {"the first tick after it", 50, 50, 0, -1, false, true},
        {"the last tick at 60 Hz", 60, 59, 0, -1, false, false},
        {"one second at 60 Hz", 60, 60, 0, -1, false, true},
        {"a fade", 50, 1000, 1, -1, false, false},
        {"the powers menu", 50, 1000, 0, 31, false, false},
        {"the talk menu", 50, 1000, 0, 33, false, false},
        {"other menus are the player tick's to gate", 50, 1000, 0, 3, false, true},
        {"no pad", 50, 1000, 0, -1, true, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        rate(r.hz);
        GameTimer.frame = r.frame;
        fadeval = r.fade;
        Cursor.menu = (int8_t)r.menu;
        // Both buttons go down together, so each gate is checked for the jump and the spin in one
        // call.
        press(JUMP | SPIN);
        b->anim.oldaction = b->anim.action;
        MoveTARKO(c, r.null_pad ? nullptr : &pad);
        EXPECT_EQ(c->jump != 0, r.jumps);
        EXPECT_EQ(c->spin != 0, r.jumps);
    }
    plr_tumblehack = 2;
    MoveTARKO(c, &pad);
    EXPECT_EQ(plr_tumblehack, 1) << "the tumble's plain idle runs out in any case";
}

// The double jump from the fall after a release: refused once the fall is
// faster than 0.1 a tick (1/12 at 60 Hz), without the power or while a spin
// counts. Held, its rise grows to the longest one, standing still too.
TEST_F(FootTest, DoubleJumpOnlyEarlyInTheFall)
{
    struct row_s {
        const char *what;
        int hz;
        float fall;
        // The last field has a default, so just the standing row needs to name it.
        bool power, spinning, taken, still = false;
    } rows[] = {
        {"just above the limit", 50, -0.099f, true, false, true},
        {"just below it", 50, -0.101f, true, false, false},
        {"just above at 60 Hz", 60, -0.083f, true, false, true},
        {"just below at 60 Hz", 60, -0.084f, true, false, false},
        {"50 Hz's limit is past 60 Hz's", 60, -0.09f, true, false, false},
        {"without the power", 50, -0.01f, false, false, false},
        {"while a spin counts", 50, -0.01f, true, true, false},
        {"standing still", 50, -0.01f, true, false, true, true},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        rate(r.hz);
        Game.powerbits = r.power ? 0x02 : 0;
        // State 3 with the rise used up is the fall after a first jump, the state in which the
        // second press counts.
        c->jump = 3;
        c->jumptype = 1;
        c->jumpframes = c->jumpframe = 5;
        b->ground = 0;
        b->pos.y = 2.0f;
        b->mom = {0.02f, r.fall, 0.03f};
        // The horizontal speed is written by hand, since MoveLoopXZ does not run here. It decides
        // the kind of jump: 1 when moving, 0 when standing still.
        b->fmomabs = r.still ? 0.0f : 0.05f;
        if (r.spinning) {
            c->spin = 1;
            c->spinend = 28;
            // Two ticks into a spin of 28, so the spin still counts and must block the jump.
            c->spintime = 2;
        }
        world_calls.clear();
        press(JUMP);
        MoveTARKO(c, &pad);
        EXPECT_EQ(c->jump, r.taken ? 4 : 3);
        if (r.taken) {
            EXPECT_EQ(b->mom.y, rise()) << "the double jump rises at once";
            // The sideways speed of 0.02 is dropped as the double jump starts, instead of being
            // carried into it.
            EXPECT_EQ(b->mom.x, 0.0f);
            EXPECT_EQ(c->jumpframes, TarkoMoveInfo.jumpticks);
            EXPECT_EQ(calls("GameSfx 47"), 1);
            EXPECT_EQ(c->jumptype, r.still ? 0 : 1);
            // The button stays held without a new press() while the routine is called directly.
            // The body does not move, so it cannot land, and the rise grows from its short length
            // to the longest before state 5, the double jump's fall.
            for (int t = 0; t < 30; t++)
                MoveTARKO(c, &pad);
            EXPECT_EQ(c->jumpframes, TarkoMoveInfo.riseticks);
            EXPECT_EQ(c->jump, 5);
        }
    }
}

// Spins: the button starts one, new presses within the window chain them
// with the long-spin power, and from the third the fall hovers at 0.02 a
// tick (1/60 at 60 Hz) while the spin counts.
TEST_F(FootTest, ChainedSpinsHoverTheFall)
{
    struct row_s {
        const char *what;
        int hz;
        bool power;
        uint8_t spin;
        float hover;
        int presses = 3;
        // Counting the first press as tick 1, a gap of 14 puts the second on tick 16, the last on
        // which the spin counts, and a gap of 15 puts it on tick 17.
        int gap = 1; // released ticks between presses
    } rows[] = {
        {"with the long spin", 50, true, 3, -0.02f},
        {"with the long spin at 60 Hz", 60, true, 3, -1.0f / 60.0f},
        {"without it no chain and no hover", 50, false, 1, 0.0f},
        {"the chain stops at the seventh spin", 50, true, 7, -0.02f, 9},
        {"a press on the window's last tick chains", 50, true, 2, 0.0f, 2, 14},
        {"one a tick later starts nothing", 50, true, 1, 0.0f, 2, 15},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        rate(r.hz);
        Game.powerbits = r.power ? 0x04 : 0;
        // High enough that the fall cannot reach the plane during the presses and the twenty ticks
        // that follow.
        b->pos.y = 20.0f;
        b->ground = 0;
        c->jump = 3;
        c->jumpframes = c->jumpframe = 5;
        b->mom.y = 0.02f;
        for (int k = 0; k < r.presses; k++) {
            // The test on k skips the gap before the first press, so three presses with a gap of 1
            // fall on ticks 0, 2 and 4.
            for (int g = 0; k && g < r.gap; g++)
                tick(0);
            tick(SPIN);
        }
        EXPECT_EQ(c->spin, r.spin);
        // Each spin plays the sound once as it starts, so the count must equal the number of spins
        // in the chain.
        EXPECT_EQ(calls("GameSfx 19"), r.spin);
        if (r.hover != 0.0f) {
            const MoveInfo &mi = TarkoMoveInfo;
            // The first spin brings its own ticks and its slow tail, and each chained one adds
            // just chainspinticks, so the tail is counted once however long the chain is.
            EXPECT_EQ(c->spinend, mi.spinticks + mi.spinslow + (r.spin - 1) * mi.chainspinticks);
            for (int t = 0; t < 20; t++) {
                tick(0);
                // The first released tick is left out of the check. From the second on, the speed
                // has to stay at the hover value exactly.
                if (t > 0)
                    ASSERT_EQ(b->mom.y, r.hover) << "tick " << t;
            }
        } else {
            for (int t = 0; t < 20; t++)
                tick(0);
            // Twenty ticks of gravity alone add 20 * 0.0072 = 0.144 to the fall, enough to pass
            // 0.1, while a hover would have held it at 0.02.
            EXPECT_LT(b->mom.y, -0.1f) << "no hover";
        }
    }
}

TEST_F(FootTest, SpinsRefused)
{
    struct row_s {
        const char *what;
        void (*set)(creature_s *c);
        bool spins;
        // Defaults to the spin button. The aiming row adds AIM, because the aim has to be held in
        // the same tick to turn the spin down.
        uint32_t held = SPIN;
    } rows[] = {
        {"standing", [](creature_s *) {}, true},
        {"crouching", [](creature_s *c) { c->crouch = 1; }, false},
        {"sliding", [](creature_s *c) { c->slidetime = 5; }, false},
        {"in a slam", [](creature_s *c) { c->slam = 1, c->obj.ground = 0, c->obj.pos.y = 3.0f; }, false},
        {"after a slam", [](creature_s *c) { c->slam = 3; }, true},
        {"aiming", [](creature_s *) { Game.powerbits = 0x08; }, false, SPIN | AIM},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        r.set(c);
        press(r.held);
        MoveTARKO(c, &pad);
        EXPECT_EQ(c->spin, r.spins ? 1 : 0);
    }
}

// Holds the button far past the end of a spin to tell its two parts apart: the ticks that attack
// and sparkle, and the slow tail that does neither.
TEST_F(FootTest, ASpinHeldDoesNotEndAndCountsOnlyBeforeItsTail)
{
    tick(SPIN);
    const MoveInfo &mi = TarkoMoveInfo;
    int counted = 0;
    // The mask removes the 0x80 that the routine returns with each kind, leaving 0x02 for a spin
    // that counts. The start tick ran before the loop, hence the + 1 below.
    for (int t = 0; t < 60; t++)
        counted += (tick(SPIN) & 0x7F) == 0x02;
    EXPECT_EQ(c->spin, 1) << "a held spin waits for the release";
    // The time stops at the spin's end instead of running on while the button is held, so one
    // released tick is enough to finish it.
    EXPECT_EQ(c->spintime, mi.spinticks + mi.spinslow);
    EXPECT_EQ(counted + 1, mi.spinticks) << "with its start tick a spin counts for spinticks";
    EXPECT_EQ(calls("AddGameDebris 11"), mi.spinticks) << "sparkles while it counts";
    tick(0);
    EXPECT_EQ(c->spin, 0);
}

// The slam: the crouch button while rising pulls the hero down; landing
// shakes the camera for a slam and explodes for a super slam.
TEST_F(FootTest, SlamsPullDownAndLand)
{
    struct row_s {
        const char *what;
        int powers;
        bool second;
        uint8_t slam;
        // The speed set is upwards: the slam first throws the body up at two or four times the
        // rise speed, and the stronger gravity of the following ticks then brings it down.
        float pull;     // the speed set, in rise speeds
        int kind;       // the attack in the air
        int explosion;  // the explosion of the landing, 0 none
        bool shakes;
    } rows[] = {
        {"a slam", 0, false, 1, 2.0f, 0x04, 0, true},
        {"a super slam", 0x20, false, 2, 4.0f, 0x08, KABOOM_SLAM, false},
        {"the second character's slam", 0x20, true, 1, 2.0f, 0x04, KABOOM_SPIN, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        Game.powerbits = (uint8_t)r.powers;
        if (r.second) {
            b->character = 1;
            c->minfo = &PemiMoveInfo;
        }
        // Two rising ticks come first, so the crouch button is a new press during the rise, the
        // part of a jump in which a slam can start.
        tick(JUMP, r.second);
        tick(JUMP, r.second);
        tick(JUMP | CROUCH, r.second);
        EXPECT_EQ(c->slam, r.slam);
        EXPECT_EQ(b->mom.y, rise() * r.pull);
        int kind = tick(JUMP | CROUCH, r.second);
        EXPECT_EQ(kind, r.kind | 0x80);
        EXPECT_EQ(b->anim.newaction, r.slam == 2 ? 75 : 65);
        int t = 0;
        // The button is kept down to the ground, which the checks on the held slam below depend
        // on. The counter ends the loop if the body never lands.
        while (!b->ground && t++ < 200)
            tick(CROUCH, r.second);
        EXPECT_EQ(c->slamland, c->minfo->slamlandticks);
        EXPECT_EQ(calls("GameSfx 17"), 1);
        EXPECT_EQ(calls("AddGameDebris 13"), 1);
        EXPECT_EQ(Kaboom[0].type, r.explosion);
        // The hero's plain slam sets the camera shake itself, while the other two get theirs from
        // the explosion, so the exact 0.2 is checked for the first alone.
        EXPECT_EQ(GameCam.judder > 0.0f, r.shakes || r.explosion != 0) << "an explosion shakes by itself";
        if (r.shakes)
            EXPECT_EQ(GameCam.judder, 0.2f);
        EXPECT_EQ(b->anim.newaction, 31);
        // The getting-up time runs out with the button still held. The slam then waits in state 3,
        // and just the release brings it back to 0.
        for (int k = 0; k < c->minfo->slamlandticks; k++)
            tick(CROUCH, r.second);
        EXPECT_EQ(c->slam, 3) << "the crouch button still held";
        tick(0, r.second);
        EXPECT_EQ(c->slam, 0);
    }
}

// Two refusals, each with a fresh SetUp: a press when the rise is over, and a press during the
// rise while a spin is still counting.
TEST_F(FootTest, NoSlamAfterTheRiseOrWhileASpinCounts)
{
    tick(JUMP);
    b->pos.y = 2.0f;
    b->mom.y = -0.01f;
    c->jump = 3;
    // Setting the frame to the full count ends the rise by hand, so the next tick finds a falling
    // hero.
    c->jumpframe = c->jumpframes;
    tick(CROUCH);
    EXPECT_EQ(c->slam, 0) << "falling";
    SetUp();
    tick(JUMP);
    tick(JUMP | SPIN);
    tick(JUMP | SPIN | CROUCH);
    EXPECT_EQ(c->slam, 0) << "spinning";
}

// Crouching and sliding on the ground.
TEST_F(FootTest, CrouchStandsUpWhereItGotTo)
{
    const int n = TarkoMoveInfo.crouchticks;
    std::vector<int> shown;
    for (int t = 0; t < n + 2; t++) {
        tick(CROUCH);
        shown.push_back(b->anim.newaction);
    }
    EXPECT_EQ(shown.front(), 3);
    // The way down shows action 3 up to its last tick but one and then settles on 4. crouchtime
    // stops at n although the button is held for two ticks more.
    EXPECT_EQ(shown[n - 2], 3);
    EXPECT_EQ(shown.back(), 4);
    EXPECT_EQ(c->crouchtime, n);
    tick(0);
    EXPECT_EQ(c->crouch, 0);
    EXPECT_EQ(b->anim.newaction, 5);
    // crouchtime runs back down after the release, showing action 5, so standing up from a full
    // crouch takes as long as going down did.
    for (int t = 0; t < n; t++)
        tick(0);
    EXPECT_EQ(b->anim.newaction, 34);
    EXPECT_EQ(c->crouchtime, 0);
}

TEST_F(FootTest, ANewPressWhileRunningSlides)
{
    struct row_s {
        const char *what;
        int surface;
        // Whether any forward speed is left once the slide has ended, which depends on the surface
        // underfoot.
        bool keeps;
        bool walled = false; // stopped dead on its last tick
        int shown = 2;       // at its end
    } rows[] = {
        {"plain ground stops the slide's end", 0, false},
        {"a slippery floor keeps the momentum", 1, true},
        {"stopped by a wall it ends fully crouched", 0, false, true, 4},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        b->surface = (uint8_t)r.surface;
        b->stick = TarkoMoveInfo.runspeed;
        b->mom.z = TarkoMoveInfo.runspeed;
        tick(0);
        // A slide needs at least this speed. The test stops here if it is missing, as the checks
        // that follow would mean nothing.
        ASSERT_GE(b->fmomabs, TarkoMoveInfo.movespeed);
        // 0x80 comes back with every kind, so 0x90 means the slide's own attack, 0x10.
        EXPECT_EQ(tick(SLIDE), 0x90);
        EXPECT_EQ(c->slidetime, TarkoMoveInfo.slideticks);
        EXPECT_EQ(calls("GameSfx 18"), 1);
        EXPECT_EQ(b->anim.newaction, 67);
        for (int t = 0; t < TarkoMoveInfo.slideticks; t++) {
            // Taking away the stick and the momentum before the last tick leaves a body at rest,
            // so the slide ends in the still crouch, 4, instead of the moving one, 2.
            if (r.walled && t == TarkoMoveInfo.slideticks - 1)
                b->stick = b->mom.z = 0.0f;
            tick(SLIDE);
        }
        EXPECT_EQ(c->slidetime, 0);
        EXPECT_EQ(c->crouch, 1);
        EXPECT_EQ(b->mom.z != 0.0f, r.keeps);
        EXPECT_EQ(b->anim.newaction, r.shown);
        // A high jump from the crouch.
        tick(SLIDE | JUMP);
        // Jump type 0 has its own length, highjumpticks, and the jump clears the crouch that the
        // slide left behind.
        EXPECT_EQ(c->jumptype, 0);
        EXPECT_EQ(c->jumpframes, TarkoMoveInfo.highjumpticks);
        EXPECT_EQ(c->crouch, 0);
    }
}

// The side is picked anew for each jump, so the test repeats it until both have surely come up.
// With even odds, 32 jumps would miss one side about once in two thousand million runs.
TEST_F(FootTest, HighJumpsTakeEitherSide)
{
    bool sides[2] = {false, false};
    for (int k = 0; k < 32; k++) {
        SetUp();
        c->crouch = 1;
        press(JUMP);
        MoveTARKO(c, &pad);
        ASSERT_EQ(c->jumptype, 0);
        sides[c->jumpside & 1] = true;
    }
    EXPECT_TRUE(sides[0] && sides[1]);
}

// The attack kind: returned with 0x80, kept by the body with 0x80 only
// while the mask makes him invincible.
TEST_F(FootTest, AttackKinds)
{
    struct row_s {
        const char *what;
        int mask;
        float fall;
        bool ground;
        int returned, kept;
    } rows[] = {
        {"standing", 0, 0.0f, true, 0x80, 0x00},
        {"falling", 0, -0.05f, false, 0xA0, 0x20},
        {"falling with an invincible mask", 3, -0.05f, false, 0xA0, 0xA0},
        {"standing with two masks", 2, 0.0f, true, 0x80, 0x00},
    };
    // Declared outside the loop because the body keeps a pointer to it, and SetUp clears that
    // pointer before each row sets it again.
    MaskInfo mask{};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        mask.count = (int16_t)r.mask;
        b->mask = &mask;
        b->ground = r.ground;
        b->pos.y = r.ground ? 0.0f : 3.0f;
        // The routine adds gravity before the result is read, so it is taken off in advance: the
        // body starts at -0.05 + 0.0072 = -0.0428 and ends the call at -0.05.
        b->mom.y = r.ground ? 0.0f : r.fall - GRAVITY;
        press(0);
        EXPECT_EQ(MoveTARKO(c, &pad), r.returned);
        EXPECT_EQ(b->attack, r.kept);
    }
}

// The launcher's firing ticks are the fire animation's length times the
// tick rate in a byte: a long animation stops at 255.
TEST_F(FootTest, LauncherTimersSaturate)
{
    struct row_s {
        const char *what;
        int hz;
        float frames;
        // The length is counted at 30 frames a second: 30 frames give 50 ticks, 300 would give 500
        // and stop at 255, and 152.7 give 254.5, cut to 254. The wait is a fifth of a second
        // longer, 60 against 50, until it meets the same limit.
        int shottime, shotwait;
        bool lost = false;
    } rows[] = {
        {"one second", 50, 30.0f, 50, 60},
        {"one second at 60 Hz", 60, 30.0f, 60, 72},
        {"ten seconds pin both", 50, 300.0f, 255, 255},
        {"just under the byte", 50, 152.7f, 254, 255},
        {"no shot while the aim is lost", 50, 30.0f, 0, 0, true},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        rate(r.hz);
        model_fixture_s hero(0, 0);
        // Animation 79 is the one shown while firing, so its length here decides how long the shot
        // lasts.
        hero.anim(79, r.frames, 1.0f, 0);
        Game.powerbits = 0x08;
        // The aim has to be up first. The crouch button fires in the next call, once aiming is
        // set.
        tick(AIM);
        ASSERT_EQ(c->aiming, 1);
        EXPECT_EQ(b->anim.newaction, 78);
        c->aimlost = r.lost;
        press(AIM | CROUCH);
        MoveTARKO(c, &pad);
        EXPECT_EQ(c->shottime, r.shottime);
        EXPECT_EQ(c->shotwait, r.shotwait);
        EXPECT_EQ(calls("GameSfx 6"), r.lost ? 0 : 1);
        EXPECT_EQ(calls("AddGameDebris 81"), r.lost ? 0 : 1);
        if (r.lost)
            continue;
        // Letting go of the button and pressing it again makes a real new press. No tick has
        // passed in between, so the wait still holds its full count and must refuse the shot.
        press(AIM);
        press(AIM | CROUCH);
        MoveTARKO(c, &pad);
        EXPECT_EQ(calls("GameSfx 6"), 1) << "no second shot while the wait runs";
    }
}

TEST_F(FootTest, NoAimingInTheHubOrWithoutThePower)
{
    struct row_s {
        const char *what;
        int level, powers;
        // Aiming also needs the ground, so the air row sets this to false and the others keep the
        // default.
        bool aims, ground = true;
    } rows[] = {
        {"a level", 1, 0x08, true}, {"the hub", 37, 0x08, false}, {"level 21", 21, 0x08, false},
        {"level 24", 24, 0x08, false}, {"level 25", 25, 0x08, true}, {"no power", 1, 0, false},
        {"in the air", 1, 0x08, false, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        b->ground = r.ground ? 2 : 0;
        b->pos.y = r.ground ? 0.0f : 3.0f;
        Level = r.level;
        Game.powerbits = (uint8_t)r.powers;
        press(AIM);
        MoveTARKO(c, &pad);
        EXPECT_EQ(c->aiming != 0, r.aims);
    }
}

// The second character: a standing jump of its own kind, a sweep that does
// not chain, no double jump.
TEST_F(FootTest, SecondCharacterJumpsAndSweeps)
{
    b->character = 1;
    c->minfo = &PemiMoveInfo;
    ExtraMoves = 1;
    tick(JUMP, true);
    EXPECT_EQ(c->jumptype, 2);
    EXPECT_EQ(b->anim.newaction, 45);
    // Twelve released ticks bring the jump to state 3, the one from which the hero's double jump
    // starts, so the refusal is not a matter of the wrong state.
    for (int t = 0; t < 12; t++)
        tick(0, true);
    tick(JUMP, true);
    EXPECT_EQ(c->jump, 3) << "no double jump";
    SetUp();
    b->character = 1;
    c->minfo = &PemiMoveInfo;
    ExtraMoves = 1;
    tick(SPIN, true);
    tick(0, true);
    tick(SPIN, true);
    // The same presses would chain for the hero with the long spin. Here the second one starts
    // nothing, and the sweep's sound, 26 instead of the hero's 19, is heard once.
    EXPECT_EQ(c->spin, 1);
    EXPECT_EQ(calls("GameSfx 26"), 1);
    EXPECT_EQ(b->anim.newaction, 70);
}

// Swimming: a stroke on a new jump press, an underwater spin on the spin or
// crouch buttons, and what it shows.
TEST_F(FootTest, SwimmingStrokesAndSpins)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        SetUp();
        rate(hz);
        press(JUMP);
        MoveSWIMMING(c, &pad);
        // The stroke borrows the launcher's shotwait as its timer, a fifth of a second at either
        // rate.
        EXPECT_EQ(c->shotwait, hz == 60 ? 12 : 10);
        EXPECT_EQ(gamesfx_pitch, 1411);
        EXPECT_EQ(calls("GameSfx 40"), 1);
        EXPECT_EQ(calls("GameSfxLoop 39"), 1);
        AnimateSWIMMING(c);
        EXPECT_EQ(b->anim.newaction, 76);
        // The crouch button stands for the spin here, and it works while the stroke's time is
        // still running.
        press(CROUCH);
        MoveSWIMMING(c, &pad);
        EXPECT_EQ(c->spin, 1);
        EXPECT_EQ(c->spinend, SwimmingMoveInfo.spinticks + SwimmingMoveInfo.spinslow);
        EXPECT_EQ(b->attack, 0x02);
        AnimateSWIMMING(c);
        EXPECT_EQ(b->anim.newaction, 70);
    }
    SetUp();
    press(0);
    // Without a pad there is no stroke or spin, so a body at rest falls back to the idle, 34.
    MoveSWIMMING(c, nullptr);
    AnimateSWIMMING(c);
    EXPECT_EQ(b->anim.newaction, 34);
    b->mom.y = -0.03f;
    AnimateSWIMMING(c);
    EXPECT_EQ(b->anim.newaction, 76) << "sinking faster than the walking speed";
}

TEST_F(FootTest, TheToggleHopJumpsThenFalls)
{
    const struct {
        float f;
        int action;
    } rows[] = {{0.0f, 44}, {0.332f, 44}, {0.333f, 68}, {1.0f, 68}};
    // The two middle rows sit on either side of a third of the hop, where the jump animation gives
    // way to the fall.
    for (auto r : rows) {
        AnimateDIVE(c, r.f);
        EXPECT_EQ(b->anim.newaction, r.action) << r.f;
    }
}

// The hero's animation: the first rule that applies to the state.
TEST_F(FootTest, AnimationChoices)
{
    struct row_s {
        const char *what;
        // Each row starts from the standing hero and sets just what its rule reads. Where two
        // rules could apply, the row shows which comes first: aiming with a shot running gives 79,
        // not 78.
        void (*set)(creature_s *c);
        int action;
    } rows[] = {
        {"standing", [](creature_s *) {}, 34},
        {"dying plays the die animation", [](creature_s *c) { c->obj.dead = 2, c->obj.dieanim = 90; }, 90},
        {"the rebound", [](creature_s *) { plr_rebound = 1; }, 25},
        {"after the tumble", [](creature_s *) { plr_tumblehack = 3; }, 34},
        {"the hub's tumble", [](creature_s *) { Level = 37, tumble_duration = 1.0f, last_hub = 0, tumble_action = 86; }, 86},
        {"aiming still", [](creature_s *c) { c->aiming = 1; }, 78},
        {"aiming moving", [](creature_s *c) { c->aiming = 1, c->obj.fmomabs = 0.05f; }, 80},
        {"firing", [](creature_s *c) { c->aiming = 1, c->shottime = 4; }, 79},
        {"hanging still", [](creature_s *c) { c->obj.shape = 1; }, 32},
        {"hanging moving", [](creature_s *c) { c->obj.shape = 1, c->obj.fmomabs = 0.05f; }, 77},
        {"pulling up", [](creature_s *c) { c->obj.shape = 2; }, 54},
        {"getting up from a slam", [](creature_s *c) { c->slamland = 3, c->slam = 1; }, 31},
        {"sliding", [](creature_s *c) { c->slidetime = 3; }, 67},
        {"jumping", [](creature_s *c) { c->obj.ground = 0, c->jump = 2, c->jumptype = 1; }, 44},
        {"a double jump's fall", [](creature_s *c) { c->obj.ground = 0, c->jump = 5, c->jumptype = 1; }, 68},
        {"a long jump", [](creature_s *c) { c->obj.ground = 0, c->jump = 2, c->jumptype = 3; }, 44},
        {"a forced fall", [](creature_s *c) { c->obj.ground = 0, c->jump = 6, c->jumptype = 4; }, 25},
        {"a high jump", [](creature_s *c) { c->obj.ground = 0, c->jump = 2, c->jumptype = 0; }, 45},
        {"the other high jump", [](creature_s *c) { c->obj.ground = 0, c->jump = 2, c->jumpside = 1; }, 46},
        {"the puff waits in the air", [](creature_s *c) { c->obj.ground = 0, c->jump = 3, c->jumphold = 5; }, 68},
        {"landed with the puff", [](creature_s *c) { c->jumphold = 5; }, 48},
        {"crouched moving", [](creature_s *c) { c->crouch = 1, c->crouchtime = 25, c->obj.fmomabs = 0.05f; }, 2},
        {"wading", [](creature_s *c) { c->obj.layer = 1, c->obj.fmomabs = 0.05f; }, 114},
        {"pushing on ice", [](creature_s *c) { c->obj.surface = 1, c->obj.stick = 0.03f; }, 63},
        {"sliding on ice", [](creature_s *c) { c->obj.surface = 1, c->obj.mom.z = 0.01f; }, 64},
        {"running", [](creature_s *c) { c->obj.fmomabs = 0.05f, c->obj.stick = 0.072f; }, 58},
        {"walking", [](creature_s *c) { c->obj.fmomabs = 0.03f, c->obj.stick = 0.03f; }, 116},
        {"slower than walking runs", [](creature_s *c) { c->obj.fmomabs = 0.03f, c->obj.stick = 0.02f; }, 58},
        {"tiptoeing", [](creature_s *c) { c->obj.fmomabs = 0.01f, c->tiptoe = 1; }, 83},
        {"sprinting", [](creature_s *c) { c->obj.fmomabs = 0.09f, c->sprint = 1; }, 72},
        {"the digital pad held", [](creature_s *c) { c->inputkind = 1, c->obj.stick = 0.03f; }, 116},
        {"falling fast", [](creature_s *c) { c->obj.mom.y = -0.11f; }, 25},
        {"on a ledge", [](creature_s *c) { c->obj.shadow = -0.3f; }, 81},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        r.set(c);
        // The animation routine runs alone, so the state stays exactly as the row set it and no
        // movement rule can change it first.
        AnimateTARKO(c);
        EXPECT_EQ(b->anim.newaction, r.action);
    }
}

// The second character shows the hero's choices without aiming, hanging,
// tiptoeing and the super slam, and lands a standing jump its own way.
TEST_F(FootTest, SecondCharacterAnimationChoices)
{
    struct row_s {
        const char *what;
        // The rows named as the hero's set a state that gives him another action, such as 78 for
        // aiming or 75 for a super slam, and expect the plain choice here.
        void (*set)(creature_s *c);
        int action;
    } rows[] = {
        {"sweeping", [](creature_s *c) { c->spin = 1; }, 70},
        {"a standing jump", [](creature_s *c) { c->obj.ground = 0, c->jump = 2, c->jumptype = 2; }, 45},
        {"landed from it", [](creature_s *c) { c->jumphold = 3, c->jumptype = 2; }, 49},
        {"landed from a running jump", [](creature_s *c) { c->jumphold = 3, c->jumptype = 1; }, 48},
        {"no super slam of its own", [](creature_s *c) { c->obj.ground = 0, c->slam = 2; }, 65},
        {"aiming is the hero's", [](creature_s *c) { c->aiming = 1; }, 34},
        {"hanging is the hero's", [](creature_s *c) { c->obj.shape = 1; }, 34},
        {"tiptoeing is the hero's", [](creature_s *c) { c->obj.fmomabs = 0.05f, c->tiptoe = 1, c->obj.stick = 0.06f; }, 58},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        // The character and its table are set after SetUp, which makes slot 0 the hero again each
        // time.
        b->character = 1;
        c->minfo = &PemiMoveInfo;
        r.set(c);
        AnimatePEMI(c);
        EXPECT_EQ(b->anim.newaction, r.action);
    }
}

// The second character's slide kicks between two frames of its animation,
// with the kick's sound once as it begins.
TEST_F(FootTest, SecondCharacterSlideKicks)
{
    b->character = 1;
    c->minfo = &PemiMoveInfo;
    // The kick depends on the slide animation being the current action, since its time is read to
    // find the frame.
    b->anim.action = 67;
    const struct {
        float time;
        // 0x92 is the slide's 0x10 joined with 0x02 for the kick, and it holds from frame 15 to
        // frame 25, both included.
        int kind;
    } rows[] = {{10.0f, 0x80}, {15.0f, 0x92}, {20.0f, 0x92}, {25.0f, 0x92}, {26.0f, 0x80}};
    for (auto r : rows) {
        // There is no SetUp between the rows, so the three kicking calls belong to one slide and
        // the sound must come just once.
        b->anim.time = r.time;
        press(0);
        EXPECT_EQ(MovePEMI(c, &pad), r.kind) << r.time;
    }
    EXPECT_EQ(calls("GameSfx 70"), 1);
}

// The look back over the shoulder while a chaser follows the running hero.
TEST_F(FootTest, RunningFromAChaserLooksBack)
{
    RailPosition rail{};
    // The hero faces 0, so he is 0x1000 = 4096 away from the rail and still looks back. The last
    // row below puts him 8192 away, which is too far.
    rail.railangle = 0x1000;
    // Puts him back into a plain run before each look, so that nothing but the chase state differs
    // between calls.
    auto run = [&] {
        b->fmomabs = 0.05f;
        b->stick = 0.072f;
        AnimateTARKO(c);
        return b->anim.newaction;
    };
    world_set_chase(0);
    best_cRPos = &rail;
    // With one tick left the wait runs out in the very next call, which has to choose a side and
    // draw a new wait.
    plr_tocam_wait = 1;
    plr_tocam_turn = 0;
    int shown = run();
    EXPECT_NE(plr_tocam_turn, 0) << "the wait ran out: a side is chosen";
    // A negative turn shows 50 and a positive one 57. The new wait is between 50 and 99 ticks, one
    // to two seconds at 50 Hz.
    EXPECT_EQ(shown, plr_tocam_turn < 0 ? 50 : 57);
    EXPECT_GE(plr_tocam_wait, 50);
    EXPECT_LT(plr_tocam_wait, 100);
    // Looking one way, the next change looks ahead or the other way.
    bool ahead = false, other = false;
    // The choice is random, so it is repeated until both outcomes have surely been seen. It must
    // never stay on the side it had.
    for (int k = 0; k < 32; k++) {
        plr_tocam_turn = 1;
        plr_tocam_wait = 1;
        run();
        ASSERT_NE(plr_tocam_turn, 1);
        ahead |= plr_tocam_turn == 0;
        other |= plr_tocam_turn == -1;
    }
    EXPECT_TRUE(ahead && other);
    const struct {
        const char *what;
        int chase;
        bool rail;
        uint16_t yrot;
    } off[] = {
        {"no chase", -1, true, 0},
        {"no rail position", 0, false, 0},
        {"turned from the rail", 0, true, 0x1000 + 8192},
    };
    for (auto r : off) {
        SCOPED_TRACE(r.what);
        // Starts from a turned head, so the 0 below shows that losing the chase resets it and does
        // not just hide it behind the running animation, 58.
        plr_tocam_turn = 1;
        world_set_chase(r.chase);
        best_cRPos = r.rail ? &rail : nullptr;
        b->yrot = r.yrot;
        EXPECT_EQ(run(), 58);
        EXPECT_EQ(plr_tocam_turn, 0);
    }
}

// Hanging from bars: held under the bar, pulled up by the crouch button,
// let go by a jump press into a forced fall.
TEST_F(FootTest, HangingHoldsAndLetsGo)
{
    b->shape = 1;
    b->ground = 0;
    b->roofheight = 3.0f;
    c->jump = 2;
    c->slam = 3;
    press(0);
    MoveTARKO(c, &pad);
    // The body hangs from its top: the bar's height less the drop and the body's own 0.9.
    EXPECT_FLOAT_EQ(b->pos.y, 3.0f - TarkoMoveInfo.hangdrop - 0.9f);
    // The forced fall is already set while he hangs, so letting go needs no other change of state.
    // A slam left over from before is cleared.
    EXPECT_EQ(c->jump, 6);
    EXPECT_EQ(c->jumptype, 4);
    EXPECT_EQ(c->slam, 0);
    last = CROUCH; // held since before he caught the bar
    press(CROUCH);
    // Since last already holds the button, it is down but not new, which shows that pulling up
    // goes by the held button and letting go by a press.
    MoveTARKO(c, &pad);
    EXPECT_EQ(b->shape, 2);
    press(JUMP);
    MoveTARKO(c, &pad);
    EXPECT_EQ(b->shape, 0);
    EXPECT_EQ(calls("GameSfx 28"), 1);
    EXPECT_EQ(c->jump, 6);
}

} // namespace
