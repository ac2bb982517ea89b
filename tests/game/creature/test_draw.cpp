// The creature drawing on models small enough to read every draw back: which
// records are drawn, with which models, where their locators land, and what
// a pass that only poses leaves behind.
#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include "game/creature.h"
#include "game/vehicle.h"
#include "game/glass.h"
#include "game/main.h"
#include "game/vtog.h"
#include "ka3d/kaanim.h"
#include "kamath/katrig.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/render/om_key.h"
#include "port/host/om_hz.h"
#include "tests/game/main/drawn_model.h"
#include "tests/game/main/world_fakes.h"

namespace {

// Height that stands for no surface. The fixture puts it in both shadow and surfaceheight, so a
// case gets a flat shadow or a mirror image after it stores a real height there.
constexpr float NONE = 2000000.0f;
// The plain character of these cases, picked where no rule of its own should apply. Some rows
// write it as a literal 20.
enum { CREATURE = 20 };

using lines = std::vector<std::string>;

// Keeps the logged calls that begin with name, in their logged order. The match is a prefix, so
// "Set" gathers SetLevelLights and SetCreatureLights together, and "AddAnimDebris" also finds
// entries with arguments behind the name.
lines only(const lines &all, const char *name)
{
    lines out;
    for (const std::string &l : all)
        if (l.rfind(name, 0) == 0)
            out.push_back(l);
    return out;
}

// A level with a far clip of 100 and the creature range of 25, the camera
// at the origin, the given tick rate and models loaded by the case.
struct draw_fixture_s {
    // Stands in for the level's data. LDATA points here while the fixture lives, so a case changes
    // flags or the far clip through f.row. Its address also serves as a non-null shadow header and
    // rest entry.
    ldata_s row{};
    // These initialisers run before the constructor's body, so they catch the globals' old values
    // before the body overwrites them. The destructor writes them back.
    int level = Level, hz = om_hz;
    const ldata_s *ldata = LDATA;
    om_wide_s wide = om_wide;
    float range = AIVISRANGE;
    // Held by pointer because CModel keeps addresses inside each model. Growing the vector moves
    // the pointers, not the models, so those addresses stay good.
    std::vector<std::unique_ptr<drawn_model_s>> models;
    // Loaded characters in order of loading. The size gives the next free slot, and the destructor
    // walks the list to empty the slots again.
    std::vector<int> ids;
    shadentry_s *rest = (shadentry_s *)&row; // any non-null shadow entry
    // The record that creature() hands out. Some shadow cases also use its address as a marker
    // that differs from the rest entry's.
    creature_s rec{};

    // Puts the globals the pass reads into a known state. Cases build a new fixture for each row,
    // so a row starts with empty logs and nothing left from the row before. Globals not set here,
    // such as Paused, warp_level or level_part_2, have to be put back by the case that changes
    // them.
    explicit draw_fixture_s(int rate = 50)
    {
        KaTrigInit();
        om_hz = rate;
        Level = 5;
        row.far_clip = 100;
        LDATA = &row;
        // With a far clip of 100 this makes the creature range the nearer limit, so ordinary cases
        // are culled by it and not by the clip.
        AIVISRANGE = 25.0f;
        // A factor of 1 leaves the creature range unwidened.
        om_wide.draw_scale_sq = 1.0f;
        memset(&GameCam, 0, sizeof GameCam);
        *player = creature_s{};
        // The cases use 0 for on foot, 1 for riding the vehicle named in obj.vehicle, and 2 for
        // swimming.
        VEHICLECONTROL = 0;
        SKELETALTARKO = 0;
        DRAWCREATURESHADOWS = 1;
        editor_active = 0;
        glass_draw = glass_phase = 0;
        vtog_time = vtog_duration = 0.0f;
        GameTimer = gtimer_s{};
        // Both logs are global and grow with each pass. Without clearing them the draw counts
        // would include earlier fixtures' draws.
        world_calls.clear();
        drawn_model_s::clear();
    }
    // Gives back the slots and the saved globals. LDATA matters most, since it points at a member
    // of this object and would dangle afterwards.
    ~draw_fixture_s()
    {
        // Looks up the slot before the remap entry is set to -1. A character may be loaded once
        // per fixture: a second entry for the same id would find -1 here and index CModel with it.
        for (int id : ids) {
            CModel[(int)CRemap[id]] = CharacterModel{};
            CRemap[id] = -1;
        }
        Level = level;
        om_hz = hz;
        // The saved pointer is held as const, so the cast is needed to store it in the global
        // again.
        LDATA = (ldata_s *)ldata;
        om_wide = wide;
        AIVISRANGE = range;
        *player = creature_s{};
        VEHICLECONTROL = 0;
    }
    // A character's model in the next free slot, its draws tagged with its id.
    CharacterModel *load(int id)
    {
        // Slots are handed out from 1: the first load takes slot 1, the third slot 3. Slot 0 is
        // left alone.
        int slot = (int)ids.size() + 1;
        // The tag is one byte, so ids have to stay below 256 to be told apart. The highest id
        // loaded here is 178.
        models.push_back(std::make_unique<drawn_model_s>((uint8_t)id));
        // Empties the animation and shadow tables too, so a model has just its rest pose until the
        // case fills in an action.
        CModel[slot] = CharacterModel{};
        CModel[slot].obj = &models.back()->obj;
        CModel[slot].character = (int16_t)id;
        // The value only has to be non-null to say that there is a shadow file. A case that wants
        // none sets it to null.
        CModel[slot].shadhdr = (shaddata_s *)&row;
        CModel[slot].shaddatarest = rest;
        // Two locators are given: 0 lies one unit above the joint and 1 one unit ahead of it. The
        // expected positions in the cases below are worked out from these offsets.
        for (int i = 0; i < 2; i++)
            CModel[slot].pLOCATOR[i] = &models.back()->pois[i];
        CRemap[id] = (int8_t)slot;
        ids.push_back(id);
        // Points into CModel, so it serves until the destructor clears the slot. Cases use it to
        // add animations or shadow data.
        return &CModel[slot];
    }
    // A creature of a loaded character standing at a place, facing +z.
    creature_s *at(creature_s *c, int id, kavec_s pos)
    {
        *c = creature_s{};
        // Both are needed for the record to be drawn; clearing either one hides it.
        c->used = c->on = 1;
        obj_s *b = &c->obj;
        b->character = (int16_t)id;
        // The model is looked up here, so load() has to come first. A character that is not loaded
        // gets a null model.
        b->model = CRemap[id] >= 0 ? &CModel[(int)CRemap[id]] : nullptr;
        b->pos = pos;
        b->scale = 1.0f;
        // The draw adds half a turn to the heading, and 0x8000 + 0x8000 wraps to 0 in 16 bits. The
        // model matrix is therefore unturned, which keeps the expected numbers simple.
        b->yrot = 0x8000;
        // Neither a ground for a flat shadow nor a mirroring surface, until the case gives one.
        b->shadow = b->surfaceheight = NONE;
        // Both fields hold model slots; -1 and 0xFF are their values for no death model.
        b->diemodel = -1;
        b->diemodel2 = 0xFF;
        b->vehicle = -1;
        // Action 34 has no animation in a freshly loaded model, so the rest pose is drawn unless
        // the case supplies one.
        b->anim.action = b->anim.newaction = 34;
        return c;
    }
    // Refills the same record on each call, so a case that needs two creatures brings its own
    // array and calls at().
    creature_s *creature(int id, kavec_s pos = {0.0f, 0.0f, 5.0f}) { return at(&rec, id, pos); }
    // The player's record as the hero's body.
    creature_s *hero(int id = 0)
    {
        at(player, id, {0.0f, 0.0f, 5.0f});
        // This bit is what makes the drawing treat a record as the player's. Rows further down set
        // it on ordinary records for the same effect.
        player->obj.flags = 0x1;
        return player;
    }
    // The ids of the models drawn since the last clear, in drawing order. Comparing the whole list
    // checks the count and the order as well, for example {0, 69} for a hero followed by his
    // second model.
    static std::vector<int> drawn_tags(void)
    {
        std::vector<int> t;
        for (int i = 0; i < drawn_model_s::draws(); i++)
            t.push_back(drawn_model_s::drawn_tag(i));
        return t;
    }
};

} // namespace

// The distance is taken on the ground, leaving out height: (6, 8) is 10 away, (15, 20) exactly 25
// and still drawn, (15, 20.5) about 25.4 and culled. Where the far clip decides, (60, 80) is
// exactly 100 and (60, 80.5) just past it.
TEST(CreatureDrawing, CullsAgainstTheRangeWidenedByTheWideScreen)
{
    struct row_s {
        const char *what;
        kavec_s pos;
        // Applied to the square of the range: 1.44 x 25 x 25 = 900, a range of 30. So 25.4 away is
        // now drawn, while (18, 24.5), about 30.4 away, is not.
        float wide_sq; // the wide screen's squared range factor
        uint16_t flags;
        int editor;
        bool drawn;
        // Tells three outcomes apart: 4 when the count goes on, 0 when the creature is culled, and
        // 1 when it is drawn only thanks to the widening, where the count starts over.
        int count; // drawn afterwards, from 3
        int level = 5;
        // With 20 the clip is nearer than the creature range of 25 and takes over: (15, 20) is
        // culled, while (12, 16), exactly 20 away, is drawn.
        uint16_t far = 100; // the level's far clip
    } rows[] = {
        {"near", {6.0f, 0.0f, 8.0f}, 1.0f, 0, 0, true, 4},
        {"height does not count", {6.0f, 500.0f, 8.0f}, 1.0f, 0, 0, true, 4},
        {"at the range", {15.0f, 0.0f, 20.0f}, 1.0f, 0, 0, true, 4},
        {"past the range, 4:3", {15.0f, 0.0f, 20.5f}, 1.0f, 0, 0, false, 0},
        {"past the range, widened: drawn, restarting", {15.0f, 0.0f, 20.5f}, 1.44f, 0, 0, true, 1},
        {"past the widened range", {18.0f, 0.0f, 24.5f}, 1.44f, 0, 0, false, 0},
        {"a level without culling", {60.0f, 0.0f, 80.0f}, 1.0f, 0x200, 0, true, 4},
        {"in the editor", {60.0f, 0.0f, 80.0f}, 1.0f, 0, 1, true, 4},
        {"the far clip's levels: 100 away", {60.0f, 0.0f, 80.0f}, 1.0f, 0x002, 0, true, 4},
        {"the far clip's levels: past it", {60.0f, 0.0f, 80.5f}, 1.0f, 0x002, 0, false, 0},
        {"level 28 goes by the far clip", {60.0f, 0.0f, 80.0f}, 1.0f, 0, 0, true, 4, 28},
        {"level 28: past it", {60.0f, 0.0f, 80.5f}, 1.0f, 0, 0, false, 0, 28},
        {"a far clip nearer than the creature range", {15.0f, 0.0f, 20.0f}, 1.0f, 0, 0, false, 0, 5, 20},
        {"within that far clip", {12.0f, 0.0f, 16.0f}, 1.0f, 0, 0, true, 4, 5, 20},
    };
    for (int rate : {50, 60})
        for (const row_s &r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(rate));
            draw_fixture_s f(rate);
            f.load(CREATURE);
            creature_s *c = f.creature(CREATURE, r.pos);
            // Starts above zero so that going on, restarting and being reset give different
            // results.
            c->obj.drawn = 3;
            om_wide.draw_scale_sq = r.wide_sq;
            f.row.flags = r.flags;
            f.row.far_clip = r.far;
            Level = r.level;
            editor_active = r.editor;
            DrawCreatures(c, 1, 1, 0);
            editor_active = 0;
            EXPECT_EQ(drawn_model_s::draws(), r.drawn ? 1 : 0);
            EXPECT_EQ(c->obj.drawn, r.count);
        }
}

// While safetime runs, the creature shows when the bit of value 2 is set: 2, 3 and 6 are drawn, 1
// and 4 are not. At zero there is no blinking. Of the death states tried, 4, 7 and 22 hide the
// body and 1 does not.
TEST(CreatureDrawing, SkipsWhatIsNotThereAndBlinksWhileProtected)
{
    struct row_s {
        const char *what;
        // A plain function pointer, which lambdas without captures convert to. It changes the
        // record after the fixture has filled it in, so a row states just its difference from a
        // standing creature.
        void (*set)(creature_s *);
        bool drawn;
    } rows[] = {
        {"standing", [](creature_s *) {}, true},
        {"an empty slot", [](creature_s *c) { c->used = 0; }, false},
        {"retired", [](creature_s *c) { c->on = 0; }, false},
        {"no model", [](creature_s *c) { c->obj.model = nullptr; }, false},
        {"dead 4", [](creature_s *c) { c->obj.dead = 4; }, false},
        {"dead 7", [](creature_s *c) { c->obj.dead = 7; }, false},
        {"dead 22", [](creature_s *c) { c->obj.dead = 22; }, false},
        {"dead 1 is still drawn", [](creature_s *c) { c->obj.dead = 1; }, true},
        {"hidden", [](creature_s *c) { c->obj.hidden = 1; }, false},
        {"safetime 1: bit 2 clear", [](creature_s *c) { c->obj.safetime = 1; }, false},
        {"safetime 2", [](creature_s *c) { c->obj.safetime = 2; }, true},
        {"safetime 3", [](creature_s *c) { c->obj.safetime = 3; }, true},
        {"safetime 4", [](creature_s *c) { c->obj.safetime = 4; }, false},
        {"safetime 6", [](creature_s *c) { c->obj.safetime = 6; }, true},
    };
    for (int rate : {50, 60})
        for (const row_s &r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(rate));
            draw_fixture_s f(rate);
            f.load(CREATURE);
            creature_s *c = f.creature(CREATURE);
            // Has to follow creature(), which resets the whole record.
            r.set(c);
            DrawCreatures(c, 1, 1, 0);
            EXPECT_EQ(drawn_model_s::draws(), r.drawn ? 1 : 0);
            // The count follows the drawing: a skipped record stays at 0 and one that is drawn
            // goes to 1.
            EXPECT_EQ(c->obj.drawn, r.drawn ? 1 : 0);
        }
}

// The draws are not cleared between the steps, so the expected number is a running total: 0 while
// the finish holds him, 1 once it lets go, still 1 under the lock and the pending warp, and 2 at
// the end.
TEST(CreatureDrawing, ThePlayerIsNotDrawnWhileTheFinishOrALockHoldsHim)
{
    for (int rate : {50, 60}) {
        draw_fixture_s f(rate);
        f.load(0);
        creature_s *p = f.hero();
        // He is held when the count equals the tick rate in use: 50 holds him at 50 Hz, but not at
        // 60 Hz.
        in_finish_range = rate;
        DrawCreatures(p, 1, 1, 0);
        EXPECT_EQ(drawn_model_s::draws(), 0) << rate;
        in_finish_range = rate == 50 ? 60 : 50; // the other rate's count is not held
        DrawCreatures(p, 1, 1, 0);
        EXPECT_EQ(drawn_model_s::draws(), 1) << rate;
        in_finish_range = 0;
        p->obj.lock = 1;
        DrawCreatures(p, 1, 1, 0);
        EXPECT_EQ(drawn_model_s::draws(), 1) << rate;
        // In the hub a pending warp holds him too.
        p->obj.lock = 0;
        Level = 37;
        // The fixture does not save this global, so the case keeps the old value and restores it
        // after the last draw.
        int warp = warp_level;
        warp_level = 3;
        DrawCreatures(p, 1, 1, 0);
        EXPECT_EQ(drawn_model_s::draws(), 1) << rate;
        // The value for no pending warp; with it the hub draws him again.
        warp_level = -1;
        DrawCreatures(p, 1, 1, 0);
        EXPECT_EQ(drawn_model_s::draws(), 2) << rate;
        warp_level = warp;
    }
}

// The third argument of DrawCreatures asks for rendering and the fourth for shadows. With the
// third at 0 the pass still writes mtx and the locators and raises the drawn count, which is why
// later cases that need just a pose leave rendering off.
TEST(CreatureDrawing, APassThatOnlyPosesStillWritesTheMatrixAndTheLocators)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        draw_fixture_s f(rate);
        f.load(CREATURE);
        creature_s *c = f.creature(CREATURE, {2.0f, 1.0f, 5.0f});
        c->obj.scale = 2.0f;
        DrawCreatures(c, 1, 0, 1);
        EXPECT_EQ(drawn_model_s::draws(), 0) << "nothing rendered";
        EXPECT_EQ(c->obj.drawn, 1);
        // Elements 12 to 14 of a matrix hold its position; 0 to 2, 4 to 6 and 8 to 10 hold the x,
        // y and z axes. The cases below read matrices the same way.
        EXPECT_EQ(c->mtx.m[12], 2.0f);
        EXPECT_EQ(c->mtx.m[13], 1.0f);
        EXPECT_EQ(c->mtx.m[14], 5.0f);
        EXPECT_NEAR(c->mtx.m[0], 2.0f, 1e-5f) << "scaled, facing +z";
        // Locator 0 is one unit above the joint, scaled by 2.
        EXPECT_NEAR(c->mtxLOCATOR[0].m[13], 3.0f, 1e-5f);
        // Locator 1 is one unit ahead, doubled by the scale: 5 + 2 = 7.
        EXPECT_NEAR(c->mtxLOCATOR[1].m[14], 7.0f, 1e-5f);
        // Moving from 2.0 to 3.5 between two passes has to appear as 1.5 in the locators'
        // movement.
        c->obj.pos.x = 3.5f;
        DrawCreatures(c, 1, 0, 1);
        EXPECT_EQ(c->obj.drawn, 2);
        EXPECT_NEAR(c->momLOCATOR[0].x, 1.5f, 1e-5f) << "the movement since the last pass";
        EXPECT_NEAR(c->momLOCATOR[0].y, 0.0f, 1e-5f);
        EXPECT_EQ(only(world_calls, "Set"), lines()) << "no lights set without drawing";
    }
}

// Checks which models a record draws and in which order: its main model, then at most one second
// model. The second one depends on the character, the action, the player's state or a vehicle, and
// it is dropped when it would repeat the main model.
TEST(CreatureDrawing, ASecondModelByCharacterAndState)
{
    struct row_s {
        const char *what;
        int id;
        // Chooses between the player's record with its flag and an ordinary one. The same state
        // can give different results: a frozen player gets model 79, another frozen character gets
        // nothing.
        bool as_player;
        void (*set)(creature_s *);
        int second;       // -1 none
        int main = -1;    // the main model, when not the character's own
        int shadows = -1; // when set: the flat shadows cast, standing on the ground
    } rows[] = {
        {"17 carries 18", 17, false, [](creature_s *) {}, 18},
        {"109 carries 61", 109, false, [](creature_s *) {}, 61},
        {"36 in action 0 carries 135", 36, false, [](creature_s *c) { c->obj.anim.action = 0; }, 135},
        {"36 in another action carries nothing", 36, false, [](creature_s *) {}, -1},
        {"the hero juggling (37)", 0, false, [](creature_s *c) { c->obj.anim.newaction = 37; }, 69},
        {"the hero juggling (38)", 0, false, [](creature_s *c) { c->obj.anim.newaction = 38; }, 69},
        {"a dead hero juggles nothing", 0, false,
         [](creature_s *c) {
             c->obj.anim.newaction = 37;
             c->obj.dead = 1;
         },
         -1},
        {"the player aiming on foot", 0, true, [](creature_s *c) { c->aiming = 1; }, 140},
        {"aiming while swimming", 0, true,
         [](creature_s *c) {
             c->aiming = 1;
             VEHICLECONTROL = 2;
         },
         -1},
        {"the player in the ice block", 0, true, [](creature_s *c) { c->nocontrol = 5; }, 79},
        {"another frozen is in no ice block", 20, false, [](creature_s *c) { c->nocontrol = 5; }, -1},
        {"the player on the submarine", 0, true,
         [](creature_s *c) {
             VEHICLECONTROL = 1;
             c->obj.vehicle = 32;
         },
         32},
        {"the player on the gyrocopter: both cast shadows", 0, true,
         [](creature_s *c) {
             VEHICLECONTROL = 1;
             c->obj.vehicle = 59;
         },
         59, -1, 2},
        {"the player on the fire engine", 0, true,
         [](creature_s *c) {
             VEHICLECONTROL = 1;
             c->obj.vehicle = 178;
         },
         178, -1, 1},
        {"the player on the off-road car: its shadow is its own", 0, true,
         [](creature_s *c) {
             VEHICLECONTROL = 1;
             c->obj.vehicle = 153;
         },
         153, -1, 1},
        {"no vehicle model during a toggle", 0, true,
         [](creature_s *c) {
             VEHICLECONTROL = 1;
             c->obj.vehicle = 32;
             vtog_duration = 1.0f;
         },
         -1},
        {"a vehicle that is no ride-on", 0, true,
         [](creature_s *c) {
             VEHICLECONTROL = 1;
             c->obj.vehicle = 50;
         },
         -1},
        {"another on the mine tub", 20, false, [](creature_s *c) { c->obj.vehicle = 161; }, 161},
        {"a second death model", 20, false, [](creature_s *c) { c->obj.diemodel2 = (uint8_t)CRemap[50]; }, 50},
        {"a second death model that is the main model", 20, false,
         [](creature_s *c) { c->obj.diemodel2 = (uint8_t)CRemap[20]; }, -1},
        {"the death model's own slot as the second", 20, false,
         [](creature_s *c) {
             c->obj.dead = 1;
             c->obj.diemodel = CRemap[135];
             c->obj.diemodel2 = (uint8_t)CRemap[135];
         },
         -1, 135},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        // Loads the models that the rows expect, and 50 for the vehicle that is no ride-on. A
        // missing second model then comes from the rule under test and not from an empty slot.
        for (int id : {0, 17, 18, 20, 32, 36, 50, 59, 61, 69, 79, 109, 135, 140, 153, 161, 178})
            f.load(id);
        creature_s *c = r.as_player ? f.hero(r.id) : f.creature(r.id);
        r.set(c);
        // Rows that count shadows need ground under the body as well as the caller's flag. On the
        // gyrocopter the count is 2, one for the hero and one for the craft.
        if (r.shadows >= 0)
            c->obj.shadow = 0.0f;
        DrawCreatures(c, 1, 1, r.shadows >= 0);
        if (r.shadows >= 0)
            EXPECT_EQ(only(world_calls, "ShadRndr").size(), (size_t)r.shadows);
        // The main model comes first. It is the character's own unless a row names another, as
        // with the death model 135, which replaces 20.
        std::vector<int> want = {r.main >= 0 ? r.main : r.id};
        if (r.second >= 0)
            want.push_back(r.second);
        EXPECT_EQ(draw_fixture_s::drawn_tags(), want);
    }
}

// The main model and the second one write to separate locator sets. The body stands at (1, 0, 2),
// so the fruit's locator 0 is at height 1 and its locator 1 at z 2 + 1 = 3.
TEST(CreatureDrawing, TheJugglersFruitTakesTheSecondLocatorSet)
{
    draw_fixture_s f;
    f.load(0);
    f.load(69);
    creature_s *c = f.creature(0, {1.0f, 0.0f, 2.0f});
    c->obj.anim.newaction = 37;
    DrawCreatures(c, 1, 1, 0);
    EXPECT_NEAR(c->mtxLOCATOR2[0].m[13], 1.0f, 1e-5f);
    EXPECT_NEAR(c->mtxLOCATOR2[1].m[14], 3.0f, 1e-5f);
    // While the packet blends between two actions the fruit lacks either
    // animation of, the fruit is not drawn at all.
    static kaanimdata_s held{30.0f, nullptr, 0, nullptr};
    CharacterModel *fruit = &CModel[(int)CRemap[69]];
    struct blend_s {
        int from, to;
        bool drawn;
    } blends[] = {{34, 37, false}, {37, 34, false}, {37, 38, true}};
    // The fruit gets animations for 37 and 38 but not for 34. Blends from or to 34 therefore drop
    // it, and only 37 to 38 draws it.
    fruit->anmdata[37] = fruit->anmdata[38] = &held;
    for (const blend_s &b : blends) {
        drawn_model_s::clear();
        c->obj.anim.blending = 1;
        c->obj.anim.blendfrom = b.from;
        c->obj.anim.blendto = b.to;
        DrawCreatures(c, 1, 1, 0);
        // The hero himself is drawn in each blend; only the fruit comes and goes.
        std::vector<int> want = {0};
        if (b.drawn)
            want.push_back(69);
        EXPECT_EQ(draw_fixture_s::drawn_tags(), want) << b.from;
    }
}

// The mirror image is a second draw of the same model, its height reflected about the surface:
// twice the surface's height less the body's.
TEST(CreatureDrawing, AMirroringGroundDrawsTheModelAgainReflected)
{
    draw_fixture_s f;
    f.load(CREATURE);
    creature_s *c = f.creature(CREATURE, {0.0f, 3.0f, 5.0f});
    c->obj.surfaceheight = 1.0f;
    DrawCreatures(c, 1, 1, 0);
    // Stops the test when the second draw is missing, since the next line reads it by index.
    ASSERT_EQ(drawn_model_s::draws(), 2);
    const kamtx_s &m = drawn_model_s::drawn_at(1);
    EXPECT_NEAR(m.m[13], -1.0f, 1e-5f) << "2 x 1 - 3";
    EXPECT_NEAR(m.m[5], -1.0f, 1e-5f) << "its up axis turned down";
    EXPECT_NEAR(m.m[14], 5.0f, 1e-5f);
    // The glass pass draws no mirror image and leaves the locators alone.
    drawn_model_s::clear();
    glass_draw = 1;
    // Moves the body so that a rewritten locator would show x = 4. The old 0 proves that the glass
    // pass left it as it was.
    c->obj.pos.x = 4.0f;
    DrawCreatures(c, 1, 1, 0);
    EXPECT_EQ(drawn_model_s::draws(), 1);
    EXPECT_EQ(glass_draw, 0) << "the pass ends the glass pass";
    EXPECT_EQ(c->mtxLOCATOR[0].m[12], 0.0f) << "the locators of the pass before";
    c->obj.pos.x = 0.0f;
    // The hub mirrors everyone in its own height.
    drawn_model_s::clear();
    Level = 37;
    // The record's own surface still lies at 1 and would give -1. The expected -2 shows that the
    // hub's height is used instead.
    HUBREFLECTY = 0.5f;
    DrawCreatures(c, 1, 1, 0);
    // Put back before the assertion, which would leave the test early on failure.
    HUBREFLECTY = 0.0f;
    ASSERT_EQ(drawn_model_s::draws(), 2);
    EXPECT_NEAR(drawn_model_s::drawn_at(1).m[13], -2.0f, 1e-5f) << "2 x 0.5 - 3";
    // The player dying death 2 has no mirror image; others dying so have.
    Level = 5;
    for (bool as_player : {false, true}) {
        drawn_model_s::clear();
        // The flag alone makes this ordinary record count as the player here; it is not the global
        // player record.
        c->obj.flags = as_player ? 0x1 : 0;
        c->obj.dead = 2;
        DrawCreatures(c, 1, 1, 0);
        EXPECT_EQ(drawn_model_s::draws(), as_player ? 1 : 2) << as_player;
    }
}

// A shadow needs the caller's flag, the global switch, ground below, and a level, surface and
// state that allow it. Each row starts from a creature that casts one and changes a single
// circumstance.
TEST(CreatureDrawing, FlatShadowsByLevelStateAndSurface)
{
    struct row_s {
        const char *what;
        // Gets the fixture as well, since some rows change the level's data. Others change global
        // state: with the player in the submarine, even this ordinary creature casts no shadow.
        void (*set)(draw_fixture_s &, creature_s *);
        int shadows; // the caller's flag
        bool shadow;
        // Added to the ground's height of 0.5, so the usual shadow lies at 0.525, the one on level
        // 3 at 0.575 and the off-road car's at 0.55.
        float lift = 0.025f; // above the ground
    } rows[] = {
        {"on the ground", [](draw_fixture_s &, creature_s *) {}, 1, true},
        {"the caller asks for none", [](draw_fixture_s &, creature_s *) {}, 0, false},
        {"switched off", [](draw_fixture_s &, creature_s *) { DRAWCREATURESHADOWS = 0; }, 1, false},
        {"no ground below", [](draw_fixture_s &, creature_s *c) { c->obj.shadow = NONE; }, 1, false},
        {"level 26", [](draw_fixture_s &, creature_s *) { Level = 26; }, 1, false},
        {"level 29", [](draw_fixture_s &, creature_s *) { Level = 29; }, 1, false},
        {"level 36", [](draw_fixture_s &, creature_s *) { Level = 36; }, 1, false},
        {"level 3: higher", [](draw_fixture_s &, creature_s *) { Level = 3; }, 1, true, 0.075f},
        {"level 30's second part", [](draw_fixture_s &, creature_s *) { Level = 30, level_part_2 = 1; }, 1, false},
        {"level 30's first part", [](draw_fixture_s &, creature_s *) { Level = 30; }, 1, true},
        {"a level without shadows", [](draw_fixture_s &f, creature_s *) { f.row.flags = 0x1000; }, 1, false},
        {"swimming", [](draw_fixture_s &, creature_s *) { VEHICLECONTROL = 2; }, 1, false},
        {"the player in the submarine", [](draw_fixture_s &, creature_s *) { VEHICLECONTROL = 1, player->obj.vehicle = 32; },
         1, false},
        {"the player on the off-road car: higher",
         [](draw_fixture_s &, creature_s *c) { VEHICLECONTROL = 1, c->obj.flags = 0x1, c->obj.vehicle = 153; }, 1, true,
         0.05f},
        {"the player on the jeep", [](draw_fixture_s &, creature_s *c) { VEHICLECONTROL = 1, c->obj.flags = 0x1, c->obj.vehicle = 99; },
         1, false},
        {"the player on the mine cart",
         [](draw_fixture_s &, creature_s *c) { VEHICLECONTROL = 1, c->obj.flags = 0x1, c->obj.vehicle = 137; }, 1, false},
        {"the player on the mine tub",
         [](draw_fixture_s &, creature_s *c) { VEHICLECONTROL = 1, c->obj.flags = 0x1, c->obj.vehicle = 161; }, 1, false},
        {"another on the mine tub", [](draw_fixture_s &, creature_s *c) { c->obj.vehicle = 161; }, 1, false},
        {"another on the mine cart", [](draw_fixture_s &, creature_s *c) { c->obj.vehicle = 137; }, 1, true},
        {"a surface that takes none", [](draw_fixture_s &, creature_s *c) { c->obj.surface = 3; }, 1, false},
        {"the body's own switch", [](draw_fixture_s &, creature_s *c) { c->obj.flags = 0x4000; }, 1, false},
        {"dead 8", [](draw_fixture_s &, creature_s *c) { c->obj.dead = 8; }, 1, false},
        {"frozen", [](draw_fixture_s &, creature_s *c) { c->nocontrol = 1; }, 1, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        f.load(CREATURE);
        creature_s *c = f.creature(CREATURE, {1.0f, 2.0f, 5.0f});
        c->obj.shadow = 0.5f;
        c->obj.surface_xrot = 0x100;
        c->obj.surface_zrot = 0x200;
        c->obj.yrot = 0x9000; // drawn turned by 0x1000
        // Cleared so that the angles read afterwards must come from this draw.
        temp_surface_xrot = temp_surface_yrot = temp_surface_zrot = 0;
        r.set(f, c);
        DrawCreatures(c, 1, 1, r.shadows);
        // The fixture does not reset this one. It is done before the assertion so that a failing
        // row cannot pass it on.
        level_part_2 = 0;
        ASSERT_EQ(only(world_calls, "ShadRndr").size(), r.shadow ? 1u : 0u);
        if (r.shadow) {
            EXPECT_NEAR(world_last_mtx.m[13], 0.5f + r.lift, 1e-6f) << "just above the ground";
            EXPECT_EQ(world_last_mtx.m[12], 1.0f);
            EXPECT_EQ(temp_surface_xrot, 0x100);
            EXPECT_EQ(temp_surface_yrot, 0x1000) << "the draw heading";
            EXPECT_EQ(temp_surface_zrot, 0x200);
        }
    }
    // The shadow lies on the ground's slope: a quarter roll stands its x
    // axis up, a quarter pitch its z axis (the shadow is flat in y).
    struct tilt_s {
        // Angles are 16 bits to a full turn, so 0x4000 is a quarter.
        uint16_t xrot, zrot;
        float x_up, z_up;
    } tilts[] = {{0, 0, 0.0f, 0.0f}, {0, 0x4000, 1.0f, 0.0f}, {0x4000, 0, 0.0f, 1.0f}};
    for (const tilt_s &t : tilts) {
        draw_fixture_s f;
        f.load(CREATURE);
        creature_s *c = f.creature(CREATURE);
        c->obj.shadow = 0.0f;
        c->obj.surface_xrot = t.xrot;
        c->obj.surface_zrot = t.zrot;
        DrawCreatures(c, 1, 1, 1);
        // Element 1 is how far the shadow's x axis rises and element 9 how far its z axis does.
        // The sign is dropped because the case asks just whether the axis stands up.
        EXPECT_NEAR(fabsf(world_last_mtx.m[1]), t.x_up, 1e-5f) << t.xrot << " " << t.zrot;
        EXPECT_NEAR(fabsf(world_last_mtx.m[9]), t.z_up, 1e-5f) << t.xrot << " " << t.zrot;
    }
}

TEST(CreatureDrawing, TheCountingSpinTurnsAsFastAtBothRates)
{
    // A tenth of a second into the spin (5 ticks at 50 Hz, 6 at 60 Hz) the
    // spinning hero has turned the same, nearly half a turn.
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        draw_fixture_s f(rate);
        f.load(0);
        f.load(8);
        // Outlives the draw that reads it through minfo. With spinslow at 0 the spin has no tail,
        // so the whole of it counts at first.
        MoveInfo mi{};
        mi.spinticks = 16;
        creature_s *c = f.creature(0);
        c->minfo = &mi;
        c->spin = 1;
        c->spinend = 30;
        // The same tenth of a second in ticks of each rate: 5 / 50 = 6 / 60.
        c->spintime = (int16_t)(rate == 50 ? 5 : 6);
        DrawCreatures(c, 1, 1, 0);
        ASSERT_EQ(draw_fixture_s::drawn_tags(), std::vector<int>{8});
        // The x axis points backwards, the cosine of half a turn. The tolerance leaves room for
        // the spin being slightly short of it.
        EXPECT_NEAR(drawn_model_s::drawn_at(0).m[0], -1.0f, 1e-3f);
        EXPECT_NEAR(drawn_model_s::drawn_at(0).m[14], 5.0f, 1e-5f);
        EXPECT_EQ(c->obj.drawn, 1);
        // The tail of the spin no longer counts: his own model again.
        drawn_model_s::clear();
        // Turns the last 25 ticks of a spin that ends at 30 into its tail, which puts the present
        // moment inside it without moving the clock.
        mi.spinslow = 25;
        DrawCreatures(c, 1, 1, 0);
        EXPECT_EQ(draw_fixture_s::drawn_tags(), std::vector<int>{0});
    }
}

TEST(CreatureDrawing, TheHerosSpinsDrawASpinningModelInHisPlace)
{
    // A tenth of a second into a spin: the counting spin on foot has turned
    // about y, the diving spin rolled half a turn about z; the spin model's
    // locators take the record's first set.
    struct row_s {
        const char *what;
        bool as_player;
        void (*set)(creature_s *);
        // The expected draws in order. Hanging adds the arms (9) after the spin model (8), and
        // over a mirror the diving model (116) appears twice.
        std::vector<int> tags;
        float up;         // the model's y axis, y component
        float locator_y;  // locator 0, one unit above the joint
        // Shadows are asked for in each row, but the body has no ground by default, so only the
        // row that sets one expects a shadow.
        int shadows = 0;  // flat shadows on the ground below
    } rows[] = {
        {"on foot", false, [](creature_s *) {}, {8}, 1.0f, 1.0f},
        {"on foot, as the player", true, [](creature_s *) {}, {8}, 1.0f, 1.0f},
        {"the skeleton switch", false, [](creature_s *) { SKELETALTARKO = 1; }, {159}, 1.0f, 1.0f},
        {"hanging: the arms too", false, [](creature_s *c) { c->obj.shape = 1; }, {8, 9}, 1.0f, 1.0f},
        {"on the ground: his shadow", false, [](creature_s *c) { c->obj.shadow = 0.0f; }, {8}, 1.0f, 1.0f, 1},
        {"dying: his own model", false, [](creature_s *c) { c->obj.dead = 1; }, {0}, 1.0f, 1.0f},
        {"swimming: the diving spin", true, [](creature_s *) { VEHICLECONTROL = 2; }, {116}, -1.0f, -1.0f},
        {"swimming, pitched a quarter", true,
         [](creature_s *c) {
             VEHICLECONTROL = 2;
             c->obj.xrot = 0x4000;
         },
         {116}, 0.0f, 0.0f},
        {"swimming over a mirror", true,
         [](creature_s *c) {
             VEHICLECONTROL = 2;
             c->obj.surfaceheight = -2.0f;
         },
         {116, 116}, -1.0f, -1.0f},
    };
    for (int rate : {50, 60})
        for (const row_s &r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(rate));
            draw_fixture_s f(rate);
            for (int id : {0, 8, 9, 116, 159})
                f.load(id);
            MoveInfo mi{};
            mi.spinticks = 16;
            creature_s *c = r.as_player ? f.hero() : f.creature(0);
            c->minfo = &mi;
            c->spin = 1;
            c->spinend = 30;
            c->spintime = (int16_t)(rate == 50 ? 5 : 6);
            r.set(c);
            DrawCreatures(c, 1, 1, 1);
            // Cleared right after the draw, because the destructor does not touch it.
            SKELETALTARKO = 0;
            EXPECT_EQ(draw_fixture_s::drawn_tags(), r.tags);
            // Read from the record, not from the last draw. Over a mirror it is still -1, so the
            // reflected draw has not replaced the record's matrix.
            EXPECT_NEAR(c->mtx.m[5], r.up, 1e-3f);
            EXPECT_NEAR(c->mtxLOCATOR[0].m[13], r.locator_y, 1e-3f);
            EXPECT_EQ(only(world_calls, "ShadRndr").size(), (size_t)r.shadows);
        }
}

TEST(CreatureDrawing, CharactersDrawnWithRulesOfTheirOwn)
{
    // Level 28 draws the glass character larger than its record says, and
    // two characters are lit by the level's lights rather than their own.
    struct row_s {
        const char *what;
        int id, level;
        float drawn_scale;
        // The pass ends with one call of its own, so 1 means that the creature kept its own lights
        // and 2 that the level's were also set for it.
        size_t level_lights; // SetLevelLights calls, the pass's own last one included
    } rows[] = {
        {"a creature", CREATURE, 5, 1.0f, 1},
        {"the glass character on level 28", 127, 28, 1.2987013f, 1},
        {"the glass character elsewhere", 127, 5, 1.0f, 1},
        {"character 175", 175, 5, 1.0f, 2},
        {"character 176", 176, 5, 1.0f, 2},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        f.load(r.id);
        creature_s *c = f.creature(r.id);
        Level = r.level;
        DrawCreatures(c, 1, 1, 0);
        ASSERT_EQ(drawn_model_s::draws(), 1);
        // The enlargement is looked for in the drawn matrix, while the record's matrix must stay
        // at 1. Code that reads c->mtx therefore does not see the larger size.
        EXPECT_NEAR(drawn_model_s::drawn_at(0).m[0], r.drawn_scale, 1e-6f);
        EXPECT_NEAR(drawn_model_s::drawn_at(0).m[10], r.drawn_scale, 1e-6f);
        EXPECT_EQ(c->mtx.m[0], 1.0f) << "the record keeps its own scale";
        EXPECT_EQ(only(world_calls, "SetLevelLights").size(), r.level_lights);
    }
}

// The key is the record's address. It has to be in place before the creature's lights are set and
// gone after the pass, or later draws would be taken for the last creature's.
TEST(CreatureDrawing, EveryRecordIsKeyedAndTheKeysEndAfterTheLast)
{
    draw_fixture_s f;
    f.load(CREATURE);
    creature_s two[2];
    f.at(&two[0], CREATURE, {0.0f, 0.0f, 1.0f});
    f.at(&two[1], CREATURE, {0.0f, 0.0f, 2.0f});
    // Static because the hook is a lambda without captures and can reach only such storage. It is
    // cleared below since it outlives a run of the test.
    static std::vector<uint64_t> keys;
    keys.clear();
    // Samples the key at each creature's lights call, which comes once per drawn record, so the
    // list shows the key that each of them was drawn under.
    world_hook = [](const char *name, int, int) {
        if (!strcmp(name, "SetCreatureLights"))
            keys.push_back(om_ik.key_object);
    };
    DrawCreatures(two, 2, 1, 0);
    // Replaced by a hook that does nothing, so that later cases do not go on filling the list.
    world_hook = [](const char *, int, int) {};
    EXPECT_EQ(drawn_model_s::draws(), 2);
    EXPECT_EQ(keys, (std::vector<uint64_t>{(uint64_t)(uintptr_t)&two[0], (uint64_t)(uintptr_t)&two[1]}));
    EXPECT_EQ(om_ik.key_object, 0u) << "no key left for the draws after the creatures";
    EXPECT_EQ(only(world_calls, "SetLevelLights").size(), 1u);
    EXPECT_EQ(only(world_calls, "SetCreatureLights").size(), 2u);
}

// The aim applies to the player's own record, on foot or swimming, and with a hero's model: 0, 84
// or 140. Riding, another record or another character leaves the joint alone.
TEST(CreatureDrawing, ThePlayersAimTurnsTheHerosRootJointOnly)
{
    struct row_s {
        const char *what;
        int id;
        bool as_player, aiming;
        int control;
        bool turned;
    } rows[] = {
        {"the player's hero aiming", 0, true, true, 0, true},
        {"not aiming", 0, true, false, 0, false},
        {"aiming while riding", 0, true, true, 1, false},
        {"aiming while swimming", 0, true, true, 2, true},
        {"another hero while the player aims", 0, false, true, 0, false},
        {"the player as another character", CREATURE, true, true, 0, false},
        {"the player as the launcher", 140, true, true, 0, true},
        {"the player as the skeleton hero", 84, true, true, 0, true},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        f.load(r.id);
        // The aiming player carries 140 as a second model. When he is 140 himself it is already
        // loaded, and a character must not be loaded twice.
        if (r.id != 140)
            f.load(140);
        creature_s *c = r.as_player ? f.hero(r.id) : f.creature(r.id);
        // Set on the global player even when another record is drawn, which is how the row with
        // another hero shows that someone else's aim does not turn him.
        player->aiming = r.aiming;
        player->obj.aimyrot = -0x4000; // a quarter turn, undone by the draw's sign
        VEHICLECONTROL = r.control;
        // Posing is enough, as the locators show the joint's turn. From the joint at z 5, locator
        // 1 goes from (0, 6) to (1, 5) in x and z.
        DrawCreatures(c, 1, 0, 0);
        // Locator 1 lies one unit ahead of the joint; the quarter turn about
        // y swings it to +x, where the engine's 0x4000 points.
        EXPECT_NEAR(c->mtxLOCATOR[1].m[12], r.turned ? 1.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(c->mtxLOCATOR[1].m[14], r.turned ? 5.0f : 6.0f, 1e-4f);
    }
    // The pitch turns the joint about x alike; the developer's override list
    // replaces the aim (an empty list: no turn at all).
    for (int dremm : {0, 1}) {
        SCOPED_TRACE(dremm);
        draw_fixture_s f;
        f.load(0);
        creature_s *c = f.hero();
        c->aiming = 1;
        c->obj.aimxrot = -0x4000;
        DremmJointOveride = dremm;
        DrawCreatures(c, 1, 0, 0);
        DremmJointOveride = 0;
        // The sign is dropped: the case asks that the pitch swings the locator out of the
        // horizontal by its full unit, not which way.
        EXPECT_NEAR(fabsf(c->mtxLOCATOR[1].m[13]), dremm ? 0.0f : 1.0f, 1e-4f);
        EXPECT_NEAR(c->mtxLOCATOR[1].m[14], dremm ? 6.0f : 5.0f, 1e-4f);
    }
}

TEST(CreatureDrawing, TheOffRoadersWheelsTurnOncePerSecondAtBothRates)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        draw_fixture_s f(rate);
        f.load(0);
        f.load(153);
        creature_s *p = f.hero();
        VEHICLECONTROL = 1;
        p->obj.vehicle = 153;
        // A tenth of a second is a tenth of a turn (5 or 6 ticks), half a
        // second half a turn; whole seconds do not count.
        struct at_s {
            // Time into the current second. The expected values are the cosine and sine of that
            // part of a turn: one tenth is 36 degrees, giving about 0.81 ahead and 0.59 up.
            int tenths;
            float ahead, up;
        } ats[] = {{0, 1.0f, 0.0f}, {1, cosf(0.62831853f), sinf(0.62831853f)}, {5, -1.0f, 0.0f}};
        for (const at_s &a : ats) {
            // Seven whole seconds are added to show that they drop out. For one tenth the frame is
            // 350 + 5 at 50 Hz and 420 + 6 at 60 Hz.
            GameTimer.frame = (uint32_t)rate * 7 + (uint32_t)(a.tenths * rate / 10);
            DrawCreatures(p, 1, 0, 0);
            // The second model's locator 1 (one unit ahead) turns about x.
            const kamtx_s &l = p->mtxLOCATOR2[1];
            EXPECT_NEAR(l.m[14] - 5.0f, a.ahead, 2e-3f) << a.tenths;
            EXPECT_NEAR(fabsf(l.m[13]), a.up, 2e-3f) << a.tenths;
            // Each model's draw clears what marked it for the next.
            EXPECT_EQ(jeep_draw, 0);
            EXPECT_EQ(plr_render, 0);
        }
    }
}

TEST(CreatureDrawing, TheDrawHeadingByState)
{
    struct row_s {
        const char *what;
        bool as_player;
        void (*set)(creature_s *);
        // Read from element 0 of the matrix. With the body's heading at 0, -1 means that half a
        // turn was added, 1 that none was, and 0 that the result is a quarter turn off.
        float cos; // of the heading the matrix was turned by
    } rows[] = {
        {"a creature faces away from its heading", false, [](creature_s *) {}, -1.0f},
        {"the player too", true, [](creature_s *) {}, -1.0f},
        {"the player dying (3) faces his heading", true, [](creature_s *c) { c->obj.dead = 3; }, 1.0f},
        {"the player dying (8)", true, [](creature_s *c) { c->obj.dead = 8; }, 1.0f},
        {"another dying does not", false, [](creature_s *c) { c->obj.dead = 3; }, -1.0f},
        {"frozen: the camera's heading", true, [](creature_s *c) { c->nocontrol = 3; }, 0.0f},
        // A quarter of the gyrocopter's spin: yrot less a quarter turn.
        {"the gyrocopter's spin", true,
         [](creature_s *c) {
             c->spin = 1;
             c->spintime = 2;
             c->obj.anim.newaction = 105;
         },
         0.0f},
        {"a spin in another action", true,
         [](creature_s *c) {
             c->spin = 1;
             c->spintime = 4;
         },
         -1.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        f.load(0);
        creature_s *c = r.as_player ? f.hero() : f.creature(0);
        c->obj.yrot = 0;
        // Differs from the body's heading by a quarter turn, so the frozen player's result of 0
        // can come only from the camera.
        GameCam.yrot = 0x4000;
        // A global that the fixture does not save, so it is copied here and put back straight
        // after the draw.
        MoveInfo gyro = GyroMoveInfo;
        // With 8 ticks to a turn, a spintime of 2 is a quarter turn. The row in another action
        // uses 4, which would give half a turn and a cosine of 1 if it counted; -1 shows that it
        // does not.
        GyroMoveInfo.spinticks = 8;
        GyroMoveInfo.spinslow = 0;
        r.set(c);
        DrawCreatures(c, 1, 0, 0);
        GyroMoveInfo = gyro;
        EXPECT_NEAR(c->mtx.m[0], r.cos, 1e-4f);
    }
}

TEST(CreatureDrawing, TheModelMatrixTurnsInTheOrderOfTheRide)
{
    // Turned a quarter (draw heading 0x4000) and rolled a quarter: standing,
    // the heading comes first and the model's x axis ends on z, its y axis
    // on x; riding low (swimming, the submarine, the mine cart and tub) the
    // roll comes first, and the x axis ends on y, the y axis on z.
    struct row_s {
        const char *what;
        bool as_player;
        void (*set)(creature_s *);
        // Which two matrix elements to compare. Elements 2 and 4 are the x axis's z and the y
        // axis's x, 1 and 6 the x axis's y and the y axis's z, so each order of turning fills a
        // different pair.
        int at[2];
        // For the submarine a quarter of 0x4000 is 0x1000, or 22.5 degrees, whose cosine is
        // 0.9238795. On foot the full quarter turn gives 0.
        float want[2];
    } rows[] = {
        {"standing", false, [](creature_s *) {}, {2, 4}, {-1.0f, -1.0f}},
        {"the player standing", true, [](creature_s *) {}, {2, 4}, {-1.0f, -1.0f}},
        {"the player swimming", true, [](creature_s *) { VEHICLECONTROL = 2; }, {1, 6}, {1.0f, 1.0f}},
        {"the player in the submarine", true, [](creature_s *c) { VEHICLECONTROL = 1, c->obj.vehicle = 32; }, {1, 6},
         {1.0f, 1.0f}},
        {"the player on the mine cart", true, [](creature_s *c) { VEHICLECONTROL = 1, c->obj.vehicle = 137; }, {1, 6},
         {1.0f, 1.0f}},
        {"the player on the mine tub", true, [](creature_s *c) { VEHICLECONTROL = 1, c->obj.vehicle = 161; }, {1, 6},
         {1.0f, 1.0f}},
        {"another on the mine tub", false, [](creature_s *c) { c->obj.vehicle = 161; }, {1, 6}, {1.0f, 1.0f}},
        {"another on the mine cart", false, [](creature_s *c) { c->obj.vehicle = 137; }, {2, 4}, {-1.0f, -1.0f}},
        // Unturned: hanging upside down turns the y scale over; the
        // submarine pitches by a quarter of the body's pitch.
        {"upside down", false,
         [](creature_s *c) {
             c->obj.yrot = 0x8000, c->obj.zrot = 0;
             c->obj.flags = 0x10000;
         },
         {5, 0}, {-1.0f, 1.0f}},
        {"pitched a quarter", true,
         [](creature_s *c) { c->obj.yrot = 0x8000, c->obj.zrot = 0, c->obj.xrot = 0x4000; }, {5, 0}, {0.0f, 1.0f}},
        {"pitched a quarter in the submarine", true,
         [](creature_s *c) {
             c->obj.yrot = 0x8000, c->obj.zrot = 0, c->obj.xrot = 0x4000;
             VEHICLECONTROL = 1, c->obj.vehicle = 32;
         },
         {5, 0}, {0.9238795f, 1.0f}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        f.load(0);
        creature_s *c = r.as_player ? f.hero() : f.creature(0);
        // With the half turn added this wraps to a draw heading of 0x4000. Rows that want no turn
        // put 0x8000 back and clear the roll.
        c->obj.yrot = 0xC000;
        c->obj.zrot = 0x4000;
        r.set(c);
        DrawCreatures(c, 1, 0, 0);
        for (int k = 0; k < 2; k++)
            EXPECT_NEAR(c->mtx.m[r.at[k]], r.want[k], 1e-4f) << r.at[k];
        EXPECT_EQ(c->mtx.m[14], 5.0f) << "at its place";
    }
}

TEST(CreatureDrawing, TheShadowTakesItsDataFromThePoseOrTheRestPose)
{
    struct row_s {
        const char *what;
        int id;
        bool file, action98;
        int data; // 0 none drawn, 1 the rest pose's, 2 action 98's
    } rows[] = {
        {"the rest pose's data", CREATURE, true, false, 1},
        {"no shadow file, no shadow", CREATURE, false, false, 0},
        {"the off-road car: its action 98", 153, true, true, 2},
        {"the off-road car without it: the rest pose's", 153, true, false, 1},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        CharacterModel *m = f.load(r.id);
        // Just an address to recognise, different from the rest pose's. The comparison below tells
        // by it which entry reached the shadow.
        shadentry_s *at98 = (shadentry_s *)&f.rec;
        if (!r.file)
            m->shadhdr = nullptr;
        if (r.action98)
            m->shaddata[98] = at98;
        // A size set for this row alone. The table is global, so it is set back to 0 after the
        // draw.
        CData[r.id].shadow = 0.55f;
        creature_s *c = f.creature(r.id);
        c->obj.shadow = 0.0f;
        // Emptied first, so that a row without a shadow finds a null entry instead of the one from
        // the row before.
        world_last_shadow = {};
        DrawCreatures(c, 1, 1, 1);
        CData[r.id].shadow = 0.0f;
        shadentry_s *want[] = {nullptr, f.rest, at98};
        EXPECT_EQ(world_last_shadow.data, want[r.data]);
        if (r.data) {
            // The frame is 1 for the rest pose and for action 98 alike, since no animation is
            // playing in these rows.
            EXPECT_EQ(world_last_shadow.frame, 1.0f);
            EXPECT_EQ(world_last_shadow.size, 0.55f) << "the character's shadow size";
        }
    }
}

// Effects start whenever an animated pose is evaluated, rendered or not, but not while paused or
// in the glass pass. The shadow goes with the rendering, so pausing keeps it and a pass that only
// poses has none.
TEST(CreatureDrawing, AnAnimatedPoseStartsItsEffectsAndCastsItsShadow)
{
    // Animations that hold the rest pose: enough for the pass to know which
    // action and frame it evaluated.
    static kaanimdata_s held{30.0f, nullptr, 0, nullptr};
    struct row_s {
        const char *what;
        void (*set)(creature_s *);
        int draw;
        lines effects;
        // Only action 34 has shadow data of its own. Action 35 has neither animation nor data, so
        // its row falls back to the rest pose's entry at frame 1.
        int data;    // the shadow's: -1 none cast, 0 the rest pose's, 1 action 34's
        // Normally the animation's time, 12.5 here. In a blend it is the time within the action
        // blended to, so that row expects 7.
        float frame; // the shadow's frame
    } rows[] = {
        {"playing 34", [](creature_s *) {}, 1, {"AddAnimDebris 34"}, 1, 12.5f},
        {"a pass that only poses", [](creature_s *) {}, 0, {"AddAnimDebris 34"}, -1, 0.0f},
        {"paused", [](creature_s *) { Paused = 1; }, 1, {}, 1, 12.5f},
        {"in the glass pass", [](creature_s *) { glass_draw = 1; }, 1, {}, -1, 0.0f},
        {"an action without an animation", [](creature_s *c) { c->obj.anim.action = 35; }, 1, {}, 0, 1.0f},
        {"blending into 34", [](creature_s *c) {
             c->obj.anim.blending = 1;
             c->obj.anim.blendfrom = 36;
             c->obj.anim.blendto = 34;
             c->obj.anim.blendtotime = 7.0f;
         },
         1, {"AddAnimDebris 34"}, 1, 7.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        CharacterModel *m = f.load(CREATURE);
        m->anmdata[34] = m->anmdata[36] = &held;
        shadentry_s *at34 = (shadentry_s *)&f.rec;
        m->shaddata[34] = at34;
        creature_s *c = f.creature(CREATURE);
        c->obj.shadow = 0.0f;
        c->obj.anim.time = 12.5f;
        world_last_shadow = {};
        // Runs after the defaults above, so a row can replace the action or start a blend.
        r.set(c);
        DrawCreatures(c, 1, r.draw, 1);
        Paused = 0;
        EXPECT_EQ(only(world_calls, "AddAnimDebris"), r.effects);
        shadentry_s *want[] = {f.rest, at34};
        ASSERT_EQ(only(world_calls, "ShadRndr").size(), r.data >= 0 ? 1u : 0u);
        if (r.data >= 0) {
            EXPECT_EQ(world_last_shadow.data, want[r.data]);
            EXPECT_EQ(world_last_shadow.frame, r.frame);
        }
    }
}

TEST(CreatureDrawing, TheSkeletonsArePosedOnTheModelsTheyStandFor)
{
    // Each model's root rests at its own x, so a locator shows whose joints
    // posed the model: the skeleton hero stands on the hero's (the diving
    // hero's on the swimming levels), the spinning skeleton on the spinning
    // hero's, when those are loaded.
    struct row_s {
        const char *what;
        int id, level;
        bool borrowed_loaded;
        float x;
    } rows[] = {
        {"the skeleton hero", 84, 5, true, 3.0f},
        {"the skeleton hero on level 6", 84, 6, true, 5.0f},
        {"the skeleton hero on level 34", 84, 34, true, 5.0f},
        {"the skeleton hero, nobody to stand for", 84, 5, false, 1.0f},
        {"the spinning skeleton", 159, 5, true, 7.0f},
        {"a creature stands on its own", CREATURE, 5, true, 1.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        // Pairs of character and root x: the hero at 3, the diving hero at 5, the spinning hero at
        // 7. The model under test rests at 1, so a locator at 1 means that nothing was borrowed.
        const int of[][2] = {{0, 3}, {115, 5}, {8, 7}};
        if (r.borrowed_loaded)
            for (const auto &o : of) {
                f.load(o[0]);
                f.models.back()->rest.m[12] = (float)o[1];
            }
        CharacterModel *m = f.load(r.id);
        f.models.back()->rest.m[12] = 1.0f;
        Level = r.level;
        kamtx_s at, locators[16];
        KaMtxSetIdentity(&at);
        // Called directly, without a creature record. The world matrix is the identity, so the
        // locator's x is the root's x and nothing else.
        DrawCharacterModel(m, nullptr, &at, nullptr, 0, nullptr, locators, nullptr, nullptr);
        EXPECT_NEAR(locators[0].m[12], r.x, 1e-5f);
    }
}

// A pass draws one of two groups: with glass_phase set, the glass character alone; without it, the
// others. Posing still follows the pulse, which depends on time and not on ticks.
TEST(CreatureDrawing, TheGlassCharacterOfLevel23PulsesAtBothRatesAndOnlyInItsPhase)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        draw_fixture_s f(rate);
        f.load(127);
        f.load(CREATURE);
        creature_s both[2];
        f.at(&both[0], 127, {0.0f, 0.0f, 5.0f});
        f.at(&both[1], CREATURE, {1.0f, 0.0f, 5.0f});
        Level = 23;
        // A pulse every 0.6 s: at its start the height is 5 % up, half way
        // through (0.3 s) 5 % down; a sixth of the way (0.1 s) the width has
        // swollen by 5 % x sin 60 and the height gone back half way.
        struct at_s {
            uint32_t frame;
            float x, y;
        } ats[] = {{0, 1.0f, 1.05f}, {(uint32_t)rate * 3 / 10, 1.0f, 0.95f}, {(uint32_t)rate / 10, 1.0433013f, 1.025f}};
        for (const at_s &a : ats) {
            // Six seconds are exactly ten pulses of 0.6 s, so the expected shape is the same as
            // without them.
            GameTimer.frame = a.frame + (uint32_t)rate * 6; // whole pulses do not count
            drawn_model_s::clear();
            // Has to be set again for each time, because the pass clears it when it ends.
            glass_phase = 1;
            DrawCreatures(both, 2, 1, 0);
            EXPECT_EQ(glass_phase, 0) << "the pass ends the phase";
            ASSERT_EQ(draw_fixture_s::drawn_tags(), std::vector<int>{127}) << "the glass phase draws only him";
            EXPECT_NEAR(both[0].mtx.m[0], a.x, 1e-3f) << a.frame;
            EXPECT_NEAR(both[0].mtx.m[5], a.y, 1e-3f) << a.frame;
        }
        drawn_model_s::clear();
        // The phase was cleared by the last pass, so this one leaves out the glass character and
        // draws the other creature.
        DrawCreatures(both, 2, 1, 0);
        EXPECT_EQ(draw_fixture_s::drawn_tags(), std::vector<int>{CREATURE}) << "outside it, everyone else";
    }
}

TEST(CreatureDrawing, VehiclesThatDrawThemselves)
{
    struct row_s {
        const char *what;
        int id;
        // The jeep's answer decides whether the record counts as drawn: 1 raises the count and 0
        // leaves it at 0, though the call is made either way.
        int answer; // what the jeep's drawing answers
        const char *call;
        int drawn;
        int models; // the flying craft draws its model itself, at its own place
    } rows[] = {
        {"the rolling sphere", 83, 0, "DrawKwyll", 1, 0},
        {"the jeep drew", 99, 1, "DrawPlayerJeep", 1, 0},
        {"the jeep drew nothing", 99, 0, "DrawPlayerJeep", 0, 0},
        {"the flying craft", 54, 0, nullptr, 1, 1},
        {"level 26's craft", 129, 0, nullptr, 1, 1},
        {"the third craft", 139, 0, nullptr, 1, 1},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        draw_fixture_s f;
        f.load(r.id);
        creature_s *c = f.creature(r.id, {1.0f, 2.0f, 3.0f});
        KaMtxSetIdentity(&mTEMP);
        // Puts the craft's matrix at x 7 while the creature stands at x 1, so the result shows
        // which of the two places was used.
        mTEMP.m[12] = 7.0f;
        PlayerGlider = GLIDERSTRUCT{};
        PlayerGlider.pos = {7.0f, 0.0f, 0.0f};
        // Each craft is its own level's model.
        const int level = Level;
        Level = r.id == 129 ? 26 : r.id == 139 ? 18 : level;
        // Static so that the hook below, which captures nothing, can read the row's value.
        static int answer;
        answer = r.answer;
        // Gives the answer at the moment the jeep's drawing is called, and leaves other calls
        // alone.
        world_hook = [](const char *name, int, int) {
            if (!strcmp(name, "DrawPlayerJeep"))
                world_answer = answer;
        };
        DrawCreatures(c, 1, 1, 0);
        world_hook = [](const char *, int, int) {};
        // Compares the whole list of calls that begin with "Draw", so a second vehicle's drawing
        // would fail the row too.
        EXPECT_EQ(only(world_calls, "Draw"), r.call ? lines{r.call} : lines{});
        EXPECT_EQ(only(world_calls, "SetCreatureLights").size(), 1u) << "its lights first, drawn or not";
        EXPECT_EQ(drawn_model_s::draws(), r.models) << "no model of the creature's own";
        EXPECT_EQ(c->obj.drawn, r.drawn);
        if (r.id == 83) {
            // The body stands at height 2, and the sphere's matrix is raised by 0.1.
            EXPECT_NEAR(c->mtx.m[13], 2.1f, 1e-6f) << "the rider's lift";
            // The sphere is turned by the body's own heading, not by the
            // half turn the character models are drawn with.
            EXPECT_NEAR(c->mtx.m[0], -1.0f, 1e-5f);
        }
        if (r.id == 54 || r.id == 129)
            EXPECT_EQ(c->mtx.m[12], 7.0f) << "the craft's own matrix";
        Level = level;
    }
}

// While dying in state 17 he flashes, a tenth of a second as the skeleton and a tenth as himself.
// At 50 Hz frames 0 to 4 show the skeleton, 5 to 9 the hero, and 10 begins again; at 60 Hz each
// half lasts 6 ticks.
TEST(CreatureDrawing, TheSkeletonHeroStandsInForThePlayersHero)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        // Declared inside the loop because the frames at the flash's edges depend on the rate.
        struct row_s {
            const char *what;
            int skeletal, dead;
            uint32_t frame;
            bool skeleton;
            int id = 0;
        } rows[] = {
            {"the hero", 0, 0, 0, false},
            {"the skeleton switch", 1, 0, 0, true},
            {"dying (17): the first tick of the flash", 0, 17, 0, true},
            {"dying (17): the last tick of its first half", 0, 17, (uint32_t)rate / 10 - 1, true},
            {"dying (17): its second half", 0, 17, (uint32_t)rate / 10, false},
            {"dying (17): the next flash", 0, 17, (uint32_t)rate / 5, true},
            {"the diving hero", 0, 0, 0, false, 115},
            {"the diving hero, the skeleton switch", 1, 0, 0, true, 115},
            {"another character, the skeleton switch", 1, 0, 0, false, CREATURE},
        };
        for (const row_s &r : rows) {
            SCOPED_TRACE(r.what);
            draw_fixture_s f(rate);
            f.load(r.id);
            f.load(84);
            creature_s *p = f.hero(r.id);
            // Gives him ground to cast on, so that a missing shadow is due to the skeleton and not
            // to the place.
            p->obj.shadow = 0.0f;
            SKELETALTARKO = r.skeletal;
            p->obj.dead = (uint8_t)r.dead;
            GameTimer.frame = r.frame;
            DrawCreatures(p, 1, 1, 1);
            // Exactly one model is expected: the skeleton replaces the hero and is not drawn on
            // top of him.
            EXPECT_EQ(draw_fixture_s::drawn_tags(), std::vector<int>{r.skeleton ? 84 : r.id});
            EXPECT_EQ(only(world_calls, "ShadRndr").size(), r.skeleton ? 0u : 1u) << "a skeleton casts no shadow";
        }
    }
}
