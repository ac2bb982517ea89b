// The shadow drawing on the game thread: which stencil list each face of a
// volume joins, how much of an outline becomes sides and cap, shadow-mesh
// faces, the commands of the whole pass, blob-shadow quads and footprints.
#include <gtest/gtest.h>

#include <math.h>

#include "ka3d/kahgobj.h"
#include "ka3d/kalight.h"
#include "ka3d/katex.h"
#include "kamath/kavec.h"
#include "shadow_fixture.h"

namespace {

class Shadow : public ::testing::Test {
protected:
    void SetUp() override { omtest::shadow_setup(); }
    void TearDown() override { omtest::shadow_teardown(); }
    static uint32_t total() { return om_fx2_tris[0].count + om_fx2_tris[1].count; }
};

TEST_F(Shadow, OutlinesGiveSidesAndACapFromFourPoints)
{
    const kavec_s light = {0, -4, 0};
    const kavec_s ring[5] = {{0, 1, 10}, {1, 1, 10}, {1, 1, 11}, {0, 1, 11}, {0, 1, 10}};
    struct Case {
        int n, cap;
        uint32_t verts;
    } cases[] = {
        {0, 1, 0},           {1, 1, 0},
        {2, 1, 6},           // one edge, no cap
        {3, 1, 12},          // two edges, still no cap
        {4, 1, 18 + 3},      // three edges and a triangle
        {5, 1, 24 + 6},      // the closed square: four edges, two cap triangles
        {5, 0, 24},
    };
    for (const Case &c : cases) {
        for (om_fx2_tris_s &t : om_fx2_tris)
            t.count = 0;
        om_fx2_volume(ring, c.n, &light, c.cap);
        EXPECT_EQ(total(), c.verts) << c.n << " points, cap " << c.cap;
    }
    // Increments are shaded 1, decrements 255, both with alpha 128.
    for (int l = 0; l < 2; l++)
        for (uint32_t i = 0; i < om_fx2_tris[l].count; i++) {
            const om_vert_s &v = om_fx2_tris[l].vertices[i];
            ASSERT_EQ(v.r, l == 0 ? 1 : 255);
            ASSERT_EQ(v.a, 128);
            ASSERT_EQ(v.w, 0.0f);
        }
}

TEST_F(Shadow, AnEdgeJoinsTheListOfTheWayItsSideFacesTheEye)
{
    // The eye at the origin, the edge ten ahead, the light straight down: the
    // side's face turns towards the eye in one direction of travel only.
    const kavec_s light = {0, -1, 0};
    const kavec_s forward[2] = {{0, 0, 10}, {1, 0, 10}}, back[2] = {{1, 0, 10}, {0, 0, 10}};
    om_fx2_volume(forward, 2, &light, 0);
    EXPECT_EQ(om_fx2_tris[OM_FX2_DECR].count, 6u);
    EXPECT_EQ(om_fx2_tris[OM_FX2_INCR].count, 0u);
    om_fx2_volume(back, 2, &light, 0);
    EXPECT_EQ(om_fx2_tris[OM_FX2_INCR].count, 6u);
    // The side's two triangles: (p0, p0 + L, p1) and (p0 + L, p1, p1 + L).
    const om_vert_s *t = om_fx2_tris[OM_FX2_INCR].vertices;
    const float want[6][3] = {{1, 0, 10}, {1, -1, 10}, {0, 0, 10}, {1, -1, 10}, {0, 0, 10}, {0, -1, 10}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(t[i].x, want[i][0]) << i;
        EXPECT_EQ(t[i].y, want[i][1]) << i;
        EXPECT_EQ(t[i].z, want[i][2]) << i;
    }
}

TEST_F(Shadow, ListsGrowPastTheirFirstAllocation)
{
    const kavec_s light = {0, -1, 0};
    const kavec_s edge[2] = {{0, 0, 10}, {1, 0, 10}};
    for (int i = 0; i < 300; i++)
        om_fx2_volume(edge, 2, &light, 0);
    EXPECT_EQ(om_fx2_tris[OM_FX2_DECR].count, 1800u);
    EXPECT_GE(om_fx2_tris[OM_FX2_DECR].capacity, 1800u);
    EXPECT_EQ(om_fx2_tris[OM_FX2_DECR].vertices[1799].y, -1.0f);
}

// Volumes checked against shadow_refs.py (numpy, worked out from the
// geometry alone): each side of the outline swept along the light must join
// the incrementing list when its outward face looks at the eye and the
// decrementing one when it looks away, and the cap closing the shape's end
// likewise, or the stencil counts the shadow the wrong way round.
struct RefPoint {
    float x, y, z;
    int front;
};
const float kRefTol = 0.01f;

bool near_point(const om_vert_s &v, const kavec_s &p)
{
    return fabsf(v.x - p.x) < kRefTol && fabsf(v.y - p.y) < kRefTol && fabsf(v.z - p.z) < kRefTol;
}

void check_volume(const char *what, const RefPoint *ref, int m, const kavec_s &light, int cap_front, float cap_area)
{
    std::vector<const om_vert_s *> list[2]; // first vertex of each triangle, by list
    for (om_drawrec_s *r : omtest::stream_records(rndrstream_fx)) {
        ASSERT_TRUE(r->cmd.stencil == OM_STENCIL_INCR || r->cmd.stencil == OM_STENCIL_DECR) << what;
        for (uint32_t i = 0; i + 2 < r->cmd.count; i += 3)
            list[r->cmd.stencil == OM_STENCIL_INCR ? 0 : 1].push_back(&r->verts[i]);
    }
    auto on_outline = [&](const om_vert_s &v) {
        for (int i = 0; i < m; i++)
            if (near_point(v, {ref[i].x, ref[i].y, ref[i].z}))
                return true;
        return false;
    };
    for (int i = 0; i < m; i++) {
        kavec_s a = {ref[i].x, ref[i].y, ref[i].z}, b = {ref[(i + 1) % m].x, ref[(i + 1) % m].y, ref[(i + 1) % m].z};
        kavec_s al = {a.x + light.x, a.y + light.y, a.z + light.z};
        int found[2] = {0, 0};
        for (int l = 0; l < 2; l++)
            for (const om_vert_s *t : list[l])
                found[l] += near_point(t[0], a) && near_point(t[1], al) && near_point(t[2], b);
        int want = ref[i].front ? 0 : 1;
        EXPECT_EQ(found[want], 1) << what << ": side " << i << " is not in the list of its facing";
        EXPECT_EQ(found[1 - want], 0) << what << ": side " << i << " is in the list of the other facing";
    }
    // The cap: the triangles lying wholly on the outline.
    int caps[2] = {0, 0};
    float area = 0;
    for (int l = 0; l < 2; l++)
        for (const om_vert_s *t : list[l]) {
            if (!on_outline(t[0]) || !on_outline(t[1]) || !on_outline(t[2]))
                continue;
            caps[l]++;
            kavec_s e1 = {t[1].x - t[0].x, t[1].y - t[0].y, t[1].z - t[0].z};
            kavec_s e2 = {t[2].x - t[0].x, t[2].y - t[0].y, t[2].z - t[0].z}, c;
            KaVecCross(&c, &e1, &e2);
            area += 0.5f * sqrtf(KaVecDot(&c, &c));
        }
    int want = cap_front ? 0 : 1;
    EXPECT_EQ(caps[want], m - 2) << what << ": the cap covers the outline in its facing's list";
    EXPECT_EQ(caps[1 - want], 0) << what;
    EXPECT_NEAR(area, cap_area, 0.01f) << what << ": the cap covers the whole outline once";
}

TEST_F(Shadow, VolumeSidesAndCapsJoinTheListOfTheirFacing)
{
    kavec_s dir = {0.5f, -0.75f, 0.25f};
    KaRndrShadowDirCol(&dir, 0x10808080);
    const kavec_s light = {dir.x * 8, dir.y * 8, dir.z * 8};
    global_camera.mtx.m[12] = 3.0f;
    global_camera.mtx.m[13] = 4.0f;
    global_camera.mtx.m[14] = 0.0f;
    karndrshadstore_s e{};
    KaMtxSetIdentity(&e.mtx);

    // An ellipsoid of semi-axes 1, 0.5, 1.5.
    static const RefPoint ellipsoid_ref[] = {
        {0.4473f, 1.0000f, 8.6584f, 1},   {-0.1908f, 0.7887f, 8.6710f, 1}, {-0.7171f, 0.7012f, 9.4621f, 0},
        {-0.8234f, 0.7887f, 10.5683f, 0}, {-0.4473f, 1.0000f, 11.3416f, 0}, {0.1908f, 1.2113f, 11.3290f, 0},
        {0.7171f, 1.2988f, 10.5379f, 1},  {0.8234f, 1.2113f, 9.4317f, 1},
    };
    float ellipsoid[12] = {0, 1, 10, 1, 0, 0, 0, 0.5f, 0, 0, 0, 1.5f};
    KaRndrShadowEllipse(&e, (const KAELLIPSOID_s *)ellipsoid, 1, &light);
    check_volume("ellipsoid", ellipsoid_ref, 8, light, 1, 3.6055f);

    // A rounded cylinder of half length 2 and radius 0.5 along x: its
    // outline runs round half circles past both ends, out to x = +-2.5.
    omtest::front_teardown();
    omtest::shadow_setup();
    global_camera.mtx.m[12] = 3.0f;
    global_camera.mtx.m[13] = 4.0f;
    global_camera.mtx.m[14] = 0.0f;
    static const RefPoint cylinder_ref[] = {
        {2.0000f, 0.8419f, 9.5257f, 1},   {-2.0000f, 0.8419f, 9.5257f, 1}, {-2.3536f, 0.8882f, 9.6646f, 0},
        {-2.5000f, 1.0000f, 10.0000f, 0}, {-2.3536f, 1.1118f, 10.3354f, 0}, {-2.0000f, 1.1581f, 10.4743f, 0},
        {2.0000f, 1.1581f, 10.4743f, 0},  {2.3536f, 1.1118f, 10.3354f, 1}, {2.5000f, 1.0000f, 10.0000f, 1},
        {2.3536f, 0.8882f, 9.6646f, 1},
    };
    float cylinder[16] = {0, 1, 10, 2, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0};
    const uint32_t rounded = 1; // the lowest bit of the centre's x
    memcpy(&cylinder[0], &rounded, sizeof rounded);
    KaRndrShadowCylinderCap(&e, (const KACYLINDER_s *)cylinder, 1, &light);
    check_volume("rounded cylinder", cylinder_ref, 10, light, 1, 4.7071f);
}

// A shadow mesh: face vertex counts in the normals' w, the face count in
// the first vertex's w.
struct MeshVtx {
    float x, y, z;
    int32_t w;
};
static_assert(sizeof(MeshVtx) == 16, "a shadow-mesh vertex is 16 bytes");

TEST_F(Shadow, MeshFacesAwayFromTheLightCastWithAtMost16Vertices)
{
    std::vector<MeshVtx> normals = {
        {0, 1, 0, 20}, // away from a light going down: casts, 16 of its 20 vertices
        {0, -1, 0, 3}, // towards it: its vertices are skipped
        {0, 1, 0, 0},  // no vertices
        {0, 1, 0, 3},  // casts, reading after the skipped ones
    };
    std::vector<MeshVtx> verts;
    for (int i = 0; i < 20; i++)
        verts.push_back({(float)i, 0, 10, 0});
    for (int i = 0; i < 3; i++)
        verts.push_back({-1, -1, -1, 0});
    for (int i = 0; i < 3; i++)
        verts.push_back({100.0f + (float)i, 5, 10, 0});
    verts[0].w = (int32_t)normals.size();
    karndrshadstore_s e{};
    KaMtxSetIdentity(&e.mtx);
    const kavec_s light = {0, -4, 0};
    KaRndrShadowPols(&e, (const kashadowvtx_s *)normals.data(), (const kashadowvtx_s *)verts.data(), &light);
    std::vector<om_drawrec_s *> r = omtest::stream_records(rndrstream_fx);
    uint32_t n = 0;
    bool skipped_read = false, last_face = false;
    for (om_drawrec_s *rec : r) {
        ASSERT_EQ(rec->cmd.kind, OM_CMD_VERTS);
        EXPECT_EQ(rec->cmd.vertex_mode, OM_VERTS_WORLD);
        EXPECT_TRUE(rec->cmd.stencil == OM_STENCIL_INCR || rec->cmd.stencil == OM_STENCIL_DECR);
        n += rec->cmd.count;
        for (uint32_t i = 0; i < rec->cmd.count; i++) {
            skipped_read |= rec->verts[i].x == -1.0f;
            last_face |= rec->verts[i].x == 102.0f;
            EXPECT_LT(rec->verts[i].x, 16.0f + 100.0f);
            EXPECT_NE(rec->verts[i].x, 16.0f) << "vertex 17 of the first face is not used";
        }
    }
    // 16 edges of the first face closed on itself, 3 of the last: 6 vertices each.
    EXPECT_EQ(n, (16u + 3u) * 6u);
    EXPECT_FALSE(skipped_read);
    EXPECT_TRUE(last_face);
    EXPECT_EQ(total(), 0u) << "the lists are emptied into the commands";
}

// One caster with one ellipsoid at the identity, in front of the camera.
struct Caster {
    float ellipsoid[12] = {0, 1, 10, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    void store()
    {
        shadstorecnt = 1;
        shadstore[0] = karndrshadstore_s{};
        KaMtxSetIdentity(&shadstore[0].mtx);
        shadstore[0].shadow.ellipsoids = (KAELLIPSOID_s *)ellipsoid;
        shadstore[0].shadow.nellipsoids = 1;
    }
};

TEST_F(Shadow, WithoutCastersOrWithTheDebugBitThePassAddsNothing)
{
    KaRndrShadow();
    Caster c;
    c.store();
    testflipold = 4;
    KaRndrShadow();
    EXPECT_EQ(shadstorecnt, 1) << "the store is not touched";
    KaRndrStreamFlush();
    EXPECT_EQ(om_packet_building()->commands.count, 0u);
}

TEST_F(Shadow, ThePassCountsTheVolumesThenDarkensTheScreenInTheBox)
{
    Caster c;
    c.store();
    KaRndrShadBox[0] = 0;
    KaRndrShadBox[1] = 0;
    KaRndrShadBox[2] = 1500; // two column bands
    KaRndrShadBox[3] = 800;
    KaRndrShadow();
    EXPECT_EQ(shadstorecnt, 0);
    EXPECT_EQ(txupload_on, 0);
    const om_packet_s *p = om_packet_building();
    std::vector<const om_cmd_s *> c9, incr, decr, black, marked, composite, targets;
    for (uint32_t i = 0; i < p->commands.count; i++) {
        const om_cmd_s *cmd = &om_packet_cmds(p)[i];
        if (cmd->kind == OM_CMD_TARGET)
            targets.push_back(cmd);
        else if (cmd->kind == OM_CMD_VOLUMES)
            c9.push_back(cmd);
        else if (cmd->kind == OM_CMD_VERTS && cmd->stencil == OM_STENCIL_INCR)
            incr.push_back(cmd);
        else if (cmd->kind == OM_CMD_VERTS && cmd->stencil == OM_STENCIL_DECR)
            decr.push_back(cmd);
        else if (cmd->kind == OM_CMD_VERTS && cmd->stencil == OM_STENCIL_MARKED)
            marked.push_back(cmd);
        else if (cmd->kind == OM_CMD_VERTS && cmd->mtl == KaLgtSurf[2] && targets.size() == 2)
            composite.push_back(cmd);
        else if (cmd->kind == OM_CMD_VERTS)
            black.push_back(cmd);
    }
    ASSERT_EQ(c9.size(), 1u);
    EXPECT_EQ(c9[0]->m.payload.width, 256u) << "0.4 of 640 pixels";
    EXPECT_EQ(incr.size() + decr.size() >= 1, true);
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0]->count, 4u * 6u) << "four 64-pixel columns cover 256 pixels";
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1]->target.width, 640u);
    EXPECT_EQ(targets[1]->target.default_depth, 1);
    ASSERT_EQ(composite.size(), 2u);
    const om_vert_s *v = &om_packet_vertv(p)[composite[1]->first];
    uint32_t grey;
    memcpy(&grey, &v[0].r, 4);
    EXPECT_EQ(grey, curlightcol);
    // The second band runs from 1024 to the box's edge, squeezed into the
    // left 40% of the surface (1024 wide).
    float left = (2048 - 320) * 16 - 8;
    EXPECT_EQ(v[0].x, left + 1024);
    EXPECT_EQ(v[5].x, left + 1500);
    EXPECT_FLOAT_EQ(v[5].u, 1500.0f / 16.0f * 0.4f / 1024.0f * 4096.0f);
    EXPECT_FLOAT_EQ(v[5].v, 800.0f / (16.0f * 512.0f) * 4096.0f);
    // The black and the marking columns lie on the shadow area's rows, from
    // the top the composite reads from (its box starts at row 0) down the
    // whole screen height; rows above the area would mark nothing.
    ASSERT_EQ(black.size(), 1u);
    for (const om_cmd_s *cols : {black[0], marked[0]}) {
        const om_vert_s *q = &om_packet_vertv(p)[cols->first];
        EXPECT_EQ(q[0].y, v[0].y) << (cols == marked[0] ? "marking" : "black");
        EXPECT_EQ(q[5].y, v[0].y + 448 * 16) << (cols == marked[0] ? "marking" : "black");
    }
}

TEST_F(Shadow, BlobShadowsAreBlackQuadsOfTheirLowAlphaByte)
{
    KaRndrShadowCnt = 1;
    KaRndrShadPolDat[0] = KaRndrShadType{{1, 2, 3}, 0.5f, 0x17F, 0, 0, 0};
    KaRndrStreamQuadShad(rndrstream_fx);
    std::vector<om_drawrec_s *> r = omtest::stream_records(rndrstream_fx);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0]->cmd.count, 6u);
    const om_vert_s *q = r[0]->verts;
    EXPECT_EQ(omtest::colour_of(q[0]), 0x7F000000u);
    EXPECT_EQ(q[0].x, 0.5f);
    EXPECT_EQ(q[0].z, 2.5f);
    EXPECT_EQ(q[5].x, 1.5f);
    EXPECT_EQ(q[5].z, 3.5f);
    EXPECT_EQ(q[5].u, 4096.0f);
    EXPECT_EQ(q[5].v, 4096.0f);
}

TEST_F(Shadow, FootprintsTakeTheirAlphaFromLifeAndOpacity)
{
    float us[8] = {0, 0.25f, 0.5f, 0.75f, 0.1f, 0.2f, 0.3f, 0.4f}, vs[8] = {};
    memset(KaRndrFootData, 0, sizeof KaRndrFootData);
    KaRndrFootData[2].life = 16;
    KaRndrFootData[2].opacity = 100;
    KaRndrFootData[2].tex = 4;
    KaRndrFootData[2].colour = 0x00102030;
    KaRndrFootData[5] = KaRndrFootData[2];
    KaRndrFootData[5].life = 9; // fading: drawn at 8
    KaRndrFootData[7] = KaRndrFootData[2];
    KaRndrFootData[7].life = 1; // its last draw, with alpha 0
    KaRndrFootPrints(nullptr, us, vs);
    std::vector<om_drawrec_s *> r = omtest::stream_records(rndrstream_fx);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->cmd.alpha_override, 0x144);
    ASSERT_EQ(r[0]->cmd.count, 18u);
    const om_vert_s *q = r[0]->verts;
    EXPECT_EQ(omtest::colour_of(q[0]), 0x64102030u) << "alpha 100 while fresh";
    EXPECT_EQ(omtest::colour_of(q[6]), 0x32102030u) << "alpha 50 at life 8";
    EXPECT_EQ(omtest::colour_of(q[12]), 0x00102030u);
    EXPECT_EQ(q[0].u, truncf(0.1f * 4096.0f)) << "corner 0 of texture index 4";
    EXPECT_EQ(KaRndrFootData[2].life, 16);
    EXPECT_EQ(KaRndrFootData[5].life, 8);
    EXPECT_EQ(KaRndrFootData[7].life, 0);

    testfootcol = 0x00FFFFFF;
    memset(KaRndrFootData, 0, sizeof KaRndrFootData);
    KaRndrFootPrints(nullptr, us, vs); // nothing live: no command
    EXPECT_EQ(omtest::stream_records(rndrstream_fx).size(), 1u);
}

} // namespace
