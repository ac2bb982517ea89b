// The scene reader on hand-made KA20 images: the block walk, the texture,
// material and object tables and the texts of their refusals.
#include <gtest/gtest.h>

#include <string>

#include "port/render/om_gsc.h"
#include "port/host/sdl3/om_sdl3.h"

namespace {

// Appends the low byte first, so 0x01020304 goes in as 04 03 02 01 whatever the byte order of the
// host.
void put32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s.push_back((char)(v >> (8 * i)));
}

// The 16-byte header is the magic, a zero word, version 6 at offset 8 and another zero word, so
// the first block starts at 0x10.
std::string image(const std::string &blocks)
{
    std::string s = "KA20";
    put32(s, 0);
    put32(s, 6);
    put32(s, 0);
    return s + blocks;
}

// The stored size counts the 8 bytes of id and size as well as the payload. A nonzero `size` is
// written as it stands, so a test can store a negative size or one too small for the header.
std::string block(const char *id, const std::string &payload, int32_t size = 0)
{
    std::string s(id, 4);
    put32(s, (uint32_t)(size ? size : (int32_t)(8 + payload.size())));
    return s + payload;
}

// One material record whose depth-sorted bit is as given.
std::string materials(uint32_t count, uint32_t records, bool depth_sorted = false)
{
    // `count` is what the table claims and `records` what it holds: 3 and 2 make a table that ends
    // before its count is reached.
    std::string s;
    put32(s, count);
    put32(s, 0);
    for (uint32_t i = 0; i < records; i++) {
        std::string r(OM_GSC_MATERIAL_SIZE, '\0');
        // 8 is bit 3 of this byte, which is bit 32 + 3 = 35 of the attribute the reader tests.
        if (depth_sorted)
            r[OM_GSC_MATERIAL_ATTR_HI] = 8;
        s += r;
    }
    return s;
}

// One object of one record of the given type with one chain of `chain` bytes.
std::string objects(uint32_t type, uint32_t chain)
{
    // Type 0 has the longer entry with a skip word; the other types share the shorter layout, so a
    // type 2 record differs from a face-on one in its type word alone.
    std::string s;
    put32(s, 1); // groups
    put32(s, 0); // no blend
    put32(s, 1); // records
    s += std::string(12, '\0');
    put32(s, type);
    put32(s, 1); // entries
    s += std::string(type == 0 ? 24 : 8, '\0');
    if (type == 0) {
        s += std::string(4, '\0');
        put32(s, 0); // skip word
        put32(s, 0); // material
    } else {
        put32(s, 0); // material
        s += std::string(8, '\0');
    }
    put32(s, chain);
    s += std::string(chain, '\0');
    s += std::string(32, '\0');
    return s;
}

struct opened_s {
    bool ok;
    std::string error;
    om_gsc_reader r;
};

opened_s open(const std::string &bytes)
{
    opened_s o;
    o.ok = om_gsc_open(&o.r, bytes.data(), bytes.size());
    // The text is copied at once because a later SDL error may replace what SDL_GetError points
    // to. After a successful open the test has to close the reader.
    o.error = o.ok ? "" : SDL_GetError();
    return o;
}

TEST(Gsc, BlockWalk)
{
    opened_s a = open(image(""));
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.r.block_count, 0u);
    EXPECT_FALSE(a.r.truncated);
    EXPECT_EQ(a.r.object_count, 0u);
    om_gsc_close(&a.r);

    opened_s b = open(image(block("NTBL", std::string(16, 'x'), -24)));
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_EQ(b.r.block_count, 1u);
    // The payload starts after 16 bytes of file header and 8 of block header, and its size leaves
    // the block header out: 24 - 8 = 16.
    EXPECT_EQ(b.r.blocks[0].offset, 24u);
    EXPECT_EQ(b.r.blocks[0].size, 16u) << "a stored -24 is a 24-byte block";
    om_gsc_close(&b.r);

    // SPEC claims 100 bytes but the image ends after its 8-byte header. A cut end is no refusal:
    // the walk keeps NTBL, drops SPEC and sets the flag.
    std::string cut = block("NTBL", "") + "SPEC";
    put32(cut, 100);
    opened_s c = open(image(cut));
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(c.r.truncated);
    EXPECT_EQ(c.r.block_count, 1u);
    om_gsc_close(&c.r);
}

TEST(Gsc, Refusals)
{
    struct case_s {
        std::string bytes;
        const char *error;
    };
    // The version case passes its length because the literal has zero bytes inside. A 24-byte
    // chain is refused for type 0 only; the type 1 case fails on its material instead, since
    // without an MS00 block even index 0 is out of range.
    const case_s cases[] = {
        {"KA2", "gsc: not an KA20 scene"},
        {"KB20" + std::string(12, '\0'), "gsc: not an KA20 scene"},
        {std::string("KA20\0\0\0\0\5\0\0\0\0\0\0\0", 16), "gsc: scene version 5"},
        {image(block("NTBL", "", 4)), "gsc: block at 0x10 of 4 bytes"},
        {image(block("MS00", materials(3, 2))), "gsc: block MS00 of 936 bytes has 3 records"},
        {image(block("MS00", materials(1, 1)) + block("OBJ0", objects(0, 24))), "gsc: OBJ0 object 0 has a geom of 24 bytes"},
        {image(block("OBJ0", objects(1, 24))), "gsc: OBJ0 geom of material 0 of 0"},
        {image(block("MS00", materials(1, 1)) + block("OBJ0", objects(2, 16))),
         "gsc: OBJ0 object 0 has a sub-object of type 2"},
    };
    for (const case_s &c : cases) {
        opened_s o = open(c.bytes);
        EXPECT_FALSE(o.ok) << c.error;
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.r.blocks, nullptr) << "no tables left behind";
        EXPECT_EQ(o.r.block_count, 0u);
    }
}

TEST(Gsc, TablesFromTheLastBlocks)
{
    // This table claims five textures and holds none, so a count of 1 below can only come from the
    // second TST0.
    std::string bad_textures;
    put32(bad_textures, 5);
    put32(bad_textures, 0);
    std::string textures;
    put32(textures, 1);
    put32(textures, 0);
    put32(textures, 4); // size
    put32(textures, 0); // skip word 0: 8 bytes
    textures += std::string(8, '\0') + "TEXL";
    // The two OBJ0 blocks differ in type and chain size, so a batch of 32 bytes that is not
    // face-on proves which one was read.
    std::string bytes = image(block("TST0", bad_textures) + block("TST0", textures) + block("MS00", materials(1, 1, true)) +
                              block("OBJ0", objects(1, 24)) + block("OBJ0", objects(0, 32)));
    opened_s o = open(bytes);
    ASSERT_TRUE(o.ok) << o.error;
    ASSERT_EQ(o.r.texture_count, 1u) << "only the last TST0 is indexed";
    // The texture offset counts from the start of the whole image, not from its block, and points
    // past the skipped 8 bytes.
    EXPECT_EQ(bytes.substr(o.r.textures[0].offset, o.r.textures[0].size), "TEXL");
    EXPECT_EQ(o.r.material_count, 1u);
    ASSERT_EQ(o.r.object_count, 1u);
    ASSERT_EQ(o.r.batch_count, 1u) << "the last OBJ0 is the object set";
    EXPECT_EQ(o.r.batches[0].size, 32u);
    EXPECT_EQ(o.r.batches[0].face_on, 0);
    EXPECT_EQ(o.r.batches[0].depth_sorted, 1) << "the material's bit 35";
    om_gsc_close(&o.r);

    opened_s f = open(image(block("MS00", materials(1, 1)) + block("OBJ0", objects(1, 24))));
    ASSERT_TRUE(f.ok) << "a face-on chain of 24 bytes is accepted: " << f.error;
    ASSERT_EQ(f.r.batch_count, 1u);
    EXPECT_EQ(f.r.batches[0].face_on, 1);
    // A depth-sorted or face-on batch is never decoded: the report succeeds.
    om_gsc_totals t = {};
    char *text = nullptr;
    size_t size = 0;
    // The stream sets `text` and `size` for good only when it is closed, so fclose comes before
    // the first look at them; the buffer is then the test's to free.
    FILE *out = open_memstream(&text, &size);
    EXPECT_TRUE(om_gsc_report(&f.r, "F.GSC", out, &t));
    fclose(out);
    EXPECT_EQ(std::string(text, size).substr(0, 15), "OBJ 0 batches=0");
    EXPECT_NE(std::string(text, size).find("GSC F.GSC chunks=2 unknown=0 truncated=0 objects=1 "), std::string::npos);
    free(text);
    EXPECT_EQ(t.files, 1u);
    EXPECT_EQ(t.failed, 0u);
    EXPECT_EQ(t.objects, 1u);
    om_gsc_close(&f.r);
}

} // namespace
