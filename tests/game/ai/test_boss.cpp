// The boss fights on foot: the level-23 elemental beside a stand-in boss and
// the water boss's hits through a script of the fight's shape; the level-25
// arena through the two compiled scripts and the real interpreter, with
// fruit shots and hits given when a player would give them, and its attacks
// one by one at both tick rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <stdexcept>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "game/ai.h"
#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/level.h"
#include "game/main.h"
#include "game/vehicle.h"
#include "ka3d/kaanim.h"
#include "ka3d/kalightfx.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_services.h"

// Declared here by name so the tests can read its action and its time after a tick.
extern AnimPacket drain_lubb_anim;

namespace {

// Puts the tick rate back when a test ends. The fixture holds one as a member, so the saved value
// is the one from before SetUp chose 50, and a test that leaves the rate at 60 cannot change the
// next one.
struct rate_guard_s {
    int saved = om_hz;
    ~rate_guard_s() { om_hz = saved; }
};

// Animation rows of a stand-in model: every action of the list lasts the
// frames given, plays at speed 1 and does not loop.
struct model_s {
    // The rows live in a static array because CModel keeps plain pointers to them. They have to
    // outlive the call that fills them, up to the last tick of a test.
    kaanimdata_s data[ANIM_ACTIONS];
    animlist rows[ANIM_ACTIONS];
};
model_s models[4];

// Fills one CModel slot and maps the character number to it. Actions not in the list keep null
// pointers, so a model given an empty list exists but has no animation at all. Call it before
// creature(), which looks the character up in CRemap once, when the creature is made.
CharacterModel *give_model(int slot, int character, std::vector<std::pair<int, float>> actions)
{
    CharacterModel *m = &CModel[slot];
    memset(m, 0, sizeof *m);
    model_s &s = models[slot];
    memset(&s, 0, sizeof s);
    m->character = (int16_t)character;
    for (auto &a : actions) {
        // The length is in animation frames, not ticks: at speed 1 and 30 frames a second, 10
        // frames are about 17 ticks at 50 Hz.
        s.data[a.first].length = a.second;
        s.rows[a.first].action = (int16_t)a.first;
        s.rows[a.first].speed = 1.0f;
        m->anmdata[a.first] = &s.data[a.first];
        m->animlist[a.first] = &s.rows[a.first];
    }
    CRemap[character] = (int8_t)slot;
    return m;
}

// The calls that are call or start with it and a space (more arguments).
int count_calls(const std::string &call)
{
    int n = 0;
    // The added space keeps numbers whole: "GameSfx 7" counts "GameSfx 7" and "GameSfx 7 1", but
    // not "GameSfx 71". The search from position 0 makes it a test of the beginning only.
    for (const std::string &c : world_calls)
        n += c == call || c.rfind(call + " ", 0) == 0;
    return n;
}

// Counts the recorded kills of object 0, the player's slot, whose next argument is 13. The record
// grows until a test clears world_calls, so tests either clear it first or compare the count
// before and after a tick.
int player_kills(void) { return count_calls("KillGameObject 0 13"); }

// Shared ground for both fights. It clears the tables the game code keeps between calls, puts the
// player in slot 0 and lets a test add creatures by slot and AI instance. Game.hub is not reset
// here, so a test that sets a hub flag must clear it again.
class Boss : public ::testing::Test {
protected:
    rate_guard_s rate;
    void SetUp() override
    {
        KaTrigInit();
        om_test_services_doubles();
        om_stub_set_continue(true);
        // A fatal error in the game code becomes an exception, which gtest reports as a failure of
        // the running test. TearDown takes the handler away again.
        om_game_on_fatal([](const char *text) { throw std::runtime_error(text); });
        noterraininit();
        om_hz = 50;
        world_calls.clear();
        memset(AITab, 0, sizeof AITab);
        // Filling with -1 marks the characters as having no model; zeros would have pointed them
        // all at model slot 0.
        memset(CRemap, -1, sizeof CRemap);
        for (int b = 0; b < 4; b++)
            ObjTab[OBJTAB_SPACE_BUTTON_1 + b].obj = {};
        LEVELAICOUNT = 0;
        Hub = -1;
        boss_dead = 0;
        Paused = 0;
        memset(Character, 0, sizeof Character);
        player = &Character[0];
        player->used = player->on = 1;
        // The cleared field would read as AI instance 0, which belongs to the first creature a
        // test makes.
        player->aiindex = -1;
        // Thirty units to the side, far from the elemental and the arena. The arena tests use the
        // same spot as their place out of reach of the attacks.
        put_player({30.0f, 0.0f, 4.14f});
        player->obj.max.y = 1.0f;
        player->obj.objtop = 1.0f;
        player->obj.scale = 1.0f;
        GameCam.pos = {0.0f, 3.0f, -10.0f};
    }
    void TearDown() override { om_game_on_fatal(nullptr); }

    void put_player(kavec_s at)
    {
        // The old position is set too, so a tick after the move does not see the player as having
        // travelled from where he last stood.
        player->obj.pos = player->obj.oldpos = at;
        player->obj.dead = 0;
    }

    // A creature in a slot running a script on an AI instance of a type row.
    creature_s *creature(int slot, int instance, creatcmd_s *script, int type, int character,
                         std::vector<kavec_s> points)
    {
        aitab_s &a = AITab[instance];
        a.type = (uint8_t)type;
        // The index in the list is the path point number that scripts and ai.point use, so the
        // order of the points matters. The list must fit in the row's pos array.
        for (size_t k = 0; k < points.size(); k++)
            a.pos[k] = points[k];
        // The count only grows, so instances can be made in any order: instance 1 and then
        // instance 0 still leaves a count of 2.
        if (LEVELAICOUNT <= instance)
            LEVELAICOUNT = instance + 1;
        creature_s *c = &Character[slot];
        // The slot starts from zeros, so making a creature again in the same slot also drops its
        // script state, counters and flags.
        memset(c, 0, sizeof *c);
        c->used = c->on = 1;
        c->aiindex = (int8_t)instance;
        c->cmdtable = script;
        c->obj.character = (int16_t)character;
        c->obj.scale = 1.0f;
        c->obj.objtop = 2.0f;
        c->obj.shadow = 2000000.0f;
        c->obj.roofheight = 2000000.0f;
        c->obj.dieanim = -1;
        c->obj.diemodel = -1;
        c->obj.slot = (uint8_t)slot;
        // Looked up once, here. A model given to this character later does not reach a creature
        // that already exists.
        c->obj.model = CRemap[character] >= 0 ? &CModel[(int)CRemap[character]] : nullptr;
        return c;
    }
};

// ---------------------------------------------------------------- the level-23 elemental

TEST_F(Boss, TheElementalAppearsWaitsBesideTheBossAndLeavesWhenHeGoes)
{
    give_model(0, 87, {{12, 10.0f}, {13, 10.0f}});
    creature_s *boss = creature(1, 0, nullptr, 100, 127, {{0, 0, 0}});
    boss->obj.pos = {2.0f, 1.0f, 5.0f};
    // Angles run to 0x10000 for a full turn, so 0x4000 is a quarter. Three units behind x = 2 is x
    // = -1, and the expected height is one unit over the boss's 1.
    boss->obj.yrot = 0x4000; // facing +x: the elemental shows up 3 units behind him
    ResetQUELPOST();
    EXPECT_EQ(Quelpost_Intro, 1);
    UpdateQUELPOST();
    ASSERT_EQ(drain_lubb_ok, 1);
    EXPECT_NEAR(drain_lubb_pos.x, -1.0f, 1e-4f);
    EXPECT_NEAR(drain_lubb_pos.y, 2.0f, 1e-4f);
    EXPECT_NEAR(drain_lubb_pos.z, 5.0f, 1e-4f);
    EXPECT_EQ(count_calls("GameSfx 30"), 1);

    // Ten frames take 17 ticks; beside the boss it replays its wait.
    for (int n = 0; n < 60; n++)
        UpdateQUELPOST();
    // Sixty ticks are more than three plays of the 10-frame wait, so the wait has come to its end
    // several times and the leaving sound has still not been heard.
    EXPECT_EQ(drain_lubb_ok, 1);
    EXPECT_EQ(drain_lubb_anim.action, 12);
    EXPECT_EQ(count_calls("GameSfx 33"), 0);

    // He hops away: it plays its leaving and is gone, then shows up by him.
    boss->obj.pos = {10.0f, 1.0f, 5.0f};
    // Notes the first tick on which the elemental is gone. The limit of 60 leaves room for the
    // rest of a wait and a whole leaving, about 17 ticks each.
    int gone = -1;
    for (int n = 1; n <= 60 && gone < 0; n++) {
        UpdateQUELPOST();
        if (!drain_lubb_ok)
            gone = n;
    }
    ASSERT_GT(gone, 0);
    EXPECT_EQ(count_calls("GameSfx 33"), 1);
    // A single update after it has gone is enough to bring it back, three units behind the boss's
    // new place: 10 - 3 = 7.
    UpdateQUELPOST();
    EXPECT_EQ(drain_lubb_ok, 1);
    EXPECT_NEAR(drain_lubb_pos.x, 7.0f, 1e-4f);

    // Without a boss it finishes, leaves and stays away.
    boss->used = 0;
    for (int n = 0; n < 80; n++)
        UpdateQUELPOST();
    EXPECT_EQ(drain_lubb_ok, 0);
    // The record was not cleared during this test, so the totals cover both visits: two
    // appearances and two leavings, with no third appearance once the boss was out of use.
    EXPECT_EQ(count_calls("GameSfx 33"), 2);
    EXPECT_EQ(count_calls("GameSfx 30"), 2);

    // A level without the elemental's model shows nothing.
    CRemap[87] = -1;
    // The boss is back in use, so the missing model is the only thing left that can keep the
    // elemental away.
    boss->used = 1;
    UpdateQUELPOST();
    EXPECT_EQ(drain_lubb_model, nullptr);
    EXPECT_EQ(drain_lubb_ok, 0);
}

// It stays while the boss is within five units of it, and faces the camera.
TEST_F(Boss, TheElementalStaysWhileTheBossIsWithinFiveUnits)
{
    give_model(0, 87, {{12, 10.0f}, {13, 10.0f}});
    creature_s *boss = creature(1, 0, nullptr, 100, 127, {{0, 0, 0}});
    // The two distances lie just on either side of the five-unit limit.
    struct row_s {
        float away;
        bool stays;
    } rows[] = {{4.9f, true}, {5.1f, false}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.away);
        // With yrot 0 he faces +z, so the elemental appears at z = -3. The camera is at z = -3 as
        // well, which puts it straight toward +x and five units higher than the elemental.
        boss->obj.pos = {0.0f, 0.0f, 0.0f};
        boss->obj.yrot = 0;
        GameCam.pos = {4.0f, 6.0f, -3.0f};
        ResetQUELPOST();
        world_calls.clear();
        UpdateQUELPOST();
        ASSERT_EQ(drain_lubb_ok, 1);
        // It turns to face the camera, which is above it.
        for (int n = 0; n < 50; n++)
            UpdateQUELPOST();
        const float dx = GameCam.pos.x - drain_lubb_pos.x, dz = GameCam.pos.z - drain_lubb_pos.z;
        // This is the cosine of the angle between its heading and the direction to the camera,
        // seen from above. More than 0.99 means within about eight degrees.
        EXPECT_GT((KaSin(drain_lubb_yrot) * dx + KaCos(drain_lubb_yrot) * dz) / sqrtf(dx * dx + dz * dz), 0.99f);
        EXPECT_GT(drain_lubb_xrot, 0x400);
        EXPECT_LT(drain_lubb_xrot, 0x4000);
        const kavec_s at = drain_lubb_pos;
        // He is placed relative to the elemental and at its height, so the distance between them
        // is exactly the row's value.
        boss->obj.pos = {at.x + r.away, at.y, at.z};
        // Forty ticks outlast the end of the running wait and one leaving, at about 17 ticks each.
        for (int n = 0; n < 40; n++)
            UpdateQUELPOST();
        EXPECT_EQ(count_calls("GameSfx 33"), r.stays ? 0 : 1);
    }
}

TEST_F(Boss, TheElementalWobblesAndAnimatesAsFastPerSecondAtBothRates)
{
    // A wait of 1000 frames cannot end within the measured second. A 10-frame one would start
    // over, and its time would no longer tell how many frames had gone by.
    give_model(0, 87, {{12, 1000.0f}, {13, 10.0f}});
    creature_s *boss = creature(1, 0, nullptr, 100, 127, {{0, 0, 0}});
    boss->obj.pos = {0.0f, 0.0f, 0.0f};
    uint16_t ang[2][3];
    float frame[2];
    for (int r = 0; r < 2; r++) {
        om_hz = r ? 60 : 50;
        ResetQUELPOST();
        // The wobble angles are cleared by hand before each run so that both rates start from the
        // same place and can be compared exactly.
        drain_ang[0] = drain_ang[1] = drain_ang[2] = 0;
        for (int n = 0; n < (r ? 60 : 50); n++)
            UpdateQUELPOST();
        memcpy(ang[r], drain_ang, sizeof drain_ang);
        frame[r] = drain_lubb_anim.time;
    }
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(ang[0][k], ang[1][k]) << k;
    // The tolerance is one tick's step at 50 Hz: 30 / 50 = 0.6 frames.
    EXPECT_NEAR(frame[0], frame[1], 0.6f) << "a second of animation is 30 frames at both rates";
}

// ---------------------------------------------------------------- the level-23 boss's hits

#define R(op, i, f) {op, (intptr_t)(i), f}
// The fight's shape: an attack per stand point, watched for hits; a hit
// splashes (no watch) and moves him on two points; the fourth is his end.
creatcmd_s water_fight[] = {
    R(AI_INIT, 0, 0.0f), R(AI_BODYFLAGS_SET, 299040, 0.0f), R(AI_SCALE_SET, 0, 1.5f), R(AI_HURTBY_SET, 510, 0.0f),
    R(AI_POS_POINT, 0, 0.0f), R(AI_COUNT1_SET, 0, 0.0f),
    R(AI_LABEL, 's', 0.0f), R(AI_ANIM_SET, 22, 0.0f), R(AI_WATCH0, 18, 0.0f), R(AI_WATCH0_JUMP, 'a', 0.0f),
    R(AI_DURATION_SET, 0, 0.5f), R(AI_RUN, 0, 0.0f), R(AI_CALL, WaterVostigFunction_Attack, 0.0f),
    R(AI_IF_COUNT1, 2, 0.0f), R(AI_THEN_GOTO, 'p', 0.0f), R(AI_IF_COUNT1, 3, 0.0f), R(AI_THEN_GOTO, 'q', 0.0f),
    R(AI_GOTO, 's', 0.0f),
    R(AI_LABEL, 'p', 0.0f), R(AI_WATCH0, 18, 0.0f), R(AI_WATCH0_JUMP, 'a', 0.0f), R(AI_DURATION_SET, 0, 0.5f),
    R(AI_RUN, 0, 0.0f), R(AI_CALL, WaterVostigFunction_Punch1, 0.0f), R(AI_GOTO, 's', 0.0f),
    R(AI_LABEL, 'q', 0.0f), R(AI_WATCH0, 18, 0.0f), R(AI_WATCH0_JUMP, 'a', 0.0f), R(AI_DURATION_SET, 0, 0.5f),
    R(AI_RUN, 0, 0.0f), R(AI_CALL, WaterVostigFunction_Punch2, 0.0f), R(AI_GOTO, 's', 0.0f),
    R(AI_LABEL, 'a', 0.0f), R(AI_SFX, 55, 0.0f), R(AI_BODYFLAGS_SET, 0x1000, 0.0f), R(AI_ANIM_SET, 14, 0.0f),
    R(AI_DURATION_SET, 0, 0.5f), R(AI_RUN, 0, 0.0f), R(AI_CALL, WaterVostigFunction_Spladoosh, 0.0f),
    R(AI_DURATION_SET, 0, 0.5f), R(AI_RUN, 0, 0.0f), R(AI_BODYFLAGS_CLEAR, 0x1000, 0.0f), R(AI_COUNT1_INC, 0, 0.0f),
    R(AI_IF_COUNT1, 1, 0.0f), R(AI_THEN_GOTO, 'x', 0.0f), R(AI_IF_COUNT1, 2, 0.0f), R(AI_THEN_GOTO, 'y', 0.0f),
    R(AI_IF_COUNT1, 3, 0.0f), R(AI_THEN_GOTO, 'z', 0.0f), R(AI_GOTO, 'd', 0.0f),
    R(AI_LABEL, 'x', 0.0f), R(AI_POS_POINT, 2, 0.0f), R(AI_GOTO, 's', 0.0f),
    R(AI_LABEL, 'y', 0.0f), R(AI_POS_POINT, 4, 0.0f), R(AI_GOTO, 's', 0.0f),
    R(AI_LABEL, 'z', 0.0f), R(AI_POS_POINT, 6, 0.0f), R(AI_GOTO, 's', 0.0f),
    R(AI_LABEL, 'd', 0.0f), R(AI_CALL, WaterVostigFunction_Defeated, 0.0f), R(AI_DIE, 7, 0.0f), R(AI_END, 0, 0.0f),
};
#undef R

// The points lie at x = 0 to 6, so his rounded x names the point he stands on. In the script the
// first three splashes bring the counter to 1, 2 and 3, which lead to points 2, 4 and 6. After the
// fourth no comparison matches, and the script runs on to the label where he is defeated and dies.
TEST_F(Boss, FourHitsMoveTheWaterBossAlongHisStandPointsAndEndHim)
{
    // A hub whose boss flag is already set is what makes the defeat report 2 in boss_dead instead
    // of 1.
    Hub = 0;
    Game.hub[0].flags = HUB_BOSS;
    std::vector<kavec_s> pts;
    for (int k = 0; k < 7; k++)
        pts.push_back({(float)k, 0.0f, 0.0f});
    creature_s *c = creature(1, 0, water_fight, 100, 127, pts);
    std::vector<int> stands;
    int splash_hits = 0, died = 0, splash_from = -1;
    for (int n = 0; n < 3000 && !died; n++) {
        // The script raises this flag at the start of a splash and clears it when the splash is
        // over. It is read before the tick, so the hit given below fits the state the script is
        // about to see.
        const bool splashing = (c->obj.flags & 0x1000) != 0;
        if (!splashing)
            splash_from = -1;
        else if (splash_from < 0)
            splash_from = n;
        // A hit every 150 ticks, and more in the first ticks of a splash.
        c->obj.hit = n % 150 == 149 || (splashing && n - splash_from < 10);
        // The splash sound tells a hit that was taken from one that was ignored: if the count has
        // not moved after the tick, the hit started no new splash.
        const int before = count_calls("GameSfx 71");
        MoveCreature(c);
        if (splashing && c->obj.hit && count_calls("GameSfx 71") == before)
            splash_hits++;
        // Only changes of place are kept, so the list gives the order of his stands however long
        // he stays on each.
        if (stands.empty() || stands.back() != (int)lrintf(c->obj.pos.x))
            stands.push_back((int)lrintf(c->obj.pos.x));
        died = count_calls("KillGameObject 1 7");
    }
    EXPECT_EQ(stands, (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(died, 1);
    EXPECT_EQ(count_calls("GameSfx 71"), 4) << "one splash per hit";
    EXPECT_GE(count_calls("GameSfx 203"), 2) << "the punches of the last two stands";
    EXPECT_GT(splash_hits, 0) << "hits came during the splashes and were not taken";
    EXPECT_EQ(boss_dead, 2) << "the hub's boss was beaten before";
    // The hub flags outlive the fixture, so they are cleared here for the tests that follow.
    Game.hub[0].flags = 0;
    Hub = -1;
}

// ---------------------------------------------------------------- the level-23 boss's callbacks

// The sounds played by a call, each with the effect volume it was given.
std::vector<std::pair<int, int>> heard;
// Hooked into the recorded calls because the volume has to be read at the moment the sound plays.
// The text in world_calls does not hold it, and a later call may change it.
void hear(const char *name, int a, int)
{
    if (strcmp(name, "GameSfx") == 0)
        heard.push_back({a, gamesfx_effect_volume});
}

TEST_F(Boss, TheWaterBossAttackAndSplashShakeThePadAtBothRates)
{
    // The -1 in the splash row equals the value put into gamesfx_effect_volume before the call.
    // Finding it again shows that the splash plays its sound without setting a volume of its own.
    struct row_s {
        const char *what;
        int (*call)(creature_s *, kavec_s *);
        int sound, volume; // volume -1: the sound keeps what was set
        int power;
        float judder;
    } rows[] = {
        {"attack", WaterVostigFunction_Attack, 136, 32766, 191, 0.0f},
        {"splash", WaterVostigFunction_Spladoosh, 71, -1, 127, 0.2f},
    };
    creature_s *c = creature(1, 0, nullptr, 100, 127, {{0, 0, 0}});
    for (const row_s &r : rows)
        for (int rate : {50, 60}) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(rate));
            om_hz = rate;
            player->rumble = {};
            GameCam.judder = 0.0f;
            gamesfx_effect_volume = -1;
            heard.clear();
            // The earlier hook is kept and put back right after the call, so sounds from other
            // code do not end up in the list.
            void (*was)(const char *, int, int) = world_hook;
            world_hook = hear;
            EXPECT_EQ(r.call(c, nullptr), 1);
            world_hook = was;
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard[0].first, r.sound);
            EXPECT_EQ(heard[0].second, r.volume);
            EXPECT_EQ(player->rumble.power, r.power);
            // 12 ticks at 60 Hz and 10 at 50 Hz are both 0.2 seconds.
            EXPECT_EQ(player->rumble.buzz, rate == 60 ? 12 : 10);
            EXPECT_FLOAT_EQ(GameCam.judder, r.judder);
        }
}

// The splash falls two units behind where he faces, around his two
// locators or his feet, at his height.
TEST_F(Boss, TheSplashFallsAroundHisHandsOrHisFeet)
{
    creature_s *c = creature(1, 0, nullptr, 100, 127, {{0, 0, 0}});
    c->obj.pos = {1.0f, 2.0f, 3.0f};
    c->obj.yrot = 0x4000; // facing +x
    // The first two bases are written into the locators, the third is his own position. They are
    // ten units apart in x, so a splash point can lie within one unit of only one of them.
    const kavec_s bases[3] = {{11.0f, 5.0f, 3.0f}, {-9.0f, 5.0f, 3.0f}, {1.0f, 2.0f, 3.0f}};
    for (int l = 0; l < 2; l++) {
        // Elements 12 to 14 of the matrix are its position. Their height of 5 differs from his 2,
        // so a splash placed at the height of the hands would show.
        c->mtxLOCATOR[l].m[12] = bases[l].x;
        c->mtxLOCATOR[l].m[13] = bases[l].y;
        c->mtxLOCATOR[l].m[14] = bases[l].z;
    }
    world_effects.clear();
    world_calls.clear();
    WaterVostigFunction_Spladoosh(c, nullptr);
    EXPECT_EQ(count_calls("AddGameDebrisRot 142 1"), 64);
    ASSERT_EQ(world_effects.size(), 64u);
    int from[3] = {0, 0, 0};
    for (const world_effect_s &e : world_effects) {
        EXPECT_EQ(e.row, 142);
        EXPECT_FLOAT_EQ(e.at.y, 2.0f) << "at his height, whatever the base";
        int near = -1;
        // Facing +x, two units behind is x - 2, which puts the centres at x = 9, -11 and -1. The
        // limit is a radius of one unit with a little room for rounding.
        for (int b = 0; b < 3; b++) {
            const float dx = e.at.x - (bases[b].x - 2.0f), dz = e.at.z - bases[b].z;
            if (dx * dx + dz * dz <= 1.0001f)
                near = b;
        }
        ASSERT_GE(near, 0) << e.at.x << " " << e.at.z;
        from[near]++;
    }
    // A quarter at each hand, half at his feet.
    EXPECT_GE(from[0], 6);
    // The places are drawn at random, so the limits are loose: of 64 pieces about 16 are expected
    // at each hand and 32 at his feet.
    EXPECT_GE(from[1], 6);
    EXPECT_GE(from[2], 20);
}

// A particle type for the game-debris row a fight starts, with every key of
// the particle system free.
struct debris_row_s {
    // The slot of the type table borrowed for the test. The constructor saves what was there, and
    // the destructor puts it back.
    enum { TYPE = 3 };
    debinfo_s type{};
    debinfo_s *was_type;
    uint8_t was_raw[4];
    int row;
    explicit debris_row_s(int r) : row(r)
    {
        was_type = debtab[TYPE];
        debtab[TYPE] = &type;
        // The row keeps its type number in the first four raw bytes, so it is saved, written and
        // restored with memcpy as a 32-bit integer.
        memcpy(was_raw, GDeb[row].raw0, 4);
        const int32_t t = TYPE;
        memcpy(GDeb[row].raw0, &t, 4);
        memset(debkeydata, 0, sizeof debkeydata);
        memset(debris_emitter_stack, 0, sizeof debris_emitter_stack);
        // The free list hands out the keys in order 0, 1, 2 and so on, starting from pointer 0.
        // The pointer is then also the number of keys taken, and freedebkeys[i] is the key of the
        // i-th burst.
        for (int i = 0; i < DEB_KEYS; i++)
            freedebkeys[i] = (int16_t)i;
        freedebkeyptr = 0;
    }
    // The type table points at a member of this object, so the old pointer must be back before the
    // object goes. The keys are cleared as well, so that no burst of the test stays alive with a
    // borrowed type.
    ~debris_row_s()
    {
        debtab[TYPE] = was_type;
        memcpy(GDeb[row].raw0, was_raw, 4);
        memset(debkeydata, 0, sizeof debkeydata);
        memset(debris_emitter_stack, 0, sizeof debris_emitter_stack);
        freedebkeyptr = 0;
    }
};

TEST_F(Boss, ThePunchBurstsRunAlongTheirRowLastPointFirst)
{
    struct row_s {
        int (*call)(creature_s *, kavec_s *);
        kavec_s *row;
    } rows[] = {{WaterVostigFunction_Punch1, punchpos1}, {WaterVostigFunction_Punch2, punchpos2}};
    creature_s *c = creature(1, 0, nullptr, 100, 127, {{0, 0, 0}});
    c->obj.yrot = 0x4000; // facing +x
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.row == punchpos1 ? "first row" : "second row");
        // Made anew for each row, so the second punch counts its keys from 0 again.
        debris_row_s burst(141);
        world_calls.clear();
        EXPECT_EQ(r.call(c, nullptr), 1);
        EXPECT_EQ(world_calls.front(), "GameSfx 203");
        ASSERT_EQ(freedebkeyptr, 4) << "one burst per point";
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const debkeydatatype_s &k = debkeydata[freedebkeys[i]];
            EXPECT_EQ(k.pos.x, r.row[i].x);
            EXPECT_EQ(k.pos.z, r.row[i].z);
            EXPECT_EQ(k.shots, 1);
            // The delays are 30, 20, 10 and 0 frames, so the point started last bursts at once and
            // the first one in the row comes at the end.
            EXPECT_EQ(k.delay, 30 - 10 * i) << "frames before the point bursts";
            // Turned to his heading: the emitter's forward axis is +x.
            const float *m = k.emitmtx.m;
            // A quarter turn puts 1 in one of these two elements and -1 in the other, depending on
            // whether the matrix is read by rows or by columns. Either is accepted; without a turn
            // both would be 0.
            const bool row_x = fabsf(m[8] - 1.0f) < 1e-4f, col_x = fabsf(m[2] - 1.0f) < 1e-4f;
            EXPECT_TRUE(row_x || col_x);
        }
    }
}

// ---------------------------------------------------------------- the level-25 arena

// The arena's two creatures on their path points, with models whose hops,
// punches and stuns last as long as the fight needs.
struct arena_s {
    creature_s *vostig, *zeltor;
};

// Adds the two scripted creatures to the cleared tables: the boss in slot 1 with AI instance 0,
// the villain in slot 2 with instance 1. Tests then either run both scripts with tick() or take
// the boss's script away, set his point and animation by hand and call UpdateKOBBELIN alone.
class Arena : public Boss {
protected:
    arena_s arena;
    void SetUp() override
    {
        // The base goes first because it clears the creatures, AI rows and model map that are
        // filled below. The models come before the creatures, which look theirs up when made.
        Boss::SetUp();
        Level = 25;
        ai_lookpos = {0.0f, 0.0f, 0.0f};
        give_model(0, 127, {{34, 31.0f}, {44, 40.0f}, {50, 40.0f}, {57, 40.0f}, {73, 20.0f}, {0, 20.0f},
                            {115, 30.0f}});
        give_model(1, 2, {{34, 31.0f}, {73, 170.0f}, {70, 30.0f}, {28, 30.0f}});
        give_model(2, 3, {});
        // The middle of the arena is point 0 and the buttons follow from 1, so ai.point is the
        // button number and button b lies at space_buttonpos[b - 1].
        std::vector<kavec_s> vp = {kobbelin_arena_midpos};
        for (const kavec_s &b : space_buttonpos)
            vp.push_back(b);
        vp.push_back({0.0f, 1.0f, 10.0f});
        arena.vostig = creature(1, 0, CMD_SPACEVOSTIG, 101, 127, vp);
        arena.zeltor = creature(2, 1, CMD_SPACEZELTOR, 102, 2, {{0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, 1.0f}});
        // His four lives, as his script's first tick gives them.
        arena.zeltor->ai.count2 = 4;
        SpaceZeltor_Defeated = SpaceVostig_Punch = SpaceZeltor_Back = 0;
        ResetKOBBELIN();
    }
    // The boss standing idle, no longer scripted, and the player clear of
    // every attack.
    creature_s *idle_boss(void)
    {
        creature_s *v = arena.vostig;
        // Without a script nothing moves him to another point or animation, so a test can choose
        // the button just by writing ai.point. Action 34 is his idle.
        v->cmdtable = nullptr;
        v->obj.anim.newaction = 34;
        put_player({30.0f, 0.0f, 4.14f});
        return v;
    }
    // One tick of the fight: the creatures, then the level.
    void tick(void)
    {
        // The creatures go before the level, so the arena's update sees the points and animations
        // their scripts chose in the same tick. The player is revived afterwards; a kill still
        // stays in world_calls and can be counted.
        MoveCreature(arena.vostig);
        MoveCreature(arena.zeltor);
        UpdateLevel();
        player->obj.dead = 0;
    }
};

TEST_F(Arena, FourRoundsOfButtonsShotsAndPunchesBeatTheVillain)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        om_hz = rate;
        world_calls.clear();
        // Starts a whole new fight for each rate. It also sets the rate back to 50, which is why
        // om_hz is written once more after it.
        SetUp();
        om_hz = rate;
        std::vector<std::vector<int>> rounds(1);
        std::vector<int> lives;
        int last = 0, shots = 0;
        creature_s *v = arena.vostig, *z = arena.zeltor;
        // A limit for a fight that never ends: 24000 ticks are 400 seconds at 60 Hz and 480 at 50
        // Hz.
        for (int n = 0; n < 60 * 400 && !SpaceZeltor_Defeated; n++) {
            // The player shoots the boss once the protector mask is over him,
            // and hits the villain while he is stunned.
            v->tickflag = vostig_vulnerable ? 2 : 0;
            // This adds up ticks on which he could be shot, not separate shots, so the check at
            // the end asks only for at least four.
            shots += vostig_vulnerable;
            // The villain is hit as soon as his 0x1000 flag is down, as long as he has lives left.
            z->obj.hit = !(z->obj.flags & 0x1000) && z->ai.count2 > 0;
            const int lives_before = z->ai.count2;
            tick();
            // A button is noted when it goes down, not on each tick it stays down. Between two
            // buttons jvostig falls to 0, which counts as a change too but is not noted.
            if (jvostig && jvostig != last)
                rounds.back().push_back(jvostig);
            last = jvostig;
            if (z->ai.count2 < lives_before) {
                lives.push_back(z->ai.count2);
                rounds.emplace_back();
            }
        }
        ASSERT_EQ(SpaceZeltor_Defeated, 1);
        EXPECT_EQ(boss_dead, 1);
        // A new list is opened with each life lost, so the fourth loss leaves one at the end that
        // belongs to no round.
        rounds.pop_back();
        // The rounds have 1, 2, 4 and 8 buttons, the counts that SpaceVostigFunction_NewCount
        // gives for phases 0 to 3.
        EXPECT_EQ(rounds, (std::vector<std::vector<int>>{{1}, {2, 1}, {3, 1, 2, 3}, {4, 1, 3, 4, 2, 1, 3, 4}}));
        EXPECT_EQ(lives, (std::vector<int>{3, 2, 1, 0}));
        EXPECT_EQ(kobbelin_attack_phase, 4);
        EXPECT_GE(shots, 4);
        EXPECT_EQ(player_kills(), 0) << "the player stood clear of every attack";
        EXPECT_EQ(VehicleMask[0].active, 1);
    }
}

TEST_F(Arena, TheButtonsGoDownUnderHimAndTheLoopFollowsTheButton)
{
    creature_s *v = arena.vostig;
    arena.zeltor->used = 0;
    // The point and the place must agree: point 2 is the button at space_buttonpos[1]. With the
    // idle animation this is the accepted state, and the rows below each spoil one part of it.
    v->ai.point = 2;
    v->obj.pos = space_buttonpos[1];
    v->obj.anim.action = v->obj.anim.newaction = 34;
    // 203 is the loop of button 2, and 199 is the answer when no button is down.
    EXPECT_EQ(UpdateKOBBELIN(), 203);
    EXPECT_EQ(jvostig, 2);
    struct row_s {
        const char *what;
        void (*set)(creature_s *);
    } refused[] = {
        {"hopping", [](creature_s *c) { c->ai.moveflags = 0x801; }},
        {"about to be shot", [](creature_s *c) { c->obj.anim.newaction = 115; }},
        {"early in his landing", [](creature_s *c) {
             // Frame 10 of the 40 that the hop lasts in this model.
             c->obj.anim.action = 44;
             c->obj.anim.time = 10.0f;
         }},
        {"off his button", [](creature_s *c) { c->obj.pos.x += 1.5f; }},
    };
    for (const row_s &r : refused) {
        SCOPED_TRACE(r.what);
        // The whole creature is copied and put back after the row, so each row starts from the
        // accepted state and is refused for its own reason only.
        creature_s saved = *v;
        r.set(v);
        EXPECT_EQ(UpdateKOBBELIN(), 199);
        EXPECT_EQ(jvostig, 0);
        *v = saved;
    }
}

// The earth, water and fire attacks with the boss idle on a button for a
// while, then gone: how often each fires, in seconds at both rates.
TEST_F(Arena, EveryAttackLastsAsManySecondsAtBothRates)
{
    struct row_s {
        int button;
        const char *call; // what marks one attack
        float period;     // seconds between two
    } rows[] = {
        {1, "AddProjectile 14", 0.5f},
        {2, "GameSfx 72", 1.24f},
        {3, "GameSfx 133", 2.0f},
        {4, "GameSfx 50", 0.66f},
    };
    for (const row_s &r : rows) {
        for (int rate : {50, 60}) {
            SCOPED_TRACE(std::to_string(r.button) + " at " + std::to_string(rate));
            om_hz = rate;
            ResetKOBBELIN();
            creature_s *v = arena.vostig;
            v->cmdtable = nullptr;
            v->ai.point = (int8_t)r.button;
            v->obj.anim.newaction = 34;
            std::vector<int> at;
            for (int n = 0; n < rate * 10; n++) {
                // Cleared on each tick, so the count below belongs to this tick alone.
                world_calls.clear();
                UpdateKOBBELIN();
                player->obj.dead = 0;
                // One entry per call: two attacks on the same tick would give a gap of 0 and fail
                // the period check.
                for (int k = count_calls(r.call); k > 0; k--)
                    at.push_back(n);
            }
            ASSERT_GE(at.size(), 3u);
            // The tolerance of 0.02 seconds is one tick at 50 Hz. It covers periods that do not
            // fit both rates exactly, such as 62 ticks at 50 Hz (1.24 s) and 75 at 60 Hz (1.25 s).
            for (size_t k = 1; k < at.size(); k++)
                EXPECT_NEAR((float)(at[k] - at[k - 1]) / (float)rate, r.period, 0.02f);
        }
    }
}

// Each attack repeats after its own number of ticks while he stays on its
// button, and one tick on it keeps its window open as long in seconds.
TEST_F(Arena, EachAttackRepeatsAfterItsTicksAndItsWindowOutlastsAPress)
{
    creature_s *v = idle_boss();
    struct row_s {
        int button;
        const char *call;
        // The exact gaps in ticks. They are compared without tolerance, unlike the seconds in the
        // test before.
        int at50, at60;
    } rows[] = {
        {1, "AddProjectile 14", 25, 30},
        {2, "GameSfx 72", 62, 75},
        {3, "GameSfx 133", 100, 120},
        {4, "GameSfx 50", 33, 40},
    };
    for (const row_s &r : rows)
        for (int rate : {50, 60}) {
            SCOPED_TRACE(std::to_string(r.button) + " at " + std::to_string(rate));
            om_hz = rate;
            ResetKOBBELIN();
            v->ai.point = (int8_t)r.button;
            std::vector<int> at;
            for (int n = 0; n < rate * 8; n++) {
                world_calls.clear();
                UpdateKOBBELIN();
                player->obj.dead = 0;
                if (count_calls(r.call))
                    at.push_back(n);
            }
            ASSERT_GE(at.size(), 3u);
            for (size_t k = 1; k < at.size(); k++)
                EXPECT_EQ(at[k] - at[k - 1], rate == 60 ? r.at60 : r.at50) << k;
        }
    // The earth and water attacks: a wave or a stone still comes when its
    // wait runs out within 0.08 s of his last tick on the button.
    struct window_s {
        // The 0.08 seconds are 4 ticks at 50 Hz and 4.8, rounded to 5, at 60 Hz. The rows take the
        // last wait that still fits and the first that does not.
        int button, rate, wait;
        bool comes;
    } windows[] = {
        {1, 50, 4, true}, {1, 50, 5, false}, {1, 60, 5, true}, {1, 60, 6, false},
        {2, 50, 4, true}, {2, 50, 5, false}, {2, 60, 5, true}, {2, 60, 6, false},
    };
    for (const window_s &w : windows) {
        SCOPED_TRACE(std::to_string(w.button) + " at " + std::to_string(w.rate) + " after " + std::to_string(w.wait));
        om_hz = w.rate;
        ResetKOBBELIN();
        // Both waits are set, but only the attack of the button he stands on for the one update
        // gets its window opened.
        earth_attack_wait = water_attack_wait = w.wait;
        v->ai.point = (int8_t)w.button;
        world_calls.clear();
        UpdateKOBBELIN();
        v->ai.point = 0;
        // Twenty ticks with him off the button let every wait in the table run out. The expected
        // count of exactly 1 also shows that no second attack follows.
        for (int n = 0; n < 20; n++)
            UpdateKOBBELIN();
        EXPECT_EQ(count_calls(w.button == 1 ? "AddProjectile 14" : "GameSfx 72"), w.comes ? 1 : 0);
    }
}

// With the villain beaten he still hops about, but presses nothing and no
// attack starts.
TEST_F(Arena, NoButtonWorksOnceTheVillainIsBeaten)
{
    creature_s *v = arena.vostig;
    v->cmdtable = nullptr;
    // With no lives left the arena reports phase 4. He is still put right on each button and idle,
    // so his beaten partner is the only reason for the refusal.
    arena.zeltor->ai.count2 = 0;
    v->obj.anim.action = v->obj.anim.newaction = 34;
    for (int b = 1; b <= 4; b++) {
        SCOPED_TRACE(b);
        ResetKOBBELIN();
        v->ai.point = (int8_t)b;
        v->obj.pos = space_buttonpos[b - 1];
        world_calls.clear();
        // 200 ticks are longer than the slowest attack's repeat of 100, so an attack that merely
        // started late would be seen too.
        for (int n = 0; n < 200; n++)
            EXPECT_EQ(UpdateKOBBELIN(), 199);
        EXPECT_EQ(kobbelin_attack_phase, 4);
        EXPECT_EQ(jvostig, 0);
        for (const char *attack : {"AddProjectile 14", "GameSfx 72", "GameSfx 133", "GameSfx 50"})
            EXPECT_EQ(count_calls(attack), 0) << attack;
    }
}

// After a reset any strip may burn first.
TEST_F(Arena, TheFirstStripAfterAResetMayBeAnyOfTheFour)
{
    creature_s *v = arena.vostig;
    v->cmdtable = nullptr;
    v->obj.anim.newaction = 34;
    v->ai.point = 3;
    put_player({30.0f, 0.0f, 4.14f});
    int first[4] = {0, 0, 0, 0};
    // With an even draw, a given strip is missing from all 40 rounds with a chance of about 0.75
    // to the power of 40, or one in a hundred thousand.
    for (int round = 0; round < 40; round++) {
        ResetKOBBELIN();
        UpdateKOBBELIN();
        ASSERT_GE(fire_attack_on, 0);
        ASSERT_LE(fire_attack_on, 3);
        first[fire_attack_on]++;
        for (int n = 0; n < 37; n++) // the random numbers move on between rounds
            qrand();
    }
    for (int k = 0; k < 4; k++)
        EXPECT_GT(first[k], 0) << "strip " << k;
}

// The value a global holds each time an attack starts (its sound plays),
// over a number of ticks.
std::vector<int> at_each(const char *sound, const int32_t *value, int ticks)
{
    // The value is read after the update that played the sound, so it is what the attack has just
    // chosen. The pointer lets one helper serve both the chute and the strip.
    std::vector<int> seen;
    for (int n = 0; n < ticks; n++) {
        world_calls.clear();
        UpdateKOBBELIN();
        player->obj.dead = 0;
        if (count_calls(sound))
            seen.push_back(*value);
    }
    return seen;
}

TEST_F(Arena, WaterWavesAlternateFrontAndBackAndFireNeverRepeatsAStrip)
{
    creature_s *v = arena.vostig;
    v->cmdtable = nullptr;
    v->obj.anim.newaction = 34;
    v->ai.point = 2;
    for (int round = 0; round < 20; round++) {
        ResetKOBBELIN();
        std::vector<int> chutes = at_each("GameSfx 72", &water_last_chute, 50 * 8);
        ASSERT_GE(chutes.size(), 3u);
        // Chutes 0 and 1 form one pair and 2 and 3 the other, so dividing by 2 gives the pair.
        // After a reset the first wave comes from pair 0, then the pairs take turns; which chute
        // of the pair it is stays open.
        for (size_t k = 0; k < chutes.size(); k++)
            EXPECT_EQ(chutes[k] / 2, (int)(k & 1)) << "wave " << k;
    }
    v->ai.point = 3;
    ResetKOBBELIN();
    std::vector<int> strips = at_each("GameSfx 133", &fire_attack_on, 50 * 60);
    // Two seconds a strip, pressed all the time: a new one as each ends.
    ASSERT_GE(strips.size(), 25u);
    // 3000 ticks at 100 a strip give about 30 strips, enough for a repeat to show up if one were
    // possible.
    for (size_t k = 0; k < strips.size(); k++) {
        EXPECT_GE(strips[k], 0);
        EXPECT_LE(strips[k], 3);
        if (k)
            EXPECT_NE(strips[k], strips[k - 1]) << "strip " << k;
    }
}

TEST_F(Arena, AFireStripBurnsOnlyThePlayerStandingInsideItAfterItsWarning)
{
    creature_s *v = arena.vostig;
    v->cmdtable = nullptr;
    struct row_s {
        const char *what;
        kavec_s at;
        int kills;
    } rows[] = {
        {"inside strip 1", {-1.0f, 0.0f, 3.5f}, 1},
        {"beside it in strip 2", {0.5f, 0.0f, 3.5f}, 0},
        {"in front of the arena", {-1.0f, 0.0f, 0.5f}, 0},
        {"above the flames", {-1.0f, 1.5f, 3.5f}, 0},
    };
    for (int rate : {50, 60})
        for (const row_s &r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(rate));
            om_hz = rate;
            ResetKOBBELIN();
            // The strip is set by hand, with its full two seconds left. He stands on point 0, not
            // on a button, so no other strip starts and the loop ends when the wait reaches 0.
            fire_attack_on = 1;
            fire_attack_wait = rate == 60 ? 120 : 100;
            put_player(r.at);
            world_calls.clear();
            int first = -1, n = 0;
            for (; n < rate * 2 && fire_attack_wait; n++) {
                UpdateKOBBELIN();
                if (player->obj.dead && first < 0)
                    first = n;
                player->obj.dead = 0;
            }
            EXPECT_EQ(player_kills() > 0, r.kills > 0);
            // The first kill has to come half way through the two seconds, give or take a tick or
            // so.
            if (r.kills)
                EXPECT_NEAR((float)first / (float)rate, 1.0f, 0.03f) << "the first second only warns";
        }
}

TEST_F(Arena, BeamsKillOnlyInTheirLastTicksAndAtMostFourAreBusy)
{
    creature_s *v = arena.vostig;
    v->cmdtable = nullptr;
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        om_hz = rate;
        // One beam, the player standing on its middle: the kills are the
        // last 49 (59) ticks, the drawn ticks the same ones.
        ResetKOBBELIN();
        const int life = rate == 60 ? 120 : 100;
        // The counter of a beam runs down from two seconds' worth of ticks to 0, and a beam that
        // reads 0 is free.
        weather_attack_on[4] = life;
        put_player({0.0f, 0.0f, 4.0f});
        player->obj.objbot = 0.0f;
        player->obj.objtop = 0.0f;
        world_calls.clear();
        int killing = 0, first = -1;
        for (int n = 0; n < life; n++) {
            // The record is not cleared inside the loop, so a tick with a kill is one on which the
            // count grew. The player is revived after each tick so that the next one can kill him
            // again.
            int before = player_kills();
            UpdateKOBBELIN();
            if (player_kills() > before) {
                killing++;
                // Read after the update has counted down, so 49 (59) is the number of ticks left
                // when the beam first kills.
                if (first < 0)
                    first = weather_attack_on[4];
            }
            player->obj.dead = 0;
        }
        EXPECT_EQ(killing, rate == 60 ? 59 : 49);
        EXPECT_EQ(first, rate == 60 ? 59 : 49);
        // Beside the beam nothing happens.
        ResetKOBBELIN();
        weather_attack_on[4] = life;
        put_player({1.0f, 0.0f, 4.0f});
        world_calls.clear();
        for (int n = 0; n < life; n++) {
            UpdateKOBBELIN();
            player->obj.dead = 0;
        }
        EXPECT_EQ(player_kills(), 0);

        // On button 4 for a long time: a beam starts each time the wait
        // runs out and never more than four are busy.
        put_player({30.0f, 0.0f, 4.14f});
        ResetKOBBELIN();
        v->ai.point = 4;
        v->obj.anim.newaction = 34;
        int most = 0;
        bool started[9] = {};
        for (int n = 0; n < rate * 60; n++) {
            UpdateKOBBELIN();
            int busy = 0;
            for (int b : weather_attack_on)
                busy += b != 0;
            // The update that starts a beam also takes its first tick off, so a new beam is seen
            // with one less than its full life.
            for (int b = 0; b < 9; b++)
                started[b] = started[b] || weather_attack_on[b] == life - 1;
            most = busy > most ? busy : most;
            player->obj.dead = 0;
        }
        EXPECT_LE(most, 4);
        // A beam lives 100 ticks and a new one comes every 33 at 50 Hz, so about three overlap.
        // Fewer than three would mean that beams start too seldom.
        EXPECT_GE(most, 3);
        // A minute brings about 90 beams for the nine places, so each place should have had its
        // turn.
        for (int b = 0; b < 9; b++)
            EXPECT_TRUE(started[b]) << "beam " << b << " never struck in a minute";
    }
}

// However a beam slants across the arena, it kills on its line and spares a
// player half a unit beside it.
TEST_F(Arena, EveryBeamKillsAlongItsOwnLine)
{
    arena.vostig->cmdtable = nullptr;
    player->obj.objbot = player->obj.objtop = 0.0f;
    struct row_s {
        int beam;
        float aside;
        bool kills;
    } rows[] = {{0, 0.0f, true}, {0, 0.2f, true}, {0, 0.5f, false}, {0, -0.5f, false}, {2, 0.2f, true},
                {2, -0.5f, false}, {8, -0.2f, true}, {8, 0.5f, false}, {6, 0.0f, true}, {6, 0.5f, false}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(std::to_string(r.beam) + " aside " + std::to_string(r.aside));
        const kavec_s &s = weather_srcpos[r.beam], &d = weather_dstpos[r.beam];
        // (dx, dz) / len is the beam's direction and (dz, -dx) / len points at right angles to it.
        // The player stands at the middle of the beam, moved by "aside" along the second: for a
        // beam along +z, 0.5 puts him at x + 0.5.
        const float dx = s.x - d.x, dz = s.z - d.z, len = sqrtf(dx * dx + dz * dz);
        put_player({(s.x + d.x) * 0.5f + r.aside * dz / len, 0.0f, (s.z + d.z) * 0.5f - r.aside * dx / len});
        ResetKOBBELIN();
        // Thirty ticks left lies inside the killing part at both rates, so a single update decides
        // and gives one kill at most.
        weather_attack_on[r.beam] = 30;
        world_calls.clear();
        UpdateKOBBELIN();
        EXPECT_EQ(player_kills(), r.kills ? 1 : 0);
        player->obj.dead = 0;
    }
}

TEST_F(Arena, ABeamIsDrawnOnlyWhileItKillsFadingInAndOut)
{
    arena.vostig->cmdtable = nullptr;
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        om_hz = rate;
        ResetKOBBELIN();
        const int life = rate == 60 ? 120 : 100;
        weather_attack_on[2] = life;
        int drawn = 0;
        uint32_t brightest = 0;
        // Indexed by the ticks left after the update. -1 stays where nothing was drawn, so a fade
        // check on such a tick fails.
        std::vector<int> alpha_at((size_t)life, -1);
        for (int n = 0; n < life; n++) {
            UpdateKOBBELIN();
            player->obj.dead = 0;
            // Reset before each draw, so the count is what this one draw has added.
            KaLgtArcLaserCnt = 0;
            // Paused for a single draw, the one with 9 ticks left. No alpha is recorded for it,
            // and the number of drawn ticks expected at the end is one lower for it.
            Paused = n == life - 10;
            DrawKOBBELIN();
            if (Paused) {
                EXPECT_EQ(KaLgtArcLaserCnt, 0) << "paused, the beams stand still unseen";
                continue;
            }
            if (KaLgtArcLaserCnt == 0)
                continue;
            ASSERT_EQ(KaLgtArcLaserCnt, 3);
            drawn++;
            EXPECT_EQ(KaLgtArcLaserData[0].start.x, weather_srcpos[2].x);
            EXPECT_EQ(KaLgtArcLaserData[0].end.x, weather_dstpos[2].x);
            // The top byte of the colour is the alpha, the lower three are the colour itself.
            const uint32_t alpha = KaLgtArcLaserData[0].col >> 24;
            EXPECT_LE(alpha, 128u);
            EXPECT_EQ(KaLgtArcLaserData[2].col & 0xFFFFFFu, 0x800040u);
            // Two thin hot arcs inside a wide glow, all bowing through the
            // beam's middle.
            struct arc_s {
                float width, seglen, jitter, bowh;
                uint32_t rgb;
            } arcs[3] = {{0.1f, 0.2f, 0.01f, 1.65f, 0xFF7F3Fu}, {0.1f, 0.2f, 0.01f, 1.65f, 0xFF7F3Fu},
                         {0.4f, 0.3f, 0.001f, 1.65f, 0x800040u}};
            for (int a = 0; a < 3; a++) {
                const kalightarc_s &l = KaLgtArcLaserData[a];
                EXPECT_EQ(l.width, arcs[a].width) << a;
                EXPECT_EQ(l.seglen, arcs[a].seglen) << a;
                EXPECT_EQ(l.jitter, arcs[a].jitter) << a;
                EXPECT_EQ(l.bowh, arcs[a].bowh) << a;
                EXPECT_EQ(l.col & 0xFFFFFFu, arcs[a].rgb) << a;
                EXPECT_EQ(l.col >> 24, alpha) << a;
                EXPECT_FLOAT_EQ(l.bow.z, (weather_srcpos[2].z + weather_dstpos[2].z) * 0.5f) << a;
            }
            brightest = alpha > brightest ? alpha : brightest;
            alpha_at[(size_t)weather_attack_on[2]] = (int)alpha;
        }
        Paused = 0;
        EXPECT_EQ(drawn, (rate == 60 ? 59 : 49) - 1);
        EXPECT_EQ(brightest, 128u);
        // It fades in over its first seven drawn ticks and out over its last
        // seven.
        const int last = rate == 60 ? 59 : 49;
        // The alpha changes by 16 a tick: 16 on the first drawn tick, 112 on the seventh and 128
        // from the eighth. At the end it mirrors this, with 7 ticks left giving 7 * 16 = 112 and
        // the last tick 16.
        const struct {
            int left, alpha;
        } fades[] = {{last, 16}, {last - 6, 112}, {last - 7, 128}, {8, 128}, {7, 112}, {1, 16}};
        for (const auto &f : fades)
            EXPECT_EQ(alpha_at[(size_t)f.left], f.alpha) << f.left << " ticks left";
        // The beam has run out.
        EXPECT_EQ(weather_attack_on[2], 0);
    }
}

TEST_F(Arena, EachPhaseVisitsItsButtonsInOrderHoppingUpOrDown)
{
    creature_s *v = arena.vostig;
    kavec_s *points = AITab[0].pos;
    // The number of buttons he visits in a round, by phase. Phase 4, with the villain beaten, asks
    // for one at a time.
    const int counts[] = {1, 2, 4, 8, 1};
    for (int phase = 0; phase < 5; phase++) {
        kobbelin_attack_phase = phase;
        SpaceVostigFunction_NewCount(v, points);
        EXPECT_EQ(v->ai.count1, counts[phase]) << "phase " << phase;
    }
    struct row_s {
        // count1 is the number of visits left, the coming one included. In phase 3 the order is 4,
        // 1, 3, 4, 2, 1, 3, 4, so with 5 of 8 left he goes to the fourth entry, button 4. Coming
        // from 3 he hops up (50); going to a lower number he hops down (57), and 44 is the
        // straight hop.
        int phase, count1, was, point, anim;
    } rows[] = {
        {0, 1, 0, 1, 44}, // from the centre he always hops straight
        {1, 2, 0, 2, 44}, {1, 1, 2, 1, 57}, {2, 3, 3, 1, 57}, {2, 2, 1, 2, 50},
        {2, 1, 2, 3, 50}, {3, 8, 0, 4, 44}, {3, 7, 4, 1, 57}, {3, 5, 3, 4, 50},
        {3, 1, 4, 4, 44}, // the same button again
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(std::to_string(r.phase) + " with " + std::to_string(r.count1) + " left");
        kobbelin_attack_phase = r.phase;
        v->ai.count1 = (uint8_t)r.count1;
        v->ai.point = (int8_t)r.was;
        // Set back to idle before the call, so the hop that is checked was chosen by this call and
        // not by the row before.
        v->obj.anim.newaction = 34;
        EXPECT_EQ(SpaceVostigFunction_NewPoint(v, points), 1);
        EXPECT_EQ(v->ai.point, r.point);
        EXPECT_EQ(v->ai.targetpos.x, points[r.point].x);
        EXPECT_EQ(v->ai.targetpos.z, points[r.point].z);
        EXPECT_EQ(v->obj.anim.newaction, r.anim);
    }
    // The villain beaten: any other button, each of them in time.
    kobbelin_attack_phase = 4;
    v->ai.point = 1;
    int seen[5] = {0, 0, 0, 0, 0};
    for (int n = 0; n < 200; n++) {
        const int was = v->ai.point;
        SpaceVostigFunction_NewPoint(v, points);
        ASSERT_GE(v->ai.point, 1);
        ASSERT_LE(v->ai.point, 4);
        ASSERT_NE(v->ai.point, was);
        seen[v->ai.point]++;
    }
    // With three buttons to choose from each time, 200 hops give about 50 visits to each.
    for (int b = 1; b <= 4; b++)
        EXPECT_GT(seen[b], 20) << b;
    // Sent to punch the villain: the centre, hopping straight.
    v->ai.point = 3;
    SpaceVostigFunction_AttackZeltor(v, points);
    EXPECT_EQ(v->ai.point, 0);
    EXPECT_EQ(v->ai.targetpos.z, points[0].z);
    EXPECT_EQ(v->obj.anim.newaction, 44);
}

TEST_F(Arena, ThePunchKnocksTheVillainAndHisHitStopsThePlayer)
{
    creature_s *z = arena.zeltor;
    // The two scripts talk through globals: the boss's punch sets SpaceVostig_Punch, which the
    // villain's check waits for, and SpaceZeltor_Back tells the boss that the villain has
    // returned. Before the punch the villain's check must answer 0.
    EXPECT_EQ(SpaceZeltorFunction_CheckPunch(z, nullptr), 0);
    EXPECT_EQ(SpaceVostigFunction_PunchZeltor(arena.vostig, nullptr), 1);
    EXPECT_EQ(z->obj.anim.newaction, 73);
    EXPECT_EQ(SpaceVostig_Punch, 1);
    EXPECT_EQ(SpaceZeltorFunction_CheckPunch(z, nullptr), 1);
    EXPECT_EQ(SpaceVostigFunction_CheckZeltorBack(arena.vostig, nullptr), 0);
    SpaceZeltor_Back = 1;
    EXPECT_EQ(SpaceVostigFunction_CheckZeltorBack(arena.vostig, nullptr), 1);

    player->obj.mom = {0.1f, 0.2f, 0.3f};
    world_calls.clear();
    EXPECT_EQ(SpaceZeltorFunction_TakeHit(z, nullptr), 1);
    // The whole record is compared, so the hit may make this sound and no other recorded call.
    EXPECT_EQ(world_calls, (std::vector<std::string>{"GameSfx 55"}));
    EXPECT_EQ(player->obj.mom.x, 0.0f);
    EXPECT_EQ(player->obj.mom.y, 0.2f) << "only his run is stopped";
    EXPECT_EQ(player->obj.mom.z, 0.0f);

    struct row_s {
        // The flag is set on hub 0 only. The result is 2 just when the current hub is the one with
        // the flag; another hub, or -1 for none, gives 1.
        int hub, flags, dead;
    } rows[] = {{0, HUB_BOSS, 2}, {0, 0, 1}, {1, HUB_BOSS, 1}, {-1, 0, 1}};
    for (const row_s &r : rows) {
        Game.hub[0].flags = (uint8_t)r.flags;
        Hub = r.hub;
        SpaceZeltor_Defeated = 0;
        EXPECT_EQ(SpaceZeltorFunction_Defeated(z, nullptr), 1);
        EXPECT_EQ(boss_dead, r.dead) << r.hub << " " << r.flags;
        EXPECT_EQ(SpaceZeltor_Defeated, 1);
    }
    Game.hub[0].flags = 0;
    Hub = -1;
}

TEST_F(Arena, EachButtonPlaysItsOwnLoop)
{
    creature_s *v = arena.vostig;
    arena.zeltor->used = 0;
    v->cmdtable = nullptr;
    v->obj.anim.action = v->obj.anim.newaction = 34;
    // By button, 1 to 4. The loop numbers do not follow the button order, so they cannot be worked
    // out from the button by adding.
    const int loops[] = {200, 203, 202, 201};
    for (int b = 1; b <= 4; b++) {
        v->ai.point = (int8_t)b;
        v->obj.pos = space_buttonpos[b - 1];
        EXPECT_EQ(UpdateKOBBELIN(), loops[b - 1]) << b;
        EXPECT_EQ(jvostig, b);
    }
}

TEST_F(Arena, AWaveIsThrownFromItsChuteTowardTheMiddle)
{
    creature_s *v = arena.vostig;
    v->cmdtable = nullptr;
    v->obj.anim.newaction = 34;
    v->ai.point = 2;
    // A copy taken before the waves, so that the check at the end can tell whether throwing them
    // has changed the table itself.
    const std::vector<kavec_s> chutes(water_attack_pos, water_attack_pos + 4);
    world_deb3.clear();
    std::vector<int> from = at_each("GameSfx 72", &water_last_chute, 50 * 10);
    // One throw per sound. at_each clears world_calls on each tick but leaves world_deb3 alone, so
    // entry k of both lists belongs to the same wave.
    ASSERT_EQ(world_deb3.size(), from.size());
    ASSERT_GE(from.size(), 4u);
    for (size_t k = 0; k < from.size(); k++) {
        SCOPED_TRACE(k);
        const world_deb3_s &d = world_deb3[k];
        const kavec_s &c = chutes[(size_t)from[k]];
        EXPECT_EQ(d.type, 17);
        EXPECT_EQ(d.emitter, 5);
        EXPECT_EQ(d.at.x, c.x);
        EXPECT_EQ(d.at.z, c.z);
        // A throw recorded without a yaw holds this mark, and the direction below would mean
        // nothing.
        ASSERT_NE(d.yaw, WORLD_NO_ARG);
        const float dx = kobbelin_arena_midpos.x - c.x, dz = kobbelin_arena_midpos.z - c.z;
        // The cosine between the throw and the line from the chute to the middle; above 0.999 is
        // within about two and a half degrees.
        const float along = (KaSin(d.yaw) * dx + KaCos(d.yaw) * dz) / sqrtf(dx * dx + dz * dz);
        EXPECT_GT(along, 0.999f) << "thrown at the middle";
    }
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(water_attack_pos[c].x, chutes[(size_t)c].x) << "the chutes stay where they are";
        EXPECT_EQ(water_attack_pos[c].z, chutes[(size_t)c].z);
    }
    world_deb3.clear();
}

// One strip after one press: the warning, its end, then the flames, in
// ticks at both rates.
TEST_F(Arena, AFireStripWarnsThenBurnsInsideItsEdges)
{
    creature_s *v = idle_boss();
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        om_hz = rate;
        ResetKOBBELIN();
        v->ai.point = 3;
        int warned = 0, burned = 0, end_of_warning = -1, first_flame = -1, starts = 0;
        for (int n = 0; n < rate * 3; n++) {
            world_calls.clear();
            world_effects.clear();
            UpdateKOBBELIN();
            v->ai.point = 0; // one press only
            starts += count_calls("GameSfx 133");
            if (count_calls("GameSfx 77"))
                end_of_warning = n;
            int n117 = 0, n118 = 0;
            for (const world_effect_s &e : world_effects) {
                n117 += e.row == 117;
                n118 += e.row == 118;
                // Strip k lies between edge points k and k + 1, at the back and at the front. The
                // four corners give the box that each flame has to stay in.
                const int k = fire_attack_on;
                const float xs[] = {fire_backpos[k].x, fire_backpos[k + 1].x, fire_frontpos[k].x,
                                    fire_frontpos[k + 1].x};
                const float zs[] = {fire_backpos[k].z, fire_backpos[k + 1].z, fire_frontpos[k].z,
                                    fire_frontpos[k + 1].z};
                EXPECT_GE(e.at.x, *std::min_element(xs, xs + 4));
                EXPECT_LE(e.at.x, *std::max_element(xs, xs + 4));
                EXPECT_GE(e.at.z, *std::min_element(zs, zs + 4));
                EXPECT_LE(e.at.z, *std::max_element(zs, zs + 4));
            }
            if (n117) {
                EXPECT_EQ(n117, 2);
                warned++;
            }
            if (n118) {
                EXPECT_EQ(n118, 4);
                burned++;
                if (first_flame < 0)
                    first_flame = n;
            }
        }
        EXPECT_EQ(starts, 1);
        // Warning and flames together fill the two seconds: 51 + 49 = 100 ticks at 50 Hz and 61 +
        // 59 = 120 at 60 Hz.
        EXPECT_EQ(warned, rate == 60 ? 61 : 51);
        EXPECT_EQ(burned, rate == 60 ? 59 : 49);
        EXPECT_EQ(first_flame, end_of_warning + 1) << "the warning's end sounds on its last tick";
    }
}

// One beam from its start: its sounds, then its sparks at both ends.
TEST_F(Arena, ABeamSoundsAtItsStartAndAtItsTurn)
{
    creature_s *v = idle_boss();
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        om_hz = rate;
        ResetKOBBELIN();
        v->ai.point = 4;
        heard.clear();
        void (*was)(const char *, int, int) = world_hook;
        world_hook = hear;
        world_calls.clear();
        world_effects.clear();
        UpdateKOBBELIN();
        v->ai.point = 0;
        int beam = -1;
        // After a single update on the button one beam is running, and its counter is the one that
        // is not 0.
        for (int i = 0; i < 9; i++)
            if (weather_attack_on[i])
                beam = i;
        ASSERT_GE(beam, 0);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, 50);
        EXPECT_EQ(world_sfx_at.x, weather_dstpos[beam].x);
        int sparks = 0, turn = -1;
        // Each pass first checks the sparks of the update before it, then clears them and runs the
        // next one. The sparks of the starting update are thus included.
        for (int n = 1; weather_attack_on[beam] || n == 1; n++) {
            for (const world_effect_s &e : world_effects) {
                EXPECT_EQ(e.row, 120);
                const bool at_end = (e.at.x == weather_srcpos[beam].x && e.at.z == weather_srcpos[beam].z) ||
                                    (e.at.x == weather_dstpos[beam].x && e.at.z == weather_dstpos[beam].z);
                EXPECT_TRUE(at_end);
                sparks++;
            }
            world_effects.clear();
            const size_t before = heard.size();
            UpdateKOBBELIN();
            if (heard.size() > before) {
                EXPECT_EQ(heard.back().first, 75);
                EXPECT_EQ(heard.back().second, 49149);
                EXPECT_EQ(world_sfx_at.x, weather_dstpos[beam].x);
                // The turn comes with half of the two seconds left, one tick before the beam
                // begins to kill.
                turn = weather_attack_on[beam];
            }
        }
        world_hook = was;
        EXPECT_EQ(heard.size(), 2u);
        EXPECT_EQ(turn, rate == 60 ? 60 : 50);
        // Two sparks, one at each end, for each update that leaves the beam running: the counter
        // reads 119 down to 1 at 60 Hz and 99 down to 1 at 50 Hz.
        EXPECT_EQ(sparks, 2 * (rate == 60 ? 119 : 99));
    }
}

// The villain's mask floats behind his head, two units higher while he is
// not being knocked about, and closes on its place as fast per second at
// both rates.
TEST_F(Arena, TheVillainsMaskFollowsHimAsFastAtBothRates)
{
    arena.vostig->used = 0;
    creature_s *z = arena.zeltor;
    z->cmdtable = nullptr;
    z->obj.pos = {1.0f, 0.5f, 3.0f};
    z->obj.yrot = 0x4000; // facing +x: the mask is a little toward -x
    struct row_s {
        // "lift" is the extra height expected. Actions 28 and 70 take it away, except during the
        // intro, where even 28 keeps it.
        const char *what;
        int intro, newaction;
        float lift;
    } rows[] = {
        {"in the intro", 1, 28, 2.0f},
        {"standing", 0, 34, 2.0f},
        {"thrown", 0, 28, 0.0f},
        {"hit", 0, 70, 0.0f},
    };
    for (const row_s &r : rows)
        for (int rate : {50, 60}) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(rate));
            om_hz = rate;
            ResetKOBBELIN();
            // Set after the reset, so that the reset cannot change what the row asks for.
            Kobbelin_Intro = r.intro;
            z->obj.anim.newaction = (int16_t)r.newaction;
            // Facing +x, the mask's place is 0.111 behind him in x. Its height is his 0.5, plus
            // his top at 2.0, plus 0.333 and the lift: 4.833 when standing and 2.833 when thrown.
            const kavec_s goal = {1.0f - 0.111f, 0.5f + 2.0f + 0.333f + r.lift, 3.0f};
            // It starts ten units too low, so the distance left after a second can be read as a
            // share of ten: about 1.3 remains.
            space_qorpos = {goal.x, goal.y - 10.0f, goal.z};
            for (int n = 0; n < rate; n++)
                UpdateKOBBELIN();
            // After a second about seven eighths of the way are done.
            EXPECT_NEAR(goal.y - space_qorpos.y, 1.3f, 0.15f);
            for (int n = 0; n < rate * 5; n++)
                UpdateKOBBELIN();
            EXPECT_NEAR(space_qorpos.x, goal.x, 0.11f);
            EXPECT_NEAR(space_qorpos.y, goal.y, 0.11f);
            EXPECT_NEAR(space_qorpos.z, goal.z, 0.11f);
        }
}

TEST_F(Arena, TheProtectorMaskMovesOverTheBossWhileHeCanBeShot)
{
    creature_s *v = arena.vostig;
    v->cmdtable = nullptr;
    // The mask holds a pointer to its point, so the checks compare addresses. Over the boss it
    // points at his live position and follows him without being set again.
    EXPECT_EQ(VehicleMask[0].point[0], &kobbelin_arena_midpos);
    // It is the running animation, 115, that makes him open to a shot here; the pending one is
    // left as it was.
    v->obj.anim.action = 115;
    UpdateKOBBELIN();
    EXPECT_EQ(vostig_vulnerable, 1);
    EXPECT_EQ(VehicleMask[0].point[0], &v->obj.pos);
    EXPECT_EQ(VehicleMask[0].offset.y, 1.0f);
    EXPECT_EQ(VehicleMask[0].radius, 1.0f) << "circling him";
    v->obj.anim.action = 34;
    UpdateKOBBELIN();
    EXPECT_EQ(vostig_vulnerable, 0);
    EXPECT_EQ(VehicleMask[0].point[0], &kobbelin_arena_midpos);
    EXPECT_EQ(VehicleMask[0].offset.y, 5.0f);
    EXPECT_EQ(VehicleMask[0].radius, 0.0f);
}

} // namespace
