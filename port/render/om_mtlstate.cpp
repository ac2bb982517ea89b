// port/render/om_mtlstate: see om_mtlstate.h.
#include "port/render/om_mtlstate.h"

#include <string.h>

#include "port/data/om_image.h"

// The GS ALPHA register byte per alpha mode: selectors A, B, C, D two bits
// each from the low bits, (A - B) x C + D. Modes 7 and up were never used by
// the game's materials and blend as mode 1.
const uint8_t om_mtl_alpha[16] = {0x44, 0x44, 0x48, 0x42, 0x49, 0x46, 0x89, 0x44,
                                  0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
// By filtering mode: 0 point, 1 bilinear, 2 mipmapped, 3 as point.
const uint8_t om_mtl_mmag[4] = {0, 1, 1, 0};
const uint8_t om_mtl_mmin[4] = {0, 1, 5, 0};
// By the two clamp bits of an axis.
const uint8_t om_mtl_wrap[4] = {0, 1, 0, 0};

void om_mtl_state(om_mtl_state_s *out, uint32_t a, uint32_t b, uint16_t k, uint8_t l, uint8_t m)
{
    uint32_t amode = a & 15, filter = (a >> 4) & 3;
    out->blend = amode != 0;
    out->alpha = om_mtl_alpha[amode];
    out->ztest = (a >> 15) & 1 ? OM_MTL_ZTEST_ALWAYS : OM_MTL_ZTEST_LEQUAL;
    out->zmask = (a >> 14) & 1;
    out->atest = out->blend;
    out->atest_mode = (a >> 20) & 7;
    out->atest_ref = (a >> 23) & 0xFF;
    out->afail = b & 3;
    out->mmag = om_mtl_mmag[filter];
    out->mmin = om_mtl_mmin[filter];
    out->max_level = filter == 2 && m != 0 ? (uint8_t)(m - 1) : 0;
    out->mm_l = l & 3;
    out->mm_k = k;
    out->clamp_s = om_mtl_wrap[(a >> 8) & 3];
    out->clamp_t = om_mtl_wrap[(a >> 10) & 3];
}

struct kamtl_s *om_rndr_state(struct kamtl_s *mtl)
{
    return mtl;
}

// The packages that materials name, for runs without a data image (tests,
// tools): same names, no console address. With an image, its own package
// records, which are the values that stand for the packages.
static const om_vu_prog_s om_mtl_own_packages[] = {
    {"vu_load_tri_mpg", 0, 0},  {"vu_load_tric_mpg", 0, 0},  {"vu_load_tricu_mpg", 0, 0},
    {"vu_load_trica_mpg", 0, 0}, {"vu_load_xformuv_mpg", 0, 0}, {"vu_load_water_mpg", 0, 0},
    {"vu_load_wateruv_mpg", 0, 0}, {"vu_load_glass_mpg", 0, 0},
};

const struct om_vu_prog_s *om_mtl_package(const char *name)
{
    const om_image_tables_s *t = om_image.tables;
    for (uint32_t i = 0; t && i < t->nprogs; i++)
        if (strcmp(t->progs[i].name, name) == 0)
            return &t->progs[i];
    for (const om_vu_prog_s &p : om_mtl_own_packages)
        if (strcmp(p.name, name) == 0)
            return &p;
    return nullptr;
}
