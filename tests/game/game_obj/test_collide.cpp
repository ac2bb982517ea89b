// The body collision tests: the box test against shapely's point-in-turned-
// rectangle answers and a table of side choices, the cylinder rule that adds
// the squares of the radii, the two-body overlap, the cylinder response with
// and without a leash, the top below a point, the ray against bodies, and
// the walks that hit creatures and pick items up.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "game/camera.h"
#include "game/crate.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/target.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/support/om_test_python.h"
#include "tests/game/main/world_fakes.h"

namespace {

// Starts each walk test from an empty registry, built trigonometry tables and an empty call log.
// The hook does nothing, level_part_2 is off because the hit walks do nothing while it is set, and
// -1 in new_mode and new_level means that no level change is pending.
struct registry_s {
    registry_s()
    {
        KaTrigInit();
        ClearGameObjects();
        CountGameObjects();
        world_calls.clear();
        world_hook = [](const char *, int, int) {};
        level_part_2 = 0;
        new_mode = new_level = -1;
    }
    ~registry_s()
    {
        ClearGameObjects();
        CountGameObjects();
    }
};

// An upright body of the given radius and height standing at pos.
void body(obj_s *b, kavec_s pos, float radius, float height, uint32_t flags)
{
    // The reset wipes the whole body, parent included, so it comes first and a caller that needs a
    // parent sets it afterwards. Registering clears a body too, which is why callers add it first
    // and fill it in second.
    ResetGameObject(b);
    // Equal positions make a body at rest. A test that needs a movement within the tick changes
    // oldpos itself.
    b->pos = b->oldpos = pos;
    b->radius = b->baseradius = radius;
    b->min = {-radius, 0.0f, -radius};
    b->max = {radius, height, radius};
    b->objbot = 0.0f;
    b->objtop = height;
    b->scale = b->oldscale = 1.0f;
    b->flags = flags;
    b->drawn = 1;
    // This height stands for no ground found. CreatureTopBelow returns the same number when
    // nothing is below.
    b->shadow = 2000000.0f;
    // NewTopBot needs the position, the scale and the own extents set above, and OldTopBot copies
    // its result, so the order is fixed.
    NewTopBot(b);
    OldTopBot(b);
}

} // namespace

TEST(Collide, TheBoxTestAtRadiusZeroIsAPointInATurnedRectangle)
{
    KaTrigInit();
    // The script prints one case a line: a tag, the box's corners, scale and turn, its place, the
    // point and the expected answer.
    std::string cases = om_test::python_oracle("tests/game/game_obj/cuboid_oracle.py");
    ASSERT_FALSE(cases.empty()) << "tests/game/game_obj/cuboid_oracle.py failed (python3-shapely missing?)";
    std::istringstream in(cases);
    std::string tag;
    int n = 0, inside = 0;
    // The tag is not compared. Reading it is what ends the loop when the output runs out.
    while (in >> tag) {
        obj_s b;
        ResetGameObject(&b);
        float scale, qx, qz, px, pz;
        int yrot, want;
        in >> b.min.x >> b.min.z >> b.max.x >> b.max.z >> scale >> yrot >> qx >> qz >> px >> pz >> want;
        b.scale = scale;
        b.yrot = (uint16_t)yrot;
        // The point is 5 above the box on purpose: a test in the XZ plane must give the same
        // answer at any height.
        kavec_s q = {qx, 0.0f, qz}, p = {px, 5.0f, pz};
        EXPECT_EQ(CylinderCuboidOverlapXZ(&p, &b, &q, 0.0f), want)
            << "box " << b.min.x << "," << b.min.z << " .. " << b.max.x << "," << b.max.z << " x" << scale << " turned "
            << yrot << " at " << qx << "," << qz << ", point " << px << "," << pz;
        n++;
        inside += want;
    }
    // Both floors keep the test from passing on short output, or on cases that nearly all lie
    // outside, where a function that always returned 0 would seem right.
    EXPECT_GT(n, 1000);
    EXPECT_GT(inside, 100);
}

TEST(Collide, TheBoxTestChoosesTheSideAndTheWayOut)
{
    KaTrigInit();
    // A box from -1 to 1 is tested with a radius of 0.5. Angles are 16-bit turns: 0 is +Z, 0x4000
    // is +X, 0x8000 is -Z and 0xC000 is -X. A side of -1 means that the call left it unset.
    struct row_s {
        const char *what;
        float x, z;
        int yrot;
        float scale;
        int hit, side;
        int angle; // -1: the corner's own direction, checked apart
    } rows[] = {
        {"on the -X side line, the -X depth smallest", -1.0f, 0.2f, 0, 1.0f, 1, SIDE_MINUS_X, 0xC000},
        {"just inside +X", 0.9f, 0.0f, 0, 1.0f, 1, SIDE_PLUS_X, 0x4000},
        {"beyond +Z within the radius", 0.0f, 1.2f, 0, 1.0f, 1, SIDE_PLUS_Z, 0},
        {"beyond -Z, off centre", 0.1f, -1.3f, 0, 1.0f, 1, SIDE_MINUS_Z, 0x8000},
        {"beyond the reach of +X", 1.6f, 0.0f, 0, 1.0f, 0, -1, -1},
        {"a corner, further out in X: the Z side", 1.3f, 1.2f, 0, 1.0f, 1, SIDE_PLUS_Z, -1},
        {"a corner at equal distances: the X side", 1.2f, 1.2f, 0, 1.0f, 1, SIDE_PLUS_X, -1},
        {"a corner out of reach still names its side", 1.4f, 1.4f, 0, 1.0f, 0, SIDE_PLUS_X, -1},
        {"a box turned a quarter: its +Z side faces +X", 0.9f, 0.0f, 0x4000, 1.0f, 1, SIDE_PLUS_Z, 0x4000},
        {"a box at twice its size", 1.8f, 0.0f, 0, 2.0f, 1, SIDE_PLUS_X, 0x4000},
        // Equal depths inside the widened box: each quarter's tie has its own side.
        {"equal -X and -Z depths: -X", -0.5f, -0.5f, 0, 1.0f, 1, SIDE_MINUS_X, 0xC000},
        {"equal -X and +Z depths: -X", -0.5f, 0.5f, 0, 1.0f, 1, SIDE_MINUS_X, 0xC000},
        {"equal +X and -Z depths: +X", 0.5f, -0.5f, 0, 1.0f, 1, SIDE_PLUS_X, 0x4000},
        {"equal +X and +Z depths: +X", 0.5f, 0.5f, 0, 1.0f, 1, SIDE_PLUS_X, 0x4000},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        obj_s b;
        ResetGameObject(&b);
        b.min = {-1.0f, 0.0f, -1.0f};
        b.max = {1.0f, 1.0f, 1.0f};
        b.scale = r.scale;
        b.yrot = (uint16_t)r.yrot;
        kavec_s q = {0, 0, 0}, p = {r.x, 0, r.z};
        // Values that no call produces, to show what was left alone. At x 1.6 the point is past 1
        // + 0.5 and is turned down before a side is chosen, so -1 stays. At the corner (1.4, 1.4)
        // the side is named first, then the distance of 0.57 fails against 0.5.
        temp_cuboid_side = -1;
        temp_cuboid_bounce_angle = -1.0f;
        // On the first row the depths into the widened box are 0.5 at -X and 1.3 at +Z, so -X
        // wins. In the quarter-turned row the side is named in the box's own frame, while the
        // angle is in the world's.
        EXPECT_EQ(CylinderCuboidOverlapXZ(&p, &b, &q, 0.5f), r.hit);
        EXPECT_EQ(temp_cuboid_side, r.side);
        if (r.hit && r.angle >= 0) {
            EXPECT_EQ(temp_cuboid_bounce_angle, (float)r.angle);
        }
        if (r.hit && r.angle < 0) {
            // The expected direction runs from the corner at (1, 1) to the point. At (1.2, 1.2)
            // both offsets are 0.2, an eighth of a turn, about 8192.
            int corner = KaAtan2D(r.x - 1.0f, r.z - 1.0f);
            EXPECT_EQ(temp_cuboid_bounce_angle, (float)corner);
            EXPECT_GT(temp_cuboid_bounce_angle, 0.0f);
            EXPECT_LT(temp_cuboid_bounce_angle, 16384.0f) << "out of the corner, between +Z and +X";
        }
    }
}

TEST(Collide, TwoCylindersTouchByTheSumOfTheirSquaredRadii)
{
    // They touch while ra * ra + rb * rb is at least d * d. For two radii of 1 the sum is 2, which
    // reaches 1.4 (1.96) but not 1.5 (2.25). Equality counts: 0.25 against 0.25 touches.
    struct row_s {
        float ra, rb, d;
        int touch;
    } rows[] = {
        {1.0f, 1.0f, 1.5f, 0}, // the circles overlap, but 1 + 1 < 2.25
        {1.0f, 1.0f, 1.4f, 1},
        {0.5f, 0.0f, 0.5f, 1},
        {0.5f, 0.0f, 0.51f, 0},
    };
    for (const row_s &r : rows) {
        // The 7 units of height between the two must not matter.
        kavec_s a = {0, 0, 0}, b = {0, 7.0f, r.d};
        EXPECT_EQ(CylinderCylinderOverlapXZ(&a, r.ra, &b, r.rb), r.touch) << r.ra << " " << r.rb << " " << r.d;
    }
}

TEST(Collide, TwoBodiesOverlapInHeightAndOnTheGround)
{
    KaTrigInit();
    obj_s a, b;
    body(&a, {0, 0, 0}, 0.5f, 1.0f, OBJ_CREATURE);
    // Heights 0 to 1 and 0.5 to 1.5 overlap. On the ground this test uses the plain sum of the
    // radii, not the sum of their squares: 0.8 lies within 0.5 + 0.5, though 0.64 is more than
    // 0.25 + 0.25.
    body(&b, {0.8f, 0.5f, 0.0f}, 0.5f, 1.0f, OBJ_CREATURE);
    temp_yrot = -1;
    EXPECT_EQ(GameObjectOverlap(&a, &b, 0), 1);
    EXPECT_EQ(temp_yrot, -1) << "no angle unless asked for";
    EXPECT_EQ(GameObjectOverlap(&a, &b, 1), 1);
    EXPECT_EQ(temp_yrot, 0x4000) << "from a toward b, along +X";
    // Only pos is moved and the stored bot and top stay stale, so the answers below depend on
    // heights worked out afresh from pos and the own extents.
    b.pos = {1.0f, 1.0f, 0.0f};
    EXPECT_EQ(GameObjectOverlap(&a, &b, 0), 1) << "touching on its top and its rim";
    b.pos = {1.0f, -1.0f, 0.0f};
    EXPECT_EQ(GameObjectOverlap(&a, &b, 0), 1) << "touching on its bottom";
    b.pos = {0.8f, 1.01f, 0.0f};
    EXPECT_EQ(GameObjectOverlap(&a, &b, 0), 0) << "above";
    b.pos = {1.01f, 0.0f, 0.0f};
    EXPECT_EQ(GameObjectOverlap(&a, &b, 0), 0) << "apart on the ground";
    // A locator body stands at its locator, and only while drawn with one.
    CharacterModel model{};
    kamtx_s loc{};
    // The case needs just a non-null locator entry, so the address of a plain int serves.
    int marker = 0;
    model.pLOCATOR[0] = (KAPOINTOFINTEREST_s *)&marker;
    // Element 12 is the X of the matrix's translation. The body itself still stands at 1.01, where
    // the last check found no overlap, so a hit proves that the locator's place was used.
    loc.m[12] = 0.5f;
    b.flags |= OBJ_AT_LOCATOR;
    b.model = &model;
    b.pLOCATOR = &loc;
    EXPECT_EQ(GameObjectOverlap(&a, &b, 0), 1) << "at its locator";
    b.drawn = 0;
    EXPECT_EQ(GameObjectOverlap(&a, &b, 0), 0) << "not drawn: its locator is stale";
    // Drawn again before the model loses its locator, so that each miss has a single cause.
    b.drawn = 1;
    model.pLOCATOR[0] = nullptr;
    EXPECT_EQ(GameObjectOverlap(&a, &b, 0), 0) << "its model has no locator";
}

TEST(Collide, ACylinderStandsAMoverOnTopHitsItFromBelowOrPushesItOff)
{
    KaTrigInit();
    // The obstacle fills heights 0 to 1 and the mover is 1 tall. Landing takes its bottom from 1.1
    // to 0.95, across the top at 1.0. From below its top goes from -0.1 to 0.05, across the bottom
    // at 0. The margin rows start 0.005 past the edge.
    struct row_s {
        const char *what;
        float y, oldy;   // the mover's height now and at the start of the tick
        float x;         // its ground place
        uint32_t flags;  // the obstacle's
        int result;
        float pos_y;     // -1: unchanged
        int ground;
        int turned;      // the obstacle's turn was passed on
    } rows[] = {
        {"landing on top", 0.95f, 1.1f, 0.3f, 0, 2, 1.0f, 3, 1},
        {"landing from a little below its old top, within the margin", 0.95f, 0.995f, 0.3f, 0, 2, 1.0f, 3, 1},
        {"from below", -0.95f, -1.1f, 0.3f, 0, 4, -1.0f, 0, 0},
        {"from below, a little into it before, within the margin", -0.95f, -0.995f, 0.3f, 0, 4, -1.0f, 0, 0},
        {"from below, turned by a carrier", -0.95f, -1.1f, 0.3f, OBJ_CARRIES, 4, -1.0f, 0, 1},
        {"from the side", 0.5f, 0.5f, 0.3f, 0, 1, -1, 0, 0},
        {"above it: its top becomes the ground", 1.5f, 1.5f, 0.3f, 0, 0, -1, 0, 0},
        {"apart", 0.5f, 0.5f, 1.2f, 0, 0, -1, 0, 0},
    };
    // Speeds are per tick, so they depend on the rate: 0.05 at 60 Hz and 0.06 at 50 Hz are both 3
    // units a second.
    for (int hz : {50, 60}) {
        om_hz = hz;
        for (const row_s &r : rows) {
            SCOPED_TRACE(r.what);
            SCOPED_TRACE(hz);
            obj_s a, b;
            body(&b, {0, 0, 0}, 0.5f, 1.0f, OBJ_CREATURE | r.flags);
            // A moving, turning obstacle shows what it passes on. Its 0.01 in X takes the mover
            // from 0.3 to 0.31, and the turn then keeps that distance from the centre.
            b.mom = {0.01f, 0.02f, 0.0f};
            b.dyrot = 0x100;
            body(&a, {r.x, r.y, 0.0f}, 0.25f, 1.0f, OBJ_PLAYER);
            // Only the old position is changed here; oldbot and oldtop stay at the present height,
            // as body() left them.
            a.oldpos.y = r.oldy;
            int got = ObjectCylinderCollision(&a, &b, 1.0f, 0);
            EXPECT_EQ(got, r.result);
            if (r.pos_y != -1) {
                EXPECT_FLOAT_EQ(a.pos.y, r.pos_y);
            }
            EXPECT_EQ(a.ground, r.ground);
            EXPECT_EQ(a.yrot != 0, r.turned != 0);
            if (got == 2 || got == 4) {
                EXPECT_NEAR(hypotf(a.pos.x, a.pos.z), 0.31f, 1e-3f) << "carried along, turned about the centre";
                // Landing takes over the obstacle's vertical speed of 0.02. A hit from below takes
                // it less one tick's share, 0.01 at 60 Hz or 0.012 at 50 Hz.
                EXPECT_FLOAT_EQ(a.mom.y, got == 2 ? 0.02f : 0.02f - (hz == 60 ? 0.01f : 0.012f));
            }
            if (got == 2) {
                EXPECT_EQ(a.shadow, 1.0f);
            }
            if (got == 1) {
                EXPECT_NEAR(a.mom.x, hz == 60 ? 0.05f : 0.06f, 1e-4f) << "pushed straight out";
                EXPECT_NEAR(a.mom.z, 0.0f, 1e-4f);
            }
            if (r.y == 1.5f) {
                EXPECT_EQ(a.shadow, 1.0f);
                EXPECT_EQ(a.gotshadow, 1);
            }
        }
    }
    om_hz = 50;
    // Above it, a ground already found from a body stays unless this top is higher.
    for (float found : {0.5f, 3.0f}) {
        obj_s a, b;
        body(&b, {0, 0, 0}, 0.5f, 1.0f, OBJ_CREATURE);
        body(&a, {0.3f, 1.5f, 0.0f}, 0.25f, 1.0f, OBJ_PLAYER);
        a.gotshadow = 1;
        a.shadow = found;
        EXPECT_EQ(ObjectCylinderCollision(&a, &b, 1.0f, 0), 0);
        EXPECT_EQ(a.shadow, found == 0.5f ? 1.0f : 3.0f) << found;
    }
}

TEST(Collide, ALeashPullsTheMoverOntoItsCircleBeforeTheHeightTests)
{
    KaTrigInit();
    obj_s a, b;
    body(&b, {0, 0, 0}, 0.5f, 1.0f, OBJ_CREATURE);
    // The third argument scales the summed radii: 0.5 * (0.5 + 0.5) puts the circle at 0.5. The
    // mover is 2 units away, and the obstacle has no speed, so a change in X comes from the leash
    // alone.
    body(&a, {2.0f, 0.95f, 0.0f}, 0.5f, 1.0f, OBJ_PLAYER);
    a.oldpos.y = 1.1f;
    EXPECT_EQ(ObjectCylinderCollision(&a, &b, 0.5f, 0), 0) << "without the leash: too far";
    EXPECT_EQ(a.pos.x, 2.0f);
    EXPECT_EQ(ObjectCylinderCollision(&a, &b, 0.5f, 1), 2) << "on half the summed radii, then landed";
    EXPECT_FLOAT_EQ(a.pos.x, 0.5f);
    EXPECT_FLOAT_EQ(a.pos.y, 1.0f);
    // The first landing raised the mover to 1.0, so it is put back below the top. Its old height
    // is still 1.1, and it lands again.
    a.pos = {0.2f, 0.95f, 0.0f};
    EXPECT_EQ(ObjectCylinderCollision(&a, &b, 0.5f, 1), 2);
    EXPECT_FLOAT_EQ(a.pos.x, 0.2f) << "inside the circle: left where it is";
}

TEST(Collide, TheTopBelowAPointIsTheHighestOfTheMaskedBodies)
{
    registry_s reg;
    kavec_s p = {0.1f, -50.0f, 0.0f};
    EXPECT_EQ(CreatureTopBelow(&p, OBJ_CREATURE), 2000000.0f) << "an empty registry";
    // Each unwanted body has a top that would win if it counted: the item's 9, the box's 4 and the
    // hidden one's 7.
    static obj_s low, high, other, box, hidden;
    AddGameObject(&low, nullptr);
    AddGameObject(&high, nullptr);
    AddGameObject(&other, nullptr);
    AddGameObject(&box, nullptr);
    AddGameObject(&hidden, nullptr);
    body(&low, {0, 0, 0}, 0.5f, 1.0f, OBJ_CREATURE);
    body(&high, {0.3f, 0, 0}, 0.5f, 2.0f, OBJ_CREATURE);
    body(&other, {0, 0, 0}, 0.5f, 9.0f, OBJ_ITEM);
    body(&box, {3.0f, 0, 0}, 0.5f, 4.0f, OBJ_CREATURE | OBJ_BOX);
    body(&hidden, {0, 0, 0}, 0.5f, 7.0f, OBJ_CREATURE);
    hidden.hidden = 1;
    EXPECT_EQ(CreatureTopBelow(&p, OBJ_CREATURE), 2.0f) << "no test of the point's own height";
    EXPECT_EQ(CreatureTopBelow(&p, OBJ_CREATURE | OBJ_ITEM), 9.0f);
    // Near a corner of the box at (3, 0), 0.4 off on both axes. That is 0.57 from the centre, past
    // the radius of 0.5, so a round test would miss here and the box test hits.
    kavec_s q = {3.4f, 0.0f, -0.4f};
    EXPECT_EQ(CreatureTopBelow(&q, OBJ_CREATURE), 4.0f) << "inside the box";
    q.x = 3.6f;
    EXPECT_EQ(CreatureTopBelow(&q, OBJ_CREATURE), 2000000.0f) << "just outside it";
}

TEST(Collide, TheRayTestsEachBodyInItsOwnFrameAndKeepsTheNearest)
{
    registry_s reg;
    kavec_s from = {0, 0.5f, -5.0f}, to = {0, 0.5f, 5.0f};
    // With no body to meet, the ratio stays 1, the whole ray, and no face is named.
    EXPECT_EQ(CreatureRayCast(&from, &to), 0);
    EXPECT_EQ(temp_ratio, 1.0f);
    EXPECT_EQ(temp_face, 0);
    static obj_s c;
    AddGameObject(&c, nullptr);
    body(&c, {1.0f, 0, 0}, 0.4f, 1.0f, OBJ_CREATURE);
    c.scale = 2.0f;
    c.yrot = 0x4000;
    // The box test is the crates' own, on the ends moved by the body's place
    // and turned back by its heading: facing +X the ray along +Z runs along
    // -X, 0.2 off the body's middle, so it enters the box's +X face (the
    // cylinder's radius, not scaled again) four tenths of a unit early.
    EXPECT_EQ(CreatureRayCast(&from, &to), 0) << "1 unit aside: past the radius of 0.4";
    c.pos.x = 0.2f;
    EXPECT_EQ(CreatureRayCast(&from, &to), 1);
    // The face is met at z -0.4, 4.6 units along a ray of 10. A radius scaled to 0.8 would have
    // given 0.42.
    EXPECT_NEAR(temp_ratio, 0.46f, 1e-5f);
    EXPECT_EQ(temp_face, CRATE_FACE_HIGH_X);
    // Its height scaled: 1 times 2.
    from.y = to.y = 1.9f;
    EXPECT_EQ(CreatureRayCast(&from, &to), 1);
    from.y = to.y = 2.1f;
    EXPECT_EQ(CreatureRayCast(&from, &to), 0);
    // Two bodies on the ray: the nearer hit is kept whichever is tested first
    // (the first registered, c, is tested first).
    from.y = to.y = 0.5f;
    static obj_s d;
    AddGameObject(&d, nullptr);
    // At z -2 the second body is entered at -2.4, a ratio of 0.26, and replaces c. At z 3 it would
    // be entered at 2.6, a ratio of 0.76, and c's 0.46 stays.
    const struct {
        float dz, ratio;
    } order[] = {{-2.0f, 0.26f}, {3.0f, 0.46f}};
    for (const auto &o : order) {
        body(&d, {0, 0, o.dz}, 0.4f, 1.0f, OBJ_ITEM);
        EXPECT_EQ(CreatureRayCast(&from, &to), 1);
        EXPECT_NEAR(temp_ratio, o.ratio, 1e-5f) << "the second body at z " << o.dz;
    }
}

TEST(Collide, ARailPositionSendsFlyingTheCreaturesItHasPassed)
{
    registry_s reg;
    int rails = nRAILS;
    nRAILS = 0; // no rails: each creature keeps the rail position it has
    static creature_s behind, ahead, veiled, hero;
    // The rail position lies at step 4, so a body at step 2 has been passed and one at step 6 has
    // not. The hidden one and the player also stand at step 2, so only their own marks can spare
    // them.
    struct {
        creature_s *c;
        uint32_t flags;
        int along, hidden;
    } place[] = {
        {&behind, OBJ_CREATURE, 2, 0},
        {&ahead, OBJ_CREATURE, 6, 0},
        {&veiled, OBJ_CREATURE, 2, 1},
        {&hero, OBJ_CREATURE | OBJ_PLAYER, 2, 0},
    };
    for (auto &p : place) {
        *p.c = creature_s{};
        p.c->used = p.c->on = 1;
        AddGameObject(&p.c->obj, p.c);
        body(&p.c->obj, {0, 0, 0}, 0.3f, 1.0f, p.flags);
        // body() has just reset the parent to null, so it is set again here.
        p.c->obj.parent = p.c;
        p.c->obj.character = 50;
        p.c->obj.hidden = (uint8_t)p.hidden;
        p.c->obj.RPos.iRAIL = 0;
        p.c->obj.RPos.iALONG = (int16_t)p.along;
        p.c->obj.RPos.fALONG = 0.5f;
    }
    RailPosition w{};
    w.iRAIL = 0;
    w.iALONG = 4;
    w.fALONG = 0.1f;
    w.pos = {0.0f, 0.0f, 10.0f};
    // The idle case comes first, while nothing is dead, so the same bodies serve for the real
    // wipe. Both calls return 0, and the outcome has to be read from the bodies.
    level_part_2 = 1;
    EXPECT_EQ(WipeCreatures(&w), 0);
    EXPECT_EQ(behind.obj.dead, 0) << "the second part of a level";
    level_part_2 = 0;
    EXPECT_EQ(WipeCreatures(&w), 0);
    EXPECT_EQ(behind.obj.dead, 1);
    EXPECT_GT(behind.obj.mom.z, 0.0f) << "toward the rail position's point";
    EXPECT_GT(behind.obj.mom.y, 0.0f);
    EXPECT_NEAR(behind.obj.mom.x, 0.0f, 1e-5f);
    EXPECT_EQ(ahead.obj.dead, 0);
    EXPECT_EQ(veiled.obj.dead, 0);
    EXPECT_EQ(hero.obj.dead, 0) << "the player is not a creature to wipe";
    // One sound for the one creature sent flying.
    EXPECT_EQ(std::count(world_calls.begin(), world_calls.end(), "GameSfx 55"), 1);
    nRAILS = rails;
}

TEST(Collide, HittingCreaturesTakesTheFirstAndTagsItsTick)
{
    registry_s reg;
    static creature_s hero, a, b;
    obj_s probe;
    body(&probe, {0, 0, 0}, 0.3f, 1.0f, 0);
    // The order of registering is the order of the walk: the hero is met first, then a, then b.
    // All three stand in one place, so the hero would be hit first if he were not passed over.
    for (creature_s *c : {&hero, &a, &b}) {
        *c = creature_s{};
        AddGameObject(&c->obj, c);
        body(&c->obj, {0.2f, 0, 0}, 0.3f, 1.0f, OBJ_CREATURE);
        c->obj.parent = c;
        c->obj.character = 50;
        c->obj.vulnerable = 0x100;
        c->used = c->on = 1;
    }
    int8_t kept = CRemap[50];
    CRemap[50] = 0; // its model is loaded: a death needs one
    hero.obj.flags |= OBJ_PLAYER; // the player's own body is never hit
    // The second argument chooses the kind of death and the third is the value written to
    // tickflag.
    EXPECT_EQ(HitCreatures(&probe, 1, 2), 1);
    EXPECT_EQ(a.tickflag, 2);
    EXPECT_EQ(a.obj.dead, 4) << "kind 1: the hit effect's death";
    EXPECT_EQ(b.tickflag, 0) << "the walk stops at the first";
    EXPECT_EQ(hero.tickflag, 0);
    EXPECT_EQ(hero.obj.dead, 0);
    EXPECT_EQ(b.obj.dead, 0);
    EXPECT_EQ(HitCreatures(&probe, 0, 3), 1) << "the first is dead: the second";
    // Kind 0 gives death type 1, the fly-off. The creature stands at x 0.2 and the probe at 0, so
    // the launch goes toward +X.
    EXPECT_EQ(b.obj.dead, 1);
    EXPECT_GT(b.obj.mom.x, 0.0f) << "launched away from the probe";
    EXPECT_EQ(HitCreatures(&probe, 1, 4), 0) << "none left alive";
    // An immune body is only marked; one that the hit cannot hurt is tagged.
    a.obj.dead = 0;
    a.obj.flags |= OBJ_IMMUNE;
    EXPECT_EQ(HitCreatures(&probe, 2, 4), 1);
    EXPECT_EQ(a.obj.hit, 1);
    EXPECT_EQ(a.obj.dead, 0);
    a.obj.flags &= ~(uint32_t)OBJ_IMMUNE;
    EXPECT_EQ(HitCreatures(&probe, 2, 4), 1);
    EXPECT_EQ(a.obj.dead, 21) << "kind 2: the vanishing death";
    a.obj.dead = 0;
    // With no vulnerable bits the hit still counts and returns 1. It tags the tick but does not
    // kill.
    a.obj.vulnerable = 0;
    a.tickflag = 0;
    EXPECT_EQ(HitCreatures(&probe, 2, 3), 1);
    EXPECT_EQ(a.obj.dead, 0);
    EXPECT_EQ(a.tickflag, 3);
    level_part_2 = 1;
    EXPECT_EQ(HitCreatures(&probe, 2, 3), 0) << "the second part of a level";
    level_part_2 = 0;
    CRemap[50] = kept;
}

TEST(Collide, HittingItemsPicksUpTheFirstLiveOne)
{
    registry_s reg;
    static creature_s veiled, gem;
    // The hidden item is registered first and in the same place as the gem, so it would be the one
    // taken if hidden items counted. Character 117 would set bit 0x1, where the gem sets 0x8.
    veiled = creature_s{};
    veiled.used = veiled.on = 1;
    AddGameObject(&veiled.obj, &veiled);
    body(&veiled.obj, {0.2f, 0, 0}, 0.3f, 1.0f, OBJ_ITEM);
    veiled.obj.parent = &veiled;
    veiled.obj.character = 117;
    veiled.obj.hidden = 1;
    gem = creature_s{};
    gem.used = gem.on = 1;
    AddGameObject(&gem.obj, &gem);
    body(&gem.obj, {0.2f, 0, 0}, 0.3f, 1.0f, OBJ_ITEM);
    gem.obj.parent = &gem;
    gem.obj.character = 121;
    obj_s probe;
    body(&probe, {0, 0, 0}, 0.3f, 1.0f, 0);
    plr_items = 0;
    // In the second part of a level the walk picks nothing up, and the gem is still there for the
    // next call.
    level_part_2 = 1;
    EXPECT_EQ(HitItems(&probe), 0);
    level_part_2 = 0;
    EXPECT_EQ(HitItems(&probe), 1);
    EXPECT_EQ(plr_items, 0x8) << "the hidden crystal before it is passed by";
    EXPECT_EQ(gem.obj.dead, 1);
    EXPECT_EQ(gem.on, 0);
    EXPECT_EQ(HitItems(&probe), 0) << "a picked-up item is dead";
}
