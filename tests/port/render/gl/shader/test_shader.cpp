// The program choosers: no GL needed.
#include <gtest/gtest.h>

#include <string.h>

#include "port/render/gl/om_shader.h"

namespace {

// The whole name has to match: the tricu name with a trailing underscore already falls back to
// TRIC, as do the empty name and null. The fx2 package shares TRICU with tricu.
TEST(VuProgram, TrianglePackagesNameTheirProgramsAndAnythingElseDrawsWithTric)
{
    struct Row {
        const char *name;
        int program;
    } rows[] = {
        {"vu_load_tricu_mpg", OM_VU_TRICU},     {"vu_load_trica_mpg", OM_VU_TRICA},
        {"vu_load_tricdv_mpg", OM_VU_TRICDV},   {"vu_load_xformuv_mpg", OM_VU_TRIXUV},
        {"vu_load_fx2_mpg", OM_VU_TRICU},       {"vu_load_water_mpg", OM_VU_WATER},
        {"vu_load_wateruv_mpg", OM_VU_WATERUV}, {"vu_load_glass_mpg", OM_VU_TRIGLASS},
        {"vu_load_tri_mpg", OM_VU_TRIC},        {"vu_load_tricu_mpg_", OM_VU_TRIC},
        {"", OM_VU_TRIC},                       {nullptr, OM_VU_TRIC},
    };
    for (const Row &r : rows)
        EXPECT_EQ(om_vu_program(r.name), r.program) << (r.name ? r.name : "(none)");
}

// A package name maps differently here than in om_vu_program, and there is no fallback: tricu
// gives TRICU for plain triangles but NONE for skins, and null gives NONE rather than TRIC.
TEST(VuProgram, SkinPackagesOtherThanTheThreeAreNotDrawn)
{
    struct Row {
        const char *name;
        int program;
    } rows[] = {
        {"vu_load_tri_mpg", OM_VU_SKIN},      {"vu_load_glass_mpg", OM_VU_SKNGLASS},
        {"vu_load_xformuv_mpg", OM_VU_SKINXUV}, {"vu_load_tricu_mpg", OM_VU_NONE},
        {"vu_load_water_mpg", OM_VU_NONE},    {nullptr, OM_VU_NONE},
    };
    for (const Row &r : rows)
        EXPECT_EQ(om_vu_skin_program(r.name), r.program) << (r.name ? r.name : "(none)");
    EXPECT_EQ(OM_VU_NONE, 17);
}

TEST(VuProgram, TheFastParticlePathTakesOnlyBilinearPowerOfTwoTexturesWithoutMipmaps)
{
    om_gltex pow2 = {};
    pow2.tex = 1;
    pow2.pow2 = 1;
    om_gltex wide48 = pow2; // a 48-pixel-wide texture
    wide48.pow2 = 0;
    struct Row {
        uint8_t option;
        uint8_t mmag, mmin;
        const om_gltex *tex;
        int program;
    } rows[] = {
        {0, 1, 1, &pow2, OM_VU_PTL},           // retail, linear both ways
        {0, 0, 1, &pow2, OM_VU_PTL_GENERAL},   // retail, nearest magnification
        {0, 1, 0, &pow2, OM_VU_PTL_GENERAL},
        {2, 0, 0, &pow2, OM_VU_PTL},           // the option forces bilinear
        {2, 0, 5, &pow2, OM_VU_PTL_GENERAL},   // mipmapped
        {2, 0, 2, &pow2, OM_VU_PTL_GENERAL},
        {1, 1, 1, &pow2, OM_VU_PTL_GENERAL},   // the option forces nearest
        {0, 1, 1, &wide48, OM_VU_PTL_GENERAL},
        {2, 1, 1, &wide48, OM_VU_PTL_GENERAL},
        {2, 1, 1, nullptr, OM_VU_PTL_GENERAL},
    };
    // The filter option is not an argument of the chooser; om_vu_filter keeps it, so it must be
    // set before the call. With option 0 the material's mmag and mmin decide, and both have to be
    // 1 for the fast path.
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        om_glstate_s s;
        memset(&s, 0, sizeof s);
        s.mmag = rows[i].mmag;
        s.mmin = rows[i].mmin;
        om_vu_filter(rows[i].option);
        EXPECT_EQ(om_vu_particle_program(rows[i].tex, &s), rows[i].program) << i;
    }
    // The option outlives this test, so it goes back to 0, the setting that leaves the material's
    // filters in charge.
    om_vu_filter(0);
}

} // namespace
