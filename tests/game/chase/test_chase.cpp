// The chases: set-up from a fixture chase table and a small in-memory scene
// of splines and objects, the start at the trigger line, the chase clock
// (speed-up, lives lost, level 17's stand-still), the catch, which chases
// are drawn, the re-arming behind the checkpoint and the table records the
// set-up refuses.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/chase.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/transp.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_scene.h"

namespace {

// Ids from this value up pick a row of ObjTab by subtraction: OBJECT + 7 is 1006, which selects
// ObjTab[7]. Smaller ids are looked up as characters, so 998 does not reach the object table.
constexpr int OBJECT = 999; // table id of ObjTab row 0

using scene_s = om_test::SplineScene;

// Builds one table record. Slots beyond the ids given are filled with -1, meaning no chaser, so a
// test lists just the chasers it wants. Action 58 and scale 1 go into all slots, which is why
// later checks look for 58 as the animation of a chaser that has just started.
pchase_s record(int index, int prev, int next, std::vector<int> ids, float duration, uint8_t boxes = 0)
{
    pchase_s r{};
    r.index = (int8_t)index;
    r.prev = (int8_t)prev;
    r.next = (int8_t)next;
    r.boxes = boxes;
    for (int i = 0; i < CHASERS; i++) {
        r.character[i] = (int16_t)(i < (int)ids.size() ? ids[i] : -1);
        r.action[i] = 58;
        r.scale[i] = 1.0f;
    }
    r.duration = duration;
    return r;
}

// The set-up stops reading at index -1. Other bad indices, such as -7, are skipped and reading
// goes on, so this exact value matters.
pchase_s end_record(void)
{
    pchase_s r{};
    r.index = -1;
    return r;
}

// Counts log entries that are the given text, or that start with it followed by a space. The check
// on the next character keeps "GetLights 1" from matching an entry such as "GetLights 12", while
// arguments after the space are still allowed.
int calls(const char *name)
{
    return (int)std::count_if(world_calls.begin(), world_calls.end(),
                              [&](const std::string &c) { return c.rfind(name, 0) == 0 && (c.size() == strlen(name) || c[strlen(name)] == ' '); });
}

class Chases : public ::testing::Test {
protected:
    // LDATA points at this member for the length of a test, so the level flags and the chase table
    // can be changed here directly.
    ldata_s row{};
    // Once init() has run, row.pChase holds this vector's data pointer. A later push_back may move
    // the storage, so a test adds its records before init() and clears the table before building
    // another.
    std::vector<pchase_s> table;
    scene_s scene;
    CharacterModel model{};
    // Copy of the global character map, put back by TearDown so that the characters loaded here do
    // not leak into other tests.
    int8_t saved_remap[CHARACTER_IDS];

    // The chase code works on globals that outlive a test, so all those the tests depend on are
    // set here: level, lives lost, rails, checkpoint, chase table, character map and object table.
    // A test that changes one in a loop has to set it again for its next row.
    void SetUp() override
    {
        KaTrigInit();
        world_calls.clear();
        world_hook = [](const char *, int, int) {};
        // At 50 Hz a tick is 0.02 s; the tests that also run at 60 Hz set this themselves.
        om_hz = 50;
        Level = 5;
        LivesLost = 0;
        LDATA = &row;
        nRAILS = 0;
        // With no rail position for the player, the tests that do not use rails see a catch by
        // contact on the ground alone.
        best_cRPos = nullptr;
        cp_iRAIL = -1;
        cp_iALONG = -1;
        memset(Chase, 0, sizeof Chase);
        memcpy(saved_remap, CRemap, sizeof CRemap);
        // Filling with -1 marks all characters as not loaded, so an id counts as a usable chaser
        // only after a test maps it, as is done for 43 below.
        memset(CRemap, -1, sizeof CRemap);
        for (objtab_s &o : ObjTab)
            o.obj = kahspecial_s{};
        om_test::player_on_foot();
        // Character 43 is loaded (a model without animations or geometry).
        CRemap[43] = 0;
        CModel[0] = model;
        // These sizes are what the catch distances are worked out from: a cylinder of radius 0.5,
        // or a box reaching 0.5 to either side in x and z.
        CData[43].radius = 0.5f;
        CData[43].scale = 1.0f;
        CData[43].min = {-0.5f, 0.0f, -0.5f};
        CData[43].max = {0.5f, 2.0f, 0.5f};
    }
    // world_scene and LDATA point into this fixture, which is destroyed after the test, so they
    // are cleared here to leave no dangling pointer behind.
    void TearDown() override
    {
        memcpy(CRemap, saved_remap, sizeof CRemap);
        world_scene[0] = nullptr;
        LDATA = nullptr;
        memset(Chase, 0, sizeof Chase);
    }
    // Chase n's trigger across the z axis at z = z0 (crossed going +z)
    // and chaser i's path from (x, 0, z1) to (x, 0, z2).
    void trigger(int n, float z0)
    {
        char name[32];
        // The set-up finds splines by name with two-digit numbers, so chase 0 needs
        // "chase_00_trigger"; a plain "chase_0_trigger" would not match.
        snprintf(name, sizeof name, "chase_%.2i_trigger", n);
        scene.line(name, {{-5.0f, 0.0f, z0}, {5.0f, 0.0f, z0}});
    }
    void path(int n, int i, float z1, float z2, float x = 0.0f)
    {
        char name[32];
        snprintf(name, sizeof name, "chase_%.2i_%.2i", n, i);
        // The middle point lies halfway, so a path from z 0 to 100 has its points at 0, 50 and
        // 100.
        scene.line(name, {{x, 0.0f, z1}, {x, 0.0f, (z1 + z2) * 0.5f}, {x, 0.0f, z2}});
    }
    // Call this last, after the records, lines and objects are in place. The end record goes in
    // before the data pointer is taken, since adding it may reallocate the vector, and the scene
    // is built before InitChases searches it for splines.
    void init()
    {
        table.push_back(end_record());
        row.pChase = table.data();
        world_scene[0] = scene.build();
        InitChases();
    }
    void place_player(float z)
    {
        // Old and new position are the same, so the next tick sees no movement and cannot count as
        // crossing a trigger line.
        player->obj.oldpos = player->obj.pos = {0.0f, 0.0f, z};
    }
    // Chase 0 starts with one chaser (character 43) per segment given, each
    // set on that segment of rail 0 (a main route); the player, far ahead on
    // the ground, stands on its segment 4; then one tick. No rails are
    // loaded, so the rail positions stay as set here.
    RailPosition plr_on_rails{};
    void tick_on_rails(std::vector<int> segments)
    {
        Rail[0].type = 0;
        plr_on_rails = RailPosition{};
        plr_on_rails.iRAIL = 0;
        plr_on_rails.iALONG = 4;
        // Scene and table start afresh, because the tests call this helper once per row and
        // leftovers would add duplicate splines and records.
        scene = scene_s{};
        table.clear();
        trigger(0, 0.5f);
        for (size_t i = 0; i < segments.size(); i++)
            path(0, (int)i, 0.0f, 100.0f, 2.0f * (float)i);
        // The vector holds one 43 for each segment, so two segments give the ids {43, 43}. The
        // loop above has made a path for each, 2 units apart in x.
        table.push_back(record(0, -1, 99, std::vector<int>(segments.size(), 43), 20.0f));
        init();
        // The player has no rail position during the starting tick, so a catch by rail order
        // cannot happen before the chasers' segments are set below.
        best_cRPos = nullptr;
        cross(0.5f);
        // Written after the crossing, so the tick that starts the chase cannot overwrite them.
        for (size_t i = 0; i < segments.size(); i++) {
            Chase[0].rpos[i].iRAIL = 0;
            Chase[0].rpos[i].iALONG = (int16_t)segments[i];
        }
        best_cRPos = &plr_on_rails;
        om_test::player_on_foot();
        // The chasers stand near z = 0, so at 50 the player is far out of contact and a catch in
        // the next tick can only come from the order on the rails.
        place_player(50.0f);
        // Clears the log after the start, so calls() counts just the single tick that follows.
        world_calls.clear();
        UpdateChases();
    }
    // The player steps across chase n's trigger line (at z0).
    void cross(float z0)
    {
        // The step runs from 0.1 before the line to 0.1 past it. The old position stays behind the
        // line afterwards, so a test that goes on ticking moves the player first with
        // place_player() or by setting both positions.
        player->obj.oldpos = {0.0f, 0.0f, z0 - 0.1f};
        player->obj.pos = {0.0f, 0.0f, z0 + 0.1f};
        UpdateChases();
    }
};

// ---------------------------------------------------------------- set-up and start

TEST_F(Chases, TheTableAndTheSplinesSetUpArmedChasesThatStartAtTheirLine)
{
    trigger(0, 10.0f);
    path(0, 0, 0.0f, 100.0f);
    path(0, 1, 0.0f, 100.0f, 2.0f);
    // The number after "event" picks the slot, here event[3]. The rest of the name lists objects
    // separated by the letter x: "gatexrockxnothere" gives gate, rock and nothere, in that order.
    scene.line("chase_00_00_trigger_event_03_gatexrockxnothere", {{-5.0f, 0.0f, 5.0f}, {5.0f, 0.0f, 5.0f}});
    scene.line("chase_00_00_trigger_misc_01", {{-5.0f, 0.0f, 4.0f}, {5.0f, 0.0f, 4.0f}});
    scene.objects = {"boulder", "gate", "rock"};
    // Built early because the object table row needs the address of the boulder's special. init()
    // builds again, and that is when the path added after this line enters the scene.
    scene.build();
    ObjTab[7].obj = {&scene.scn, &scene.specials[0]};
    // Chaser 2 gets a path as well, so its id 500 is the one reason left for dropping it.
    path(0, 2, 0.0f, 100.0f, 4.0f);
    table.push_back(record(0, -1, 99, {43, OBJECT + 7, 500}, 20.0f));
    init();
    chase_s &c = Chase[0];
    ASSERT_EQ(c.status, CHASE_ARMED);
    EXPECT_EQ(c.exists[0], 1);
    EXPECT_EQ(c.character[0], 43);
    EXPECT_EQ(c.exists[1], 1) << "an object chaser";
    // An object chaser is marked by character -1 together with a handle in obj; drawing and reset
    // handle it through that handle.
    EXPECT_EQ(c.character[1], -1);
    EXPECT_EQ(c.obj[1].special, &scene.specials[0]);
    // One refused chaser does not stop the chase: the others are kept and the chase is still
    // armed.
    EXPECT_EQ(c.exists[2], 0) << "a chaser id beyond the character table is left out";
    const chaseevent_s &ev = c.event[3];
    ASSERT_NE(ev.spl, nullptr);
    EXPECT_EQ(ev.obj[0].special, &scene.specials[1]);
    EXPECT_EQ(ev.obj[1].special, &scene.specials[2]);
    EXPECT_EQ(ev.obj[2].special, nullptr) << "an object missing from the scene takes no handle";
    EXPECT_NE(c.spl_MISC[1], nullptr);
    EXPECT_EQ(c.spl_MISC[0], nullptr);
    EXPECT_EQ(ChaseActive(), -1);

    // Walking back over the line does not start it; crossing it does.
    player->obj.oldpos = {0.0f, 0.0f, 10.1f};
    player->obj.pos = {0.0f, 0.0f, 9.9f};
    UpdateChases();
    EXPECT_EQ(c.status, CHASE_ARMED);
    cross(10.0f);
    EXPECT_EQ(c.status, CHASE_RUNNING);
    EXPECT_EQ(ChaseActive(), 0);
    EXPECT_EQ(c.pos[1].x, 2.0f);
    EXPECT_EQ(c.pos[1].z, 0.0f) << "the chasers start at their paths' first points";
    EXPECT_EQ(c.anim[0].newaction, 58);
    EXPECT_FLOAT_EQ(c.anim[0].time, 1.0f);
    EXPECT_EQ(scene.anims[0].flags & KAINSTANIM_PLAY, KAINSTANIM_PLAY) << "the object chaser's animation starts";
    EXPECT_GE(player->rumble.buzz, 25);
}

TEST_F(Chases, AnInvinciblePlayerDoesNotStartAChase)
{
    trigger(0, 10.0f);
    path(0, 0, 0.0f, 100.0f);
    table.push_back(record(0, -1, 99, {43}, 20.0f));
    init();
    // Set after the set-up: the chase is armed as usual and it is the crossing that is ignored. It
    // stays armed, so it can still start later.
    player->obj.invincible = 1;
    cross(10.0f);
    EXPECT_EQ(Chase[0].status, CHASE_ARMED);
}

TEST_F(Chases, WhatTheSetUpRefuses)
{
    // The refused rows each spoil one thing in the good record. A prev may be -1 or a chase index,
    // and 99 is refused there; a next may be -1, a chase index or 99. With three chases the
    // indices run from 0 to 2, so prev 3 and next 5 are out of range.
    const struct {
        const char *what;
        int points;       // of the trigger
        pchase_s rec;
        int status;       // of Chase[0] afterwards
    } rows[] = {
        {"a good record", 2, record(0, -1, 99, {43}, 20.0f), CHASE_ARMED},
        {"a three-point trigger", 3, record(0, -1, 99, {43}, 20.0f), CHASE_NONE},
        {"no chaser found", 2, record(0, -1, 99, {-1, 44}, 20.0f), CHASE_NONE},
        {"a character not loaded", 2, record(0, -1, 99, {44}, 20.0f), CHASE_NONE},
        {"an object not in the object table's scene", 2, record(0, -1, 99, {OBJECT + 3}, 20.0f), CHASE_NONE},
        {"an id beyond the objects", 2, record(0, -1, 99, {1200}, 20.0f), CHASE_NONE},
        {"an id beyond the characters", 2, record(0, -1, 99, {191}, 20.0f), CHASE_NONE},
        {"an id just below the objects", 2, record(0, -1, 99, {998}, 20.0f), CHASE_NONE},
        {"prev out of range", 2, record(0, 3, 99, {43}, 20.0f), CHASE_NONE},
        {"prev 99", 2, record(0, 99, -1, {43}, 20.0f), CHASE_NONE},
        {"next out of range", 2, record(0, -1, 5, {43}, 20.0f), CHASE_NONE},
        {"next below -1", 2, record(0, -1, -2, {43}, 20.0f), CHASE_NONE},
        {"next -1", 2, record(0, -1, -1, {43}, 20.0f), CHASE_ARMED},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene = scene_s{};
        table.clear();
        // Cleared for each row, so a CHASE_ARMED left by the row before cannot pass for this row's
        // result.
        memset(Chase, 0, sizeof Chase);
        // All three points lie on the same straight line at z = 10, so the three-point row is
        // refused for its number of points and not for its shape.
        std::vector<kavec_s> pts = {{-5.0f, 0.0f, 10.0f}, {5.0f, 0.0f, 10.0f}, {9.0f, 0.0f, 10.0f}};
        pts.resize((size_t)r.points);
        scene.line("chase_00_trigger", pts);
        path(0, 0, 0.0f, 100.0f);
        // Both chaser slots have a path, so the row with ids {-1, 44} fails because of the ids and
        // not for want of a spline.
        path(0, 1, 0.0f, 100.0f);
        table.push_back(r.rec);
        init();
        EXPECT_EQ(Chase[0].status, r.status);
    }
    // A record whose index is not a chase is left out and the rest are read;
    // Chase[3] would lie past the table.
    scene = scene_s{};
    table.clear();
    memset(Chase, 0, sizeof Chase);
    trigger(1, 10.0f);
    path(1, 0, 0.0f, 100.0f);
    // The two bad records come first on purpose: Chase[1] can only be armed if both were skipped
    // and reading went on to the third.
    table.push_back(record(3, -1, 99, {43}, 20.0f));
    table.push_back(record(-7, -1, 99, {43}, 20.0f));
    table.push_back(record(1, -1, 99, {43}, 20.0f));
    init();
    EXPECT_EQ(Chase[0].status, CHASE_NONE);
    EXPECT_EQ(Chase[1].status, CHASE_ARMED);
}

TEST_F(Chases, ANameTooLongForTheCopyIsPassedOver)
{
    // The prefix is 29 letters and 60 more follow, 89 in all, which does not fit a buffer of 64.
    // The search must go on to the next match and not stop here or cut the name short.
    std::string longer = "chase_00_00_trigger_event_00_" + std::string(60, 'a');
    scene.line(longer, {{0, 0, 0}, {1, 0, 0}});
    scene.line("chase_00_00_trigger_event_00_gate", {{0, 0, 0}, {1, 0, 0}});
    scene.line("CHASE_00_00_TRIGGER_EVENT_01_rock", {{0, 0, 0}, {1, 0, 0}});
    kagscn_s *s = scene.build();
    char name[SPLINE_NAME_MAX];
    // Filled with a byte that is not zero, so a copy without its end byte would show up in the
    // string comparison.
    memset(name, 0x55, sizeof name);
    kagspline_s *found = KaSplineFindPartial(s, "chase_00_00_trigger_event_00_", name);
    ASSERT_EQ(found, &scene.splines[1]);
    EXPECT_STREQ(name, "chase_00_00_trigger_event_00_gate");
    EXPECT_EQ(KaSplineFindPartial(s, "chase_00_00_trigger_event_01_", name), &scene.splines[2]) << "any case";
    EXPECT_EQ(KaSplineFindPartial(s, "chase_00_00_trigger_event_02_", name), nullptr);
    EXPECT_EQ(KaSplineFindPartial(nullptr, "chase_", name), nullptr);
    // The copy holds 63 letters and the end byte.
    for (size_t letters : {(size_t)SPLINE_NAME_MAX - 1, (size_t)SPLINE_NAME_MAX}) {
        SCOPED_TRACE(letters);
        scene_s edge;
        std::string n = "chase_01_00_trigger_event_00_";
        n += std::string(letters - n.size(), 'b');
        edge.line(n, {{0, 0, 0}, {1, 0, 0}});
        kagscn_s *e = edge.build();
        memset(name, 0x55, sizeof name);
        kagspline_s *got = KaSplineFindPartial(e, "chase_01_00_trigger_event_00_", name);
        EXPECT_EQ(got != nullptr, letters < SPLINE_NAME_MAX);
        if (got) {
            EXPECT_EQ(std::string(name), n);
        }
    }
}

TEST_F(Chases, AContinuingChaseTakesOverTheAnimationOfTheSameCharacter)
{
    trigger(0, 0.5f);
    path(0, 0, 0.0f, 100.0f);
    path(0, 1, 0.0f, 100.0f, 2.0f);
    trigger(1, 20.0f);
    path(1, 0, 10.0f, 100.0f);
    path(1, 1, 10.0f, 100.0f, 2.0f);
    // Maps character 44 to the same model as 43, so it counts as loaded and chase 1 gets both of
    // its chasers.
    CRemap[44] = 0;
    table.push_back(record(0, -1, 1, {43, 43}, 20.0f));
    table.push_back(record(1, 0, 99, {43, 44}, 20.0f));
    init();
    cross(0.5f);
    // A value that no fresh start gives, since animations begin at 1.0, so finding 7.5 in chase 1
    // shows it was carried over.
    Chase[0].anim[0].time = 7.5f;
    Chase[0].anim[1].time = 7.5f;
    // Chase 1 names chase 0 as its prev, so chase 0 is finished by hand here instead of running
    // out its 20 seconds.
    Chase[0].status = CHASE_FINISHED;
    cross(20.0f);
    ASSERT_EQ(Chase[1].status, CHASE_RUNNING);
    // The comparison goes slot by slot: slot 0 is 43 in both chases and keeps its time, slot 1
    // changes from 43 to 44 and starts over.
    EXPECT_EQ(Chase[1].anim[0].time, 7.5f) << "the same character runs on";
    EXPECT_EQ(Chase[1].anim[1].time, 1.0f) << "another character starts its animation";
    EXPECT_EQ(Chase[1].pos[0].z, 10.0f) << "from its own path's start";
}

// ---------------------------------------------------------------- the chase clock

TEST_F(Chases, TheClockSpeedsUpWithThePlayersLeadAndSlowsWithLivesLost)
{
    // The expected speed is the lead, held between 3 and 10 units, divided by 3, times 1 minus
    // 0.05 per life lost, with that factor not falling below 0.75. For 6 units and two lives lost:
    // 6 / 3 = 2, times 0.9 = 1.8. For 40 units the lead counts as 10, giving 10 / 3. Eight lives
    // lost give 0.75, the same as five.
    const struct {
        const char *what;
        float lead;  // ground distance of the player ahead of the chaser
        int lost;    // lives lost in this visit
        float speed; // of the chase clock, times normal
    } rows[] = {
        {"close behind", 1.0f, 0, 1.0f},
        {"just under 3 units", 2.9f, 0, 1.0f},
        {"3 units", 3.0f, 0, 1.0f},
        {"6 units", 6.0f, 0, 2.0f},
        {"10 units", 10.0f, 0, 10.0f / 3.0f},
        {"far ahead: at most 10 units count", 40.0f, 0, 10.0f / 3.0f},
        {"one life lost", 1.0f, 1, 0.95f},
        {"two lives lost", 1.0f, 2, 0.9f},
        {"five lives lost", 1.0f, 5, 0.75f},
        {"eight lives lost", 1.0f, 8, 0.75f},
        {"two lives lost, 6 units ahead", 6.0f, 2, 1.8f},
    };
    trigger(0, 0.5f);
    path(0, 0, 0.0f, 1000.0f);
    table.push_back(record(0, -1, 99, {43}, 100.0f));
    init();
    for (int hz : {50, 60}) {
        om_hz = hz;
        float tick = hz == 60 ? 1.0f / 60.0f : 0.02f;
        for (const auto &r : rows) {
            SCOPED_TRACE(std::string(r.what) + (hz == 60 ? " at 60 Hz" : ""));
            // Setting the status back is enough to use the chase again: the crossing restarts its
            // clock at 0. The starting tick does not advance the clock, so the time read below is
            // that of exactly one tick.
            Chase[0].status = CHASE_ARMED;
            cross(0.5f);
            ASSERT_EQ(Chase[0].status, CHASE_RUNNING);
            LivesLost = r.lost;
            place_player(r.lead);
            UpdateChases();
            EXPECT_NEAR(Chase[0].time, tick * r.speed, 1e-6f);
        }
    }
}

TEST_F(Chases, TheChaseEndsAtItsDurationAndTheChasersAtTheirPathsEnds)
{
    trigger(0, 0.5f);
    path(0, 0, 0.0f, 10.0f);
    table.push_back(record(0, -1, 99, {43}, 0.5f));
    init();
    cross(0.5f);
    place_player(1.0f);
    player->obj.oldpos = player->obj.pos = {3.0f, 0.0f, 1.0f}; // beside the path: never touched
    int ticks = 0;
    // The limit stops the loop if the chase fails to end. At normal speed 0.5 s takes 25 ticks of
    // 0.02 s, and at the top speed of 10 / 3 about 8, so 100 is well clear of both.
    while (Chase[0].status == CHASE_RUNNING && ticks < 100) {
        UpdateChases();
        ticks++;
    }
    ASSERT_EQ(Chase[0].status, CHASE_FINISHED);
    EXPECT_GT(ticks, 5) << "half a second at up to 10/3 times normal speed";
    EXPECT_EQ(Chase[0].time, 0.5f) << "the clock stops at the duration";
    EXPECT_EQ(ChaseActive(), -1);
    float z = Chase[0].pos[0].z;
    // The path is 10 units long, so the chaser has come close to its end by the time the clock
    // runs out.
    EXPECT_GT(z, 9.0f);
    UpdateChases();
    EXPECT_EQ(Chase[0].pos[0].z, z) << "a finished chase's chasers stand still";
    EXPECT_EQ(Chase[0].time, 0.5f);
}

TEST_F(Chases, AChaseWithoutALengthEndsAtOnce)
{
    // Dividing the clock by a zero duration would give NaN, and a negative one would turn the
    // share of the path round. The chase has to finish in its first tick with the chaser still at
    // its path's first point.
    for (float duration : {0.0f, -3.0f}) {
        SCOPED_TRACE(duration);
        scene = scene_s{};
        table.clear();
        trigger(0, 0.5f);
        path(0, 0, 0.0f, 10.0f);
        table.push_back(record(0, -1, 99, {43}, duration));
        init();
        cross(0.5f);
        place_player(5.0f);
        UpdateChases();
        EXPECT_EQ(Chase[0].status, CHASE_FINISHED);
        EXPECT_FALSE(std::isnan(Chase[0].pos[0].z));
        EXPECT_EQ(Chase[0].pos[0].z, 0.0f);
    }
}

TEST_F(Chases, OnLevel17TheClockStandsStillWhileAChaserIsAheadOfThePlayer)
{
    // The player is on segment 4, so segment 3 is behind him and 5 is ahead. The level 5 row shows
    // that the stand-still belongs to level 17, while the catch by rail order happens on both
    // levels.
    const struct {
        const char *what;
        int level;
        int chaser_segment;
        bool runs;
        bool caught;
    } rows[] = {
        {"level 17, chaser behind", 17, 3, true, false},
        {"level 17, chaser ahead", 17, 5, false, true},
        {"level 5, chaser ahead", 5, 5, true, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Level = r.level;
        tick_on_rails({r.chaser_segment});
        EXPECT_EQ(Chase[0].time > 0.0f, r.runs);
        EXPECT_EQ(calls("KillGameObject"), r.caught ? 1 : 0) << "a chaser past the player on the rails catches him";
    }
    // It points at a member of this fixture, so it must be cleared before the fixture goes away.
    best_cRPos = nullptr;
}

// ---------------------------------------------------------------- catching

TEST_F(Chases, AHeroWhoStopsIsCaught)
{
    // The chaser's radius is 0.5 and its box 1 unit wide; the hero's radius
    // is 0.3. Cylinders touch when the sum of the squared radii reaches the
    // squared distance (0.58 apart), a box when the hero's circle meets it.
    const struct {
        const char *what;
        uint8_t boxes;
        float x; // of the hero beside the path
        bool caught;
        float reach; // the greatest gap at which he is caught
    } rows[] = {
        {"cylinders", 0, 0.0f, true, 0.59f},
        {"cylinders, beside the path", 0, 0.7f, false, 0.0f},
        {"a box", 1, 0.0f, true, 0.81f},
        {"a box, beside the path", 1, 0.7f, true, 0.73f}, // past the box's corner
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene = scene_s{};
        table.clear();
        trigger(0, 0.5f);
        path(0, 0, 0.0f, 20.0f);
        table.push_back(record(0, -1, 99, {43}, 10.0f, r.boxes));
        init();
        // The row before may have left the hero dead, and the loop below would then not run at
        // all.
        om_test::player_on_foot();
        cross(0.5f);
        player->obj.oldpos = player->obj.pos = {r.x, 0.0f, 5.0f};
        world_calls.clear();
        int tick = 0;
        while (!player->obj.dead && Chase[0].status == CHASE_RUNNING && tick < 1000) {
            UpdateChases();
            tick++;
        }
        ASSERT_EQ(calls("KillGameObject"), r.caught ? 1 : 0);
        EXPECT_EQ(calls("GetLights 0"), 0) << "a chaser's lights come from a limited search";
        // One chaser in a running chase gives one light search per tick, so the count equals the
        // ticks taken.
        EXPECT_EQ(calls("GetLights 1"), tick);
        if (!r.caught)
            continue;
        float gap = 5.0f - Chase[0].pos[0].z;
        EXPECT_GT(gap, 0.0f);
        EXPECT_LE(gap, r.reach);
        // The path is 20 units in 10 s, so close to the hero the chaser moves 2 * 0.02 = 0.04 a
        // tick. A margin of 0.1 allows for that step but not for a catch that comes several ticks
        // late.
        EXPECT_GT(gap, r.reach - 0.1f) << "caught at the first touch";
        UpdateChases();
        EXPECT_EQ(calls("KillGameObject"), 1) << "a dying hero is not caught again";
    }
}

// The catch takes the hero's mask unless the level keeps masks out of
// it, and leaves him no protection time (losing a mask would give some).
TEST_F(Chases, ACatchTakesTheMaskAndTheProtection)
{
    const struct {
        const char *what;
        int level;
        uint32_t flags;
        int masks, masks_after;
        bool sound;
    } rows[] = {
        {"no mask", 5, 0, 0, 0, false},
        {"two masks", 5, 0, 2, 0, false},
        {"a level that keeps the mask", 5, 0x400, 2, 2, false},
        {"level 17", 17, 0, 1, 0, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Level = r.level;
        row.flags = r.flags;
        scene = scene_s{};
        table.clear();
        trigger(0, 0.5f);
        path(0, 0, 0.0f, 20.0f);
        table.push_back(record(0, -1, 99, {43}, 10.0f));
        init();
        om_test::player_on_foot();
        // The mask lives only for this pass of the loop, so the player's pointer to it is cleared
        // again at the bottom.
        MaskInfo mask{};
        mask.count = (int16_t)r.masks;
        player->obj.mask = &mask;
        cross(0.5f);
        player->obj.oldpos = player->obj.pos = {0.0f, 0.0f, 3.0f};
        // Set after the crossing, so the zero checked below comes from the catch and not from the
        // start of the chase.
        player->obj.safetime = 40;
        world_calls.clear();
        for (int tick = 0; !player->obj.dead && tick < 1000; tick++)
            UpdateChases();
        ASSERT_EQ(calls("KillGameObject"), 1);
        EXPECT_EQ(mask.count, r.masks_after);
        EXPECT_EQ(player->obj.safetime, 0);
        // Compares the whole log entry, so another sound number that merely begins with 203 is not
        // counted.
        EXPECT_EQ(std::count(world_calls.begin(), world_calls.end(), "GameSfx 203"), r.sound ? 1 : 0);
        player->obj.mask = nullptr;
    }
    row.flags = 0;
}

// Only the chaser furthest behind on the rails catches the hero from
// behind: one chaser ahead of him on the rails (but far from him on the
// ground) and one behind leave him alive.
TEST_F(Chases, TheRearChaserDecidesTheCatchFromBehind)
{
    // The player is on segment 4 and the lowest chaser segment decides: {6, 3} has 3, behind him,
    // so he lives; {5, 6} has 5, so he is caught. The mixed pair is tried both ways round to show
    // that the order of the slots does not matter.
    const struct {
        const char *what;
        int segments[2];
        bool caught;
    } rows[] = {
        {"both behind", {2, 3}, false},
        {"one ahead, one behind", {6, 3}, false},
        {"one behind, one ahead", {3, 6}, false},
        {"both ahead", {5, 6}, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        tick_on_rails({r.segments[0], r.segments[1]});
        EXPECT_EQ(calls("KillGameObject"), r.caught ? 1 : 0);
    }
    best_cRPos = nullptr;
}

// Level 8's chasers drop toward their path by a share of the gap each tick
// but rise to it at once; elsewhere they keep to it.
TEST_F(Chases, Level8sChasersSettleOntoTheirPath)
{
    // The share is 0.12 at 50 Hz and 0.1 at 60 Hz, so that 0.12 * 50 and 0.1 * 60 both come to 6 a
    // second. From 10 above the path one tick leads to 8.8 or 9.0; from 10 below it leads straight
    // to 0.
    const struct {
        const char *what;
        int level, hz;
        float from, to;
    } rows[] = {
        {"level 8, above", 8, 50, 10.0f, 10.0f - 10.0f * 0.12f},
        {"level 8, above, 60 Hz", 8, 60, 10.0f, 10.0f - 10.0f * 0.1f},
        {"level 8, below", 8, 50, -10.0f, 0.0f},
        {"level 5, above", 5, 50, 10.0f, 0.0f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Level = r.level;
        om_hz = r.hz;
        scene = scene_s{};
        table.clear();
        trigger(0, 0.5f);
        // The path runs at x = 20, well away from the hero, so a catch does not interfere with the
        // height being checked.
        path(0, 0, 0.0f, 100.0f, 20.0f);
        table.push_back(record(0, -1, 99, {43}, 20.0f));
        init();
        cross(0.5f);
        // Set after the crossing, because starting the chase puts the chaser on its path.
        Chase[0].pos[0].y = r.from;
        place_player(50.0f);
        UpdateChases();
        EXPECT_NEAR(Chase[0].pos[0].y, r.to, 1e-4f);
    }
}

// The level-17 runner picks its own animation from the chase and the hero.
TEST_F(Chases, TheRunnersAnimationFollowsTheChase)
{
    CRemap[66] = 0;
    // Character 66 takes the radius and box of 43, so the same catch arithmetic has real sizes to
    // work with.
    CData[66] = CData[43];
    // A finished chase decides first: the hero is dying in the sixth row, yet the action is 51 and
    // not 117. In a running chase a dying hero overrides the marker, which is why misc 1 gives 117
    // there and 64 when he is alive.
    const struct {
        const char *what;
        int character, index, status, misc;
        bool dying;
        int action;
    } rows[] = {
        {"another character", 43, 0, CHASE_RUNNING, 1, true, 58},
        {"running", 66, 0, CHASE_RUNNING, 0, false, 58},
        {"past its first marker", 66, 0, CHASE_RUNNING, 1, false, 64},
        {"past its second marker", 66, 0, CHASE_RUNNING, 2, false, 58},
        {"the hero dying", 66, 0, CHASE_RUNNING, 1, true, 117},
        {"finished", 66, 0, CHASE_FINISHED, 0, true, 51},
        {"the third chase finished", 66, 2, CHASE_FINISHED, 0, false, 117},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        memset(Chase, 0, sizeof Chase);
        chase_s &c = Chase[r.index];
        c.index = (int8_t)r.index;
        // Must be set after the memset: a prev of 0 would name Chase[0], and a chase holds still
        // while its prev is running.
        c.prev = -1;
        c.status = (uint8_t)r.status;
        c.duration = 10.0f;
        c.time = r.status == CHASE_FINISHED ? 10.0f : 0.0f;
        c.exists[0] = 1;
        c.character[0] = (int16_t)r.character;
        c.action[0] = 58;
        c.misc[0] = (uint8_t)r.misc;
        c.spl_CHASER[0] = nullptr;
        om_test::player_on_foot();
        place_player(50.0f);
        player->obj.dead = r.dying ? 1 : 0;
        // A finished chase no longer moves its chasers, so its rows leave the path null; a running
        // one needs a spline to follow.
        if (r.status == CHASE_RUNNING) {
            scene = scene_s{};
            path(r.index, 0, 0.0f, 100.0f, 20.0f);
            scene.build();
            c.spl_CHASER[0] = &scene.splines[0];
        }
        UpdateChase(&c, &player->obj);
        EXPECT_EQ(c.anim[0].newaction, r.action);
    }
}

TEST_F(Chases, CrossingAnEventLineStartsItsObjectsAndAMarkerIsRemembered)
{
    trigger(0, 0.5f);
    path(0, 0, 0.0f, 10.0f);
    // The event line lies at z = 2 and the marker at z = 3, so the two loops below stop first
    // between them and then past both.
    scene.line("chase_00_00_trigger_event_00_gatexrock", {{-5.0f, 0.0f, 2.0f}, {5.0f, 0.0f, 2.0f}});
    scene.line("chase_00_00_trigger_misc_02", {{-5.0f, 0.0f, 3.0f}, {5.0f, 0.0f, 3.0f}});
    scene.objects = {"gate", "rock"};
    table.push_back(record(0, -1, 99, {43}, 5.0f));
    init();
    cross(0.5f);
    place_player(9.9f);
    best_cRPos = nullptr;
    while (Chase[0].pos[0].z < 2.0f && Chase[0].status == CHASE_RUNNING) {
        // Checked before each tick, so an animation that starts before its line is reached is
        // caught at once.
        EXPECT_EQ(scene.anim("gate")->flags & KAINSTANIM_PLAY, 0);
        UpdateChases();
    }
    EXPECT_EQ(scene.anim("gate")->flags & KAINSTANIM_PLAY, KAINSTANIM_PLAY);
    EXPECT_EQ(scene.anim("rock")->flags & KAINSTANIM_PLAY, KAINSTANIM_PLAY);
    EXPECT_EQ(Chase[0].misc[0], 0);
    while (Chase[0].pos[0].z < 3.0f && Chase[0].status == CHASE_RUNNING)
        UpdateChases();
    // The stored value is the marker's number plus one: marker 2 gives 3, which leaves 0 to mean
    // that no marker has been passed.
    EXPECT_EQ(Chase[0].misc[0], 3);
}

// ---------------------------------------------------------------- drawing, reset, running chase

TEST_F(Chases, WhichChasesAreDrawn)
{
    scene.objects = {"boulder"};
    scene.build();
    ObjTab[0].obj = {&scene.scn, &scene.specials[0]};
    // The chase under test is Chase[1], so prev 0 and next 2 are its neighbours. A next of 99
    // marks the last of a series, which stays in view once finished, while a next of -1 makes it
    // vanish.
    const struct {
        const char *what;
        int status, prev, prev_status, next, next_status;
        bool drawn;
    } rows[] = {
        {"running alone", CHASE_RUNNING, -1, 0, 99, 0, true},
        {"running after a finished chase", CHASE_RUNNING, 0, CHASE_FINISHED, 99, 0, true},
        {"running while its prev still runs", CHASE_RUNNING, 0, CHASE_RUNNING, 99, 0, false},
        {"armed", CHASE_ARMED, -1, 0, 99, 0, false},
        {"finished, the last of its series", CHASE_FINISHED, -1, 0, 99, 0, true},
        {"finished, its next not begun", CHASE_FINISHED, -1, 0, 2, CHASE_ARMED, true},
        {"finished, its next running", CHASE_FINISHED, -1, 0, 2, CHASE_RUNNING, false},
        {"finished without a next", CHASE_FINISHED, -1, 0, -1, 0, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        memset(Chase, 0, sizeof Chase);
        chase_s &c = Chase[1];
        c.exists[0] = 1;
        c.character[0] = -1;
        c.obj[0] = ObjTab[0].obj;
        c.pos[0] = {1.0f, 2.0f, 3.0f};
        c.status = (uint8_t)r.status;
        c.prev = (int8_t)r.prev;
        c.next = (int8_t)r.next;
        Chase[0].status = (uint8_t)r.prev_status;
        Chase[2].status = (uint8_t)r.next_status;
        // Cleared before drawing, so the height 2.0 in m[13] can only have come from this row's
        // chaser position.
        scene.instances[0].mtx = kamtx_s{};
        DrawChases(1);
        EXPECT_EQ(scene.instances[0].mtx.m[13] == 2.0f, r.drawn) << "the object follows a drawn chaser";
    }
    // A running chase waiting for its prev keeps running, its clock still.
    memset(Chase, 0, sizeof Chase);
    Chase[0].status = CHASE_RUNNING;
    Chase[0].duration = 10.0f;
    Chase[1].status = CHASE_RUNNING;
    Chase[1].prev = 0;
    Chase[1].duration = 10.0f;
    Chase[1].index = 1;
    // Called for this one chase instead of through UpdateChases(), so chase 0 is still running
    // when chase 1 looks at it.
    UpdateChase(&Chase[1], &player->obj);
    EXPECT_EQ(Chase[1].status, CHASE_RUNNING);
    EXPECT_EQ(Chase[1].time, 0.0f);
}

// An object chaser's model faces back along its heading: a heading of 0
// turns it half round, a half turn brings it back square.
TEST_F(Chases, AnObjectChaserIsTurnedHalfRoundFromItsHeading)
{
    scene.objects = {"boulder"};
    scene.build();
    ObjTab[0].obj = {&scene.scn, &scene.specials[0]};
    // Headings are 16-bit with 65536 to a full turn. Heading 0 plus the half turn of 32768 gives a
    // cosine of -1 on the diagonal; 32768 plus 32768 wraps round to 0 and gives 1.
    const struct {
        uint16_t yrot;
        float diagonal; // m[0] and m[10]
    } rows[] = {{0, -1.0f}, {32768, 1.0f}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.yrot);
        memset(Chase, 0, sizeof Chase);
        chase_s &c = Chase[0];
        c.exists[0] = 1;
        c.character[0] = -1;
        c.obj[0] = ObjTab[0].obj;
        c.pos[0] = {1.0f, 2.0f, 3.0f};
        c.yrot[0] = r.yrot;
        c.status = CHASE_RUNNING;
        c.prev = -1;
        c.next = 99;
        DrawChases(1);
        const kamtx_s &m = scene.instances[0].mtx;
        EXPECT_NEAR(m.m[0], r.diagonal, 1e-3f);
        EXPECT_NEAR(m.m[10], r.diagonal, 1e-3f);
        // The turn is about the vertical axis, so this term stays 1 for any heading.
        EXPECT_NEAR(m.m[5], 1.0f, 1e-3f);
        EXPECT_EQ(m.m[12], 1.0f);
        EXPECT_EQ(m.m[14], 3.0f);
    }
}

TEST_F(Chases, ADeathBeforeTheCheckpointRearmsTheChase)
{
    Rail[0].type = 0;
    // The trigger is at segment 5.5 of rail 0. A checkpoint at segment 2 puts the hero back in
    // front of it, so the chase must be ready again; from segment 8 he will not meet it, so it
    // stays finished.
    const struct {
        const char *what;
        int cp_rail, cp_segment;
        int status;
    } rows[] = {
        {"no checkpoint", -1, -1, CHASE_ARMED},
        {"a checkpoint before the trigger", 0, 2, CHASE_ARMED},
        {"a checkpoint past the trigger", 0, 8, CHASE_FINISHED},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        memset(Chase, 0, sizeof Chase);
        scene = scene_s{};
        scene.objects = {"boulder", "gate"};
        scene.build();
        chase_s &c = Chase[0];
        c.status = CHASE_FINISHED;
        c.iRAIL = 0;
        c.iALONG = 5;
        c.fALONG = 0.5f;
        c.exists[0] = 1;
        c.character[0] = -1;
        c.obj[0] = {&scene.scn, &scene.specials[0]};
        // The chaser's object and the event's object have separate animations, so the checks below
        // show that the reset reaches both.
        c.event[0].obj[0] = {&scene.scn, &scene.specials[1]};
        c.misc[0] = 2;
        scene.anims[0].flags = scene.anims[1].flags = KAINSTANIM_PLAY;
        cp_iRAIL = r.cp_rail;
        cp_iALONG = r.cp_segment;
        cp_fALONG = 0.0f;
        ResetChases();
        EXPECT_EQ(c.status, r.status);
        bool reset = r.status == CHASE_ARMED;
        EXPECT_EQ(scene.anims[0].flags & KAINSTANIM_PLAY, reset ? 0 : KAINSTANIM_PLAY);
        EXPECT_EQ(scene.anims[1].flags & KAINSTANIM_PLAY, reset ? 0 : KAINSTANIM_PLAY);
        EXPECT_EQ(c.misc[0], reset ? 0 : 2);
    }
    cp_iRAIL = cp_iALONG = -1;
    memset(Chase, 0, sizeof Chase);
    // A reset must not arm an empty entry, which has no trigger line or paths to run on.
    ResetChases();
    EXPECT_EQ(Chase[0].status, CHASE_NONE) << "a chase never set up stays off";
}

TEST_F(Chases, Level31sDoorsFollowThePlayerAlongRailTwo)
{
    // Two sets with two positions each: set A is doors 1 to 4, then 25 to 28; set B is doors 5 to
    // 8, then 29 to 32.
    for (int n : {1, 2, 3, 4, 25, 26, 27, 28, 5, 6, 7, 8, 29, 30, 31, 32})
        scene.objects.push_back("door" + std::to_string(n));
    scene.objects.erase(std::find(scene.objects.begin(), scene.objects.end(), "door30")); // a door missing
    world_scene[0] = scene.build();
    // All doors start switched on, so the first row, which expects them off, shows that the update
    // does the switching.
    for (kainstance_s &inst : scene.instances)
        inst.flags.bits = KAINST_ENABLED;
    Rail[2].type = 0;
    Rail[3].type = 1;
    // Looks a door up by name, because erasing door30 shifts the places of those after it. The
    // instances are in the same order as the object names. A name that is not in the scene reads
    // as off.
    auto on = [&](const char *name) {
        for (size_t i = 0; i < scene.objects.size(); i++)
            if (scene.objects[i] == name)
                return (scene.instances[i].flags.bits & KAINST_ENABLED) != 0;
        return false;
    };
    const struct {
        const char *what;
        int rail, segment;
        float fraction;
        bool a_first, a_second, b_first, b_second;
    } rows[] = {
        {"before set A", 2, 10, 0.5f, false, false, false, false},
        {"between set A's positions", 2, 20, 0.6f, true, false, false, false},
        {"past set A, before set B", 2, 40, 0.0f, false, true, false, false},
        {"between set B's positions", 2, 60, 0.0f, false, true, true, false},
        {"past both", 2, 70, 0.0f, false, true, false, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        RailPosition plr{};
        plr.iRAIL = (int8_t)r.rail;
        plr.iALONG = (int16_t)r.segment;
        plr.fALONG = r.fraction;
        best_cRPos = &plr;
        UpdateBrackloeDoors();
        EXPECT_EQ(on("door1"), r.a_first);
        EXPECT_EQ(on("door4"), r.a_first);
        EXPECT_EQ(on("door25"), r.a_second);
        EXPECT_EQ(on("door28"), r.a_second);
        EXPECT_EQ(on("door5"), r.b_first);
        // Doors 29 and 32 are on either side of the absent door30, so the update must skip the gap
        // and carry on with the rest of the set.
        EXPECT_EQ(on("door29"), r.b_second);
        EXPECT_EQ(on("door32"), r.b_second);
    }
    // Off the main route the doors stay as they are.
    RailPosition bonus{};
    // Rail 3 has type 1, so it is not a main route. The last row left the second positions on, and
    // an update from this rail must not change them.
    bonus.iRAIL = 3;
    best_cRPos = &bonus;
    UpdateBrackloeDoors();
    EXPECT_TRUE(on("door25") && on("door32"));
    // Having no rail position also leaves the doors alone. This ends the use of a local variable's
    // address as well.
    best_cRPos = nullptr;
    UpdateBrackloeDoors();
    EXPECT_TRUE(on("door25") && on("door32"));
}

TEST_F(Chases, TheLowestRunningChaseIsReported)
{
    // Here 2 stands for a running chase. In {3, 2, 2} the search passes over the finished chase 0
    // and reports 1 although chase 2 runs too; with none running the answer is -1.
    const struct {
        int status[3];
        int active;
    } rows[] = {
        {{0, 0, 0}, -1}, {{3, 1, 3}, -1}, {{2, 2, 2}, 0}, {{3, 2, 2}, 1}, {{1, 3, 2}, 2},
    };
    for (const auto &r : rows) {
        for (int i = 0; i < 3; i++)
            Chase[i].status = (uint8_t)r.status[i];
        EXPECT_EQ(ChaseActive(), r.active) << r.status[0] << r.status[1] << r.status[2];
    }
}

} // namespace
