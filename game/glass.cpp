// Glass: the screen is copied into a texture, and chosen characters are drawn
// again with a material that samples the copy through their normals, so that
// they look like refracting glass over the scene behind them.
#include "game/glass.h"

#include <string.h>

#include "game/bgload.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/lights.h"
#include "game/main.h"
#include "ka3d/kacamera.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kaps2/ps2txtr.h"
#include "kaps2/ps2video.h"
#include "port/host/om_sd.h"
#include "port/render/om_mtlstate.h"

// The glass look runs on a screen-sized render target, three materials and one fading amount,
// glass_mix. InitGlass creates the target and the materials and has to come first, because DoGlass
// uses them directly. ProcessGlass then moves glass_mix toward the target chosen by glass_target
// and writes it into the glass and specular materials. DoGlass copies the screen, sets the effect
// matrix and draws the chosen characters with glass_mtl forced on them. GlassGivenMaterial gives
// the same program and parameters to a material that belongs to the scene.
int32_t glass_rt;
kamtl_s *glass_mtl;
kamtl_s *glass_spec_mtl;
kamtl_s *glass_copy_mtl;
float glass_mix, glass_col_mix;
int32_t glass_enabled, glass_col_enabled;
float glassu1, glassv1;
int32_t glass_draw;
int32_t glass_phase;

const float glass_mix_speed = 0.02f;
const float glass_strength = 0.0625f;
extern const float WATERBOSSGLASSMIX = 0.6f;
const float ANGELGLASSMIX = 0.5f;
const float MAXGLASSMIX = 1.0f;
kavec_s glass_col[1] = {{1.0f, 1.0f, 1.0f}};

enum {
    GLASS_RT_TYPE = 15,     // a render-target texture
    GLASS_ANGEL_STATE = 3,  // the player's die state that shows him as glass
    GLASS_BOSS_CREATURES = 8,
};

#define GLASS_MTL_CLEAR 0x77CFCFull
#define GLASS_MTL_SET 0x140540ull
#define GLASS_SCENE_SET 0x100540ull
#define GLASS_COPY_CLEAR 0x7F03Full
#define GLASS_COPY_SET 0x6E000ull
static const float GLASS_INVISIBLE_LIMIT = 5.0f;

// The copied screen's texture coordinates of a position in sixteenths of a
// pixel about the screen origin 32768, the refraction strength, and the
// largest coordinates the copy fills.
void glass_params(float out[GLASS_PARAMS])
{
    // A coordinate comes out as position * out[4] + out[0], and likewise with out[5] and out[1]
    // for v. With a width of 512 and a KaPower2 result of 512, out[0] is (4096 - 32768) / 8192 =
    // -3.5, so the origin 32768 lands on 4 - 3.5 = 0.5, the middle of the copy.
    const double w = PS2_REZ_W, h = PS2_REZ_H;
    const double pw = om_sd_mul((double)KaPower2(PS2_REZ_W), 16.0);
    const double ph = om_sd_mul((double)KaPower2(PS2_REZ_H), 16.0);
    out[0] = om_sd_to_f32(om_sd_div(om_sd_sub(om_sd_mul(om_sd_mul(w, 0.5), 16.0), 32768.0), pw));
    out[1] = om_sd_to_f32(om_sd_div(om_sd_sub(om_sd_mul(om_sd_mul(h, 0.5), 16.0), 32768.0), ph));
    out[2] = glass_strength;
    out[3] = 0.0f;
    out[4] = om_sd_to_f32(om_sd_div(1.0, pw));
    out[5] = om_sd_to_f32(om_sd_div(1.0, ph));
    out[6] = om_sd_to_f32(om_sd_div(om_sd_sub(w, 1.0), (double)KaPower2(PS2_REZ_W)));
    out[7] = om_sd_to_f32(om_sd_div(om_sd_sub(h, 1.0), (double)KaPower2(PS2_REZ_H)));
}

static void set_glass_program(kamtl_s *m) { m->rs.mpg = (uint8_t *)om_mtl_package("vu_load_glass_mpg"); }

static void set_glass_params(kamtl_s *m)
{
    // The attribute pointer is used as a block of eight floats; a material without one keeps its
    // program but gets no parameters.
    float *block = (float *)m->vuattr.voidptr;
    if (block)
        glass_params(block);
}

// The material's second colour sits just before its diffuse colour.
static void set_second_colour(kamtl_s *m, const float rgb[3]) { memcpy(m->attribx, rgb, 3 * sizeof(float)); }

void GlassGivenMaterial(kamtl_s *mtl)
{
    // The diffuse colour is duplicated before the update so that both colours agree. The texture
    // is dropped with tid -1.
    set_second_colour(mtl, mtl->diffuse);
    mtl->tid = -1;
    mtl->alpha = 0.5f;
    mtl->priority = 0x7FEF;
    kamtl_set_attrib(mtl, (kamtl_attrib(mtl) & ~GLASS_MTL_CLEAR) | GLASS_SCENE_SET);
    // The scroll animation writes the first two parameter words of the
    // materials it moves: without modes it leaves the glass words alone.
    mtl->uvmode = 0;
    KaMtlUpdate(mtl);
    set_glass_program(mtl);
    set_glass_params(mtl);
}

void InitGlass(void)
{
    glass_mix = 0.0f;
    glass_enabled = 0;

    // The specular material is built first because glass_mtl links to it through next further
    // down.
    const mtl_recipe_s spec = {spectid, 1.0f, 1.0f, 0x7FFF, MTL_OVERLAY_CLEAR, MTL_SPECULAR_SET};
    glass_spec_mtl = KaMtlCreate(1);
    mtl_recipe(glass_spec_mtl, &spec);
    KaMtlUpdate(glass_spec_mtl);
    LoadScreen("Initglass 1");

    katex_s d;
    // Zeroing the descriptor gives the fields not set below a defined value.
    memset(&d, 0, sizeof d);
    d.type = GLASS_RT_TYPE;
    d.width = PS2_REZ_W;
    d.height = PS2_REZ_H;
    glass_rt = KaTexCreate(&d);
    // The copy fills the target only up to the real screen size, so the largest coordinate is the
    // last filled texel over the power-of-two size: 511 / 512 for a width of 512.
    glassu1 = (float)(PS2_REZ_W - 1) / (float)KaPower2(PS2_REZ_W);
    glassv1 = (float)(PS2_REZ_H - 1) / (float)KaPower2(PS2_REZ_H);

    const mtl_recipe_s glass = {glass_rt, 1.0f, 0.5f, 0x7FFE, GLASS_MTL_CLEAR, GLASS_MTL_SET};
    glass_mtl = KaMtlCreate(1);
    mtl_recipe(glass_mtl, &glass);
    KaMtlUpdate(glass_mtl);
    set_glass_program(glass_mtl);
    set_glass_params(glass_mtl);
    glass_mtl->next = glass_spec_mtl;
    LoadScreen("Initglass 2");

    // This material has no texture id of its own and serves the full-screen rectangle that DoGlass
    // draws into the render target.
    glass_copy_mtl = KaMtlCreate(1);
    glass_copy_mtl->tid = -1;
    glass_copy_mtl->diffuse[0] = glass_copy_mtl->diffuse[1] = glass_copy_mtl->diffuse[2] = 1.0f;
    glass_copy_mtl->alpha = 0.999f;
    kamtl_set_attrib(glass_copy_mtl, (kamtl_attrib(glass_copy_mtl) & ~GLASS_COPY_CLEAR) | GLASS_COPY_SET);
    KaMtlUpdate(glass_copy_mtl);
    LoadScreen("Initglass 3");
}

static float glass_target(void)
{
    // The order is a priority: the water boss level outranks the player's die state, and that
    // outranks glass_enabled.
    if (Level == LEVEL_WATER_BOSS)
        return WATERBOSSGLASSMIX;
    if (player && player->used && player->obj.dead == GLASS_ANGEL_STATE)
        return ANGELGLASSMIX;
    return glass_enabled ? MAXGLASSMIX : 0.0f;
}

void ProcessGlass(int paused)
{
    // A pause freezes the fade, but the materials below are still refreshed.
    if (!paused) {
        float target = glass_target();
        // Each step is clamped to the target, otherwise the mix would swing around it: 0.59 rising
        // toward 0.6 would reach 0.61 and is set to 0.6.
        if (glass_mix > target) {
            glass_mix -= glass_mix_speed;
            if (glass_mix < target)
                glass_mix = target;
        } else if (glass_mix < target) {
            glass_mix += glass_mix_speed;
            if (glass_mix > target)
                glass_mix = target;
        }
    }
    if (!glass_mtl || !glass_spec_mtl)
        return;
    // The alpha mode is rebuilt on each call, so a mix of exactly 1 draws without blending. The
    // exact comparison works because the clamp above assigns the target 1.0 itself.
    uint64_t a = kamtl_attrib(glass_mtl) & ~KAMTL_A_ALPHAMODE;
    if (glass_mix != 1.0f) {
        glass_mtl->alpha = glass_mix;
        a |= 1;
    }
    kamtl_set_attrib(glass_mtl, a);
    glass_spec_mtl->alpha = glass_mix;
    glass_mtl->diffuse[0] = glass_col[0].x;
    glass_mtl->diffuse[1] = glass_col[0].y;
    glass_mtl->diffuse[2] = glass_col[0].z;
    KaMtlUpdateEx(glass_spec_mtl, 0);
    KaMtlUpdateEx(glass_mtl, 2);
    // The program is set again after the update, in the same order as in InitGlass.
    set_glass_program(glass_mtl);
}

// The characters drawn as glass this frame: the water boss's creatures, the
// invisible player, or nobody.
static void draw_glass_characters(int draw)
{
    // Both globals keep their values after the call; DoGlass draws with 0 last, so glass_draw ends
    // at 0 there.
    glass_draw = draw;
    glass_phase = 1;
    if (Level == LEVEL_WATER_BOSS)
        DrawCreatures(&Character[1], GLASS_BOSS_CREATURES, 1, 1);
    else if (GLASSPLAYER && plr_invisibility_time < GLASS_INVISIBLE_LIMIT)
        DrawCreatures(&Character[0], 1, 1, 0);
}

void DrawGlassCreatures(int draw) { draw_glass_characters(draw); }

void DoGlass(int editor)
{
    (void)editor;
    // The target gets its address from a reservation made for this pass, which the KaTexUnReserve
    // at the end gives back.
    KaTexAssignAddr(glass_rt, KaTexReserve(KaTexGetReqSize(glass_rt, 0)));
    if (KaRndrBeginScene(glass_rt)) {
        // The rectangle is given in sixteenths of a pixel, hence the factor 16.
        KaRndrRectUV2di(0, 0, PS2_REZ_W * 16, PS2_REZ_H * 16, 0.0f, 0.0f,
                        (float)(PS2_REZ_W - 1) / (float)KaPower2(PS2_REZ_W), glassv1, 0x80808080u, glass_copy_mtl);
        KaRndrEndSceneEx(0);
    }
    kamtx_s fx;
    // The inverse camera matrix is halved, which brings a unit normal's components from -1..1 to
    // -0.5..0.5. Clearing the translation leaves a matrix that acts on directions alone.
    KaMtxInvR(&fx, &KaCameraGetMtx()->mtx);
    const kavec_s half = {0.5f, 0.5f, 0.5f};
    KaMtxScale(&fx, &half);
    fx.m[3] = fx.m[7] = fx.m[11] = 0.0f;
    fx.m[12] = fx.m[13] = fx.m[14] = 0.0f;
    fx.m[15] = 1.0f;
    KaRndrSetFxMtx(&fx);
    if (KaRndrBeginScene(-1)) {
        // While the glass is partly transparent, the characters are first drawn with their own
        // materials, so the blended glass has them beneath it.
        if (glass_mix != 1.0f)
            draw_glass_characters(1);
        // The forced material applies to whatever is drawn while it is set, so it must be cleared
        // before other drawing follows.
        karndr_forced_mtl = glass_mtl;
        draw_glass_characters(0);
        karndr_forced_mtl = nullptr;
        KaRndrEndScene();
    }
    KaTexUnReserve();
}
