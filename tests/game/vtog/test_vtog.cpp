// Vehicle toggles: zones found in a scene built here, the control state at
// a life start from the zones around the hero, crossings of trigger lines
// as a table of movements, and the vehicle drawn where it waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "game/vtog.h"
#include "gamelib/terrain.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_stubs.h"
#include "tests/game/main/drawn_model.h"
#include "tests/game/main/world_fakes.h"

namespace {

using lines = std::vector<std::string>;

// A spline of the given points.
struct spline_s {
    // The points and the name live here and spl points into them, so a spline_s must outlive the
    // zones that use it, and the spl of a copy still points into the original.
    std::vector<kavec_s> pts;
    std::string name;
    kagspline_s spl{};
    spline_s(std::string n, std::vector<kavec_s> p) : pts(std::move(p)), name(std::move(n))
    {
        spl.len = (int16_t)pts.size();
        spl.ptsize = (int16_t)sizeof(kavec_s);
        spl.pts = (char *)pts.data();
        spl.name = name.data();
    }
};

// A trigger line from P0 (-1, 0, 0) to P1 (1, 0, 0), the vehicle's place at
// (0, 0, 3): walking from z < 0 to z > 0 crosses it forwards. The reversed
// line is crossed forwards the other way.
const std::vector<kavec_s> LINE = {{-1, 0, 0}, {1, 0, 0}, {0, 0, 3}};
const std::vector<kavec_s> REVERSED = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 3}};
// While swimming the lines stand in the vertical plane: the same line in y.
const std::vector<kavec_s> UPRIGHT = {{0, 1, 0}, {0, -1, 0}, {0, 0, 3}};

void hook(const char *, int, int) {}

uint8_t &no_toggle(void) { return PlrState.notoggle; }

// Puts the globals that the toggle code reads into a known state: the level, the hero on foot, no
// scene, no zones and no toggle running. Make it before setting anything else in a row, since the
// constructor wipes what was set earlier.
struct vtog_fixture_s {
    ldata_s row{};
    // Read before the constructor body changes Level, so that the destructor can put the old level
    // back.
    int level = Level;
    vtog_fixture_s(int lvl = 5)
    {
        KaTrigInit();
        noterraininit();
        om_stub_set_continue(true);
        Level = lvl;
        row.player_type = 68;
        // LDATA points into this object, so the destructor has to clear it before the row goes
        // away.
        LDATA = &row;
        world_scene[0] = nullptr;
        memset(VTog, 0, sizeof VTog);
        *player = creature_s{};
        PlrState = plr_state_s{};
        player->obj.vehicle = 68;
        // A scale of 2 shows whether his height on the vehicle is worked out before or after the
        // reset of his moves sets the scale to 1: the bottom of -0.25 gives 0.25 after it and 0.5
        // before it.
        player->obj.scale = 2.0f;
        player->obj.objbot = -0.25f;
        player->obj.objtop = 0.75f;
        VEHICLECONTROL = 0;
        SKELETALTARKO = 0;
        vtog_time = vtog_duration = 0.0f;
        vtog_blend = 0;
        vtog_angle = 0;
        pVTog = nullptr;
        pos_START = nullptr;
        world_hook = hook;
        world_calls.clear();
    }
    ~vtog_fixture_s()
    {
        Level = level;
        world_scene[0] = nullptr;
        LDATA = nullptr;
        world_hook = [](const char *, int, int) {};
        *player = creature_s{};
        PlrState = plr_state_s{};
        memset(VTog, 0, sizeof VTog);
    }
    // Zone i with a trigger spline of the given points, on rail 0 at a segment.
    void zone(int i, const spline_s &s, bool out, int segment = 0)
    {
        VTog[i].pTRIGGER = (kagspline_s *)&s.spl;
        VTog[i].out = out;
        // The third point is the vehicle's place, so the spline needs at least three. The name is
        // not looked at: index, direction and segment come from the caller, without
        // InitVehicleToggles.
        VTog[i].pos = s.pts[2];
        VTog[i].rail = 0;
        VTog[i].segment = (int16_t)segment;
        VTog[i].fraction = 0.5f;
        // With 0x10000 as a full turn this is 22.5 degrees, which the drawing test finds again in
        // the matrix.
        VTog[i].railangle = 0x1000;
    }
};

// The calls, and last the camera's shake when a toggle shook it.
lines with_shake(lines calls)
{
    if (GameCam.judder == 0.3f)
        calls.push_back("camera shake 0.3");
    else if (GameCam.judder != 0.0f)
        calls.push_back("camera shake " + std::to_string(GameCam.judder));
    return calls;
}

lines without(const lines &all, const char *name)
{
    lines out;
    for (const std::string &l : all)
        if (l.compare(0, strlen(name), name) != 0)
            out.push_back(l);
    return out;
}

// ---------------------------------------------------------------- finding the zones

TEST(VehicleToggle, ZonesAreTheTriggerSplinesOfExactlyThreePoints)
{
    vtog_fixture_s f;
    // The number in a name picks the zone, its ending picks in or out, and case does not matter.
    // Triggers 02 and 03 have two and four points and leave their zones empty; no trigger is
    // numbered 04.
    std::vector<spline_s> splines = {
        {"vehicle_trigger_00_in", LINE},
        {"VEHICLE_TRIGGER_01_OUT", {{0, 0, 0}, {1, 0, 0}, {0, 0, 8}}},
        {"vehicle_trigger_02_in", {{0, 0, 0}, {1, 0, 0}}},
        {"vehicle_trigger_03_out", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        {"vehicle_cam_00", LINE},
        {"vehicle_look_01", LINE},
        {"vehicle_trigger_05_in", {{0, 0, 0}, {1, 0, 0}, {4, 5, 6}}},
    };
    // A main-route rail along z, 4 wide, whose cross line k lies at z = k - 0.5:
    // the zones' vehicles stand on its segments 3 and 8, the last one beside it.
    for (const char *side : {"weecam_left_00", "weecam_mid_00", "weecam_right_00"}) {
        std::vector<kavec_s> pts;
        float x = side[7] == 'l' ? -2.0f : side[7] == 'm' ? 0.0f : 2.0f;
        for (int k = 0; k <= 12; k++)
            pts.push_back({x, 0.0f, (float)k - 0.5f});
        splines.push_back({side, pts});
    }
    // The pointers are taken afresh from the finished list: its splines were copied out of the
    // initializer and may have moved in push_back, and neither updates the pointers inside spl.
    std::vector<kagspline_s> table;
    for (spline_s &s : splines) {
        kagspline_s k = s.spl;
        k.pts = (char *)s.pts.data();
        k.name = s.name.data();
        table.push_back(k);
    }
    kagscn_s scene{};
    scene.numsplines = (int32_t)table.size();
    scene.splines = table.data();
    world_scene[0] = &scene;
    // The rails have to come first, because the zones' segments are looked up on them.
    InitRails();
    InitVehicleToggles();

    struct row_s {
        bool used;
        int out;
        kavec_s pos;
        int segment;
        // The zones keep pointers into the scene's table: entry 4 is the camera spline numbered
        // 00, entry 5 the look spline numbered 01.
        kagspline_s *cam, *look;
    } want[VTOG_ZONES] = {
        {true, 0, {0, 0, 3}, 3, &table[4], nullptr},
        {true, 1, {0, 0, 8}, 8, nullptr, &table[5]},
        {false, 0, {}, 0, nullptr, nullptr},
        {false, 0, {}, 0, nullptr, nullptr},
        {false, 0, {}, 0, nullptr, nullptr},
        {true, 0, {4, 5, 6}, -1, nullptr, nullptr},
    };
    for (int i = 0; i < VTOG_ZONES; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(VTog[i].pTRIGGER != nullptr, want[i].used);
        if (!want[i].used)
            continue;
        EXPECT_EQ(VTog[i].out, want[i].out);
        EXPECT_EQ(VTog[i].pos.x, want[i].pos.x);
        EXPECT_EQ(VTog[i].pos.y, want[i].pos.y) << "no ground below: the spline's height";
        EXPECT_EQ(VTog[i].pos.z, want[i].pos.z);
        EXPECT_EQ(VTog[i].segment, want[i].segment);
        EXPECT_EQ(VTog[i].pCAM, want[i].cam);
        EXPECT_EQ(VTog[i].pLOOK, want[i].look);
    }

    // The zones found above are still in VTog, so this pass shows that the list is emptied even
    // when there is no scene to search.
    world_scene[0] = nullptr;
    InitRails();
    InitVehicleToggles();
    for (const vtog_s &z : VTog)
        EXPECT_EQ(z.pTRIGGER, nullptr) << "no level scene, no zones";
}

TEST(VehicleToggle, TheWaitingVehiclesActionFollowsTheLevelsPlayerType)
{
    // Type -1 gives no action. Types 32, 59, 68 and 178 share action 98, and the other types
    // tried, 0 among them, get 104.
    const struct {
        int type, action;
    } rows[] = {{-1, -1}, {32, 98}, {59, 98}, {68, 98}, {178, 98}, {99, 104}, {0, 104}};
    for (const auto &r : rows) {
        vtog_fixture_s f;
        f.row.player_type = (int16_t)r.type;
        InitVehicleToggles();
        EXPECT_EQ(vtog_action, r.action) << r.type;
    }
}

// ---------------------------------------------------------------- crossing a trigger

TEST(VehicleToggle, CrossingATriggerLine)
{
    // A step counts when it starts on the line but not when it ends there. A walk that stops on
    // the line and goes on in the next frame is therefore counted once, not twice.
    spline_s line("line", LINE), reversed("reversed", REVERSED), upright("upright", UPRIGHT);
    const spline_s *none = nullptr;
    // LINE runs from x -1 to 1 at z 0, so a step from z -1 to 1 meets it at the step's own x: 0 is
    // the middle, 1 still counts, 1.01 misses. Zone 2 serves as a later zone, and on level 15 as
    // one that changes the skeleton state instead of the vehicle.
    struct row_s {
        const char *what;
        int level;
        int control;            // before
        const spline_s *z0, *z2; // zone 0 and zone 2 (null: empty)
        bool out0, out2;
        kavec_s from, to;
        // Control is 0 on foot, 1 riding and 2 swimming. The skeleton state is 0 or 1 and changes
        // independently of it.
        int control_after, skeleton_after;
        // False for the skeleton rows as well: they change their state and play a sound, but start
        // no blend.
        bool toggled;
        lines calls; // without the rail queries
    } rows[] = {
        {"forwards over an in line gets on", 5, 0, &line, none, false, false, {0, 0, -1}, {0, 0, 1}, 1, 0, true,
         {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47"}},
        {"backwards over it does nothing", 5, 0, &line, none, false, false, {0, 0, 1}, {0, 0, -1}, 0, 0, false, {}},
        {"a backward crossing ends the scan", 5, 0, &line, &reversed, false, false, {0, 0, 1}, {0, 0, -1}, 0, 0,
         false, {}},
        {"the later zone alone is crossed forwards", 5, 0, none, &reversed, false, false, {0, 0, 1}, {0, 0, -1}, 1,
         0, true, {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47"}},
        {"exactly through an end point counts", 5, 0, &line, none, false, false, {1, 0, -1}, {1, 0, 1}, 1, 0, true,
         {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47"}},
        {"just past an end point does not", 5, 0, &line, none, false, false, {1.01f, 0, -1}, {1.01f, 0, 1}, 0, 0,
         false, {}},
        {"from a point on the line counts", 5, 0, &line, none, false, false, {0, 0, 0}, {0, 0, 1}, 1, 0, true,
         {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47"}},
        {"to a point on the line does not", 5, 0, &line, none, false, false, {0, 0, -1}, {0, 0, 0}, 0, 0, false, {}},
        {"an in line is skipped while riding", 5, 1, &line, none, false, false, {0, 0, -1}, {0, 0, 1}, 1, 0, false,
         {}},
        {"an out line is skipped on foot", 5, 0, &line, none, true, false, {0, 0, -1}, {0, 0, 1}, 0, 0, false, {}},
        {"an out line gets off and breaks the mech up", 5, 1, &line, none, true, false, {0, 0, -1}, {0, 0, 1}, 0, 0,
         true,
         {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47", "GameSfx 105",
          "AddMechanicalDebris 68", "GameSfx 59", "camera shake 0.3"}},
        {"getting off while swimming leaves him swimming", 6, 1, &upright, none, true, false, {0, 0, -1}, {0, 0, 1}, 2,
         0, true,
         {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47", "GameSfx 105",
          "AddMechanicalDebris 68", "GameSfx 59", "camera shake 0.3"}},
        {"while swimming a move past the line's end in y misses it", 6, 1, &upright, none, true, false, {0, 5, -1},
         {0, 5, 1}, 1, 0, false, {}},
        {"level 15: an in zone 2 turns him to a skeleton", 15, 0, none, &line, false, false, {0, 0, -1}, {0, 0, 1},
         0, 1, false, {"GameSfx 30"}},
        {"level 15: an out zone 2 turns him back, riding or not", 15, 1, none, &line, false, true, {0, 0, -1},
         {0, 0, 1}, 1, 0, false, {"GameSfx 33"}},
        {"level 15: backwards over an out zone 2 makes a skeleton", 15, 0, none, &line, false, true, {0, 0, 1},
         {0, 0, -1}, 0, 1, false, {"GameSfx 30"}},
        {"level 15: backwards exactly through an end point counts", 15, 0, none, &line, false, true, {-1, 0, 1},
         {-1, 0, -1}, 0, 1, false, {"GameSfx 30"}},
        {"level 15: zone 0 still toggles the vehicle", 15, 0, &line, none, false, false, {0, 0, -1}, {0, 0, 1}, 1,
         0, true, {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47"}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        vtog_fixture_s f(r.level);
        vtog_action = 98;
        VEHICLECONTROL = r.control;
        if (r.z0)
            f.zone(0, *r.z0, r.out0);
        if (r.z2)
            f.zone(2, *r.z2, r.out2);
        player->obj.oldpos = r.from;
        player->obj.pos = r.to;
        // The fixture leaves the camera alone, so the shake of an earlier row has to be cleared
        // here.
        GameCam.judder = 0.0f;
        ToggleVehicle(player);
        EXPECT_EQ(VEHICLECONTROL, r.control_after);
        EXPECT_EQ(SKELETALTARKO, r.skeleton_after);
        EXPECT_EQ(vtog_blend, r.toggled);
        EXPECT_EQ(with_shake(world_calls), r.calls);
        if (!r.toggled)
            continue;
        const vtog_s *z = r.z0 ? &VTog[0] : &VTog[2];
        EXPECT_EQ(pVTog, z);
        EXPECT_EQ(vtog_angle, 0x1000);
        EXPECT_EQ(vtog_time, 0.0f);
        EXPECT_EQ(vtog_duration, 1.0f);
        // The blend starts from where the step ended, not from the point where it crossed the
        // line, and leads to the vehicle's place.
        EXPECT_EQ(vtog_oldpos.z, r.to.z);
        // Feet on the vehicle's place: its height less the bottom, scaled by
        // the scale the reset of his moves leaves (1).
        EXPECT_EQ(vtog_newpos.y, 0.25f);
        EXPECT_EQ(vtog_newpos.z, 3.0f);
    }
}

TEST(VehicleToggle, AToggleHandsOnWhatTheBlendAndTheCameraNeed)
{
    spline_s line("line", LINE), upright("upright", UPRIGHT);
    struct row_s {
        const char *what;
        int level, vehicle;
        bool out, cam, start;
        float newpos_x;   // where the blend takes him across
        bool level4_kept; // the level-4 byte survives
        bool blended;     // the camera blends from where it is
        bool cam_changed; // the zone's camera is handed to the game camera
    } rows[] = {
        {"getting on", 5, 68, false, false, false, 0.0f, true, false, false},
        {"getting on at level 4 clears its byte", 4, 68, false, false, false, 0.0f, false, false, false},
        {"getting off at level 4 keeps it", 4, 68, true, false, false, 0.0f, true, false, false},
        {"a zone camera is handed to the camera code", 5, 68, false, true, false, 0.0f, true, false, true},
        {"the mine tub blends the camera instead", 5, 161, false, true, false, 0.0f, true, true, false},
        {"while swimming he stays in the start's plane", 6, 68, false, false, true, 7.0f, true, false, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        vtog_fixture_s f(r.level);
        vtog_action = 98;
        player->obj.vehicle = (int16_t)r.vehicle;
        // An action that the reset of his moves replaces, so the last check can tell when the zone
        // copied his animation: 34 after the reset, 77 before it.
        player->obj.anim.action = 77;
        // An out zone is skipped on foot and an in zone while riding, so the state has to fit the
        // row's zone for the toggle to happen.
        VEHICLECONTROL = r.out ? 1 : 0;
        // On level 6 he swims and the lines are tested in the vertical plane, so the step from z
        // -1 to 1 needs the upright line there.
        f.zone(0, r.level == 6 ? upright : line, r.out);
        if (r.cam)
            VTog[0].pCAM = (kagspline_s *)&line.spl;
        // The start's x of 7 differs from the vehicle's x of 0, so the blend's target shows which
        // of the two was used.
        kavec_s start = {7.0f, 0.0f, 0.0f};
        if (r.start)
            pos_START = &start;
        PlrState.level4 = 1;
        // The fixture does not restore the camera, so it is saved here and put back once the row's
        // camera checks are done.
        const cammtx_s cam_before = GameCam;
        GameCam.blendduration = 0.0f;
        GameCam.togglecam = 0;
        player->obj.oldpos = {0, 0, -1};
        player->obj.pos = {0, 0, 1};
        ToggleVehicle(player);
        // The local start ends with the row, so the pointer to it is dropped before the assertion
        // below can leave the function.
        pos_START = nullptr;
        ASSERT_EQ(pVTog, &VTog[0]);
        EXPECT_EQ(vtog_newpos.x, r.newpos_x);
        EXPECT_EQ(PlrState.level4, r.level4_kept ? 1 : 0);
        EXPECT_EQ(GameCam.blendduration, r.blended ? 1.0f : 0.0f);
        EXPECT_EQ(GameCam.togglecam, r.cam_changed ? 255 : 0);
        GameCam = cam_before;
        if (r.out)
            EXPECT_EQ(VTog[0].anim.action, 34) << "the zone takes his packet after the reset of his moves";
    }
}

TEST(VehicleToggle, NothingIsToggledWhileThePlayerHoldsTogglesBack)
{
    spline_s line("line", LINE);
    vtog_fixture_s f;
    f.zone(0, line, false);
    // The same step gets him on in the table of crossings, so here the flag alone holds it back.
    // It is set after the fixture is made, which clears it.
    no_toggle() = 1;
    player->obj.oldpos = {0, 0, -1};
    player->obj.pos = {0, 0, 1};
    ToggleVehicle(player);
    EXPECT_EQ(VEHICLECONTROL, 0);
    EXPECT_TRUE(world_calls.empty());
}

TEST(VehicleToggle, TheLevel22MechPlanes)
{
    // The triggers here are planes of constant z, not splines: z 5 going down gets him in, z 10
    // going up gets him out. A step from 6 to 4 passes the in plane, one from 5 to 4 starts on it,
    // and 9 to 10 counts although it just reaches the out plane.
    struct row_s {
        const char *what;
        int control;
        float from_z, to_z;
        int after;
        lines calls;
    } rows[] = {
        {"down through the in plane gets in", 0, 6.0f, 4.0f, 1,
         {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47"}},
        {"starting on the in plane counts", 0, 5.0f, 4.0f, 1,
         {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47"}},
        {"up through the in plane does nothing", 0, 4.0f, 6.0f, 0, {}},
        {"up onto the out plane gets out", 1, 9.0f, 10.0f, 0,
         {"AddGameDebris 16", "AddGameDebris 17", "GameSfx 47", "AddMechanicalDebris 178",
          "GameSfx 59", "camera shake 0.3"}},
        {"in the mech the in plane does nothing", 1, 6.0f, 4.0f, 1, {}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        vtog_fixture_s f(22);
        ZindravoMechInZ = 5.0f;
        ZindravoMechOutZ = 10.0f;
        ZindravoMechInPos = {1, 2, 3};
        ZindravoMechOutPos = {4, 5, 6};
        VEHICLECONTROL = r.control;
        // A zone left over from before, so that the null checked below is the work of the toggle.
        pVTog = &VTog[3];
        player->obj.oldpos = {0, 0, r.from_z};
        player->obj.pos = {0, 0, r.to_z};
        GameCam.judder = 0.0f;
        ToggleVehicle(player);
        EXPECT_EQ(VEHICLECONTROL, r.after);
        EXPECT_EQ(with_shake(world_calls), r.calls);
        if (r.calls.empty())
            continue;
        EXPECT_EQ(pVTog, nullptr);
        EXPECT_EQ(vtog_newpos.x, r.after ? 1.0f : 4.0f);
        EXPECT_EQ(vtog_duration, 1.0f);
    }
}

// ---------------------------------------------------------------- a life start

TEST(VehicleToggle, ALifeStartTakesTheStateFromTheZonesAroundTheHero)
{
    spline_s line("line", LINE);
    struct zone_s {
        int index, segment;
        bool out;
    };
    // A zone ahead is still to be crossed, so he is in the state before it: out means riding, in
    // means not. A zone behind has been crossed: in means riding, out means not. Ahead, the first
    // by index decides, even when another is nearer; behind, the last. On level 15 zones 0 and 1
    // set the control and zones 2 to 5 the skeleton state.
    struct row_s {
        const char *what;
        int level;
        std::vector<zone_s> zones;
        int control_after, skeleton_after; // the state before is 7 and 7
    } rows[] = {
        // The hero stands at segment 5.
        {"an in zone ahead: still on foot", 5, {{0, 8, false}}, 0, 7},
        {"an out zone ahead: still riding", 5, {{0, 8, true}}, 1, 7},
        {"an in zone ahead while swimming", 34, {{0, 8, false}}, 2, 7},
        {"the first zone ahead decides", 5, {{1, 9, true}, {3, 8, false}}, 1, 7},
        {"an in zone behind: he got on", 5, {{0, 2, false}}, 1, 7},
        {"an out zone behind: he got off", 5, {{0, 2, true}}, 0, 7},
        {"the last zone behind decides", 5, {{1, 1, false}, {4, 3, true}}, 0, 7},
        {"a zone ahead wins over one behind", 5, {{0, 2, false}, {5, 8, false}}, 0, 7},
        {"no zone at all keeps the state", 5, {}, 7, 7},
        {"a zone at the hero's place is neither", 5, {{0, 5, true}}, 7, 7},
        {"level 15: an out zone 2 ahead, still a skeleton", 15, {{2, 8, true}}, 7, 1},
        {"level 15: an in zone 3 behind, a skeleton", 15, {{3, 2, false}}, 7, 1},
        {"level 15: zones 2 to 5 never set the control", 15, {{2, 8, true}, {4, 9, false}, {5, 1, true}}, 7, 1},
        {"level 15: each state by its own first zone", 15, {{0, 9, true}, {2, 8, false}}, 1, 0},
        {"level 15: once a zone ahead decided, none behind is asked", 15, {{0, 9, true}, {3, 2, false}}, 1, 7},
        {"level 15: only the last zone behind decides", 15, {{1, 2, false}, {4, 3, true}}, 7, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        vtog_fixture_s f(r.level);
        for (const zone_s &z : r.zones)
            f.zone(z.index, line, z.out, z.segment);
        // 7 is none of the states, so a 7 afterwards means that the reset left the value alone.
        VEHICLECONTROL = 7;
        SKELETALTARKO = 7;
        // A toggle half done, which a life start has to drop: both times must be 0 afterwards.
        vtog_time = 0.5f;
        vtog_duration = 1.0f;
        // The hero is on rail 0, segment 5, fraction 0.5. The zones have the same rail and
        // fraction, so a larger segment is ahead, a smaller one behind, and segment 5 is exactly
        // his place.
        ResetVehicleControl(0, 5, 0.5f);
        EXPECT_EQ(VEHICLECONTROL, r.control_after);
        EXPECT_EQ(SKELETALTARKO, r.skeleton_after);
        EXPECT_EQ(vtog_time, 0.0f);
        EXPECT_EQ(vtog_duration, 0.0f);
    }
}

// ---------------------------------------------------------------- the waiting vehicle

TEST(VehicleToggle, TheVehicleWaitsAtTheNextInZoneAhead)
{
    spline_s line("line", LINE);
    // The mech's row: its box bottom 0.5 below its place, model scale 2.
    const float bottom = -0.5f, scale = 2.0f;
    // With the place at y 0, a bottom of -0.5 at scale 2 lifts the model by 1.0. The fixture does
    // not cover CData, so the test clears these two values at its end.
    CData[68].min.y = bottom;
    CData[68].scale = scale;
    struct row_s {
        const char *what;
        bool loaded, out;
        int control;
        int running; // 0 no toggle, 1 a blended toggle through the zone, 2 one not blended
        bool drawn;
        int level = 5, index = 0; // the zone's
    } rows[] = {
        {"an in zone ahead", true, false, 0, 0, true},
        {"an out zone ahead is not drawn", true, true, 0, 0, false},
        {"riding, nothing waits", true, false, 1, 0, false},
        {"riding while the toggle through it runs", true, false, 1, 1, true},
        {"riding while an unblended toggle runs", true, false, 1, 2, false},
        {"no model of the vehicle", false, false, 0, 0, false},
        {"level 15: zone 1 has a vehicle", true, false, 0, 0, true, 15, 1},
        {"level 15: a skeleton zone has none", true, false, 0, 0, false, 15, 2},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        vtog_fixture_s f(r.level);
        drawn_model_s mech;
        CModel[0].obj = &mech.obj;
        vtog_action = 104;
        // Slot 0 holds the object of the model made above; -1 stands for a vehicle type without a
        // loaded model.
        CRemap[68] = r.loaded ? 0 : -1;
        f.zone(r.index, line, r.out, 8);
        VEHICLECONTROL = r.control;
        RailPosition hero{};
        hero.iALONG = 5;
        best_cRPos = &hero;
        // Control is already 1 while he is still being blended over to the vehicle, so it has to
        // stay drawn until he is there. A toggle without a blend has no such time, and nothing is
        // drawn.
        if (r.running) {
            pVTog = &VTog[r.index];
            vtog_blend = r.running == 1;
            vtog_duration = 1.0f;
        }
        DrawNextVehicle(1);
        // The hero's position and the model are locals of this row, so the globals that point at
        // them are reset before the assertion below, which can leave the function.
        best_cRPos = nullptr;
        CRemap[68] = -1;
        CModel[0].obj = nullptr;
        ASSERT_EQ(drawn_model_s::draws(), r.drawn ? 1 : 0);
        if (r.drawn) {
            const kamtx_s &m = drawn_model_s::drawn_at(0);
            EXPECT_EQ(m.m[12], 0.0f);
            EXPECT_EQ(m.m[13], 1.0f) << "standing on its scaled bottom";
            EXPECT_EQ(m.m[14], 3.0f);
            // The zone's rail angle (an eighth of a half turn) plus a half
            // turn: it faces back along the rail.
            EXPECT_NEAR(m.m[0], -0.9239f, 1e-3f);
            // 22.5 and 180 degrees make 202.5, whose cosine is -0.9239. The model scale of 2 does
            // not show in these elements.
            EXPECT_NEAR(m.m[10], -0.9239f, 1e-3f);
        }
    }
    CData[68].min.y = 0.0f;
    CData[68].scale = 0.0f;
}

TEST(VehicleToggle, Level22sMechWaitsAtItsPlaceUntilHeIsIn)
{
    // No zone is set up: on this level the mech waits at ZindravoMechInPos without one, so the
    // control state alone decides whether it is drawn.
    for (int control : {0, 1}) {
        vtog_fixture_s f(22);
        drawn_model_s mech;
        CModel[0].obj = &mech.obj;
        CRemap[68] = 0;
        ZindravoMechInPos = {1, 2, 3};
        VEHICLECONTROL = control;
        DrawNextVehicle(1);
        CRemap[68] = -1;
        CModel[0].obj = nullptr;
        ASSERT_EQ(drawn_model_s::draws(), control ? 0 : 1) << control;
        if (!control) {
            const kamtx_s &m = drawn_model_s::drawn_at(0);
            EXPECT_EQ(m.m[12], 1.0f);
            EXPECT_EQ(m.m[13], 2.0f) << "no ground: the stored height";
            EXPECT_NEAR(m.m[0], -1.0f, 1e-4f) << "turned half round";
            EXPECT_NEAR(m.m[10], -1.0f, 1e-4f);
        }
    }
}

} // namespace
