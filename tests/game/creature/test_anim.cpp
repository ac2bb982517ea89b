// The animation packets' advance, blends and lengths, and the idles of a
// standing character, on models of the test's own.
#include <gtest/gtest.h>

#include "game/creature.h"
#include "game/game.h"
#include "game/main.h"
#include "port/host/om_hz.h"
#include "tests/game/creature/creature_fixture.h"
#include "tests/game/main/world_fakes.h"

namespace {

// Action 9 is left without an animation on purpose: the tables below use it as the action a model
// does not have. SLOT is the index in CModel, and the fixture makes CRemap lead from ID to it.
enum { ID = 40, SLOT = 7, A = 1, B = 2, SHORT = 3, LONG = 4, WALK = 5 };

void actions(model_fixture_s &f)
{
    f.anim(A, 10.0f, 1.0f, ANIM_LOOP, 5, 5);
    f.anim(B, 10.0f, 1.0f, ANIM_LOOP, 5, 5);      // A's twin: blends in phase
    f.anim(SHORT, 3.0f, 2.0f, 0, 0, 0);           // plays once, twice as fast, never blends
    f.anim(LONG, 20.0f, 1.0f, ANIM_LOOP, 10, 10); // another length: a blend starts it at 1
    f.anim(WALK, 10.0f, 1.0f, ANIM_LOOP | ANIM_DISTANCE, 0, 0);
}

// Zeroing first leaves the packet with no blend running. A change of action is shown to the
// advance by old and now differing, while action is what still plays.
AnimPacket packet(int action, int old, int now, float time)
{
    AnimPacket p{};
    p.action = (int16_t)action;
    p.oldaction = (int16_t)old;
    p.newaction = (int16_t)now;
    p.time = time;
    return p;
}

} // namespace

// Frames count from 1, so a loop of length 10 spans 9: 9.7 + 0.6 = 10.3 comes back as 1.3. SHORT
// runs at speed 2, so a jump to it gives 1 + 2 x 0.6 = 2.2, and from 2.5 it would reach 3.7 but is
// held at its length of 3. The walk gains 3.0 frames at a step of 0.6 and 2.5 at 0.5 for the same
// distance, so its advance scales with the step too.
TEST(AnimPacket, AdvancesWrapsStopsAndBlendsAtBothRates)
{
    struct row_s {
        const char *what;
        AnimPacket start;
        float distance;
        int action, end, blending;
        float time50, time60; // time, or the blend's target time while blending
        int blendframes;
    } rows[] = {
        {"the same action keeps its time", packet(A, A, A, 4.0f), 0, A, 0, 0, 4.6f, 4.5f, 0},
        {"a looping action wraps past its length", packet(A, A, A, 9.7f), 0, A, ANIMPACKET_WRAP, 0, 1.3f, 1.2f, 0},
        {"one that does not loop stops at its end", packet(SHORT, SHORT, SHORT, 2.5f), 0, SHORT, ANIMPACKET_END, 0,
         3.0f, 3.0f, 0},
        {"a change without a blend-in jumps to frame 1", packet(A, A, SHORT, 7.0f), 0, SHORT, 0, 0, 2.2f, 2.0f, 0},
        {"a twin of equal speed and length blends in phase", packet(A, A, B, 4.0f), 0, A, 0, 1, 4.6f, 4.5f, 5},
        {"another length blends from frame 1", packet(A, A, LONG, 4.0f), 0, A, 0, 1, 1.6f, 1.5f, 5},
        {"an action of no animation does not advance", packet(9, 9, 9, 2.0f), 0, 9, 0, 0, 2.0f, 2.0f, 0},
        {"a walk advances with the distance moved", packet(WALK, WALK, WALK, 1.0f), 0.5f, WALK, 0, 0, 4.0f, 3.5f, 0},
    };
    for (int hz : {50, 60}) {
        om_hz = hz;
        // Animations run at 30 frames a second, so a tick is 30 / 60 = 0.5 of a frame or 30 / 50 =
        // 0.6.
        float step = hz == 60 ? 0.5f : 0.6f;
        model_fixture_s f(ID, SLOT);
        actions(f);
        for (const row_s &r : rows) {
            SCOPED_TRACE(r.what);
            SCOPED_TRACE(hz);
            AnimPacket p = r.start;
            UpdateAnimPacket(f.model(), &p, step, r.distance);
            EXPECT_EQ(p.blending, r.blending);
            EXPECT_EQ(p.end, r.end);
            float want = hz == 60 ? r.time60 : r.time50;
            // While a blend runs, the incoming action and its time are in blendto and blendtotime,
            // so those are compared instead of action and time. The update that starts a blend
            // already advances the target by one step but leaves blendframe at 0.
            if (r.blending) {
                EXPECT_EQ(p.blendto, r.start.newaction);
                EXPECT_NEAR(p.blendtotime, want, 1e-5f);
                EXPECT_EQ(p.blendframes, r.blendframes);
                EXPECT_EQ(p.blendframe, 0);
            } else {
                EXPECT_EQ(p.action, r.action);
                EXPECT_NEAR(p.time, want, 1e-5f);
            }
        }
    }
    // The tick rate is a global that later tests read, so it goes back to 60.
    om_hz = 60;
}

TEST(AnimPacket, ABlendEndsOnTheTargetAfterItsFrames)
{
    om_hz = 50;
    model_fixture_s f(ID, SLOT);
    actions(f);
    AnimPacket p = packet(A, A, LONG, 7.0f);
    UpdateAnimPacket(f.model(), &p, 0.6f, 0.0f);
    ASSERT_EQ(p.blending, 1);
    // A blends out over 5 frames and LONG blends in over 10; the blend lasts 5. The update above
    // started it, these four keep it running, and the one after the loop finishes it.
    for (int i = 1; i < 5; i++) {
        UpdateAnimPacket(f.model(), &p, 0.6f, 0.0f);
        ASSERT_EQ(p.blending, 1) << i;
    }
    UpdateAnimPacket(f.model(), &p, 0.6f, 0.0f);
    EXPECT_EQ(p.blending, 0);
    EXPECT_EQ(p.action, LONG);
    // Started at 1, stepped four times in the blend, then once more.
    EXPECT_NEAR(p.time, 1.0f + 6 * 0.6f, 1e-5f);
    om_hz = 60;
}

TEST(AnimPacket, NothingHappensWithoutAModelOrAPacket)
{
    AnimPacket p = packet(A, A, A, 4.0f);
    UpdateAnimPacket(nullptr, &p, 0.6f, 0.0f);
    EXPECT_EQ(p.time, 4.0f);
    model_fixture_s f(ID, SLOT);
    UpdateAnimPacket(f.model(), nullptr, 0.6f, 0.0f);
    // Resetting takes no model, so an action without an animation such as 12 is accepted as it
    // stands. The null packet has nothing to compare: the call just has to return.
    ResetAnimPacket(nullptr, 3);
    ResetAnimPacket(&p, 12);
    EXPECT_EQ(p.action, 12);
    EXPECT_EQ(p.oldaction, 12);
    EXPECT_EQ(p.newaction, 12);
    EXPECT_EQ(p.time, 1.0f);
}

TEST(ModelAnimDuration, CountsTheFramesBetweenTwoMarks)
{
    model_fixture_s f(ID, SLOT);
    f.anim(A, 10.0f);
    f.anim(B, 10.0f, 2.0f);
    f.anim(SHORT, 10.0f, 0.0f);  // a speed of 0 counts as no animation
    f.anim(LONG, 10.0f, -1.0f);
    // A mark of 0 means the clip's own start or end. From 3 to 0 is 10 - 3 = 7 frames, while from
    // 0 to 6 is 6 - 1 = 5, as the first frame is 1. An end before the start, 6 to 3, runs to the
    // clip's end, 4 frames, and a start at the full length counts the whole clip. Speed divides:
    // 10 frames at 2 take 5 / 30 s. Whatever has no usable animation gives one second, not zero.
    struct row_s {
        int id, action;
        float from, to, seconds;
    } rows[] = {
        {ID, A, 0, 0, 10.0f / 30}, {ID, A, 3, 0, 7.0f / 30}, {ID, A, 3, 6, 3.0f / 30}, {ID, A, 0, 6, 5.0f / 30},
        {ID, A, 6, 3, 4.0f / 30},  {ID, A, 9.99f, 0, 0.01f / 30}, {ID, A, 10, 0, 10.0f / 30},
        {ID, B, 0, 0, 5.0f / 30},  {ID, SHORT, 0, 0, 1.0f}, {ID, LONG, 0, 0, 1.0f}, {ID, 9, 0, 0, 1.0f},
        {ID, 117, 0, 0, 1.0f},     {ID, 118, 0, 0, 1.0f}, {ID, -1, 0, 0, 1.0f}, {190, A, 0, 0, 1.0f},
        {191, A, 0, 0, 1.0f},      {-1, A, 0, 0, 1.0f},
    };
    for (const row_s &r : rows)
        EXPECT_NEAR(ModelAnimDuration(r.id, r.action, r.from, r.to), r.seconds, 1e-6f)
            << r.id << " " << r.action << " " << r.from << " " << r.to;
}

TEST(AnimPacket, TheHerosCrouchAndStandUpResumeWhereTheOtherStopped)
{
    // Crouched 5 of 25 ticks: standing up starts 20/25 of the way into its
    // 11 frames, crouching down again 5/25 of the way, then both step once.
    enum { CROUCH_DOWN = 3, STAND_UP = 5 };
    om_hz = 50;
    // A copy is changed, so the hero's shared movement table keeps its own crouchticks.
    MoveInfo moves = TarkoMoveInfo;
    moves.crouchticks = 25;
    // The player's record is shared and is about to point at the local moves, so it is put back
    // whole at the end.
    creature_s saved = *player;
    player->used = 1;
    player->minfo = &moves;
    player->crouchtime = 5;
    struct row_s {
        int to;
        float time;
    } rows[] = {{STAND_UP, 10.0f * 20 / 25 + 0.6f}, {CROUCH_DOWN, 10.0f * 5 / 25 + 0.6f}};
    // With 5 of 25 ticks crouched, standing up expects 10 x 20 / 25 + 0.6 = 8.6 and crouching down
    // 10 x 5 / 25 + 0.6 = 2.6. The model is made for character 0, the hero.
    for (const row_s &r : rows) {
        model_fixture_s f(0, SLOT);
        f.anim(A, 10.0f, 1.0f, ANIM_LOOP, 5, 5);
        f.anim(r.to, 11.0f, 1.0f, 0, 5, 5);
        AnimPacket p = packet(A, A, r.to, 4.0f);
        UpdateAnimPacket(f.model(), &p, 0.6f, 0.0f);
        ASSERT_EQ(p.blending, 1) << r.to;
        EXPECT_NEAR(p.blendtotime, r.time, 1e-5f) << r.to;
    }
    *player = saved;
}

TEST(Idle, AStandingCharacterCountsTowardItsIdleAndTheHeroChainsThemOnColdLevels)
{
    enum { HERO = 0, IDLE = 34, WAVE = 35 };
    // The plain idle has speed 2, so one tick adds 2 x 0.6 = 1.2 or 2 x 0.5 = 1.0 frames to
    // idletime, while resttime counts seconds, 1 / 50 or 1 / 60. An idle at 9.0 with its end at
    // 9.0 is over on this tick. WAVE is the one candidate here, so the hero's chained idle is WAVE
    // again although idlelast names it.
    struct row_s {
        const char *what;
        int hz, level, character, newaction, idleon;
        float idletime;
        int idleon_after, idleaction_after;
        float idletime_after, resttime_after;
    } rows[] = {
        {"standing at 50 Hz", 50, 6, HERO, IDLE, 0, 0.0f, 0, IDLE, 1.2f, 0.02f},
        {"standing at 60 Hz", 60, 6, HERO, IDLE, 0, 0.0f, 0, IDLE, 1.0f, 1.0f / 60},
        {"moving resets the idle", 50, 6, HERO, 58, 1, 7.0f, 0, IDLE, 0.0f, 0.0f},
        {"an idle ends: back to the plain idle", 50, 6, HERO, WAVE, 1, 9.0f, 0, IDLE, 0.0f, 0.02f},
        {"an idle ends on a cold level: the hero chains one", 50, 5, HERO, WAVE, 1, 9.0f, 1, WAVE, 0.0f, 0.02f},
        {"an idle ends on a cold level: others do not", 50, 5, 40, WAVE, 1, 9.0f, 0, IDLE, 0.0f, 0.02f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        om_hz = r.hz;
        Level = r.level;
        model_fixture_s f(r.character, SLOT);
        f.anim(IDLE, 10.0f, 2.0f);
        f.anim(WAVE, 10.0f, 1.0f, ANIM_LOOP | ANIM_IDLE);
        creature_s c{};
        c.obj.character = (int16_t)r.character;
        // A rest whose first idle has been had: with 0 here the special first idle would be tried
        // before the flagged ones.
        c.idlefirst = 1;
        c.idleon = (uint8_t)r.idleon;
        c.idleaction = (int16_t)(r.idleon ? WAVE : IDLE);
        c.idlelast = WAVE;
        c.idletime = r.idletime;
        c.idleend = 9.0f;
        // The idle in play is what the movement asked for last tick.
        c.obj.anim.newaction = (int16_t)(r.newaction == 58 ? 58 : IDLE);
        UpdateCharacterIdle(&c, r.character);
        EXPECT_EQ(c.idleon, r.idleon_after);
        EXPECT_EQ(c.idleaction, r.idleaction_after);
        EXPECT_NEAR(c.idletime, r.idletime_after, 1e-5f);
        EXPECT_NEAR(c.obj.resttime, r.resttime_after, 1e-6f);
        EXPECT_EQ(c.obj.anim.newaction, r.newaction == 58 ? 58 : r.idleaction_after);
        // Moving also forgets the last idle, so the next rest may begin with the same one.
        EXPECT_EQ(c.idlelast, r.newaction == 58 ? -1 : WAVE);
    }
    Level = 5;
    om_hz = 50;
}

TEST(Idle, ARandomIdleNeverRepeatsThePreviousOne)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        model_fixture_s f(ID, SLOT);
        f.anim(35, 10.0f, 1.0f, ANIM_LOOP | ANIM_IDLE);
        f.anim(36, 10.0f, 1.0f, ANIM_LOOP | ANIM_IDLE);
        f.anim(37, 10.0f, 1.0f, ANIM_LOOP | ANIM_IDLE, 0, 5);
        creature_s c{};
        c.obj.character = ID;
        c.idlefirst = 1;
        // No idle has been played yet, so the first draw may take any of the three.
        c.idlelast = -1;
        int last = -1;
        for (int i = 0; i < 40; i++) {
            ASSERT_EQ(NewCharacterIdle(&c, f.model()), 1);
            ASSERT_NE(c.idleaction, last) << i;
            last = c.idleaction;
            EXPECT_EQ(c.idleon, 1);
            // One play, less the blend-out's ticks in frames.
            EXPECT_FLOAT_EQ(c.idleend, last == 37 ? 9.0f - 5 * (hz == 60 ? 0.5f : 0.6f) : 9.0f);
        }
    }
    om_hz = 60;
}

TEST(Idle, TheFirstIdleOfARestAndTheOnlyCandidate)
{
    model_fixture_s f(ID, SLOT);
    creature_s c{};
    c.obj.character = ID;
    EXPECT_EQ(NewCharacterIdle(&c, f.model()), 0) << "no idle animation: none";
    c.idlefirst = 0;
    // Action 61 does not carry ANIM_IDLE: it is picked by its number while idlefirst is 0, with a
    // sound, and is no candidate for the later draws. That leaves 38 for the second call.
    f.anim(61, 20.0f, 1.0f, 0);
    f.anim(38, 10.0f, 1.0f, ANIM_LOOP | ANIM_IDLE);
    world_calls.clear();
    ASSERT_EQ(NewCharacterIdle(&c, f.model()), 1);
    EXPECT_EQ(c.idleaction, 61) << "the first idle of a rest";
    EXPECT_EQ(world_calls, (std::vector<std::string>{"GameSfx 34"}));
    ASSERT_EQ(NewCharacterIdle(&c, f.model()), 1);
    EXPECT_EQ(c.idleaction, 38);
    GameMode = 1;
    EXPECT_EQ(NewCharacterIdle(&c, f.model()), 0) << "none in game mode 1";
    GameMode = 0;
}
