// The lines and rings the player passes: the gates and the trigger lines
// against shapely's answer of which side a move crossed and where, the gate
// count's cap, the bonus gem of the last gate, the rings taken in order, and
// the trigger lines read from the scene's spline names.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/chase.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/spline.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/support/om_test_python.h"
#include "tests/game/main/world_fakes.h"

namespace {

constexpr int GATE_ROW = 28, RING_ROW = 64;

int count(const std::string &c) { return (int)std::count(world_calls.begin(), world_calls.end(), c); }

// A scene spline of its own points.
struct spline_s {
    std::vector<kavec_s> pts;
    std::string name;
    kagspline_s spl{};
    spline_s(std::string n, std::vector<kavec_s> p) : pts(std::move(p)), name(std::move(n)) { bind(); }
    spline_s(const spline_s &o) : pts(o.pts), name(o.name) { bind(); }
    void bind()
    {
        spl.len = (int16_t)pts.size();
        spl.ptsize = (int16_t)sizeof(kavec_s);
        spl.name = (char *)name.c_str();
        spl.pts = (char *)pts.data();
    }
};

// The player on no rail, moved from one place to the next in a tick.
struct lines_s {
    ldata_s row{};
    lines_s()
    {
        static bool trig;
        if (!trig) {
            KaTrigInit();
            trig = true;
        }
        world_calls.clear();
        world_hook = [](const char *, int, int) {};
        LDATA = &row;
        Level = 1;
        TimeTrial = 0;
        nRAILS = 0;
        best_cRPos = nullptr;
        GameTimer = gtimer_s{};
        om_hz = 50;
        *player = creature_s{};
        obj_s *p = &player->obj;
        ResetGameObject(p);
        p->flags = OBJ_PLAYER | OBJ_CHARACTER;
        p->objbot = 0.0f;
        p->objtop = 1.0f;
        for (spltab_s &r : SplTab)
            r.spl = nullptr;
        GATECOUNT = plr_gates = 0;
        gate_bits = 0;
        RINGCOUNT = i_ring = 0;
        plr_items = 0;
        memset(PlrEvent, 0, sizeof PlrEvent);
    }
    ~lines_s()
    {
        for (spltab_s &r : SplTab)
            r.spl = nullptr;
        LDATA = nullptr;
        memset(PlrEvent, 0, sizeof PlrEvent);
    }
    obj_s *move(kavec_s from, kavec_s to)
    {
        obj_s *p = &player->obj;
        p->oldpos = from;
        p->pos = to;
        NewTopBot(p);
        p->oldbot = from.y + p->objbot;
        p->oldtop = from.y + p->objtop;
        return p;
    }
};

struct crossing_s {
    kavec_s e, g, from, to;
    std::string region;
};

std::vector<crossing_s> crossings(void)
{
    std::vector<crossing_s> out;
    std::istringstream in(om_test::python_oracle("tests/game/game_obj/crossing_oracle.py"));
    std::string tag;
    while (in >> tag) {
        crossing_s c{};
        in >> c.e.x >> c.e.z >> c.g.x >> c.g.z >> c.from.x >> c.from.z >> c.to.x >> c.to.z >> c.region;
        out.push_back(c);
    }
    return out;
}

// Reads the trigger lines of a scene of these splines and objects; the
// events point into the returned spline table.
std::vector<kagspline_s> init_events(const std::vector<spline_s> &splines, kaspecial_s *specials, int count)
{
    std::vector<kagspline_s> table;
    for (const spline_s &s : splines)
        table.push_back(s.spl);
    kagscn_s scene{};
    scene.numsplines = (int32_t)table.size();
    scene.splines = table.data();
    scene.numspecials = count;
    scene.specials = specials;
    kagscn_s *saved = world_scene[0];
    world_scene[0] = &scene;
    InitPlayerEvents();
    world_scene[0] = saved;
    return table;
}

} // namespace

TEST(Lines, AGateCountsAMoveBetweenItsPostsFromTheFrontOnly)
{
    std::vector<crossing_s> cases = crossings();
    ASSERT_FALSE(cases.empty()) << "tests/game/game_obj/crossing_oracle.py failed (python3-shapely missing?)";
    int between = 0, beyond = 0;
    for (const crossing_s &c : cases) {
        lines_s w;
        spline_s gate("gate", {c.e, c.g});
        SplTab[GATE_ROW].spl = &gate.spl;
        ResetGates();
        ASSERT_EQ(GATECOUNT, 1);
        CheckGates(w.move(c.from, c.to));
        const bool counted = c.region == "between", beside = c.region == "beyond";
        EXPECT_EQ(plr_gates, counted ? 1 : 0) << c.region << " gate " << c.e.x << "," << c.e.z << " - " << c.g.x
                                              << "," << c.g.z << " move " << c.from.x << "," << c.from.z << " -> "
                                              << c.to.x << "," << c.to.z;
        EXPECT_EQ(count("GameSfx 54"), counted ? 1 : 0);
        EXPECT_EQ(count("GameSfx 60"), beside ? 1 : 0);
        EXPECT_EQ(player->rumble.buzz != 0, counted || beside);
        // Once passed, the gate stays passed: the same move again is silent.
        world_calls.clear();
        CheckGates(&player->obj);
        EXPECT_EQ(plr_gates, counted ? 1 : 0);
        EXPECT_EQ(count("GameSfx 54"), 0);
        between += counted;
        beyond += beside;
    }
    EXPECT_GT(between, 20);
    EXPECT_GT(beyond, 20);
}

TEST(Lines, ATriggerLineFiresOnceCrossedBetweenItsEnds)
{
    std::vector<crossing_s> cases = crossings();
    ASSERT_FALSE(cases.empty());
    for (const crossing_s &c : cases) {
        lines_s w;
        spline_s line("player_trigger_00_lid", {c.e, c.g});
        kainstanim_s anim{};
        kainstance_s inst{};
        inst.anim = &anim;
        kaspecial_s lid{};
        lid.instance = &inst;
        PlrEvent[0].spline = &line.spl;
        PlrEvent[0].special[0] = {nullptr, &lid};
        CheckPlayerEvents(w.move(c.from, c.to));
        const bool fired = c.region == "between";
        EXPECT_EQ(PlrEvent[0].done, fired ? 1 : 0) << c.region;
        EXPECT_EQ((anim.flags & KAINSTANIM_PLAY) != 0, fired);
        EXPECT_EQ(count("GameSfx 59"), fired ? 1 : 0);
    }
}

TEST(Lines, TheGateSplineGivesAtMostSixtyFourGates)
{
    struct row_s {
        int points, gates;
    } rows[] = {{130, 64}, {128, 64}, {127, 63}, {2, 1}, {0, 0}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.points);
        lines_s w;
        std::vector<kavec_s> pts;
        for (int i = 0; i < r.points; i++)
            pts.push_back({(float)(i / 2) * 3.0f + (i % 2 ? 1.0f : 0.0f), 0.0f, 0.0f});
        spline_s gate("gate", pts);
        SplTab[GATE_ROW].spl = &gate.spl;
        ResetGates();
        EXPECT_EQ(GATECOUNT, r.gates);
        if (r.points != 130)
            continue;
        // The last pair of points is no gate: crossing it counts nothing.
        CheckGates(w.move({192.5f, 0.0f, -1.0f}, {192.5f, 0.0f, 1.0f}));
        EXPECT_EQ(plr_gates, 0);
        EXPECT_EQ(count("GameSfx 54"), 0);
        // Gate 63 is the last one that counts.
        CheckGates(w.move({189.5f, 0.0f, -1.0f}, {189.5f, 0.0f, 1.0f}));
        EXPECT_EQ(plr_gates, 1);
        EXPECT_EQ(gate_bits, (uint64_t)1 << 63);
    }
}

TEST(Lines, TheLastGateOfTheSlopeGivesItsBonusGemOnce)
{
    struct row_s {
        const char *what;
        int level, owned, time_trial;
        bool gem;
    } rows[] = {
        {"the slope level", 5, 0, 0, true},
        {"the gem already owned", 5, LEVEL_BONUSGEM, 0, false},
        {"another level", 6, 0, 0, false},
        {"in a time trial nothing counts", 5, 0, 1, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        lines_s w;
        Level = r.level;
        TimeTrial = r.time_trial;
        Game.level[5].flags = (uint16_t)r.owned;
        // Two gates at x 0..1 and x 3..4 whose front is -z: the move from -z
        // to +z passes between both sets of posts.
        spline_s gate("gate", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}});
        SplTab[GATE_ROW].spl = &gate.spl;
        ResetGates();
        CheckGates(w.move({0.5f, 0, -1}, {0.5f, 0, 1}));
        EXPECT_EQ(plr_items & 4, 0) << "one gate of two";
        CheckGates(w.move({3.5f, 0, -1}, {3.5f, 0, 1}));
        EXPECT_EQ((plr_items & 4) != 0, r.gem);
        EXPECT_EQ(plr_gates, r.time_trial ? 0 : 2);
        Game.level[5].flags = 0;
        TimeTrial = 0;
    }
}

TEST(Lines, RingsCountOnlyInTheirOrder)
{
    lines_s w;
    Level = 29;
    kaspecial_s model{};
    ObjTab[103].obj.special = ObjTab[104].obj.special = &model;
    // Three rings of radius 1 facing +z along the z axis, 5 units apart.
    spline_s rings("rings", {{0, 0.5f, 0}, {0, 0.5f, 1}, {0, 0.5f, 5}, {0, 0.5f, 6}, {0, 0.5f, 10}, {0, 0.5f, 11}});
    SplTab[RING_ROW].spl = &rings.spl;
    ResetRings();
    ASSERT_EQ(RINGCOUNT, 3);
    EXPECT_EQ(i_ring, 0);
    EXPECT_EQ(ring_pos.z, 0.0f);
    // Through the middle ring first: a miss, and the order holds.
    CheckRings(w.move({0, 0, 4.9f}, {0, 0, 5.1f}), &i_ring);
    EXPECT_EQ(i_ring, 0);
    EXPECT_EQ(count("GameSfx 79"), 1);
    EXPECT_EQ(count("GameSfx 30"), 0);
    // Past the first ring outside its rim: nothing.
    CheckRings(w.move({1.5f, 0, -0.1f}, {1.5f, 0, 0.1f}), &i_ring);
    EXPECT_EQ(i_ring, 0);
    // Through the first: it counts and the arrow aims at the next.
    CheckRings(w.move({0, 0, -0.1f}, {0, 0, 0.1f}), &i_ring);
    EXPECT_EQ(i_ring, 1);
    EXPECT_EQ(count("GameSfx 30"), 1);
    EXPECT_EQ(ring_pos.z, 5.0f);
    // Either way through counts; then the middle ring is the right one.
    CheckRings(w.move({0, 0, 5.1f}, {0, 0, 4.9f}), &i_ring);
    EXPECT_EQ(i_ring, 2);
    EXPECT_EQ(ring_pos.z, 10.0f);
    ObjTab[103].obj.special = ObjTab[104].obj.special = nullptr;
}

TEST(Lines, TriggerLinesComeFromTheSceneSplineNames)
{
    lines_s w;
    kainstanim_s anims[3] = {};
    kainstance_s inst[3] = {};
    kaspecial_s sp[4] = {};
    const char *names[4] = {"lid", "door", "still", "wall"};
    for (int i = 0; i < 4; i++) {
        sp[i].name = (char *)names[i];
        if (i < 3) {
            inst[i].anim = i < 2 ? &anims[i] : nullptr;
            sp[i].instance = &inst[i];
        }
    }
    std::vector<spline_s> splines = {
        spline_s("player_trigger_00_lidxdoor", {{0, 0, 0}, {2, 0, 0}}),
        spline_s("player_trigger_01_wall", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}),
        spline_s("player_trigger_02_stillxnothere", {{5, 0, 0}, {7, 0, 0}}),
        spline_s("PLAYER_TRIGGER_03_WALL", {{10, 0, 0}, {12, 0, 0}}),
    };
    const std::vector<kagspline_s> table = init_events(splines, sp, 4);

    EXPECT_EQ(PlrEvent[0].spline, &table[0]);
    EXPECT_EQ(PlrEvent[0].special[0].special, &sp[0]);
    EXPECT_EQ(PlrEvent[0].special[1].special, &sp[1]);
    EXPECT_EQ(PlrEvent[0].special[2].special, nullptr);
    EXPECT_EQ(PlrEvent[0].centre.x, 1.0f);
    EXPECT_EQ(PlrEvent[1].spline, nullptr) << "three points make no trigger";
    EXPECT_EQ(PlrEvent[2].special[0].special, &sp[2]);
    EXPECT_EQ(PlrEvent[2].special[1].special, nullptr) << "a name not in the scene is left out";
    EXPECT_EQ(PlrEvent[3].spline, &table[3]) << "the prefix regardless of case";
    EXPECT_EQ(PlrEvent[3].special[0].special, &sp[3]);
    for (int i = 4; i < PLAYER_EVENTS; i++)
        EXPECT_EQ(PlrEvent[i].spline, nullptr);

    // Crossing the first line starts both animations with a shake.
    CheckPlayerEvents(w.move({1, 0, -1}, {1, 0, 1}));
    EXPECT_TRUE(PlrEvent[0].done);
    EXPECT_TRUE(anims[0].flags & KAINSTANIM_PLAY);
    EXPECT_TRUE(anims[1].flags & KAINSTANIM_PLAY);
    EXPECT_EQ(count("GameSfx 59"), 1);
    // Objects without an animation fire the event but shake nothing.
    world_calls.clear();
    CheckPlayerEvents(w.move({6, 0, -1}, {6, 0, 1}));
    EXPECT_TRUE(PlrEvent[2].done);
    EXPECT_EQ(count("GameSfx 59"), 0);
    // A restart with no checkpoint passed re-arms every event and rewinds
    // its objects.
    ResetPlayerEvents();
    EXPECT_FALSE(PlrEvent[0].done);
    EXPECT_FALSE(PlrEvent[2].done);
    EXPECT_FALSE(anims[0].flags & KAINSTANIM_PLAY);
    EXPECT_EQ(anims[1].time, 1.0f);
}

// A trigger name too long for the lookup's name copy is passed over with a
// warning; a later spline of the same number still binds.
TEST(Lines, ATriggerNameTooLongToCopyIsPassedOver)
{
    lines_s w;
    kaspecial_s lid{};
    lid.name = (char *)"lid";
    const std::string long_name = "player_trigger_04_" + std::string(SPLINE_NAME_MAX, 'a');
    std::vector<spline_s> splines = {
        spline_s(long_name, {{0, 0, 0}, {2, 0, 0}}),
        spline_s("player_trigger_04_lid", {{4, 0, 0}, {6, 0, 0}}),
    };
    const std::vector<kagspline_s> table = init_events(splines, &lid, 1);

    EXPECT_EQ(PlrEvent[4].spline, &table[1]);
    EXPECT_EQ(PlrEvent[4].special[0].special, &lid);
    EXPECT_EQ(PlrEvent[4].centre.x, 5.0f);
}

// A player straying more than 2.5 from the middle of his rail segment is
// pulled a little toward it while rings are laid out; nearer, he is left
// alone.
TEST(Lines, RingsPullAStrayingPlayerTowardHisRail)
{
    lines_s w;
    kaspecial_s model{};
    ObjTab[103].obj.special = ObjTab[104].obj.special = &model;
    spline_s rings("rings", {{0, 0.5f, 100}, {0, 0.5f, 101}});
    SplTab[RING_ROW].spl = &rings.spl;
    ResetRings();
    // A rail 4 wide along z: the middle of its first segment is (0, 0, 5).
    spline_s left("left", {{-2, 0, 0}, {-2, 0, 10}}), right("right", {{2, 0, 0}, {2, 0, 10}});
    const rail_s saved_rail = Rail[0];
    Rail[0] = rail_s{};
    Rail[0].pLEFT = &left.spl;
    Rail[0].pRIGHT = &right.spl;
    nRAILS = 1;
    RailPosition on{};
    on.iRAIL = 0;
    on.iALONG = 0;
    best_cRPos = &on;
    struct row_s {
        const char *what;
        float x;
        kavec_s mom; // the body centre is 0.5 above the rail
    } rows[] = {
        {"3 to the right: pulled back left", 3.0f, {-0.003f, -0.0005f, 0.0f}},
        {"3 to the left: pulled back right", -3.0f, {0.003f, -0.0005f, 0.0f}},
        {"2 to the side: left alone", 2.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        obj_s *p = w.move({r.x, 0, 5}, {r.x, 0, 5});
        p->mom = {0.0f, 0.0f, 0.0f};
        CheckRings(p, &i_ring);
        EXPECT_NEAR(p->mom.x, r.mom.x, 1e-6f);
        EXPECT_NEAR(p->mom.y, r.mom.y, 1e-6f);
        EXPECT_NEAR(p->mom.z, r.mom.z, 1e-6f);
    }
    Rail[0] = saved_rail;
    nRAILS = 0;
    best_cRPos = nullptr;
    ObjTab[103].obj.special = ObjTab[104].obj.special = nullptr;
}

// A trigger naming seventeen objects binds the first sixteen; the
// seventeenth does not spill into the rest of the slot.
TEST(Lines, ATriggerBindsAtMostSixteenObjects)
{
    lines_s w;
    static char names[17][2];
    kaspecial_s sp[17] = {};
    std::string list;
    for (int i = 0; i < 17; i++) {
        names[i][0] = (char)('a' + i);
        names[i][1] = 0;
        sp[i].name = names[i];
        list += (i ? "x" : "") + std::string(names[i]);
    }
    std::vector<spline_s> splines = {spline_s("player_trigger_05_" + list, {{4, 0, 0}, {6, 0, 0}})};
    const std::vector<kagspline_s> table = init_events(splines, sp, 17);

    ASSERT_EQ(PlrEvent[5].spline, &table[0]);
    for (int i = 0; i < PLAYER_EVENT_OBJECTS; i++)
        EXPECT_EQ(PlrEvent[5].special[i].special, &sp[i]) << i;
    EXPECT_EQ(PlrEvent[5].centre.x, 5.0f);
    EXPECT_EQ(PlrEvent[5].centre.z, 0.0f);
}
