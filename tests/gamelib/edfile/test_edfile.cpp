// The level-object file reader over the engine file layer: values across
// block boundaries, the eager refill, one open file at a time, the media
// select, and what a read past a short file gives.
#include "gamelib/edfile.h"

#include <string.h>

#include <string>

#include "tests/port/assets/console_image.h"

namespace {

class EdFileTest : public console_image::LoaderTest {
protected:
    void TearDown() override
    {
        EdFileSetMedia(EDFILE_MEDIA_ENGINE);
        EdFileClose();
    }
    // A file of n bytes counting up (byte i = i mod 251), with a float at `at`.
    std::string counting(size_t n)
    {
        std::string b(n, '\0');
        for (size_t i = 0; i < n; i++)
            b[i] = (char)(i % 251);
        return b;
    }
    bool open(const std::string &name)
    {
        EdFileSetMedia(EDFILE_MEDIA_ENGINE);
        return EdFileOpen(name.c_str(), EDFILE_READ) == 1;
    }
};

TEST_F(EdFileTest, ValuesReadTheSameWhereverTheyLie)
{
    const float value = -1234.5625f;
    for (size_t at : {(size_t)0, (size_t)4094, (size_t)4095, (size_t)4092, (size_t)8190}) {
        SCOPED_TRACE(at);
        std::string b = counting(9000);
        memcpy(&b[at], &value, 4);
        const int16_t s = -3;
        memcpy(&b[at + 4], &s, 2);
        kafile_host0::file("vals.bin", b);
        ASSERT_TRUE(open("vals.bin"));
        std::string skip(at, '\0');
        EdFileRead(&skip[0], (int)at);
        EXPECT_EQ(EdFileReadFloat(), value);
        EXPECT_EQ((int16_t)EdFileReadShort(), -3) << "kept as a signed short by the callers";
        EXPECT_EQ(EdFileReadChar(), (int)(uint8_t)b[at + 6]);
        EXPECT_EQ(EdFileClose(), 1);
    }
}

TEST_F(EdFileTest, AWholeBlockRefillsAtOnce)
{
    std::string b = counting(6000);
    kafile_host0::file("blocks.bin", b);
    ASSERT_TRUE(open("blocks.bin"));
    std::string first(EDFILE_BLOCK, '\0');
    EdFileRead(&first[0], EDFILE_BLOCK);
    EXPECT_EQ(first, b.substr(0, EDFILE_BLOCK));
    EXPECT_EQ(edfile_buffer_pointer, 0);
    EXPECT_EQ(edfile_buffer[0], (uint8_t)b[EDFILE_BLOCK]) << "the next block is already in";
    EXPECT_EQ(EdFileReadChar(), (int)(uint8_t)b[EDFILE_BLOCK]);
}

TEST_F(EdFileTest, OneFileAtATimeAndTheMediaSelect)
{
    kafile_host0::file("a.bin", counting(100));
    kafile_host0::file("b.bin", std::string(100, 'x'));
    ASSERT_TRUE(open("a.bin"));
    EdFileReadInt();
    EXPECT_FALSE(open("b.bin")) << "a second open while one is open";
    EXPECT_EQ(EdFileReadChar(), 4) << "the open file keeps its position";
    EXPECT_EQ(EdFileClose(), 1);
    EXPECT_EQ(edfile_media, 0);
    EXPECT_EQ(EdFileOpen("b.bin", EDFILE_READ), 0) << "the close reset the media select";
    EXPECT_EQ(EdFileClose(), 0) << "nothing is open";
    EdFileSetMedia(EDFILE_MEDIA_ENGINE);
    EXPECT_EQ(EdFileOpen("b.bin", 7), 0) << "an unknown mode";
    EXPECT_EQ(EdFileOpen("missing.bin", EDFILE_READ), 0);
    EXPECT_EQ(edfile_handle, -1);
}

TEST_F(EdFileTest, PastTheEndOfAShortFileReadsZeros)
{
    kafile_host0::file("short.bin", std::string("\x01\x02\x03", 3));
    ASSERT_TRUE(open("short.bin"));
    EXPECT_EQ(EdFileReadShort(), 0x0201);
    EXPECT_EQ(EdFileReadChar(), 3);
    EXPECT_EQ(EdFileReadInt(), 0);
    EXPECT_EQ(EdFileReadFloat(), 0.0f);
}

// Without media a read only moves within the buffer: a read of more than a
// block wraps round it instead of waiting for a refill that never comes.
TEST_F(EdFileTest, WithoutMediaReadsStayInTheBuffer)
{
    EdFileSetMedia(0);
    EdFileResetBuffers();
    edfile_buffer[0] = 9;
    std::string out(EDFILE_BLOCK + 1, '\0');
    EdFileRead(&out[0], (int)out.size());
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[EDFILE_BLOCK], 9);
    EXPECT_EQ(edfile_buffer_pointer, 1);
}

} // namespace
