// Panel space: scene objects, characters and the temporary character placed
// by panel position with their glow companions and the widescreen shear,
// and the game viewport that shrinks in the pause pages.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "game/creature.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/panel.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kahgobj.h"
#include "ka3d/karndr.h"
#include "ka3d/kavport.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/gameplay/game/om_wide_game.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_hz.h"
#include "tests/game/panel/panel_fixture.h"
#include "tests/support/om_test_services.h"

namespace {

// The model and object ids lie well outside the glow rows 132 to 142, so a recorded id tells at
// once which kind of thing was drawn. The rows are consecutive, which lets row - 132 index the
// glows.
const int kObject = 1000, kModel = 2000, kGlowRows[] = {132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142};

// Binds items of known ids to the glow rows and to model slot 0, then reads from the recorded
// boxes what was drawn, in which order and under which matrix. The game's tables are global, so
// what SetUp changes in them TearDown puts back.
class Panel : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_test_services_doubles();
        KaTrigInit();
        om_wide_services = {om_wide_move_anchors, om_wide_loader_idle, om_wide_applied, om_wide_kept};
        om_wide_set(4.0f / 3.0f, 0.0f);
        // The whole tables are copied before any row is rebound below; a copy taken later would
        // keep pointers into this fixture.
        memcpy(saved_objtab, ObjTab, sizeof saved_objtab);
        memcpy(saved_remap, CRemap, sizeof saved_remap);
        saved_model = CModel[0];
        saved_mulx = PANEL3DMULX;
        saved_muly = PANEL3DMULY;
        // Fixed multipliers let the tests compute the placed position themselves: panel x 0.5
        // lands at 0.2667 and panel y 0.5 at 0.1867.
        PANEL3DMULX = 640.0f / 1200.0f;
        PANEL3DMULY = 448.0f / 1200.0f;
        for (int row : kGlowRows) {
            // Each glow item carries its own row number as id, so a glow drawn from row 134 is
            // recorded as 134.
            glows[row - 132].set(row);
            ObjTab[row].obj.scene = &glows[row - 132].scene;
            ObjTab[row].obj.special = &glows[row - 132].special;
        }
        // Every byte becomes -1, so no character type has a model until a test maps it to slot 0.
        memset(CRemap, -1, sizeof CRemap);
        model = KAHGOBJ_s{};
        // The clip hook reads the id from the box's minimum x, so the model carries its id there
        // just as the scene objects do.
        model.box_min.x = (float)kModel;
        CModel[0] = CharacterModel{};
        CModel[0].obj = &model;
        saved_temp = temp_character;
    }
    void TearDown() override
    {
        // The tables and slot 0 point into the fixture's members, so they are restored here,
        // before those members are destroyed.
        memcpy(ObjTab, saved_objtab, sizeof saved_objtab);
        memcpy(CRemap, saved_remap, sizeof saved_remap);
        CModel[0] = saved_model;
        PANEL3DMULX = saved_mulx;
        PANEL3DMULY = saved_muly;
        temp_character = saved_temp;
        om_wide_set(4.0f / 3.0f, 0.0f);
    }
    // Draws the fixture's item with no z angle and returns what the draw returns. The index only
    // chooses the glow; the scene and special are the same for every index.
    int object(int index, float x, float y, float z, float sx, float sy, float sz, int order = 0, int16_t rx = 0,
               int16_t ry = 0)
    {
        return DrawPanel3DObject(index, x, y, z, sx, sy, sz, rx, ry, 0, &item.scene, &item.special, order);
    }
    // Its constructor hooks the clip test before SetUp runs, and as the first member it is
    // destroyed last.
    omtest::panel_boxes_s drawn;
    omtest::panel_item_s item{kObject};
    // One for each entry of kGlowRows.
    omtest::panel_item_s glows[11];
    KAHGOBJ_s model = {};
    objtab_s saved_objtab[OBJTAB_ROWS];
    int8_t saved_remap[CHARACTER_IDS];
    CharacterModel saved_model;
    float saved_mulx = 0, saved_muly = 0;
    int32_t saved_temp = -1;
};

// Indices 1 to 3 take their glow from row 132 + index, so index 2 gives 134, recorded ahead of the
// object. Only a scale of zero on all three axes stops the draw; z alone being 1 is enough to keep
// both boxes.
TEST_F(Panel, ObjectsDrawTheRelicGlowFirst)
{
    struct Case {
        const char *what;
        int index;
        float sx, sy, sz;
        std::vector<int> want;
    } cases[] = {
        {"the gold relic", 2, 1, 1, 1, {134, kObject}},
        {"the purple relic", 1, 1, 1, 1, {133, kObject}},
        {"the silver relic", 3, 1, 1, 1, {135, kObject}},
        {"no relic", 4, 1, 1, 1, {kObject}},
        {"no row", -1, 1, 1, 1, {kObject}},
        {"scaled to nothing: not even the glow", 2, 0, 0, 0, {}},
        {"flat but not nothing", 2, 0, 0, 1, {134, kObject}},
    };
    for (const Case &c : cases) {
        // The recorder only appends, so each case starts from an empty list.
        drawn.boxes.clear();
        object(c.index, 0.1f, 0.2f, 1.0f, c.sx, c.sy, c.sz);
        EXPECT_EQ(drawn.ids(), c.want) << c.what;
    }
    drawn.boxes.clear();
    // Index 2 has a glow, so the empty list below also shows that a null scene or special stops
    // the draw before the glow.
    EXPECT_EQ(DrawPanel3DObject(2, 0, 0, 1, 1, 1, 1, 0, 0, 0, nullptr, &item.special, 0), 0);
    EXPECT_EQ(DrawPanel3DObject(2, 0, 0, 1, 1, 1, 1, 0, 0, 0, &item.scene, nullptr, 0), 0);
    EXPECT_TRUE(drawn.boxes.empty()) << "without a scene or a special nothing draws";
    // A special whose instance names no object draws only the glow.
    item.inst.gobj = 5;
    // The scene holds a single object, so instance object 5 is out of its range. The glow has been
    // drawn by then, yet the call returns 0.
    EXPECT_EQ(object(2, 0, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(drawn.ids(), std::vector<int>({134}));
}

TEST_F(Panel, PanelPositionsScaleIntoTheMatrix)
{
    // Index 4 has no glow, which leaves the object's box as the only one.
    object(4, 0.5f, -0.5f, 1.25f, 2, 3, 4);
    ASSERT_EQ(drawn.boxes.size(), 1u);
    const float *m = drawn.boxes[0].m.m;
    // Scale sits on the diagonal and position in elements 12 to 14. Only x and y take the panel
    // multipliers: y of -0.5 becomes -0.1867, while depth stays 1.25.
    EXPECT_EQ(m[0], 2.0f);
    EXPECT_EQ(m[5], 3.0f);
    EXPECT_EQ(m[10], 4.0f);
    EXPECT_EQ(m[12], 0.5f * (640.0f / 1200.0f));
    EXPECT_EQ(m[13], -0.5f * (448.0f / 1200.0f));
    EXPECT_EQ(m[14], 1.25f);
    // Element 8 holds the widescreen shear, which is zero at 4:3.
    EXPECT_EQ(m[8], 0.0f);

    // Rotation orders: any but 0 and 1 rotates nothing; 0 and 1 take the
    // two angles in opposite sequence.
    kamtx_s placed[3];
    for (int order = 0; order < 3; order++) {
        drawn.boxes.clear();
        object(4, 0, 0, 1, 1, 1, 1, order, 0x1000, 0x2000);
        ASSERT_EQ(drawn.boxes.size(), 1u);
        placed[order] = drawn.boxes[0].m;
    }
    // Turns about different axes do not commute, so equal matrices would mean that the order was
    // ignored.
    EXPECT_NE(memcmp(&placed[0], &placed[1], sizeof placed[0]), 0);
    EXPECT_EQ(placed[2].m[0], 1.0f);
    EXPECT_EQ(placed[2].m[1], 0.0f);
    EXPECT_EQ(placed[2].m[5], 1.0f);
}

// The matrix that scale, turns (axis and angle, each multiplied on the
// right) and a panel position give.
kamtx_s turned(kavec_s scale, const std::vector<std::pair<char, int>> &turns, float x, float y, float z)
{
    kamtx_s m;
    KaMtxSetScale(&m, &scale);
    for (const auto &t : turns) {
        kamtx_s r;
        if (t.first == 'x')
            KaMtxSetRotationX(&r, t.second);
        else if (t.first == 'y')
            KaMtxSetRotationY(&r, t.second);
        else
            KaMtxSetRotationZ(&r, t.second);
        // The product replaces its own left operand, so the turns accumulate in list order after
        // the scale.
        KaMtxMul(&m, &m, &r);
    }
    // The position is written last, so the turns leave it exactly as given. The factors must match
    // the multipliers that SetUp installs.
    m.m[12] = x * (640.0f / 1200.0f);
    m.m[13] = y * (448.0f / 1200.0f);
    m.m[14] = z;
    return m;
}

void expect_matrix(const kamtx_s &got, const kamtx_s &want, const char *what)
{
    // Sines and products may round differently from the draw's own arithmetic, hence a tolerance
    // in place of equality.
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << what << ", element " << i;
}

// Each order takes the angles in its own sequence, a zero angle skips its
// turn, and the glows under relics and items stand unturned.
TEST_F(Panel, RotationOrdersTurnInTheirSequence)
{
    enum { OBJECT, RELIC, ITEM, TEMP };
    // Three different angles, so swapping two of them or using one twice changes the matrix.
    const int16_t a = 0x1000, b = 0x2400, c = 0x3800;
    struct Case {
        const char *what;
        int kind, order;
        int16_t rx, ry, rz;
        std::vector<std::pair<char, int>> turns;
    } cases[] = {
        {"order 0: x, y, z", OBJECT, 0, a, b, c, {{'x', a}, {'y', b}, {'z', c}}},
        {"order 1: y, x, z", OBJECT, 1, a, b, c, {{'y', b}, {'x', a}, {'z', c}}},
        {"order 0, y only", OBJECT, 0, 0, b, 0, {{'y', b}}},
        {"order 1, z only", OBJECT, 1, 0, 0, c, {{'z', c}}},
        {"order 2 turns nothing", OBJECT, 2, a, b, c, {}},
        {"order -1 turns nothing", OBJECT, -1, a, b, c, {}},
        {"a relic over its glow", RELIC, 1, a, b, c, {{'y', b}, {'x', a}, {'z', c}}},
        {"an item over its glow", ITEM, 0, a, b, c, {{'x', a}, {'y', b}, {'z', c}}},
        {"the temporary character, order 0, no z", TEMP, 0, a, b, c, {{'x', a}, {'y', b}}},
        {"the temporary character, order 1", TEMP, 1, a, b, c, {{'y', b}, {'x', a}}},
        {"the temporary character, order 3", TEMP, 3, a, b, c, {}},
    };
    memset(CRemap, -1, sizeof CRemap);
    // The item and the temporary character share model slot 0; only one of them is drawn in each
    // case.
    CRemap[117] = CRemap[98] = 0;
    temp_character = 98;
    // Unequal scales also reveal a scale applied after the turns. The temporary character takes a
    // single scale, so it is compared with the uniform one.
    const kavec_s scale = {0.5f, 0.25f, 2.0f}, uniform = {0.5f, 0.5f, 0.5f};
    for (const Case &t : cases) {
        drawn.boxes.clear();
        // Index 2 brings the relic's glow, index 4 none.
        if (t.kind == OBJECT || t.kind == RELIC)
            DrawPanel3DObject(t.kind == RELIC ? 2 : 4, 0.3f, -0.4f, 1.5f, scale.x, scale.y, scale.z, t.rx, t.ry, t.rz,
                              &item.scene, &item.special, t.order);
        else if (t.kind == ITEM)
            DrawPanel3DCharacter(117, 0.3f, -0.4f, 1.5f, scale.x, scale.y, scale.z, t.rx, t.ry, t.rz, -1, 0.0f,
                                 t.order);
        else
            DrawPanel3DTempCharacter(t.rx, t.ry, t.rz, t.order, 0.3f, -0.4f, 1.5f, uniform.x);
        const kavec_s &s = t.kind == TEMP ? uniform : scale;
        // The number of glows is also the index of the turned box: with one glow it is box 1,
        // otherwise box 0.
        size_t glows = t.kind == RELIC || t.kind == ITEM ? 1 : 0;
        ASSERT_EQ(drawn.boxes.size(), glows + 1) << t.what;
        // The glow shares scale and position with what stands on it, but is expected with an empty
        // list of turns.
        if (glows)
            expect_matrix(drawn.boxes[0].m, turned(s, {}, 0.3f, -0.4f, 1.5f), t.what);
        expect_matrix(drawn.boxes[glows].m, turned(s, t.turns, 0.3f, -0.4f, 1.5f), t.what);
    }
}

// On the wide screen an item beyond the 4:3 range is sheared toward its
// depth; one whose position is not a number is skipped, glow and all.
TEST_F(Panel, WideItemsAreShearedAndNaNsSkipped)
{
    om_wide_set(16.0f / 9.0f, 0.0f);
    object(4, 1.6f, 0.0f, 1.0f, 1, 1, 1);
    ASSERT_EQ(drawn.boxes.size(), 1u);
    // Panel x 1 is the 4:3 edge, 0.5333 after scaling. An item at 1.6 lands at 0.8533, so at depth
    // 1 the shear is the 0.32 by which it passes the edge. The position in element 12 is not
    // moved.
    float l = 640.0f / 1200.0f, s = 1.6f * l - l;
    EXPECT_NEAR(drawn.boxes[0].m.m[8], s, 1e-6f);
    EXPECT_EQ(drawn.boxes[0].m.m[12], 1.6f * l);

    drawn.boxes.clear();
    // Index 2 would record its glow before the object, so the empty list shows that the position
    // is tested ahead of both.
    EXPECT_EQ(object(2, NAN, 0.0f, 1.0f, 1, 1, 1), 0);
    EXPECT_EQ(DrawPanel3DCharacter(118, NAN, 0, 1, 1, 1, 1, 0, 0, 0, -1, 0, 0), 0);
    EXPECT_TRUE(drawn.boxes.empty());
}

// The crystal, type 117, takes row 132, and the gems tested here take type + 17: 119 gives 136 and
// 125 gives 142. A missing model, a zero scale or a type out of range suppresses the glow together
// with the model.
TEST_F(Panel, CharactersDrawTheirItemGlowFirst)
{
    struct Case {
        const char *what;
        int type;
        bool loaded;
        float scale;
        std::vector<int> want;
    } cases[] = {
        {"the crystal", 117, true, 1, {132, kModel}},
        {"the clock has no glow", 118, true, 1, {kModel}},
        {"the crate gem", 119, true, 1, {136, kModel}},
        {"the bonus gem", 120, true, 1, {137, kModel}},
        {"the purple gem", 125, true, 1, {142, kModel}},
        {"not an item", 116, true, 1, {kModel}},
        {"the last type", 190, true, 1, {kModel}},
        {"past the last type", 191, true, 1, {}},
        {"a negative type", -1, true, 1, {}},
        {"no model loaded", 117, false, 1, {}},
        {"scaled to nothing", 117, true, 0, {}},
    };
    for (const Case &c : cases) {
        memset(CRemap, -1, sizeof CRemap);
        // The range test keeps this write inside the table for types such as -1, which are still
        // passed to the draw.
        if (c.type >= 0 && c.type < CHARACTER_IDS && c.loaded)
            CRemap[c.type] = 0;
        drawn.boxes.clear();
        DrawPanel3DCharacter(c.type, 0.2f, 0.3f, 1.0f, c.scale, c.scale, c.scale, 0, 0, 0, -1, 0.0f, 1);
        EXPECT_EQ(drawn.ids(), c.want) << c.what;
    }
    // The glow stands unrotated at the model's place and scales.
    memset(CRemap, -1, sizeof CRemap);
    CRemap[117] = 0;
    drawn.boxes.clear();
    // Only the x angle is set, so the turn shows in the model's element 5, which is no longer the
    // plain scale of 0.5.
    DrawPanel3DCharacter(117, 0.2f, 0.3f, 1.0f, 0.5f, 0.5f, 0.5f, 0x1000, 0, 0, 200, 0.0f, 0);
    ASSERT_EQ(drawn.boxes.size(), 2u);
    EXPECT_EQ(drawn.boxes[0].m.m[0], 0.5f);
    EXPECT_EQ(drawn.boxes[0].m.m[12], drawn.boxes[1].m.m[12]);
    EXPECT_NE(drawn.boxes[1].m.m[5], 0.5f) << "the model turns";
}

TEST_F(Panel, TheTemporaryCharacterDrawsOnlyItsHeads)
{
    struct Case {
        int type;
        bool drawn;
    } cases[] = {{98, true}, {184, true}, {185, true}, {186, true}, {187, false}, {188, true}, {-1, false}, {2, false}};
    // Types 187 and 2 get a model like the others, so their empty result comes from the type and
    // not from a missing model.
    for (const Case &c : cases) {
        memset(CRemap, -1, sizeof CRemap);
        if (c.type >= 0)
            CRemap[c.type] = 0;
        temp_character = c.type;
        drawn.boxes.clear();
        DrawPanel3DTempCharacter(0, 0, 0, 0, 1.0f, -0.9f, 1.25f, 0.1f);
        EXPECT_EQ(drawn.boxes.size(), c.drawn ? 1u : 0u) << c.type;
    }
    // Loaded or not: without its model nothing draws.
    memset(CRemap, -1, sizeof CRemap);
    temp_character = 98;
    drawn.boxes.clear();
    EXPECT_EQ(DrawPanel3DTempCharacter(0, 0, 0, 0, 1.0f, -0.9f, 1.25f, 0.1f), 0);
    EXPECT_TRUE(drawn.boxes.empty());

    CRemap[98] = 0;
    DrawPanel3DTempCharacter(0, 0, 0, 0, 1.0f, -0.9f, 1.25f, 0.1f);
    ASSERT_EQ(drawn.boxes.size(), 1u);
    const float *m = drawn.boxes[0].m.m;
    // The single scale argument fills the diagonal, and the position takes the same panel
    // multipliers as an object: y of -0.9 becomes -0.336.
    EXPECT_EQ(m[0], 0.1f);
    EXPECT_EQ(m[10], 0.1f);
    EXPECT_EQ(m[12], 1.0f * (640.0f / 1200.0f));
    EXPECT_EQ(m[13], -0.9f * (448.0f / 1200.0f));
    EXPECT_EQ(m[14], 1.25f);
}

// One setting of the globals and the viewport expected from it. Here paused counts frames, saved
// is the count used in its place while dump is set, and maxx also selects the aspect. Width and x
// are in sixteenths, height in eighths.
struct vp_case_s {
    const char *what;
    int hz, maxx, paused, page, editor, dump, saved;
    int width, height, x;
};

// The viewport at 640 and 854 wide, 512 high, shrinking to 396 by 256.
TEST_F(Panel, GameViewportShrinksOnlyInThePausePages)
{
    const int full640 = 640 * 16, full854 = 854 * 16, fullh = 512 * 8;
    // The full viewport is centred on 2048, so x is 2048 less half the width, in sixteenths: 27648
    // at 640 wide and 25936 at 854.
    const int x640 = (2048 - 320) * 16, x854 = (2048 - 427) * 16;
    // The shrink lasts half a second: 30 frames at 60 Hz, 25 at 50. Ten frames of 30 take 640 * 16
    // = 10240 down by 1301, the division truncating, to 8939. At 854 wide x slides too, by 8 * 214
    // = 1712 over the whole shrink, from 25936 to the 27648 of the 640 screen; half way it is
    // 26792.
    const vp_case_s cases[] = {
        {"page 5, 60 Hz, half way", 60, 640, 15, 5, 0, 0, 0, (640 + 396) / 2 * 16, 384 * 8, x640},
        {"page 3, 50 Hz, all the way", 50, 640, 25, 3, 0, 0, 0, 396 * 16, 256 * 8, x640},
        {"page 8, 60 Hz, a third", 60, 640, 10, 8, 0, 0, 0, 640 * 16 + (396 - 640) * 10 * 16 / 30,
         512 * 8 + (256 - 512) * 10 * 8 / 30, x640},
        {"page 35", 60, 640, 30, 35, 0, 0, 0, 396 * 16, 256 * 8, x640},
        {"another page", 60, 640, 15, 2, 0, 0, 0, full640, fullh, x640},
        {"page 9", 60, 640, 15, 9, 0, 0, 0, full640, fullh, x640},
        {"another page, the first paused frame", 60, 640, 1, 2, 0, 0, 0, full640, fullh, x640},
        {"not paused", 60, 640, 0, 2, 0, 0, 0, full640, fullh, x640},
        {"the editor", 60, 640, 15, 5, 1, 0, 0, full640, fullh, x640},
        {"a screen dump takes the saved count", 60, 640, 0, 6, 0, 1, 30, 396 * 16, 256 * 8, x640},
        {"16:9, page 5, 60 Hz, half way", 60, 854, 15, 5, 0, 0, 0, 854 * 16 + (396 - 854) * 15 * 16 / 30, 384 * 8,
         x854 + 8 * 214 * 15 / 30},
        {"16:9, another page", 60, 854, 15, 1, 0, 0, 0, full854, fullh, x854},
    };
    // The restore at the end goes by position, so the two lists must keep the same order.
    int32_t saved[] = {MAXVPSIZEX, MAXVPSIZEY, MINVPSIZEX, MINVPSIZEY, Paused, save_paused, screendump, editor_active,
                       om_hz};
    int8_t saved_menu = Cursor.menu;
    for (const vp_case_s &c : cases) {
        // The aspect has to agree with maxx, since the expected x depends on both.
        om_wide_set(c.maxx == 640 ? 4.0f / 3.0f : 16.0f / 9.0f, 0.0f);
        om_hz = c.hz;
        MAXVPSIZEX = c.maxx;
        MAXVPSIZEY = 512;
        MINVPSIZEX = 396;
        MINVPSIZEY = 256;
        Paused = c.paused;
        save_paused = c.saved;
        screendump = c.dump;
        editor_active = c.editor;
        Cursor.menu = (int8_t)c.page;
        GameVP();
        EXPECT_EQ(vpCurrent.width, c.width) << c.what;
        EXPECT_EQ(vpCurrent.height, c.height) << c.what;
        EXPECT_EQ(vpCurrent.x, c.x) << c.what;
        // Called straight after GameVP, so it must bring back the full size and place even from a
        // shrunken viewport and with the pause page still set.
        MaxVP();
        EXPECT_EQ(vpCurrent.width, c.maxx * 16) << c.what;
        EXPECT_EQ(vpCurrent.height, fullh) << c.what;
        EXPECT_EQ(vpCurrent.x, c.maxx == 640 ? x640 : x854) << c.what;
    }
    // TearDown does not cover these globals. The checks in the loop are EXPECTs, which do not
    // leave the function, so a failed case still reaches this restore.
    MAXVPSIZEX = saved[0], MAXVPSIZEY = saved[1], MINVPSIZEX = saved[2], MINVPSIZEY = saved[3];
    Paused = saved[4], save_paused = saved[5], screendump = saved[6], editor_active = saved[7], om_hz = saved[8];
    Cursor.menu = saved_menu;
}

} // namespace
