// Skinned batches decoded from hand-made DMA lists: a group tag, matrix
// REF tags and CALLs of RET blocks whose VIF codes fill the model of the
// vector unit's memory and start the batch and skinmod programs.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_skin.h"
#include "tests/port/render/skin/skin_builder.h"

using namespace skinb;

namespace {

// Owns one decoded mesh. It starts zeroed because om_vif_skin gives back whatever the mesh still
// holds before decoding, so the pointers must be null the first time. run may be called again, and
// the destructor frees the last decode.
struct Mesh {
    om_skin_mesh m;
    Mesh() { memset(&m, 0, sizeof m); }
    ~Mesh() { om_vif_skin_free(&m); }
    bool run(const Geom &g) { return om_vif_skin(&m, g.b.data(), g.b.size()); }
};

// A geom of one group with joints 5 and 9 and one CALL.
Geom one(const Block &b)
{
    // The order of the matrix tags numbers the slots that vertices name: slot 0 is joint 5, slot 1
    // is joint 9. The five tags take 5 * 16 bytes, so the block starts at 0x50, which the offsets
    // in later error texts rely on.
    return build({group(), matrix(5), matrix(9), call(b), ret()});
}

// Returns the SDL error of a stream that must be refused. If the stream decodes, "(decoded)"
// matches no expected text and the caller's comparison fails. A refused decode must also leave no
// vertices behind.
std::string fails(const Geom &g)
{
    Mesh mesh;
    if (mesh.run(g))
        return "(decoded)";
    EXPECT_EQ(mesh.m.vertices, nullptr);
    EXPECT_EQ(mesh.m.vertex_count, 0u);
    EXPECT_EQ(mesh.m.vertex_capacity, 0u);
    return SDL_GetError();
}

std::vector<Vtx> strip(int n)
{
    std::vector<Vtx> vs(n);
    for (int i = 0; i < n; i++)
        vs[i].x = (float)i;
    return vs;
}

TEST(Skin, BatchBecomesVerticesWithTheirJointsAndTriangles)
{
    std::vector<Vtx> vs = strip(4);
    vs[1].normal_slot = 1;
    vs[1].first = 2;
    vs[1].weight[0] = 0.25f, vs[1].slot[0] = 1;
    vs[1].weight[1] = 0.75f, vs[1].slot[1] = 0;
    Mesh mesh;
    ASSERT_TRUE(mesh.run(one(batch(vs)))) << SDL_GetError();
    const om_skin_mesh &m = mesh.m;
    ASSERT_EQ(m.vertex_count, 4u);
    EXPECT_EQ(m.batch_count, 1u);
    EXPECT_EQ(m.delta_count, 0u);
    EXPECT_EQ(m.highest_joint, 9);
    const om_skin_vertex &v = m.vertices[1];
    EXPECT_EQ(v.pos[0], 1.0f);
    // The small integers stay in the floats' lowest bits.
    EXPECT_EQ(bits(v.nrm[0]), bits(0.25f) & ~0xFFu);
    EXPECT_EQ(bits(v.st[0]), bits(0.125f) | 1);
    EXPECT_EQ(bits(v.st[1]), (bits(0.375f) & ~7u) | 2);
    EXPECT_EQ(v.normal_joint, 9);
    // Weights are fixed point with 32768 for 1.0, so 0.25 gives 8192 and 0.75 gives 24576.
    EXPECT_EQ(v.weight[0], 8192);
    EXPECT_EQ(v.joint[0], 9);
    EXPECT_EQ(v.weight[1], 24576);
    EXPECT_EQ(v.joint[1], 5);
    for (int j = 2; j < 8; j++)
        EXPECT_EQ(v.weight[j] | v.joint[j], 0) << j;
    EXPECT_EQ(m.vertices[0].weight[0], 32768);
    EXPECT_EQ(m.vertices[0].joint[0], 5);
    ASSERT_EQ(m.triangle_count, 2u);
    // A strip of n vertices gives n - 2 triangles. The second has its last two corners swapped to
    // keep the winding: 1 2 3 is written as 1 3 2.
    const uint32_t want[6] = {0, 1, 2, 1, 3, 2};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(m.triangles[k], want[k]) << k;
}

// The header counts quadwords, four to a vertex: 168 is 42 vertices, the most a batch may hold. 6
// is no multiple of four, 0 is an empty batch and 172 would need a 43rd vertex. The GIF tag's
// NLOOP must agree with the vertex count.
TEST(Skin, BatchHeaderAndGifTag)
{
    struct Row {
        int32_t header;
        uint32_t vertices;
        const char *error;
    } rows[] = {
        {6, 0, "vif: skin batch header 6"},
        {0, 0, "vif: skin batch header 0"},
        {172, 0, "vif: skin batch header 172"},
        {168, 42, nullptr},
    };
    for (const Row &r : rows) {
        Block b;
        upload(b, strip(42), r.header).mscal(0x302);
        Mesh mesh;
        bool ok = mesh.run(one(b));
        if (r.error) {
            EXPECT_FALSE(ok) << r.header;
            EXPECT_STREQ(SDL_GetError(), r.error);
        } else {
            ASSERT_TRUE(ok) << SDL_GetError();
            EXPECT_EQ(mesh.m.vertex_count, r.vertices);
            EXPECT_EQ(mesh.m.triangle_count, 40u);
        }
    }
    Block b;
    upload(b, strip(3), -1, 4).mscal(0x302);
    EXPECT_EQ(fails(one(b)), "vif: skin batch of 3 vertices under a GIF tag of NLOOP 4");
}

TEST(Skin, DuplicatesReuseTheirVertex)
{
    std::vector<Vtx> vs = strip(4);
    // dupe is one more than the index of the repeated vertex, so vertex 3 is vertex 0 again. It
    // adds no vertex but still ends a triangle: corners 1 2 3, swapped to 1 3 2, become 1 0 2.
    // Leaving out the triangle at vertex 2 does not shift the winding.
    vs[3].dupe = 1;
    vs[2].no_triangle = true;
    Mesh mesh;
    ASSERT_TRUE(mesh.run(one(batch(vs)))) << SDL_GetError();
    EXPECT_EQ(mesh.m.vertex_count, 3u);
    EXPECT_EQ(mesh.m.duplicate_count, 1u);
    ASSERT_EQ(mesh.m.triangle_count, 1u); // vertex 2 ends none
    EXPECT_EQ(mesh.m.triangles[0], 1u);
    EXPECT_EQ(mesh.m.triangles[1], 0u);
    EXPECT_EQ(mesh.m.triangles[2], 2u);

    // A duplicate must point back to an earlier vertex. At vertex 2, tag 3 names the vertex itself
    // and tag 4 names vertex 3, beyond the batch.
    for (uint32_t tag : {3u, 4u}) {
        std::vector<Vtx> bad = strip(3);
        bad[2].dupe = tag;
        EXPECT_EQ(fails(one(batch(bad))), "vif: skin vertex 2 a dupe of vertex " + std::to_string(tag - 1));
    }
}

// The first group holds one to four weights. A second group of up to four is allowed only when the
// first is full, so 3 + 1 is refused and 4 + 4 passes. Weights lie between 0 and 1, and slots stay
// below the two matrices loaded.
TEST(Skin, WeightGroupsAndSlots)
{
    struct Row {
        uint32_t first, second;
        float weight;
        uint32_t slot;
        uint32_t normal_slot;
        const char *error;
    } rows[] = {
        {3, 1, 0.5f, 0, 0, "vif: skin vertex 0 with 3 + 1 weights"},
        {0, 0, 0.5f, 0, 0, "vif: skin vertex 0 with 0 + 0 weights"},
        {5, 0, 0.5f, 0, 0, "vif: skin vertex 0 with 5 + 0 weights"},
        {4, 5, 0.5f, 0, 0, "vif: skin vertex 0 with 4 + 5 weights"},
        {1, 0, 2.0f, 0, 0, "vif: skin vertex 0 weight 0 (slot 0 of 2)"},
        {1, 0, -1.0f, 0, 0, "vif: skin vertex 0 weight 0 (slot 0 of 2)"},
        {1, 0, 0.5f, 2, 0, "vif: skin vertex 0 weight 0 (slot 2 of 2)"},
        {1, 0, 0.5f, 0, 2, "vif: skin vertex 0 without its weights or normal matrix"},
        {4, 4, 0.5f, 1, 1, nullptr},
    };
    for (const Row &r : rows) {
        Vtx v;
        v.first = r.first, v.second = r.second, v.normal_slot = r.normal_slot;
        for (int j = 0; j < 8; j++)
            v.weight[j] = r.weight, v.slot[j] = r.slot;
        Mesh mesh;
        bool ok = mesh.run(one(batch({v})));
        if (r.error) {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(SDL_GetError(), r.error);
            continue;
        }
        ASSERT_TRUE(ok) << SDL_GetError();
        for (int j = 0; j < 8; j++) {
            EXPECT_EQ(mesh.m.vertices[0].weight[j], 16384) << j;
            EXPECT_EQ(mesh.m.vertices[0].joint[j], 9) << j;
        }
    }
    // A second group needs its quadword: upload only three of the four.
    Vtx v;
    v.first = 4, v.second = 1;
    Block b;
    b.stcycl(1, 1).qws(2, {{4, 0, 0, 0}}).qws(210, {{1, 0, 0, 0}});
    auto q = quads(v);
    q.pop_back();
    b.qws(3, q).mscal(0x302);
    EXPECT_EQ(fails(one(b)), "vif: skin vertex 0 without its weights or normal matrix");
    // The vertex's own first two quadwords.
    Block c;
    c.stcycl(1, 1).qws(2, {{4, 0, 0, 0}}).qws(210, {{1, 0, 0, 0}}).qws(3, {quads(v)[0]}).mscal(0x302);
    EXPECT_EQ(fails(one(c)), "vif: skin vertex 0 not uploaded");
}

TEST(Skin, SkinmodDeltasLandOnTheirVertices)
{
    std::vector<Vtx> vs = strip(3);
    Block b;
    upload(b, vs);
    // A delta's last word is the TOP-relative address of a vertex's first quadword. Vertices start
    // at 3 and take four each, so 7 is vertex 1 and 11 is vertex 2. Each skinmod run is ended by
    // MSCNT, and MSCAL 0x302 then kicks the batch once.
    b.mod(2, {{bits(0.5f), bits(1.5f), bits(2.5f), 7}, {bits(-1.0f), 0, 0, 11}});
    b.mscnt();
    b.mod(4, {{bits(3.0f), 0, 0, 7}});
    b.mscnt().mscal(0x302);
    Mesh mesh;
    ASSERT_TRUE(mesh.run(one(b))) << SDL_GetError();
    const om_skin_mesh &m = mesh.m;
    ASSERT_EQ(m.delta_count, 3u);
    EXPECT_EQ(m.vertices[0].delta_count, 0);
    // Deltas are regrouped by vertex instead of kept in stream order, so first_delta and
    // delta_count can describe one unbroken run: two for vertex 1, then one for vertex 2.
    EXPECT_EQ(m.vertices[1].first_delta, 0u);
    EXPECT_EQ(m.vertices[1].delta_count, 2);
    EXPECT_EQ(m.vertices[2].first_delta, 2u);
    EXPECT_EQ(m.vertices[2].delta_count, 1);
    EXPECT_EQ(m.deltas[0][0], 0.5f);
    EXPECT_EQ(m.deltas[0][2], 2.5f);
    EXPECT_EQ(m.deltas[0][3], 2.0f);
    EXPECT_EQ(m.deltas[1][0], 3.0f);
    EXPECT_EQ(m.deltas[1][3], 4.0f);
    EXPECT_EQ(m.deltas[2][0], -1.0f);
    EXPECT_EQ(m.deltas[2][3], 2.0f);
}

TEST(Skin, SkinmodFaults)
{
    std::vector<Vtx> vs = strip(3);
    auto with = [&](auto add) {
        Block b;
        upload(b, vs);
        add(b);
        return fails(one(b));
    };
    EXPECT_EQ(with([](Block &b) { b.qws(56, {{1, 58, 0, 0}}, 0).mscal(0x0C); }), "vif: skinmod header (1, 58)");
    EXPECT_EQ(with([](Block &b) { b.qws(56, {{(uint32_t)-1, 59, 0, 0}, {0, 0, 0, 3}}, 0).mscal(0x0C); }),
              "vif: skinmod header (-1, 59)");
    EXPECT_EQ(with([](Block &b) { b.mscal(0x0C); }), "vif: skinmod header (0, 0)");
    // 8 is vertex 1's second quadword; a delta may aim only at a first one, such as 3 or 7.
    EXPECT_EQ(with([](Block &b) { b.mod(0, {{0, 0, 0, 3}, {0, 0, 0, 8}}); }), "vif: skinmod delta 1 aimed at TOP + 0x8");
    // The header calls for a second delta but only one was uploaded. The unwritten quadword reads
    // as zero and so aims at TOP + 0x0.
    EXPECT_EQ(with([](Block &b) { b.qws(56, {{0, 60, 0, 0}, {0, 0, 0, 3}}, 0).mscal(0x0C); }),
              "vif: skinmod delta 1 aimed at TOP + 0x0");
    // 15 is 3 + 4 * 3, a well-formed address, but it belongs to a vertex 3 that this batch lacks.
    EXPECT_EQ(with([](Block &b) { b.mod(0, {{0, 0, 0, 15}}).mscnt().mscal(0x302); }),
              "vif: skinmod delta for vertex 3 of a batch of 3");
    {
        Block b;
        upload(b, vs).mod(0, {{0, 0, 0, 3}});
        // Index of the code added next. Even a NOP between the skinmod start and its MSCNT is
        // refused, and the error gives its offset: five tags, 8 bytes before the block's codes,
        // then 4 bytes per word.
        size_t word = b.w.size();
        b.code(0x00);
        char want[64];
        SDL_snprintf(want, sizeof want, "vif: skinmod not ended by MSCNT at 0x%zx", (size_t)(5 * 16 + 8 + 4 * word));
        EXPECT_EQ(fails(one(b)), want);
    }
    EXPECT_EQ(with([](Block &b) { b.mod(0, {{0, 0, 0, 3}}).mscnt(); }), "vif: skin batch not kicked");
    // The first MSCNT ends the skinmod program, the second would start the batch. A batch with
    // deltas must be started by MSCAL instead.
    EXPECT_EQ(with([](Block &b) { b.mod(0, {{0, 0, 0, 3}}).mscnt().mscnt(); }),
              "vif: blended skin batch continued by MSCNT");
    EXPECT_EQ(with([](Block &b) { b.mod(0, {{0, 0, 0, 3}}); }), "vif: skin batch not kicked");

    std::vector<Vtx> dup = strip(3);
    dup[2].dupe = 1;
    Block b;
    // 11 is vertex 2, which is inside the count but repeats vertex 0, so it has no vertex of its
    // own to take a delta.
    upload(b, dup).mod(0, {{0, 0, 0, 11}}).mscnt().mscal(0x302);
    EXPECT_EQ(fails(one(b)), "vif: skinmod delta for vertex 2 of a batch of 3");
}

TEST(Skin, MscntContinuesABatch)
{
    Block b;
    upload(b, strip(3)).mscnt();
    EXPECT_EQ(fails(one(b)), "vif: first skin batch continued by MSCNT");

    Block c = batch(strip(3));
    upload(c, strip(4)).mscnt();
    Mesh mesh;
    ASSERT_TRUE(mesh.run(one(c))) << SDL_GetError();
    EXPECT_EQ(mesh.m.batch_count, 2u);
    // Indices count across the whole mesh, so the second batch starts at vertex 3. No triangle
    // joins the strips: 3 and 4 vertices give 1 + 2.
    EXPECT_EQ(mesh.m.vertex_count, 7u);
    ASSERT_EQ(mesh.m.triangle_count, 3u);
    EXPECT_EQ(mesh.m.triangles[3], 3u); // the second batch's first triangle

    // The batch buffer is forgotten after a batch: a continue without new
    // uploads has no header.
    Block d = batch(strip(3));
    d.mscnt();
    EXPECT_EQ(fails(one(d)), "vif: skin batch header 0");
}

TEST(Skin, UnpackAddressingAndWidening)
{
    // Under STCYCL 4,2 elements go to 3, 4, 7, 8: vertex 0's and vertex
    // 1's first two quadwords, whose weights follow separately.
    std::vector<Vtx> vs = strip(2);
    auto q0 = quads(vs[0]), q1 = quads(vs[1]);
    Block b;
    b.stcycl(1, 1).code(V1_32, 1, 2 | FLG);
    b.w.push_back(8); // one word fills the header quadword
    b.qws(210, {{2, 0, 0, 0}});
    b.stcycl(4, 2).qws(3, {q0[0], q0[1], q1[0], q1[1]});
    // The same cycle started at 5 writes 5, 6, 9 and 10, the gaps the unpack before it skipped.
    b.qws(5, {q0[2], q0[3], q1[2], q1[3]});
    b.mscal(0x302);
    Mesh mesh;
    ASSERT_TRUE(mesh.run(one(b))) << SDL_GetError();
    ASSERT_EQ(mesh.m.vertex_count, 2u);
    EXPECT_EQ(mesh.m.vertices[1].pos[0], 1.0f);
    EXPECT_EQ(mesh.m.vertices[1].weight[0], 32768);

    // 16-bit components are sign-extended unless USN is set.
    for (uint32_t flags : {0u, (uint32_t)USN}) {
        Block c;
        c.stcycl(1, 1).code(V2_16, 1, 2 | FLG | flags);
        // The low half 0xFFFC is -4 sign-extended and 65532 otherwise. Neither is a valid header,
        // so the error text reveals the widened value.
        c.w.push_back(0x0000FFFC);
        c.mscal(0x302);
        EXPECT_EQ(fails(one(c)), flags ? "vif: skin batch header 65532" : "vif: skin batch header -4");
    }
}

TEST(Skin, StreamFaults)
{
    struct Row {
        Block block;
        const char *error;
    };
    const size_t base = 5 * 16 + 8; // the RET block's codes in the geom
    auto at = [&](size_t word) {
        char s[24];
        SDL_snprintf(s, sizeof s, "0x%zx", base + 4 * word);
        return std::string(s);
    };
    std::vector<std::pair<Block, std::string>> rows;
    rows.push_back({Block().stcycl(1, 1).code(0x7C, 1, 2 | FLG), "vif: masked unpack at " + at(1)});
    rows.push_back({Block().stcycl(1, 1).code(V4_32, 4, 2 | FLG), "vif: unpack at " + at(1) + " runs past the end"});
    rows.push_back({Block().stcycl(1, 1).code(V4_5, 1, 2 | FLG).code(0), "vif: skin unpack 0x6f under STCYCL 1,1 at " + at(1)});
    rows.push_back({Block().qws(2, {{4, 0, 0, 0}}), "vif: skin unpack 0x6c under STCYCL 0,0 at " + at(0)});
    rows.push_back({Block().stcycl(8, 1), "vif: skin STCYCL 8,1 at " + at(0)});
    rows.push_back({Block().stcycl(2, 4), "vif: skin STCYCL 2,4 at " + at(0)});
    // Three elements from 209 reach 211 (0xd3), one past the GIF tag at 210. The error names the
    // element that falls outside, not the start of the unpack.
    rows.push_back({Block().stcycl(1, 1).qws(209, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
                    "vif: skin unpack to VU TOP + 0xd3 at " + at(1)});
    // Without FLG the address is absolute, and only 56 to 98 may be written that way: 55 is just
    // below the range, and 99 (0x63) just above it.
    rows.push_back({Block().stcycl(1, 1).qws(55, {{0, 0, 0, 0}}, 0), "vif: skin unpack to VU 0x37 at " + at(1)});
    rows.push_back({Block().stcycl(1, 1).qws(98, {{0, 0, 0, 0}, {0, 0, 0, 0}}, 0),
                    "vif: skin unpack to VU 0x63 at " + at(1)});
    rows.push_back({Block().code(0x05), "vif: VIF command 0x05 at " + at(0) + " in a skin stream"});
    rows.push_back({Block().code(0x15, 0, 0x302), "vif: VIF command 0x15 at " + at(0) + " in a skin stream"});
    rows.push_back({Block().mscal(0x300), "vif: skin batch kicked at 0x300"});
    for (auto &r : rows)
        EXPECT_EQ(fails(one(r.first)), r.second);
    // The last skinmod quadword is 98.
    Block ok;
    ok.stcycl(1, 1).qws(98, {{0, 0, 0, 0}}, 0);
    Mesh mesh;
    EXPECT_TRUE(mesh.run(one(ok))) << SDL_GetError();
}

TEST(Skin, DmaListFaults)
{
    const Block b = batch(strip(3));
    struct Row {
        std::vector<Item> items;
        const char *error;
    };
    // Each tag is 16 bytes, so an item's place gives its offset: a ninth matrix lies at 0x90, one
    // more than a group may have. Matrix addresses are multiples of 64, and 0x4000 would be joint
    // 256. A CALL needs a matrix before it, an aligned target inside the geom, and a RET block
    // there that does not run past the end.
    std::vector<Row> rows = {
        {{group(), matrix(1)}, "vif: skin DMA tag at 0x20 outside the geom"},
        {{}, "vif: skin DMA tag at 0x0 outside the geom"},
        {{raw(1u << 28 | 1, 0, 0x01000108), ret()}, "vif: skin group tag at 0x0"},
        {{raw(1u << 28, 0, 0x01000101), ret()}, "vif: skin group tag at 0x0"},
        {{group(), raw(3u << 28 | 3, 0, 0, 0x6C040018), ret()}, "vif: skin matrix tag at 0x10"},
        {{group(), raw(3u << 28 | 4, 32, 0, 0x6C040018), ret()}, "vif: skin matrix tag at 0x10"},
        {{group(), raw(3u << 28 | 4, 0x4000, 0, 0x6C040018), ret()}, "vif: skin matrix tag at 0x10"},
        {{group(), raw(3u << 28 | 4, 64, 0, 0x6C040019), ret()}, "vif: skin matrix tag at 0x10"},
        {{group(), raw(3u << 28 | 4, 64, 0, 0x68040018), ret()}, "vif: skin matrix tag at 0x10"},
        {{group(), matrix(0), matrix(1), matrix(2), matrix(3), matrix(4), matrix(5), matrix(6), matrix(7),
          matrix(8), ret()},
         "vif: skin matrix tag at 0x90"},
        {{group(), call(b), ret()}, "vif: skin CALL at 0x10 to 0x30"},
        {{group(), matrix(1), raw(5u << 28, 0x24), ret()}, "vif: skin CALL at 0x20 to 0x24"},
        {{group(), matrix(1), raw(5u << 28, 0x40), ret()}, "vif: skin CALL at 0x20 to 0x40"},
        {{group(), matrix(1), raw(5u << 28, 0x00), ret()}, "vif: skin CALL at 0x20 reaches no RET block"},
        {{group(), matrix(1), raw(5u << 28, 0x40), ret(), raw(6u << 28 | 1, 0)},
         "vif: skin CALL at 0x20 reaches no RET block"},
        {{group(), raw(2u << 28, 0), ret()}, "vif: skin DMA tag id 2 at 0x10"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(fails(build(r.items)), r.error);
    // A new group forgets the matrices of the last.
    Geom forgot = build({group(), matrix(1), call(b), group(), call(b), ret()});
    // build decides where the block goes, so the expected target is read from the second word of
    // the CALL tag at 0x40, low byte first.
    EXPECT_EQ(fails(forgot), "vif: skin CALL at 0x40 to 0x" + [&] {
        char s[16];
        SDL_snprintf(s, sizeof s, "%x", (unsigned)(forgot.b[0x44] | forgot.b[0x45] << 8));
        return std::string(s);
    }());
    Mesh mesh;
    ASSERT_TRUE(mesh.run(build({group(), matrix(1), call(b), group(), matrix(7), call(b), ret()}))) << SDL_GetError();
    EXPECT_EQ(mesh.m.batch_count, 2u);
    EXPECT_EQ(mesh.m.vertices[3].joint[0], 7);
    EXPECT_EQ(mesh.m.highest_joint, 7);
}

TEST(Skin, FailureAfterABatchFreesTheMesh)
{
    Block b = batch(strip(3));
    b.mscal(0x300);
    Mesh mesh;
    // A mesh that still holds a decode gives it back before the next.
    ASSERT_TRUE(mesh.run(one(batch(strip(3)))));
    // The bad kick comes after a finished batch, so the failure must drop that partly built mesh
    // as well as the earlier decode.
    ASSERT_FALSE(mesh.run(one(b)));
    EXPECT_EQ(mesh.m.vertices, nullptr);
    EXPECT_EQ(mesh.m.triangles, nullptr);
    EXPECT_EQ(mesh.m.triangle_count, 0u);
    EXPECT_EQ(mesh.m.batch_count, 0u);
    EXPECT_EQ(mesh.m.highest_joint, 0);
}

} // namespace
