// Special terrain on terrain files written by the terrain tests' writer:
// binding objects to a scene's instances, the shape tests with their normals
// and ids, and blocks refused when they name no instance or run past their
// end.
#include <gtest/gtest.h>

#include <math.h>

#include "gamelib/specterr.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/support/om_console_float.h"

using terfix::TerrainTest;

namespace {

const char *const kIdentity = "[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]";

// A floor, and the special block: instance 0 carries a sphere, a box and a
// cylinder; instance 1 a sphere.
std::string level(const std::string &objects, const std::string &extra = "")
{
    // extra is spliced in just before the "objects" key, so a non-empty value must bring its own
    // trailing comma, as the "count": 40 case does.
    return R"({"blocks": [{"kind": "group", "runs": [[{"v": [[0, 0, 0], [8, 0, 0], [0, 0, 8], [8, 0, 8]]}]]},
      {"kind": "special", )" +
           extra + R"("objects": )" + objects + "}]}";
}

std::string shapes()
{
    // Centres and box corners are in the instance's own space. Instance 1's sphere at x = 1.5
    // therefore stands at x = 21.5 once make() has moved that instance to 20.
    return std::string(R"([{"instance": 0, "flags": 1, "radius": 10, "shapes": [
        {"type": 1, "id": 11, "c": [0, 0, 0], "r": 1},
        {"type": 2, "id": 12, "m": )") +
           kIdentity + R"(, "min": [4, -1, -1], "max": [6, 1, 1]},
        {"type": 3, "id": 13, "c": [0, 0, 5], "h": 2, "r": 1}]},
      {"instance": 1, "radius": 2, "shapes": [{"type": 1, "id": 21, "c": [1.5, 0, 0], "r": 1}]}])";
}

// Loads a level over a scene of two instances and binds its special block. The record is built in
// arena, apart from the terrain's load buffer.
struct Special : TerrainTest {
    terfix::Scene sc{2};
    alignas(8) uint8_t arena[256];
    // Every call starts again at the front of arena, so a record from an earlier call must not be
    // used after the next one. Returns null when the terrain itself does not load.
    SpecialTerrainType *make(const std::string &spec)
    {
        // The scene's constructor sets only the enabled bit, and without the visible bit the
        // collide check passes an instance over.
        sc.inst[0].flags.bits = KAINST_ENABLED | KAINST_VISIBLE;
        sc.inst[1].flags.bits = KAINST_ENABLED | KAINST_VISIBLE;
        sc.inst[1].mtx.m[12] = 20.0f;
        if (!load("special", terfix::spec(spec, tmp), &sc.scene))
            return nullptr;
        void *cursor = arena;
        return CreateSpecialTerrainData(nullptr, &sc.scene, &cursor);
    }
};

} // namespace

TEST_F(Special, ShapesAreHitWithTheirNormalAndId)
{
    SpecialTerrainType *st = make(level(shapes()));
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->table[0]);
    EXPECT_TRUE(st->table[1]);
    struct Case {
        const char *what;
        kavec_s p;
        float r;
        int result, id;
        kavec_s normal;
    };
    // Results are 1 for a sphere or cylinder, 2 for a box and 0 for a miss. A normal of 9 means it
    // is not compared: above the cylinder the point lies on its axis, where no sideways direction
    // stands out. At the box's corner both axes count in full, so the expected normal (1, 1, 0) is
    // not of unit length.
    const Case cases[] = {
        {"touching the sphere", {1.2f, 0, 0}, 0.5f, 1, 11, {1, 0, 0}},
        {"clear of everything", {2.5f, 0, 0}, 0.5f, 0, -1, {9, 9, 9}},
        {"a box from its +X side", {6.3f, 0, 0}, 0.5f, 2, 12, {1, 0, 0}},
        {"a box's corner region", {6.3f, 1.3f, 0}, 0.5f, 2, 12, {1, 1, 0}},
        {"inside the box: away from its centre", {5.5f, 0, 0}, 0.1f, 2, 12, {1, 0, 0}},
        {"just above the cylinder", {0, 2.3f, 5}, 0.5f, 1, 13, {9, 9, 9}},
        {"beside the cylinder", {1.3f, 1, 5}, 0.5f, 1, 13, {1, 0, 0}},
        {"the second instance's sphere", {21.5f, 0, 0.5f}, 0.1f, 1, 21, {0, 0, 1}},
    };
    om_test::on_console_thread([&] {
        for (const Case &c : cases) {
            // Set afresh for each case, so a miss must leave id at -1 and a hit cannot pass on
            // values left from the case before.
            kavec_s n = {9, 9, 9};
            int id = -1;
            EXPECT_EQ(SpecialTerrainCollideCheck(&c.p, st, &n, &id, c.r), c.result) << c.what;
            EXPECT_EQ(id, c.id) << c.what;
            if (c.normal.x != 9 && c.result) {
                EXPECT_NEAR(n.x, c.normal.x, 1e-5) << c.what;
                EXPECT_NEAR(n.y, c.normal.y, 1e-5) << c.what;
                EXPECT_NEAR(n.z, c.normal.z, 1e-5) << c.what;
            }
            if (c.id == 13) {
                EXPECT_EQ(n.y, 0.0f) << "a cylinder pushes out sideways only";
            }
        }
        // Exactly at the bounding distance the shapes are still tested.
        kavec_s at = {22.5f, 0, 0};
        int id = -1;
        // The point is 2.5 from the instance's origin at x = 20, exactly its radius of 2 plus the
        // 0.5 asked for. A strict comparison would skip the sphere, which the point touches at
        // 21.5 + 1.
        EXPECT_EQ(SpecialTerrainCollideCheck(&at, st, nullptr, &id, 0.5f), 1);
        EXPECT_EQ(id, 21);
        // An inactive instance is never tested.
        sc.inst[0].flags.bits = KAINST_ENABLED;
        kavec_s on = {1.2f, 0, 0};
        // The same point hit id 11 in the first case; only the visible bit has changed. Null
        // outputs are accepted, and below so is a null record.
        EXPECT_EQ(SpecialTerrainCollideCheck(&on, st, nullptr, nullptr, 0.5f), 0);
        EXPECT_EQ(SpecialTerrainCollideCheck(&on, nullptr, nullptr, nullptr, 0.5f), 0);
    });
}

TEST_F(Special, NothingToBindGivesNoRecord)
{
    void *cursor = arena;
    ASSERT_TRUE(load("plain", terfix::spec(R"({"blocks": [{"kind": "group", "runs": [[{"v": [[0, 0, 0], [8, 0, 0], [0, 0, 8], [8, 0, 8]]}]]}]})", tmp), &sc.scene));
    EXPECT_EQ(CreateSpecialTerrainData(nullptr, &sc.scene, &cursor), nullptr) << "no special block";
    // A refusal must take nothing from the caller's memory.
    EXPECT_EQ(cursor, (void *)arena);
    // With a good block loaded, only the scene can be the reason for the null results below.
    ASSERT_TRUE(make(level(shapes())));
    // The vector still holds one instance, so the pointer is not null and the count of 0 has to
    // decide.
    terfix::Scene empty(0);
    cursor = arena;
    EXPECT_EQ(CreateSpecialTerrainData(nullptr, &empty.scene, &cursor), nullptr) << "a scene without instances";
    EXPECT_EQ(CreateSpecialTerrainData(nullptr, nullptr, &cursor), nullptr);
}

// The block lies in the load buffer that the next level's files take over: a
// level whose terrain is not loaded has no block, not the last level's.
TEST_F(Special, ALevelWithoutTerrainHasNoBlock)
{
    ASSERT_TRUE(make(level(shapes())));
    void *cursor = base();
    EXPECT_EQ(terraininit(0, &cursor, base() + buf.size() - 16, 0, "no-such-level", &sc.scene, 0), nullptr);
    EXPECT_EQ(TarkoDataPtr(), nullptr) << "a terrain file that is not there";
    cursor = arena;
    EXPECT_EQ(CreateSpecialTerrainData(nullptr, &sc.scene, &cursor), nullptr);
    // Puts a block back in force, so that noterraininit() has something to clear.
    ASSERT_TRUE(make(level(shapes())));
    noterraininit();
    EXPECT_EQ(TarkoDataPtr(), nullptr) << "a level without terrain";
}

TEST_F(Special, DamagedBlocksAreRefused)
{
    struct Case {
        const char *what;
        std::string spec;
        const char *message;
    };
    // The scene has instances 0 and 1, so 2 is the first index past it. The oversized object needs
    // a second one behind it, since its size is what places the next object.
    const Case cases[] = {
        {"an instance past the scene's", level(R"([{"instance": 2, "shapes": []}])"),
         "invalid instance ix in special terrain object"},
        {"a shape of type 0", level(R"([{"instance": 0, "shapes": [{"type": 0, "id": 1}]}])"),
         "bad special terrain type <0>"},
        {"more objects than the block holds", level(R"([{"instance": 0, "shapes": []}])", R"("count": 40, )"),
         "past the block's"},
        {"a shape count past the block", level(R"([{"instance": 0, "count": 30, "shapes": [{"type": 1, "id": 1, "c": [0, 0, 0], "r": 1}]}])"),
         "past the block's"},
        {"an object size that leaves the block",
         level(R"([{"instance": 0, "size": 4000, "shapes": []}, {"instance": 0, "shapes": []}])"), "past the block's"},
    };
    for (const Case &c : cases) {
        std::string msg = console_image::fatal_of([&] { make(c.spec); });
        // An empty message, from a spec that was not refused, fails here too.
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
    }
}
