// The geometry chain flattener and the strip decoder, on hand-made chains:
// what reaches the mesh, the triangles each strip gives, and every way a
// damaged chain is refused without disturbing what the mesh held before.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <string>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_vif.h"
#include "vif_fixture.h"

using namespace vif;

namespace {

// Feeds hand-made DMA chains to the flattener and the strip decoder and compares the vertices,
// triangle indices, counts and capacities that come out. A Stream collects VIF codes and wraps
// them into a geom, decode passes the geom to a mesh, and Mesh frees the arrays at scope end.
// Decoding into a mesh that is already filled appends to it. The refusal tests rely on that: they
// decode a good geom first, then a damaged one, and require the error text as well as the
// untouched first geom. The last tests cover array growth, freeing and meshes made in one block.
struct Mesh {
    om_mesh m{};
    ~Mesh() { om_vif_free(&m); }
    // Copies the indices out, three to a triangle. With no triangles it gives an empty list, even
    // when the mesh has no index array.
    std::vector<uint32_t> tris() const { return std::vector<uint32_t>(m.indices, m.indices + 3 * m.triangle_count); }
};

// The geom bytes are gone when this returns, so whatever a test reads from the mesh afterwards
// must be in the mesh's own arrays. The error text stays in SDL for the caller.
bool decode(om_mesh *m, const Stream &s)
{
    std::vector<uint8_t> g = s.geom();
    return om_vif_decode(m, g.data(), g.size());
}

// Vertex i is (i, i & 1, i / 2, 1), so x alone tells which vertex of its batch one came from. The
// fourth component 1.0f has the bits 0x3F800000 with bit 15 clear, so none of these vertices is
// marked no-kick and n of them give n - 2 triangles.
std::vector<std::vector<float>> line(uint32_t n)
{
    std::vector<std::vector<float>> p;
    for (uint32_t i = 0; i < n; i++)
        p.push_back({(float)i, (float)(i & 1), 0.5f * i, 1.0f});
    return p;
}

} // namespace

// ---------------------------------------------------------------- chain

TEST(VifChain, FollowsCntAndNextToEnd)
{
    // CNT at 0 with one quadword, NEXT at 0x20 jumping over three junk
    // quadwords to 0x60, END there with one quadword.
    std::vector<uint8_t> g;
    tag(g, 1, 1, 0, 0x11111111, 0x22222222);
    quads(g, 1, 0xA1);
    tag(g, 0, 2, 0x60, 0x33333333, 0x44444444);
    quads(g, 3, 0xEE);
    tag(g, 1, 7, 0, 0x55555555, 0x66666666);
    quads(g, 1, 0xA3);
    // The NEXT tag jumps to 0x60 by number, so the layout must be exact: tags at 0x00, 0x20 and
    // 0x60, with the end at 0x80.
    ASSERT_EQ(g.size(), 0x80u);
    size_t len = 0;
    uint8_t *s = om_vif_chain(g.data(), g.size(), &len);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    std::vector<uint8_t> want;
    // The flattened stream has each tag's two upper words, low byte first, ahead of that tag's
    // data, because VIF codes may stand in them. The lower half of a tag is dropped, and so is the
    // junk that NEXT jumps over. The result here is 3 * 8 + 2 * 16 = 56 bytes.
    auto codes = [&](uint32_t a, uint32_t b) {
        for (uint32_t w : {a, b})
            for (int i = 0; i < 4; i++)
                want.push_back((uint8_t)(w >> 8 * i));
    };
    codes(0x11111111, 0x22222222);
    want.insert(want.end(), 16, 0xA1);
    codes(0x33333333, 0x44444444);
    codes(0x55555555, 0x66666666);
    want.insert(want.end(), 16, 0xA3);
    EXPECT_EQ(std::vector<uint8_t>(s, s + len), want);
    // The flattened stream is a separate allocation that belongs to the caller.
    SDL_free(s);
}

TEST(VifChain, RefusesDamagedChains)
{
    struct Case {
        const char *name;
        std::function<std::vector<uint8_t>()> geom;
        const char *error;
    };
    // Offsets in the texts are those of the tag that could not be used, counted from the geom's
    // start. 0xFFFFFFF0 is picked because adding a tag's 16 bytes gives zero in 32 bits. A NEXT to
    // itself is stopped by volume: every pass sends its quadword again, so the total outgrows the
    // 32-byte geom. REF, REFE and CALL are refused by id, whatever else the tag holds.
    const Case cases[] = {
        {"a geom under one tag", [] { return std::vector<uint8_t>(15, 0); }, "vif: DMA tag at 0x0 outside the geom"},
        {"an empty geom", [] { return std::vector<uint8_t>(); }, "vif: DMA tag at 0x0 outside the geom"},
        {"CNT running off the end",
         [] {
             std::vector<uint8_t> g;
             tag(g, 1, 1, 0);
             quads(g, 1, 0);
             return g;
         },
         "vif: DMA tag at 0x20 outside the geom"},
        {"NEXT to an unaligned offset",
         [] {
             std::vector<uint8_t> g;
             tag(g, 0, 2, 0x18);
             tag(g, 0, 7, 0);
             return g;
         },
         "vif: DMA tag at 0x18 outside the geom"},
        {"NEXT far outside",
         [] {
             std::vector<uint8_t> g;
             tag(g, 0, 2, 0xFFFFFFF0u);
             return g;
         },
         "vif: DMA tag at 0xfffffff0 outside the geom"},
        {"data past the geom",
         [] {
             std::vector<uint8_t> g;
             tag(g, 0, 1, 0);
             tag(g, 2, 7, 0);
             quads(g, 1, 0);
             return g;
         },
         "vif: DMA tag at 0x10 runs past the geom"},
        {"END whose quadword is missing",
         [] {
             std::vector<uint8_t> g;
             tag(g, 1, 7, 0);
             return g;
         },
         "vif: DMA tag at 0x0 runs past the geom"},
        {"a huge QWC",
         [] {
             std::vector<uint8_t> g;
             tag(g, 0xFFFF, 7, 0);
             return g;
         },
         "vif: DMA tag at 0x0 runs past the geom"},
        {"NEXT to itself",
         [] {
             std::vector<uint8_t> g;
             tag(g, 1, 2, 0);
             quads(g, 1, 0);
             return g;
         },
         "vif: DMA chain at 0x0 sends more than the geom holds"},
        {"REF",
         [] {
             std::vector<uint8_t> g;
             tag(g, 0, 1, 0);
             tag(g, 0, 3, 0);
             return g;
         },
         "vif: DMA tag id 3 at 0x10"},
        {"REFE", [] {
             std::vector<uint8_t> g;
             tag(g, 0, 0, 0);
             return g;
         },
         "vif: DMA tag id 0 at 0x0"},
        {"CALL", [] {
             std::vector<uint8_t> g;
             tag(g, 0, 5, 0);
             return g;
         },
         "vif: DMA tag id 5 at 0x0"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> g = c.geom();
        size_t len = 12345;
        EXPECT_EQ(om_vif_chain(g.data(), g.size(), &len), nullptr) << c.name;
        EXPECT_STREQ(SDL_GetError(), c.error) << c.name;
        // The decoders read a one-tag chain in place: they refuse the same
        // chains with the same texts.
        Mesh m;
        // The mesh is fresh and the same bytes go in, so the text can only match if the decoder
        // checks the chain in the same order as the flattener.
        EXPECT_FALSE(om_vif_decode(&m.m, g.data(), g.size())) << c.name;
        EXPECT_STREQ(SDL_GetError(), c.error) << c.name << ": strips";
        om_sprite_set set{};
        EXPECT_FALSE(om_vif_sprites(&set, g.data(), g.size())) << c.name;
        EXPECT_STREQ(SDL_GetError(), c.error) << c.name << ": sprites";
        om_vif_sprites_free(&set);
    }
}

TEST(VifChain, RetEndsTheChainLikeEnd)
{
    std::vector<uint8_t> g;
    tag(g, 0, 6, 0, 0x01000103, 0);
    tag(g, 0, 7, 0); // never read
    size_t len = 0;
    // The size passed is 16 although the vector holds 32 bytes. The END tag is thus outside the
    // geom, and a walk that went on after RET would be refused.
    uint8_t *s = om_vif_chain(g.data(), 16, &len);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    EXPECT_EQ(len, 8u);
    SDL_free(s);

    // A batch behind one RET tag, with an END tag after it that is never read.
    Stream st;
    st.batch(line(4));
    std::vector<uint8_t> geom = st.geom();
    uint32_t lo;
    memcpy(&lo, geom.data(), 4);
    // Replaces only the tag id in bits 28 to 30. The quadword count in the low half must stay,
    // since the batch's data still hangs on this tag.
    lo = (lo & 0x8FFFFFFFu) | 6u << 28;
    memcpy(geom.data(), &lo, 4);
    tag(geom, 1, 7, 0);
    quads(geom, 1, 0x6C);
    Mesh m;
    ASSERT_TRUE(om_vif_decode(&m.m, geom.data(), geom.size())) << SDL_GetError();
    EXPECT_EQ(m.m.vertex_count, 4u);
    EXPECT_EQ(m.tris(), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
}

TEST(VifChain, UnpackDataIsItsElementsPaddedToWholeWords)
{
    // Bytes behind an unpack of 1, 3 and 256 (num 0) elements, by vn and vl:
    // vn + 1 components of 32 >> vl bits, a 5-bit element one halfword.
    static const struct {
        uint32_t vn, vl;
        size_t one, three, all;
    } cases[] = {
        {0, 0, 4, 12, 1024}, {0, 1, 4, 8, 512},   {0, 2, 4, 4, 256},   {0, 3, 4, 8, 512},
        {1, 0, 8, 24, 2048}, {1, 1, 4, 12, 1024}, {1, 2, 4, 8, 512},   {1, 3, 4, 8, 512},
        {2, 0, 12, 36, 3072}, {2, 1, 8, 20, 1536}, {2, 2, 4, 12, 768}, {2, 3, 4, 8, 512},
        {3, 0, 16, 48, 4096}, {3, 1, 8, 24, 2048}, {3, 2, 4, 12, 1024}, {3, 3, 4, 8, 512},
    };
    for (const auto &c : cases) {
        // The element format sits in the low four bits of the command, vn in bits 2 and 3 and vl
        // in bits 0 and 1.
        const uint32_t cmd = OM_VIF_UNPACK | c.vn << 2 | c.vl;
        const size_t want[3] = {c.one, c.three, c.all};
        const uint32_t nums[3] = {1, 3, 0};
        for (int k = 0; k < 3; k++) {
            // Padding applies to the whole unpack and not to each element. For V3-16 one element
            // is 6 bytes, padded to 8, but three are 18, padded to 20 and not 24. With vl 3 the
            // component count no longer matters: three elements are 6 bytes, padded to 8.
            const om_vif_unpack u = om_vif_unpack_of(om_vif_code{cmd, nums[k], 0}, nullptr);
            EXPECT_EQ(u.bytes, want[k]) << "V" << c.vn + 1 << "-" << om_vif_width(c.vl) << " of " << nums[k];
        }
    }
}

// ---------------------------------------------------------------- strips

TEST(VifStrip, DecodesOneBatchWithAlternatingWinding)
{
    Stream s;
    s.batch(line(5));
    Mesh m;
    ASSERT_TRUE(decode(&m.m, s)) << SDL_GetError();
    EXPECT_EQ(m.m.vertex_count, 5u);
    EXPECT_EQ(m.m.triangle_count, 3u);
    EXPECT_EQ(m.m.batch_count, 1u);
    EXPECT_FALSE(m.m.texcoord_offset);
    // Triangle i of a strip starts at vertex i, and odd ones swap their last two corners, so that
    // all of them face the same way: 0 1 2, then 1 3 2, then 2 3 4.
    EXPECT_EQ(m.tris(), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4}));
    // Vertex 3 is looked at because its components all differ from vertex 0's, which shows that
    // the arrays are stepped by the right stride. The negative t shows that halfword texcoords
    // keep their sign.
    const om_mesh_vertex &v = m.m.vertices[3];
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 1.5f);
    EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ(v.s, 48);
    EXPECT_EQ(v.t, -96);
    EXPECT_EQ(v.p, 0) << "a two-component texcoord leaves p and q";
    EXPECT_EQ(v.q, 0);
    EXPECT_EQ(v.r, 3);
    EXPECT_EQ(v.g, 6);
    EXPECT_EQ(v.b, 9);
    EXPECT_EQ(v.a, 128);
}

TEST(VifStrip, SecondGeomAppendsBehindTheFirst)
{
    Mesh m;
    Stream a, b;
    a.batch(line(3));
    b.batch(line(4));
    b.batch(line(3));
    ASSERT_TRUE(decode(&m.m, a)) << SDL_GetError();
    ASSERT_TRUE(decode(&m.m, b)) << SDL_GetError();
    EXPECT_EQ(m.m.vertex_count, 10u);
    EXPECT_EQ(m.m.batch_count, 3u);
    // Indices count from the start of the mesh, not of the geom: the second geom's first strip
    // begins at 3 and its next one at 7. The winding starts afresh with each batch, so 7 8 9 is in
    // plain order although the triangle before it was swapped.
    EXPECT_EQ(m.tris(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 4, 6, 5, 7, 8, 9}));
}

TEST(VifStrip, TrianglesLeftOutOfAStrip)
{
    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char *name;
        std::vector<std::vector<float>> p;
        // Leaving a triangle out does not shift the winding of those after it. With the no-kick
        // bit on vertex 3 the triangle ending there goes, while 2 3 4 stays plain and 3 5 4 stays
        // swapped. A coordinate that is not finite removes each triangle that uses its vertex: for
        // vertex 2 of six that is the first three, leaving only 3 5 4.
        std::vector<uint32_t> tris;
    } cases[] = {
        {"two vertices", line(2), {}},
        {"one vertex", line(1), {}},
        {"no-kick on the fourth vertex",
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, from_bits(0x8000)}, {4, 0, 0, 0}, {5, 0, 0, 0}},
         {0, 1, 2, 2, 3, 4, 3, 5, 4}},
        {"an infinite coordinate on vertex 2",
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, inf, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}},
         {3, 5, 4}},
        {"a NaN z on vertex 0", {{0, 0, nan, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, {1, 3, 2}},
    };
    for (const Case &c : cases) {
        Stream s;
        s.batch(c.p);
        Mesh m;
        ASSERT_TRUE(decode(&m.m, s)) << c.name << ": " << SDL_GetError();
        EXPECT_EQ(m.m.vertex_count, (uint32_t)c.p.size()) << c.name << ": every vertex stays";
        EXPECT_EQ(m.m.batch_count, 1u) << c.name;
        EXPECT_EQ(m.tris(), c.tris) << c.name;
    }
}

TEST(VifStrip, OffsetModePositionsAddTheRowAndDropTheBias)
{
    // Halfwords x = 0, y = -1 (sign-extended), z = 2; then the same bits
    // unsigned. 0x4B000000 is 2^23, so the integer sum reads as 2^23 + n.
    for (bool usn : {false, true}) {
        Stream s;
        s.stmod(1);
        // The row is added to the halfwords as integers and the sum is read as a float. Halfword 2
        // gives 0x4B000002, which is 2^23 + 2, and taking away the header's 8388608 leaves 2.
        s.strow(0x4B000000, 0x4B000000, 0x4B000000, 0x4B000000);
        s.header(8388608.0f, 8388608.0f, 8388608.0f);
        s.stcycl(3, 1);
        s.unpack(V4_16, 3, 3, usn ? (uint32_t)USN : 0u);
        // Four halfwords make one vertex. The last one is 1 for vertex 2 only, and that vertex
        // would complete the batch's single triangle.
        for (int i = 0; i < 3; i++)
            s.half(0), s.half(0xFFFF), s.half(2), s.half(i == 2 ? 1 : 0);
        s.stcycl(1, 1);
        s.texcoords(3);
        s.colours(3);
        s.giftag(3);
        s.mscal(0x300);
        Mesh m;
        ASSERT_TRUE(decode(&m.m, s)) << SDL_GetError();
        const om_mesh_vertex &v = m.m.vertices[0];
        EXPECT_EQ(v.x, 0.0f);
        // Signed, the halfword takes one from the bits and gives 0x4AFFFFFF. Below 2^23 floats are
        // half a unit apart, so the result is -0.5 and not -1. Unsigned, 0xFFFF adds 65535 whole
        // units.
        EXPECT_EQ(v.y, usn ? 65535.0f : -0.5f) << (usn ? "unsigned" : "signed");
        EXPECT_EQ(v.z, 2.0f);
        EXPECT_EQ(v.w, 0.0f);
        EXPECT_TRUE(m.m.texcoord_offset) << "texcoords came under STMOD 1";
        EXPECT_EQ(m.m.triangle_count, 0u) << "a non-zero fourth halfword marks vertex 2 no-kick";
    }
}

TEST(VifStrip, FourComponentTexcoordsCarryTheNormal)
{
    Stream s;
    s.stcycl(3, 1);
    s.positions(line(3));
    // No second cycle is set before the texcoords: the decoder takes them under the positions'
    // cycle as well.
    s.unpack(V4_16, 3, 4);
    for (int i = 0; i < 3; i++)
        s.half(1), s.half(2), s.half((uint16_t)-3), s.half(4);
    s.colours(3);
    s.giftag(3);
    s.mscal(0x300);
    Mesh m;
    ASSERT_TRUE(decode(&m.m, s)) << SDL_GetError();
    const om_mesh_vertex &v = m.m.vertices[2];
    EXPECT_EQ(v.s, 1);
    EXPECT_EQ(v.t, 2);
    // The third and fourth halfwords go to p and q with their sign. A two-component unpack leaves
    // these two at zero.
    EXPECT_EQ(v.p, -3);
    EXPECT_EQ(v.q, 4);
}

TEST(VifStrip, CodesThatDoNotMakeABatch)
{
    Stream s;
    // Positions under another cycle are not the strip program's; with no
    // batch open the texcoords, colours and kicks that follow do nothing.
    s.stcycl(4, 1);
    s.positions(line(3));
    s.texcoords(3);
    s.colours(3);
    s.mscal(0x300);
    s.code(0x17); // MSCNT with no batch open
    // Each of these codes stands alone with no data behind it. Taking even one word too many would
    // swallow the next code and throw the rest of the stream out of step.
    for (uint32_t c : {0x00u, 0x02u, 0x03u, 0x04u, 0x06u, 0x07u, 0x10u, 0x11u, 0x13u})
        s.code(c, 0, 0x1234);
    // Command 0x20 has one data word and 0x31 has four. The words are all ones so that, if they
    // were not stepped over, they would be read as codes of their own and not pass for NOPs.
    s.code(0x20);
    s.word(0xFFFFFFFF);
    s.code(0x31);
    for (int i = 0; i < 4; i++)
        s.word(0xFFFFFFFF);
    s.words(V4_32, 7, {1, 2, 3, 4}, 1); // an address the program does not read
    s.code(0x80000000u >> 24); // the interrupt bit alone is a NOP
    s.batch(line(3));
    Mesh m;
    ASSERT_TRUE(decode(&m.m, s)) << SDL_GetError();
    // Only the closing batch counts: the three positions sent under the other cycle leave no
    // vertices, and their kick leaves no batch.
    EXPECT_EQ(m.m.vertex_count, 3u);
    EXPECT_EQ(m.m.batch_count, 1u);
}

TEST(VifStrip, RefusesDamagedStreamsAndKeepsTheCounts)
{
    struct Case {
        const char *name;
        // Offsets in the texts depend on what is already in the stream, so the expected text is
        // made while the codes are added. The stream calls return where their code starts, which
        // hex turns into the text.
        std::function<std::string(Stream &)> build; // adds to s, returns the error
    };
    // Opens a batch of three vertices and leaves it open. The cases go on from here, since
    // texcoords, colours and kicks are judged only while a batch is open.
    auto open3 = [](Stream &s) {
        s.stcycl(3, 1);
        s.positions(line(3));
    };
    // Some texts serve two causes. A second texcoord unpack reads as 3 for a batch of 3: the count
    // is right, but the batch has its texcoords already, and the same holds for colours. NLOOP 0
    // in a text means that no GIF tag was seen for this batch. A kick uses its tag up, so the tag
    // of the batch before does not count for the next one.
    const Case cases[] = {
        {"masked unpack", [](Stream &s) { return "vif: masked unpack at " + hex(s.unpack(V4_32 | 0x10, 1, 7)); }},
        {"V2-5", [](Stream &s) { return "vif: unpack 0x67 at " + hex(s.unpack(0x67, 1, 7)); }},
        {"unpack past the end",
         [](Stream &s) {
             // Two V4-32 elements need 32 bytes. One word is given, and filling up to a quadword
             // cannot supply the rest.
             size_t o = s.unpack(V4_32, 2, 7);
             s.word(0);
             return "vif: unpack at " + hex(o) + " runs past the end";
         }},
        {"STROW past the end",
         [](Stream &s) {
             size_t o = s.code(0x30);
             return "vif: VIF command 0x30 at " + hex(o) + " runs past the end";
         }},
        {"MPG", [](Stream &s) { return "vif: VIF command 0x4a at " + hex(s.code(0x4A, 1, 0)); }},
        {"DIRECT", [](Stream &s) { return "vif: VIF command 0x50 at " + hex(s.code(0x50, 0, 1)); }},
        {"STMOD 2", [](Stream &s) { return "vif: STMOD 2 at " + hex(s.stmod(2)); }},
        {"second positions",
         [&](Stream &s) {
             open3(s);
             s.positions(line(3));
             return std::string("vif: second position unpack in a batch");
         }},
        {"V3-32 positions",
         [](Stream &s) {
             s.stcycl(3, 1);
             s.words(V3_32, 3, {0, 0, 0}, 1);
             return std::string("vif: position unpack V3-32");
         }},
        {"V4-5 positions",
         [](Stream &s) {
             s.stcycl(3, 1);
             s.words(V4_5, 3, {0}, 2);
             return std::string("vif: position unpack V4-5");
         }},
        {"V4-16 positions without a header",
         [](Stream &s) {
             s.stmod(1);
             s.stcycl(3, 1);
             s.words(V4_16, 3, {0, 0}, 1);
             return std::string("vif: V4-16 positions without STMOD 1 and a VU 2 header");
         }},
        {"V4-16 positions under STMOD 0",
         [](Stream &s) {
             s.header(0, 0, 0);
             s.stcycl(3, 1);
             s.words(V4_16, 3, {0, 0}, 1);
             return std::string("vif: V4-16 positions without STMOD 1 and a VU 2 header");
         }},
        {"V4-32 positions under STMOD 1",
         [&](Stream &s) {
             s.stmod(1);
             open3(s);
             return std::string("vif: V4-32 positions under STMOD 1");
         }},
        {"texcoords of another count",
         [&](Stream &s) {
             open3(s);
             s.texcoords(2);
             return std::string("vif: texcoord unpack of 2 for a batch of 3");
         }},
        {"second texcoords",
         [&](Stream &s) {
             open3(s);
             s.texcoords(3);
             s.texcoords(3);
             return std::string("vif: texcoord unpack of 3 for a batch of 3");
         }},
        {"V2-32 texcoords",
         [&](Stream &s) {
             open3(s);
             s.words(V2_32, 4, {0, 0, 0, 0, 0, 0}, 3);
             return std::string("vif: texcoord unpack V2-32");
         }},
        {"unsigned texcoords",
         [&](Stream &s) {
             open3(s);
             s.unpack(V2_16, 3, 4, USN);
             s.word(0), s.word(0), s.word(0);
             return std::string("vif: texcoord unpack V2-16 unsigned");
         }},
        {"colours of another count",
         [&](Stream &s) {
             open3(s);
             s.colours(4);
             return std::string("vif: colour unpack of 4 for a batch of 3");
         }},
        {"second colours",
         [&](Stream &s) {
             open3(s);
             s.colours(3);
             s.colours(3);
             return std::string("vif: colour unpack of 3 for a batch of 3");
         }},
        {"V3-8 colours",
         [&](Stream &s) {
             open3(s);
             s.words(0x6A, 5, {0, 0, 0}, 3);
             return std::string("vif: colour unpack V3-8");
         }},
        {"kick elsewhere",
         [&](Stream &s) {
             open3(s);
             s.mscal(0x302);
             return std::string("vif: batch kicked at 0x302");
         }},
        {"kick without texcoords",
         [&](Stream &s) {
             open3(s);
             s.colours(3);
             s.giftag(3);
             s.mscal(0x300);
             return std::string("vif: batch without texcoords");
         }},
        {"kick without colours",
         [&](Stream &s) {
             open3(s);
             s.texcoords(3);
             s.giftag(3);
             s.code(0x15, 0, 0x300); // MSCALF
             return std::string("vif: batch without colours");
         }},
        {"kick without a GIF tag",
         [&](Stream &s) {
             open3(s);
             s.texcoords(3);
             s.colours(3);
             s.mscal(0x300);
             return std::string("vif: batch of 3 vertices under a GIF tag of NLOOP 0");
         }},
        {"GIF tag of another count",
         [&](Stream &s) {
             open3(s);
             s.texcoords(3);
             s.colours(3);
             s.giftag(4);
             s.mscal(0x300);
             return std::string("vif: batch of 3 vertices under a GIF tag of NLOOP 4");
         }},
        {"GIF tag left over from the batch before",
         [&](Stream &s) {
             s.batch(line(3));
             open3(s);
             s.texcoords(3);
             s.colours(3);
             s.mscal(0x300);
             return std::string("vif: batch of 3 vertices under a GIF tag of NLOOP 0");
         }},
        {"MSCNT after positions",
         [&](Stream &s) {
             open3(s);
             s.code(0x17);
             return std::string("vif: batch closed by VIF command 0x17");
         }},
        {"batch never kicked",
         [&](Stream &s) {
             open3(s);
             s.texcoords(3);
             return std::string("vif: batch not kicked");
         }},
        {"texcoords under both modes",
         [](Stream &s) {
             // The first batch takes its texcoords under STMOD 0. The mesh has a single
             // texcoord_offset flag for both kinds, so the texcoords of a second batch under STMOD
             // 1 cannot be described by it.
             s.batch(line(3));
             s.stmod(1);
             s.strow(0, 0, 0, 0);
             s.header(0, 0, 0);
             s.stcycl(3, 1);
             s.unpack(V4_16, 3, 3);
             for (int i = 0; i < 12; i++)
                 s.half(0);
             s.texcoords(3);
             return std::string("vif: texcoords under STMOD 0 and 1 in one geom");
         }},
    };
    for (const Case &c : cases) {
        // Each damaged geom goes to a mesh that already holds a decoded one.
        Mesh m;
        Stream first;
        first.batch(line(4));
        ASSERT_TRUE(decode(&m.m, first)) << SDL_GetError();
        Stream s;
        // A valid batch ahead of the fault, so that a half-decoded geom must be undone.
        s.batch(line(3));
        std::string error = c.build(s);
        EXPECT_FALSE(decode(&m.m, s)) << c.name;
        // Comparing with a std::string makes this a comparison of text and not of pointers.
        EXPECT_EQ(SDL_GetError(), error) << c.name;
        // The counts must be those of the first geom alone. The good batch in front of the damaged
        // part has been decoded by then and has to be taken back.
        EXPECT_EQ(m.m.vertex_count, 4u) << c.name;
        EXPECT_EQ(m.m.triangle_count, 2u) << c.name;
        EXPECT_EQ(m.m.batch_count, 1u) << c.name;
        EXPECT_EQ(m.tris(), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2})) << c.name;
        EXPECT_EQ(m.m.vertices[3].x, 3.0f) << c.name << ": the kept vertices are intact";
    }
}

// A batch laid out whole in the usual way (positions, the cycle
// for the rest, texcoords, colours, GIF tag, kick) with one part changed:
// the batch is refused for that part with the text the part gives wherever
// it stands, and the batches before it are undone. The last rows end the
// geom inside the batch, its data cut short by the geom's end; the first
// two are the unchanged batch, with and without the second cycle.
TEST(VifStrip, RefusesAWholeBatchWithOneFaultyPart)
{
    // The defaults describe a batch that decodes, and a case changes what it is about. Commands,
    // counts and addresses are kept apart so that a code can disagree with the data behind it.
    struct Shape {
        uint32_t positions = V4_32, texcoords = V2_16, tex_flags = 0, tex_n = 3, colours = V4_8, col_address = 5,
                 col_n = 3, nloop = 3, gif_num = 1, kick = 0x14, target = 0x300;
        bool second_cycle = true;
        bool offset = false; // 16-bit positions under STMOD 1
        size_t stop = 0; // the stream ends this many bytes into the colours' data; 0: whole
    };
    struct Case {
        const char *name;
        Shape shape;
        std::string error; // "@" stands for the changed code's offset
    };
    auto with = [](std::function<void(Shape &)> f) {
        Shape w;
        f(w);
        return w;
    };
    // Colours sent to address 4 are reported as a second texcoord unpack, because the address
    // decides what an unpack is for. The expected text of an empty error means that the geom must
    // decode.
    const Case cases[] = {
        {"the usual batch", Shape{}, ""},
        {"no second cycle", with([](Shape &w) { w.second_cycle = false; }), ""},
        {"masked positions", with([](Shape &w) { w.positions = V4_32 | 0x10; }), "vif: masked unpack at @"},
        {"unsigned texcoords", with([](Shape &w) { w.tex_flags = USN; }), "vif: texcoord unpack V2-16 unsigned"},
        {"texcoords of another count", with([](Shape &w) { w.tex_n = 2; }),
         "vif: texcoord unpack of 2 for a batch of 3"},
        {"V2-32 texcoords", with([](Shape &w) { w.texcoords = V2_32; }), "vif: texcoord unpack V2-32"},
        {"colours to the texcoords' address", with([](Shape &w) { w.col_address = 4; }),
         "vif: texcoord unpack of 3 for a batch of 3"},
        {"colours of another count", with([](Shape &w) { w.col_n = 4; }), "vif: colour unpack of 4 for a batch of 3"},
        {"V3-8 colours", with([](Shape &w) { w.colours = 0x6A; }), "vif: colour unpack V3-8"},
        {"GIF tag of another count", with([](Shape &w) { w.nloop = 4; }),
         "vif: batch of 3 vertices under a GIF tag of NLOOP 4"},
        {"GIF tag of two quadwords", with([](Shape &w) { w.gif_num = 2; }), "vif: batch not kicked"},
        {"kick elsewhere", with([](Shape &w) { w.target = 0x302; }), "vif: batch kicked at 0x302"},
        {"MSCNT for the kick", with([](Shape &w) { w.kick = 0x17; }), "vif: batch closed by VIF command 0x17"},
        {"no second cycle, kick elsewhere", with([](Shape &w) { w.second_cycle = false, w.target = 0x301; }),
         "vif: batch kicked at 0x301"},
        {"texcoords under both modes", with([](Shape &w) { w.offset = true; }),
         "vif: texcoords under STMOD 0 and 1 in one geom"},
        {"geom ends in the colours", with([](Shape &w) { w.stop = 8; }), "vif: unpack at @ runs past the end"},
        {"geom ends after the colours", with([](Shape &w) { w.stop = 12; }), "vif: batch not kicked"},
    };
    for (const Case &c : cases) {
        const Shape &w = c.shape;
        Mesh m;
        Stream first;
        first.batch(line(4));
        ASSERT_TRUE(decode(&m.m, first)) << SDL_GetError();
        Stream s;
        s.batch(line(3));
        Stream t;
        if (w.offset) {
            t.stmod(1);
            // Six words are three vertices of four halfwords, the same count as the 32-bit
            // positions in the other branch. With a zero row and header this part is valid, and
            // the refusal comes only at the texcoords.
            t.strow(0, 0, 0, 0);
            t.header(0, 0, 0);
            t.stcycl(3, 1);
            t.unpack(V4_16, 3, 3);
            for (int i = 0; i < 6; i++)
                t.word(0);
        } else {
            t.stcycl(3, 1);
            t.unpack(w.positions, 3, 3);
            for (const auto &v : line(3))
                for (float f : v)
                    t.word(bits(f));
        }
        if (w.second_cycle)
            t.stcycl(1, 1);
        // Only the changed code differs: the data stays that of the usual
        // batch, where a code that counted it otherwise would be misread.
        t.unpack(w.texcoords, w.tex_n, 4, w.tex_flags);
        for (uint32_t i = 0; i < 3; i++)
            t.word(0x00100020u * i);
        // Remembered relative to t, so it stays right when NOPs are added to s further down.
        size_t colours_at = t.b.size();
        t.unpack(w.colours, w.col_n, w.col_address);
        // A geom cut in the colours ends on a quadword, so that no padding
        // stands in for the missing data.
        if (w.stop)
            while ((s.b.size() + t.b.size() + w.stop) % 16)
                s.code(0x00);
        // An offset in a text counts from the start of the flattened stream, whose first 8 bytes
        // are the DMA tag's two upper words. The masked positions stand 4 bytes into t, right
        // after the cycle code; the cut colours stand at colours_at. It has to be worked out after
        // the NOPs have gone into s.
        size_t at = 8 + s.b.size() + (c.error.find("unpack at @ runs") != std::string::npos ? colours_at : 4);
        if (w.stop) {
            // Three V4-8 colours need 12 bytes. A stop of 8 cuts the unpack itself, while 12
            // completes it and ends the geom with the batch still open.
            for (size_t i = 0; i < w.stop / 4; i++)
                t.word(0x80402010u);
        } else {
            for (uint32_t i = 0; i < 3; i++)
                t.word(0x80402010u);
            // 0x8000 is the tag's EOP bit, next to NLOOP in the low 15 bits. It must be masked off
            // before the count is compared, or NLOOP 3 would read as 32771.
            t.words(V4_32, 210, {w.nloop | 0x8000u, 0, 0, 0}, w.gif_num);
            t.code(w.kick, 0, w.target);
            // A tag of two quadwords takes the kick and these as its data.
            if (w.gif_num == 2)
                t.code(0x00), t.code(0x00), t.code(0x00);
        }
        s.b.insert(s.b.end(), t.b.begin(), t.b.end());
        std::string error = c.error;
        if (size_t o = error.find('@'); o != std::string::npos)
            error.replace(o, 1, hex(at));
        if (error.empty()) {
            EXPECT_TRUE(decode(&m.m, s)) << c.name << ": " << SDL_GetError();
            // Four vertices come from the first geom, three from the batch in front and three from
            // the batch under test.
            EXPECT_EQ(m.m.vertex_count, 10u) << c.name;
            EXPECT_EQ(m.m.batch_count, 3u) << c.name;
            EXPECT_EQ(m.tris(), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 7, 8, 9})) << c.name;
            continue;
        }
        EXPECT_FALSE(decode(&m.m, s)) << c.name;
        EXPECT_EQ(SDL_GetError(), error) << c.name;
        EXPECT_EQ(m.m.vertex_count, 4u) << c.name;
        EXPECT_EQ(m.m.triangle_count, 2u) << c.name;
        EXPECT_EQ(m.m.batch_count, 1u) << c.name;
        EXPECT_EQ(m.tris(), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2})) << c.name;
    }
}

// The cycle a batch sets for its texcoords stays after its kick: positions
// that follow without a cycle of their own are not the strip program's.
TEST(VifStrip, ABatchsCycleStaysForTheCodesAfterIt)
{
    for (bool own_cycle : {false, true}) {
        Stream s;
        s.batch(line(3));
        if (own_cycle)
            s.stcycl(3, 1);
        s.positions(line(4));
        s.stcycl(1, 1);
        s.texcoords(4);
        s.colours(4);
        s.giftag(4);
        s.mscal(0x300);
        Mesh m;
        ASSERT_TRUE(decode(&m.m, s)) << SDL_GetError();
        // Without its own cycle the second run of positions opens no batch, and the texcoords,
        // colours and kick after it are passed over without an error. With the cycle set, its 4
        // vertices join the first 3.
        EXPECT_EQ(m.m.vertex_count, own_cycle ? 7u : 3u) << own_cycle;
        EXPECT_EQ(m.m.batch_count, own_cycle ? 2u : 1u) << own_cycle;
    }
}

TEST(VifStrip, ChainFailureReachesTheCaller)
{
    Mesh m;
    // Eight bytes are less than one DMA tag, so the walk fails before any VIF code is seen.
    uint8_t g[8] = {};
    EXPECT_FALSE(om_vif_decode(&m.m, g, sizeof g));
    EXPECT_STREQ(SDL_GetError(), "vif: DMA tag at 0x0 outside the geom");
}

TEST(VifStrip, ManyBatchesGrowTheArraysByDoubling)
{
    Stream s;
    for (int b = 0; b < 20; b++)
        s.batch(line(256));
    Mesh m;
    ASSERT_TRUE(decode(&m.m, s)) << SDL_GetError();
    EXPECT_EQ(m.m.vertex_count, 5120u);
    EXPECT_EQ(m.m.triangle_count, 20u * 254);
    // 20 * 256 = 5120 vertices. Doubling from 256 passes 4096 and stops at 8192. The 5080
    // triangles end at the same capacity.
    EXPECT_EQ(m.m.vertex_capacity, 8192u);
    EXPECT_EQ(m.m.index_capacity, 8192u) << "counted in triangles";
    // Each strip of 256 vertices gives 254 triangles of three indices. Entry 3 * 254 * 19 is
    // therefore the first corner of the last batch, whose vertices start at 256 * 19.
    EXPECT_EQ(m.m.indices[3 * 254 * 19], 256u * 19);
    EXPECT_EQ(m.m.vertices[5119].x, 255.0f);
}

TEST(VifStrip, AFreshMeshGetsArraysOfTheSizeItsStripsNeed)
{
    // Up to 512 vertices a fresh mesh ends with arrays of just the size it needs: 3 batches of 5
    // give 15 vertices and 9 triangles. Above that the capacities come from doubling, so 768
    // vertices and 762 triangles both get 1024. A damaged geom follows the same split: the small
    // one leaves no arrays, the large one leaves its grown arrays with all counts at zero.
    struct Case {
        const char *name;
        uint32_t batches, n; // batches of n vertices each
        bool damaged;        // a masked unpack after them
        uint32_t vertex_capacity, index_capacity; // 0: no array
    } cases[] = {
        {"small batches", 3, 5, false, 15, 9},
        {"a strip without triangles", 1, 2, false, 2, 0},
        {"no batch", 0, 3, false, 0, 0},
        {"512 vertices", 2, 256, false, 512, 508},
        {"more than 512 vertices doubles from 256", 3, 256, false, 1024, 1024},
        {"a damaged geom leaves no arrays", 2, 5, true, 0, 0},
        {"a damaged geom keeps heap arrays that grew", 3, 256, true, 1024, 1024},
    };
    for (const Case &c : cases) {
        Stream s;
        for (uint32_t b = 0; b < c.batches; b++)
            s.batch(line(c.n));
        if (c.damaged)
            s.unpack(V4_32 | 0x10, 1, 7);
        Mesh m;
        // Decoding comes first and its result is compared with the damaged flag, so the error text
        // in the message means something only when a good geom is refused.
        EXPECT_EQ(decode(&m.m, s), !c.damaged) << c.name << ": " << SDL_GetError();
        const uint32_t vertices = c.damaged ? 0 : c.batches * c.n;
        const uint32_t triangles = c.damaged || c.n < 3 ? 0 : c.batches * (c.n - 2);
        EXPECT_EQ(m.m.vertex_count, vertices) << c.name;
        EXPECT_EQ(m.m.triangle_count, triangles) << c.name;
        EXPECT_EQ(m.m.vertex_capacity, c.vertex_capacity) << c.name;
        EXPECT_EQ(m.m.index_capacity, c.index_capacity) << c.name;
        // A capacity of zero and a null array must go together. A strip of two vertices therefore
        // has a vertex array and no index array.
        EXPECT_EQ(m.m.vertices != nullptr, c.vertex_capacity != 0) << c.name;
        EXPECT_EQ(m.m.indices != nullptr, c.index_capacity != 0) << c.name;
        // Every vertex and triangle reached the arrays it ended in.
        for (uint32_t i = 0; i < vertices; i++)
            ASSERT_EQ(m.m.vertices[i].x, (float)(i % c.n)) << c.name << ": vertex " << i;
        for (uint32_t t = 0; t < triangles; t++)
            ASSERT_EQ(m.m.indices[3 * t], c.n * (t / (c.n - 2)) + t % (c.n - 2)) << c.name << ": triangle " << t;
    }
}

// ---------------------------------------------------------------- arrays

TEST(VifArrays, ReserveDoublesFrom256AndRefusesHugeCounts)
{
    void *a = nullptr;
    uint32_t cap = 0;
    // Asking for zero elements succeeds without making an array, so a mesh with no triangles can
    // keep a null index pointer.
    ASSERT_TRUE(om_vif_reserve(&a, &cap, 0, 4));
    EXPECT_EQ(cap, 0u);
    ASSERT_TRUE(om_vif_reserve(&a, &cap, 1, 4));
    EXPECT_EQ(cap, 256u);
    ASSERT_TRUE(om_vif_reserve(&a, &cap, 257, 4));
    EXPECT_EQ(cap, 512u);
    ASSERT_TRUE(om_vif_reserve(&a, &cap, 3000, 4));
    EXPECT_EQ(cap, 4096u);
    // A smaller request leaves the capacity as it is: the array grows but does not shrink.
    ASSERT_TRUE(om_vif_reserve(&a, &cap, 100, 4));
    EXPECT_EQ(cap, 4096u);
    void *kept = a;
    // The count is 64 bits wide, so 2^31 arrives whole and is refused instead of being doubled
    // towards. The array and its capacity must survive the refusal, because the caller still owns
    // what it has and goes on using it.
    EXPECT_FALSE(om_vif_reserve(&a, &cap, (uint64_t)1 << 31, 1));
    EXPECT_STREQ(SDL_GetError(), "vif: mesh too large");
    EXPECT_EQ(a, kept);
    EXPECT_EQ(cap, 4096u);
    SDL_free(a);
}

TEST(VifArrays, FreeLeavesTheGpuNames)
{
    om_mesh m{};
    Stream s;
    s.batch(line(3));
    ASSERT_TRUE(decode(&m, s));
    // Made-up names, set after decoding. om_vif_free leaves them in the mesh, so deleting the GPU
    // objects remains the caller's job.
    m.vertex_array = 7;
    m.vertex_buffer = 8;
    m.index_buffer = 9;
    om_vif_free(&m);
    EXPECT_EQ(m.vertices, nullptr);
    EXPECT_EQ(m.indices, nullptr);
    // All terms are unsigned and small, so the sum is zero only if each one is. The names below
    // add up in the same way: 7 + 8 + 9 = 24.
    EXPECT_EQ(m.vertex_count + m.triangle_count + m.batch_count + m.vertex_capacity + m.index_capacity, 0u);
    EXPECT_EQ(m.vertex_array + m.vertex_buffer + m.index_buffer, 24u);
}

// A mesh made in one block holds what a fresh mesh gets from the same geom,
// gives the same reason when the geom is refused, and grows like any mesh
// when more strips or ordering-table triangles are appended (its arrays
// leave the block, which has no room past them).
TEST(VifArrays, AOneBlockMeshIsAFreshMeshThatGrowsOutOfItsBlock)
{
    // The smallest useful ordering-table geom: a header whose first byte, the count, is 1, and one
    // triangle of zeros.
    std::vector<uint8_t> ot(OM_VIF_OT_HEADER + OM_VIF_OT_TRIANGLE, 0);
    ot[0] = 1;
    struct Case {
        const char *name;
        uint32_t batches, n;
        bool damaged;
    } cases[] = {
        {"small batches", 3, 5, false},
        {"a strip without triangles", 1, 2, false},
        {"no batch", 0, 3, false},
        {"more than 512 vertices", 3, 256, false},
        {"a damaged geom", 2, 5, true},
    };
    // Compares capacities as well as contents, so both meshes must also have grown in the same
    // steps. Arrays are compared up to the counts only, as the room behind them need not hold the
    // same bytes. A triangle is three 4-byte indices, hence 12.
    auto same = [](const om_mesh &a, const om_mesh &b, const std::string &what) {
        EXPECT_EQ(a.vertex_count, b.vertex_count) << what;
        EXPECT_EQ(a.triangle_count, b.triangle_count) << what;
        EXPECT_EQ(a.batch_count, b.batch_count) << what;
        EXPECT_EQ(a.vertex_capacity, b.vertex_capacity) << what;
        EXPECT_EQ(a.index_capacity, b.index_capacity) << what;
        EXPECT_EQ(a.texcoord_offset, b.texcoord_offset) << what;
        EXPECT_EQ(a.vertices != nullptr, b.vertices != nullptr) << what;
        EXPECT_EQ(a.indices != nullptr, b.indices != nullptr) << what;
        if (a.vertices && b.vertices) {
            EXPECT_EQ(memcmp(a.vertices, b.vertices, sizeof *a.vertices * a.vertex_count), 0) << what;
        }
        if (a.indices && b.indices) {
            EXPECT_EQ(memcmp(a.indices, b.indices, 12 * (size_t)a.triangle_count), 0) << what;
        }
    };
    for (const Case &c : cases) {
        Stream s;
        for (uint32_t b = 0; b < c.batches; b++)
            s.batch(line(c.n));
        if (c.damaged)
            s.unpack(V4_32 | 0x10, 1, 7);
        std::vector<uint8_t> g = s.geom();
        Mesh fresh;
        bool ok = om_vif_decode(&fresh.m, g.data(), g.size());
        // The text is copied before the error is cleared. Otherwise the second decode could fail
        // without a reason of its own and still seem to give the right one.
        std::string reason = ok ? "" : SDL_GetError();
        SDL_ClearError();
        om_mesh *block = om_vif_decode_new(g.data(), g.size());
        // Fatal, because the mesh is used through the pointer from here on. For a refused geom
        // null is the right result and leaves nothing to free.
        ASSERT_EQ(block != nullptr, ok) << c.name;
        if (!block) {
            EXPECT_EQ(reason, SDL_GetError()) << c.name;
            continue;
        }
        same(*block, fresh.m, c.name);
        Stream more;
        more.batch(line(7));
        // The same additions go to both meshes, first strips and then a triangle. Each comparison
        // afterwards shows that growing out of the block kept the old contents and gave the same
        // capacities as growing a plain mesh.
        ASSERT_TRUE(decode(block, more)) << c.name << ": " << SDL_GetError();
        ASSERT_TRUE(decode(&fresh.m, more)) << c.name;
        same(*block, fresh.m, std::string(c.name) + ", strips appended");
        ASSERT_TRUE(om_vif_otbatch(block, ot.data(), ot.size())) << c.name << ": " << SDL_GetError();
        ASSERT_TRUE(om_vif_otbatch(&fresh.m, ot.data(), ot.size())) << c.name;
        same(*block, fresh.m, std::string(c.name) + ", triangles appended");
        // The order matters: om_vif_free reads the mesh to release arrays that have left the
        // block, and the mesh itself lies in the block that SDL_free gives back.
        om_vif_free(block);
        SDL_free(block);
    }
}
