/*
 * Checks how the console's blend, alpha-fail and depth-test settings are turned into GL state, by
 * arithmetic and table comparison with no GL calls. For blending, one small model computes the GS
 * formula and another computes what GL makes of the mapped factors; the two must agree over the
 * sample inputs for each ALPHA byte that maps. The pass and depth tests start from an
 * om_glstate_s, filled by a helper or read from a 16-byte block. Refusals are recognised by SDL's
 * error text, so the exact wording is part of what is checked.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <set>
#include <string>

#include <GL/glcorearb.h>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/gl/om_glstate.h"

namespace {

// What GL's blend stage makes of a source and destination colour channel
// (alpha normalised to 0..1) with the mapped equation and factors.
double gl_factor(uint8_t f, double as, double ad, double cd)
{
    switch (f) {
    case OM_MTL_ONE: return 1;
    case OM_MTL_SRC_ALPHA: return as;
    case OM_MTL_ONE_MINUS_SRC_ALPHA: return 1 - as;
    case OM_MTL_DST_COLOR: return cd;
    case OM_MTL_DST_ALPHA: return ad;
    case OM_MTL_ONE_MINUS_DST_ALPHA: return 1 - ad;
    // Zero falls through to here, as would a number that no case names.
    default: return 0;
    }
}

double gl_blend(const om_mtl_blend_s &b, double cs, double as, double cd, double ad)
{
    // With ascolour set, the source's alpha takes the place of its colour before the factor is
    // applied. That makes 0x49, Cd * As + Cd, expressible: the source term is As * Cd and the
    // destination term is Cd.
    double src = (b.ascolour ? as : cs) * gl_factor(b.src, as, ad, cd);
    double dst = cd * gl_factor(b.dst, as, ad, cd);
    switch (b.equation) {
    case OM_MTL_SUBTRACT: return src - dst;
    case OM_MTL_REVERSE_SUBTRACT: return dst - src;
    default: return src + dst;
    }
}

// The GS formula (A - B) x C + D with alpha normalised to 0..1.
double gs_blend(uint8_t alpha, double cs, double as, double cd, double ad)
{
    // The third entry is the constant zero that A, B and D can select. A selector of 3 would index
    // past the array, so callers must filter out reserved bytes first.
    double abd[3] = {cs, cd, 0};
    // For 0x44 the selectors are A = 0, B = 1, C = 0 and D = 1, giving (Cs - Cd) * As + Cd,
    // ordinary alpha blending. Neither model clamps its result, so they can be compared directly.
    double c = ((alpha >> 4) & 3) == 1 ? ad : as;
    return (abd[alpha & 3] - abd[(alpha >> 2) & 3]) * c + abd[(alpha >> 6) & 3];
}

// Every byte that maps must give the GS result for a spread of inputs; every
// byte that does not must be one GL cannot express, with the right text.
TEST(MtlBlend, EveryMappedByteComputesTheGsFormulaAndEveryOtherFailsWithItsText)
{
    // These need a factor of one plus alpha, which GL lacks. Byte 0x41 is (Cd - Cs) * As + Cd, or
    // Cd * (1 + As) - Cs * As; 0x04 needs the same on the source side.
    const std::set<int> unexpressible = {0x04, 0x08, 0x14, 0x18, 0x34, 0x38, 0x41, 0x51, 0x59, 0x71, 0x79};
    const double samples[] = {0.0, 0.2, 0.5, 0.75, 1.0};
    int mapped = 0;
    for (int byte = 0; byte < 256; byte++) {
        int a = byte & 3, b = (byte >> 2) & 3, c = (byte >> 4) & 3, d = (byte >> 6) & 3;
        // A, B and D have three valid selectors each, and so does C, whose invalid one is 2 and
        // not 3.
        bool reserved = a == 3 || b == 3 || d == 3 || c == 2;
        om_mtl_blend_s r;
        // The fill is 238 in each byte, outside the ranges checked below, so a field the mapping
        // forgets to write shows up.
        memset(&r, 0xEE, sizeof r);
        // Clearing the error stops a message left by an earlier byte from passing for this one's.
        SDL_ClearError();
        bool ok = om_mtl_blend((uint8_t)byte, &r);
        char want[64];
        if (reserved) {
            snprintf(want, sizeof want, "mtl: ALPHA 0x%02x", byte);
            EXPECT_FALSE(ok) << byte;
            EXPECT_STREQ(SDL_GetError(), want) << byte;
            continue;
        }
        if (unexpressible.count(byte)) {
            snprintf(want, sizeof want, "mtl: ALPHA 0x%02x has no GL blend", byte);
            EXPECT_FALSE(ok) << byte;
            EXPECT_STREQ(SDL_GetError(), want) << byte;
            continue;
        }
        ASSERT_TRUE(ok) << byte << ": " << SDL_GetError();
        mapped++;
        EXPECT_LE(r.equation, 2);
        EXPECT_LE(r.src, 7);
        EXPECT_LE(r.dst, 7);
        EXPECT_EQ(r.ascolour, byte == 0x49 ? 1 : 0) << byte;
        // Five values for each of four inputs make 625 combinations per byte, with 0 and 1 among
        // them so that vanishing and full factors are both covered.
        for (double cs : samples)
            for (double as : samples)
                for (double cd : samples)
                    for (double ad : samples)
                        ASSERT_NEAR(gl_blend(r, cs, as, cd, ad), gs_blend((uint8_t)byte, cs, as, cd, ad), 1e-12)
                            << "ALPHA 0x" << std::hex << byte << " cs " << cs << " as " << as << " cd " << cd
                            << " ad " << ad;
    }
    // Three choices for each of A, B, C and D give 81 bytes that are not reserved; the 11 listed
    // ones have no GL form, which leaves 70.
    EXPECT_EQ(mapped, 27 * 3 - 11);
}

TEST(MtlBlend, TheMaterialsOwnBytesMapToTheirGlBlends)
{
    struct Row {
        uint8_t byte, equation, src, dst, ascolour;
    } rows[] = {
        {0x44, OM_MTL_ADD, OM_MTL_SRC_ALPHA, OM_MTL_ONE_MINUS_SRC_ALPHA, 0},
        {0x48, OM_MTL_ADD, OM_MTL_SRC_ALPHA, OM_MTL_ONE, 0},
        {0x42, OM_MTL_REVERSE_SUBTRACT, OM_MTL_SRC_ALPHA, OM_MTL_ONE, 0},
        {0x49, OM_MTL_ADD, OM_MTL_DST_COLOR, OM_MTL_ONE, 1},
        {0x46, OM_MTL_ADD, OM_MTL_ZERO, OM_MTL_ONE_MINUS_SRC_ALPHA, 0},
        {0x89, OM_MTL_ADD, OM_MTL_ZERO, OM_MTL_SRC_ALPHA, 0},
        {0x00, OM_MTL_ADD, OM_MTL_ONE, OM_MTL_ZERO, 0}, // the source replaces the destination
    };
    // Several factor choices can compute the same colour, so this test fixes the exact ones. Byte
    // 0x46 is (0 - Cd) * As + Cd = Cd * (1 - As), hence a zero source and a destination factor of
    // one minus source alpha.
    for (const Row &row : rows) {
        om_mtl_blend_s r;
        ASSERT_TRUE(om_mtl_blend(row.byte, &r)) << (int)row.byte;
        EXPECT_EQ(r.equation, row.equation) << (int)row.byte;
        EXPECT_EQ(r.src, row.src) << (int)row.byte;
        EXPECT_EQ(r.dst, row.dst) << (int)row.byte;
        EXPECT_EQ(r.ascolour, row.ascolour) << (int)row.byte;
    }
    EXPECT_EQ(om_mtl_factor_gl[OM_MTL_ONE_MINUS_SRC_ALPHA], (uint32_t)GL_ONE_MINUS_SRC_ALPHA);
    // Index 7 is the last entry of the factor table, matching the upper limit checked on src and
    // dst.
    EXPECT_EQ(om_mtl_factor_gl[7], (uint32_t)GL_ZERO);
    EXPECT_EQ(om_mtl_equation_gl[OM_MTL_REVERSE_SUBTRACT], (uint32_t)GL_FUNC_REVERSE_SUBTRACT);
}

TEST(MtlBlend, AFailureLeavesTheResultAlone)
{
    om_mtl_blend_s r = {7, 7, 7, 7};
    // Both kinds of failure are tried on the same result: 0xA0 has the reserved C selector 2, and
    // 0x41 is valid on the console but has no GL blend.
    EXPECT_FALSE(om_mtl_blend(0xA0, &r));
    EXPECT_STREQ(SDL_GetError(), "mtl: ALPHA 0xa0");
    EXPECT_FALSE(om_mtl_blend(0x41, &r));
    EXPECT_EQ(r.equation, 7);
    EXPECT_EQ(r.src, 7);
}

om_glstate_s block(uint8_t atest, uint8_t method, uint8_t fail, uint8_t zmask)
{
    om_glstate_s s;
    memset(&s, 0, sizeof s);
    s.blend = atest;
    s.alpha = 0x44;
    s.ztest = 2;
    s.atest = atest;
    s.amethod = method;
    s.aref = 0x40;
    s.afail = fail;
    s.zmask = zmask;
    return s;
}

TEST(MtlPasses, TheAlphaFailModeDecidesTheSecondPassAndTheDepthMaskHoldsInBoth)
{
    struct Row {
        uint8_t atest, method, fail, zmask;
        int count;
        // The four numbers of a pass say whether its alpha test is inverted, then whether it
        // writes colour, alpha and depth. The second pass picks up the fragments the first one
        // rejected and writes just what the fail mode allows.
        om_mtl_pass p0, p1;
    } rows[] = {
        {0, 5, 1, 0, 1, {0, 1, 1, 1}, {}},           // test off
        {1, 5, 0, 0, 1, {0, 1, 1, 1}, {}},           // KEEP drops failing fragments
        {1, 1, 1, 0, 1, {0, 1, 1, 1}, {}},           // ALWAYS never fails
        {1, 5, 1, 0, 2, {0, 1, 1, 1}, {1, 1, 1, 0}}, // FB_ONLY: no depth in pass 1
        {1, 5, 2, 0, 2, {0, 1, 1, 1}, {1, 0, 0, 1}}, // ZB_ONLY
        {1, 5, 3, 0, 2, {0, 1, 1, 1}, {1, 1, 0, 0}}, // RGB_ONLY
        {1, 5, 2, 1, 2, {0, 1, 1, 0}, {1, 0, 0, 0}}, // masked depth: neither pass writes it
        {1, 0, 0, 0, 1, {0, 1, 1, 1}, {}},           // NEVER with KEEP: one pass that draws nothing
        {1, 0, 3, 0, 2, {0, 1, 1, 1}, {1, 1, 0, 0}}, // NEVER otherwise: the inverted pass draws all
        {0, 0, 0, 1, 1, {0, 1, 1, 0}, {}},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const Row &row = rows[i];
        om_glstate_s s = block(row.atest, row.method, row.fail, row.zmask);
        om_mtl_pass p[2];
        // The filler makes a field that om_mtl_passes leaves unset differ in the byte comparison
        // below.
        memset(p, 0xEE, sizeof p);
        ASSERT_EQ(om_mtl_passes(&s, p), row.count) << i;
        EXPECT_EQ(0, memcmp(&p[0], &row.p0, sizeof p[0])) << i;
        // With a count of 1 the second pass has no defined content, so it is not looked at.
        if (row.count == 2) {
            EXPECT_EQ(0, memcmp(&p[1], &row.p1, sizeof p[1])) << i;
        }
    }
}

TEST(MtlState, TheBlockIsReadAtTheConsoleOffsetsAndItsDepthTestRunsReversed)
{
    // ALPHA is at byte 1, the alpha method and reference at 5 and 6, and the two clamp modes at 14
    // and 15. Bytes 12 and 13, F0 FF in little-endian order, form 0xFFF0, which is -16 as a signed
    // 16-bit value.
    const uint8_t bytes[16] = {1, 0x48, 3, 1, 1, 6, 0x7F, 2, 1, 5, 4, 2, 0xF0, 0xFF, 1, 0};
    om_glstate_s s;
    om_glstate_read(&s, bytes);
    EXPECT_EQ(s.alpha, 0x48);
    EXPECT_EQ(s.amethod, 6);
    EXPECT_EQ(s.aref, 0x7F);
    EXPECT_EQ(s.mmin, 5);
    EXPECT_EQ(s.maxlevel, 4);
    EXPECT_EQ((int16_t)s.k, -16);
    EXPECT_EQ(s.clamp_s, 1);
    EXPECT_EQ(s.clamp_t, 0);
    // The console's tests 2 and 3 pass for greater-or-equal and greater depth. Depth runs the
    // other way here, so they become less-or-equal and less, while the first two don't depend on
    // direction.
    const uint32_t want[4] = {GL_NEVER, GL_ALWAYS, GL_LEQUAL, GL_LESS};
    for (uint8_t t = 0; t < 4; t++) {
        s.ztest = t;
        EXPECT_EQ(om_mtl_depth_func(&s), want[t]) << (int)t;
    }
}

} // namespace
