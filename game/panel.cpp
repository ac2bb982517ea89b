// The panel's 3D space and viewports: scene objects, posed characters and
// the temporary character placed by panel position, and the game viewport
// that shrinks while the game pauses in its pause pages.
#include "game/panel.h"

#include "game/creature.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/menu.h"
#include "ka3d/kagscn.h"
#include "ka3d/kahgobj.h"
#include "ka3d/karndr.h"
#include "ka3d/kavport.h"
#include "kamath/kamtx.h"
#include "port/gameplay/game/om_wide_game.h"
#include "port/host/om_hz.h"

enum {
    RELIC_GLOW = 0x84,      // a relic's row or-ed with it gives its glow's row
    LAST_CHARACTER = 190,   // character types run 0 to 190
    LAST_ANIMATION = 117,   // a higher animation index shows the rest pose
    PANEL_JOINTS = 256,     // a model's joint count is a byte
};

// The glow row drawn under each item character, by type from 117 (the
// clock, 118, has none).
static int panel_item_glow(int type)
{
    static const int rows[] = {132, -1, 136, 137, 138, 139, 140, 141, 142};
    return type >= 117 && type <= 125 ? rows[type - 117] : -1;
}

// Scale, then the rotations in the order's sequence (an angle of 0 skips
// its rotation), then the panel position; last the widescreen shear. False
// when the shear is not a number and the item must be skipped.
static bool panel_matrix(kamtx_s *m, float x, float y, float z, const kavec_s *scale, int rx, int ry, int rz, int order,
                         bool with_z)
{
    KaMtxSetScale(m, scale);
    if (order == 0 || order == 1) {
        int first = order == 0 ? rx : ry, second = order == 0 ? ry : rx;
        void (*r1)(kamtx_s *, int) = order == 0 ? KaMtxRotateX : KaMtxRotateY;
        void (*r2)(kamtx_s *, int) = order == 0 ? KaMtxRotateY : KaMtxRotateX;
        if (first)
            r1(m, first);
        if (second)
            r2(m, second);
        if (with_z && rz)
            KaMtxRotateZ(m, rz);
    }
    const kavec_s at = {x * PANEL3DMULX, y * PANEL3DMULY, z};
    KaMtxTranslate(m, &at);
    return om_wide_hud(m);
}

static kagobj_s *panel_gobj(kagscn_s *scene, const kaspecial_s *special)
{
    const kainstance_s *inst = special->instance;
    if (!inst || !scene->gobjs || inst->gobj < 0 || inst->gobj >= scene->numgobjs)
        return nullptr;
    return scene->gobjs[inst->gobj];
}

int DrawPanel3DObject(int object, float x, float y, float z, float sx, float sy, float sz, int16_t rx, int16_t ry,
                      int16_t rz, kagscn_s *scene, kaspecial_s *special, int order)
{
    if (!scene || !special || (sx == 0.0f && sy == 0.0f && sz == 0.0f))
        return 0;
    if (object >= 1 && object <= 3) {
        const objtab_s &glow = ObjTab[object | RELIC_GLOW];
        DrawPanel3DObject(object | RELIC_GLOW, x, y, z, sx, sy, sz, 0, 0, 0, glow.obj.scene, glow.obj.special, 0);
    }
    kamtx_s m;
    const kavec_s scale = {sx, sy, sz};
    if (!panel_matrix(&m, x, y, z, &scale, rx, ry, rz, order, true))
        return 0;
    kagobj_s *gobj = panel_gobj(scene, special);
    return gobj ? KaRndrGScnObj(gobj, &m) : 0;
}

static CharacterModel *panel_model(int type)
{
    if (type < 0 || type > LAST_CHARACTER || CRemap[type] < 0 || CRemap[type] >= CMODEL_SLOTS)
        return nullptr;
    CharacterModel *model = &CModel[(int)CRemap[type]];
    return model->obj ? model : nullptr;
}

int DrawPanel3DCharacter(int type, float x, float y, float z, float sx, float sy, float sz, int16_t rx, int16_t ry,
                         int16_t rz, int anim, float time, int order)
{
    if (sx == 0.0f && sy == 0.0f && sz == 0.0f)
        return 0;
    CharacterModel *model = panel_model(type);
    if (!model)
        return 0;
    int glow = panel_item_glow(type);
    if (glow >= 0) {
        const objtab_s &g = ObjTab[glow];
        DrawPanel3DObject(glow, x, y, z, sx, sy, sz, 0, 0, 0, g.obj.scene, g.obj.special, 0);
    }
    kamtx_s m;
    const kavec_s scale = {sx, sy, sz};
    if (!panel_matrix(&m, x, y, z, &scale, rx, ry, rz, order, true))
        return 0;
    kamtx_s joints[PANEL_JOINTS];
    kaanimdata_s *a = anim >= 0 && anim <= LAST_ANIMATION ? model->anmdata[anim] : nullptr;
    if (a)
        KaHGobjEvalAnim(model->obj, a, time, 0, nullptr, joints);
    else
        KaHGobjEval(model->obj, 0, nullptr, joints);
    return KaHGobjRndrMtx(model->obj, &m, 1, nullptr, joints);
}

int DrawPanel3DTempCharacter__retail(int16_t rx, int16_t ry, int16_t rz, int order, float x, float y, float z,
                                     float scale)
{
    (void)rz; // the head turns about x and y only
    switch (temp_character) {
    case 98: case 184: case 185: case 186: case 188:
        break;
    default:
        return 0;
    }
    CharacterModel *model = panel_model(temp_character);
    if (!model)
        return 0;
    kamtx_s m;
    const kavec_s s = {scale, scale, scale};
    if (!panel_matrix(&m, x, y, z, &s, rx, ry, 0, order, false))
        return 0;
    kamtx_s joints[PANEL_JOINTS];
    om_blend_s *weights[8] = {};
    EvalModelAnim(model, &TempAnim, &m, joints, weights, nullptr);
    return KaHGobjRndrMtxDwa(model->obj, &m, 1, nullptr, joints, weights);
}

// ---- viewports -------------------------------------------------------------

// The pause pages that show the game shrunk beside them.
static bool panel_shrink_page(int page)
{
    return (page >= 3 && page <= 8) || page == 35;
}

void MaxVP(void)
{
    KaVpSetSize((float)(MAXVPSIZEX * 16), (float)(MAXVPSIZEY * 8));
    om_wide_vp(0);
}

void GameVP(void)
{
    int n = screendump ? save_paused : Paused;
    if (editor_active || (n != 0 && !panel_shrink_page(Cursor.menu))) {
        MaxVP();
        return;
    }
    int shrink = om_hz == 60 ? 30 : 25;
    int width = MAXVPSIZEX * 16 + (MINVPSIZEX - MAXVPSIZEX) * n * 16 / shrink;
    int height = MAXVPSIZEY * 8 + (MINVPSIZEY - MAXVPSIZEY) * n * 8 / shrink;
    KaVpSetSize((float)width, (float)height);
    om_wide_vp(n);
}
