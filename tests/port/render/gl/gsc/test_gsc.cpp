// The scene reader on hand-made KA20 images: the block walk, the texture,
// material and object tables and the texts of their refusals; the report's
// lines and digests over decoded geometry and textures.
#include <gtest/gtest.h>

#include <string>

#include "tests/port/render/tex/tex_record.h"
#include "tests/port/render/vif/vif_fixture.h"
#include "port/data/om_sha256.h"
#include "port/render/gl/om_gsc.h"
#include "port/render/om_tex.h"
#include "port/host/sdl3/om_sdl3.h"

namespace {

// Writing byte by byte, lowest first, gives little-endian words whatever the host's byte order.
void put32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s.push_back((char)(v >> (8 * i)));
}

std::string image(const std::string &blocks)
{
    // The header is 16 bytes with the version, 6, at offset 8, so the first block starts at 0x10,
    // the offset named in the refusal texts.
    std::string s = "KA20";
    put32(s, 0);
    put32(s, 6);
    put32(s, 0);
    return s + blocks;
}

std::string block(const char *id, const std::string &payload, int32_t size = 0)
{
    // The stored size counts the 8-byte block header as well as the payload. A non-zero size
    // argument replaces it, which lets a test store a negative or too small value.
    std::string s(id, 4);
    put32(s, (uint32_t)(size ? size : (int32_t)(8 + payload.size())));
    return s + payload;
}

// One material record whose depth-sorted bit is as given.
std::string materials(uint32_t count, uint32_t records, bool depth_sorted = false)
{
    std::string s;
    put32(s, count);
    put32(s, 0);
    for (uint32_t i = 0; i < records; i++) {
        std::string r(OM_GSC_MATERIAL_SIZE, '\0');
        if (depth_sorted)
            r[OM_GSC_MATERIAL_ATTR_HI] = 8;
        s += r;
    }
    return s;
}

// One object of one record of the given type with one chain of `chain` bytes
// (zeros, or the given bytes).
std::string objects(uint32_t type, uint32_t chain, const std::vector<uint8_t> &bytes = {})
{
    std::string s;
    put32(s, 1); // groups
    put32(s, 0); // no blend
    put32(s, 1); // records
    s += std::string(12, '\0');
    put32(s, type);
    put32(s, 1); // entries
    // The two layouts part here. A type 0 record has 36 bytes between its entry count and the
    // chain size, with the material last; the other types have 20, with the material in the
    // middle.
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
    // When bytes are given, their length must equal chain, since chain is the size stored in front
    // of them.
    s += bytes.empty() ? std::string(chain, '\0') : std::string(bytes.begin(), bytes.end());
    s += std::string(32, '\0');
    return s;
}

// The error is kept beside the reader because SDL's text can be replaced by a later call.
struct opened_s {
    bool ok;
    std::string error;
    om_gsc_reader r;
};

// The reader goes on pointing into bytes, so a caller that reads scene data later must keep the
// string alive. Passing a temporary is enough when just counts, offsets and sizes are looked at.
opened_s open(const std::string &bytes)
{
    opened_s o;
    o.ok = om_gsc_open(&o.r, bytes.data(), bytes.size());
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
    // The offset is that of the payload: 16 bytes of file header plus 8 of block header. The size
    // likewise leaves out the block header, 24 - 8 = 16.
    EXPECT_EQ(b.r.blocks[0].offset, 24u);
    EXPECT_EQ(b.r.blocks[0].size, 16u) << "a stored -24 is a 24-byte block";
    om_gsc_close(&b.r);

    // The second block claims 100 bytes but the image ends after its header. The walk stops there
    // and keeps the block before it, and the open still succeeds with the truncated mark set.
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
    // The cases go from the outside in: magic, version, block size, record count, then the
    // objects. The version case passes an explicit length because its literal contains zero bytes.
    // The MS00 case holds two 460-byte records, so 16 + 920 = 936 bytes can't contain the three it
    // announces.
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
        // A refused open owns nothing, which is why this loop has no call to om_gsc_close.
        EXPECT_EQ(o.r.blocks, nullptr) << "no tables left behind";
        EXPECT_EQ(o.r.block_count, 0u);
    }
}

TEST(Gsc, TablesFromTheLastBlocks)
{
    std::string bad_textures;
    // This block announces five textures and holds none, so the open could not succeed with one
    // texture if it were indexed.
    put32(bad_textures, 5);
    put32(bad_textures, 0);
    std::string textures;
    put32(textures, 1);
    put32(textures, 0);
    put32(textures, 4); // size
    put32(textures, 0); // skip word 0: 8 bytes
    textures += std::string(8, '\0') + "TEXL";
    std::string bytes = image(block("TST0", bad_textures) + block("TST0", textures) + block("MS00", materials(1, 1, true)) +
                              block("OBJ0", objects(1, 24)) + block("OBJ0", objects(0, 32)));
    opened_s o = open(bytes);
    ASSERT_TRUE(o.ok) << o.error;
    ASSERT_EQ(o.r.texture_count, 1u) << "only the last TST0 is indexed";
    // Table offsets count from the start of the image, not from the block, so they index the
    // file's bytes directly.
    EXPECT_EQ(bytes.substr(o.r.textures[0].offset, o.r.textures[0].size), "TEXL");
    EXPECT_EQ(o.r.material_count, 1u);
    ASSERT_EQ(o.r.object_count, 1u);
    ASSERT_EQ(o.r.batch_count, 1u) << "the last OBJ0 is the object set";
    EXPECT_EQ(o.r.batches[0].size, 32u);
    EXPECT_EQ(o.r.batches[0].face_on, 0);
    EXPECT_EQ(o.r.batches[0].depth_sorted, 1) << "the material's bit 35";
    om_gsc_close(&o.r);

    // The image is kept in a named string because om_gsc_report reads from it below.
    std::string face_on = image(block("MS00", materials(1, 1)) + block("OBJ0", objects(1, 24)));
    opened_s f = open(face_on);
    ASSERT_TRUE(f.ok) << "a face-on chain of 24 bytes is accepted: " << f.error;
    ASSERT_EQ(f.r.batch_count, 1u);
    EXPECT_EQ(f.r.batches[0].face_on, 1);
    // A depth-sorted or face-on batch is never decoded: the report succeeds.
    om_gsc_totals t = {};
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    EXPECT_TRUE(om_gsc_report(&f.r, "F.GSC", out, &t));
    // The stream sets text and size when it is flushed or closed, so it must be closed before
    // either is read; the buffer is then ours to free.
    fclose(out);
    EXPECT_EQ(std::string(text, size).substr(0, 15), "OBJ 0 batches=0");
    EXPECT_NE(std::string(text, size).find("GSC F.GSC chunks=2 unknown=0 truncated=0 objects=1 "), std::string::npos);
    free(text);
    EXPECT_EQ(t.files, 1u);
    EXPECT_EQ(t.failed, 0u);
    EXPECT_EQ(t.objects, 1u);
    om_gsc_close(&f.r);
}

std::string hex_digest(const std::string &bytes)
{
    uint8_t d[OM_SHA256_DIGEST];
    char h[OM_SHA256_HEX];
    om_sha256(bytes.data(), bytes.size(), d);
    om_sha256_hex(d, h);
    return h;
}

void put_float(std::string &s, float f)
{
    put32(s, vif::bits(f));
}

std::string report(om_gsc_reader *r, const char *name, om_gsc_totals *t, bool *ok)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    *ok = om_gsc_report(r, name, out, t);
    // Closing first makes text and size valid. The lines are copied into a string so that the
    // buffer can be freed here.
    fclose(out);
    std::string s(text, size);
    free(text);
    return s;
}

TEST(GscReport, LinesAndDigestsOfDecodedGeometryAndTextures)
{
    // One strip of three vertices: positions (i, i & 1, i / 2), texcoords
    // (16i, -32i), colours (i, 2i, 3i, 128).
    vif::Stream strip;
    strip.batch({{0, 0, 0, 1}, {1, 1, 0.5f, 1}, {2, 0, 1, 1}});
    std::vector<uint8_t> chain = strip.geom();
    // The expected bytes are built by hand, independently of the decoder: 24 per vertex, made of
    // three position floats, two texcoord floats and four colour bytes.
    std::string vertices, indices;
    for (int i = 0; i < 3; i++) {
        put_float(vertices, (float)i);
        put_float(vertices, (float)(i & 1));
        put_float(vertices, 0.5f * (float)i);
        // Texcoords are signed 16-bit numbers in which 4096 stands for 1. For the third vertex, 32
        // becomes 0.0078125 and -64 becomes -0.015625.
        put_float(vertices, (float)(int16_t)(16 * i) / 4096.0f);
        put_float(vertices, (float)(int16_t)(-32 * i) / 4096.0f);
        vertices += std::string{(char)i, (char)(2 * i), (char)(3 * i), (char)128};
    }
    // A strip of three vertices makes one triangle, so the index list is just 0, 1, 2.
    put32(indices, 0), put32(indices, 1), put32(indices, 2);

    // One 2 by 2 texture stored as RGBA with the console's alpha.
    texrec::header h;
    h.version = 1, h.width = 2, h.height = 2, h.type = 3;
    h.psm = om_tex_psm[3][0], h.upload_psm = om_tex_psm[3][1];
    texrec::bytes px = {10, 20, 30, 128, 40, 50, 60, 64, 70, 80, 90, 0, 1, 2, 3, 128};
    texrec::bytes record = texrec::head(h);
    texrec::append(record, texrec::level(1, 1, 1, texrec::upload(2, 2, px)));
    std::string textures;
    put32(textures, 1);
    put32(textures, 0);
    put32(textures, (uint32_t)record.size());
    put32(textures, 0);
    textures += std::string(8, '\0') + std::string(record.begin(), record.end());
    // The console's alpha runs to 128 for opaque and is scaled to 255: 128 becomes 255, 64 becomes
    // 127.5 and rounds to 128, and 0 stays 0. Colours pass unchanged.
    std::string rgba = {10, 20, 30, (char)255, 40, 50, 60, (char)128, 70, 80, 90, 0, 1, 2, 3, (char)255};

    std::string scene = image(block("TST0", textures) + block("MS00", materials(1, 1)) +
                              block("OBJ0", objects(0, (uint32_t)chain.size(), chain)));
    // The totals sit outside the loop because a report adds to them; after two passes they must be
    // twice the single file's figures.
    om_gsc_totals t = {};
    std::string first;
    for (int pass = 0; pass < 2; pass++) {
        // The scene is opened afresh each time, so equal lines show that nothing carries over from
        // one reader to the next.
        opened_s o = open(scene);
        ASSERT_TRUE(o.ok) << o.error;
        bool ok = false;
        std::string lines = report(&o.r, "LEVELS/A.GSC", &t, &ok);
        om_gsc_close(&o.r);
        EXPECT_TRUE(ok) << SDL_GetError();
        EXPECT_EQ(lines, "OBJ 0 batches=1 verts=3 tris=1 vtx=" + hex_digest(vertices) + " idx=" + hex_digest(indices) +
                             "\nTEX 0 2x2 type=3 version=1 levels=1 rgba=" + hex_digest(rgba) +
                             "\nGSC LEVELS/A.GSC chunks=3 unknown=0 truncated=0 objects=1 batches=1 verts=3 tris=1 "
                             "textures=1\n");
        if (pass == 0)
            first = lines;
        else
            EXPECT_EQ(lines, first) << "the same scene reports the same lines";
    }
    EXPECT_EQ(t.files, 2u);
    EXPECT_EQ(t.failed, 0u);
    EXPECT_EQ(t.batches, 2u);
    EXPECT_EQ(t.verts, 6u);
    EXPECT_EQ(t.tris, 2u);
    EXPECT_EQ(t.textures, 2u);
}

TEST(GscReport, AFailedDecodeStopsTheFileButItsLinesArePrinted)
{
    std::string textures;
    put32(textures, 1);
    put32(textures, 0);
    put32(textures, 16);
    put32(textures, 0);
    // The 16 zero bytes pass the open, which checks just the table, but are no texture record.
    // They fail once something tries to decode them.
    textures += std::string(8 + 16, '\0');
    // Geometry that is no DMA chain: the object's line and the file line are
    // printed, the textures are not decoded.
    std::string scene = image(block("TST0", textures) + block("MS00", materials(1, 1)) + block("OBJ0", objects(0, 32)));
    opened_s o = open(scene);
    ASSERT_TRUE(o.ok) << o.error;
    om_gsc_totals t = {};
    bool ok = true;
    std::string lines = report(&o.r, "B.GSC", &t, &ok);
    // The error text and the batch's offset are saved before om_gsc_close, which releases the
    // tables.
    std::string error = SDL_GetError();
    uint32_t at = o.r.batches[0].offset;
    om_gsc_close(&o.r);
    EXPECT_FALSE(ok);
    // A find from the back that starts at 0 can match only at the beginning, so this checks the
    // prefix and leaves the decoder's own wording open.
    EXPECT_EQ(error.rfind("object 0 geom at " + vif::hex(at) + ": vif: ", 0), 0u) << error;
    EXPECT_EQ(lines.substr(0, 30), "OBJ 0 batches=0 verts=0 tris=0");
    EXPECT_EQ(lines.find("TEX "), std::string::npos);
    EXPECT_NE(lines.find("\nGSC B.GSC chunks=3 unknown=0 truncated=0 objects=1 batches=0 "), std::string::npos);
    EXPECT_EQ(t.failed, 1u);

    // With no geometry, a texture that does not decode fails the file.
    std::string only_textures = image(block("TST0", textures));
    // The same totals are used again, so the failure count must go from 1 to 2.
    o = open(only_textures);
    ASSERT_TRUE(o.ok) << o.error;
    lines = report(&o.r, "C.GSC", &t, &ok);
    error = SDL_GetError();
    at = o.r.textures[0].offset;
    om_gsc_close(&o.r);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind("texture 0 at " + vif::hex(at) + ": tex: ", 0), 0u) << error;
    EXPECT_EQ(t.failed, 2u);
}

TEST(GscAccessors, MaterialsInstancesTexturesAndPackages)
{
    std::string mtl = materials(1, 1);
    // The records begin after the 8-byte count header of the block's payload.
    uint8_t *r = (uint8_t *)&mtl[8];
    r[364] = 0x40, r[368] = 8;                      // attribute word
    uint32_t one = vif::bits(1.0f), half = vif::bits(0.5f);
    // Red is at 384 and blue at 392. Green, at 388 between them, is left zero, so a swapped or
    // shifted read would be noticed.
    memcpy(r + 384, &one, 4), memcpy(r + 392, &half, 4), memcpy(r + 416, &half, 4);
    r[420] = 7;                                     // texture
    // FE FF is -2 as a little-endian signed 16-bit value. Byte 431 packs both wrap modes: 0x21
    // gives u = 1 from the low digit and v = 2 from the high one.
    r[428] = 0xFE, r[429] = 0xFF, r[430] = 9, r[431] = 0x21;
    r[432] = 0xAB;
    std::string inst;
    put32(inst, 1);
    put32(inst, 0);
    // Each byte holds its own position, so the last byte of the copy shows that 72 of the record's
    // 80 bytes were taken from its start.
    for (int i = 0; i < 80; i++)
        inst.push_back((char)i);
    std::string scene = image(block("MS00", mtl) + block("INST", inst));
    opened_s o = open(scene); // the reader keeps pointing into the image
    ASSERT_TRUE(o.ok) << o.error;
    om_gsc_mtl_s m;
    ASSERT_TRUE(om_gsc_mtl(&m, &o.r, 0));
    EXPECT_EQ(m.attrib, 0x0000000800000040ull);
    EXPECT_EQ(m.r, 1.0f);
    EXPECT_EQ(m.g, 0.0f);
    EXPECT_EQ(m.b, 0.5f);
    EXPECT_EQ(m.alpha, 0.5f);
    EXPECT_EQ(m.texture, 7u);
    EXPECT_EQ(m.mm_k, -2);
    EXPECT_EQ(m.mm_l, 9);
    EXPECT_EQ(m.u_mode, 1);
    EXPECT_EQ(m.v_mode, 2);
    EXPECT_EQ(m.uv[0], 0xAB);
    EXPECT_FALSE(om_gsc_mtl(&m, &o.r, 1));
    uint8_t copy[72];
    ASSERT_TRUE(om_gsc_inst(copy, &o.r, 0));
    EXPECT_EQ(copy[0], 0);
    EXPECT_EQ(copy[71], 71);
    om_tex tex;
    // The scene has no texture block, so index 0 is already out of range and must be refused with
    // a text and not read.
    EXPECT_FALSE(om_gsc_texture(&o.r, 0, &tex));
    EXPECT_STREQ(SDL_GetError(), "gsc: texture 0 of 0");
    om_gsc_close(&o.r);

    // Bits 6 and 7 are read together: bit 6 alone picks the xformuv program even with bits 16 and
    // 17 set, as the last row shows, while 0xC0 with both set falls back to the plain one. With
    // bit 6 clear, bits 16 to 18 decide.
    const struct {
        uint64_t attrib;
        const char *package;
    } packages[] = {
        {0x40, "vu_load_xformuv_mpg"},        {0xC0, "vu_load_tri_mpg"},
        {0x00, "vu_load_tri_mpg"},            {1u << 18, "vu_load_tric_mpg"},
        {1u << 16, "vu_load_xformuv_mpg"},    {2u << 16, "vu_load_tricu_mpg"},
        {3u << 16 | 0x80, "vu_load_trica_mpg"}, {0x40 | 3u << 16, "vu_load_xformuv_mpg"},
    };
    for (const auto &c : packages)
        EXPECT_STREQ(om_gsc_mtl_package(c.attrib), c.package) << std::hex << c.attrib;
}

} // namespace
