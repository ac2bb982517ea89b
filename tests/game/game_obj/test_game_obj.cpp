// The object table and the temporary characters: which rows bind on which
// level and with which enable bit and letter, the object animation calls, the
// player's touch test, and the game-over villain sending the game on.
#include <gtest/gtest.h>

#include <string.h>

#include "game/font3d.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "ka3d/kahgobj.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_stubs.h"
#include "tests/game/main/world_fakes.h"

namespace {

// A scene with one instance per special, named as given.
struct scene_fixture_s {
    kagscn_s scene = {};
    kainstance_s inst[4] = {};
    kaspecial_s sp[4] = {};
    char names[4][16] = {};
    explicit scene_fixture_s(std::initializer_list<const char *> n)
    {
        int i = 0;
        for (const char *s : n) {
            snprintf(names[i], sizeof names[i], "%s", s);
            sp[i].name = names[i];
            sp[i].instance = &inst[i];
            inst[i].flags.bits = KAINST_ENABLED;
            i++;
        }
        scene.specials = sp;
        scene.numspecials = i;
    }
};

void bind(int level)
{
    om_stub_set_continue(true);
    Level = level;
    LBIT = (uint64_t)1 << level;
    InitObjectTable__retail();
}

TEST(ObjectTable, RowsBindByLevelWithTheirEnableBitAndLetter)
{
    scene_fixture_s fruit({"GROBO", "relic_p"});
    scene_fixture_s world({"boulder1", "view_00"});
    grobo_scene = &fruit.scene;
    world_scene[0] = &world.scene;
    // Letter 'a' of the 3D font is character 0 (flag 0x01), not row 0;
    // letter 'c' is object-table row 1 (flag 0x02).
    Font3DObjTab[0] = {0, FONT3D_CHARACTER, FONT3D_NO_ANIM, 1.0f, 0.1f};
    Font3DObjTab[2] = {1, FONT3D_OBJROW, FONT3D_NO_ANIM, 1.0f, 0.1f};
    bind(1);
    // Found without regard to case, hidden as its row says.
    EXPECT_EQ(ObjTab[0].obj.special, &fruit.sp[0]);
    EXPECT_EQ(fruit.inst[0].flags.bits & KAINST_ENABLED, 0u);
    EXPECT_EQ(ObjTab[0].letter, '?');
    EXPECT_EQ(ObjTab[1].letter, 'c');
    // Level 1's boulder is bound and shown; the hub's screens are not bound.
    EXPECT_EQ(ObjTab[58].obj.special, &world.sp[0]);
    EXPECT_NE(world.inst[0].flags.bits & KAINST_ENABLED, 0u);
    EXPECT_EQ(ObjTab[23].obj.special, nullptr);
    // A name the scene lacks stays unbound, and drawing its handle draws nothing.
    EXPECT_EQ(ObjTab[2].obj.special, nullptr);
    kavec_s at = {0, 0, 0};
    EXPECT_EQ(Draw3DObject(2, &at, 0, 0, 0, 1, 1, 1, ObjTab[2].obj.scene, ObjTab[2].obj.special, 0), 0);
    // On the hub the view screens bind and the boulder does not.
    bind(37);
    EXPECT_EQ(ObjTab[23].obj.special, &world.sp[1]);
    EXPECT_EQ(ObjTab[58].obj.special, nullptr);
    // Without the scene nothing of it binds.
    grobo_scene = nullptr;
    bind(1);
    EXPECT_EQ(ObjTab[0].obj.special, nullptr);
    world_scene[0] = nullptr;
    memset(Font3DObjTab, 0, sizeof Font3DObjTab);
}

TEST(ObjectTable, AnimationCallsNeedAnAnimationRecord)
{
    scene_fixture_s s({"a"});
    kahspecial_s h = {&s.scene, &s.sp[0]};
    EXPECT_EQ(StartHGobjAnim(&h), 0);
    EXPECT_EQ(ResetHGobjAnim(&h), 0);
    kahspecial_s none = {&s.scene, nullptr};
    EXPECT_EQ(StopHGobjAnim(&none), 0);
    kainstanim_s anim = {};
    anim.time = 7.0f;
    s.inst[0].anim = &anim;
    EXPECT_EQ(StartHGobjAnim(&h), 1);
    EXPECT_EQ(anim.flags & KAINSTANIM_PLAY, KAINSTANIM_PLAY);
    EXPECT_EQ(ResetHGobjAnim(&h), 1);
    EXPECT_EQ(anim.flags & KAINSTANIM_PLAY, 0);
    EXPECT_EQ(anim.time, 1.0f);
}

TEST(ObjectTable, ThePlayerTouchesAnObjectWithinItsRadiiAndHeights)
{
    struct case_s {
        const char *name;
        float x, bot, top;
        bool enabled, anim, hidden;
        int want;
    };
    // The object's point is (0, 1, 0), or (5, 1, 0) from its animation
    // record; radius 0.5, the player's 0.5.
    const case_s cases[] = {
        {"beside it", 0.9f, 0.0f, 2.0f, true, false, false, 1},
        {"just out of reach", 1.1f, 0.0f, 2.0f, true, false, false, 0},
        {"above it", 0.0f, 1.6f, 3.0f, true, false, false, 0},
        {"below it", 0.0f, -2.0f, 0.4f, true, false, false, 0},
        {"a disabled object", 0.0f, 0.0f, 2.0f, false, false, false, 0},
        {"a hidden player", 0.0f, 0.0f, 2.0f, true, false, true, 0},
        {"the animation's point wins", 5.0f, 0.0f, 2.0f, true, true, false, 1},
    };
    for (const case_s &c : cases) {
        scene_fixture_s s({"a"});
        s.inst[0].mtx.m[13] = 1.0f;
        kainstanim_s anim = {};
        anim.mtx.m[12] = 5.0f;
        anim.mtx.m[13] = 1.0f;
        if (c.anim)
            s.inst[0].anim = &anim;
        if (!c.enabled)
            s.inst[0].flags.bits = 0;
        obj_s body = {};
        body.pos.x = c.x;
        body.radius = 0.5f;
        body.bot = c.bot;
        body.top = c.top;
        body.hidden = c.hidden;
        EXPECT_EQ(PlayerObjectAnimCollision(&body, &s.sp[0], 0.5f), c.want) << c.name;
    }
    EXPECT_EQ(PlayerObjectAnimCollision(nullptr, nullptr, 1.0f), 0);
}

TEST(TempCharacter, HoldingStartOnTheGameOverScreenSendsTheGameOnEveryTick)
{
    om_stub_set_continue(true);
    static KAHGOBJ_s model;
    CModel[3].obj = &model;
    CRemap[2] = 3;
    static kapad_s pad;
    Pad[0] = &pad;
    Level = 38;
    ResetTempCharacter(2, 34);
    struct case_s {
        int line, test_voices, want;
    };
    const case_s cases[] = {{0, 0, 37}, {1, 0, 37}, {2, 0, 35}, {6, 0, 35}, {-1, 0, -1}, {0, 1, 38}, {4, 1, 38}};
    for (const case_s &c : cases) {
        zeltor_gameover_i = c.line;
        TESTZELTORVOICES = c.test_voices;
        pad.buttons = KAPAD_START;
        for (int tick = 0; tick < 3; tick++) {
            new_level = -1;
            Game.lives = 0;
            UpdateTempCharacter();
            EXPECT_EQ(new_level, c.want) << "line " << c.line << " tick " << tick;
            EXPECT_EQ(Game.lives, 4);
        }
        // Without Start and with the line still playing nothing happens.
        pad.buttons = 0;
        new_level = -1;
        UpdateTempCharacter();
        EXPECT_EQ(new_level, -1);
    }
    // The line played to its end: the villain goes back to his idle action.
    zeltor_gameover_i = 2;
    TESTZELTORVOICES = 0;
    TempAnim.end = ANIMPACKET_END;
    UpdateTempCharacter();
    EXPECT_EQ(new_level, 35);
    EXPECT_EQ(TempAnim.end & ANIMPACKET_END, 0);
    EXPECT_EQ(TempAnim.newaction, 34);
    Pad[0] = nullptr;
    CRemap[2] = -1;
}

} // namespace
