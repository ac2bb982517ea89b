// Widescreen's side above the engine: see om_wide_game.h.
#include "port/gameplay/game/om_wide_game.h"

#include <math.h>
#include <string.h>

#include "game/bgload.h"
#include "game/cut.h"
#include "game/main.h"
#include "gamelib/terrain.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/kavport.h"
#include "kamath/kafloat.h"
#include "kaps2/ps2video.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_hz.h"
#include "port/host/om_sd.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/front/om_ps2tx.h"
#include "port/render/om_mtlstate.h"

enum { OM_WIDE_RETAIL_WIDTH = 640 };
// The heads' own dead band: they already stand a little inside the edge.
static const float OM_WIDE_HEAD_BAND = 0.08f;

const om_wide_anchor_s om_wide_anchors[OM_WIDE_ANCHORS] = {
    {&GROBOOBJSX, -1.0f},      {&GROBOTXTSX, -1.0f},        {&BONUSGROBOOBJSX, -1.0f}, {&BONUSGROBOTXTSX, -1.0f},
    {&LIVESOBJSX, 1.0f},       {&LIVESTXTSX, 1.0f},         {&BONUSLIVESOBJSX, 1.0f},  {&BONUSLIVESTXTSX, 1.0f},
    {&NEWLIFEOBJSX, 1.0f},     {&NEWBONUSLIFEOBJSX, 1.0f},  {&PANELVOSTIGX, 1.0f},     {&PANELSINKX, 1.0f},
    {&PANELBLIMPX, 1.0f},      {&RUMBOSSBARX, 1.0f},        {&ATMBOSSBARX, 1.0f},      {&FIREBOSSBARX, 1.0f},
    {&PANELRINGX, 1.0f},
};
const om_wide_head_s om_wide_heads[OM_WIDE_HEADS] = {
    {&PANELVOSTIGX, &PANELVOSTIGZ},
    {&PANELSINKX, &PANELSINKZ},
    {&PANELBLIMPX, &PANELBLIMPZ},
};

void om_wide_move_anchors(float old_hud, float new_hud)
{
    for (int i = 0; i < OM_WIDE_ANCHORS; i++) {
        const om_wide_anchor_s *a = &om_wide_anchors[i];
        int head = i - OM_WIDE_FIRST_HEAD;
        if (head >= 0 && head < OM_WIDE_HEADS) {
            float n = SDL_max(new_hud - 1.0f - OM_WIDE_HEAD_BAND, 0.0f);
            float o = SDL_max(old_hud - 1.0f - OM_WIDE_HEAD_BAND, 0.0f);
            *a->x += (n - o) * *om_wide_heads[head].z * a->direction;
        } else {
            *a->x += (new_hud - old_hud) * a->direction;
        }
    }
}

bool om_wide_loader_idle(void)
{
    return bgload_complete != 0;
}

// The screen's width in 1/16 pixel from its centre: width / 2 as the console
// halves it, unsigned.
static int om_wide_half(void)
{
    return (int)((unsigned)om_wide.width / 2u);
}

// The glass and water programs read the frame's width and the power-of-two
// texture that holds it: their words follow the frame. The console computes
// them in double precision.
void om_wide_glass_words(float *w, int width)
{
    double p = (double)KaPower2(width), p16 = om_sd_mul(p, 16.0);
    w[0] = om_sd_to_f32(om_sd_div(om_sd_sub(om_sd_mul(om_sd_mul((double)width, 0.5), 16.0), 32768.0), p16));
    w[4] = om_sd_to_f32(om_sd_div(1.0, p16));
    w[6] = om_sd_to_f32(om_sd_div((double)(width - 1), p));
}

void om_wide_water_words(float *w, int width)
{
    double p16 = om_sd_mul((double)KaPower2(width), 16.0);
    w[4] = om_sd_to_f32(om_sd_div(1.0, p16));
    w[6] = (float)width;
}

static void om_wide_materials(int width)
{
    // A package the release does not name (no data image) matches nothing.
    const om_vu_prog_s *glass = om_mtl_package("vu_load_glass_mpg");
    const om_vu_prog_s *water = om_mtl_package("vu_load_water_mpg");
    const om_vu_prog_s *wateruv = om_mtl_package("vu_load_wateruv_mpg");
    for (kamtl_s *m = KaMtlIterate(1); m; m = KaMtlIterate(0)) {
        const om_vu_prog_s *prog = (const om_vu_prog_s *)m->rs.mpg;
        float *w = (float *)m->vuattr.voidptr;
        if (!prog || !w)
            continue;
        if (prog == glass)
            om_wide_glass_words(w, width);
        else if (prog == water || prog == wateruv)
            om_wide_water_words(w, width);
    }
}

void om_wide_applied(int old_width)
{
    int width = om_wide.width;
    MAXVPSIZEX = width;
    SWIDTH = width;
    PS2_REZ_W = width;
    if (pKaCam)
        pKaCam->aspect = om_wide.aspect;
    KaVpSetSize((float)(width * 16), (float)(MAXVPSIZEY * 8));
    KaVpSetPosition((float)((PS2_VCNTR_X - om_wide_half()) * 16), (float)vpCurrent.y);
    if (width == old_width)
        return;
    om_ps2tx_frame_width(old_width, width);
    om_wide_materials(width);
}

void om_wide_vp(int pause_count)
{
    int shrink = om_hz == 60 ? 30 : 25;
    int x = (PS2_VCNTR_X - om_wide_half()) * 16 + 8 * (om_wide.width - OM_WIDE_RETAIL_WIDTH) * pause_count / shrink;
    KaVpSetPosition((float)x, (float)vpCurrent.y);
}

int om_wide_vp_x(void)
{
    return vpCurrent.x + (om_wide_half() - PS2_VCNTR_X) * 16;
}

float om_wide_hud_shear(float x, float z)
{
    if (z <= 0.0f)
        return 0.0f;
    float l = PANEL3DMULX;
    float r = x / z;
    float c = r < -l ? -l : (r > l ? l : r);
    return r - c;
}

bool om_wide_hud(kamtx_s *m)
{
    float s = om_wide_hud_shear(m->m[12], m->m[14]);
    if (s != 0.0f) {
        m->m[0] += m->m[2] * s;
        m->m[4] += m->m[6] * s;
        m->m[8] += m->m[10] * s;
    }
    return !isnan(s);
}

// ---- hidden instances ------------------------------------------------------

// The scene update asks about every hidden animated instance of every scene
// each frame; walking the 32 scenes' special lists and the 128 platforms
// for each of them costs a frame's budget on a large level. The pointers
// those lists name are gathered into one open-addressed set instead: the
// instances a scene's own lists name (only such a name keeps the console's
// answer of 0), and the animation matrices the moving platforms follow. A
// named instance is kept one byte past its address, so that a platform that
// follows an instance's own matrix (the instance's address) never reads as
// a name. The gathered pointers are also kept in the order they were met:
// at the first question of each frame the lists are walked again and
// compared with them (a sequential read, far cheaper than filling the set),
// and the set is made again only when something differs; a world slot or
// the terrain in force that changes is seen at once.
struct om_wide_index_s {
    const void **slots; // power of two; null is empty
    unsigned mask;
    const void **met;   // the gathered pointers, in order
    size_t nmet, capmet;
    unsigned frame;     // om_wide_frames when last checked
    bool built;
    kagscn_s *scenes[CUT_SLOTS];
    TerrainSetType *terrain;
};
static om_wide_index_s om_wide_ix;

static unsigned om_wide_hash(const void *p)
{
    uint64_t v = (uint64_t)(uintptr_t)p;
    v ^= v >> 29;
    v *= 0xbf58476d1ce4e5b9ull;
    v ^= v >> 32;
    return (unsigned)v;
}

static void om_wide_ix_put(const void *p)
{
    om_wide_index_s *ix = &om_wide_ix;
    unsigned i = om_wide_hash(p) & ix->mask;
    while (ix->slots[i]) {
        if (ix->slots[i] == p)
            return;
        i = (i + 1) & ix->mask;
    }
    ix->slots[i] = p;
}

static bool om_wide_ix_has(const void *p)
{
    const om_wide_index_s *ix = &om_wide_ix;
    unsigned i = om_wide_hash(p) & ix->mask;
    while (ix->slots[i]) {
        if (ix->slots[i] == p)
            return true;
        i = (i + 1) & ix->mask;
    }
    return false;
}

// One walk of what the set is made of, handing each pointer to the visitor;
// false as soon as the visitor refuses one.
typedef bool (*om_wide_visit_fn)(const void *p);

static bool om_wide_ix_walk(om_wide_visit_fn visit)
{
    for (int s = 0; s < CUT_SLOTS; s++) {
        const kagscn_s *g = world_scene[s];
        if (!g || !g->instances)
            continue;
        const kainstance_s *first = g->instances, *end = first + SDL_max(g->numinstances, 0);
        const kaspecial_s *lists[2] = {g->specials, g->exspecials};
        const int32_t counts[2] = {g->specials ? g->numspecials : 0, g->exspecials ? g->numexspecials : 0};
        for (int l = 0; l < 2; l++)
            for (int32_t i = 0; i < counts[l]; i++) {
                const kainstance_s *p = lists[l][i].instance;
                if (p >= first && p < end && !visit((const char *)p + 1))
                    return false;
            }
    }
    if (CurTerr)
        for (int i = 0; i < TER_PLATS; i++)
            if (CurTerr->platdata[i].curmtx && !visit(CurTerr->platdata[i].curmtx))
                return false;
    return true;
}

static size_t om_wide_ix_seen;

static bool om_wide_ix_same(const void *p)
{
    om_wide_index_s *ix = &om_wide_ix;
    return om_wide_ix_seen < ix->nmet && ix->met[om_wide_ix_seen++] == p;
}

static bool om_wide_ix_count(const void *)
{
    om_wide_ix_seen++;
    return true;
}

static bool om_wide_ix_keep(const void *p)
{
    om_wide_index_s *ix = &om_wide_ix;
    ix->met[ix->nmet++] = p;
    om_wide_ix_put(p);
    return true;
}

static void om_wide_ix_build(void)
{
    om_wide_index_s *ix = &om_wide_ix;
    om_wide_ix_seen = 0;
    om_wide_ix_walk(om_wide_ix_count);
    size_t names = om_wide_ix_seen;
    if (names > ix->capmet) {
        const void **met = (const void **)SDL_realloc(ix->met, names * sizeof *met);
        if (!met)
            return;
        ix->met = met;
        ix->capmet = names;
    }
    // At most half full, so that a miss ends soon.
    unsigned size = 64;
    while (size < 2 * names)
        size *= 2;
    if (size - 1 != ix->mask || !ix->slots) {
        const void **slots = (const void **)SDL_calloc(size, sizeof *slots);
        if (!slots)
            return;
        SDL_free(ix->slots);
        ix->slots = slots;
        ix->mask = size - 1;
    } else {
        memset(ix->slots, 0, size * sizeof *ix->slots);
    }
    ix->nmet = 0;
    om_wide_ix_walk(om_wide_ix_keep);
    memcpy(ix->scenes, world_scene, sizeof ix->scenes);
    ix->terrain = CurTerr;
    ix->built = true;
}

static void om_wide_ix_check(void)
{
    om_wide_index_s *ix = &om_wide_ix;
    if (ix->built && ix->terrain == CurTerr && memcmp(ix->scenes, world_scene, sizeof ix->scenes) == 0) {
        if (ix->frame == om_wide_frames)
            return;
        ix->frame = om_wide_frames;
        om_wide_ix_seen = 0;
        if (om_wide_ix_walk(om_wide_ix_same) && om_wide_ix_seen == ix->nmet)
            return;
    }
    ix->frame = om_wide_frames;
    ix->built = false;
    om_wide_ix_build();
}

// The same answer without the set, for when it could not be made.
static int om_wide_walked(const kainstance_s *inst)
{
    if (CurTerr)
        for (int i = 0; i < TER_PLATS; i++)
            if (CurTerr->platdata[i].curmtx == &inst->anim->mtx)
                return 0;
    for (int s = 0; s < CUT_SLOTS; s++) {
        const kagscn_s *g = world_scene[s];
        if (!g || !g->instances || inst < g->instances || inst >= g->instances + g->numinstances)
            continue;
        for (int32_t i = 0; g->specials && i < g->numspecials; i++)
            if (g->specials[i].instance == inst)
                return 0;
        for (int32_t i = 0; g->exspecials && i < g->numexspecials; i++)
            if (g->exspecials[i].instance == inst)
                return 0;
    }
    return 1;
}

int om_wide_kept(kainstance_s *inst)
{
    om_wide_ix_check();
    if (!om_wide_ix.built)
        return om_wide_walked(inst);
    // A moving platform keeps its own update; so does an instance its own
    // scene names in a special list.
    if (om_wide_ix_has(&inst->anim->mtx) || om_wide_ix_has((const char *)inst + 1))
        return 0;
    return 1;
}
