// Raw-image materials: mip counts, attribute groups, short files and sizes
// held to the work buffer.
#include "gamelib/glutils.h"

#include <string.h>

#include <string>

#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "port/host/om_stubs.h"
#include "port/render/front/om_ps2tx.h"
#include "port/render/om_tex.h"
#include "tests/port/assets/console_image.h"

namespace {

// Each test writes small files into the host's file store, has a loader make a material from one,
// then reads back the material's attribute bits, its texture slot or the host's copy of the
// texels. The base set-up runs first, and materials and textures are initialised afresh for every
// test.
class GlUtilsTest : public console_image::LoaderTest {
protected:
    void SetUp() override
    {
        console_image::LoaderTest::SetUp();
        om_stub_set_continue(true);
        KaMtlInit();
        KaTexInit();
    }
    // A tid counts from 1, so tid 1 reads tinfo[0]; a material without a texture must not be
    // passed, as a tid of 0 or -1 would index before the table.
    const katexslot_s &slot(const kamtl_s *m) { return tinfo[m->tid - 1]; }
};

TEST_F(GlUtilsTest, MaterialsTakeTheirAttributesAndSizesFitTheBuffer)
{
    // 16384 bytes fill a 64 x 64 image of four-byte pixels exactly, but are far short of the
    // 262144 that a 256 x 256 one takes, so the later call with this file also covers a short
    // read.
    kafile_host0::file("full.raw", std::string(64 * 64 * 4, '\x77'));
    kamtl_s *full = CreateAlphaBlendTexture64("full.raw", 0, 1, 100);
    ASSERT_GT(full->tid, 0);
    EXPECT_EQ(slot(full).spec.mmcnt, 0);

    // Six bytes end halfway through the second pixel; the loader must still produce a texture.
    kafile_host0::file("short.raw", std::string("\x10\x20\x30\x40\x01\x02", 6));
    kamtl_s *m = CreateAlphaBlendTexture64("short.raw", 1, 2, 100);
    ASSERT_GT(m->tid, 0);
    uint64_t a = kamtl_attrib(m);
    EXPECT_EQ(a & 0xF, 2u);
    // Bit 13 (0x2000) plus the value 1 in bits 14-15 (0x4000) gives 0x6000.
    EXPECT_EQ(a & 0xF000, 0x6000u);
    EXPECT_NE(a & (1ull << 34), 0u);
    EXPECT_EQ(m->priority, 100);
    EXPECT_EQ(m->alpha, 0.999f);

    kamtl_s *big = CreateAlphaBlendTexture256_32("full.raw", 0, 1, 256, 3);
    EXPECT_EQ(slot(big).spec.mmcnt, 1);
    EXPECT_EQ(kamtl_attrib(big) & 0xF000, 0xE000u) << "bit 13 and b = 3 in bits 14-15";

    // A free size past the work buffer gets no texture.
    kamtl_s *huge = CreateAlphaBlendTexturewh_32("full.raw", 0, 1, 256, 0, 512, 512);
    EXPECT_EQ(huge->tid, -1);
    kamtl_s *fits = CreateAlphaBlendTexturewh_32("full.raw", 0, 1, 256, 0, 32, 16);
    EXPECT_GT(fits->tid, 0);
    EXPECT_EQ(slot(fits).spec.width, 32);
}

// Every loader turns each file pixel's four bytes round into the engine's
// texel order: the file's 10 20 30 40 is the texel 40 30 20 10, which the
// host texture holds as red 10, green 20, blue 30 and alpha 40 / 2.
TEST_F(GlUtilsTest, EachPixelsBytesAreReversedIntoTheTexel)
{
    std::string pixels("\x10\x20\x30\x40\x01\x02\x03\x04", 8);
    kafile_host0::file("two.raw", pixels);
    struct row_s {
        // Lambdas without captures convert to plain function pointers, so loaders with different
        // parameters fit one table.
        const char *what;
        kamtl_s *(*make)(void);
    } rows[] = {
        {"256 x 256", [] { return CreateAlphaBlendTexture256_32("two.raw", 0, 1, 256, 0); }},
        {"64 x 64", [] { return CreateAlphaBlendTexture64("two.raw", 0, 1, 100); }},
        {"free size", [] { return CreateAlphaBlendTexturewh_32("two.raw", 0, 1, 256, 0, 8, 8); }},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        kamtl_s *m = r.make();
        ASSERT_GT(m->tid, 0);
        const om_tex *t = om_rndr_texture(m->tid);
        ASSERT_TRUE(t && t->level_count >= 1);
        // Alpha is halved, 0x40 to 0x20 and 0x04 to 0x02; the last four bytes are a third texel,
        // past the file's end, which must read as zero.
        const uint8_t want[12] = {0x10, 0x20, 0x30, 0x20, 0x01, 0x02, 0x03, 0x02, 0, 0, 0, 0};
        EXPECT_EQ(memcmp(t->levels[0].pixels, want, sizeof want), 0)
            << std::hex << (int)t->levels[0].pixels[0] << " " << (int)t->levels[0].pixels[1] << " "
            << (int)t->levels[0].pixels[2] << " " << (int)t->levels[0].pixels[3];
    }
}

// A BMP file (here 2 x 1 pixels of 32 bits) makes a subtractive material with
// its texture; a missing file a material without one.
TEST_F(GlUtilsTest, ASubtractiveMaterialTakesItsTextureFromABitmap)
{
    // The 54 bytes are the 14-byte file header and the 40-byte info header, followed by two
    // four-byte pixels.
    std::string bmp(54 + 8, '\0');
    // Stores the low n bytes of v, lowest first: 0x11223344 at 54 becomes 44 33 22 11.
    auto le = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++)
            bmp[at + (size_t)i] = (char)(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    le(2, (uint32_t)bmp.size(), 4);
    le(10, 54, 4);
    le(14, 40, 4);
    le(18, 2, 4);
    le(22, 1, 4);
    le(26, 1, 2);
    le(28, 32, 2);
    le(54, 0x11223344u, 4);
    le(58, 0x55667788u, 4);
    kafile_host0::file("sub.bmp", bmp);
    kamtl_s *m = CreateSubtractiveTexture("sub.bmp");
    ASSERT_GT(m->tid, 0);
    EXPECT_EQ(slot(m).spec.width, 2);
    EXPECT_EQ(slot(m).spec.height, 1);
    uint64_t a = kamtl_attrib(m);
    EXPECT_EQ(a & 0xF, 3u) << "subtractive";
    EXPECT_EQ(a & 0xF000, 0x6000u) << "bits 13 and 14, not 12 and 15";
    EXPECT_EQ(a & (1ull << 34), kamtl_attrib(KaMtlCreate(1)) & (1ull << 34)) << "bit 34 keeps its default";
    EXPECT_EQ(m->alpha, 0.999f);
    EXPECT_EQ(m->diffuse[0], 1.0f);

    kamtl_s *none = CreateSubtractiveTexture("absent.bmp");
    ASSERT_NE(none, nullptr);
    // A fresh material supplies the expected tid, so the check holds whatever value means no
    // texture.
    EXPECT_EQ(none->tid, KaMtlCreate(1)->tid);
    // The blend mode is set even when the bitmap can't be loaded.
    EXPECT_EQ(kamtl_attrib(none) & 0xF, 3u);
}

} // namespace
