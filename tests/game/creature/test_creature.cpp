// The creature table: filling slots, the manager's retiring and spawning
// with eight full slots and respawn delays, the pickups' conditions, the
// player's death, the vibration record and the body registry's limit.
#include <gtest/gtest.h>

#include "game/ai.h"
#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/mask.h"
#include "game/main.h"
#include "port/host/om_hz.h"
#include "tests/game/creature/creature_fixture.h"
#include "tests/game/main/world_fakes.h"

namespace {

// CRAB_TYPE indexes AIType and is what an instance holds; the others are character ids, as
// AddCreature and the model fixture take them. An instance spawns the character its type names, so
// the two must agree.
enum { CRAB = 24, CRAB_TYPE = 1, CRYSTAL = 117, CLOCK = 118, RED_GEM = 121 };

// A level of its own: the table, the registry and the instances empty, the
// player at the origin, level 5 with a far clip of 1000.
struct table_fixture_s {
    // The game keeps this state in globals, so each test or table row builds the fixture anew
    // before it sets its own values. LDATA points into the shared LData table: fields not set
    // here, such as player_type and bonus_position, keep what a test wrote until that test clears
    // them.
    table_fixture_s()
    {
        for (creature_s &c : Character)
            c = creature_s{};
        ClearGameObjects();
        CountGameObjects();
        for (aitab_s &a : AITab)
            a = aitab_s{};
        LEVELAICOUNT = 0;
        Level = 5;
        LBIT = 1ull << 5;
        LDATA = &LData[5];
        LDATA->far_clip = 1000;
        LDATA->flags = 0;
        Game = game_s{};
        plr_items = 0;
        TimeTrial = Demo = 0;
        level_part_2 = 0;
        boss_dead = 0;
        clock_ok = bonusgem_ok = 0;
        // -1 means that no change of mode or level is pending; the death test checks that a
        // pending one is kept.
        new_mode = new_level = -1;
        // The manager moves c_slot on before it looks at a slot, so from 1 the first tick examines
        // slot 2.
        c_slot = 1;
        Hub = -1;
        // At 50 Hz a tick is 0.02 s, which makes the tests' tick counts come out even: a death of
        // 0.5 s is 25 ticks.
        om_hz = 50;
    }
    // The registry holds plain pointers, some to bodies on a test's stack, so it is emptied before
    // those could be read by the next test.
    ~table_fixture_s()
    {
        for (creature_s &c : Character)
            c = creature_s{};
        ClearGameObjects();
        CountGameObjects();
        LEVELAICOUNT = 0;
        om_hz = 60;
    }
    // An armed instance of a type at a distance along x.
    void instance(int i, int type, float x, float respawn = 0.0f)
    {
        aitab_s &a = AITab[i];
        a = aitab_s{};
        a.type = (uint8_t)type;
        a.armed = 1;
        // The first point is where the creature starts; the centre is what its distance is
        // measured from. They are set alike here, and a test may move one without the other.
        a.pos[0] = a.centre = {x, 0.0f, 0.0f};
        a.respawndelay = respawn;
        // The count has to reach past the highest index used, not the number of instances:
        // instance 95 alone makes it 96.
        if (i + 1 > LEVELAICOUNT)
            LEVELAICOUNT = i + 1;
    }
};

void manage(int ticks)
{
    for (int i = 0; i < ticks; i++)
        ManageCreatures();
}

} // namespace

TEST(Creature, AModelWithoutTheIdleStartsOnItsFirstActionEvenBeforeOdd)
{
    // Action 34 wins when the model has it. Otherwise 5 and 4 give 4, and 117 and 9 give 9,
    // whatever order they were added in. A model with no animations still gets 34, so the packet
    // holds a valid action number.
    struct row_s {
        std::vector<int> has;
        int action;
    } rows[] = {{{34, 2}, 34}, {{5, 4}, 4}, {{3, 2}, 2}, {{1}, 1}, {{117, 9}, 9}, {{117}, 117}, {{}, 34}};
    for (const row_s &r : rows) {
        // Both fixtures are made anew for each row, or the animations of the row before would
        // still be on the model.
        table_fixture_s t;
        model_fixture_s f(CRAB, 3);
        for (int a : r.has)
            f.anim(a, 10.0f);
        ASSERT_EQ(AddCreature(CRAB, 2, -1), 1);
        EXPECT_EQ(Character[2].obj.anim.action, r.action);
        EXPECT_EQ(Character[2].obj.anim.newaction, r.action);
    }
}

TEST(Creature, AddingRefusesBadSlotsIdsTypesAndAFullRegistry)
{
    table_fixture_s t;
    model_fixture_s f(CRAB, 3);
    t.instance(0, CRAB_TYPE, 1.0f);
    // The creature slots end at 8 and the character ids at 190, so 9 and 191 are the first values
    // past each.
    EXPECT_EQ(AddCreature(CRAB, 9, -1), 0);
    EXPECT_EQ(AddCreature(191, 1, -1), 0);
    EXPECT_EQ(AddCreature(CRYSTAL, 1, -1), 0) << "no model";
    // Instance 0 has the crab's type, so asking for another character with it is refused.
    EXPECT_EQ(AddCreature(CRYSTAL, 1, 0), 0) << "not the instance's character";
    ASSERT_EQ(AddCreature(CRAB, 8, 0), 1);
    EXPECT_EQ(AddCreature(CRAB, 8, 0), 0) << "the slot is used";
    const creature_s &c = Character[8];
    EXPECT_EQ(c.aiindex, 0);
    EXPECT_EQ(c.obj.parent, &c);
    EXPECT_EQ(c.obj.pLOCATOR, c.mtxLOCATOR);
    EXPECT_EQ(c.minfo, &DefaultMoveInfo);
    EXPECT_EQ(c.obj.flags, (uint32_t)(OBJ_CHARACTER | OBJ_CREATURE));
    EXPECT_EQ(c.obj.dieduration, 0.5f);
    EXPECT_EQ(c.obj.pos.x, 1.0f) << "at the instance's first point";
    EXPECT_EQ(pObj[c.obj.slot], &c.obj);
    // Every other slot of the registry taken: the record stays clear.
    obj_s others[GAME_OBJECTS];
    // The crab already holds one place, so these bodies are one more than can fit and the registry
    // is full afterwards.
    for (obj_s &o : others)
        AddGameObject(&o, nullptr);
    // A stale value, to show that a failed add still wipes the record: it must not be left half
    // filled, nor marked used.
    Character[1].aiindex = 5;
    EXPECT_EQ(AddCreature(CRAB, 1, -1), 0);
    EXPECT_EQ(Character[1].used, 0);
    EXPECT_EQ(Character[1].aiindex, 0);
}

TEST(Creature, WithEightFullSlotsANearerInstanceTakesTheSlotTwoTicksLater)
{
    table_fixture_s t;
    model_fixture_s f(CRAB, 3);
    // The distances are measured from the player, who stands at the origin, so an instance's x is
    // its distance.
    player->used = 1;
    for (int i = 0; i < 8; i++) {
        t.instance(i, CRAB_TYPE, 10.0f + (float)i);
        ASSERT_EQ(AddCreature(CRAB, i + 1, i), 1);
    }
    // Slot 2's crab is at 11 and this instance at 1, so when the manager reaches slot 2 the crab
    // there gives way. The slot is not reused at once: offtime holds it for two ticks, and the
    // third call spawns.
    t.instance(8, CRAB_TYPE, 1.0f);
    c_slot = 1;
    ManageCreatures();
    // c_slot moved on to 2: its creature makes room and nothing spawns.
    EXPECT_EQ(c_slot, 2);
    EXPECT_EQ(Character[2].on, 0);
    EXPECT_EQ(Character[2].offtime, 2);
    for (int s = 1; s <= 8; s++)
        EXPECT_NE(Character[s].aiindex, 8);
    ManageCreatures();
    EXPECT_EQ(Character[2].used, 1) << "still leaving";
    ManageCreatures();
    EXPECT_EQ(Character[2].used, 1);
    EXPECT_EQ(Character[2].on, 1);
    EXPECT_EQ(Character[2].aiindex, 8) << "spawned into the freed slot";
    EXPECT_EQ(Character[2].obj.pos.x, 1.0f);
}

TEST(Creature, ARespawnDelayLetsAnInstanceComeAgainWhileItsCreatureLives)
{
    table_fixture_s t;
    model_fixture_s f(CRAB, 3);
    player->used = 1;
    t.instance(0, CRAB_TYPE, 2.0f, 0.1f);
    ManageCreatures();
    ASSERT_EQ(Character[1].aiindex, 0);
    // Spawning loads the timer from the instance's delay. Until it has run out the instance may
    // not spawn again, even with free slots.
    EXPECT_FLOAT_EQ(AITab[0].respawntime, 0.1f);
    // 0.1 s is five ticks at 50 Hz; meanwhile nothing more spawns.
    manage(4);
    for (int s = 2; s <= 8; s++)
        EXPECT_FALSE(Character[s].used) << s;
    // Six ticks in all are 0.12 s, past the 0.1 s delay. The second copy loads the timer again, so
    // there are two copies and not three.
    manage(2);
    int copies = 0;
    for (int s = 1; s <= 8; s++)
        copies += Character[s].used && Character[s].aiindex == 0;
    EXPECT_EQ(copies, 2);
}

TEST(Creature, OfTwoInstancesAtOneDistanceTheFirstSpawns)
{
    table_fixture_s t;
    model_fixture_s f(CRAB, 3);
    player->used = 1;
    // All three are 3 away, since the side does not count. A tie goes to the lowest index, so the
    // result does not depend on which one the search meets last.
    t.instance(0, CRAB_TYPE, 3.0f);
    t.instance(1, CRAB_TYPE, -3.0f);
    t.instance(2, CRAB_TYPE, 3.0f);
    ManageCreatures();
    EXPECT_EQ(Character[1].aiindex, 0);
}

TEST(Creature, ThePlayerOfAnAdventureCarriesTheGamesLivesFruitAndMask)
{
    table_fixture_s t;
    model_fixture_s f(0, 0);
    // Only in an adventure are the counts taken from the game record. The shown numbers are set
    // together with the values, so the panel does not count up from zero at the start.
    Adventure = 1;
    LDATA->player_type = 83;
    Game.lives = 6;
    Game.grobos = 42;
    ASSERT_EQ(AddCreature(0, 0, -1), 1);
    const obj_s &b = player->obj;
    EXPECT_EQ(b.flags, (uint32_t)(OBJ_PLAYER | OBJ_CHARACTER));
    EXPECT_EQ(b.vehicle, 83);
    EXPECT_EQ(b.mask, &Mask);
    EXPECT_EQ(player->inputkind, 1);
    EXPECT_EQ(player->minfo, &TarkoMoveInfo);
    EXPECT_EQ(plr_lives.value, 6);
    EXPECT_EQ(plr_lives.shown, 6);
    EXPECT_EQ(plr_grobos.value, 42);
    EXPECT_EQ(plr_grobos.shown, 42);
    // The fixture resets neither of these two, so they are put back by hand.
    Adventure = 0;
    LDATA->player_type = 0;
}

TEST(Creature, ADyingCreatureRetiresAndDisarmsAnInstanceThatDoesNotComeBack)
{
    // An instance with no delay is used up by its creature's death, and one with a delay stays
    // armed to spawn again.
    for (float respawn : {0.0f, 3.0f}) {
        table_fixture_s t;
        model_fixture_s f(CRAB, 3);
        t.instance(0, CRAB_TYPE, 2.0f, respawn);
        ASSERT_EQ(AddCreature(CRAB, 1, 0), 1);
        // Death takes the body's dieduration, 0.5 s: after 24 ticks 0.48 s have passed, and the
        // 25th completes it.
        Character[1].obj.dead = 1;
        manage(24);
        EXPECT_EQ(Character[1].on, 1) << "0.48 s into its 0.5 s";
        manage(1);
        EXPECT_EQ(Character[1].on, 0);
        EXPECT_EQ(AITab[0].armed, respawn > 0.0f ? 1 : 0);
    }
}

TEST(Creature, FarCreaturesRetireAndTheClockTakesItsFlag)
{
    table_fixture_s t;
    model_fixture_s f(CLOCK, 3);
    t.instance(0, 78, 24.0f);
    clock_ok = 1;
    ASSERT_EQ(AddCreature(CLOCK, 1, 0), 1);
    ManageCreatures();
    EXPECT_EQ(Character[1].on, 1) << "within 25";
    // The instance's centre moves and the creature does not, so this also shows that the range is
    // taken from the centre. Beyond 25 the clock retires and clears clock_ok, without which it
    // cannot spawn again.
    AITab[0].centre.x = 25.5f;
    ManageCreatures();
    EXPECT_EQ(Character[1].on, 0);
    EXPECT_EQ(clock_ok, 0);
}

TEST(Creature, PickupsSpawnOnlyWhileTheirPrizeIsOpen)
{
    // Each gem is closed by its own bit of plr_items, 0x08 for red, 0x20 for green and 0x10 for
    // blue; the open rows set another gem's bit to prove that the right one is read. LEVEL_CRYSTAL
    // works both ways: it closes the crystal and opens the clock. The level flag 0x200 stops a
    // crystal but not the clock.
    struct row_s {
        const char *what;
        int type, character;
        uint16_t level_flags, items, ldata_flags;
        int time_trial, clock, bonusgem;
        bool spawns;
    } rows[] = {
        {"a crystal", 76, CRYSTAL, 0, 0, 0, 0, 0, 0, true},
        {"a crystal won before", 76, CRYSTAL, LEVEL_CRYSTAL, 0, 0, 0, 0, 0, false},
        {"a crystal taken in this visit", 77, CRYSTAL, 0, 0x01, 0, 0, 0, 0, false},
        {"a crystal in a time trial", 76, CRYSTAL, 0, 0, 0, 1, 0, 0, false},
        {"a crystal on a level of no pickups", 76, CRYSTAL, 0, 0, 0x200, 0, 0, 0, false},
        {"a red gem", 84, RED_GEM, 0, 0x10, 0, 0, 0, 0, true},
        {"a red gem taken", 84, RED_GEM, 0, 0x08, 0, 0, 0, 0, false},
        {"a red gem won before", 84, RED_GEM, LEVEL_RED, 0, 0, 0, 0, 0, false},
        {"the clock once the crystal is won", 78, CLOCK, LEVEL_CRYSTAL, 0, 0x200, 0, 1, 0, true},
        {"the clock before", 78, CLOCK, 0, 0, 0, 0, 1, 0, false},
        {"the clock without its flag", 78, CLOCK, LEVEL_CRYSTAL, 0, 0, 0, 0, 0, false},
        {"the bonus gem with its flag", 82, 120, 0, 0, 0, 0, 0, 1, true},
        {"the bonus gem without", 82, 120, 0, 0, 0, 0, 0, 0, false},
        {"a green gem", 85, 122, 0, 0x10, 0, 0, 0, 0, true},
        {"a green gem taken", 85, 122, 0, 0x20, 0, 0, 0, 0, false},
        {"a blue gem", 86, 123, 0, 0x20, 0, 0, 0, 0, true},
        {"a blue gem taken", 86, 123, 0, 0x10, 0, 0, 0, 0, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        table_fixture_s t;
        model_fixture_s f(r.character, 3);
        t.instance(0, r.type, 2.0f);
        // The record's entry has to be that of the current Level, which the fixture sets to 5.
        Game.level[5].flags = r.level_flags;
        plr_items = r.items;
        LDATA->flags = r.ldata_flags;
        TimeTrial = r.time_trial;
        clock_ok = r.clock;
        bonusgem_ok = r.bonusgem;
        ManageCreatures();
        EXPECT_EQ(Character[1].used != 0, r.spawns);
    }
}

TEST(Creature, PowerIconsWaitForTheirPowerOrTheBoss)
{
    // The super slam's bit is 0x20: 0x1F sets the five bits below it and still lets the icon come.
    // The sprint needs both a dead boss and one of its levels in LBIT; one row sets two level bits
    // at once to rule out both.
    struct row_s {
        const char *what;
        int type, character, powerbits, boss;
        uint64_t lbit;
        bool spawns;
    } rows[] = {
        {"the super slam not yet had", 90, 163, 0x1F, 0, 1ull << 5, true},
        {"the super slam had", 90, 163, 0x20, 0, 1ull << 5, false},
        {"the sprint after a boss of those levels", 91, 164, 0, 1, 1ull << 21, true},
        {"the sprint after a boss of another level", 91, 164, 0, 1, 1ull << 5 | 1ull << 15, false},
        {"the sprint before the boss", 91, 164, 0, 0, 1ull << 21, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        table_fixture_s t;
        model_fixture_s f(r.character, 3);
        t.instance(0, r.type, 2.0f);
        Game.powerbits = (uint8_t)r.powerbits;
        boss_dead = r.boss;
        // LBIT is set apart from Level, which stays 5, so these rows depend on the level bit and
        // not on the number.
        LBIT = r.lbit;
        ManageCreatures();
        EXPECT_EQ(Character[1].used != 0, r.spawns);
    }
}

TEST(Creature, TheLevelsSecondPartSpawnsOnlyTheFlyingClock)
{
    for (int type : {(int)CRAB_TYPE, 79}) {
        SCOPED_TRACE(type);
        table_fixture_s t;
        // The character is read from the type table, so the model fits whichever type the row
        // spawns. A mismatch would keep the creature away for want of a model and hide the rule
        // under test.
        model_fixture_s f(AIType[type].character, 3);
        t.instance(0, type, 2.0f);
        level_part_2 = 1;
        Hub = 5;
        clock_ok = 1;
        ManageCreatures();
        EXPECT_EQ(Character[1].used != 0, type == 79);
        // The fixture's destructor leaves these two alone, so after the last row they would reach
        // the next test.
        level_part_2 = 0;
        Hub = -1;
    }
}

TEST(Creature, WithEightFullSlotsANearerOwnInstanceKeepsItsCreature)
{
    // Slot 2's creature is nearer than the free instance: it stays.
    table_fixture_s t;
    model_fixture_s f(CRAB, 3);
    player->used = 1;
    for (int i = 0; i < 8; i++) {
        t.instance(i, CRAB_TYPE, 10.0f + (float)i);
        ASSERT_EQ(AddCreature(CRAB, i + 1, i), 1);
    }
    // The crabs in slots 7 and 8, at 16 and 17, are farther than this one at 15, yet they stay
    // too: a tick examines one slot, and this tick's is slot 2 with its crab at 11.
    t.instance(8, CRAB_TYPE, 15.0f);
    c_slot = 1;
    ManageCreatures();
    EXPECT_EQ(c_slot, 2);
    for (int s = 1; s <= 8; s++)
        EXPECT_EQ(Character[s].on, 1) << s;
}

TEST(Creature, ThePlayersDeathEndsInARestartOrTheGameOver)
{
    // With a life left, the restart asks for the current GameMode again as new_mode; with none
    // left the count stays at 0 and level 38 is asked for instead. A time trial restarts without
    // touching lives or plr_died. LivesLost goes up in an adventure alone.
    struct row_s {
        const char *what;
        int lives, time_trial, demo, pending, adventure;
        int lives_after, new_mode, new_level, died, lost_after;
    } rows[] = {
        {"a life left", 2, 0, 0, -1, 0, 1, 4, -1, 1, 3},
        {"a life left in an adventure", 2, 0, 0, -1, 1, 1, 4, -1, 1, 4},
        {"the last life", 0, 0, 0, -1, 0, 0, -1, 38, 1, 3},
        {"a time trial costs no life", 2, 1, 0, -1, 0, 2, 4, -1, 0, 3},
        {"a demo goes back to the titles", 2, 0, 1, -1, 0, 2, -1, 35, 0, 3},
        {"a change already pending", 2, 0, 0, 7, 0, 2, -1, 7, 0, 3},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        table_fixture_s t;
        model_fixture_s f(0, 0);
        PLAYERCOUNT = 1;
        ASSERT_EQ(AddCreature(0, 0, -1), 1);
        // A mode other than 0, so that new_mode shows it was copied from GameMode.
        GameMode = 4;
        plr_lives.value = (int16_t)r.lives;
        TimeTrial = r.time_trial;
        Demo = r.demo;
        new_level = r.pending;
        plr_died = 0;
        Adventure = r.adventure;
        LivesLost = 3;
        // A count unlike any row's lives: it is overwritten in an adventure and must still be 9
        // outside one.
        Game.lives = 9;
        player->obj.dead = 3;
        // As for creatures, 24 ticks are 0.48 s of the 0.5 s, and nothing may be charged before
        // the 25th.
        manage(24);
        EXPECT_EQ(plr_lives.value, r.lives) << "still dying";
        manage(1);
        EXPECT_EQ(player->obj.dietime, 0.5f);
        EXPECT_EQ(plr_lives.value, r.lives_after);
        EXPECT_EQ(new_mode, r.new_mode);
        EXPECT_EQ(new_level, r.new_level);
        EXPECT_EQ(plr_died, r.died);
        EXPECT_EQ(LivesLost, r.lost_after);
        EXPECT_EQ(Game.lives, r.adventure ? r.lives_after : 9) << "the game record keeps the count";
        // These must not leak into the next row or test; the fixture's constructor does not set
        // Adventure, LivesLost, GameMode or PLAYERCOUNT.
        Adventure = 0;
        LivesLost = 0;
        GameMode = 0;
        PLAYERCOUNT = 0;
        Demo = 0;
    }
}

TEST(Rumble, AStrongerRumbleReplacesAWeakerOneForItsShareOfASecond)
{
    // The length is power x (hz - 1) / 255, rounded down: at 50 Hz 255 gives 49 frames, 100 gives
    // 19, 6 gives 294 / 255 = 1 and 5 gives 245 / 255 = 0. At 60 Hz the factor is 59, so 5 is
    // already enough for one frame. A running rumble is compared by what is left of it, its power
    // x frames / duration.
    struct row_s {
        int hz, running_power, running_frames, power;
        int power_after, frames_after;
    } rows[] = {
        {50, 0, 0, 255, 255, 49},  {60, 0, 0, 255, 255, 59}, {50, 0, 0, 5, 5, 0},   {50, 0, 0, 6, 6, 1},
        {60, 0, 0, 4, 4, 0},       {60, 0, 0, 5, 5, 1},      {50, 255, 49, 200, 255, 49},
        {50, 255, 10, 100, 100, 19}, // 255 x 10 / 49 = 52 left: weaker than 100
        {50, 255, 10, 52, 255, 10},  // as strong as what is left: kept
    };
    for (const row_s &r : rows) {
        om_hz = r.hz;
        rumble_s m{};
        m.power = (uint8_t)r.running_power;
        m.frames = m.duration = (uint8_t)r.running_frames;
        // Ten frames left of 49 make a rumble that has mostly faded; with the duration also 10 it
        // would count as fresh, at its full 255.
        if (r.running_frames == 10)
            m.duration = 49;
        NewRumble(&m, r.power);
        EXPECT_EQ(m.power, r.power_after) << r.hz << " " << r.power;
        EXPECT_EQ(m.frames, r.frames_after) << r.hz << " " << r.power;
    }
    om_hz = 60;
    rumble_s m{};
    EXPECT_EQ(NewBuzz(&m, 5), 5);
    EXPECT_EQ(NewBuzz(&m, 3), 5) << "a shorter buzz leaves the longer one";
    // Buzz and rumble are separate counts in one record, and one update takes a tick off both.
    m.frames = 2;
    UpdateRumble(&m);
    EXPECT_EQ(m.buzz, 4);
    EXPECT_EQ(m.frames, 1);
}

TEST(Creature, TheFailsafeLiftsABodyWithNoGroundOntoTheSafeHeight)
{
    obj_s b{};
    b.scale = 1.0f;
    // The body's bottom lies half a unit below its position, so resting on the height of -1000
    // puts the position at -1000 + 0.5 = -999.5. At scale 2 the half unit doubles, giving -999.
    b.min.y = b.objbot = -0.5f;
    SAFEY = -1000.0f;
    b.shadow = 3.0f;
    b.pos.y = -2000.0f;
    EXPECT_EQ(TerrainFailsafe(&b), 3.0f) << "ground found: nothing changes";
    EXPECT_EQ(b.pos.y, -2000.0f);
    // A shadow height of 2000000 stands for no ground found. It is set again before each call so
    // that each one starts from that state.
    b.shadow = 2000000.0f;
    EXPECT_EQ(TerrainFailsafe(&b), -1000.0f);
    EXPECT_EQ(b.pos.y, -999.5f);
    b.shadow = 2000000.0f;
    b.pos.y = 5.0f;
    TerrainFailsafe(&b);
    EXPECT_EQ(b.pos.y, 5.0f) << "above the safe height: kept";
    b.shadow = 2000000.0f;
    b.pos.y = -2000.0f;
    b.scale = 2.0f;
    TerrainFailsafe(&b);
    EXPECT_EQ(b.pos.y, -999.0f) << "a body twice the size stands twice as high";
}

TEST(Creature, ACreatureStartsAtItsScriptsPointOrTheFirstPastItsPoints)
{
    // The crab has two points: its script's first command names one of them;
    // a number past them would read past the instance's points.
    struct row_s {
        intptr_t point;
        float x;
    } rows[] = {{0, 1.0f}, {1, 2.0f}, {2, 1.0f}, {7, 1.0f}, {8, 1.0f}, {-1, 1.0f}};
    creatcmd_s script[1] = {};
    // The type table is shared by all tests and would otherwise keep a pointer to this local
    // script.
    creatcmd_s *saved = AIType[CRAB_TYPE].cmd;
    AIType[CRAB_TYPE].cmd = script;
    for (const row_s &r : rows) {
        table_fixture_s t;
        model_fixture_s f(CRAB, 3);
        t.instance(0, CRAB_TYPE, 1.0f);
        AITab[0].pos[1].x = 2.0f;
        AITab[0].pos[2].x = 3.0f;
        script[0].i = r.point;
        ASSERT_EQ(AddCreature(CRAB, 1, 0), 1);
        EXPECT_EQ(Character[1].obj.pos.x, r.x) << r.point;
        EXPECT_EQ(Character[1].cmdtable, script);
    }
    AIType[CRAB_TYPE].cmd = saved;
}

TEST(Creature, EachLifeThePlayerStartsWhereTheLevelOrTheCheckpointSays)
{
    // The rows turn on one source after another, and the later source wins: bonus round over goto
    // point, goto point over checkpoint, checkpoint over the level's start. Each place has its own
    // x, so the position tells which was taken.
    struct row_s {
        const char *what;
        int bonus, checkpoint, go;
        float x;
    } rows[] = {
        {"the level's start", 0, 0, 0, 1.0f},
        {"the checkpoint", 0, 1, 0, 4.0f},
        {"the checkpoint's goto point first", 0, 1, 1, 7.0f},
        {"back from the bonus round first", 1, 1, 1, 9.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        table_fixture_s t;
        model_fixture_s f(0, 0);
        kavec_s start = {1.0f, 2.0f, 3.0f};
        pos_START = &start;
        PLAYERCOUNT = 1;
        ASSERT_EQ(AddCreature(0, 0, -1), 1);
        MaskInfo mask{};
        mask.count = 4;
        player->obj.mask = &mask;
        // State left over from the life before, which the reset has to clear: otherwise the player
        // would begin dead, in a jump, or in the wrong animation.
        player->obj.dead = 2;
        player->jump = 3;
        player->obj.anim.action = 44;
        cpPOS = {4.0f, 5.0f, 6.0f};
        cpGOTO = {7.0f, 8.0f, 9.0f};
        // A rail of -1 means that no checkpoint has been reached; cpPOS is filled in each row and
        // must be ignored then.
        cp_iRAIL = r.checkpoint ? 2 : -1;
        cp_goto = r.go;
        bonus_restart = r.bonus;
        LDATA->bonus_position = {r.bonus ? 9.0f : 0.0f, 0.0f, 0.0f};
        boss_dead = 1;
        KWYLLCAMHEIGHT = 5.0f;
        ResetPlayer(1);
        EXPECT_EQ(player->obj.pos.x, r.x);
        EXPECT_EQ(player->obj.oldpos.x, r.x);
        // startpos stays the level's start, whichever place the player is put at.
        EXPECT_EQ(player->obj.startpos.x, 1.0f);
        // The goto and bonus marks are used up by one reset, so the next death goes by the
        // checkpoint again.
        EXPECT_EQ(cp_goto, 0);
        EXPECT_EQ(bonus_restart, 0);
        EXPECT_EQ(player->obj.dead, 0);
        EXPECT_EQ(player->jump, 0);
        EXPECT_EQ(player->obj.anim.action, 34);
        EXPECT_EQ(player->crouchheld, 1) << "the crouch button must be let go first";
        EXPECT_EQ(player->obj.ground, 3);
        EXPECT_EQ(mask.count, 2) << "invincibility does not outlast a life";
        EXPECT_EQ(force_panel_lives_update, 50);
        EXPECT_EQ(boss_dead, 0);
        EXPECT_EQ(KWYLLCAMHEIGHT, 2.5f) << "the sphere's camera starts low";
        // The pointer leads to a local of this loop, so it is cleared before that goes out of
        // scope.
        pos_START = nullptr;
        PLAYERCOUNT = 0;
        cp_iRAIL = -1;
        LDATA->bonus_position = {0.0f, 0.0f, 0.0f};
    }
}

TEST(Creature, TheTablesBoundsHoldAtTheirLimits)
{
    table_fixture_s t;
    // Two models in two slots, so that changing the character can be seen to change the model
    // pointer as well.
    model_fixture_s crab(CRAB, 3), last(190, 4);
    t.instance(95, CRAB_TYPE, 1.0f);
    EXPECT_EQ(AddCreature(CRAB, 1, 96), 0) << "no instance 96";
    EXPECT_EQ(AddCreature(CRAB, 1, 95), 1);
    // The type is read when the creature is added, so the same instance can be tried with the
    // first number past the type table and then given the last valid one.
    AITab[95].type = AI_TYPES;
    EXPECT_EQ(AddCreature(CRAB, 2, 95), 0) << "no type 107";
    AITab[95].type = AI_TYPES - 1;
    EXPECT_EQ(AddCreature(190, 2, -1), 1) << "the last character id";
    // A refused id leaves the creature as it was; an accepted one changes character and model
    // together, so the two stay in step.
    ChangeCharacter(&Character[1], 191);
    EXPECT_EQ(Character[1].obj.character, CRAB);
    ChangeCharacter(&Character[1], 190);
    EXPECT_EQ(Character[1].obj.character, 190);
    EXPECT_EQ(Character[1].obj.model, last.model());
    // A count of instances past the table reads only the table.
    LEVELAICOUNT = 1000;
    ManageCreatures();
    LEVELAICOUNT = 0;
}
