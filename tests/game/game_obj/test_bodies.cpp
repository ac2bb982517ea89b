// The body registry and the small body functions.
#include <gtest/gtest.h>

#include "game/creature.h"
#include "game/game_obj.h"
#include "game/main.h"

namespace {

// The registry is global, so it is emptied on both sides of a test. CountGameObjects has to follow
// ClearGameObjects, because clearing drops the pointers but leaves GAMEOBJECTCOUNT at its last
// value.
struct registry_s {
    registry_s()
    {
        ClearGameObjects();
        CountGameObjects();
    }
    ~registry_s()
    {
        ClearGameObjects();
        CountGameObjects();
    }
};

} // namespace

TEST(Bodies, TheRegistryHoldsSixtyFourAndCountsToTheHighestSlot)
{
    registry_s r;
    // One body more than there are slots. They are static, so the pointers kept in the registry
    // stay valid for the whole test.
    static obj_s b[GAME_OBJECTS + 1];
    for (int i = 0; i < GAME_OBJECTS; i++)
        ASSERT_EQ(AddGameObject(&b[i], &b[i]), 1) << i;
    EXPECT_EQ(GAMEOBJECTCOUNT, 64);
    // Static storage starts at zero, so without this write the later check of pos.x could not tell
    // a cleared body from an untouched one.
    b[GAME_OBJECTS].pos.x = 5.0f;
    EXPECT_EQ(AddGameObject(&b[GAME_OBJECTS], nullptr), 0) << "the 65th";
    EXPECT_EQ(GAMEOBJECTCOUNT, 64);
    EXPECT_EQ(b[GAME_OBJECTS].pos.x, 0.0f) << "cleared though not registered";
    EXPECT_EQ(b[GAME_OBJECTS].size, 1.0f);
    // Empties slots 10 to 63. The count is the highest used slot plus one, so with 0 to 9 left it
    // is 10.
    for (int i = 10; i < GAME_OBJECTS; i++)
        RemoveGameObject(&b[i]);
    EXPECT_EQ(GAMEOBJECTCOUNT, 10);
    // Slot 9 is still used, so freeing 5 leaves 10. Freeing 9 next makes slot 8 the highest, and
    // the count 9.
    EXPECT_EQ(RemoveGameObject(&b[5]), 10) << "a hole keeps the count";
    EXPECT_EQ(RemoveGameObject(&b[9]), 9);
    EXPECT_EQ(RemoveGameObject(&b[9]), 9) << "not registered: only the recount";
    ASSERT_EQ(AddGameObject(&b[40], nullptr), 1);
    EXPECT_EQ(b[40].slot, 5) << "the first free slot";
    ClearGameObjects();
    EXPECT_EQ(GAMEOBJECTCOUNT, 9) << "clearing leaves the count";
    // Relies on the stale count of 9: it spans slots 0 to 8, the ones that held bodies just before
    // the clear.
    for (int i = 0; i < GAMEOBJECTCOUNT; i++)
        EXPECT_EQ(pObj[i], nullptr);
    EXPECT_EQ(CountGameObjects(), 0);
}

TEST(Bodies, ANewBodyHasItsDefaults)
{
    obj_s b;
    // Noise in each byte makes a field that the reset misses show up, where a fresh stack body
    // might hold zeros by chance.
    memset(&b, 0x5a, sizeof b);
    ResetGameObject(&b);
    EXPECT_EQ(b.size, 1.0f);
    EXPECT_EQ(b.scale, 1.0f);
    EXPECT_EQ(b.RPos.iRAIL, -1);
    EXPECT_EQ(b.RPos.iALONG, -1);
    EXPECT_EQ(b.layer, 255);
    EXPECT_EQ(b.roof, 255);
    EXPECT_EQ(b.surfaceheight, 2000000.0f);
    EXPECT_EQ(b.parent, nullptr);
    EXPECT_EQ(b.dead, 0);
}

TEST(Bodies, ExtentsFollowTheShapeTheStateAndAnUpsideDownHanging)
{
    // One state of a creature 0.9 tall and the extents expected from it. bot and top are in the
    // body's own units, before scale and position.
    struct row_s {
        const char *what;
        uint32_t flags;
        int shape, ground, oldground, crouch, slam;
        float bot, top;
    } rows[] = {
        {"upside down", OBJ_UPSIDEDOWN, 0, 0, 0, 0, 0, -0.9f, 0.0f},
        {"upper half only", 0, 2, 0, 0, 0, 0, 0.45f, 0.9f},
        {"full height", 0, 1, 0, 0, 0, 0, 0.0f, 0.9f},
        {"standing", 0, 0, 3, 0, 0, 0, 0.0f, 0.9f},
        {"crouching", 0, 0, 3, 0, 1, 0, 0.0f, 0.45f},
        {"crouching as it leaves the ground", 0, 0, 0, 3, 1, 0, 0.0f, 0.45f},
        {"in the air", 0, 0, 0, 0, 0, 0, 0.0f, 0.9f},
        {"slamming in the air", 0, 0, 0, 0, 0, 1, 0.0f, 0.45f},
        {"after the slam", 0, 0, 0, 0, 0, 3, 0.0f, 0.9f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        creature_s c{};
        c.obj.min = {0.0f, 0.0f, 0.0f};
        c.obj.max = {0.0f, 0.9f, 0.0f};
        c.obj.flags = r.flags;
        c.obj.shape = (uint8_t)r.shape;
        c.obj.ground = (uint8_t)r.ground;
        c.obj.oldground = (uint8_t)r.oldground;
        c.crouch = (uint8_t)r.crouch;
        c.slam = (uint8_t)r.slam;
        GetTopBot(&c);
        EXPECT_FLOAT_EQ(c.obj.objbot, r.bot);
        EXPECT_FLOAT_EQ(c.obj.objtop, r.top);
        // World extents are pos.y plus the own extent times the scale. Upside down that gives 2 -
        // 0.9 * 2 = 0.2 up to 2.0; standing gives 2.0 to 3.8. GetTopBot must have run first, since
        // it supplies objbot and objtop.
        c.obj.pos.y = 2.0f;
        c.obj.scale = 2.0f;
        NewTopBot(&c.obj);
        EXPECT_FLOAT_EQ(c.obj.bot, 2.0f + r.bot * 2.0f);
        EXPECT_FLOAT_EQ(c.obj.top, 2.0f + r.top * 2.0f);
        OldTopBot(&c.obj);
        EXPECT_EQ(c.obj.oldbot, c.obj.bot);
        EXPECT_EQ(c.obj.oldtop, c.obj.top);
    }
}

TEST(Bodies, AnAttacksReachComesFromItsBits)
{
    // From a base of 0.225, the far fall adds 0.5 and the near fall 0.25, and either one wins over
    // a spin set with it. A spin alone doubles the radius, or triples it to 0.675 for character 1
    // during a slide.
    struct row_s {
        int attack, character, slide;
        float reach;
    } rows[] = {
        {0, 0, 0, 0.225f},
        {ATTACK_FALL_FAR | ATTACK_SPIN, 0, 0, 0.725f},
        {ATTACK_FALL_NEAR | ATTACK_SPIN, 0, 0, 0.475f},
        {ATTACK_SPIN, 0, 0, 0.45f},
        {ATTACK_SPIN, 1, 0, 0.45f},
        {ATTACK_SPIN, 1, 5, 0.675f},
        {ATTACK_SPIN, 0, 5, 0.45f},
        {ATTACK_FROM_ABOVE, 1, 5, 0.225f},
    };
    for (const row_s &r : rows) {
        creature_s c{};
        // slidetime belongs to the creature and not to the body, so the radius function needs the
        // parent to reach it.
        c.obj.parent = &c;
        c.obj.baseradius = 0.225f;
        c.obj.scale = 1.0f;
        c.obj.attack = (uint16_t)r.attack;
        c.obj.character = (int16_t)r.character;
        c.slidetime = (int16_t)r.slide;
        EXPECT_FLOAT_EQ(GameObjectRadius(&c.obj), r.reach) << r.attack << " " << r.character << " " << r.slide;
    }
}

TEST(Bodies, AKilledItemLeavesLikeACreatureOutOfRange)
{
    creature_s c{};
    c.used = c.on = 1;
    c.obj.parent = &c;
    KillItem(&c.obj);
    EXPECT_EQ(c.obj.dead, 1);
    EXPECT_EQ(c.on, 0);
    EXPECT_EQ(c.offtime, 2);
}

TEST(Bodies, TheHerosMovesHalveHisHeightAndThePlayersRideGivesItsOwn)
{
    // Full height is 0.9 and half is 0.45. The slide counts for character 0 on the ground only:
    // with ground 0 the same slide time leaves him upright.
    struct row_s {
        const char *what;
        int character, ground, slide, slamland, slam;
        float top;
    } rows[] = {
        {"sliding", 0, 3, 5, 0, 0, 0.45f},
        {"the second character slides upright", 1, 3, 5, 0, 0, 0.9f},
        {"getting up from a slam", 0, 3, 0, 4, 0, 0.45f},
        {"a super slam in the air", 0, 0, 0, 0, 2, 0.45f},
        {"sliding off an edge", 0, 0, 5, 0, 0, 0.9f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        creature_s c{};
        c.obj.max = {0.0f, 0.9f, 0.0f};
        c.obj.character = (int16_t)r.character;
        c.obj.ground = (uint8_t)r.ground;
        c.slidetime = (int16_t)r.slide;
        c.slamland = (int16_t)r.slamland;
        c.slam = (uint8_t)r.slam;
        GetTopBot(&c);
        EXPECT_FLOAT_EQ(c.obj.objbot, 0.0f);
        EXPECT_FLOAT_EQ(c.obj.objtop, r.top);
    }
    // The player alone takes the sizes of what he rides or swims as.
    CharacterData saved[2] = {CData[68], CData[115]};
    // Extents chosen here make the mech row independent of the table's real numbers. The entry is
    // shared by the whole program, so it is put back at the end.
    CData[68].min.y = -0.3f;
    CData[68].max.y = 2.0f;
    struct ride_s {
        const char *what;
        creature_s *who;
        int control, vehicle;
        float bot, top;
    } rides[] = {
        {"on the mech", player, 1, 68, -0.3f, 2.0f},
        {"swimming", player, 2, -1, -0.225f, 0.225f},
        {"riding nothing", player, 1, -1, 0.0f, 0.9f},
        {"a creature in the water", &Character[3], 2, -1, 0.0f, 0.9f},
    };
    // Copied before the loop, since each row overwrites its creature with an empty one and both
    // are globals that other tests use.
    creature_s kept[2] = {*player, Character[3]};
    for (const ride_s &r : rides) {
        SCOPED_TRACE(r.what);
        *r.who = creature_s{};
        r.who->obj.max = {0.0f, 0.9f, 0.0f};
        r.who->obj.ground = 3;
        r.who->obj.vehicle = (int16_t)r.vehicle;
        // One global for the whole game, so the row with Character[3] sets it to swimming as well
        // and shows that the creature must also be the player.
        VEHICLECONTROL = r.control;
        GetTopBot(r.who);
        EXPECT_FLOAT_EQ(r.who->obj.objbot, r.bot);
        EXPECT_FLOAT_EQ(r.who->obj.objtop, r.top);
    }
    VEHICLECONTROL = 0;
    *player = kept[0];
    Character[3] = kept[1];
    CData[68] = saved[0];
    CData[115] = saved[1];
}
