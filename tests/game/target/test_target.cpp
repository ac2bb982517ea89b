// The targeting ray against numpy (target_ref.py beside this file): a
// segment against a sphere, the camera, crate, creature and fruit stops, rays
// of no length, a wall before the target; the crate tally's letters over the
// end crate; when the aiming sight shows and where it draws.
#include <gtest/gtest.h>

#include <fenv.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/main.h"
#include "game/target.h"
#include "gamelib/terrain.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/karndr.h"
#include "kamath/katrig.h"
#include "port/render/om_key.h"
#include "port/render/front/om_rndr.h"
#include "tests/game/main/world_fakes.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/support/om_console_float.h"
#include "tests/support/om_test_ref.h"

namespace {

// The numpy answers to the cases, one line of numbers each.
std::vector<std::vector<double>> reference(const std::string &cases)
{
    // The whole batch goes to the script in one call. Row i of the result answers line i of the
    // input, so the callers compare the row count with their table before they index into it.
    return om_test_reference(OM_SOURCE_DIR "/tests/game/target/target_ref.py", cases);
}

// Writes the bare components in the form the case lines use. A stream's default six significant
// digits hold the short decimals of the tables; a longer value would reach the reference rounded.
std::ostream &operator<<(std::ostream &o, const kavec_s &v) { return o << v.x << ' ' << v.y << ' ' << v.z; }

void put_camera(kavec_s pos, int yaw = 0)
{
    // The whole camera is cleared first, so nothing set by an earlier case carries over; only the
    // position and the yaw differ between callers.
    memset(&GameCam, 0, sizeof GameCam);
    GameCam.pos = pos;
    GameCam.yrot = yaw;
}

// Fruit lying present and drawn near the camera at the given places.
// A crate across the targeting ray from (0, 1, 0) along +Z over 10 units,
// entering it at the given fraction (1: no crate).
void put_crate(float ratio)
{
    // The fraction is scaled by a fixed 10 units, so a ratio below 1 fits only a ray that is 10
    // units long. For 0.6 the crate is put at z = 6.25 and its near face, 0.25 before that, is met
    // at z = 6.
    if (ratio >= 1.0f)
        world_clear_crates();
    else
        world_put_crates(0.0f, 0.75f, ratio * 10.0f + 0.25f, 1);
}

void put_fruit(const std::vector<kavec_s> &at)
{
    // Fruit fill the table from slot 0, and clearing it first removes those of the case before; an
    // empty list therefore just takes all fruit away. The list's length is not checked against the
    // table.
    memset(Grobo, 0, sizeof Grobo);
    for (size_t i = 0; i < at.size(); i++) {
        Grobo[i].cur = at[i];
        // Both this state and the near flag are needed: GroboRayCast passes over a fruit that
        // lacks either.
        Grobo[i].state = GROBO_PRESENT;
        Grobo[i].near = 1;
    }
}

// Whether fn runs without a division by zero or an invalid operation.
bool divides_cleanly(const std::function<void()> &fn)
{
    // The exception flags are sticky: once raised they stay up until cleared, so one left by
    // earlier code would be blamed on fn.
    feclearexcept(FE_ALL_EXCEPT);
    fn();
    // 0/0 raises the invalid flag and x/0 the division flag. Overflow, underflow and inexact
    // results are not looked at, since ordinary rounding raises the last of these.
    return !fetestexcept(FE_INVALID | FE_DIVBYZERO);
}

// Starts a test with nothing that could stop a ray: no terrain, no crate, no fruit, and a camera
// far off. A test then adds just the stops it is about.
class Ray : public ::testing::Test {
protected:
    void SetUp() override
    {
        KaTrigInit();
        noterraininit();
        // The rays here run within some ten units of the origin, so a camera at (100, 100, 100) is
        // out of reach of its own stop.
        put_camera({100, 100, 100});
        put_fruit({});
        put_crate(1.0f);
        plr_target_found = 0;
    }
    // Fruit and crates live in globals that outlast the fixture, so they are emptied for whatever
    // test runs next in the same process.
    void TearDown() override
    {
        memset(Grobo, 0, sizeof Grobo);
        put_crate(1.0f);
    }
};

// Each case is sent to the script as one "sphere" line; the row that returns holds the hit flag
// and the ratio along the segment, negative where the function must not write a ratio.
TEST_F(Ray, ASegmentMeetsASphereOnlyAtItsClosestApproachBetweenItsEnds)
{
    struct case_s {
        const char *what;
        kavec_s s, e, c;
        float r;
    } cases[] = {
        {"through the centre halfway", {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, 1},
        {"beside the segment, within the radius", {0, 0, 0}, {10, 0, 0}, {3, 0.5f, 0}, 1},
        {"beside the segment, beyond the radius, inside its grown box", {0, 0, 0}, {10, 2, 0}, {5, 0, 0.9f}, 1},
        {"outside the grown box: the ratio is left alone", {0, 0, 0}, {10, 0, 0}, {5, 3, 0}, 1},
        {"closest before the start, the start inside", {0, 0, 0}, {10, 0, 0}, {-0.5f, 0, 0}, 1},
        {"closest past the end, the end inside", {0, 0, 0}, {10, 0, 0}, {10.5f, 0.2f, 0}, 1},
        {"closest at the end itself", {0, 0, 0}, {10, 0, 0}, {10, 0.5f, 0}, 1},
        {"slanted through all three axes", {1, 2, 3}, {-4, 6, 8}, {-1, 4.2f, 5.1f}, 0.7f},
        {"slanted, passing just outside", {1, 2, 3}, {-4, 6, 8}, {-1, 5.4f, 5.1f}, 0.7f},
    };
    std::ostringstream in;
    for (const case_s &c : cases)
        in << "sphere " << c.s << ' ' << c.e << ' ' << c.c << ' ' << c.r << '\n';
    auto ref = reference(in.str());
    ASSERT_EQ(ref.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        const case_s &c = cases[i];
        SCOPED_TRACE(c.what);
        // 7 lies outside the 0 to 1 of a real ratio. If the early box test rejects the sphere,
        // temp_ratio must still read 7 afterwards; any other value shows that it was written.
        temp_ratio = 7.0f;
        EXPECT_EQ(RayIntersectSphere(&c.s, &c.e, &c.c, c.r), (int)ref[i][0]);
        EXPECT_NEAR(temp_ratio, ref[i][1] < 0 ? 7.0 : ref[i][1], 1e-5);
    }
}

// Checks how the stops compete: the ray's end and the found flag must match the reference when
// several things lie on the way. Only the camera, crate, creature and fruit take part, because the
// fixture has no terrain.
TEST_F(Ray, TheTargetingRayStopsAtTheNearestCrateCreatureOrFruitAndShortOfTheCamera)
{
    struct case_s {
        const char *what;
        kavec_s start, dir;
        // Multiplies dir rather than being a distance in itself: dir (0, 0, 2) with length 5 casts
        // over 10 units.
        float length;
        kavec_s cam;
        // Fractions of the ray at which the crate and the creature are entered; 1 leaves that one
        // out.
        float crate, creature;
        std::vector<kavec_s> fruit;
    } cases[] = {
        {"nothing on the way", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 1, 1, {}},
        {"a crate", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 0.6f, 1, {}},
        {"a creature before a crate", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 0.6f, 0.3f, {}},
        {"a creature beyond a crate", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 0.3f, 0.6f, {}},
        {"the camera: stopped a unit short of it, no target", {0, 1, 0}, {0, 0, 1}, 10, {0, 1.5f, 5}, 1, 1, {}},
        {"a crate before the camera", {0, 1, 0}, {0, 0, 1}, 10, {0, 1, 5}, 0.2f, 1, {}},
        {"a crate behind the camera", {0, 1, 0}, {0, 0, 1}, 10, {0, 1, 5}, 0.7f, 1, {}},
        {"the camera within a unit of the start stops nothing", {0, 1, 0}, {0, 0, 1}, 10, {0, 1, 0.5f}, 1, 1, {}},
        {"a fruit, stopped a tenth of a unit short", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 1, 1, {{0, 1.1f, 5}}},
        {"the nearer of two fruit", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 1, 1, {{0, 1, 7}, {0.1f, 1, 4}}},
        {"a fruit beyond a crate", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 0.3f, 1, {{0, 1, 5}}},
        {"a fruit before a crate", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 0.8f, 1, {{0, 1, 5}}},
        {"a fruit closer to the start than its pull-back", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 1, 1,
         {{0, 1, 0.05f}}},
        {"a fruit just out of reach beside the ray", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 1, 1,
         {{0.25f, 1, 5}}},
        {"a fruit past the end, within reach of it", {0, 1, 0}, {0, 0, 1}, 10, {100, 100, 100}, 1, 1,
         {{0, 1, 10.15f}}},
        {"a longer direction: the pull-back is in world units", {0, 1, 0}, {0, 0, 2}, 5, {100, 100, 100}, 1, 1,
         {{0, 1, 5}}},
        {"slanted, a fruit and the camera", {1, 2, 3}, {0.6f, 0, 0.8f}, 5, {3.4f, 2.3f, 6.2f}, 1, 1,
         {{2.5f, 2.1f, 5}}},
    };
    std::ostringstream in;
    for (const case_s &c : cases) {
        in << "cast " << c.start << ' ' << c.dir << ' ' << c.length << ' ' << c.cam << ' ' << c.crate << ' '
           << c.creature << ' ' << c.fruit.size();
        for (const kavec_s &f : c.fruit)
            in << ' ' << f;
        in << '\n';
    }
    auto ref = reference(in.str());
    ASSERT_EQ(ref.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        case_s &c = cases[i];
        SCOPED_TRACE(c.what);
        put_camera(c.cam);
        put_fruit(c.fruit);
        put_crate(c.crate);
        // A creature on the ray's way: its box's near face at the case's ratio.
        static obj_s creature;
        // The object list is emptied for each case, so a creature added for an earlier one cannot
        // stop this ray.
        ClearGameObjects();
        if (c.creature < 1.0f) {
            // The creature is static and keeps its fields from the case before, hence the reset;
            // it also leaves the box's lower corner at zero.
            creature = obj_s{};
            AddGameObject(&creature, nullptr);
            creature.flags = OBJ_CREATURE;
            creature.scale = 1.0f;
            creature.radius = 0.25f;
            // The box has to reach above the ray, which runs at y = 1 in the creature cases.
            creature.max.y = 2.0f;
            // The radius is added so that the near face, not the centre, lies at the wanted
            // fraction: for 0.3 over 10 units the centre is at z = 3.25 and the face at 3. This
            // holds only for a ray along +Z, as in the cases that use a creature.
            creature.pos = {c.start.x, 0.0f, c.start.z + c.creature * c.length + creature.radius};
        }
        CountGameObjects();
        // The flag is a global that the previous case may have left at 1, which would hide a cast
        // that finds nothing.
        plr_target_found = 0;
        // A point no case can end at, so an output the cast failed to write shows up as a
        // mismatch.
        kavec_s out = {-99, -99, -99};
        GameRayCast(&c.start, &c.dir, c.length, &out);
        EXPECT_NEAR(out.x, ref[i][0], 1e-4);
        EXPECT_NEAR(out.y, ref[i][1], 1e-4);
        EXPECT_NEAR(out.z, ref[i][2], 1e-4);
        EXPECT_EQ(plr_target_found, (int)ref[i][3]);
    }
}

TEST_F(Ray, FruitCountOnlyWhilePresentAndDrawnNear)
{
    kavec_s from = {0, 0, 0}, to = {0, 0, 10};
    struct case_s {
        const char *what;
        kavec_s at;
        uint8_t state, near;
        // The nearest stop found so far, as a fraction of the ray, passed in so that a fruit
        // counts only if it is nearer. The ray is 10 long and the fruit lies at z = 5, so a fruit
        // that counts brings the ratio to 0.5.
        float ratio;
        int hit;
        float ratio_after;
    } cases[] = {
        {"present and near", {0, 0.1f, 5}, GROBO_PRESENT, 1, 1.0f, 1, 0.5f},
        {"present, not drawn near", {0, 0.1f, 5}, GROBO_PRESENT, 0, 1.0f, 0, 1.0f},
        {"still hopping into place", {0, 0.1f, 5}, GROBO_APPEARING, 1, 1.0f, 0, 1.0f},
        {"flying", {0, 0.1f, 5}, GROBO_FLYING, 1, 1.0f, 0, 1.0f},
        {"just behind the start, within reach of it", {0, 0, -0.1f}, GROBO_PRESENT, 1, 1.0f, 0, 1.0f},
        // The given ratio comes back when no fruit is nearer, and still
        // counts as a hit when it is below 1.
        {"beyond the given ratio", {0, 0.1f, 5}, GROBO_PRESENT, 1, 0.4f, 1, 0.4f},
    };
    for (const case_s &c : cases) {
        SCOPED_TRACE(c.what);
        put_fruit({c.at});
        // put_fruit has made the fruit present and near; the case's own values must be written
        // after it or they would be lost.
        Grobo[0].state = c.state;
        Grobo[0].near = c.near;
        EXPECT_EQ(GroboRayCast(&from, &to, c.ratio), c.hit);
        EXPECT_FLOAT_EQ(temp_ratio, c.ratio_after);
    }
}

// A ray of no length has no closest approach to divide out; the camera and
// fruit stops, which divide by the ray's length, are never reached by it.
TEST_F(Ray, ARayOfNoLengthDividesByNothing)
{
    kavec_s p = {2, 1, 2};
    EXPECT_TRUE(divides_cleanly([&] {
        // Start, end and centre are one point, so the point is inside the sphere and a distance
        // test alone would report a hit. The expected answer is still no hit, because there is no
        // direction to measure along.
        EXPECT_EQ(RayIntersectSphere(&p, &p, &p, 1.0f), 0);
        EXPECT_EQ(temp_ratio, 1.0f);
    }));
    put_fruit({p});
    EXPECT_TRUE(divides_cleanly([&] {
        EXPECT_EQ(GroboRayCast(&p, &p, 1.0f), 0);
        EXPECT_EQ(temp_ratio, 1.0f);
    }));
    // The camera now sits on the start point and the fruit from above is still there, so both
    // stops would be in reach if the cast went on to test them.
    put_camera(p);
    kavec_s dir = {0, 0, 1}, out = {};
    EXPECT_TRUE(divides_cleanly([&] { GameRayCast(&p, &dir, 0.0f, &out); }));
    // out began as zeros, so a z of 2 shows that the start point was written as the ray's end.
    EXPECT_EQ(out.z, p.z);
    EXPECT_EQ(plr_target_found, 0);
}

// A wall across z = 5, facing the ray's start.
const char *const kWall = R"({"blocks": [
  {"kind": "group", "runs": [[{"v": [[-4, -2, 5], [4, -2, 5], [-4, 4, 5], [4, 4, 5]]}]]}]})";

// Adds loaded terrain to the setting, with the camera and the fruit out of the way, so that only
// the wall and a crate can shorten the ray.
class Wall : public terfix::TerrainTest {
protected:
    void SetUp() override
    {
        terfix::TerrainTest::SetUp();
        put_camera({100, 100, 100});
        put_fruit({});
    }
    void TearDown() override
    {
        // Terrain and crates are global state, so both are dropped here before the base fixture
        // takes down its own part.
        noterraininit();
        put_crate(1.0f);
        terfix::TerrainTest::TearDown();
    }
};

TEST_F(Wall, AWallBeforeTheNearestTargetShortensTheAimAndFindsNoTarget)
{
    ASSERT_TRUE(load("wall", terfix::spec(kWall, tmp)));
    struct case_s {
        const char *what;
        float crate;
        // The pull-back is a fraction of the ray as the target has already shortened it, not a
        // fixed distance. With the crate at 8 the aim ends at 8 * 0.615 = 4.92; with no crate it
        // ends at 10 * 0.49 = 4.9. A crate at 3 ends the ray before the wall, and nothing is taken
        // off.
        float aim_z;
        int found;
    } cases[] = {
        // The crate at z = 8 lies behind the wall: the ray stops at the wall
        // (5 / 8 of the way) less the cast's pull-back of 0.01.
        {"a crate behind the wall", 0.8f, 8.0f * (0.625f - 0.01f), 0},
        {"a crate before the wall", 0.3f, 3.0f, 1},
        {"nothing but the wall", 1.0f, 10.0f * (0.5f - 0.01f), 0},
    };
    om_test::on_console_thread([&] {
        for (const case_s &c : cases) {
            SCOPED_TRACE(c.what);
            put_crate(c.crate);
            // As the player mover calls it: from the first point along the
            // aim into the second.
            plr_target_pos[0] = {0, 1, 0};
            plr_target_pos[1] = {-99, -99, -99};
            plr_target_dir = {0, 0, 1};
            plr_target_found = 0;
            GameRayCast(&plr_target_pos[0], &plr_target_dir, 10.0f, &plr_target_pos[1]);
            EXPECT_NEAR(plr_target_pos[1].z, c.aim_z, 1e-4);
            EXPECT_NEAR(plr_target_pos[1].x, 0.0f, 1e-6);
            EXPECT_NEAR(plr_target_pos[1].y, 1.0f, 1e-6);
            EXPECT_EQ(plr_target_found, c.found);
        }
    });
}

// ---------------------------------------------------------------- drawing

// One draw of a scene object as the renderer's clip test sees it: which
// object (by the x of its box), its matrix, and the interpolation slot.
struct draw_s {
    // Equals the object's index in scene_s, which gives each box a lower corner at x = index.
    int id;
    kamtx_s m;
    const void *slot;
    uint64_t slot_value;
};
// Draws are appended in the order they are made, and the tests rely on that order. The list must
// be cleared before a draw whose count is checked; scene_s does so when it is built and when it
// goes.
std::vector<draw_s> g_draws;
// Takes the place of the renderer's clip test through om_rndr_clip. The matrix is copied, so a
// record stays valid after the draw call returns.
int record_clip(const kavec_s *min, const kavec_s *, const kamtx_s *local)
{
    g_draws.push_back({(int)min->x, *local, (const void *)(uintptr_t)om_ik.slot_object, om_ik.slot_value});
    return KARNDR_CLIP_OUT; // nothing further is drawn
}

// A scene of objects whose boxes start at x = their id, each a special of
// its own; the font's glyphs of "0".."9" and "/" and the object table's rows
// bound to them.
struct scene_s {
    // Has to be no smaller than OBJTAB_ROWS, as every table row takes the special of the same
    // index. The character codes used as indices go no higher than '9', which is 57.
    enum { OBJECTS = 300 };
    // The members point into one another (gobjs into obj, sp into inst) and the game's tables
    // point into them, so a scene_s must stay where it was built; a copy would still refer to the
    // first one.
    kagscn_s scene = {};
    kagobj_s obj[OBJECTS] = {};
    kagobj_s *gobjs[OBJECTS] = {};
    kainstance_s inst[OBJECTS] = {};
    kaspecial_s sp[OBJECTS] = {};
    font3dtab_s saved_tab[FONT3D_GLYPHS];
    uint8_t saved_remap[256];
    objtab_s saved_obj[OBJTAB_ROWS];
    // This initialiser runs before the constructor's body replaces the hook, so it keeps the real
    // clip test for the destructor.
    int (*saved_clip)(const kavec_s *, const kavec_s *, const kamtx_s *) = om_rndr_clip;
    scene_s()
    {
        KaTrigInit();
        for (int i = 0; i < OBJECTS; i++) {
            obj[i].count = 1;
            obj[i].bbox_min = {(float)i, 0, 0};
            gobjs[i] = &obj[i];
            inst[i].gobj = i;
            sp[i].instance = &inst[i];
        }
        scene.gobjs = gobjs;
        scene.numgobjs = OBJECTS;
        memcpy(saved_tab, Font3DTab, sizeof saved_tab);
        memcpy(saved_remap, Font3DRemap, sizeof saved_remap);
        memcpy(saved_obj, ObjTab, sizeof saved_obj);
        // A code of 0 ends the table. The cast keeps codes above 127 from turning negative where
        // char is signed.
        for (int row = 0; (uint8_t)Font3DTab[row].code; row++) {
            uint8_t code = (uint8_t)Font3DTab[row].code;
            if ((code >= '0' && code <= '9') || code == '/') {
                // A letter takes the special whose index is its character code, so a recorded id
                // can be compared with the text directly: '7' is drawn as object 55.
                glyph(code) = {&scene, &sp[code]};
                Font3DRemap[code] = (uint8_t)row;
            }
        }
        // Row n draws object n, so the ids the tests expect, such as 16 for the end crate, are
        // rows of this table.
        for (int row = 0; row < OBJTAB_ROWS; row++)
            ObjTab[row].obj = {&scene, &sp[row]};
        font3d_scene = &scene;
        om_rndr_clip = record_clip;
        // Empties the interpolation slot, so that a draw made without one does not record what an
        // earlier test left there.
        om_interp_slot(nullptr, 0);
        g_draws.clear();
    }
    // The font table, its remap, the object table and the clip hook are globals that now refer to
    // this scene, so they must be put back before its memory goes.
    ~scene_s()
    {
        memcpy(Font3DTab, saved_tab, sizeof saved_tab);
        memcpy(Font3DRemap, saved_remap, sizeof saved_remap);
        memcpy(ObjTab, saved_obj, sizeof saved_obj);
        font3d_scene = nullptr;
        om_rndr_clip = saved_clip;
        g_draws.clear();
    }
    kahspecial_s &glyph(uint8_t code)
    {
        for (int row = 0; (uint8_t)Font3DTab[row].code; row++)
            if ((uint8_t)Font3DTab[row].code == code)
                return Font3DTab[row].obj;
        // Gives a code that is not in the table something to refer to, since the function returns
        // a reference; the dummy is shared by all such calls.
        static kahspecial_s none;
        return none;
    }
};

kavec_s translation(const kamtx_s &m) { return {m.m[12], m.m[13], m.m[14]}; }
// Measures the scale along one axis: c = 2 reads m[8], m[9] and m[10]. A rotation does not change
// it, so size can be checked apart from heading.
float column_length(const kamtx_s &m, int c)
{
    return sqrtf(m.m[4 * c] * m.m[4 * c] + m.m[4 * c + 1] * m.m[4 * c + 1] + m.m[4 * c + 2] * m.m[4 * c + 2]);
}

TEST(CrateCount, SevenOfFiftyTwoIsCentredOverTheCrateAndPushedTowardTheCamera)
{
    scene_s v;
    plr_crates.shown = 7;
    DESTRUCTIBLECRATECOUNT = 52;
    // The release's values come from its executable; the test brings its own.
    const float s = CRATECOUNT3DSCALE = 0.3f, d = CRATECOUNT3DSEPERATION = 0.55f;
    kavec_s p = {10, 2, -4};
    struct case_s {
        const char *what;
        // A full turn is 0x10000, so 0x4000 is 90 degrees.
        int yaw;
        kavec_s toward; // from the crate toward the camera's side
        kavec_s step;   // from one letter to the next
    } cases[] = {
        {"camera yaw 0", 0, {0, 0, -1}, {1, 0, 0}},
        {"camera yaw a quarter turn", 0x4000, {-1, 0, 0}, {0, 0, -1}},
    };
    for (const case_s &c : cases) {
        SCOPED_TRACE(c.what);
        put_camera({0, 0, 0}, c.yaw);
        g_draws.clear();
        Draw3DCrateCount(&p, 0x2000);
        // One draw for the crate and one for each of the four characters of "7/52".
        ASSERT_EQ(g_draws.size(), 5u);
        // The end crate first, at p, one and a half times its size.
        EXPECT_EQ(g_draws[0].id, 16);
        EXPECT_NEAR(column_length(g_draws[0].m, 0), 1.5f, 1e-5);
        EXPECT_NEAR(column_length(g_draws[0].m, 1), 1.5f, 1e-5);
        EXPECT_EQ(translation(g_draws[0].m).x, p.x);
        const char text[] = "7/52";
        kavec_s mid = {0, 0, 0};
        for (int i = 0; i < 4; i++) {
            const draw_s &l = g_draws[1 + i];
            EXPECT_EQ(l.id, text[i]) << i;
            EXPECT_EQ(l.slot, &p);
            // The slot is the position's address together with the character's index, which keeps
            // the letters of one text apart from each other.
            EXPECT_EQ(l.slot_value, (uint64_t)i);
            kavec_s at = translation(l.m);
            // The mean of the four places is the middle of the text. At yaw 0 with a step of 0.3
            // the letters stand at x = 9.55, 9.85, 10.15 and 10.45, whose mean is the crate's 10;
            // the mean z is -4 - 0.55 = -4.55.
            mid = {mid.x + at.x / 4, mid.y + at.y / 4, mid.z + at.z / 4};
            EXPECT_NEAR(column_length(l.m, 0), s, 1e-6);
            if (i > 0) {
                // Letter i is draw 1 + i because the crate comes first, so draw i is the letter
                // before it.
                kavec_s before = translation(g_draws[i].m);
                EXPECT_NEAR(at.x - before.x, c.step.x * s, 1e-5);
                EXPECT_NEAR(at.z - before.z, c.step.z * s, 1e-5);
            }
        }
        EXPECT_NEAR(mid.x, p.x + c.toward.x * d, 1e-5);
        EXPECT_NEAR(mid.y, p.y, 1e-6);
        EXPECT_NEAR(mid.z, p.z + c.toward.z * d, 1e-5);
        EXPECT_EQ(om_ik.slot_object, 0u) << "the slot is cleared after the text";
    }
    // A yaw of exactly 0 leaves the letters unrotated: a plain scale.
    put_camera({0, 0, 0}, 0);
    g_draws.clear();
    Draw3DCrateCount(&p, 0);
    ASSERT_EQ(g_draws.size(), 5u);
    // Indices 0, 5 and 10 are the diagonal. The comparison is exact, which even a tiny rotation
    // would fail; the translation, from 12 on, is left out.
    for (int k = 0; k < 12; k++)
        EXPECT_EQ(g_draws[1].m.m[k], k % 5 == 0 ? s : 0.0f) << k;
}

TEST(CrateCount, ACharacterWithoutAGlyphLeavesAGapAndNoFontDrawsOnlyTheCrate)
{
    scene_s v;
    plr_crates.shown = 7;
    DESTRUCTIBLECRATECOUNT = 52;
    CRATECOUNT3DSCALE = 0.3f;
    CRATECOUNT3DSEPERATION = 0.55f;
    put_camera({0, 0, 0}, 0);
    kavec_s p = {0, 0, 0};
    Draw3DCrateCount(&p, 0);
    ASSERT_EQ(g_draws.size(), 5u);
    // The full text is kept as the measure for the places of the letters that remain.
    std::vector<draw_s> all = g_draws;

    Font3DRemap['/'] = FONT3D_NO_GLYPH;
    g_draws.clear();
    Draw3DCrateCount(&p, 0);
    ASSERT_EQ(g_draws.size(), 4u);
    // Characters keep their index and place when the one at 1 has no glyph: the gap is not closed
    // and the later ones are not renumbered.
    const int kept[] = {0, 2, 3};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(g_draws[1 + k].slot_value, (uint64_t)kept[k]);
        EXPECT_EQ(translation(g_draws[1 + k].m).x, translation(all[1 + kept[k]].m).x);
    }

    font3d_scene = nullptr;
    g_draws.clear();
    Draw3DCrateCount(&p, 0);
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].id, 16);

    // Without the release's letter size (no executable gave it) the letters
    // are not drawn either.
    font3d_scene = &v.scene;
    // The font scene has been set again just before, so the zero size alone must account for the
    // missing letters.
    CRATECOUNT3DSCALE = 0.0f;
    g_draws.clear();
    Draw3DCrateCount(&p, 0);
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].id, 16);
}

// A player aiming the launcher on foot at a target 13 units from the sight.
struct aim_s {
    // As a member it is built before the constructor's body and destroyed after the destructor's,
    // so the tables are bound for the whole life of an aim_s, and each new aim_s starts with no
    // recorded draws.
    scene_s view;
    int vc = VEHICLECONTROL;
    aim_s()
    {
        memset(player, 0, sizeof *player);
        memset(&PlrState, 0, sizeof PlrState);
        player->aiming = 1;
        // 78 and 80 are the two actions the cases below accept as aiming.
        player->obj.anim.action = 78;
        VEHICLECONTROL = 0;
        boss_dead = 0;
        plr_target_frame = 1;
        plr_target_found = 0;
        plr_target_sightpos = {1, 2, 3};
        // The offset from the sight is (3, 4, 12), whose length is exactly 13.
        plr_target_pos[1] = {4, 6, 15};
    }
    ~aim_s()
    {
        memset(player, 0, sizeof *player);
        memset(&PlrState, 0, sizeof PlrState);
        VEHICLECONTROL = vc;
        plr_target_frame = 0;
    }
};

// Each case starts from an aim_s that shows the sight and then changes only what it names, so a
// wrong result points at one condition.
TEST(Sight, ShowsOnlyWhileTheAimIsUpAndNothingEndsIt)
{
    struct case_s {
        const char *what;
        std::function<void(creature_s *)> set;
        bool shown;
    } cases[] = {
        {"aiming, standing", [](creature_s *) {}, true},
        {"aiming, moving", [](creature_s *c) { c->obj.anim.action = 80; }, true},
        {"another action", [](creature_s *c) { c->obj.anim.action = 34; }, false},
        {"blending between the two aiming actions",
         [](creature_s *c) {
             c->obj.anim.blending = 1;
             c->obj.anim.blendfrom = 78;
             c->obj.anim.blendto = 80;
         },
         true},
        {"blending out of the aim",
         [](creature_s *c) {
             // The action itself is still 78 here, so a hidden sight proves that during a blend
             // both of its ends are judged instead.
             c->obj.anim.blending = 1;
             c->obj.anim.blendfrom = 78;
             c->obj.anim.blendto = 34;
         },
         false},
        {"blending into the aim",
         [](creature_s *c) {
             c->obj.anim.blending = 1;
             c->obj.anim.blendfrom = 34;
             c->obj.anim.blendto = 78;
         },
         false},
        {"not aiming", [](creature_s *c) { c->aiming = 0; }, false},
        {"the first aim block", [](creature_s *) { PlrState.aimblock[0] = 1; }, false},
        {"the second aim block", [](creature_s *) { PlrState.aimblock[1] = 1; }, false},
        {"the sight hidden", [](creature_s *) { PlrState.nosight = 1; }, false},
        {"the player's other state bytes set",
         [](creature_s *) { PlrState.notoggle = PlrState.level4 = 1; }, true},
        {"dead", [](creature_s *c) { c->obj.dead = 2; }, false},
        {"finished", [](creature_s *) { PlrState.finished = 1; }, false},
        {"finished a race without winning it", [](creature_s *) { PlrState.finished = 2; }, false},
        {"a boss beaten", [](creature_s *) { boss_dead = 1; }, false},
        {"no aiming tick yet", [](creature_s *) { plr_target_frame = 0; }, false},
        {"in the mech, any action",
         [](creature_s *c) {
             VEHICLECONTROL = 1;
             c->obj.vehicle = 68;
             c->obj.anim.action = 34;
         },
         true},
        {"on the gun ride, any action",
         [](creature_s *c) {
             VEHICLECONTROL = 1;
             c->obj.vehicle = 178;
             c->obj.anim.action = 34;
         },
         true},
        {"in the mech on foot control",
         [](creature_s *c) {
             // VEHICLECONTROL stays 0 from aim_s, so being in the mech does not lift the demand
             // for an aiming action, and 34 is none.
             c->obj.vehicle = 68;
             c->obj.anim.action = 34;
         },
         false},
        {"in another vehicle",
         [](creature_s *c) {
             VEHICLECONTROL = 1;
             c->obj.vehicle = 32;
             c->obj.anim.action = 34;
         },
         false},
        {"in the mech, dead",
         [](creature_s *c) {
             // The action is left at 78, so being dead is the only reason for the sight to be
             // missing.
             VEHICLECONTROL = 1;
             c->obj.vehicle = 68;
             c->obj.dead = 2;
         },
         false},
    };
    for (const case_s &c : cases) {
        SCOPED_TRACE(c.what);
        aim_s aim;
        // Must come after aim_s is built, whose constructor would overwrite these changes.
        c.set(player);
        DrawTarget();
        // A sight that shows is two draws, the beam and the cross; a hidden one must draw neither.
        EXPECT_EQ(g_draws.size(), c.shown ? 2u : 0u);
        // The destructor of aim_s does not reset this global, so the case that beats a boss would
        // otherwise leave it set for later tests.
        boss_dead = 0;
    }
}

TEST(Sight, ABeamFromTheSightToTheTargetAndACrossThere)
{
    for (int found = 0; found < 2; found++) {
        SCOPED_TRACE(found ? "on a target" : "on no target");
        aim_s aim;
        plr_target_found = found;
        DrawTarget();
        ASSERT_EQ(g_draws.size(), 2u);
        const draw_s &beam = g_draws[0], &cross = g_draws[1];
        EXPECT_EQ(beam.id, 148);
        kavec_s from = translation(beam.m);
        EXPECT_EQ(from.x, 1.0f);
        EXPECT_EQ(from.z, 3.0f);
        // The beam's length runs along its z axis, turned away from the
        // model's front: minus that axis reaches the target (to within the
        // angle table's steps).
        EXPECT_NEAR(column_length(beam.m, 2), 13.0f, 1e-4);
        // The z axis is about (-3, -4, -12), so subtracting it from the start (1, 2, 3) gives (4,
        // 6, 15).
        EXPECT_NEAR(from.x - beam.m.m[8], 4.0f, 0.05f);
        EXPECT_NEAR(from.y - beam.m.m[9], 6.0f, 0.05f);
        EXPECT_NEAR(from.z - beam.m.m[10], 15.0f, 0.05f);
        EXPECT_EQ(cross.id, found ? 131 : 130);
        EXPECT_EQ(translation(cross.m).z, 15.0f);
        EXPECT_NEAR(column_length(cross.m, 0), 1.0f, 1e-5);
    }
    // The cross turns with the body's heading plus the aim's yaw.
    auto cross_with = [](int yrot, int aimyrot) {
        aim_s aim;
        player->obj.yrot = (uint16_t)yrot;
        player->obj.aimyrot = (int16_t)aimyrot;
        player->obj.aimxrot = 0x800;
        DrawTarget();
        // The matrix is copied out before aim is destroyed, which clears the list; at() throws if
        // no cross was drawn.
        return g_draws.at(1).m;
    };
    // Both sums are 0x5000 with the same pitch, so the two matrices must agree in all sixteen
    // elements.
    kamtx_s a = cross_with(0x4000, 0x1000), b = cross_with(0x5000, 0);
    for (int k = 0; k < 16; k++)
        EXPECT_FLOAT_EQ(a.m[k], b.m[k]) << k;
}

// Aimed up or down, the cross faces the way the aim points: with the target
// straight along the aim from the sight, its front is the beam's way.
TEST(Sight, TheCrossFacesAlongTheAimUpOrDown)
{
    for (int pitch : {0x0E00, -0x0E00}) {
        SCOPED_TRACE(pitch);
        aim_s aim;
        // Heading and aim yaw add up to 0x3800, which is 78.75 degrees; the pitch of 0x0E00 is
        // about 19.7 degrees.
        player->obj.yrot = 0x3000;
        player->obj.aimyrot = 0x0800;
        player->obj.aimxrot = (int16_t)pitch;
        // The aim's direction: up for a positive pitch, turned by the heading
        // plus the aim's yaw.
        const double p = pitch * 2 * M_PI / 65536, a = 0x3800 * 2 * M_PI / 65536;
        // A unit vector, about (0.923, 0.337, 0.184) for the upward pitch, so 13 times it puts the
        // target 13 units from the sight.
        const double dir[3] = {sin(a) * cos(p), sin(p), cos(a) * cos(p)};
        plr_target_pos[1] = {plr_target_sightpos.x + 13 * (float)dir[0], plr_target_sightpos.y + 13 * (float)dir[1],
                             plr_target_sightpos.z + 13 * (float)dir[2]};
        DrawTarget();
        ASSERT_EQ(g_draws.size(), 2u);
        const kamtx_s &cross = g_draws[1].m;
        // The cross's z axis points toward the target, the reverse of the beam's. It can be
        // compared with a unit vector only because the cross is drawn at its own size; the
        // tolerance leaves room for rounding in the angles.
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(cross.m[8 + k], dir[k], 0.01) << k;
    }
}

} // namespace
