// The live profile's game side: the parameter block a hook reads for a
// creature, the rule that rewrites a game constant only while it still
// holds the rework's last value, and the stop of a hook whose switch is off.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "game/creature.h"
#include "game/main.h"
#include "port/gameplay/game/om_live.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"

namespace {

enum Block { HERO, HERS, NONE };

TEST(LiveProfile, EachCreatureReadsTheFootBlockOfWhatItIs)
{
    struct Case {
        const char *what;
        int character, control, vehicle;
        Block block;
    };
    const Case cases[] = {
        {"the hero", 0, 0, -1, HERO},
        {"the hero riding on a mixed level", 0, 1, 68, NONE},
        {"the hero walking on a mixed level", 0, 1, -1, HERO},
        {"the hero on a vehicle level", 0, 2, -1, NONE},
        {"the second character", 1, 0, -1, HERS},
        {"the second character riding", 1, 1, 32, NONE},
        {"her on a vehicle level", 1, 2, -1, NONE},
        {"a vehicle's record on a plain level", 0, 0, 139, HERO},
        {"another character", 2, 0, -1, NONE},
    };
    memset(&om_profile_live, 0, sizeof om_profile_live);
    om_profile_live.movement.tarko.long_spin = 1;
    om_profile_live.movement.tarko.air_jump = 1;
    om_profile_live.movement.pemi.jump_distance = 1;
    om_profile_live.movement.pemi.grip_brake = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        creature_s creature{};
        creature.obj.character = (int16_t)c.character;
        creature.obj.vehicle = (int16_t)c.vehicle;
        VEHICLECONTROL = c.control;
        const om_move_tarko_s *f = om_foot(&creature);
        EXPECT_EQ(om_tarko_on_foot(&creature), c.block == HERO);
        EXPECT_EQ(om_pemi_on_foot(&creature), c.block == HERS);
        switch (c.block) {
        case HERO:
            EXPECT_EQ(f, &om_profile_live.movement.tarko);
            break;
        case HERS:
            EXPECT_EQ(f->jump_distance, 1);
            EXPECT_EQ(f->grip_brake, 200);
            EXPECT_EQ(f->long_spin, 0) << "his own switches read off for her";
            EXPECT_EQ(f->air_jump, 0);
            break;
        case NONE: {
            om_move_tarko_s zero;
            memset(&zero, 0, sizeof zero);
            EXPECT_EQ(memcmp(f, &zero, sizeof zero), 0);
            break;
        }
        }
    }
    VEHICLECONTROL = 0;
}

// Her block follows the profile at every call, not only the first.
TEST(LiveProfile, HerBlockFollowsAChangedProfile)
{
    memset(&om_profile_live, 0, sizeof om_profile_live);
    creature_s her{};
    her.obj.character = 1;
    her.obj.vehicle = -1;
    VEHICLECONTROL = 0;
    om_profile_live.movement.pemi.run_top = 110;
    EXPECT_EQ(om_foot(&her)->run_top, 110);
    om_profile_live.movement.pemi.run_top = 140;
    EXPECT_EQ(om_foot(&her)->run_top, 140);
}

// The apply rule over a sequence of applies and outside changes: a
// constant the game or a level set in between stays, and the rework takes
// it back only once it holds the rework's value again.
TEST(LiveProfile, AConstantThatALevelChangedSurvivesTheApply)
{
    struct Step {
        float outside; // < 0: nothing changes the constant before this apply
        float factor;
        float after;
    };
    const float console = 0.5f;
    const Step steps[] = {
        {-1.0f, 1.0f, 0.5f},  // the first apply of the console factor writes the same value
        {-1.0f, 1.5f, 0.75f}, // a new factor
        {-1.0f, 2.0f, 1.0f},
        {0.3f, 3.0f, 0.3f},   // a level set 0.3: it stays, the factor is kept
        {-1.0f, 1.0f, 0.3f},  // still the level's value
        {0.5f, 2.0f, 1.0f},   // back at console x the last factor: the rework owns it again
        {-1.0f, 1.0f, 0.5f},  // and the console value returns with factor 1
    };
    float constant = console, factor = 1.0f;
    int k = 0;
    for (const Step &s : steps) {
        if (s.outside >= 0.0f)
            constant = s.outside;
        om_apply_scale(&constant, console, &factor, s.factor);
        EXPECT_EQ(constant, s.after) << "step " << k;
        EXPECT_EQ(factor, s.factor) << "step " << k;
        k++;
    }
}

TEST(LiveProfile, LengthsFollowTheSameRule)
{
    int32_t constant = 23, last = 23;
    om_apply_length(&constant, &last, 20);
    EXPECT_EQ(constant, 20);
    constant = 5; // the game's own change
    om_apply_length(&constant, &last, 30);
    EXPECT_EQ(constant, 5);
    EXPECT_EQ(last, 30);
    constant = 30;
    om_apply_length(&constant, &last, 23);
    EXPECT_EQ(constant, 23);
}

TEST(LiveProfile, MillisecondsBecomeFramesOfTheTickRate)
{
    struct Case {
        int hz, ms, frames;
    };
    const Case cases[] = {{50, 400, 20}, {60, 400, 24}, {50, 310, 16}, {60, 310, 19},
                          {50, 10, 1},   {60, 8, 0},    {60, 9, 1},    {50, 0, 0}};
    const int saved = om_hz;
    for (const Case &c : cases) {
        om_hz = c.hz;
        EXPECT_EQ(om_apply_frames(c.ms), c.frames) << c.hz << " Hz, " << c.ms << " ms";
    }
    const float pair[2] = {0.5f, 0.25f};
    om_hz = 50;
    EXPECT_EQ(om_apply_rate(pair), 0.5f);
    om_hz = 60;
    EXPECT_EQ(om_apply_rate(pair), 0.25f);
    om_hz = saved;
}

// The stop: the message names the switch; a long name is cut to the
// 128-byte message.
void print_and_exit(const char *text)
{
    fprintf(stderr, "[%s]", text);
    exit(3);
}

TEST(LiveProfileDeathTest, AHookWithItsSwitchOffStopsTheGame)
{
    const char *names[] = {"movement.tarko.jump_fall", "movement.spacefighter.aim", "hub_gem", "title_menu"};
    for (const char *name : names)
        EXPECT_EXIT((om_game_on_fatal(print_and_exit), om_deviation_off(name)), testing::ExitedWithCode(3),
                    std::string("\\[gameplay: ") + name + " ran with its switch off\\]");
    std::string longname(200, 'x');
    std::string cut = "\\[gameplay: " + std::string(127 - 10, 'x') + "\\]";
    EXPECT_EXIT((om_game_on_fatal(print_and_exit), om_deviation_off(longname.c_str())), testing::ExitedWithCode(3),
                cut);
}

} // namespace
