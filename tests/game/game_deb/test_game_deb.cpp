// Game debris on synthetic rows: effects resolved by level, the guards of
// the debris calls, and animation events: trigger frames, continuous
// rates, footsteps by surface, pad feel without a player, footprints.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "game/creature.h"
#include "game/deb3.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/game/deb3/debris_sinks.h"

namespace {

// Ties the fixture together: the table rows carry this animation number, SetUp hangs run_row on
// the model under it, and the tests pass it to AddAnimDebris.
enum { HERO_RUN = 58 };

CharacterModel model;
animlist run_row;
kamtx_s locators[16];
obj_s body;
creature_s hero;
// Only the address is used, to make a locator slot non-null; the storage is an int, so a test that
// needs a point of interest's contents must supply a real one.
int locator_tag;

// Builds a row that by default asks for no sound and names an effect past the end of the effect
// table, so a test sees only what it sets itself. All 64 level bits are set, so the row is not
// tied to the current level.
adeb_s row(uint32_t flags, float frame, int16_t sound = -1, uint8_t effect = 255)
{
    adeb_s r = {};
    r.character = 0;
    r.anim = HERO_RUN;
    r.frame = frame;
    r.flags = flags;
    r.locators = 1;
    r.effect = effect;
    r.projectile = 255;
    r.target = -1;
    r.sound = sound;
    r.levels = ~0ull;
    return r;
}

// Overwrites the live table from the front and closes it with an end marker, so an empty list
// leaves just the marker. The count is not checked: the rows and the marker must fit in ADeb.
void table(std::initializer_list<adeb_s> rows)
{
    int i = 0;
    for (const adeb_s &r : rows)
        ADeb[i++] = r;
    // Cleared before it is marked, because an earlier, longer table may have left a real row in
    // this slot.
    ADeb[i] = {};
    ADeb[i].character = ADEB_END;
}

struct GameDeb : ::testing::Test {
    void SetUp() override
    {
        sinks::fresh_world();
        SFXCOUNT_ALL = 300;
        memset(&model, 0, sizeof model);
        memset(&body, 0, sizeof body);
        memset(&hero, 0, sizeof hero);
        // Foot marks persist from one footfall to the next, so prints from an earlier test would
        // otherwise colour this one's.
        memset(FootMarks, 0, sizeof FootMarks);
        run_row = {};
        run_row.speed = 1.0f;
        model.character = 0;
        // The model holds a pointer, so a test changes the animation's speed just by writing
        // run_row.speed.
        model.animlist[HERO_RUN] = &run_row;
        model.pLOCATOR[0] = model.pLOCATOR[1] = (KAPOINTOFINTEREST_s *)&locator_tag;
        // Each locator gets its own x and a height of 1, which differs from the ground height of
        // 0.5 in the footprint test, so a print placed at the locator's height would show up
        // there.
        for (int i = 0; i < 16; i++) {
            locators[i] = {};
            locators[i].m[12] = (float)i;
            locators[i].m[13] = 1.0f;
        }
        body.ground = 1;
        body.layer = 255;
        body.scale = 1.0f;
        body.slot = 3;
        hero.used = 1;
        player = &hero;
        anim_debris_owner = nullptr;
        // Comes after the world is reset, since effects are resolved for the level current at this
        // call; a test that changes Level has to call it again.
        InitGameDebris();
    }
    // These are globals that outlive the fixture: the tests that loop over tick rates end at 60,
    // and the table and pointers would still refer to this test's data.
    void TearDown() override
    {
        table({});
        player = nullptr;
        anim_debris_owner = nullptr;
        om_hz = 50;
    }
};

TEST_F(GameDeb, EffectsResolveOnlyOnTheirLevels)
{
    struct Case {
        int level, row;
        bool starts;
    } cases[] = {
        {12, 79, false}, // the dragon's breath belongs to level 17
        {17, 79, true},
        {12, 3, true},   // dust: every level
        {17, 170, false}, // past the table
    };
    for (const Case &c : cases) {
        // Packs level and row into one number, so level 12 with row 79 is reported as 12079.
        SCOPED_TRACE(c.level * 1000 + c.row);
        sinks::clear();
        Level = c.level;
        InitGameDebris();
        kavec_s at = {1.0f, 2.0f, 3.0f};
        AddGameDebris(c.row, &at);
        EXPECT_EQ(sinks::effects.size(), c.starts ? 1u : 0u);
        // Row 170 lies outside the table, so its type is not looked up; for the others the
        // resolved type must agree with whether an effect started.
        if (c.row < GDEB_ROWS) {
            EXPECT_EQ(GDebType(c.row) != -1, c.starts);
        }
    }
    // Row 79 does start on level 17, so only the switch can keep the list empty. The check also
    // relies on the last case above having started nothing, as the sinks are not cleared again
    // here.
    Level = 17;
    InitGameDebris();
    NODEBRIS = 1;
    kavec_s at = {};
    AddGameDebris(79, &at);
    EXPECT_TRUE(sinks::effects.empty()) << "debris switched off";
}

// The run's step between the animation's last two frames: once each pass
// of the animation at both tick rates, however the ticks fall.
TEST_F(GameDeb, ATriggerBetweenTheLastTwoFramesFiresOncePerPass)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        sinks::clear();
        om_hz = hz;
        table({row(0, 22.5f, 100)});
        // Both steps advance 30 frames a second: 30 / 60 is 0.5 and 30 / 50 is 0.6.
        const float step = hz == 60 ? 0.5f : 0.6f;
        const float length = 24.0f;
        float f = 0.0f;
        int passes = 0;
        for (int t = 0; t < 2000; t++) {
            float next = f + step;
            // The remainder is carried over the wrap, so 23.8 plus 0.6 becomes 0.4 and the tick
            // positions can shift from pass to pass.
            if (next >= length) {
                next -= length;
                passes++;
            }
            f = next;
            AddAnimDebris(&model, locators, HERO_RUN, f);
        }
        // Equality needs the run to stop short of the trigger. At 60 Hz, 2000 ticks cover 1000
        // frames: 41 passes and 16 frames over, below 22.5.
        EXPECT_EQ(sinks::sounds_of(100), passes);
    }
}

TEST_F(GameDeb, AContinuousRateOfMinusThreeEmitsEveryThirdTick)
{
    adeb_s r = row(ADEB_CONTINUOUS | ADEB_ALWAYS, 0.0f, -1, 47);
    r.rate = -3;
    table({r});
    for (int t = 1; t <= 9; t++) {
        // The tick counter is set by hand while the frame stays at 1.0, so the counter alone picks
        // the ticks that emit: 3, 6 and 9.
        yorvframe1 = t;
        const size_t before = sinks::effects.size();
        AddAnimDebris(&model, locators, HERO_RUN, 1.0f);
        EXPECT_EQ(sinks::effects.size() - before, t % 3 == 0 ? 1u : 0u) << "tick " << t;
    }
}

TEST_F(GameDeb, FootstepsFollowTheGround)
{
    struct Case {
        bool owner;
        int surface, layer, sound, expected;
    } cases[] = {
        {false, 0, 255, ADEB_STEP_LEFT, 141}, {false, 0, 255, ADEB_STEP_RIGHT, 142},
        {true, 1, 255, ADEB_STEP_LEFT, 31},   {true, 1, 255, ADEB_STEP_RIGHT, 32},
        {true, 2, 255, ADEB_STEP_LEFT, 141},  {true, 15, 255, ADEB_STEP_RIGHT, 32},
        {true, 16, 255, ADEB_STEP_LEFT, 141}, {true, 0, 255, ADEB_STEP_RIGHT, 142},
        {true, 1, 1, ADEB_STEP_LEFT, 45},     {true, 1, 1, ADEB_STEP_RIGHT, 46},
        // the mud's soft steps, and the hard grounds between the soft ones
        {true, 8, 255, ADEB_STEP_LEFT, 141},  {true, 8, 255, ADEB_STEP_RIGHT, 142},
        {true, 5, 255, ADEB_STEP_LEFT, 31},   {true, 6, 255, ADEB_STEP_RIGHT, 32},
        {true, 12, 255, ADEB_STEP_LEFT, 141}, {true, 13, 255, ADEB_STEP_RIGHT, 32},
    };
    // The row holds a left or right step marker rather than a real sound id, and the ground picks
    // the id. Surfaces 1, 5, 6, 13 and 15 give 31 and 32; 0, 2, 8, 12 and 16 give 141 and 142, as
    // does having no owner. Layer 1 overrides surface 1 with 45 and 46.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.surface * 100 + c.layer);
        sinks::clear();
        body.surface = (uint8_t)c.surface;
        body.layer = (uint8_t)c.layer;
        anim_debris_owner = c.owner ? &body : nullptr;
        // The always flag is what fires the row: at 50 Hz one tick back from frame 1.0 reaches
        // only 0.4, which does not cross the row's frame 0.
        table({row(ADEB_ALWAYS, 0.0f, (int16_t)c.sound)});
        AddAnimDebris(&model, locators, HERO_RUN, 1.0f);
        ASSERT_EQ(sinks::sounds.size(), 1u);
        EXPECT_EQ(sinks::sounds[0].id, c.expected);
    }
}

// A row that rumbles the pad runs in attract runs and the title too, where
// there is no player and so no pad: it must leave the pad alone.
TEST_F(GameDeb, PadFeelNeedsAPlayer)
{
    adeb_s r = row(ADEB_ALWAYS, 0.0f);
    r.rumble = 200;
    r.buzz = 5;
    table({r});
    struct Case {
        int count;
        bool has_player;
        int felt;
    } cases[] = {{1, true, 1}, {0, false, 0}, {0, true, 0}};
    // The last case keeps a valid player pointer with a count of zero, so a non-null pointer alone
    // must not be enough to reach the pad.
    for (const Case &c : cases) {
        sinks::clear();
        PLAYERCOUNT = c.count;
        player = c.has_player ? &hero : nullptr;
        AddAnimDebris(&model, locators, HERO_RUN, 1.0f);
        EXPECT_EQ(sinks::rumbles, c.felt);
        EXPECT_EQ(sinks::buzzes, c.felt);
    }
}

TEST_F(GameDeb, FootprintsTakeTheSurfacesMarkAndFade)
{
    anim_debris_owner = &body;
    sinks::ground = 0.5f;
    // The steps run in order and depend on each other through FootMarks. Left prints lose 2 for
    // each footfall since the mud or water: 120 in mud is 116 two steps later, and 120 in water is
    // 118 one step later. Colours are packed with the first component in the low byte.
    struct Step {
        uint32_t side;
        int surface;
        int16_t yaw;
        int tex, opacity, colour;
        bool flipped;
    } steps[] = {
        {ADEB_PRINT_LEFT, 8, 100, 5, 120, 128 | 80 << 8 | 32 << 16, false},  // into mud
        {ADEB_PRINT_RIGHT, 1, -100, 1, 48, 128 | 80 << 8 | 32 << 16, true},  // muddy print, facing back
        {ADEB_PRINT_LEFT, 1, 100, 1, 116, 128 | 80 << 8 | 32 << 16, false}, // fading
        {ADEB_PRINT_LEFT, 2, -100, 4, 120, 96 | 112 << 8 | 192 << 16, true}, // through water
        {ADEB_PRINT_LEFT, 1, 100, 7, 118, 96 | 112 << 8 | 192 << 16, false}, // wet prints
    };
    for (const Step &s : steps) {
        // Only the recorded prints are dropped; FootMarks must survive from step to step or the
        // muddy and wet prints on surface 1 would not appear.
        sinks::prints.clear();
        sinks::surface = s.surface;
        // A yaw of -100 is stored as 65436. Left prints occur both flipped and unflipped above, so
        // the mirroring follows the facing and not just the foot.
        body.yrot = (uint16_t)s.yaw;
        table({row(ADEB_ALWAYS | s.side, 0.0f)});
        AddAnimDebris(&model, locators, HERO_RUN, 1.0f);
        ASSERT_EQ(sinks::prints.size(), 1u);
        const sinks::Print &p = sinks::prints[0];
        EXPECT_EQ(p.tex, s.tex);
        EXPECT_EQ(p.opacity, s.opacity);
        EXPECT_EQ(p.colour, s.colour);
        EXPECT_EQ(p.width < 0.0f, s.flipped);
        // The ground height of 0.5 plus a lift of 0.02.
        EXPECT_FLOAT_EQ(p.at.y, 0.52f);
    }
    sinks::prints.clear();
    // The left foot is still wet from the last step and the table still holds its left print row,
    // so without this the plain ground would take a print.
    memset(FootMarks, 0, sizeof FootMarks);
    sinks::surface = 1;
    AddAnimDebris(&model, locators, HERO_RUN, 1.0f);
    EXPECT_TRUE(sinks::prints.empty()) << "clean feet on plain ground leave nothing";
    body.ground = 0;
    // Surface 8 took a print in the first step, so being off the ground is the only reason for
    // none here.
    sinks::surface = 8;
    AddAnimDebris(&model, locators, HERO_RUN, 1.0f);
    EXPECT_TRUE(sinks::prints.empty()) << "no print in the air";
}

TEST_F(GameDeb, AVehicleBreaksIntoItsOwnPieces)
{
    struct Case {
        int vehicle;
        std::vector<int> types;
        bool bubbles;
    } cases[] = {
        {59, {24, 25, 26, 24, 25, 26}, false},
        {68, {21, 22, 23, 21, 22, 23}, false},
        {178, {21, 22, 23, 21, 22, 23}, false},
        {83, {18, 19, 20, 18, 19, 20}, false},
        {32, {11, 11, 12, 13, 11, 12, 13}, true},
        {7, {11, 11, 12, 13, 11, 12, 13}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vehicle);
        sinks::clear();
        // Empties the pool so that the scan below finds this vehicle's pieces alone.
        InitDeb3();
        kavec_s at = {1.0f, 2.0f, 3.0f};
        AddMechanicalDebris(&at, c.vehicle);
        std::vector<int> types;
        // Live pieces are gathered in pool order and turned into indices into Deb3Types, so the
        // comparison checks the order of the pieces as well as their kinds.
        for (const deb3_s &b : deb3)
            if (b.life != 0)
                types.push_back((int)(b.type - Deb3Types));
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(sinks::effects.size(), c.bubbles ? 1u : 0u) << "the submarine bubbles as it breaks";
    }
}

// Wherever a trigger lies between two ticks' frames, and at any animation
// speed, it fires once a pass: the look-back of one tick is exactly the
// tick's advance at either rate.
TEST_F(GameDeb, EveryTriggerPlaceFiresOncePerPassAtBothRates)
{
    for (int hz : {50, 60}) {
        for (float speed : {1.0f, 2.0f}) {
            om_hz = hz;
            run_row.speed = speed;
            const float advance = speed * (hz == 60 ? 0.5f : 0.6f);
            for (int k = 0; k < 10; k++) {
                // Ten places from 21.03 to 21.93, a tenth apart. Ticks land on multiples of 0.5,
                // 0.6, 1.0 or 1.2, so the odd 0.03 keeps a trigger from coinciding with one.
                const float trigger = 21.03f + 0.1f * (float)k;
                SCOPED_TRACE(testing::Message() << hz << " Hz, speed " << speed << ", frame " << trigger);
                sinks::clear();
                table({row(0, trigger, 100)});
                float f = 0.0f;
                int passes = 0;
                for (int t = 0; t < 1200; t++) {
                    f += advance;
                    if (f >= 24.0f) {
                        f -= 24.0f;
                        passes++;
                    }
                    AddAnimDebris(&model, locators, HERO_RUN, f);
                }
                // A pass is counted at the wrap but the trigger comes before it, so a run that
                // ends between the two has one sound more than passes. With the next check, the
                // count is either passes or passes + 1.
                EXPECT_NEAR(sinks::sounds_of(100), passes, 1) << "at most the pass under way";
                EXPECT_GE(sinks::sounds_of(100), passes);
            }
        }
    }
    run_row.speed = 1.0f;
}

// A turned burst's heading is a quarter turn on from the caller's, kept to
// 16 bits.
TEST_F(GameDeb, ATurnedBurstHeadsAQuarterTurnOn)
{
    // A full turn is 65536, so a quarter is 16384. 16384 + 16384 is 32768, which wraps to -32768
    // in signed 16 bits, and 49152 + 16384 is a whole turn, so 0.
    struct Case {
        int yrot, heading;
    } cases[] = {{0, 16384}, {16384, -32768}, {49152, 0}, {-16384, 0}};
    for (const Case &c : cases) {
        sinks::clear();
        kavec_s at = {1.0f, 2.0f, 3.0f};
        // Row 3 is dust, which starts on every level, so the test does not set one. The count and
        // the z rotation must come through unchanged.
        AddGameDebrisRot(3, &at, 4, 512, c.yrot);
        ASSERT_EQ(sinks::effects.size(), 1u);
        EXPECT_EQ(sinks::effects[0].count, 4);
        EXPECT_EQ(sinks::effects[0].zrot, 512);
        EXPECT_EQ(sinks::effects[0].yrot, c.heading) << c.yrot;
    }
}

// The submarine's wreckage drifts in the water (its emitter has no
// gravity); every other vehicle's falls.
TEST_F(GameDeb, TheSubmarinesPiecesDriftAndOthersFall)
{
    struct Case {
        int vehicle;
        float gravity;
    } cases[] = {{32, 0.0f}, {59, -7.0f}, {7, -7.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vehicle);
        sinks::clear();
        // Pieces of the previous vehicle would still be alive and would be held to the wrong
        // gravity.
        InitDeb3();
        kavec_s at = {1.0f, 2.0f, 3.0f};
        AddMechanicalDebris(&at, c.vehicle);
        int pieces = 0;
        for (const deb3_s &b : deb3)
            if (b.life != 0) {
                EXPECT_EQ(b.gravity, c.gravity);
                pieces++;
            }
        // Without this a vehicle that threw no pieces would pass, since the loop would have
        // compared nothing.
        EXPECT_GT(pieces, 0);
    }
}

} // namespace
