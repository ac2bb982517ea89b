// The state block built from attribute words: blend selector, depth and
// alpha tests, filters with their mip levels, clamping, and the package
// records that stand for microcode names.
#include "port/render/om_mtlstate.h"

#include <gtest/gtest.h>

#include <string.h>

#include "port/data/om_image.h"

namespace {

om_mtl_state_s build(uint32_t a, uint32_t b = 0, uint16_t k = 0, uint8_t l = 0, uint8_t m = 0)
{
    om_mtl_state_s s;
    memset(&s, 0xCC, sizeof s);
    om_mtl_state(&s, a, b, k, l, m);
    return s;
}

TEST(MtlState, AlphaModeGivesBlendingAndTheSelector)
{
    const struct {
        uint32_t mode;
        uint8_t blend, selector;
    } rows[] = {
        {0, 0, 0x44}, {1, 1, 0x44}, {2, 1, 0x48}, {3, 1, 0x42}, {4, 1, 0x49},
        {5, 1, 0x46}, {6, 1, 0x89}, {7, 1, 0x44}, {15, 1, 0x44},
    };
    for (const auto &r : rows) {
        om_mtl_state_s s = build(r.mode);
        EXPECT_EQ(s.blend, r.blend) << r.mode;
        EXPECT_EQ(s.atest, r.blend) << r.mode;
        EXPECT_EQ(s.alpha, r.selector) << r.mode;
    }
}

TEST(MtlState, DepthAndAlphaTestFields)
{
    EXPECT_EQ(build(1u << 15).ztest, OM_MTL_ZTEST_ALWAYS);
    EXPECT_EQ(build(0).ztest, OM_MTL_ZTEST_LEQUAL);
    EXPECT_EQ(build(1u << 14).zmask, 1);
    EXPECT_EQ(build(1u << 15).zmask, 0);
    om_mtl_state_s s = build(5u << 20 | 0xFEu << 23, 0xFFFFFFFE);
    EXPECT_EQ(s.atest_mode, 5);
    EXPECT_EQ(s.atest_ref, 0xFE);
    EXPECT_EQ(s.afail, 2); // only the second word's low two bits
    EXPECT_EQ(build(0x3FD00010, 0x13).afail, 3);
}

TEST(MtlState, FiltersAndTheHighestLevel)
{
    const struct {
        uint32_t filter;
        uint8_t levels, mag, min, max;
    } rows[] = {
        {0, 5, 0, 0, 0}, {1, 5, 1, 1, 0}, {2, 5, 1, 5, 4}, {2, 0, 1, 5, 0}, {2, 1, 1, 5, 0}, {3, 5, 0, 0, 0},
    };
    for (const auto &r : rows) {
        om_mtl_state_s s = build(r.filter << 4, 0, 0, 0, r.levels);
        EXPECT_EQ(s.mmag, r.mag) << r.filter;
        EXPECT_EQ(s.mmin, r.min) << r.filter;
        EXPECT_EQ(s.max_level, r.max) << r.filter << " " << (int)r.levels;
    }
    om_mtl_state_s s = build(0, 0, 0xFFA6, 7);
    EXPECT_EQ(s.mm_k, 0xFFA6);
    EXPECT_EQ(s.mm_l, 3);
}

TEST(MtlState, ClampBitsPerAxis)
{
    const uint8_t expect[4] = {0, 1, 0, 0};
    for (uint32_t v = 0; v < 4; v++) {
        EXPECT_EQ(build(v << 8).clamp_s, expect[v]);
        EXPECT_EQ(build(v << 8).clamp_t, 0);
        EXPECT_EQ(build(v << 10).clamp_t, expect[v]);
        EXPECT_EQ(build(v << 10).clamp_s, 0);
    }
}

TEST(MtlState, PackagesByName)
{
    const om_vu_prog_s *p = om_mtl_package("vu_load_tricu_mpg");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "vu_load_tricu_mpg");
    EXPECT_EQ(om_mtl_package("vu_load_tricu_mpg"), p); // one record per name
    EXPECT_EQ(om_mtl_package("no_such_mpg"), nullptr);

    // With a data image in use, a package it holds is the image's own record
    // (the token its conversions put where the console held the package's
    // address), not the program's; a name the image lacks is still known.
    static const om_vu_prog_s progs[] = {{"vu_load_tricu_mpg", 0x281600, 0x100}, {nullptr, 0, 0}};
    om_image_tables_s tables = {};
    tables.progs = progs;
    tables.nprogs = 1;
    const om_image_tables_s *saved = om_image.tables;
    om_image.tables = &tables;
    EXPECT_EQ(om_mtl_package("vu_load_tricu_mpg"), &progs[0]);
    const om_vu_prog_s *own = om_mtl_package("vu_load_tri_mpg");
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->name, "vu_load_tri_mpg");
    om_image.tables = saved;
    EXPECT_EQ(om_mtl_package("vu_load_tricu_mpg"), p) << "no image: the program's record again";
}

} // namespace
