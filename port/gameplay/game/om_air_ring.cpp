// The landing ring: a soft ring drawn on the ground below the player in the
// air, fading in as he rises. Its texture is made procedurally; the material
// is made on first use and forgotten whenever the engine releases its
// materials, so that the next drawing makes it again.
#include <math.h>
#include <string.h>

#include "game/creature.h"
#include "game/game.h"
#include "game/main.h"
#include "game/move.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "kamath/kamtx.h"
#include "port/gameplay/game/om_air.h"
#include "port/gameplay/game/om_live.h"
#include "port/render/front/om_rndr.h"
#include "port/render/om_key.h"

// Draws a textured quad under the airborne player, as long as the ground below is one he may land
// on. om_air_indicator_draw asks om_air_indicator_at for the ground height and the opacity, takes
// the cached material from ring_material and sends a four-corner strip tilted to the ground's
// slope. The texel buffer is filled once and outlives the material, so after a release only the
// engine's texture and material are created again.
kamtl_s *om_air_indicator_mtl;

namespace {

constexpr float NO_HEIGHT = 2000000.0f;
enum { SIZE = 128, LDATA_NO_RING = 0x1000 };

uint8_t om_air_indicator_abgr[SIZE * SIZE * 4];
bool om_air_indicator_made;

float clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }
uint8_t byte_of(float x) { return (uint8_t)lroundf(x * 255.0f); }

bool ring_level(void)
{
    if (Level == 26 || Level == 29 || Level == 36 || (Level == 30 && level_part_2))
        return false;
    // A level number outside the table has no flags to read and counts as a level with the ring.
    return !(Level >= 0 && Level < LDATA_ROWS && (LData[Level].flags & LDATA_NO_RING));
}

} // namespace

const uint8_t *om_air_indicator_texture(void)
{
    if (om_air_indicator_made)
        return om_air_indicator_abgr;
    for (int j = 0; j < SIZE; j++)
        for (int i = 0; i < SIZE; i++) {
            const float a = ((float)i + 0.5f) / 64.0f - 1.0f, b = ((float)j + 0.5f) / 64.0f - 1.0f;
            const float r = sqrtf(a * a + b * b);
            // Both steps are smoothed with (3 - 2s)s². Grey climbs from black to white between
            // radius 0.8 and 0.86, and alpha drops to nothing between 0.92 and 0.98, so the quad's
            // corners stay invisible while the middle is opaque black.
            const float s1 = clamp01((r - 0.92f) / 0.06f), s2 = clamp01((r - 0.8f) / 0.06f);
            const uint8_t alpha = byte_of(1.0f - (3.0f - 2.0f * s1) * s1 * s1);
            const uint8_t grey = byte_of((3.0f - 2.0f * s2) * s2 * s2);
            uint8_t *t = &om_air_indicator_abgr[(j * SIZE + i) * 4];
            t[0] = alpha;
            t[1] = t[2] = t[3] = grey;
        }
    om_air_indicator_made = true;
    return om_air_indicator_abgr;
}

// The outputs are written only when the result is true.
bool om_air_indicator_at(const creature_s *c, float *ground, float *opacity)
{
    if (!c || !om_profile_live.air_indicator)
        return false;
    const obj_s *b = &c->obj;
    if (b->ground || b->shape || b->dead || !DRAWCREATURESHADOWS || !ring_level())
        return false;
    if (!om_tarko_on_foot(c) && !om_pemi_on_foot(c))
        return false;
    if (c->nocontrol || (TerSurface[b->surface & (TERSURFACE_TYPES - 1)].flags & TERSURFACE_DEADLY))
        return false;
    if (b->shadow == NO_HEIGHT || b->shadow >= NO_HEIGHT || (!plr_terrain_ok && !b->contact))
        return false;
    // Measured from the scaled objbot, not from his origin. At h = 0.3 the opacity is (0.3 - 0.1)
    // / 0.4 = 0.5.
    const float h = b->pos.y + b->objbot * b->scale - b->shadow;
    if (h <= 0.1f)
        return false;
    *ground = b->shadow;
    *opacity = h >= 0.5f ? 1.0f : (h - 0.1f) / 0.4f;
    return true;
}

static kamtl_s *ring_material(void)
{
    if (om_air_indicator_mtl)
        return om_air_indicator_mtl;
    katex_s desc = {3, SIZE, SIZE, 1, (void *)om_air_indicator_texture(), nullptr};
    const int tid = KaTexCreate(&desc);
    kamtl_s *m = KaMtlCreate(1);
    if (!m)
        return nullptr;
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    const uint32_t alpha_bits = 0x3F7FBE77; // 0.999
    memcpy(&m->alpha, &alpha_bits, sizeof m->alpha);
    // Bits 0 to 5 and 12 to 15 are cleared first, so that none of their defaults mix with the new
    // values.
    kamtl_set_attrib(m, (kamtl_attrib(m) & ~0xF03Full) | 0x6011ull);
    m->priority = 101;
    m->tid = tid;
    KaMtlUpdate(m);
    om_air_indicator_mtl = m;
    return m;
}

void om_air_indicator_draw(creature_s *c)
{
    float ground = 0.0f, opacity = 0.0f;
    if (!om_air_indicator_at(c, &ground, &opacity))
        return;
    kamtl_s *mtl = ring_material();
    if (!mtl)
        return;
    const obj_s *b = &c->obj;
    kamtx_s m;
    const kavec_s scale = {0.3f, 1.0f, 0.3f};
    KaMtxSetScale(&m, &scale);
    KaMtxRotateZ(&m, b->surface_zrot);
    KaMtxRotateX(&m, b->surface_xrot);
    // The position goes in after the rotations, which would otherwise turn it too. The small lift
    // keeps the quad from coinciding with the ground.
    m.m[12] = b->pos.x;
    m.m[13] = ground + 0.035f;
    m.m[14] = b->pos.z;
    // Even at full opacity the vertex alpha is 70 of 255; at half it is 35.
    const uint32_t alpha = (uint32_t)lroundf(70.0f * opacity);
    const uint32_t colour = 108u | (104u << 8) | (96u << 16) | (alpha << 24);
    static const float corners[4][4] = {{-1.0f, -1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 1.0f, 0.0f},
                                        {-1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    om_evtx_s v[4];
    memset(v, 0, sizeof v);
    for (int k = 0; k < 4; k++) {
        v[k].pos = kavec_s{corners[k][0], 0.0f, corners[k][1]};
        v[k].w = 1.0f;
        v[k].s = v[k].u = corners[k][2];
        v[k].t = v[k].v = corners[k][3];
        v[k].colour = colour;
    }
    // The variable's address serves as the key because it stays the same when the material is
    // remade.
    om_interp_key(&om_air_indicator_mtl);
    KaRndrStreamTriStrip3dClip(v, 4, &m, &mtl->rs);
    om_interp_key(nullptr);
}

// Frees nothing: it drops a pointer that ring_material would otherwise go on handing out.
void om_air_indicator_release(void)
{
    om_air_indicator_mtl = nullptr;
}
