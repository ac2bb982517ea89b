// Hierarchical model queries and the old reader: joint and point-of-interest
// world matrices, segments against the box and spheres against the
// collision spheres checked against numpy on random placements; the touching
// and edge cases of every bounds test; the "HGOF" reader's body, its unit
// box, its stubs and unknown blocks; and the destroy of its models, shared
// tables and whole object chains included.
#include "ka3d/kahgobj.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "port/host/om_stubs.h"
#include "tests/port/assets/console_image.h"
#include "tests/support/om_test_stubs.h"

using console_image::fatal_of;

namespace {

kamtx_s rigid(std::mt19937 &rng, float reach)
{
    std::uniform_real_distribution<double> ang(-3.1, 3.1), pos(-reach, reach);
    double a = ang(rng), b = ang(rng), c = ang(rng);
    double ca = cos(a), sa = sin(a), cb = cos(b), sb = sin(b), cc = cos(c), sc = sin(c);
    // Rows of Rz(c) Ry(b) Rx(a) for row vectors: an orthonormal frame.
    double r[3][3] = {{cb * cc, cb * sc, -sb},
                      {sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb},
                      {ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb}};
    kamtx_s m;
    KaMtxSetIdentity(&m);
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            m.m[4 * i + k] = (float)r[i][k];
    m.m[12] = (float)pos(rng), m.m[13] = (float)pos(rng), m.m[14] = (float)pos(rng);
    return m;
}

void put(std::ostream &o, const kamtx_s &m)
{
    for (float f : m.m)
        o << ' ' << f;
}

void put(std::ostream &o, const kavec_s &v)
{
    o << ' ' << v.x << ' ' << v.y << ' ' << v.z;
}

// Runs the numpy reference on the cases; its answer lines.
std::vector<std::string> reference(const std::string &cases)
{
    std::string dir = getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp";
    system(("mkdir -p '" + dir + "'").c_str());
    // ctest runs the cases side by side: each has files of its own.
    std::string base = dir + "/kahgobj_ref." + std::to_string(getpid()) + "." +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string in = base + ".in", out = base + ".out";
    std::ofstream(in) << cases;
    std::string cmd = "/usr/bin/python3 '" OM_SOURCE_DIR "/tests/ka3d/kahgobj/kahgobj_ref.py' '" + in + "' '" + out + "'";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    std::vector<std::string> lines;
    std::ifstream f(out);
    for (std::string l; std::getline(f, l);)
        lines.push_back(l);
    return lines;
}

struct Model {
    KAHGOBJ_s m = {};
    uint8_t joint_ixs[4] = {2, 255, 0, 7};
    uint8_t poi_ixs[3] = {1, 255, 5};
    KAPOINTOFINTEREST_s pois[2] = {};
    kamtx_s joints[3];
    Model()
    {
        m.numjoints = 3;
        m.joint_ixs = joint_ixs;
        m.numjointixs = 4;
        m.poi_ixs = poi_ixs;
        m.numpoiixs = 3;
        m.pois = pois;
        m.numpois = 2;
        pois[1].joint = 2;
        pois[0].joint = 4;
        for (kamtx_s &j : joints)
            KaMtxSetIdentity(&j);
        KaMtxSetIdentity(&pois[0].offset);
        KaMtxSetIdentity(&pois[1].offset);
    }
};

TEST(HGobj, JointAndPointMatricesAgreeWithNumpy)
{
    std::mt19937 rng(7);
    Model md;
    std::ostringstream cases;
    std::vector<std::pair<kamtx_s, kamtx_s>> got;
    for (int n = 0; n < 24; n++) {
        kamtx_s w = rigid(rng, 50);
        md.joints[2] = rigid(rng, 5);
        md.pois[1].offset = rigid(rng, 1);
        md.pois[1].offset.m[0] *= 1.5f; // a scaled offset: the product is taken whole
        kamtx_s jm, pm;
        ASSERT_EQ(KaHGobjJointMtx(&md.m, 0, &w, md.joints, &jm), &jm);
        KaHGobjPOIMtx(&md.m, 0, &w, md.joints, &pm);
        got.push_back({jm, pm});
        cases << 'M';
        put(cases, w), put(cases, md.joints[2]), put(cases, md.pois[1].offset);
        cases << '\n';
    }
    std::vector<std::string> want = reference(cases.str());
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); i++) {
        std::istringstream s(want[i]);
        for (int k = 0; k < 32; k++) {
            double v;
            s >> v;
            float g = k < 16 ? got[i].first.m[k] : got[i].second.m[k - 16];
            EXPECT_NEAR(g, v, 1e-4 * (1 + fabs(v))) << "case " << i << " element " << k;
        }
    }
}

TEST(HGobj, CheckedQueriesAnswerOnlyForIdsThatNameSomething)
{
    Model md;
    kamtx_s w, out;
    KaMtxSetIdentity(&w);
    memset(&out, 0x11, sizeof out);
    const kamtx_s untouched = out;
    struct row_s {
        uint8_t id;
        int joint, poi; // the checked answers
        bool has_poi;
    };
    const row_s rows[] = {
        {0, 1, 1, true},   // joint 2; point 1 on joint 2
        {1, 0, 0, false},  // 255 in both tables
        {2, 1, 0, false},  // point 5 of 2: not a point of the model
        {3, 0, 0, false},  // joint 7 of 3; past the point table
        {4, 0, 0, false},  // past both tables
    };
    for (const row_s &r : rows) {
        out = untouched;
        EXPECT_EQ(KaHGobjJointMtxWithCheck(&md.m, r.id, &w, md.joints, &out), r.joint) << (int)r.id;
        EXPECT_EQ(KaHGobjPOIMtxWithCheck(&md.m, r.id, &w, md.joints, &out), r.poi) << (int)r.id;
        EXPECT_EQ(KaHGobjGetPOI(&md.m, r.id) != nullptr, r.has_poi) << (int)r.id;
        if (!r.joint && !r.poi) {
            EXPECT_EQ(memcmp(&out, &untouched, sizeof out), 0) << (int)r.id;
        }
    }
    // A point whose joint the model lacks is no answer either.
    md.poi_ixs[0] = 0;
    EXPECT_EQ(KaHGobjPOIMtxWithCheck(&md.m, 0, &w, md.joints, &out), 0);
    EXPECT_EQ(KaHGobjGetPOI(&md.m, 0), &md.pois[0]);
}

// The model: sphere radius 2 at height 1, box (-1,-2,-3) to (1,2,3),
// cylinder from y 0 up 4 with radius 1.5, placed at x 10.
struct Bounds : Model {
    kamtx_s w;
    Bounds()
    {
        m.sphere_radius = 2;
        m.sphere_y = 1;
        m.box_min = {-1, -2, -3};
        m.box_max = {1, 2, 3};
        m.cyl_base = 0;
        m.cyl_height = 4;
        m.cyl_radius = 1.5f;
        KaMtxSetIdentity(&w);
        w.m[12] = 10;
    }
};

TEST(HGobj, BoundsTestsOnTheirEdges)
{
    Bounds b;
    struct row_s {
        const char *what;
        kavec_s p;
        float r;
        int sphere, box, cylinder;
    };
    const row_s rows[] = {
        {"touching the sphere exactly", {10, 1, 5}, 3, 1, 1, 0},
        {"just beyond the sphere", {10, 1, 5.01f}, 3, 0, 1, 0},
        {"at the box's corner grown by r", {12, 3, 4}, 1, 0, 1, 0},
        {"beyond one face only", {10, 0, 4.5f}, 1, 0, 0, 0},
        {"inside the cylinder's reach", {11.5f, 4.5f, 0}, 0.5f, 0, 0, 1},
        {"above the cylinder", {10, 4.6f, 0}, 0.5f, 0, 0, 0},
    };
    for (const row_s &r : rows) {
        EXPECT_EQ(KaHGobjBoundingSphereToSphere(&b.m, &b.w, &r.p, r.r), r.sphere) << r.what;
        EXPECT_EQ(KaHGobjBoundingBoxToSphere(&b.m, &b.w, &r.p, r.r), r.box) << r.what;
        EXPECT_EQ(KaHGobjBoundingCylinderToSphere(&b.m, &b.w, &r.p, r.r), r.cylinder) << r.what;
    }
    // A segment touching the sphere exactly is outside; a model without
    // collision data is hit whenever its sphere is, and touching is a miss.
    kavec_s a = {10, 1, 5}, e = {20, 1, 5}, out = {};
    EXPECT_EQ(KaHGobjBoundingSphereToLine(&b.m, &b.w, &a, &e, 3), 0);
    EXPECT_EQ(KaHGobjBoundingSphereToLine(&b.m, &b.w, &a, &e, 3.01f), 1);
    kavec_s p = {10, 1, 3.5f};
    EXPECT_EQ(KaHGobjCollideSphere(&b.m, &b.w, b.joints, &p, 1.5f, &out), 0);
    EXPECT_EQ(KaHGobjCollideSphere(&b.m, &b.w, b.joints, &p, 1.6f, &out), 1);
    EXPECT_EQ(out.x, 10.0f);
    EXPECT_EQ(out.y, 1.0f);
    // Segments: one end in the grown box without a plane test; both beyond
    // the same face; crossing through; passing by a corner.
    struct seg_s {
        kavec_s a, b;
        int hit;
    };
    const seg_s segs[] = {
        {{10.5f, 0, 0}, {100, 100, 100}, 1},
        {{12, -5, 0}, {12, 5, 0}, 0},
        {{0, 0, 0}, {20, 0, 0}, 1},
        {{8, 3, 0}, {9.5f, 5, 0}, 0},
    };
    for (const seg_s &s : segs)
        EXPECT_EQ(KaHGobjBoundingBoxToLine(&b.m, &b.w, &s.a, &s.b, 0.5f), s.hit)
            << s.a.x << "," << s.a.y << " to " << s.b.x << "," << s.b.y;
}

TEST(HGobj, SegmentsAndCollisionSpheresAgreeWithNumpy)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-6, 6), rad(0.1f, 2.0f);
    Bounds b;
    KACOLLISIONSPHERE_s sphere = {};
    KACOLLISIONHDR_s entries[2] = {{7, nullptr}, {KACOLLISION_SPHERE, &sphere}};
    kahcollide_s col = {2, entries};
    std::ostringstream cases;
    std::vector<int> got;
    for (int n = 0; n < 200; n++) {
        b.w = rigid(rng, 3);
        kavec_s a = {u(rng), u(rng), u(rng)}, e = {u(rng), u(rng), u(rng)};
        float r = rad(rng) / 4;
        got.push_back(KaHGobjBoundingBoxToLine(&b.m, &b.w, &a, &e, r));
        cases << 'L';
        put(cases, b.w), put(cases, b.m.box_min), put(cases, b.m.box_max), put(cases, a), put(cases, e);
        cases << ' ' << r << '\n';
    }
    b.m.collide = &col;
    b.m.sphere_radius = 8;
    for (int n = 0; n < 200; n++) {
        b.w = rigid(rng, 3);
        b.joints[1] = rigid(rng, 2);
        sphere.joint = 1;
        sphere.centre = {u(rng) / 3, u(rng) / 3, u(rng) / 3};
        sphere.radius = rad(rng);
        kavec_s p = {u(rng), u(rng), u(rng)};
        float r = rad(rng) / 2;
        got.push_back(KaHGobjCollideSphere(&b.m, &b.w, b.joints, &p, r, nullptr));
        cases << 'C';
        put(cases, b.w);
        cases << ' ' << b.m.sphere_y << ' ' << b.m.sphere_radius;
        put(cases, b.joints[1]), put(cases, sphere.centre);
        cases << ' ' << sphere.radius;
        put(cases, p);
        cases << ' ' << r << '\n';
    }
    std::vector<std::string> want = reference(cases.str());
    ASSERT_EQ(want.size(), got.size());
    int hits = 0, compared = 0;
    for (size_t i = 0; i < got.size(); i++) {
        int hit;
        double margin;
        std::istringstream(want[i]) >> hit >> margin;
        if (margin < 1e-3)
            continue; // too close to call in floats
        compared++;
        hits += hit;
        EXPECT_EQ(got[i], hit) << "case " << i;
    }
    EXPECT_GT(compared, 300);
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, compared - 40);
}

// ------------------------------------------------------------ the old reader

struct Writer {
    std::string b;
    void u8(uint8_t v) { b.push_back((char)v); }
    void s32(int32_t v) { b.append((const char *)&v, 4); }
    void f32(float v) { b.append((const char *)&v, 4); }
    void mtx(float t) { for (int i = 0; i < 16; i++) f32(i == 12 ? t : (i % 5 == 0 ? 1.0f : 0.0f)); }
    void bytes(size_t n, uint8_t v) { b.append(n, (char)v); }
};

std::string block(const char *id, const std::string &body)
{
    std::string s(id, 4);
    int32_t n = (int32_t)(8 + body.size());
    s.append((const char *)&n, 4);
    return s + body;
}

// Two joints, index tables, one layer with no objects (or with the given
// skin object), one point, one shadow record, and the bounds with the box
// left zero.
std::string body(const std::string &skin_object = "")
{
    Writer w;
    w.u8(2);
    for (int j = 0; j < 2; j++) {
        w.u8(0x08);
        w.mtx(1.0f + j), w.mtx(2.0f), w.mtx(3.0f);
        w.f32(0.5f), w.f32(0), w.f32(0);
        w.u8(j == 0 ? 255 : 0);
        w.s32(0);
    }
    w.u8(2), w.u8(0), w.u8(1);
    w.u8(1), w.u8(0);
    w.u8(1);          // layers
    w.s32(0);         // name
    if (skin_object.empty()) {
        w.u8(0), w.u8(0), w.u8(0), w.u8(0);
    } else {
        w.u8(0), w.u8(1), w.b += skin_object, w.u8(0), w.u8(0);
    }
    w.u8(1), w.u8(1), w.mtx(7.0f), w.s32(0); // one point on joint 1
    w.u8(1);          // shadow records
    w.u8(1), w.bytes(48, 1);
    w.u8(1), w.bytes(64, 2);
    w.u8(1);
    w.s32(2), w.bytes(32, 3);
    w.s32(3), w.bytes(48, 4);
    w.u8(1);          // its joint
    const float bounds[11] = {2, 1, 0, 0, 0, 0, 0, 0, 0, 4, 1};
    for (float f : bounds)
        w.f32(f);
    return w.b;
}

class OldReader : public console_image::LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        KaGobjInit();
        KaMtlInit();
    }
};

TEST_F(OldReader, ReadsTheBodyAndGivesAZeroBoxTheUnitBox)
{
    kafile_host0::file("MODEL.HGO", block("HGOF", block("HGO0", body()) + block("XYZW", "abcd")));
    KAHGOBJ_s *m = KaHGobjLoad("MODEL.HGO");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->loadtype, KAHGOBJ_LOAD_DYNAMIC);
    EXPECT_EQ(m->scale, 1.0f);
    ASSERT_EQ(m->numjoints, 2);
    EXPECT_EQ(m->T[1].m[12], 2.0f);
    EXPECT_EQ(m->INV_WT[0].m[12], 2.0f);
    EXPECT_EQ(m->joints[1].orient.m[12], 3.0f);
    EXPECT_EQ(m->joints[0].pivot.x, 0.5f);
    EXPECT_EQ(m->joints[0].parent, 255);
    EXPECT_EQ(m->joints[1].flag, 0x08);
    ASSERT_EQ(m->numjointixs, 2);
    EXPECT_EQ(m->joint_ixs[1], 1);
    EXPECT_EQ(m->numpoiixs, 1);
    ASSERT_EQ(m->numpois, 1);
    EXPECT_EQ(m->pois[0].joint, 1);
    EXPECT_EQ(m->pois[0].offset.m[12], 7.0f);
    ASSERT_EQ(m->numlayers, 1);
    EXPECT_EQ(m->layers[0].gobjs, nullptr);
    ASSERT_NE(m->shadow, nullptr);
    EXPECT_EQ(m->shadow[0].nellipsoids, 1);
    EXPECT_EQ(m->shadow[0].marker, 1);
    EXPECT_EQ(m->shadow[1].marker, 0xFF);
    const uint8_t *verts = (const uint8_t *)m->shadow[0].shadow_meshes[0].verts;
    EXPECT_EQ(verts[47], 4);
    EXPECT_EQ(m->cyl_height, 4.0f);
    EXPECT_EQ(m->box_min.x, -1.0f);
    EXPECT_EQ(m->box_max.z, 1.0f);
    void *joints = m->joints, *mesh = m->shadow[0].shadow_meshes;
    KaHGobjDestroy(m);
    EXPECT_FALSE(om_kamem_live(joints));
    EXPECT_FALSE(om_kamem_live(mesh));
    EXPECT_FALSE(om_kamem_live(m));
    EXPECT_EQ(KaHGobjLoad("MISSING.HGO"), nullptr);
}

TEST_F(OldReader, TheTextureSetIsAStubThatYieldsNoTextures)
{
    om_stub_set_continue(true);
    uint32_t before = om_test_stub_hits("ReadKaIFFTextureSet");
    kafile_host0::file("TEX.HGO", block("HGOF", block("TST0", "") + block("HGO0", body())));
    KAHGOBJ_s *m = KaHGobjLoad("TEX.HGO");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(om_test_stub_hits("ReadKaIFFTextureSet"), before + 1);
    EXPECT_EQ(m->numtids, 0);
    EXPECT_EQ(m->numjoints, 2);
    KaHGobjDestroy(m);
}

// The material set and the objects are read by the node-scene unit's
// readers: an object's material number picks from the model's materials.
TEST_F(OldReader, MaterialsAndObjectsAreTheSceneReadersOnes)
{
    om_stub_set_continue(true); // the console stream builders
    Writer mtl;
    mtl.s32(1);
    mtl.bytes(80, 0);
    mtl.s32(-1); // no texture
    Writer obj;
    obj.s32(1), obj.s32(0); // one object of geometry
    obj.f32(0), obj.f32(0), obj.f32(0), obj.s32(1);
    obj.s32(0), obj.s32(3); // material 0, three vertices
    obj.bytes(3 * 36, 0);
    obj.s32(0), obj.s32(1), obj.s32(KAPRIM_IDXLIST), obj.s32(3);
    for (int16_t i = 0; i < 3; i++)
        obj.b.append((const char *)&i, 2);
    obj.s32(0), obj.s32(0); // no skins, no blend shapes
    kafile_host0::file("MTL.HGO", block("HGOF", block("MS00", mtl.b) + block("HGO0", body(obj.b))));
    KAHGOBJ_s *m = KaHGobjLoad("MTL.HGO");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nummtls, 1);
    ASSERT_NE(m->layers[0].skin_gobj, nullptr);
    ASSERT_NE(m->layers[0].skin_gobj->geom, nullptr);
    EXPECT_EQ(m->layers[0].skin_gobj->geom->mtl, m->mtls[0]);
    EXPECT_EQ(m->layers[0].skin_gobj->geom->vtxcnt, 3);
    EXPECT_EQ(m->mtls[0]->tid, 0) << "texture -1 is no texture";
    KaHGobjDestroy(m);
}

// The cut-scene form borrows the other model's tables: destroying both frees
// them once, with the model that owns them.
TEST_F(OldReader, SharedTablesAreFreedOnceByTheirOwner)
{
    kafile_host0::file("OWNER.HGO", block("HGOF", block("HGO0", body())));
    KAHGOBJ_s *owner = KaHGobjLoad("OWNER.HGO");
    ASSERT_NE(owner, nullptr);
    owner->mtls = (kamtl_s **)KaMemAllocFn(sizeof(kamtl_s *), "test", __LINE__);
    owner->mtls[0] = KaMtlCreate(1);
    owner->nummtls = 1;
    kamtl_s *mtl = owner->mtls[0];
    void *table = owner->mtls;

    std::string cut = block("HGO0", body());
    int h = KaMemFileOpen(cut.data(), (int)cut.size(), 0);
    ASSERT_NE(h, 0);
    KAHGOBJ_s *copy = KaHGobjReadForCutScene(h, owner);
    KaMemFileClose(h);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mtls, owner->mtls);
    EXPECT_EQ(copy->numjoints, 2);
    KaHGobjDestroy(copy);
    EXPECT_TRUE(om_kamem_live(table));
    EXPECT_TRUE(om_kamem_live(mtl));
    KaHGobjDestroy(owner);
    EXPECT_FALSE(om_kamem_live(table));
}

// Every object of a layer's chains goes, not only the first of each.
TEST_F(OldReader, DestroyingFreesEveryObjectOfEachChain)
{
    kafile_host0::file("CHAIN.HGO", block("HGOF", block("HGO0", body())));
    KAHGOBJ_s *m = KaHGobjLoad("CHAIN.HGO");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(sysgobj, nullptr);
    kagobj_s *chain[3], *skin[2];
    for (kagobj_s *&o : chain)
        o = KaGobjCreate();
    for (kagobj_s *&o : skin)
        o = KaGobjCreate();
    chain[0]->next_gobj = chain[1];
    chain[1]->next_gobj = chain[2];
    skin[0]->next_gobj = skin[1];
    m->layers[0].gobjs = (kagobj_s **)KaMemAllocFn(2 * sizeof(kagobj_s *), "test", __LINE__);
    m->layers[0].gobjs[0] = nullptr;
    m->layers[0].gobjs[1] = chain[0];
    m->layers[0].skin_gobj = skin[0];
    KaHGobjDestroy(m);
    EXPECT_EQ(sysgobj, nullptr);
    for (kagobj_s *o : chain)
        EXPECT_FALSE(om_kamem_live(o));
}

TEST(HGobj, WritersAreStubsThatReport)
{
    om_stub_set_continue(true);
    struct row_s {
        const char *name;
        int (*fn)(void);
    };
    const row_s rows[] = {
        {"KaGHGWriteGobj", KaGHGWriteGobj},
        {"KaGHGWrite", KaGHGWrite},
        {"KaGHGFixupGobj", KaGHGFixupGobj},
        {"ReadKaIFFCollideData", ReadKaIFFCollideData},
    };
    for (const row_s &r : rows) {
        uint32_t before = om_test_stub_hits(r.name);
        EXPECT_EQ(r.fn(), 0) << r.name;
        EXPECT_EQ(om_test_stub_hits(r.name), before + 1) << r.name;
    }
}

} // namespace
