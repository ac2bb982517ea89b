// The ordering table's triangle blocks and the face-on sprite sets, on
// hand-made blocks and chains.
#include <gtest/gtest.h>

#include <functional>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_vif.h"
#include "vif_fixture.h"

using namespace vif;

namespace {

// ---------------------------------------------------------------- OT blocks

struct OtVertex {
    float pos[4];
    int32_t tex[4];
    int32_t col[4];
};

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    memcpy(b.data() + at, &v, 4);
}

OtVertex ot_vertex(uint32_t k, int c)
{
    return {{(float)k, (float)c, 0.25f, 1.0f}, {100 * (int)k, -c, 7, -7}, {c, 10 + c, 20 + c, 128}};
}

std::vector<uint8_t> ot_block(uint32_t n, const std::function<void(uint32_t, int, OtVertex &)> &edit = nullptr)
{
    std::vector<uint8_t> b(16 + 160 * (size_t)n, 0xCD);
    put32(b, 0, n);
    for (uint32_t k = 0; k < n; k++)
        for (int c = 0; c < 3; c++) {
            OtVertex v = ot_vertex(k, c);
            if (edit)
                edit(k, c, v);
            size_t at = 16 + 160 * (size_t)k + 16 + 48 * c;
            for (int i = 0; i < 4; i++) {
                memcpy(b.data() + at + 4 * i, &v.pos[i], 4);
                put32(b, at + 16 + 4 * i, (uint32_t)v.tex[i]);
                put32(b, at + 32 + 4 * i, (uint32_t)v.col[i]);
            }
        }
    return b;
}

struct Mesh {
    om_mesh m{};
    ~Mesh() { om_vif_free(&m); }
};

} // namespace

TEST(VifOt, DecodesTrianglesBehindWhatTheMeshHolds)
{
    Mesh m;
    std::vector<uint8_t> a = ot_block(1), b = ot_block(2);
    ASSERT_TRUE(om_vif_otbatch(&m.m, a.data(), a.size())) << SDL_GetError();
    ASSERT_TRUE(om_vif_otbatch(&m.m, b.data(), b.size() + 0)) << SDL_GetError();
    EXPECT_EQ(m.m.vertex_count, 9u);
    EXPECT_EQ(m.m.triangle_count, 3u);
    EXPECT_EQ(m.m.batch_count, 2u);
    EXPECT_EQ(m.m.index_capacity, 256u) << "counted in single indices";
    for (uint32_t i = 0; i < 9; i++)
        EXPECT_EQ(m.m.indices[i], i);
    const om_mesh_vertex &v = m.m.vertices[3 + 3 * 1 + 2]; // block b, triangle 1, vertex 2
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 0.25f);
    EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ(v.s, 100);
    EXPECT_EQ(v.t, -2);
    EXPECT_EQ(v.p, 7);
    EXPECT_EQ(v.q, -7);
    EXPECT_EQ(v.r, 2);
    EXPECT_EQ(v.g, 12);
    EXPECT_EQ(v.b, 22);
    EXPECT_EQ(v.a, 128);
}

TEST(VifOt, ClampsTheNormalWordsButNotTheTexcoords)
{
    Mesh m;
    std::vector<uint8_t> b = ot_block(1, [](uint32_t, int c, OtVertex &v) {
        v.tex[0] = c == 0 ? -32768 : 32767;
        v.tex[2] = 40000;
        v.tex[3] = -40000;
        v.col[3] = c == 0 ? 0 : 255;
    });
    ASSERT_TRUE(om_vif_otbatch(&m.m, b.data(), b.size())) << SDL_GetError();
    EXPECT_EQ(m.m.vertices[0].s, -32768);
    EXPECT_EQ(m.m.vertices[1].s, 32767);
    EXPECT_EQ(m.m.vertices[0].p, 32767);
    EXPECT_EQ(m.m.vertices[0].q, -32768);
    EXPECT_EQ(m.m.vertices[2].a, 255);
}

TEST(VifOt, RefusesBadBlocksAndKeepsTheCounts)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> block;
        size_t size; // bytes handed over, 0: the whole block
        const char *error;
    } cases[] = {
        {"a texcoord of 40000", ot_block(2, [](uint32_t k, int c, OtVertex &v) { v.tex[0] = k == 1 && c == 2 ? 40000 : v.tex[0]; }),
         0, "vif: OT triangle 1 vertex 2 out of range"},
        {"a t of -32769", ot_block(1, [](uint32_t, int c, OtVertex &v) { v.tex[1] = c == 1 ? -32769 : 0; }), 0,
         "vif: OT triangle 0 vertex 1 out of range"},
        {"a colour of 256", ot_block(1, [](uint32_t, int c, OtVertex &v) { v.col[1] = c == 0 ? 256 : 0; }), 0,
         "vif: OT triangle 0 vertex 0 out of range"},
        {"a colour of -1", ot_block(1, [](uint32_t, int, OtVertex &v) { v.col[3] = -1; }), 0,
         "vif: OT triangle 0 vertex 0 out of range"},
        {"a triangle cut short", ot_block(2), 16 + 319, "vif: 2 triangles in an OT batch of 335 bytes"},
        {"a short header", ot_block(0), 15, "vif: 0 triangles in an OT batch of 15 bytes"},
        {"a count past any block", [] {
             std::vector<uint8_t> b = ot_block(1);
             put32(b, 0, 0xFFFFFFFF);
             return b;
         }(),
         0, "vif: 4294967295 triangles in an OT batch of 176 bytes"},
    };
    for (const Case &c : cases) {
        Mesh m;
        std::vector<uint8_t> good = ot_block(1);
        ASSERT_TRUE(om_vif_otbatch(&m.m, good.data(), good.size()));
        EXPECT_FALSE(om_vif_otbatch(&m.m, c.block.data(), c.size ? c.size : c.block.size())) << c.name;
        EXPECT_STREQ(SDL_GetError(), c.error) << c.name;
        EXPECT_EQ(m.m.vertex_count, 3u) << c.name;
        EXPECT_EQ(m.m.triangle_count, 1u) << c.name;
        EXPECT_EQ(m.m.batch_count, 1u) << c.name;
    }
}

// ---------------------------------------------------------------- sprites

namespace {

struct Sprites {
    om_sprite_set s{};
    ~Sprites() { om_vif_sprites_free(&s); }
};

bool sprites(om_sprite_set *set, const Stream &s)
{
    std::vector<uint8_t> g = s.geom();
    return om_vif_sprites(set, g.data(), g.size());
}

void sprite_header(Stream &s, uint16_t h)
{
    s.unpack(V4_16, 1, 1);
    s.half(h), s.half(0), s.half(0), s.half(0);
}

// Points (base + i, 2i, 3i), sizes (1 + i, 2 + i), colours (i, 50, 100, 128).
void sprite_data(Stream &s, uint32_t n, float base = 0)
{
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < n; i++)
        w.insert(w.end(), {bits(base + i), bits(2.0f * i), bits(3.0f * i)});
    s.words(V3_32, 4, w, n);
    w.clear();
    for (uint32_t i = 0; i < n; i++)
        w.insert(w.end(), {bits(1.0f + i), bits(2.0f + i)});
    s.words(V2_32, 5, w, n);
    w.clear();
    for (uint32_t i = 0; i < n; i++)
        w.push_back(i | 50u << 8 | 100u << 16 | 128u << 24);
    s.words(V4_8, 6, w, n);
}

void sprite_batch(Stream &s, uint16_t h, uint32_t target, float base = 0)
{
    sprite_header(s, h);
    s.stcycl(3, 1);
    sprite_data(s, h / 3, base);
    s.stcycl(1, 1);
    s.mscal(target);
}

} // namespace

TEST(VifSprites, DecodesBatchesOfBothKinds)
{
    for (uint32_t target : {0x304u, 0x306u}) {
        Stream s;
        s.code(0x00);
        sprite_batch(s, 7, target); // 7 / 3: two sprites
        s.words(V4_32, 9, {0, 0, 0, 0}, 1); // an address the programs do not read
        sprite_batch(s, 3, target, 10);
        Sprites set;
        ASSERT_TRUE(sprites(&set.s, s)) << SDL_GetError();
        EXPECT_EQ(set.s.count, 3u);
        EXPECT_EQ(set.s.face_y, target == 0x306);
        const om_sprite &a = set.s.sprites[1], &b = set.s.sprites[2];
        EXPECT_EQ(a.x, 1.0f);
        EXPECT_EQ(a.y, 2.0f);
        EXPECT_EQ(a.z, 3.0f);
        EXPECT_EQ(a.size_x, 2.0f);
        EXPECT_EQ(a.size_y, 3.0f);
        EXPECT_EQ(a.r, 1);
        EXPECT_EQ(a.g, 50);
        EXPECT_EQ(a.b, 100);
        EXPECT_EQ(a.a, 128);
        EXPECT_EQ(b.x, 10.0f) << "the second batch follows the first";
        EXPECT_EQ(b.size_x, 1.0f);
    }
}

TEST(VifSprites, AnEmptyHeaderStillNeedsItsData)
{
    // A header under 3 opens a batch of no sprites; no unpack can fill it.
    Stream s;
    sprite_header(s, 2);
    s.stcycl(3, 1);
    size_t o = s.words(V3_32, 4, {0, 0, 0}, 1);
    Sprites set;
    EXPECT_FALSE(sprites(&set.s, s));
    EXPECT_EQ(SDL_GetError(), "vif: face-on unpack at " + hex(o) + " outside a batch of 0");
}

TEST(VifSprites, RefusesDamagedGeomsAndLeavesAnEmptySet)
{
    struct Case {
        const char *name;
        std::function<std::string(Stream &)> build;
    };
    const Case cases[] = {
        {"STMOD", [](Stream &s) { return "vif: VIF command 0x05 at " + hex(s.stmod(0)) + " in a face-on geom"; }},
        {"STROW", [](Stream &s) { return "vif: VIF command 0x30 at " + hex(s.strow(0, 0, 0, 0)) + " in a face-on geom"; }},
        {"MSCALF",
         [](Stream &s) { return "vif: VIF command 0x15 at " + hex(s.code(0x15, 0, 0x304)) + " in a face-on geom"; }},
        {"kick of the strip program",
         [](Stream &s) {
             sprite_batch(s, 3, 0x300);
             return std::string("vif: face-on batch kicked at 0x300");
         }},
        {"face-on then face-Y",
         [](Stream &s) {
             sprite_batch(s, 3, 0x306);
             return std::string("vif: faceon and facey batches in one geom");
         }},
        {"kick with no batch",
         [](Stream &s) {
             s.mscal(0x304);
             return std::string("vif: face-on batch kicked before its points, sizes and colours");
         }},
        {"kick before the colours",
         [](Stream &s) {
             sprite_header(s, 3);
             s.stcycl(3, 1);
             s.words(V3_32, 4, {0, 0, 0}, 1);
             s.words(V2_32, 5, {0, 0}, 1);
             s.mscal(0x304);
             return std::string("vif: face-on batch kicked before its points, sizes and colours");
         }},
        {"points for another count",
         [](Stream &s) {
             sprite_header(s, 6);
             s.stcycl(3, 1);
             return "vif: face-on unpack at " + hex(s.words(V3_32, 4, {0, 0, 0}, 1)) + " outside a batch of 2";
         }},
        {"sizes outside STCYCL 3,1",
         [](Stream &s) {
             sprite_header(s, 3);
             return "vif: face-on unpack at " + hex(s.words(V2_32, 5, {0, 0}, 1)) + " outside a batch of 1";
         }},
        {"colours after the kick",
         [](Stream &s) {
             s.stcycl(3, 1);
             return "vif: face-on unpack at " + hex(s.words(V4_8, 6, {0}, 1)) + " outside a batch of 0";
         }},
        {"V4-32 points",
         [](Stream &s) {
             sprite_header(s, 3);
             s.stcycl(3, 1);
             s.words(V4_32, 4, {0, 0, 0, 0}, 1);
             return std::string("vif: face-on unpack 0x6c to VU 4");
         }},
        {"unpack past the end",
         [](Stream &s) {
             size_t o = s.unpack(V4_32, 4, 9);
             s.word(0);
             return "vif: unpack at " + hex(o) + " runs past the end";
         }},
        {"batch not kicked",
         [](Stream &s) {
             sprite_header(s, 3);
             return std::string("vif: face-on batch not kicked");
         }},
    };
    for (const Case &c : cases) {
        Stream s;
        sprite_batch(s, 3, 0x304);
        std::string error = c.build(s);
        Sprites set;
        // The set already holds an earlier decode; the failed one must not keep it.
        Stream before;
        sprite_batch(before, 9, 0x306);
        ASSERT_TRUE(sprites(&set.s, before)) << SDL_GetError();
        set.s.vertex_array = 5;
        EXPECT_FALSE(sprites(&set.s, s)) << c.name;
        EXPECT_EQ(SDL_GetError(), error) << c.name;
        EXPECT_EQ(set.s.sprites, nullptr) << c.name;
        EXPECT_EQ(set.s.count + set.s.capacity + set.s.vertex_array, 0u) << c.name;
        EXPECT_FALSE(set.s.face_y) << c.name;
    }
}

TEST(VifSprites, ChainFailureLeavesAnEmptySet)
{
    Sprites set;
    std::vector<uint8_t> g;
    tag(g, 0, 3, 0);
    EXPECT_FALSE(om_vif_sprites(&set.s, g.data(), g.size()));
    EXPECT_STREQ(SDL_GetError(), "vif: DMA tag id 3 at 0x0");
    EXPECT_EQ(set.s.count, 0u);
}

TEST(VifSprites, FreeZeroesTheSet)
{
    Stream s;
    sprite_batch(s, 6, 0x306);
    om_sprite_set set{};
    ASSERT_TRUE(sprites(&set, s)) << SDL_GetError();
    set.buffers[1] = 3;
    om_vif_sprites_free(&set);
    EXPECT_EQ(set.sprites, nullptr);
    EXPECT_EQ(set.count + set.capacity, 0u);
    EXPECT_FALSE(set.face_y);
    EXPECT_EQ(set.buffers[1], 3u) << "the GL names are the backend's";
}
