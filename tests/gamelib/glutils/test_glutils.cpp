// Raw-image materials: mip counts, attribute groups, short files and sizes
// held to the work buffer.
#include "gamelib/glutils.h"

#include <string.h>

#include <string>

#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "port/host/om_stubs.h"
#include "tests/port/assets/console_image.h"

namespace {

class GlUtilsTest : public console_image::LoaderTest {
protected:
    void SetUp() override
    {
        console_image::LoaderTest::SetUp();
        om_stub_set_continue(true);
        KaMtlInit();
        KaTexInit();
    }
    const katexslot_s &slot(const kamtl_s *m) { return tinfo[m->tid - 1]; }
};

TEST_F(GlUtilsTest, MaterialsTakeTheirAttributesAndSizesFitTheBuffer)
{
    kafile_host0::file("full.raw", std::string(64 * 64 * 4, '\x77'));
    kamtl_s *full = CreateAlphaBlendTexture64("full.raw", 0, 1, 100);
    ASSERT_GT(full->tid, 0);
    EXPECT_EQ(slot(full).spec.mmcnt, 0);

    kafile_host0::file("short.raw", std::string("\x10\x20\x30\x40\x01\x02", 6));
    kamtl_s *m = CreateAlphaBlendTexture64("short.raw", 1, 2, 100);
    ASSERT_GT(m->tid, 0);
    uint64_t a = kamtl_attrib(m);
    EXPECT_EQ(a & 0xF, 2u);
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

} // namespace
