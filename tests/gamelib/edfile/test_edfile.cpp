// The level-object file reader over the engine file layer: values across
// block boundaries, the eager refill, one open file at a time, the media
// select, what a read past a short file gives, and the write half that
// the editors' save functions would use.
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

// Typed writes go out little-endian in whole blocks as the buffer fills, the
// last part block on close; a value may straddle two blocks.
TEST_F(EdFileTest, WritesGoOutInBlocksAndTheRestOnClose)
{
    EdFileSetMedia(EDFILE_MEDIA_ENGINE);
    ASSERT_EQ(EdFileOpen("out.bin", EDFILE_WRITE), 1);
    EXPECT_EQ(edfile_write_flag, 1);
    std::string lead = counting(EDFILE_BLOCK - 2);
    EdFileWrite(lead.data(), (int)lead.size());
    EdFileWrite(nullptr, 0); // nothing
    EXPECT_EQ(kafile_host0::read("out.bin"), "") << "nothing is written before a block is full";
    EdFileWriteFloat(-1234.5625f); // straddles the block's end
    EXPECT_EQ(edfile_buffer_pointer, 2);
    EXPECT_EQ(kafile_host0::read("out.bin").size(), (size_t)EDFILE_BLOCK) << "the full block went out";
    EdFileWriteShort(-3);
    EdFileWriteChar(0x1FE); // the low byte
    EdFileWriteInt(-2);
    EdFileWriteUnsignedInt(0xA1B2C3D4u);
    EXPECT_EQ(EdFileClose(), 1);
    EXPECT_EQ(edfile_handle, -1);

    std::string want = lead;
    const float f = -1234.5625f;
    want.append((const char *)&f, 4);
    want.append("\xFD\xFF\xFE\xFE\xFF\xFF\xFF\xD4\xC3\xB2\xA1", 11);
    EXPECT_EQ(kafile_host0::read("out.bin"), want);

    // And it reads back through the reader.
    ASSERT_TRUE(open("out.bin"));
    std::string skip(lead.size(), '\0');
    EdFileRead(&skip[0], (int)skip.size());
    EXPECT_EQ(skip, lead);
    EXPECT_EQ(EdFileReadFloat(), f);
    EXPECT_EQ((int16_t)EdFileReadShort(), -3);
    EXPECT_EQ(EdFileReadChar(), 0xFE);
    EXPECT_EQ(EdFileReadInt(), -2);
    EXPECT_EQ(EdFileReadUnsignedInt(), 0xA1B2C3D4u);
}

// A write file keeps what is buffered while the media is gone: the close
// fails and the file stays open until the media is back; a flush writes the
// buffered part at once.
TEST_F(EdFileTest, AWriteFileClosesOnlyWithItsMedia)
{
    EdFileSetMedia(EDFILE_MEDIA_ENGINE);
    ASSERT_EQ(EdFileOpen("held.bin", EDFILE_WRITE), 1);
    EdFileWriteInt(0x04030201);
    EdFileFlushBuffer();
    EXPECT_EQ(edfile_buffer_pointer, 0);
    EXPECT_EQ(kafile_host0::read("held.bin"), std::string("\x01\x02\x03\x04", 4));
    EdFileFlushBuffer(); // nothing buffered: nothing written
    EdFileWriteChar(5);
    EdFileSetMedia(0);
    EXPECT_EQ(EdFileClose(), 0);
    EXPECT_NE(edfile_handle, -1) << "still open";
    EXPECT_EQ(edfile_buffer_pointer, 1) << "the byte is kept";
    EdFileSetMedia(EDFILE_MEDIA_ENGINE);
    EXPECT_EQ(EdFileClose(), 1);
    EXPECT_EQ(kafile_host0::read("held.bin"), std::string("\x01\x02\x03\x04\x05", 5));
}

} // namespace
