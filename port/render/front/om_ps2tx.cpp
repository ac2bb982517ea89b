// port/render/front/om_ps2tx: see om_ps2tx.h.
#include "port/render/front/om_ps2tx.h"
#include "port/render/om_mtlstate.h"

#include "ka3d/katex.h"
#include "kaps2/ps2video.h"
#include "port/host/om_log.h"
#include "port/render/om_gpu.h"

#include <string.h>

// Keeps decoded host textures in a table parallel to the engine's slot records in tinfo, and
// describes render targets to the renderer. Texture ids count from 1 and indexes from 0, so an id
// is range-checked and then lowered by one before a table is read. Functions here change a slot at
// once but leave the GPU work to queued jobs.
om_tex *om_ps2tx[OM_PS2TX_SLOTS];
om_ps2tx_unsupported_s om_ps2tx_unsupported;

static const char *const om_ps2tx_unsupported_text[4] = {
    "the Z buffer as a texture",
    "a palette render target (types 8-10)",
    "a Z render target (types 17-19)",
    "a decoded texture's new CLUT",
};

void om_ps2tx_warn(int bit)
{
    // The range test comes first because bit is both a shift count and an index into the four
    // texts.
    if (bit < 0 || bit > 3 || (om_ps2tx_unsupported.reported & (1u << bit)))
        return;
    om_ps2tx_unsupported.reported |= 1u << bit;
    SDL_LogWarn(OM_LOG_GFX, "%s is not drawn", om_ps2tx_unsupported_text[bit]);
}

int om_ps2tx_slot(const struct kaps2tex_s *ps2tex)
{
    if (!tinfo || !ps2tex)
        return -1;
    // The addresses are compared as integers since the record may lie outside tinfo. A slot's
    // record sits a whole number of slot sizes past slot 0's, so slot 3 gives 3 * size / size = 3,
    // and a remainder means no slot.
    uintptr_t base = (uintptr_t)&tinfo[0].ps2tex, at = (uintptr_t)ps2tex;
    if (at < base || (at - base) % sizeof(struct katexslot_s))
        return -1;
    uintptr_t slot = (at - base) / sizeof(struct katexslot_s);
    if (slot >= OM_PS2TX_SLOTS || slot >= (uintptr_t)tex_allocmax)
        return -1;
    return (int)slot;
}

void om_ps2tx_set(struct kaps2tex_s *ps2tex, om_tex *tex)
{
    int slot = om_ps2tx_slot(ps2tex);
    if (slot < 0) {
        if (tex) {
            om_tex_free(tex);
            SDL_free(tex);
        }
        return;
    }
    om_tex *old = om_ps2tx[slot];
    // Setting the same texture again must stop here, or a free job would be queued for the record
    // the slot still holds.
    if (old == tex)
        return;
    if (old)
        om_gpu_queue(OM_JOB_FREE_TEX, old);
    om_ps2tx[slot] = tex;
    if (tex)
        om_gpu_queue(OM_JOB_UPLOAD_TEX, tex);
}

om_tex *om_rndr_texture(int id)
{
    if (id < 1 || id > OM_PS2TX_SLOTS)
        return nullptr;
    return om_ps2tx[id - 1];
}

void om_rndr_texture_free(int id)
{
    if (id < 1 || id > OM_PS2TX_SLOTS || !om_ps2tx[id - 1])
        return;
    om_gpu_queue(OM_JOB_FREE_TEX, om_ps2tx[id - 1]);
    om_ps2tx[id - 1] = nullptr;
}

uint32_t om_ps2tx_pow2(int v)
{
    // The helper returns an exponent: 640 gives 10, hence 1024.
    return 1u << Ps2TxValToPowerOfTwo(v);
}

om_ps2tx_surf_s *om_ps2tx_surf(om_ps2tx_surf_s *out, int code)
{
    // Cleared first so that each early return below hands back "no surface".
    memset(out, 0, sizeof *out);
    if (code == OM_PS2TX_SCREEN || code == OM_PS2TX_BACK) {
        out->id = code;
        out->width = (uint16_t)om_ps2tx_pow2(PS2_REZ_W);
        out->height = (uint16_t)om_ps2tx_pow2(PS2_REZ_H);
        out->alpha = 1;
        return out;
    }
    if (code == OM_PS2TX_ZBUF) {
        om_ps2tx_warn(OM_PS2TX_WARN_ZBUF);
        return out;
    }
    if (code < 1 || code > OM_PS2TX_SLOTS || !tinfo || code > tex_allocmax)
        return out;
    const struct katexslot_s *s = &tinfo[code - 1];
    uint32_t type = s->spec.type;
    if (!(s->flags & KATEX_INUSE) || type < KAPS2_TYPE_RT_FIRST || type > KAPS2_TYPE_RT_LAST)
        return out;
    // Palette types up to 10 and Z types from 17 are turned away, which leaves 11 to 16 to be
    // described.
    if (type <= 10) {
        om_ps2tx_warn(OM_PS2TX_WARN_PALRT);
        return out;
    }
    if (type >= 17) {
        om_ps2tx_warn(OM_PS2TX_WARN_ZRT);
        return out;
    }
    const struct kaps2tex_s *p = &s->ps2tex;
    // The first nonzero address wins, with gs_botfree as the last resort.
    out->id = p->gsaddr ? (int32_t)p->gsaddr : p->surfaddr ? (int32_t)p->surfaddr : gs_botfree;
    out->width = (uint16_t)(1u << (p->log2w & 31));
    out->height = (uint16_t)(1u << (p->log2h & 31));
    out->alpha = p->alpha;
    return out;
}

int om_ps2tx_frame_width(int old_width, int new_width)
{
    for (int i = 0; tinfo && i < tex_allocmax; i++) {
        struct katexslot_s *s = &tinfo[i];
        uint32_t type = s->spec.type;
        if (!(s->flags & KATEX_INUSE) || type < KAPS2_TYPE_RT_FIRST || type > KAPS2_TYPE_RT_LAST)
            continue;
        // Only targets exactly as large as the old frame follow it; the shape is then derived
        // again from the changed spec.
        if (s->spec.width != old_width || s->spec.height != PS2_REZ_H)
            continue;
        s->spec.width = new_width;
        om_ps2tx_rt_shape(&s->spec, &s->ps2tex);
    }
    return old_width;
}

bool om_ps2tx_surface_make(const om_ps2tx_surf_s *surf)
{
    return om_ps2tx_surf_maker && surf && om_ps2tx_surf_maker(surf);
}

// The mip levels decoded for a slot's texture, 0 for none; the material code
// sizes its level-of-detail state by it.
uint8_t om_mtl_tex_levels(int tid)
{
    if (tid < 1 || tid > OM_PS2TX_SLOTS || !tinfo || tid > tex_allocmax)
        return 0;
    const struct katexslot_s *s = &tinfo[tid - 1];
    return (s->flags & KATEX_INUSE) ? s->ps2tex.levels : 0;
}
