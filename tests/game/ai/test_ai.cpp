// The AI unit: level AI files written by aifile.py and read within their
// bytes, the reset's re-arming and slot clearing, the lookups, and the
// command-script interpreter running small scripts against a player that
// stands still.
#include <gtest/gtest.h>

#include <ctype.h>
#include <math.h>
#include <setjmp.h>
#include <stdexcept>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "game/ai.h"
#include "game/camera.h"
#include "game/creature.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "port/data/om_layouts_gen.h"
#include "port/data/om_vfs.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"
#include "port/host/om_services.h"
#include "port/host/om_stubs.h"
#include "sdk/sceio.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_memfile.h"
#include "tests/support/om_test_services.h"

// The asm label binds this declaration to the __real_ form of the mangled symbol, the name the
// linker's --wrap option gives a wrapped function's own definition. The nearest-creature test
// calls through it to reach the game's search itself instead of whatever the plain name is wrapped
// to.
float __real_FindNearestCreature(struct kavec_s *point, int type, struct kavec_s *out) __asm__(
    "__real__Z19FindNearestCreatureP7kavec_siS0_");

namespace {


// The bytes aifile.py writes for a case.
std::vector<uint8_t> ai_file(const char *which)
{
    // The case's file goes to the directory in OM_TEST_TMP, or to /tmp when that is unset. The
    // case name is part of the file name, so two cases do not overwrite each other's output.
    std::string dir = getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp";
    std::string out = dir + "/test_ai_" + which + ".ai";
    // The directory is created first because the script is handed a full output path. The && makes
    // a failed mkdir fail the whole command, so the status checked below covers both steps.
    std::string cmd = std::string("mkdir -p '") + dir + "' && /usr/bin/python3 '" OM_AIFILE_PY "' " + which + " '" + out + "'";
    if (system(cmd.c_str()) != 0)
        throw std::runtime_error("aifile.py failed: " + cmd);
    // Read back as raw bytes: the cases include truncated and malformed files, so nothing here may
    // assume a structure.
    std::vector<uint8_t> b;
    FILE *f = fopen(out.c_str(), "rb");
    if (!f)
        throw std::runtime_error("no " + out);
    // An int and not a char, so that a data byte of 0xFF stays distinct from EOF and does not end
    // the read early.
    int ch;
    while ((ch = fgetc(f)) != EOF)
        b.push_back((uint8_t)ch);
    fclose(f);
    return b;
}

// Takes the tick rate when constructed and puts it back when destroyed. Several tests switch om_hz
// to 60 part way; as a member of the fixture this restores the global even when an ASSERT leaves
// the test early or an exception ends it.
struct rate_guard_s {
    int saved = om_hz;
    ~rate_guard_s() { om_hz = saved; }
};

// Counts the kills recorded in world_calls since it was last cleared, whoever was killed. A record
// reads "KillGameObject <slot> <type>"; type receives the last number of the latest record, so
// "KillGameObject 0 9" gives 9. With no kill recorded *type keeps the caller's value, which is why
// the tests start it at 0.
int kills(int *type)
{
    int n = 0;
    // rfind with position 0 can match at the start of the string alone, so this is a prefix test.
    // The trailing space in the pattern keeps a longer call name from matching.
    for (const std::string &c : world_calls)
        if (c.rfind("KillGameObject ", 0) == 0) {
            n++;
            if (type)
                *type = atoi(c.substr(c.rfind(' ') + 1).c_str());
        }
    return n;
}

// Gives each test a known world: an in-memory disc with no file present, an empty AI table, and a
// player alone in slot 0. A test then either loads a file through memdisc, or calls creature() to
// put one scripted creature in slot 1 and drives it tick by tick with MoveCreature, reading the
// result from the creature or from world_calls.
class AI : public ::testing::Test {
protected:
    // Constructed before SetUp changes om_hz, so the value it saves is the one from outside the
    // test.
    rate_guard_s rate;
    void SetUp() override
    {
        KaTrigInit();
        om_test_services_doubles();
        // The same base name as in LevelFileName below. The loader's error texts are expected to
        // contain it.
        omtest::memdisc_install("walk.ai");
        om_stub_set_continue(true);
        // Turns a fatal error into a C++ exception, so a test can catch it and look at its text,
        // and control does not return into the code that reported it.
        om_game_on_fatal([](const char *text) { throw std::runtime_error(text); });
        noterraininit();
        // A tick is 0.02 seconds unless a test changes the rate; most expected tick counts below
        // are worked out from that.
        om_hz = 50;
        SDL_strlcpy(LevelFileName, "levels\\t\\walk", sizeof LevelFileName);
        // A test that wants a file sets the bytes and then present. The open counter starts at 0
        // so that a test can prove no file was opened.
        omtest::memdisc.present = false;
        omtest::memdisc.opens = 0;
        world_calls.clear();
        // Marks the rails as absent. The restart test depends on this, because with no rail to
        // measure along, its instances count as ahead of the checkpoint.
        for (rail_s &r : Rail)
            r.type = 255;
        // These tables are globals shared by the tests in the process, so they are emptied here
        // rather than trusted to be as the program started.
        memset(AITab, 0, sizeof AITab);
        LEVELAICOUNT = 0;
        Level = 1;
        memset(Character, 0, sizeof Character);
        player = &Character[0];
        player->used = player->on = 1;
        // Fifty units down -z, well away from the points the tests place near the origin. Distance
        // watches and contacts stay quiet until a test moves him, and a creature flung away from
        // him gains momentum toward +z.
        player->obj.pos = {0.0f, 0.0f, -50.0f};
        // With his feet at pos.y and a scale of 1, his head is 1 unit above them; the feet, head
        // and centre cases below count on this height.
        player->obj.max.y = 1.0f;
        player->obj.scale = 1.0f;
    }
    void TearDown() override { om_game_on_fatal(nullptr); }

    // A creature in slot 1 running script on instance 0 of type row type.
    creature_s *creature(creatcmd_s *script, int type, std::vector<kavec_s> points)
    {
        // The instance holds the type row and the points, but no point count is stored: that
        // belongs to the type's row, whatever the size of the vector. The vector must fit the pos
        // array; the longest one used here has eight points.
        aitab_s &a = AITab[0];
        a.type = (uint8_t)type;
        for (size_t k = 0; k < points.size(); k++)
            a.pos[k] = points[k];
        LEVELAICOUNT = 1;
        // Zeroed on each call, so a test that loops over cases gets a fresh creature without the
        // position, counters or watches of the case before.
        creature_s *c = &Character[1];
        memset(c, 0, sizeof *c);
        c->used = c->on = 1;
        c->aiindex = 0;
        // The pointer is stored, not the rows, so the script must outlive the ticks. A test that
        // builds it in a vector has to finish adding rows before it calls this, since growth could
        // move them.
        c->cmdtable = script;
        // No current row yet: the first MoveCreature begins at the top of the script, which is why
        // a first tick can already run AI_INIT and the rows behind it.
        c->cmdcurr = nullptr;
        c->obj.scale = 1.0f;
        c->obj.shadow = 2000000.0f;
        c->obj.roofheight = 2000000.0f;
        c->obj.dieanim = -1;
        c->obj.diemodel = -1;
        return c;
    }
    // Ticks until the creature is killed, at most limit; the ticks run.
    int ticks_to_kill(creature_s *c, int limit, int *type = nullptr)
    {
        // Counts from 1, so a kill in the first tick returns 1; -1 means the limit was reached
        // without one. The check looks at the whole of world_calls, so a kill left over from an
        // earlier case would end the loop at once. Callers that loop over cases clear the list
        // first.
        for (int n = 1; n <= limit; n++) {
            MoveCreature(c);
            if (kills(type))
                return n;
        }
        return -1;
    }
};

// ---------------------------------------------------------------- the file

TEST_F(AI, TheFileTakesMatchingEntriesAndSkipsTheRestWithTheirPoints)
{
    omtest::memdisc.bytes = ai_file("edge");
    omtest::memdisc.present = true;
    LoadAI();
    ASSERT_EQ(LEVELAICOUNT, 3);
    // "lizard a-b" with 5 points is row 23; its 2-point twin and the 9-point
    // seal are skipped with their points, so the next entries read in place.
    EXPECT_EQ(AITab[0].type, 23);
    // Index 4 is the last of the five points, so this shows that the entry was read to its end.
    EXPECT_FLOAT_EQ(AITab[0].pos[4].x, 14.0f);
    EXPECT_EQ(AITab[1].type, 1) << "the bytes after a name's NUL do not count";
    EXPECT_FLOAT_EQ(AITab[1].pos[1].x, 41.0f);
    EXPECT_EQ(AITab[2].type, 12);
    EXPECT_FLOAT_EQ(AITab[2].pos[0].x, 50.0f);
    // The centres are looked at after ResetAI has run over the loaded table. An entry whose second
    // point has x 41 is expected at 40.5, midway between its two points.
    ResetAI();
    EXPECT_FLOAT_EQ(AITab[2].centre.x, 50.0f) << "one point is its own centre";
    EXPECT_FLOAT_EQ(AITab[0].centre.x, 12.0f);
    EXPECT_FLOAT_EQ(AITab[1].centre.x, 40.5f) << "two points are averaged too";
    EXPECT_FLOAT_EQ(AITab[0].respawndelay, 30.0f);
}

TEST_F(AI, TheFixtureLevelHasItsFourInstances)
{
    FILE *f = fopen(OM_BINARY_DIR "/tests/fixture/disc/root/LEVELS/A/AVALANCH/AVALANCH.AI", "rb");
    // ASSERT and not EXPECT, because the read below would use the null pointer if the fixture had
    // not been built.
    ASSERT_NE(f, nullptr);
    // The memory disc is global and this loop appends, so bytes left by an earlier test would come
    // before the file's own.
    omtest::memdisc.bytes.clear();
    for (int ch; (ch = fgetc(f)) != EOF;)
        omtest::memdisc.bytes.push_back((uint8_t)ch);
    fclose(f);
    omtest::memdisc.present = true;
    LoadAI();
    ASSERT_EQ(LEVELAICOUNT, 4);
    const int types[] = {2, 12, 1, 76}; // seal, bat, crab, crystal
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(AITab[i].type, types[i]) << i;
    // The z of a second point is checked as well as the types: a misread point count or coordinate
    // would shift the entries that follow.
    EXPECT_FLOAT_EQ(AITab[0].pos[1].z, 14.0f);
}

TEST_F(AI, TheFileIsCheckedAgainstTheBytesItHas)
{
    // Files that must load are listed with their entry count, and damaged ones with a piece of the
    // error they must end in. A huge entry count is not refused for its size: it is caught when
    // the bytes give out inside a name, the same message as for a file cut there.
    const struct {
        const char *which;
        const char *message; // nullptr: reads
        int count;
    } cases[] = {
        {"exact", nullptr, 1},
        {"full", nullptr, 96},
        {"truncated", "run past the end", 0},
        {"cut_name", "ends inside an entry's name", 0},
        {"negative_count", "negative entry count", 0},
        {"negative_points", "negative point count", 0},
        {"huge_points", "run past the end", 0},
        {"huge_count", "ends inside an entry's name", 0},
        {"too_big", "more than the 90072", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.which);
        omtest::memdisc.bytes = ai_file(c.which);
        omtest::memdisc.present = true;
        // Cleared for each case, so that the count of the case before cannot satisfy this one.
        LEVELAICOUNT = 0;
        if (!c.message) {
            LoadAI();
            EXPECT_EQ(LEVELAICOUNT, c.count);
            // In these files the first x of an entry is its own index. For 96 entries the last one
            // kept must read 95, which shows that the first 96 were taken in order and not a later
            // stretch of the file.
            EXPECT_FLOAT_EQ(AITab[c.count - 1].pos[0].x, (float)(c.count - 1)) << "the entries past the table are dropped";
            continue;
        }
        try {
            LoadAI();
            // Reached when LoadAI returns although the file is damaged; a fatal error would have
            // thrown past it.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(strstr(e.what(), c.message), nullptr) << e.what();
            // The text must also name the file, not just the fault, so that a bad level can be
            // found from the message.
            EXPECT_NE(strstr(e.what(), "walk.ai"), nullptr) << e.what();
        }
    }
}

TEST_F(AI, TheSpaceLevelReadsNoFileButStillClearsTheSlots)
{
    omtest::memdisc.bytes = ai_file("exact");
    omtest::memdisc.present = true;
    // Stands for a creature left over from the level before. InitAI has to clear it even on the
    // path that reads no file.
    Character[3].used = Character[3].on = 1;
    Level = 40;
    InitAI();
    EXPECT_EQ(omtest::memdisc.opens, 0);
    EXPECT_EQ(LEVELAICOUNT, 0);
    EXPECT_EQ(Character[3].used, 0);
    EXPECT_EQ(Character[3].on, 0);
    EXPECT_EQ(Character[0].used, 1) << "the player's slot stays";
    // The control for the first half: the same call on an ordinary level does read the file, so
    // the 0 opens above come from the level number and not from a missing file.
    Level = 1;
    InitAI();
    EXPECT_EQ(LEVELAICOUNT, 1);
}

TEST_F(AI, ALevelRestartedFromABonusRoundArmsNothingAgain)
{
    // Without rails every instance counts as ahead of the checkpoint.
    for (int bonus : {0, 1}) {
        SCOPED_TRACE(bonus);
        // Each round starts with one unarmed and one armed instance. The ordinary restart arms the
        // first; the bonus restart must leave it at 0, and neither may disarm the second.
        bonus_restart = bonus;
        LEVELAICOUNT = 2;
        AITab[0] = {};
        AITab[0].type = 2;
        AITab[1] = {};
        AITab[1].type = 2;
        AITab[1].armed = 1;
        ResetAI();
        EXPECT_EQ(AITab[0].armed, bonus ? 0 : 1);
        EXPECT_EQ(AITab[1].armed, 1) << "an armed instance stays armed";
    }
    // SetUp does not touch this global, so it has to be put back here or later tests would reset
    // as if from a bonus round.
    bonus_restart = 0;
}

TEST_F(AI, SavedFilesReadBack)
{
    omtest::memdisc.bytes = ai_file("edge");
    omtest::memdisc.present = true;
    LoadAI();
    std::string dir = getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp";
    // The lookup needs the name and the point count to agree: "lizard a-b" is row 23 with 5 points
    // and no row at all with 2. It is the same pairing by which the file test loses the lizard's
    // 2-point twin and the 9-point seal.
    EXPECT_EQ(FindAIType("lizard a-b", 5), 23);
    EXPECT_EQ(FindAIType("lizard a-b", 2), -1);
    EXPECT_EQ(FindAIType("roof scorpion 4", 4), 30);
    EXPECT_EQ(FindAIType("roof scorpion 4", 2), -1) << "the whole name counts, not its start";
    EXPECT_EQ(FindAIType("seal", 9), -1);
}

TEST_F(AI, LabelsAreFoundBeforeTheEndOnly)
{
    // FindAILabel returns a row index, so label 98 gives 1. Label 99 lies behind AI_END and counts
    // as not found, which is reported as 0. That is also the index of the first row, so a caller
    // cannot tell a missing label from one at the top.
    creatcmd_s script[] = {{AI_LABEL, 97, 0}, {AI_LABEL, 98, 0}, {AI_END, 0, 0}, {AI_LABEL, 99, 0}};
    EXPECT_EQ(FindAILabel(script, 98), 1);
    EXPECT_EQ(FindAILabel(script, 99), 0);
    EXPECT_EQ(FindAILabel(CMD_CRAB, 109), 33);
}

TEST_F(AI, TheNearestCreatureIgnoresItselfAndTheFarOnes)
{
    // The three creatures share one character number, so distance and the searching creature
    // itself are what decide the result.
    for (int s = 1; s <= 3; s++) {
        Character[s].used = Character[s].on = 1;
        Character[s].obj.character = 62;
    }
    Character[1].obj.pos = {0.0f, 0.0f, 0.0f};
    Character[2].obj.pos = {1000.0f, 0.0f, 0.0f}; // exactly 1000 away: out of range
    Character[3].obj.pos = {3.0f, 4.0f, 0.0f};
    kavec_s at{};
    // The result is a squared distance: 3 * 3 + 4 * 4 = 25. The point passed is Character[1]'s own
    // position, so a search that did not leave that creature out would return 0.
    EXPECT_FLOAT_EQ(__real_FindNearestCreature(&Character[1].obj.pos, 62, &at), 25.0f);
    EXPECT_EQ(temp_creature_i, 3);
    Character[3].on = 0;
    // With slot 3 switched off, what remains is the creature exactly at the limit. The comparison
    // is strict, so nothing is found and the limit itself comes back, 1000 squared, together with
    // slot -1.
    EXPECT_FLOAT_EQ(__real_FindNearestCreature(&Character[1].obj.pos, 62, &at), 1000000.0f);
    EXPECT_EQ(temp_creature_i, -1);
}

// ---------------------------------------------------------------- the scripts

TEST_F(AI, TheSealWalksItsTenUnitsInTheSameTimeAtBothRates)
{
    // Speeds are per second, so the walk must take equal time and not an equal number of ticks at
    // the two rates.
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        world_calls.clear();
        creature_s *c = creature(CMD_SEAL, 2, {{0, 0, 0}, {10, 0, 0}});
        float tick = hz == 60 ? 1.0f / 60.0f : 0.02f;
        int one_second = hz;
        // The first second is run by hand to catch the creature in mid-walk. These ticks are not
        // in the count from ticks_to_kill and are added back below.
        for (int n = 0; n < one_second; n++)
            MoveCreature(c);
        EXPECT_NEAR(c->obj.pos.x, 0.75f, 0.02f) << "0.75 units a second";
        // A full turn is 65536 units, so 0x4000 is a quarter turn and points along +x.
        EXPECT_EQ(c->obj.yrot, 0x4000) << "faces point 1";
        int type = 0;
        int n = ticks_to_kill(c, 2000, &type);
        // 10 units at 0.75 a second take 13.33 seconds, about 667 ticks at 50 Hz and 800 at 60,
        // well under the limit of 2000. The margin of one and a half ticks allows for rounding up
        // to a whole tick.
        EXPECT_NEAR((float)(n + one_second) * tick, 10.0f / 0.75f, 1.5f * tick);
        EXPECT_EQ(type, 7);
        // Exact and not just near: the end of the action puts the creature on its target, so the
        // rounding of several hundred small steps does not remain.
        EXPECT_FLOAT_EQ(c->obj.pos.x, 10.0f);
    }
}

TEST_F(AI, AnActionOfNoDistanceLastsOneFiftiethOfASecond)
{
    // Both points are the same, so distance over speed comes to 0 seconds and the shortest
    // duration of 0.02 applies instead. At 50 Hz that is one tick; at 60 Hz one tick covers 0.0167
    // seconds, so a second is needed.
    creatcmd_s script[] = {{AI_INIT, 0, 0},           {AI_POS_POINT, 0, 0}, {AI_TARGET_POINT, 0, 0},
                           {AI_DURATION_DISTANCE, 0, 0.75f}, {AI_RUN, 0, 0}, {AI_DIE, 7, 0},
                           {AI_END, 0, 0}};
    for (int hz : {50, 60}) {
        om_hz = hz;
        world_calls.clear();
        creature_s *c = creature(script, 2, {{1, 2, 3}, {1, 2, 3}});
        EXPECT_EQ(ticks_to_kill(c, 10), hz == 60 ? 2 : 1) << hz;
    }
}

TEST_F(AI, DeferredWatchesJumpAtTheEndAndTheSecondWins)
{
    // Whether each slot waits for the action's end, then the tick and the kill type expected.
    const struct {
        int defer0, defer1;
        int ticks, type;
    } cases[] = {
        {1, 1, 5, 5}, // both fire early, slot 1's row at the action's end
        {1, 0, 2, 5}, // slot 0 only marks itself; slot 1 jumps the next tick
        {0, 1, 1, 3}, // slot 0 jumps at once
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.defer0 * 10 + k.defer1);
        // The kill type shows the route taken: 2 when the action runs out with no jump, 3 for the
        // jump of slot 0, 5 for that of slot 1. The action lasts 0.09 seconds, 4.5 ticks of 0.02,
        // so it ends in the fifth tick; that is the count expected when both slots are deferred.
        creatcmd_s script[] = {
            {AI_INIT, 0, 0},          {AI_POS_POINT, 0, 0},      {AI_WATCH0, 10, 100.0f},
            {AI_WATCH0_DEFER, k.defer0, 0}, {AI_WATCH0_JUMP, 'x', 0}, {AI_WATCH1, 12, 100.0f},
            {AI_WATCH1_DEFER, k.defer1, 0}, {AI_WATCH1_JUMP, 'y', 0}, {AI_DURATION_SET, 0, 0.09f},
            {AI_RUN, 0, 0},           {AI_DIE, 2, 0},            {AI_LABEL, 'x', 0},
            {AI_DIE, 3, 0},           {AI_LABEL, 'y', 0},        {AI_DIE, 5, 0},
            {AI_END, 0, 0},
        };
        world_calls.clear();
        creature_s *c = creature(script, 2, {{0, 0, 0}, {1, 0, 0}});
        int type = 0;
        EXPECT_EQ(ticks_to_kill(c, 20, &type), k.ticks);
        EXPECT_EQ(type, k.type);
    }
}

TEST_F(AI, TurningTowardATargetTheLongWay)
{
    // The target lies a quarter turn on the negative side; 0x200 turns the
    // three quarters the positive way.
    creatcmd_s script[] = {{AI_INIT, 0, 0},          {AI_POS_POINT, 0, 0},  {AI_YAW_SET, 0, 0},
                           {AI_TARGET_POINT, 1, 0},  {AI_TURNFLAGS_SET, 0x202, 0}, {AI_DURATION_SET, 0, 1.0f},
                           {AI_RUN, 0, 0},           {AI_DIE, 2, 0},        {AI_END, 0, 0}};
    creature_s *c = creature(script, 2, {{0, 0, 0}, {-5, 0, 0}});
    for (int n = 0; n < 25; n++)
        MoveCreature(c);
    // The target bearing is 0xC000. Half of the one-second action covers half of the positive way
    // there, 0x6000; the short negative way would stand at 0xE000 by now.
    EXPECT_NEAR((double)c->obj.yrot, 0x6000, 64.0);
    for (int n = 0; n < 25; n++)
        MoveCreature(c);
    EXPECT_NEAR((double)c->obj.yrot, 0xC000, 64.0);
}

// The conditions of AI_IF on a creature at point 0 of the line (0,0,0) ->
// (10,0,0): a true one takes the jump, a false one falls through.
TEST_F(AI, ConditionKinds)
{
    // The kinds come largely in opposite pairs run on the same position. With the player at
    // (3,4,0) he is 5 away, so kind 0 holds for 6 and kind 1 does not, while kind 1 holds for 4.
    // At (3,40,0) the height is left out by kinds 2 and 3: the distance is 3, within 4.
    const struct {
        int kind;
        float farg;
        kavec_s player;
        int point, point2;
        // Tested by kind 14 as bits against the mask: with mask 4, a side of 2 shares no bit and
        // fails, and 6 shares bit 4 and holds.
        uint8_t hitside;
        int mask; // an AI_HITMASK row before the condition, -1 none
        bool want;
    } cases[] = {
        {0, 6.0f, {3, 4, 0}, 0, 1, 0, -1, true},
        {1, 6.0f, {3, 4, 0}, 0, 1, 0, -1, false},
        {1, 4.0f, {3, 4, 0}, 0, 1, 0, -1, true},
        {2, 4.0f, {3, 40, 0}, 0, 1, 0, -1, true},  // horizontal only
        {3, 4.0f, {3, 40, 0}, 0, 1, 0, -1, false},
        {4, 5.0f, {6, 0, -3}, 0, 1, 0, -1, false}, // 6 along the line from the creature
        {5, 5.0f, {6, 0, -3}, 0, 1, 0, -1, true},
        {8, 1.0f, {0, 0, -50}, 1, 0, 0, -1, true},
        {9, 1.0f, {0, 0, -50}, 1, 0, 0, -1, false},
        {10, 0.0f, {0, 0, -50}, 1, 0, 0, -1, true},
        {11, 0.0f, {0, 0, -50}, 1, 0, 0, -1, false},
        {13, 0.0f, {0, 0, -50}, 0, 1, 0, -1, true},
        {14, 0.0f, {0, 0, -50}, 0, 1, 2, -1, true}, // before AI_HITMASK the mask is the point count
        {14, 0.0f, {0, 0, -50}, 0, 1, 2, 4, false},
        {14, 0.0f, {0, 0, -50}, 0, 1, 6, 4, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " farg " << k.farg << " mask " << k.mask);
        // A vector, because the mask row is present in some cases only; without it the condition
        // must fall back to the default mask.
        std::vector<creatcmd_s> script = {{AI_INIT, 0, 0}, {AI_POS_POINT, 0, 0}, {AI_POINT_SET, k.point, 0},
                                          {AI_POINT2_SET, k.point2, 0}};
        if (k.mask >= 0)
            script.push_back({AI_HITMASK, k.mask, 0});
        // The fall-through branch sets count1 to 1 and then stops on an endless action of its own,
        // so it cannot run on into the label and set 2 as well.
        const creatcmd_s rest[] = {{AI_IF, k.kind, k.farg},      {AI_THEN_GOTO, 't', 0}, {AI_COUNT1_SET, 1, 0},
                                   {AI_DURATION_FOREVER, 0, 0}, {AI_RUN, 0, 0},         {AI_LABEL, 't', 0},
                                   {AI_COUNT1_SET, 2, 0},       {AI_DURATION_FOREVER, 0, 0}, {AI_RUN, 0, 0},
                                   {AI_END, 0, 0}};
        script.insert(script.end(), std::begin(rest), std::end(rest));
        creature_s *c = creature(script.data(), 2, {{0, 0, 0}, {10, 0, 0}});
        c->obj.hitside = k.hitside;
        player->obj.pos = k.player;
        // One tick is enough: the untimed rows, the condition and its jump run one after another
        // until an AI_RUN row holds the script.
        MoveCreature(c);
        EXPECT_EQ(c->ai.count1, k.want ? 2 : 1);
    }
}

// One attack watch of slot 0, set in the first tick with the player alive
// and untouched; the second tick adds his dying and the touch of the case.
TEST_F(AI, WatchKinds)
{
    // The distances are chosen to tell apart what is measured. With the player's feet at y -4 his
    // head is at -3, within 3.5 of the creature's feet, yet his feet are 4 away, so kind 1 must
    // stay quiet. At (10,30,5) he is 30 above point 1 but 5 from it horizontally, so kind 4 fires
    // for 6.
    const struct {
        const char *name;
        int kind;
        float dist;
        kavec_s player;
        bool dying, contact;
        int contactkind;
        bool fires;
        bool dying_first = false; // already dying when the watch is set
    } cases[] = {
        {"centre to point 1 within the distance", 7, 20.0f, {10, 0, 5}, false, false, 0, false},
        {"centre to point 1 beyond the distance", 7, 2.0f, {10, 0, 5}, false, false, 0, true},
        {"horizontally near point 1", 4, 6.0f, {10, 30, 5}, false, false, 0, true},
        {"feet to feet, his feet near", 1, 3.5f, {0, 3, 0}, false, false, 0, true},
        {"feet to feet, only his head near", 1, 3.5f, {0, -4, 0}, false, false, 0, false},
        {"touched from above", 8, 0.0f, {0, 0, -50}, false, true, 2, true},
        {"touched from the side", 8, 0.0f, {0, 0, -50}, false, true, 1, false},
        {"touched", 16, 0.0f, {0, 0, -50}, false, true, 1, true},
        {"touched while dying", 16, 0.0f, {0, 0, -50}, true, true, 1, false},
        {"the player dying", 9, 0.0f, {0, 0, -50}, true, false, 0, true},
        {"set while he was dying", 9, 0.0f, {0, 0, -50}, true, false, 0, false, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The action lasts forever, so the AI_DIE 2 behind it cannot be reached by time running
        // out. A kill means the watch jumped, and its type must then be 3.
        creatcmd_s script[] = {{AI_INIT, 0, 0},       {AI_POS_POINT, 0, 0},   {AI_WATCH0, k.kind, k.dist},
                               {AI_WATCH0_POINT, 1, 0}, {AI_WATCH0_JUMP, 'w', 0}, {AI_DURATION_FOREVER, 0, 0},
                               {AI_RUN, 0, 0},        {AI_DIE, 2, 0},         {AI_LABEL, 'w', 0},
                               {AI_DIE, 3, 0},        {AI_END, 0, 0}};
        world_calls.clear();
        player->obj.pos = k.player;
        // Set before the first tick, which is the one that sets the watch. The watch for his dying
        // reacts to a change, so a player already dying at that moment must not fire it.
        player->obj.dead = k.dying_first ? 2 : 0;
        creature_s *c = creature(script, 2, {{0, 0, 0}, {10, 0, 0}});
        MoveCreature(c);
        // Changed between the two ticks, so the second sees a difference from the state in which
        // the watch was set.
        player->obj.dead = k.dying ? 2 : 0;
        c->obj.contact = k.contact ? &player->obj : nullptr;
        c->obj.contactkind = (uint8_t)k.contactkind;
        MoveCreature(c);
        int type = 0;
        EXPECT_EQ(kills(&type), k.fires ? 1 : 0);
        if (k.fires) {
            EXPECT_EQ(type, 3);
        }
    }
    player->obj.dead = 0;
}

// A contact sphere of radius 0.5 on locator 0 at (0, 1, 0) against a player
// of radius 0.3 and height 1 standing at x 0.5.
TEST_F(AI, ContactSpheres)
{
    // The sphere spans y 0.5 to 1.5, and the player from his feet at y to y + 1. Sideways they are
    // 0.5 apart with radii adding up to 0.8, so the height decides: feet at 1.6 clear the top, and
    // feet at -1.6 put his head at -0.6, below the bottom.
    const struct {
        const char *name;
        int harm, contactkill;
        float y;
        bool spinning;
        const char *kill; // nullptr: nobody is killed
        bool drawn = true;
        uint8_t dead = 0;
    } cases[] = {
        {"touched", 1, 9, 0.0f, false, "KillGameObject 0 9"},
        {"touched, harmless", 0, 9, 0.0f, false, nullptr},
        {"touched, not drawn this frame", 1, 9, 0.0f, false, nullptr, false},
        {"touched while dying", 1, 9, 0.0f, false, nullptr, true, 2},
        {"above it", 1, 9, 1.6f, false, nullptr},
        {"below it", 1, 9, -1.6f, false, nullptr},
        {"spinning, his feet were just above its top", 1, 9, 1.45f, true, nullptr},
    };
    static CharacterModel model;
    static KAPOINTOFINTEREST_s *some_locator = (KAPOINTOFINTEREST_s *)&model;
    // The model's own address serves as a non-null locator entry, so no real model is needed.
    // Where the sphere lies comes from the matrix set further down.
    model.pLOCATOR[0] = some_locator;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        creatcmd_s script[] = {{AI_INIT, 0, 0},       {AI_POS_POINT, 0, 0},        {AI_HARM_SET, k.harm, 0},
                               {AI_CONTACTKILL_SET, k.contactkill, 0}, {AI_CONTACT_SET, 1, 0.5f},
                               {AI_DURATION_FOREVER, 0, 0}, {AI_RUN, 0, 0},        {AI_END, 0, 0}};
        world_calls.clear();
        creature_s *c = creature(script, 2, {{0, 0, 0}, {10, 0, 0}});
        c->obj.slot = 1;
        c->obj.model = &model;
        c->obj.drawn = k.drawn;
        // Element 13 is the y translation of the matrix; the rest was zeroed by creature(), which
        // leaves the locator at (0, 1, 0).
        c->mtxLOCATOR[0].m[13] = 1.0f;
        player->obj.pos = {0.5f, k.y, 0.0f};
        // His extent in the previous tick, 0.05 higher, as if he were falling. In the spinning
        // case the feet come from 1.45 + 0.05 = 1.5, the very top of the sphere, and that counts
        // as landing on it rather than being touched by it.
        player->obj.oldbot = k.y + 0.05f;
        player->obj.oldtop = k.y + 1.05f;
        player->obj.radius = 0.3f;
        player->obj.landed = 0;
        player->obj.dead = k.dead;
        player->spin = k.spinning ? 1 : 0;
        MoveCreature(c);
        std::vector<std::string> got, want;
        for (const std::string &s : world_calls)
            if (s.rfind("KillGameObject ", 0) == 0)
                got.push_back(s);
        if (k.kill)
            want.push_back(k.kill);
        // Compares the full list of kills, so a second kill or one of the creature fails the case
        // as well as a missing one.
        EXPECT_EQ(got, want);
        // Coming down on the sphere while spinning must mark the player as landed; the other cases
        // must leave the 0 set above.
        EXPECT_EQ(player->obj.landed, k.spinning ? 1 : 0);
    }
    player->spin = 0;
    player->obj.dead = 0;
}

// The death of a creature whose script reaches its death or end row.
TEST_F(AI, DeathRowsAndTheHitSide)
{
    // A row argument other than 0 is the death type itself. With 0, and likewise at AI_END, the
    // hit side chooses: 2 or 4 gives type 4, while 0, 1 or 8 gives type 1.
    const struct {
        int op, arg;
        uint8_t hitside;
        int type;
        int watch; // a watch that fires at once, set before the row: its kind, -1 none
    } cases[] = {
        {AI_DIE, 0, 0, 1, -1}, {AI_DIE, 0, 4, 4, -1}, {AI_DIE, 0, 2, 4, -1}, {AI_DIE, 0, 1, 1, -1},
        {AI_DIE, 1, 4, 1, -1}, {AI_DIE, 7, 4, 7, -1}, {AI_END, 0, 4, 4, -1}, {AI_END, 0, 8, 1, -1},
        {AI_DIE, 7, 0, 7, 13}, // the death row ends the tick: no watch takes it away
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.op << " " << k.arg << " side " << (int)k.hitside);
        creatcmd_s script[] = {{AI_INIT, 0, 0}, {AI_POS_POINT, 0, 0}, {AI_LABEL, 0, 0}, {k.op, k.arg, 0},
                               {AI_END, 0, 0}};
        // Replaces the harmless label in the third row, so the script has the same length and the
        // death row the same place with and without the watch.
        if (k.watch >= 0)
            script[2] = {AI_WATCH0, k.watch, 0.0f};
        world_calls.clear();
        creature_s *c = creature(script, 2, {{0, 0, 0}, {10, 0, 0}});
        c->obj.hitside = k.hitside;
        int type = 0;
        // The limit of 1 is part of the test: the death row has to act in the very tick that
        // reaches it.
        EXPECT_EQ(ticks_to_kill(c, 1, &type), 1);
        EXPECT_EQ(type, k.type);
        if (k.type == 1) {
            EXPECT_GT(c->obj.mom.z, 0.0f) << "flung away from the player, who stands at -z";
        }
    }
}

// Immediate rows and their flow in one tick: what they leave in the AI
// block and the body.
TEST_F(AI, ImmediateRowsInOneTick)
{
    // Put behind each case's rows, so the tick ends on an endless action and the creature stays as
    // the rows left it.
    const creatcmd_s tail[] = {{AI_DURATION_FOREVER, 0, 0}, {AI_RUN, 0, 0}, {AI_END, 0, 0}};
    const struct {
        const char *name;
        std::vector<creatcmd_s> rows;
        // A plain function pointer, so the lambdas capture nothing and take what they check from
        // the creature.
        void (*check)(creature_s *c);
        // Type 2 unless the case depends on the type's row. The point-stepping cases use 70, whose
        // row has six points. The last two differ in type alone: for 61 a hurt mask of 2 becomes
        // 0x182, for 62 it stays 2.
        int type = 2;
    } cases[] = {
        {"counts clamp at 0",
         {{AI_COUNT1_SET, 3, 0}, {AI_COUNT1_ADD, -5, 0}, {AI_COUNT2_DEC, 0, 0}},
         [](creature_s *c) {
             // 3 - 5 would be -2, and lowering count2 from 0 would be -1; both must stop at 0.
             EXPECT_EQ(c->ai.count1, 0);
             EXPECT_EQ(c->ai.count2, 0);
         }},
        {"a condition skips a row that is no jump",
         {{AI_IF, 6, 0}, {AI_COUNT1_SET, 9, 0}, {AI_COUNT2_SET, 4, 0}},
         [](creature_s *c) {
             // The row after the condition is not carried out, since count1 keeps its 0, and the
             // script goes on with the row behind it, which sets count2.
             EXPECT_EQ(c->ai.count1, 0);
             EXPECT_EQ(c->ai.count2, 4);
         }},
        {"a false condition takes the else jump",
         {{AI_IF_COUNT1, 1, 0}, {AI_ELSE_GOTO, 'e', 0}, {AI_COUNT1_SET, 9, 0}, {AI_LABEL, 'e', 0},
          {AI_COUNT2_SET, 2, 0}},
         [](creature_s *c) {
             EXPECT_EQ(c->ai.count1, 0);
             EXPECT_EQ(c->ai.count2, 2);
         }},
        {"a jump to a label runs the timed row after it in the tick",
         {{AI_GOTO, 'a', 0}, {AI_COUNT1_SET, 9, 0}, {AI_LABEL, 'a', 0}},
         [](creature_s *c) {
             EXPECT_EQ(c->ai.count1, 0);
             // The current row after the tick is the timed one, so the jump did not cost a tick of
             // its own.
             EXPECT_EQ(c->cmdcurr->op, AI_RUN);
         }},
        {"a point beyond the eight is taken modulo 8",
         {{AI_POS_POINT, 9, 0}},
         [](creature_s *c) { EXPECT_FLOAT_EQ(c->obj.pos.x, 7.0f); }},
        {"a tracked line of no length leaves the creature in place",
         {{AI_POS_POINT, 2, 0}, {AI_POINT_SET, 2, 0}, {AI_POINT2_SET, 3, 0}, {AI_SPEED_SET, 0, 5.0f},
          {AI_MOVEFLAGS_SET, 4, 0}},
         [](creature_s *c) {
             // Points 2 and 3 are both at x 9, so the line has length 0 and the player's place
             // along it would be a division of zero by zero. The position must stay 9 and not
             // become NaN.
             EXPECT_FLOAT_EQ(c->obj.pos.x, 9.0f);
             EXPECT_FALSE(isnan(c->obj.pos.x));
         }},
        {"the crab's heading and line ratio",
         {{AI_POS_POINT, 0, 0}, {AI_FACE_POINT, 1, 0}, {AI_YAW_ADD, 16384, 0}, {AI_POINT_SET, 0, 0},
          {AI_POINT2_SET, 1, 0}, {AI_POS_LINE_RATIO, 0, 0.5f}},
         [](creature_s *c) {
             // Facing point 1 along +x is 0x4000, and the 16384 added is the same amount again,
             // giving 0x8000. The ratio of 0.5 between x 0 and x 7 gives 3.5.
             EXPECT_EQ(c->obj.yrot, 0x8000);
             EXPECT_FLOAT_EQ(c->obj.pos.x, 3.5f);
         }},
        {"the harm, the hurt mask and the watch kinds",
         {{AI_HARM_SET, 1, 0}, {AI_HURTBY_SET, 510, 0}, {AI_WATCH1, 3, 0.25f}},
         [](creature_s *c) {
             EXPECT_EQ(c->obj.attack, 1);
             EXPECT_EQ(c->obj.vulnerable, 510);
             // Slot 0 had no watch row and holds 0xFF, the mark of an unused slot; 0 would not do,
             // since kind 0 is a number a row may carry.
             EXPECT_EQ(c->ai.attack[0], 0xFF);
             EXPECT_EQ(c->ai.attack[1], 3);
             EXPECT_FLOAT_EQ(c->ai.attackdist[1], 0.25f);
         }},
        {"the next point after the last (of six) is the first",
         {{AI_POINT_SET, 4, 0}, {AI_TARGET_NEXT_POINT, 0, 0}},
         [](creature_s *c) {
             // The step moves the index from 4 to 5 and the target with it: the point at index 5
             // has x 5.
             EXPECT_EQ(c->ai.point, 5);
             EXPECT_FLOAT_EQ(c->ai.targetpos.x, 5.0f);
         },
         70},
        {"the point before the first is the last",
         {{AI_POINT_SET, 0, 0}, {AI_TARGET_PREV_POINT, 0, 0}},
         [](creature_s *c) { EXPECT_EQ(c->ai.point, 5); }, 70},
        {"an enemy on the ground is also hurt by the slam",
         {{AI_BODYFLAGS_SET, 4, 0}, {AI_HURTBY_SET, 2, 0}},
         [](creature_s *c) { EXPECT_EQ(c->obj.vulnerable, 0x182); }, 61},
        {"a pickup carrier is not",
         {{AI_BODYFLAGS_SET, 4, 0}, {AI_HURTBY_SET, 2, 0}},
         [](creature_s *c) { EXPECT_EQ(c->obj.vulnerable, 2); }, 62},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<creatcmd_s> script = {{AI_INIT, 0, 0}};
        script.insert(script.end(), k.rows.begin(), k.rows.end());
        script.insert(script.end(), std::begin(tail), std::end(tail));
        // Eight points are given whatever the type. For type 70 the step back from point 0 must
        // land on 5 and not on 7, which shows that the wrap follows the type's own count and not
        // the filled entries.
        creature_s *c = creature(script.data(), k.type,
                                 {{0, 0, 0}, {7, 0, 0}, {9, 0, 0}, {9, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}});
        MoveCreature(c);
        k.check(c);
    }
}

// The motion and turn flags of a one-second action from point 0 (the
// origin) toward point 1 (10 along x), half-way through or after n ticks.
TEST_F(AI, MotionAndTurnFlags)
{
    // Half of the one-second action is 25 ticks, so plain linear motion stands at x 5. The eased
    // forms follow a quarter of a sine: 10 * sin 45 degrees = 7.0711 for the fast start and 10 *
    // (1 - cos 45 degrees) = 2.9289 for the slow one. Doubling the duration leaves 2.5 after the
    // same ticks.
    const struct {
        const char *name;
        std::vector<creatcmd_s> rows;
        int ticks;
        // Easing down to the player's height keeps 0.98 of the gap per tick: from 1.0, ten ticks
        // leave 0.98 to the tenth power, 0.8171. On the circle of radius 1, one tick of 100 angle
        // units shifts x by about 0.0096 from the centre at 10, hence 9.9904.
        float x, y;
        // Turn speeds are angle units per tick at 50 Hz: 100 over ten ticks gives 1000, and 1000
        // over five gives 5000. The eased fixed turn is a quarter of 65536, 16384, times sin 45
        // degrees at half time.
        int yrot; // -1: not checked
    } cases[] = {
        {"linear", {{AI_MOVEFLAGS_SET, 1, 0}}, 25, 5.0f, 0.0f, -1},
        {"fast start, slow end", {{AI_MOVEFLAGS_SET, 0x11, 0}}, 25, 7.0711f, 0.0f, -1},
        {"slow start, fast end", {{AI_MOVEFLAGS_SET, 0x21, 0}}, 25, 2.9289f, 0.0f, -1},
        {"a hop", {{AI_MOVEFLAGS_SET, 0x801, 2.0f}}, 25, 5.0f, 2.0f, -1},
        {"the path away from the player", {{AI_SPEED_SET, 0, 5.0f}, {AI_MOVEFLAGS_SET, 0x40, 0}}, 25, 2.5f, 0.0f,
         -1},
        {"to and fro", {{AI_POINT2_SET, 1, 0}, {AI_TURNSPEED_SET, 16384, 0}, {AI_MOVEFLAGS_SET, 0x400, 0}}, 1,
         10.0f, 0.0f, 0x4000 + 16384},
        {"a spin", {{AI_TURNSPEED_SET, 100, 0}, {AI_TURNFLAGS_SET, 0x40, 0}}, 10, 0.0f, 0.0f, 1000},
        {"a fixed turn eased", {{AI_TURNFLAGS_SET, 0x81, 0.25f}}, 25, 0.0f, 0.0f, (int)(16384 * 0.70710677f)},
        {"an animation's length without the model", {{AI_DURATION_ANIM, 0, 0.5f}, {AI_MOVEFLAGS_SET, 1, 0}}, 25,
         5.0f, 0.0f, -1},
        {"an animation's length stretched", {{AI_DURATION_ANIM, 0, 2.0f}, {AI_MOVEFLAGS_SET, 1, 0}}, 25, 2.5f,
         0.0f, -1},
        {"a turn at no turn speed lasts a second", {{AI_DURATION_TURN, 0, 0}, {AI_MOVEFLAGS_SET, 1, 0}}, 25, 5.0f,
         0.0f, -1},
        {"a second added", {{AI_DURATION_ADD, 0, 1.0f}, {AI_MOVEFLAGS_SET, 1, 0}}, 25, 2.5f, 0.0f, -1},
        {"raised where it stands", {{AI_POS_ADDY, 0, 2.0f}}, 1, 0.0f, 2.0f, -1},
        {"easing down to the player's height, clamped to the line's",
         {{AI_POS_ADDY, 0, 1.0f}, {AI_POINT2_SET, 1, 0}, {AI_MOVEFLAGS_SET, 8, 0}}, 10, 0.0f, 0.8171f, -1},
        {"facing the motion by the turn speed",
         {{AI_MOVEFLAGS_SET, 1, 0}, {AI_TURNSPEED_SET, 1000, 0}, {AI_TURNFLAGS_SET, 0x20, 0}}, 5, 1.0f, 0.0f, 5000},
        {"circling the other way faces the other way",
         {{AI_REVERSE_SET, 1, 0}, {AI_RADIUS_SET, 0, 1.0f}, {AI_TURNSPEED_SET, 100, 0}, {AI_MOVEFLAGS_SET, 2, 0}}, 1,
         9.9904f, 0.0f, 65536 - 100 - 0x4000},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<creatcmd_s> script = {{AI_INIT, 0, 0}, {AI_POS_POINT, 0, 0}, {AI_TARGET_POINT, 1, 0},
                                          {AI_DURATION_SET, 0, 1.0f}};
        // The case's rows follow the default target and duration, so a case can replace or
        // lengthen the one second, and they come before AI_RUN, which starts the action with what
        // has been set.
        script.insert(script.end(), k.rows.begin(), k.rows.end());
        script.push_back({AI_RUN, 0, 0});
        script.push_back({AI_DIE, 2, 0});
        script.push_back({AI_END, 0, 0});
        creature_s *c = creature(script.data(), 2, {{0, 0, 0}, {10, 0, 0}});
        for (int n = 0; n < k.ticks; n++)
            MoveCreature(c);
        EXPECT_NEAR(c->obj.pos.x, k.x, 0.01f);
        EXPECT_NEAR(c->obj.pos.y, k.y, 0.01f);
        // Angles get a margin of 8 units out of 65536, which absorbs rounding to whole units.
        if (k.yrot >= 0) {
            EXPECT_NEAR((double)c->obj.yrot, (double)k.yrot, 8.0);
        }
    }
}

// A kill the player refuses costs the creature its life, also when he is
// already dying.
TEST_F(AI, AKillThePlayerRefusesKillsTheCreature)
{
    // The player may refuse for either of two reasons, a running safetime or being dead already.
    // In both the kill turns on the creature, with type 4 instead of the script's 5.
    const struct {
        const char *name;
        uint8_t safetime, dead;
        const char *kill; // the one kill of the tick: "KillGameObject <slot> <type>"
    } cases[] = {
        {"taken", 0, 0, "KillGameObject 0 5"},
        {"protected", 3, 0, "KillGameObject 1 4"},
        {"already dying", 0, 2, "KillGameObject 1 4"},
    };
    creatcmd_s script[] = {{AI_INIT, 0, 0},          {AI_POS_POINT, 0, 0}, {AI_KILL_PLAYER, 5, 0},
                           {AI_DURATION_FOREVER, 0, 0}, {AI_RUN, 0, 0},    {AI_END, 0, 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        world_calls.clear();
        player->obj.safetime = k.safetime;
        player->obj.dead = k.dead;
        creature_s *c = creature(script, 2, {{0, 0, 0}, {1, 0, 0}});
        // creature() leaves the slot at 0, which is the player's. Without this the kill records
        // could not tell which of the two was meant.
        c->obj.slot = 1;
        MoveCreature(c);
        std::vector<std::string> got;
        for (const std::string &s : world_calls)
            if (s.rfind("KillGameObject ", 0) == 0)
                got.push_back(s);
        // Exactly one kill is allowed: a refused kill must not be recorded for the player as well.
        EXPECT_EQ(got, std::vector<std::string>{k.kill});
    }
}

TEST_F(AI, TheBatCirclesItsPointBobbing)
{
    creature_s *c = creature(CMD_BAT, 12, {{2, 3, 4}});
    float lo = 1e9f, hi = -1e9f;
    // 200 ticks are 4 seconds, long enough for the height to reach both ends of its swing, which
    // the two checks after the loop need.
    for (int n = 0; n < 200; n++) {
        MoveCreature(c);
        float dx = c->obj.pos.x - 2.0f, dz = c->obj.pos.z - 4.0f;
        // Checked in every tick, the first included: the bat is on its circle of radius 0.5 from
        // the start and does not approach it from the centre. The height is left out, as it bobs.
        ASSERT_NEAR(sqrtf(dx * dx + dz * dz), 0.5f, 1e-3f);
        lo = fminf(lo, c->obj.pos.y);
        hi = fmaxf(hi, c->obj.pos.y);
    }
    EXPECT_NEAR(lo, 3.0f - 0.15f, 0.01f);
    EXPECT_NEAR(hi, 3.0f + 0.15f, 0.01f);
    EXPECT_EQ(kills(nullptr), 0);
}

TEST_F(AI, TheCrabSidestepsToStayLevelWithThePlayer)
{
    creature_s *c = creature(CMD_CRAB, 1, {{0, 0, 0}, {10, 0, 0}});
    player->obj.pos = {5.0f, 0.0f, -3.0f};
    MoveCreature(c);
    // The player's x of 5 lies between the two points, and the crab is placed level with him in
    // its first tick instead of walking there from point 0.
    EXPECT_FLOAT_EQ(c->obj.pos.x, 5.0f);
    player->obj.pos = {8.0f, 0.0f, -3.0f};
    // 8 seconds, ample for a walk of 3 units, so what is tested is where the crab settles and not
    // how fast it goes.
    for (int n = 0; n < 400; n++)
        MoveCreature(c);
    EXPECT_NEAR(c->obj.pos.x, 8.0f, 0.1f) << "followed him sideways";
    // Back the other way: the steps toward point 0 ask for the other animation.
    player->obj.pos = {2.0f, 0.0f, -3.0f};
    // Stays true once the other animation has been asked for in a backward step. Without it the
    // loop would also pass if the crab never moved back at all.
    bool back = false;
    for (int n = 0; n < 400; n++) {
        float was = c->obj.pos.x;
        MoveCreature(c);
        // Ticks in which it stands or moves forward are left out, since no particular animation is
        // required of them.
        if (c->obj.pos.x < was) {
            ASSERT_NE(c->obj.anim.newaction, 50) << n;
            back |= c->obj.anim.newaction == 57;
        }
    }
    EXPECT_TRUE(back);
    EXPECT_NEAR(c->obj.pos.x, 2.0f, 0.1f);
}

TEST_F(AI, EveryTypeHasOneOfTheScriptsAndAnUnfilledOneStandsStill)
{
    for (int i = 0; i < AI_TYPES; i++) {
        const aiscript_s *sc = FindAIScript(AIType[i].cmd);
        // ASSERT, because an unknown script gives null here and the checks below read through the
        // result of the same lookup.
        ASSERT_NE(sc, nullptr) << AIType[i].name;
    }
    EXPECT_STREQ(FindAIScript(AIType[100].cmd)->name, "CMD_WATERVOSTIG");
    EXPECT_EQ(FindAIScript(AIType[100].cmd)->count, 214);
    // The last row by the declared row count must be the end row, so the count and the table agree
    // and a walk through the script stops inside it.
    EXPECT_EQ(FindAIScript(CMD_CRAB)->rows[CMD_CRAB_ROWS - 1].op, AI_END);
    // The penguin's script is the retail data's, not converted here.
    creature_s *c = creature(AIType[0].cmd, 0, {{1, 0, 0}, {5, 0, 0}});
    // Placed at x 3, away from both of its points, so a script that put the creature on a point or
    // walked it toward one would show as a change.
    c->obj.pos = {3.0f, 0.0f, 0.0f};
    for (int n = 0; n < 5; n++)
        MoveCreature(c);
    EXPECT_FLOAT_EQ(c->obj.pos.x, 3.0f);
    EXPECT_EQ(kills(nullptr), 0);
}

TEST_F(AI, AScriptThatNeverReachesATimedRowStopsWithItsName)
{
    // The jump returns to the label without passing a timed row, so nothing would ever end the
    // tick. The interpreter has to notice this and stop with a fatal error instead of hanging.
    creatcmd_s script[] = {{AI_INIT, 0, 0}, {AI_LABEL, 'a', 0}, {AI_GOTO, 'a', 0}, {AI_END, 0, 0}};
    creature_s *c = creature(script, 2, {{0, 0, 0}, {1, 0, 0}});
    try {
        MoveCreature(c);
        ADD_FAILURE() << "ran";
    } catch (const std::runtime_error &e) {
        // The quoted name is that of type 2, which the creature was given; with the row number it
        // leads to the script at fault.
        EXPECT_NE(strstr(e.what(), "\"seal\""), nullptr) << e.what();
        EXPECT_NE(strstr(e.what(), "row"), nullptr) << e.what();
    }
}

} // namespace

// Script rows from the retail data: the opcode decides what the argument is.
// An integer that looks like an address stays an integer; the int-global and
// callback opcodes resolve through the image, and a value that cannot be
// their kind stops the conversion rather than be dereferenced or called.
namespace {

// What one conversion needs: the context with the callbacks, the place to return to after a fatal
// error, and its text. ctx.user points back at this object so that row_fatal can find the other
// two.
struct RowCtx {
    om_xctx ctx{};
    jmp_buf back;
    std::string error;
};

int32_t row_global = 7;
int row_callback(struct creature_s *, struct kavec_s *) { return 1; }

// Resolves a data address of the image to a host pointer. One address is known and the rest end in
// om_xfatal, which does not come back here, so there is no value to return after it.
void *row_ptr_in(om_xctx *c, uint32_t v, const om_xdesc *, const char *field)
{
    if (v == 0x00400100u)
        return &row_global;
    om_xfatal(c, field, "no object at 0x%08x", (unsigned)v);
}
// The inverse of row_ptr_in; the two must agree on the pair, or the way back to the retail bytes
// would not match.
uint32_t row_ptr_out(om_xctx *c, const void *p, const om_xdesc *, const char *field)
{
    if (p == &row_global)
        return 0x00400100u;
    om_xfatal(c, field, "not in the image");
}
// Code addresses have a lookup of their own, apart from data, so a data address in a callback row
// is refused and not turned into something to call.
om_hostfn row_code_in(om_xctx *c, uint32_t a, const char *field)
{
    if (a == 0x00120040u)
        return (om_hostfn)row_callback;
    om_xfatal(c, field, "no host function for code address 0x%08x", (unsigned)a);
}
uint32_t row_code_out(om_xctx *c, om_hostfn f, const char *field)
{
    if (f == (om_hostfn)row_callback)
        return 0x00120040u;
    om_xfatal(c, field, "no PS2 address for a host function");
}
void row_fatal(om_xctx *c, const char *text)
{
    RowCtx *r = (RowCtx *)c->user;
    // Copied into the string before the jump, because the text may lie in a stack frame that the
    // jump abandons.
    r->error = text;
    // Leaves the conversion at once, back to the setjmp in row_run. The jump runs no destructors,
    // so the frames it crosses must not hold objects that need them.
    longjmp(r->back, 1);
}

// One conversion; the fatal text, or "" when it finished.
template <typename F> std::string row_run(RowCtx &r, F f)
{
    // Emptied first, so that an empty result means the conversion finished and not that an old
    // text was overlooked.
    r.error.clear();
    // setjmp returns 0 when called and 1 when row_fatal jumps back, which skips f the second time.
    // It has to stand in this function, whose frame is still active while f runs; in a helper that
    // had returned, the jump target would be gone.
    if (setjmp(r.back) == 0)
        f();
    return r.error;
}

} // namespace

TEST(ScriptRows, TheArgumentConvertsAsItsOpcodeSays)
{
    struct Case {
        int32_t op;
        uint32_t arg;
        // Pointer-sized, because the argument of a host row may hold an integer or an address. The
        // mask 0xFFFFFFFF is expected as -1, so a 32-bit value is widened with its sign.
        intptr_t want; // host value, when it converts
        const char *error; // part of the fatal text, or nullptr
    };
    const Case cases[] = {
        // a plain integer, even one inside the data range, is never an address
        {AI_ANIM_START, 116, 116, nullptr},
        {AI_SPEED_SET, 0x00400100u, 0x00400100, nullptr},
        {AI_HITMASK, 0xFFFFFFFFu, -1, nullptr},
        // int globals
        {AI_POKE_INT, 0x00400100u, (intptr_t)&row_global, nullptr},
        {AI_IF_INT, 0, 0, nullptr},
        {AI_IF_INT, 5, 0, "takes the address of an int, not 0x00000005"},
        {AI_POKE_INT, 0x00400200u, 0, "no object at 0x00400200"},
        // callbacks of the watches and of the call row
        {AI_CALL, 0x00120040u, (intptr_t)row_callback, nullptr},
        {AI_WATCH0_CALL, 0x00120040u, (intptr_t)row_callback, nullptr},
        {AI_WATCH1_CALL, 0, 0, nullptr},
        {AI_CALL, 0x00120044u, 0, "no host function for code address 0x00120044"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " arg 0x" << std::hex << c.arg);
        // A new context for each case, so no jump target or error text carries over from the one
        // before.
        RowCtx r;
        r.ctx.ptr_in = row_ptr_in;
        r.ctx.ptr_out = row_ptr_out;
        r.ctx.code_in = row_code_in;
        r.ctx.code_out = row_code_out;
        r.ctx.fatal = row_fatal;
        r.ctx.user = &r;
        // A retail row is 12 bytes: opcode, argument and float at offsets 0, 4 and 8. The host row
        // is converted field by field and not copied, since its argument is wide enough for a
        // pointer.
        uint8_t retail[12], back[12];
        float farg = 2.5f;
        memcpy(retail, &c.op, 4);
        memcpy(retail + 4, &c.arg, 4);
        memcpy(retail + 8, &farg, 4);
        struct creatcmd_s host;
        // Filled with a pattern and not with zeros, so a field or the upper half of the argument
        // that the conversion forgot to write would show up in the comparisons.
        memset(&host, 0xEE, sizeof host);
        std::string error = row_run(r, [&] { om_x(&r.ctx, &om_type_creatcmd_s, &host, retail, "CMD_TEST"); });
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // The message must also carry the name given to the conversion, so that the table with
            // the bad row can be found.
            EXPECT_NE(error.find("CMD_TEST"), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(host.op, c.op);
        EXPECT_EQ(host.i, c.want);
        EXPECT_EQ(host.f, 2.5f);
        // and back to the same retail bytes
        memset(back, 0, sizeof back);
        // The reverse conversion runs under the same guard, since it too can end in row_fatal when
        // an address has no counterpart in the image.
        ASSERT_EQ(row_run(r, [&] { om_xr(&r.ctx, &om_type_creatcmd_s, back, &host, "CMD_TEST"); }), "");
        EXPECT_EQ(memcmp(back, retail, 12), 0);
    }
}
