// Bitmap materials: a material and its texture from a BMP file written by
// PIL, into caller memory or the heap, and their tear-down; a missing file
// gives neither, a damaged one stops the game with an error naming it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/main.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "kacore/kamem.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/kaps2/ps2txtr/slots_fixture.h"

namespace {

// Reads the whole file in binary mode into a string. Streaming the buffer leaves the state of `in`
// alone, so the expectation fails when the file could not be opened, while a zero-length file
// passes and gives an empty string.
std::string fixture(const std::string &name)
{
    std::ifstream in(std::string(OM_TEST_BITMAPS) + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return s.str();
}

class BitmapMaterial : public slots::Slots {
protected:
    void SetUp() override
    {
        Slots::SetUp();
        kafile_host0::setup("test_bitmap");
        KaErrorLogInit();
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        curr_dat = nullptr;
        KaFileInitEx(0, 0);
        KaMtlInit();
        // Each fixture is served under fx/ with its own name; fx/none.bmp is left out on purpose,
        // for the missing-file case.
        for (const char *f : {"rgb.bmp", "pal.bmp", "badbits.bmp", "cut.bmp", "empty.bmp"})
            kafile_host0::file(std::string("fx/") + f, fixture(f));
    }
};

// Keeps attribute bits 0-5, 8-11 and 14-18, so a difference in bits 6, 7, 12, 13 or from 19 up
// does not fail the comparison.
uint64_t in_mask(const kamtl_s *m) { return kamtl_attrib(m) & 0x7cf3f; }

TEST_F(BitmapMaterial, BitmapsBecomeATexturedMaterial)
{
    struct case_s {
        const char *file;
        int width, height;
    };
    for (const case_s &c : {case_s{"fx/rgb.bmp", 8, 4}, case_s{"fx/pal.bmp", 4, 4}}) {
        kamtl_s *mtl = nullptr;
        katex_s *tex = nullptr;
        TextureCreate(c.file, &mtl, &tex);
        ASSERT_TRUE(mtl) << c.file;
        ASSERT_TRUE(tex) << c.file;
        EXPECT_EQ(tex->width, c.width) << c.file;
        EXPECT_EQ(tex->height, c.height) << c.file;
        EXPECT_NE(mtl->tid, 0) << c.file;
        EXPECT_EQ(KaTexWidth(mtl->tid), c.width) << c.file;
        EXPECT_EQ(in_mask(mtl), 0x6c510u) << c.file;
        // Taken before the destroy, since the descriptor holding it goes too; afterwards both
        // pointers serve only as addresses to look up and are not dereferenced.
        void *pixels = tex->bits;
        TextureDestroy(mtl, tex);
        EXPECT_FALSE(om_kamem_live(pixels)) << c.file;
        EXPECT_FALSE(om_kamem_live(tex)) << c.file;
    }
}

TEST_F(BitmapMaterial, AMissingFileGivesNeitherAndDestroyingNothingIsHarmless)
{
    // Starting from a non-null value proves that the call itself writes the nulls.
    kamtl_s *mtl = (kamtl_s *)1;
    katex_s *tex = (katex_s *)1;
    TextureCreate("fx/none.bmp", &mtl, &tex);
    EXPECT_EQ(mtl, nullptr);
    EXPECT_EQ(tex, nullptr);
    mtl = (kamtl_s *)1;
    tex = (katex_s *)1;
    TextureCreateEx("fx/none.bmp", &mtl, &tex, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(mtl, nullptr);
    EXPECT_EQ(tex, nullptr);
    TextureDestroy(nullptr, nullptr);
}

// A file that is there but is no bitmap, or only part of one, is never handed
// on as a material without its texture.
TEST_F(BitmapMaterial, ADamagedBitmapStopsTheGameNamingTheFile)
{
    for (const char *f : {"fx/badbits.bmp", "fx/cut.bmp", "fx/empty.bmp"}) {
        // The outputs can stay unset because the call is expected to end in the fatal error, whose
        // text is returned here; for the second file it must contain <fx/cut.bmp>.
        std::string err = fatal_catch::of([&] {
            kamtl_s *mtl;
            katex_s *tex;
            TextureCreate(f, &mtl, &tex);
        });
        EXPECT_NE(err.find(std::string("<") + f + ">"), std::string::npos) << f << ": " << err;
    }
}

TEST_F(BitmapMaterial, TheDescriptorCanGoToTheCallersBuffer)
{
    alignas(16) static unsigned char room[4096];
    void *buffer = room, *end = room + sizeof room;
    kamtl_s *mtl = nullptr;
    katex_s *tex = (katex_s *)1;
    // The non-null buffer pair selects caller memory; the two nulls before it are the same as in
    // the missing-file call.
    TextureCreateEx("fx/rgb.bmp", &mtl, &tex, nullptr, nullptr, &buffer, &end);
    ASSERT_TRUE(mtl);
    EXPECT_EQ(tex, nullptr) << "the descriptor lives in the caller's buffer";
    EXPECT_EQ(buffer, (void *)room) << "the caller's pointer is not advanced";
    EXPECT_EQ(KaTexWidth(mtl->tid), 8);
    // As the pointer did not move, the descriptor is read from the very start of the room.
    const katex_s *d = (const katex_s *)room;
    EXPECT_EQ(d->width, 8);
    EXPECT_EQ(d->height, 4);
    // No texture is passed, because the descriptor sits in the static array and is not a heap
    // block to release.
    TextureDestroy(mtl, nullptr);
}

} // namespace
