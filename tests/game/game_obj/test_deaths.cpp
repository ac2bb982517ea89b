// Deaths and pickups, and the player's creature collision pass: the death
// table by character and type with its fallbacks, the player's guards and
// the mask, what each item gives, and the pass's contacts as one table of
// creature bodies put straight into the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <string>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/sfx.h"
#include "game/menu.h"
#include "game/vtog.h"
#include "ka3d/kaanim.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

namespace {

// The log holds one string for a call, its name and numbers joined by spaces, and the whole string
// must match: "GameSfx 5" does not find "GameSfx 55".
bool called(const std::string &c) { return std::find(world_calls.begin(), world_calls.end(), c) != world_calls.end(); }
int count(const std::string &c) { return (int)std::count(world_calls.begin(), world_calls.end(), c); }
// Where the hit effects (130) of the case were started.
std::vector<kavec_s> hits()
{
    // Kept in the order they were started, which lets a test tell the effect of an attack's reach,
    // at index 0, from that of the contact after it.
    std::vector<kavec_s> at;
    for (const world_effect_s &e : world_effects)
        if (e.row == 130)
            at.push_back(e.at);
    return at;
}

// A level whose models are given by the case: each character named gets a
// model slot with the animations listed, 31 frames long (one second at
// speed 1).
struct models_s {
    kaanimdata_s anim[4] = {};
    animlist rows[4] = {};
    int next = 0;
    models_s()
    {
        // -1 in CRemap means that the level did not load the character. Wiping both tables keeps a
        // model from an earlier case from turning a fallback into a normal death.
        memset(CRemap, -1, sizeof CRemap);
        memset(CModel, 0, sizeof CModel);
        for (int i = 0; i < 4; i++) {
            anim[i].length = 31.0f;
            rows[i].speed = 1.0f;
        }
        rows[2].speed = 0.0f; // a broken row: no length can be had from it
    }
    // Slots are handed out in the order of the calls. A character with an empty list still counts
    // as loaded, which is what a death needs of a model shown without an animation. kind picks the
    // animation and its row together.
    void model(int character, std::initializer_list<int> anims, int kind = 0)
    {
        int slot = next++;
        CRemap[character] = (int8_t)slot;
        CModel[slot].character = (int16_t)character;
        for (int a : anims) {
            CModel[slot].anmdata[a] = &anim[kind];
            CModel[slot].animlist[a] = &rows[kind];
        }
    }
    // The model slots point into this object, so the mapping to them is withdrawn when it goes.
    // The next constructor zeroes the slots themselves.
    ~models_s() { memset(CRemap, -1, sizeof CRemap); }
};

// The world of one case: an empty registry, neutral globals and the player standing at the origin.
// reset() is apart from the constructor because registering the player clears his body, and pass_s
// must then set it up again.
struct world_s {
    ldata_s row{};
    world_s()
    {
        ClearGameObjects();
        CountGameObjects();
        reset();
    }
    void reset()
    {
        KaTrigInit();
        world_calls.clear();
        world_hook = [](const char *, int, int) {};
        // Points the level data at a row of this object, so that a case can change its flags. The
        // destructor takes the pointer back before the row is gone.
        LDATA = &row;
        Level = 1;
        Hub = 0;
        VEHICLECONTROL = 0;
        InvincibilityCHEAT = 0;
        level_part_2 = 0;
        // Nothing pending: a level change in progress would stop pickups from giving anything, and
        // a running vehicle blend, cleared below, would stop KillPlayer.
        new_mode = new_level = -1;
        vtog_time = vtog_duration = 0.0f;
        vtog_blend = 0;
        boss_dead = 0;
        om_hz = 50;
        *player = creature_s{};
        player->used = player->on = 1;
        obj_s *p = &player->obj;
        // Wipes the body, so every field the cases rely on is set after it. The reset leaves both
        // positions at the origin.
        ResetGameObject(p);
        p->parent = player;
        p->flags = OBJ_PLAYER | OBJ_CHARACTER;
        // -1 is riding nothing. 0 would not do, since 0 is itself a character number.
        p->vehicle = -1;
        p->radius = p->baseradius = 0.3f;
        p->objbot = 0.0f;
        p->objtop = 1.0f;
        p->oldscale = 1.0f;
        p->shadow = 2000000.0f;
        NewTopBot(p);
        OldTopBot(p);
        // From the player at the origin the camera lies toward -Z, which is 0x8000. That fixes the
        // headings in the death table: 0x8000 faces the camera and 0 is turned away from it.
        GameCam.pos = {0.0f, 2.0f, -10.0f};
    }
    ~world_s()
    {
        ClearGameObjects();
        CountGameObjects();
        LDATA = nullptr;
        VEHICLECONTROL = 0;
    }
};

} // namespace

TEST(Deaths, TheTableByCharacterAndType)
{
    // Apart from -1, which already means no second model and is stored as 255.
    enum { KEPT = -2 }; // the second model the body had stays
    // type is the death asked for and dead the one the body ends with. They differ where a rule or
    // a missing animation takes over: type 5 has no animation for the hero here, so he ends with
    // type 1.
    struct row_s {
        const char *what;
        int character, type, level, control, vehicle;
        int dead, model, second, anim; // model and second as character ids, -1 none
        float duration;
        int sound; // -1 none
        const char *also;
        int yrot = -1;      // where the body faces afterwards (the camera is at 0x8000), -1 unchecked
        float blend = -1.0f; // the camera blend started last, -1 none
        float y = 0.0f;      // the body's height afterwards (it stands at 0, its middle at 0.5, its layer at -0.25)
    } rows[] = {
        {"the hero's electric death on level 15", 0, 20, 15, 0, -1, 13, 151, -1, 1, 2.0f, 7, ""},
        {"the same elsewhere", 0, 20, 4, 0, -1, 6, 10, -1, 24, 2.0f, 22, ""},
        {"swimming", 0, 20, 4, 2, -1, 14, 157, -1, 24, 2.0f, 21, ""},
        {"the hero's burst needs no animation", 0, 4, 4, 0, -1, 4, 0, -1, -1, 3.0f, 21, "AddGameDebris 7"},
        {"the hero's default row", 0, 2, 4, 0, -1, 2, 0, -1, 14, 2.0f, 20, "", -1, 0.5f},
        {"turning away from the camera", 0, 3, 4, 0, -1, 3, 0, 7, 29, 1.0f, 21, "", 0, 0.5f},
        {"facing the camera", 0, 9, 4, 0, -1, 9, 0, -1, 15, 1.0f, 21, "", 0x8000},
        {"type 8 puts the body at its layer, turned away", 0, 8, 4, 0, -1, 8, 0, -1, 15, 1.0f, 9, "", 0, 0.5f, -0.25f},
        {"type 15 lifts the body to its middle", 1, 15, 4, 0, -1, 15, 1, -1, 14, 3.0f, -1, "", 0x8000, 1.0f, 0.5f},
        {"the hero's type 17 on level 6", 0, 17, 6, 0, -1, 17, 115, 176, 18, 3.0f, 21, "", 0x8000},
        {"type 10 leaves the animation packet alone", 0, 10, 4, 0, -1, 10, 0, -1, 23, 2.0f, 21, ""},
        {"a missing animation: the fly-off", 0, 5, 4, 0, -1, 1, 0, -1, -1, 0.5f, 8, ""},
        {"an animation of speed 0 counts as missing", 0, 16, 4, 0, -1, 1, 0, -1, -1, 0.5f, 29, ""},
        {"a model the level did not load", 0, 15, 4, 0, -1, 1, 0, -1, -1, 0.5f, 21, ""},
        {"riding the rolling sphere: a wreck", 0, 6, 4, 1, 83, 22, 0, -1, -1, 3.0f, 59, "AddMechanicalDebris 83"},
        {"riding another vehicle", 0, 11, 4, 1, 40, 11, 0, 40, 89, 2.0f, 21, ""},
        {"riding, type 20", 0, 20, 4, 1, 40, 11, 0, 40, 89, 2.0f, 21, ""},
        {"a vehicle whose second model stays", 0, 11, 4, 1, 54, 11, 0, KEPT, 89, 2.0f, 21, ""},
        {"the hero vanishing", 0, 21, 4, 0, -1, 21, 0, -1, -1, 0.0f, 71, "AddGameDebris 142"},
        {"the second character, no sound", 1, 3, 4, 0, -1, 3, 1, 7, 29, 1.0f, -1, "", 0, 0.5f},
        {"the second character's default", 1, 9, 4, 0, -1, 9, 1, -1, 14, 1.0f, -1, ""},
        {"character 15's own model for type 6", 15, 6, 4, 0, -1, 6, 16, -1, 24, 1.0f, -1, ""},
        {"character 15 otherwise", 15, 9, 4, 0, -1, 9, 15, -1, 14, 1.0f, -1, ""},
        {"any other creature flies off", 50, 5, 4, 0, -1, 1, 50, -1, -1, 0.5f, -1, ""},
        {"any other creature keeps a burst", 50, 4, 4, 0, -1, 4, 50, -1, -1, 0.0f, -1, "AddGameDebris 7"},
        {"the extra-life creature", 70, 9, 4, 0, -1, 1, 70, -1, -1, 0.5f, -1, "AddExtraLife 2"},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // Both are rebuilt for each row, because a death overwrites the body, starts a camera
        // blend and logs calls that the next row would otherwise see.
        world_s w;
        models_s m;
        // This list decides which of the hero's deaths can play. An animation left out, like the
        // one type 5 needs, makes KillGameObject fall back to the fly-off.
        m.model(0, {14, 15, 16, 23, 29, 89}, 0);
        m.model(115, {18});
        // Loaded but without animations: enough for a second model, which needs just a slot.
        m.model(176, {});
        m.model(0 + 7, {0});
        m.model(10, {24}); // no 25
        m.model(151, {1});
        m.model(157, {24});
        m.model(1, {14, 29});
        m.model(15, {14});
        m.model(16, {24});
        m.model(50, {});
        m.model(70, {});
        m.model(40, {});
        // The animation data of 16 stays good and only its row is swapped for the one with speed
        // 0, so the speed alone is what makes type 16 fall back.
        CModel[CRemap[0]].animlist[16] = &m.rows[2];
        Level = r.level;
        VEHICLECONTROL = r.control;
        obj_s *b = &player->obj;
        b->character = (int16_t)r.character;
        b->vehicle = (int16_t)r.vehicle;
        // A plain assignment, so OBJ_PLAYER and OBJ_CHARACTER go as well and the body is treated
        // as an ordinary creature.
        if (r.character != 0 && r.character != 1)
            b->flags = OBJ_CREATURE;
        // 200, 0x1234, 99 and the blend of -1 are marks that no row expects from a death. A field
        // that still holds its mark was left alone, which is how KEPT and type 10 are checked.
        b->diemodel2 = 200;
        b->yrot = 0x1234;
        b->anim.action = 99;
        // Below the feet at 0, so that type 8, which puts the body here, gives another height than
        // type 15, which lifts it to the middle: (0 + 1) / 2 = 0.5.
        b->layershadow = -0.25f;
        GameCam.blendduration = -1.0f;
        EXPECT_EQ(KillGameObject(b, r.type), 1);
        EXPECT_EQ(b->dead, r.dead);
        // The body stores the model slot and not the character, so the expected id goes through
        // the same table.
        EXPECT_EQ(b->diemodel, r.model >= 0 ? CRemap[r.model] : -1);
        // diemodel2 is an unsigned byte, so no model reads back as 255 and slots are cast before
        // they are compared.
        EXPECT_EQ(b->diemodel2, r.second == KEPT ? 200 : r.second >= 0 ? (uint8_t)CRemap[r.second] : 255);
        EXPECT_EQ(b->dieanim, r.anim);
        EXPECT_FLOAT_EQ(b->dieduration, r.duration);
        EXPECT_EQ(b->dietime, 0.0f);
        // Counts entries that begin with GameSfx, whatever the number. A row without a sound must
        // have none at all, while a row with one asks just that its own sound is among them.
        int sounds = (int)std::count_if(world_calls.begin(), world_calls.end(),
                                        [](const std::string &c) { return c.rfind("GameSfx", 0) == 0; });
        if (r.sound >= 0) {
            EXPECT_TRUE(called("GameSfx " + std::to_string(r.sound)));
        } else {
            EXPECT_EQ(sounds, 0);
        }
        if (*r.also) {
            EXPECT_TRUE(called(r.also));
        }
        if (r.anim >= 0) {
            // Type 10 names animation 23 in dieanim but does not start it, so the mark of 99 must
            // still be there.
            EXPECT_EQ(b->anim.action, r.dead == 10 ? 99 : r.anim) << "the death animation starts";
        }
        if (r.yrot >= 0) {
            EXPECT_EQ(b->yrot, r.yrot);
        }
        EXPECT_FLOAT_EQ(GameCam.blendduration, r.blend);
        EXPECT_FLOAT_EQ(b->pos.y, r.y);
    }
}

TEST(Deaths, TheGuardsAndMarksOfADeath)
{
    world_s w;
    models_s m;
    m.model(0, {14});
    obj_s *p = &player->obj;
    // Each guard is tried alone. Both work inside KillGameObject itself, so they hold for direct
    // callers and not just through KillPlayer.
    p->invincible = 1;
    EXPECT_EQ(KillGameObject(p, 2), 0);
    EXPECT_EQ(p->dead, 0);
    p->invincible = 0;
    InvincibilityCHEAT = 1;
    EXPECT_EQ(KillGameObject(p, 2), 0);
    EXPECT_EQ(p->dead, 0);
    InvincibilityCHEAT = 0;
    // Two different numbers, so that the copy into old_bonus_crates at the player's death can be
    // seen.
    bonus_crates_destroyed = 7;
    old_bonus_crates = 0;
    EXPECT_EQ(KillGameObject(p, 2), 1);
    EXPECT_EQ(old_bonus_crates, 7);
    EXPECT_EQ(player->rumble.buzz, 50) << "a second of buzz";
    om_hz = 60;
    // The player is already dead from the last kill, yet this returns 1 and sets the buzz again.
    // KillGameObject does not test for it; KillPlayer does.
    EXPECT_EQ(KillGameObject(p, 2), 1);
    EXPECT_EQ(player->rumble.buzz, 60) << "a second of buzz at 60 Hz";
    om_hz = 50;
    // A boss sets boss_dead by whether its hub's boss was beaten before.
    static creature_s boss;
    boss = creature_s{};
    ResetGameObject(&boss.obj);
    boss.obj.flags = OBJ_CREATURE | OBJ_BOSS;
    boss.obj.character = 50;
    // Hub is 0 in this world, so this is the hub that the boss's death looks up. Without HUB_BOSS
    // the win is new and boss_dead becomes 1; with it set the result is 2.
    Game.hub[0].flags = 0;
    KillGameObject(&boss.obj, 4);
    EXPECT_EQ(boss_dead, 1);
    Game.hub[0].flags = HUB_BOSS;
    KillGameObject(&boss.obj, 4);
    EXPECT_EQ(boss_dead, 2);
    // The saved game is a global that reset() does not touch, so the flag is cleared by hand.
    Game.hub[0].flags = 0;
}

TEST(Deaths, ThePlayersDefaultDeath)
{
    world_s w;
    obj_s *p = &player->obj;
    // A type that is asked for comes back unchanged; -1 asks for the default.
    EXPECT_EQ(GetDieAnim(p, 9), 9);
    // On this level the default is fixed at 2, where level 4 below mixes 2 and 3.
    Level = 23;
    EXPECT_EQ(GetDieAnim(p, -1), 2);
    Level = 4;
    int seen[4] = {};
    // Enough draws to make a run with just one of the two types very unlikely. The sum of 64 then
    // shows that no draw gave 0 or 1.
    for (int i = 0; i < 64; i++)
        seen[GetDieAnim(p, -1)]++;
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
    EXPECT_EQ(seen[2] + seen[3], 64);
    VEHICLECONTROL = 2;
    // Swimming and this vehicle override even a type that was asked for: 9 becomes 14 in the
    // water, and on vehicle 153 type 6 becomes 12 and 7 becomes 11.
    EXPECT_EQ(GetDieAnim(p, 9), 14);
    VEHICLECONTROL = 1;
    p->vehicle = 153;
    EXPECT_EQ(GetDieAnim(p, 6), 12);
    EXPECT_EQ(GetDieAnim(p, 7), 11);
}

TEST(Deaths, KillingThePlayerRespectsHisGuardsAndTheMask)
{
    // Each row changes one condition from the first, which is free to die. When the mask takes the
    // hit KillPlayer returns 0 and the count goes from 1 to 0 or from 2 to 1, while 3 stays 3.
    struct row_s {
        const char *what;
        int dead, lock, safetime, blend, mask;
        uint16_t level_flags;
        int killed, mask_after;
    } rows[] = {
        {"free to die", 0, 0, 0, 0, 0, 0, 1, 0},
        {"already dead", 2, 0, 0, 0, 0, 0, 0, 0},
        {"locked", 0, 1, 0, 0, 0, 0, 0, 0},
        {"after a hit", 0, 0, 5, 0, 0, 0, 0, 0},
        {"getting on a vehicle", 0, 0, 0, 1, 0, 0, 0, 0},
        {"a toggle's clock without its blend", 0, 0, 0, 2, 0, 0, 1, 0},
        {"a level-1 mask takes the hit", 0, 0, 0, 0, 1, 0, 0, 0},
        {"a level-2 mask loses a level", 0, 0, 0, 0, 2, 0, 0, 1},
        {"a level-3 mask stays", 0, 0, 0, 0, 3, 0, 0, 3},
        {"masks do not count on this level", 0, 0, 0, 0, 3, LDATA_NOMASK, 1, 3},
        {"nor with one of the bits", 0, 0, 0, 0, 1, 0x0400, 1, 1},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        world_s w;
        models_s m;
        m.model(0, {14, 29});
        static MaskInfo mask;
        mask = MaskInfo{};
        mask.count = (int16_t)r.mask;
        obj_s *p = &player->obj;
        // Without a mask the pointer is null, not a mask with a count of 0, so the rows up to the
        // toggle also cover a player who has none.
        p->mask = r.mask ? &mask : nullptr;
        p->dead = (uint8_t)r.dead;
        p->lock = (uint8_t)r.lock;
        p->safetime = (uint8_t)r.safetime;
        // 1 sets the clock and the blend, and he is protected. 2 sets the clock alone, which does
        // not protect him.
        if (r.blend) {
            vtog_duration = 1.0f;
            vtog_blend = r.blend == 1;
        }
        // Set after world_s, which points LDATA at this row. With the mask bits on, he dies and
        // his mask keeps its level.
        w.row.flags = r.level_flags;
        EXPECT_EQ(KillPlayer(p, 2), r.killed);
        // The body is dead afterwards if this call killed him or if he was dead already.
        EXPECT_EQ(p->dead != 0, r.killed || r.dead);
        EXPECT_EQ(mask.count, r.mask_after);
    }
}

TEST(Deaths, FlyingOffLaunchesUpAndAway)
{
    for (int hz : {50, 60}) {
        world_s w;
        // Must follow the world, whose reset puts the rate back to 50.
        om_hz = hz;
        obj_s b;
        ResetGameObject(&b);
        FlyGameObject(&b, 0x4000);
        // 10 units a second at either rate: 0.2 * 50 and 0.1667 * 60. The length is checked over
        // all three axes because the pitch takes a part of it from the ground speed.
        float speed = hz == 60 ? 0.1667f : 0.2f;
        EXPECT_NEAR(sqrtf(b.mom.x * b.mom.x + b.mom.y * b.mom.y + b.mom.z * b.mom.z), speed, 1e-5f);
        EXPECT_GT(b.mom.x, 0.0f) << "along the heading";
        EXPECT_NEAR(b.mom.z, 0.0f, 1e-5f);
        EXPECT_NEAR(b.mom.y, speed * KaSin(0x400), 1e-5f) << "pitched up by a sixty-fourth of a turn";
        EXPECT_TRUE(called("GameSfx 55"));
    }
}

TEST(Pickups, EachItemGivesItsOwnAndNothingWhileALevelChangeIsPending)
{
    // items is the bit that the pickup adds to plr_items, power the index of the new power or -1,
    // and sounds how often sound 38 plays. An item plays it twice and a power once.
    struct row_s {
        const char *what;
        int character, pending, level;
        int items, power, menu, sounds;
    } rows[] = {
        {"the crystal", 117, 0, 4, 0x1, -1, 0, 2},
        {"the crate gem", 119, 0, 4, 0x2, -1, 0, 2},
        {"a gem", 122, 0, 4, 0x20, -1, 0, 2},
        {"a gem while the level changes", 122, 1, 4, 0, -1, 0, 0},
        {"a power", 165, 0, 4, 0, 1, 1, 1},
        {"a power on a boss level", 162, 0, 22, 0, 3, 1, 1},
        {"a power on level 21 leaves his momentum", 163, 0, 21, 0, 5, 1, 1},
        {"a power on level 24 leaves his momentum", 164, 0, 24, 0, 4, 1, 1},
        {"the clock starts the trial", 118, 0, 4, 0, -1, 0, 0},
        {"something else", 60, 0, 4, 0, -1, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        world_s w;
        Level = r.level;
        // These globals outlive a row and reset() does not cover them, so what one pickup gave
        // would be read as the gift of the next.
        plr_items = 0;
        new_power = -1;
        Game.powerbits = 0;
        Cursor.menu = Cursor.next_menu = -1;
        TimeTrial = 0;
        plr_bonusgem.shown = 0;
        // Any level number other than -1 counts as a pending change. The item is still removed,
        // but it gives nothing.
        if (r.pending)
            new_level = 9;
        static creature_s item;
        item = creature_s{};
        item.used = item.on = 1;
        ResetGameObject(&item.obj);
        item.obj.parent = &item;
        item.obj.flags = OBJ_ITEM;
        item.obj.character = (int16_t)r.character;
        // A speed that is not zero, to show whether the pickup stops him. Powers do, except on
        // levels 21 and 24, where 0.1 must survive.
        player->obj.mom = {0.1f, 0.0f, 0.1f};
        PickupItem(&item.obj);
        EXPECT_EQ(item.obj.dead, 1) << "the item goes in every case";
        EXPECT_EQ(item.on, 0);
        EXPECT_EQ(item.offtime, 2);
        EXPECT_EQ(plr_items, r.items);
        EXPECT_EQ(new_power, r.power);
        if (r.power >= 0) {
            // The index becomes a bit: power 3 gives 8.
            EXPECT_EQ(Game.powerbits, 1 << r.power);
            // The menu may open at once or be queued as the next one, and either will do.
            EXPECT_TRUE(Cursor.menu == 31 || Cursor.next_menu == 31);
            EXPECT_EQ(player->obj.mom.x, r.level == 21 || r.level == 24 ? 0.1f : 0.0f);
            // On the boss levels 21 to 25 a power also marks the boss as dead, with 2. Elsewhere
            // the 0 from reset() stays.
            EXPECT_EQ(boss_dead, r.level >= 21 && r.level <= 25 ? 2 : 0);
        }
        EXPECT_EQ(count("GameSfx 38"), r.sounds);
        EXPECT_EQ(called("AddPanelDebris 6 16"), r.items != 0);
        EXPECT_EQ(plr_crystal.value, r.character == 117 ? 1 : 0);
        EXPECT_EQ(TimeTrial, r.character == 118 ? 1 : 0);
        // For the gems, characters 120 to 125, the pop-up's colour holds the same bit as
        // plr_items, so 122 shows 0x20.
        if (r.character >= 120 && r.character <= 125 && !r.pending) {
            EXPECT_EQ(plr_bonusgem.colour, r.items) << "the pop-up names the gem";
        }
        // The trial, the pop-up values and the pending level are cleared here for the next row and
        // for tests that do not use world_s.
        TimeTrial = 0;
        plr_crystal.value = plr_crategem.value = plr_bonusgem.value = 0;
        new_level = -1;
    }
}

TEST(Pickups, ARelicIsNamedOnTheCrystalPopUp)
{
    world_s w;
    // Starts from an empty pop-up, so the value of 1 is what this pickup added and the colour of 3
    // is the relic's argument.
    plr_crystal = panelcount_s{};
    PickupRelic(3);
    EXPECT_EQ(plr_crystal.value, 1);
    EXPECT_EQ(plr_crystal.colour, 3);
    EXPECT_EQ(plr_crystal.slide, 25) << "the pop-up's timer";
    EXPECT_EQ(count("GameSfx 38"), 1);
    plr_crystal = panelcount_s{};
}

// ---- the player's creature pass ----------------------------------------------------

namespace {

// A creature whose attack is 0 is harmless in these rows; this bit is enough to make touching it
// hurt.
enum { HARMFUL = 0x80 };

// The world of one collision pass: the player in the first slot, then two creatures that start out
// of reach. They are walked in the order they are registered, which the rows with two creatures
// rely on. The from_ and in_reach helpers place one creature and the player for one kind of
// contact.
struct pass_s : world_s {
    creature_s c[2] = {};
    MaskInfo mask{};
    pass_s()
    {
        AddGameObject(&player->obj, player);
        reset(); // the registering cleared the player's body
        for (int i = 0; i < 2; i++) {
            creature_s &k = c[i];
            k.used = k.on = 1;
            // Registered before its fields are set, because adding a body clears it.
            AddGameObject(&k.obj, &k);
            obj_s *b = &k.obj;
            b->flags = OBJ_CREATURE | OBJ_CHARACTER;
            b->character = 50;
            b->drawn = 1;
            b->radius = b->baseradius = 0.3f;
            b->min = {-0.3f, 0.0f, -0.3f};
            b->max = {0.3f, 1.0f, 0.3f};
            b->objbot = 0.0f;
            b->objtop = 1.0f;
            // At x 5 and 8, so a row meets just the creatures it places itself.
            b->pos = b->oldpos = {5.0f + 3.0f * i, 0.0f, 0.0f}; // out of the way unless placed
            b->oldscale = 1.0f;
            b->vehicle = -1;
            NewTopBot(b);
            OldTopBot(b);
            k.ai.touchkill = -1; // the default touch death
        }
    }
    // The player comes down onto the creature from above, meets it from
    // below, or walks into its side.
    void from_above(obj_s *b)
    {
        // The creature's top is at 1.0 and the player's bottom falls from 1.05 to 0.95, so he
        // crosses it in this tick. The 0.1 between them in X keeps the two centres apart, which
        // gives pushes and turns a direction.
        obj_s *p = &player->obj;
        b->pos = b->oldpos = {0.1f, 0.0f, 0.0f};
        NewTopBot(b);
        OldTopBot(b);
        p->pos = {0.0f, 0.95f, 0.0f};
        p->oldbot = 1.05f;
        p->oldtop = 2.05f;
        p->mom.y = -0.1f;
    }
    void from_below(obj_s *b)
    {
        // The mirror of from_above: the creature's bottom is at 1.0 and his top rises from 0.9 to
        // 1.05.
        obj_s *p = &player->obj;
        b->pos = b->oldpos = {0.1f, 1.0f, 0.0f};
        NewTopBot(b);
        OldTopBot(b);
        p->pos = {0.0f, 0.05f, 0.0f};
        p->oldbot = -0.1f;
        p->oldtop = 0.9f;
        p->mom.y = 0.1f;
    }
    // A creature within his reach but not touching him.
    void in_reach(obj_s *b)
    {
        // The radii of 0.3 and 0.3 add up to 0.6, short of 0.8. A spin doubles his to 0.6, which
        // reaches 0.9, and a near fall adds 0.25, which reaches 0.85.
        b->pos = b->oldpos = {0.8f, 0.0f, 0.0f};
        NewTopBot(b);
        OldTopBot(b);
        player->obj.pos = {0.0f, 0.0f, 0.0f};
        player->obj.oldbot = 0.0f;
        player->obj.oldtop = 1.0f;
    }
    void from_side(obj_s *b)
    {
        // 0.5 apart with radii that sum to 0.6. His height is the same before and now, well inside
        // the creature's, so neither its top nor its bottom was crossed and the contact is a side.
        b->pos = b->oldpos = {0.5f, 0.0f, 0.0f};
        NewTopBot(b);
        OldTopBot(b);
        player->obj.pos = {0.0f, 0.2f, 0.0f};
        player->obj.oldbot = 0.2f;
        player->obj.oldtop = 1.2f;
    }
};

} // namespace

TEST(PlayerCreatures, TheContactsOfOnePass)
{
    // Both steps are lambdas without captures, so they fit plain function pointers. What they
    // share goes through pass_s and the globals.
    struct row_s {
        const char *what;
        void (*set)(pass_s &);
        void (*check)(pass_s &);
    } rows[] = {
        {"flag 0x1000: never touched though he stands inside it",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             // So deep inside it that distance cannot explain a miss; only the flag can.
             s.c[0].obj.pos.x = 0.1f;
             s.c[0].obj.attack = HARMFUL;
             s.c[0].obj.flags |= OBJ_NO_PLAYER_TEST;
         },
         [](pass_s &s) {
             EXPECT_EQ(player->obj.dead, 0);
             EXPECT_EQ(s.c[0].obj.contact, nullptr);
         }},
        {"undrawn: never touched",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             s.c[0].obj.attack = HARMFUL;
             s.c[0].obj.drawn = 0;
         },
         [](pass_s &s) {
             EXPECT_EQ(player->obj.dead, 0);
             EXPECT_EQ(s.c[0].obj.contact, nullptr);
         }},
        {"a harmless creature carries him",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             // The creature's speed is what shows the carrying: his X goes from 0 to 0.05.
             s.c[0].obj.mom = {0.05f, 0.0f, 0.0f};
         },
         [](pass_s &s) {
             obj_s *p = &player->obj;
             EXPECT_EQ(p->ground, 2);
             EXPECT_FLOAT_EQ(p->pos.y, 1.0f);
             EXPECT_FLOAT_EQ(p->pos.x, 0.05f) << "carried";
             EXPECT_EQ(p->surface, 15);
             EXPECT_EQ(p->bounce, 0);
             EXPECT_EQ(s.c[0].obj.contact, p);
             EXPECT_EQ(s.c[0].obj.contactkind, 2);
             EXPECT_EQ(s.c[0].obj.hitside, 2);
         }},
        {"his last bottom just under its top, as on a creature that rose under him: still carried",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             // 0.005 below the top at 1.0, within the margin. Without that margin a creature
             // rising under him would count as a side contact and push him off.
             player->obj.oldbot = 0.995f;
             player->obj.oldtop = 1.995f;
             s.c[0].obj.mom = {0.05f, 0.0f, 0.0f};
         },
         [](pass_s &s) {
             obj_s *p = &player->obj;
             EXPECT_EQ(p->ground, 2);
             EXPECT_FLOAT_EQ(p->pos.y, 1.0f);
             EXPECT_FLOAT_EQ(p->pos.x, 0.05f) << "carried, not pushed off";
             EXPECT_EQ(s.c[0].obj.contactkind, 2);
         }},
        {"a high bounce, not carried",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             s.c[0].obj.flags |= OBJ_BOUNCE_HIGH;
             // The same speed as in the carried row, so that his X staying at 0 proves that he was
             // not carried.
             s.c[0].obj.mom = {0.05f, 0.0f, 0.0f};
         },
         [](pass_s &) {
             EXPECT_EQ(player->obj.bounce, 2);
             EXPECT_FLOAT_EQ(player->obj.pos.x, 0.0f);
             EXPECT_TRUE(called("GameSfx 2"));
         }},
        {"a stomp kills from above and bounces",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             // A kill needs a bit that his attack and the creature's vulnerability share. The
             // creature is harmful as well, so had the stomp not been judged first, the contact
             // would have killed him.
             player->obj.attack = ATTACK_FROM_ABOVE;
             s.c[0].obj.vulnerable = ATTACK_FROM_ABOVE;
             s.c[0].obj.attack = HARMFUL;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 4);
             EXPECT_EQ(player->obj.bounce, 1);
             EXPECT_EQ(player->obj.dead, 0);
             EXPECT_TRUE(called("AddGameDebris 130"));
         }},
        {"a level-1 mask takes a harmful side",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             s.c[0].obj.attack = HARMFUL;
             s.mask.count = 1;
             player->obj.mask = &s.mask;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 4);
             EXPECT_EQ(player->obj.dead, 0);
             EXPECT_EQ(s.mask.count, 0) << "lost after the walk";
         }},
        {"... but not while his protection runs",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             s.c[0].obj.attack = HARMFUL;
             s.mask.count = 1;
             player->obj.mask = &s.mask;
             // The creature still dies on the mask, but the mask keeps its level while this
             // counter runs.
             player->obj.safetime = 3;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 4);
             EXPECT_EQ(s.mask.count, 1);
         }},
        {"a harmful side without a mask: the walk ends with his death",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             // Both creatures stand in the same place. The first kills him and the walk stops
             // there, so the second is left without a contact.
             s.from_side(&s.c[1].obj);
             s.c[0].obj.attack = s.c[1].obj.attack = HARMFUL;
         },
         [](pass_s &s) {
             // touchkill is -1 here, so the type comes from the default, which is 2 or 3 by
             // chance.
             EXPECT_TRUE(player->obj.dead == 2 || player->obj.dead == 3) << (int)player->obj.dead;
             EXPECT_EQ(s.c[0].obj.contact, &player->obj);
             EXPECT_EQ(s.c[1].obj.contact, nullptr) << "not reached";
             EXPECT_EQ(temp_xzmomset, 1);
         }},
        {"two harmful sides with a mask: both die, the mask goes once",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             s.from_side(&s.c[1].obj);
             s.c[0].obj.attack = s.c[1].obj.attack = HARMFUL;
             // Two levels, to tell one loss for the pass from one loss for each creature: 1 must
             // be left, not 0.
             s.mask.count = 2;
             player->obj.mask = &s.mask;
         },
         [](pass_s &s) {
             EXPECT_EQ(player->obj.dead, 0);
             EXPECT_EQ(s.c[0].obj.dead, 4);
             EXPECT_EQ(s.c[1].obj.dead, 4);
             EXPECT_EQ(s.mask.count, 1);
         }},
        {"the killer's own death type",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             s.c[0].obj.attack = HARMFUL;
             s.c[0].ai.touchkill = 9;
         },
         [](pass_s &) { EXPECT_EQ(player->obj.dead, 9); }},
        {"a spinning pair pushes apart",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             player->obj.attack = ATTACK_SPIN;
             // Both spin and neither is vulnerable, so nobody dies. The push is 0.12 a tick, twice
             // the 0.06 of an ordinary side contact.
             s.c[0].obj.attack = ATTACK_SPIN;
         },
         [](pass_s &s) {
             EXPECT_EQ(player->obj.dead, 0);
             EXPECT_EQ(s.c[0].obj.dead, 0);
             EXPECT_NEAR(player->obj.mom.x, -0.12f, 1e-4f) << "the spinning push speed, away from it";
             EXPECT_EQ(s.c[0].obj.contactkind, 1);
             EXPECT_EQ(s.c[0].obj.hitside, SIDE_CYLINDER);
         }},
        {"a spin's reach launches a creature with two effects",
         [](pass_s &s) {
             obj_s *b = &s.c[0].obj;
             s.in_reach(b);
             b->vulnerable = ATTACK_SPIN;
             b->attack = HARMFUL;
             player->obj.attack = ATTACK_SPIN;
             // Different parts to tell the axes apart: X and Z are cut to 0.3 of their value, so
             // 0.1 becomes 0.03, while the rise of 0.2 is kept.
             player->obj.mom = {0.1f, 0.2f, 0.1f};
         },
         [](pass_s &s) {
             obj_s *b = &s.c[0].obj;
             EXPECT_EQ(b->dead, 1);
             EXPECT_EQ(b->hitside, SIDE_CYLINDER);
             EXPECT_GT(b->mom.x, 0.0f) << "launched away from him";
             // One effect comes from the spin's reach and one from the death itself.
             EXPECT_EQ(count("AddGameDebris 130"), 2);
             EXPECT_TRUE(called("GameSfx 55"));
             EXPECT_FLOAT_EQ(player->obj.mom.x, 0.1f * 0.3f) << "level with it: slowed";
             EXPECT_FLOAT_EQ(player->obj.mom.y, 0.2f);
         }},
        {"a spin's reach from below it stops his rise instead",
         [](pass_s &s) {
             obj_s *b = &s.c[0].obj;
             s.in_reach(b);
             b->vulnerable = ATTACK_SPIN;
             player->obj.attack = ATTACK_SPIN;
             // His old top is just above the creature's bottom at 0, within the margin, so he
             // counts as coming from below. Then his rise is stopped and his ground speed is kept,
             // the reverse of the row before.
             player->obj.oldtop = 0.005f;
             player->obj.mom = {0.1f, 0.2f, 0.1f};
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 1);
             EXPECT_EQ(player->obj.mom.y, 0.0f);
             EXPECT_FLOAT_EQ(player->obj.mom.x, 0.1f);
         }},
        {"a spinning creature is not reached by his spin",
         [](pass_s &s) {
             obj_s *b = &s.c[0].obj;
             s.in_reach(b);
             b->vulnerable = ATTACK_SPIN;
             // The creature's own spin cancels the reach. It is vulnerable and within 0.9, so
             // nothing else would spare it.
             b->attack = ATTACK_SPIN;
             player->obj.attack = ATTACK_SPIN;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 0);
             EXPECT_FALSE(called("AddGameDebris 130"));
         }},
        {"a falling attack reaches only while he falls",
         [](pass_s &s) {
             obj_s *b = &s.c[0].obj;
             s.in_reach(b);
             b->vulnerable = ATTACK_FALL_NEAR;
             player->obj.attack = ATTACK_FALL_NEAR;
             // Moving up, so the fall attack has no reach. The next row differs only in the sign
             // of this speed.
             player->obj.mom.y = 0.1f;
         },
         [](pass_s &s) { EXPECT_EQ(s.c[0].obj.dead, 0); }},
        {"... and when he falls, kills at his feet",
         [](pass_s &s) {
             obj_s *b = &s.c[0].obj;
             s.in_reach(b);
             b->vulnerable = ATTACK_FALL_NEAR;
             player->obj.attack = ATTACK_FALL_NEAR;
             player->obj.mom.y = -0.1f;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 4);
             EXPECT_EQ(s.c[0].obj.hitside, 2);
             ASSERT_EQ(hits().size(), 2u);
             EXPECT_EQ(hits()[0].y, 0.0f) << "the reach's effect at his feet";
             // Half of the 0.8 between them.
             EXPECT_FLOAT_EQ(hits()[0].x, 0.4f) << "between the two";
             // The contact's own effect is at (0 + 1) / 2, the middle of the creature.
             EXPECT_FLOAT_EQ(hits()[1].y, 0.5f) << "no contact before it: the middle height";
         }},
        {"a spin onto it kills it with the fly-off and stops his fall, no landing",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             player->obj.attack = ATTACK_SPIN;
             // Vulnerable to the spin, so the kill replaces the landing: he keeps his height of
             // 0.95 and his ground is not set, though his fall stops.
             s.c[0].obj.vulnerable = ATTACK_SPIN;
             s.c[0].obj.attack = HARMFUL;
         },
         [](pass_s &s) {
             obj_s *p = &player->obj;
             EXPECT_EQ(s.c[0].obj.dead, 1);
             EXPECT_EQ(p->mom.y, 0.0f);
             EXPECT_NE(p->ground, 2);
             EXPECT_FLOAT_EQ(p->pos.y, 0.95f);
             EXPECT_EQ(player->rumble.buzz, 5) << "the kill's buzz";
             ASSERT_EQ(hits().size(), 1u);
             EXPECT_FLOAT_EQ(hits()[0].y, 0.95f) << "the effect at his feet";
             EXPECT_EQ(s.c[0].obj.contactkind, 2);
         }},
        {"a spin from below kills it and cuts his jump short",
         [](pass_s &s) {
             s.from_below(&s.c[0].obj);
             player->obj.attack = ATTACK_SPIN;
             s.c[0].obj.vulnerable = ATTACK_SPIN;
             s.c[0].obj.attack = HARMFUL;
             // A jump in its first frame of 7. The hit moves jumpframe to the end and changes the
             // jump's state, so that he cannot go on rising.
             player->jump = 2;
             player->jumpframes = 7;
             player->jumpframe = 1;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 1);
             EXPECT_EQ(s.c[0].obj.hitside, 4);
             EXPECT_EQ(s.c[0].obj.contactkind, 4);
             EXPECT_EQ(player->obj.mom.y, 0.0f);
             EXPECT_EQ(player->jump, 6);
             EXPECT_EQ(player->jumptype, 4);
             EXPECT_EQ(player->jumpframe, 7);
             ASSERT_EQ(hits().size(), 1u);
             // His feet at 0.05 plus his height of 1.
             EXPECT_FLOAT_EQ(hits()[0].y, 1.05f) << "the effect at his head";
         }},
        {"an attack against the underside kills it and he bumps",
         [](pass_s &s) {
             s.from_below(&s.c[0].obj);
             // Any bit that both sides share will do. Unlike the spin this attack also places him:
             // his top is set to the bottom at 1.0, so his feet are at 0.
             player->obj.attack = 0x40;
             s.c[0].obj.vulnerable = 0x40;
             s.c[0].obj.attack = HARMFUL;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 4);
             EXPECT_FLOAT_EQ(player->obj.pos.y, 0.0f) << "his top at its bottom";
             EXPECT_EQ(player->obj.mom.y, 0.0f);
         }},
        {"a harmless creature with flag 0x40 bounces him",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             s.c[0].obj.flags |= OBJ_BOUNCE;
         },
         [](pass_s &) {
             EXPECT_EQ(player->obj.bounce, 1);
             EXPECT_EQ(player->obj.ground, 2);
             // Twice the buzz of a kill, which is 5.
             EXPECT_EQ(player->rumble.buzz, 10);
             EXPECT_TRUE(called("GameSfx 2"));
         }},
        {"riding a turning creature turns him about it",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             // A sixty-fourth of a turn. He stands 0.1 from its centre, so the distance must stay
             // 0.1 while his Z moves by about 0.01.
             s.c[0].obj.dyrot = 0x400;
         },
         [](pass_s &) {
             obj_s *p = &player->obj;
             EXPECT_EQ(p->yrot, 0x400);
             EXPECT_NEAR(hypotf(p->pos.x - 0.1f, p->pos.z), 0.1f, 1e-4f);
             EXPECT_GT(p->pos.z, 1e-3f) << "carried round";
         }},
        {"a harmless creature whose top hurts kills him",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             s.c[0].obj.flags |= OBJ_TOP_HURTS;
         },
         [](pass_s &) {
             EXPECT_TRUE(player->obj.dead == 2 || player->obj.dead == 3) << (int)player->obj.dead;
             EXPECT_EQ(player->obj.ground, 2) << "and carries him";
         }},
        {"landing on a harmful spinning creature: he dies and bounces",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             // The spin bit decides how the fatal landing looks: he dies of the harm and bounces
             // off as well.
             s.c[0].obj.attack = HARMFUL | ATTACK_SPIN;
         },
         [](pass_s &) {
             EXPECT_TRUE(player->obj.dead == 2 || player->obj.dead == 3) << (int)player->obj.dead;
             EXPECT_EQ(player->obj.bounce, 1);
         }},
        {"an all-sides attack kills even an immune creature",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             player->obj.attack = ATTACK_ALL_SIDES;
             s.c[0].obj.vulnerable = ATTACK_ALL_SIDES;
             // The immune flag stops other attacks at a mark in hit. This one goes past it, so the
             // creature dies and hit stays 0.
             s.c[0].obj.flags |= OBJ_IMMUNE;
             s.c[0].obj.attack = HARMFUL;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 4);
             EXPECT_EQ(s.c[0].obj.hit, 0);
         }},
        {"a spin into its side launches it",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             player->obj.attack = ATTACK_SPIN;
             s.c[0].obj.vulnerable = ATTACK_SPIN;
             s.c[0].obj.attack = HARMFUL;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 1);
             EXPECT_EQ(s.c[0].obj.contactkind, 1);
             ASSERT_EQ(hits().size(), 1u);
             // His middle is at 0.7 and the creature's at 0.5, which gives 0.6.
             EXPECT_FLOAT_EQ(hits()[0].y, 0.6f) << "between the two middles";
         }},
        {"an all-sides attack into its side: the burst",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             player->obj.attack = ATTACK_ALL_SIDES;
             s.c[0].obj.vulnerable = ATTACK_ALL_SIDES;
             s.c[0].obj.attack = HARMFUL;
         },
         [](pass_s &s) { EXPECT_EQ(s.c[0].obj.dead, 4); }},
        {"pushing off creature 57 plays its sound",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             s.c[0].obj.character = 57;
             // Cleared first, so that the volume found afterwards was set by this contact.
             gamesfx_effect_volume = 0;
         },
         [](pass_s &) {
             EXPECT_TRUE(called("GameSfx 73"));
             EXPECT_EQ(gamesfx_effect_volume, 40957);
             EXPECT_NEAR(player->obj.mom.x, -0.06f, 1e-4f);
         }},
        {"a box pushes him straight out of its side",
         [](pass_s &s) {
             obj_s *b = &s.c[0].obj;
             s.from_side(b);
             b->flags |= OBJ_BOX;
             // The centre lies off to the side in Z. A push from the centre, as for a cylinder,
             // would move him in Z too; the box's side pushes along X alone.
             b->pos = b->oldpos = {0.5f, 0.0f, -0.25f};
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.hitside, SIDE_MINUS_X);
             EXPECT_NEAR(player->obj.mom.x, -0.06f, 1e-4f);
             EXPECT_NEAR(player->obj.mom.z, 0.0f, 1e-4f);
             EXPECT_EQ(temp_xzmomset, 1);
         }},
        {"above it: its top is his ground",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             // Half a unit above the top at 1.0: no contact, but the creature is still under him
             // and gives him his ground.
             player->obj.pos.y = 1.5f;
         },
         [](pass_s &) {
             EXPECT_EQ(player->obj.shadow, 1.0f);
             EXPECT_EQ(player->obj.gotshadow, 1);
         }},
        {"... unless a higher ground was found",
         [](pass_s &s) {
             s.from_side(&s.c[0].obj);
             player->obj.pos.y = 1.5f;
             player->obj.gotshadow = 1;
             // A ground of 3 found earlier is higher than this top of 1 and must stay.
             player->obj.shadow = 3.0f;
         },
         [](pass_s &) { EXPECT_EQ(player->obj.shadow, 3.0f); }},
        {"swimming, his spin kills it",
         [](pass_s &s) {
             // In the water the creature's death is type 21, the vanishing one, where the same
             // spin into its side on land launches it with type 1.
             VEHICLECONTROL = 2;
             s.from_side(&s.c[0].obj);
             s.c[0].obj.attack = HARMFUL;
             s.c[0].obj.vulnerable = ATTACK_SPIN;
             player->obj.attack = ATTACK_SPIN;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 21);
             EXPECT_EQ(player->obj.dead, 0);
         }},
        {"swimming with a mask",
         [](pass_s &s) {
             VEHICLECONTROL = 2;
             s.from_side(&s.c[0].obj);
             s.c[0].obj.attack = HARMFUL;
             s.mask.count = 1;
             player->obj.mask = &s.mask;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 21);
             EXPECT_EQ(player->obj.dead, 0);
             EXPECT_EQ(s.mask.count, 0);
         }},
        {"vehicle 32 meets creatures as in the water",
         [](pass_s &s) {
             VEHICLECONTROL = 1;
             player->obj.vehicle = 32;
             s.from_side(&s.c[0].obj);
             s.c[0].obj.attack = HARMFUL;
             // Here the rise is slowed as well, from 0.1 to 0.03, where the reach of a spin on
             // land leaves it alone.
             player->obj.mom = {0.1f, 0.1f, 0.1f};
         },
         [](pass_s &) {
             EXPECT_EQ(player->obj.dead, 22) << "the vehicle breaks up";
             EXPECT_FLOAT_EQ(player->obj.mom.y, 0.1f * 0.3f);
         }},
        {"riding the rolling sphere, the body goes back to it",
         [](pass_s &) {
             VEHICLECONTROL = 1;
             // No creature is near him, so the call comes from the pass itself and not from a
             // contact.
             player->obj.vehicle = 83;
         },
         [](pass_s &) { EXPECT_TRUE(called("ObjectToKwyll")); }},
        {"an immune creature is only marked",
         [](pass_s &s) {
             s.from_above(&s.c[0].obj);
             player->obj.attack = ATTACK_FROM_ABOVE;
             s.c[0].obj.vulnerable = ATTACK_FROM_ABOVE;
             // The same stomp as in the killing row, with this flag as the one difference: the
             // attack is noted in hit and the creature lives.
             s.c[0].obj.flags |= OBJ_IMMUNE;
             s.c[0].obj.attack = HARMFUL;
         },
         [](pass_s &s) {
             EXPECT_EQ(s.c[0].obj.dead, 0);
             EXPECT_EQ(s.c[0].obj.hit, 1);
         }},
        {"swimming into a harmful creature",
         [](pass_s &s) {
             VEHICLECONTROL = 2;
             s.from_side(&s.c[0].obj);
             s.c[0].obj.attack = HARMFUL;
             player->obj.mom = {0.1f, 0.1f, 0.1f};
         },
         [](pass_s &s) {
             EXPECT_EQ(player->obj.dead, 14);
             EXPECT_FLOAT_EQ(player->obj.mom.x, 0.1f * 0.3f);
             EXPECT_EQ(s.c[0].obj.contactkind, 0) << "no contact before it in the pass";
         }},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        pass_s s;
        models_s m;
        // The animations that the default deaths, type 9 and the swimming death need. Without them
        // these would fall back to the fly-off and the expected types would not appear.
        m.model(0, {14, 15, 24, 29});
        m.model(157, {24});
        m.model(50, {});
        r.set(s);
        // Cleared after the row's set-up, so the checks see just what the pass did. The effects
        // have no other reset: the world clears its calls but not these.
        world_calls.clear();
        world_effects.clear();
        PlayerCreatureCollisions(&player->obj);
        r.check(s);
    }
}

TEST(PlayerCreatures, NothingWhileDeadOrInTheSecondPart)
{
    pass_s s;
    s.from_side(&s.c[0].obj);
    s.c[0].obj.attack = HARMFUL;
    // A mark to tell the two early exits apart. In the second part of a level the pass leaves it
    // at 1. With a dead player it is cleared to 0 before the pass stops, and no creature gets a
    // contact.
    temp_xzmomset = 1;
    level_part_2 = 1;
    PlayerCreatureCollisions(&player->obj);
    EXPECT_EQ(player->obj.dead, 0);
    EXPECT_EQ(temp_xzmomset, 1);
    level_part_2 = 0;
    player->obj.dead = 5;
    PlayerCreatureCollisions(&player->obj);
    EXPECT_EQ(temp_xzmomset, 0);
    EXPECT_EQ(s.c[0].obj.contact, nullptr);
}
