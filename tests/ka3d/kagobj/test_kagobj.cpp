// Geometry objects: the system list, what the destructors release, chains,
// bounds of vertex and face-on objects, triangle planes (and triangles that
// name vertices outside their arrays), the cross-fade stub and the
// star-field packet.
#include "ka3d/kagobj.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ka3d/kalight.h"
#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kamath/katrig.h"
#include "port/host/om_stubs.h"
#include "tests/kacore/fatal_catch.h"

#include "ka3d/kagscn.h"

namespace {

// The message of the unit's fatal error, "" when fn returned.
template <class F> std::string fatal_of(F fn)
{
    // The text looked for is "KaError - kagobj.c(", a line number, ") : " and the message, so
    // cutting at k + 4 leaves the bare message. An error raised by another unit comes back whole
    // between angle brackets: it equals no expected message, yet still counts as not empty.
    std::string t = fatal_catch::of(fn);
    size_t k = t.find(") : ");
    if (t.rfind("KaError - kagobj.c(", 0) != 0 || k == std::string::npos)
        return t.empty() ? t : "<" + t + ">";
    return t.substr(k + 4);
}

// Takes its memory from the engine's own allocator, so the destructors under test can release the
// array and totalloc counts it. The block is cleared here, which leaves every pointer and count in
// a record zero until the test sets it.
template <typename T> T *engine_array(size_t n)
{
    T *p = (T *)KaMemAllocFn((int)(n * sizeof(T)), "test", __LINE__);
    memset(p, 0, n * sizeof(T));
    return p;
}

// A geometry whose vertex array holds the given positions in a layout of the
// given stride (the rest of each vertex is 0x77 bytes).
kageom_s *geom_with(const std::vector<kavec_s> &pos, int vtxtype, int stride)
{
    // The stride must be at least sizeof(kavec_s), or the copy of the last position runs past the
    // block. With no positions vtxptr stays as KaGeomCreate left it.
    kageom_s *g = KaGeomCreate();
    g->vtxtype = vtxtype;
    g->vtxcnt = g->vtxmax = (int32_t)pos.size();
    if (!pos.empty()) {
        uint8_t *v = engine_array<uint8_t>(pos.size() * stride);
        // Four 0x77 bytes read as a float give about 5e33, so a position fetched with the wrong
        // stride shows up as an absurd bound or plane instead of a plausible zero.
        memset(v, 0x77, pos.size() * stride);
        for (size_t i = 0; i < pos.size(); i++)
            memcpy(v + i * stride, &pos[i], sizeof(kavec_s));
        // The cast holds for any layout: vtxptr has one type, and vtxtype tells the engine how far
        // apart the vertices lie.
        g->vtxptr = (kavtx_tc1_s *)v;
    }
    return g;
}

// Copies the sprites into an engine array that the geometry then owns, so callers can pass a
// temporary list and need only destroy the geometry or the object it hangs on.
kafaceongeom_s *faceons_with(const std::vector<kafaceon_s> &sprites)
{
    kafaceongeom_s *f = KaFaceOnGeomCreate();
    f->nfaceons = (int32_t)sprites.size();
    f->faceons = engine_array<kafaceon_s>(sprites.size());
    memcpy(f->faceons, sprites.data(), sprites.size() * sizeof(kafaceon_s));
    return f;
}

// The offset is in bytes. Copying the word out avoids reading packet memory through a pointer of
// another type.
uint32_t word_at(const void *p, size_t off)
{
    uint32_t w;
    memcpy(&w, (const uint8_t *)p + off, 4);
    return w;
}

float float_at(const void *p, size_t off)
{
    float f;
    memcpy(&f, (const uint8_t *)p + off, 4);
    return f;
}

// Walks the linked list of stub sites and returns the count of the first one with this name; a
// name not on the list gives 0. Counts carry on from whatever ran before, so callers compare
// against an earlier reading.
uint32_t stub_hits(const char *name)
{
    for (om_stub_site *s = om_stub_hits.load(); s; s = s->next)
        if (strcmp(s->function, name) == 0)
            return s->hits.load();
    return 0;
}

// Each test starts with an empty system list and notes the heap total in base; a test that cleans
// up fully can then check that totalloc is back at base. TearDown destroys whatever is still
// listed.
class Gobj : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        KaErrorLogInit();
        KaTrigInit();
        // Lets a stub return to its caller, which the cross-fade test needs to get past the
        // blender stub.
        om_stub_set_continue(true);
    }
    void SetUp() override
    {
        KaGobjInit();
        // Read after KaGobjInit, since that call may itself free objects and lower the total.
        base = totalloc;
    }
    void TearDown() override { KaGobjClose(); }
    int base = 0;
};

// --- the system list -----------------------------------------------------------------

TEST_F(Gobj, TheListLinksNewestFirstAndUnlinksFromAnyPlace)
{
    EXPECT_EQ(sysinit, 1);
    EXPECT_EQ(sysgobj, nullptr);
    // The declarators are evaluated from left to right, so c is the newest object and must be the
    // head.
    kagobj_s *a = KaGobjCreate(), *b = KaGobjCreate(), *c = KaGobjCreate();
    EXPECT_EQ(sysgobj, c);
    EXPECT_EQ(c->sysnext, b);
    EXPECT_EQ(b->sysnext, a);
    EXPECT_EQ(a->syslast, b);
    EXPECT_EQ(b->syslast, c);
    EXPECT_EQ(c->syslast, nullptr);
    EXPECT_EQ(a->sysnext, nullptr);
    // Every field but the link starts zero.
    kagobj_s zero;
    memset(&zero, 0, sizeof zero);
    // The expected image differs from zero in sysnext alone, because syslast was just seen to be
    // null. memcmp then covers all the remaining fields at once, including any added later.
    zero.sysnext = b;
    zero.syslast = c->syslast;
    EXPECT_EQ(memcmp(c, &zero, sizeof zero), 0);

    KaGobjDestroy(b); // the middle
    EXPECT_EQ(c->sysnext, a);
    EXPECT_EQ(a->syslast, c);
    KaGobjDestroy(c); // the head
    EXPECT_EQ(sysgobj, a);
    EXPECT_EQ(a->syslast, nullptr);
    KaGobjDestroy(a); // the last one
    EXPECT_EQ(sysgobj, nullptr);
    EXPECT_EQ(totalloc, base);
}

TEST_F(Gobj, InitAndCloseDestroyWhatIsListed)
{
    for (int i = 0; i < 3; i++) {
        kagobj_s *g = KaGobjCreate();
        // Giving each object a geometry with a vertex array makes the totalloc check below notice
        // children left behind, not just the objects.
        KaGobjAddGeom(g, geom_with({{1, 2, 3}}, KAVTX_TC1, 36));
    }
    KaGobjInit(); // a second init destroys every object created since the first
    EXPECT_EQ(sysinit, 1);
    EXPECT_EQ(sysgobj, nullptr);
    EXPECT_EQ(totalloc, base);

    KaGobjCreate();
    KaGobjCreate();
    KaGobjClose();
    EXPECT_EQ(sysinit, 1) << "the flag stays";
    EXPECT_EQ(sysgobj, nullptr);
    EXPECT_EQ(totalloc, base);

    // Before any init, close leaves the list alone and init only sets the flag.
    sysinit = 0;
    // Creation links the object even while the flag is 0, which is why the head is kept after the
    // close that follows.
    kagobj_s *kept = KaGobjCreate();
    KaGobjClose();
    EXPECT_EQ(sysgobj, kept);
    // Clearing the head by hand leaves kept allocated but unlisted, so the test still has to
    // destroy it itself.
    sysgobj = nullptr;
    KaGobjInit();
    EXPECT_EQ(sysgobj, nullptr);
    KaGobjDestroy(kept); // off the list now: the head stays empty
    EXPECT_EQ(sysgobj, nullptr);
    EXPECT_EQ(totalloc, base);
}

TEST_F(Gobj, DestroyingAnObjectOffTheListKeepsTheList)
{
    kagobj_s *listed = KaGobjCreate();
    kagobj_s *off = engine_array<kagobj_s>(1); // as a loader builds its own
    KaGobjDestroy(off);
    EXPECT_EQ(sysgobj, listed);
    KaGobjDestroy(nullptr);
    EXPECT_EQ(sysgobj, listed);
}

TEST_F(Gobj, GeometryIdsCountOnAcrossInits)
{
    kageom_s *a = KaGeomCreate();
    kageom_s *b = KaGeomCreate();
    EXPECT_EQ(b->id, a->id + 1);
    // geomid holds the number the next geometry will get.
    EXPECT_EQ(geomid, b->id + 1);
    // Saved now because b is freed before the comparison.
    int last = b->id;
    KaGeomDestroy(a);
    KaGeomDestroy(b);
    KaGobjInit();
    kageom_s *c = KaGeomCreate();
    EXPECT_EQ(c->id, last + 1) << "the counter is never reset";
    KaGeomDestroy(c);
}

// --- records and what their destructors release --------------------------------------------

TEST_F(Gobj, PrimitivesGetIndicesFromTypeThreeOn)
{
    for (uint32_t type = 0; type <= 8; type++) {
        kaprim_s *p = KaPrimCreate(5, type);
        EXPECT_EQ(p->type, (int32_t)type);
        EXPECT_EQ(p->cnt, 5);
        EXPECT_EQ(p->max, 5);
        EXPECT_EQ(p->vid != nullptr, type >= 3) << "type " << type;
        EXPECT_EQ(p->pln, nullptr);
        EXPECT_EQ(p->next, nullptr);
        if (p->vid) {
            for (int i = 0; i < 5; i++)
                EXPECT_EQ(p->vid[i], 0);
        }
        KaPrimDestroy(p);
    }
    KaPrimDestroy(nullptr);
    EXPECT_EQ(totalloc, base);
    // A damaged count cannot make an index array.
    EXPECT_NE(fatal_of([] { KaPrimCreate(-1, KAPRIM_IDXLIST); }), "");
    // The indices are 16 bits wide, so 0x40000000 of them need 0x80000000 bytes, one more than a
    // signed 32-bit size can hold. Any message will do, as the error may come from another unit.
    EXPECT_NE(fatal_of([] { KaPrimCreate(0x40000000, KAPRIM_IDXLIST); }), "");
}

TEST_F(Gobj, DestroyReleasesEveryOwnedArray)
{
    kagobj_s *g = KaGobjCreate();
    for (int n = 0; n < 2; n++) {
        kageom_s *geom = geom_with({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, KAVTX_TC1, 36);
        kaprim_s *strip = KaPrimCreate(3, KAPRIM_IDXSTRIP);
        // vid[0] is already 0 from creation, so the strip names vertices 0, 1 and 2 and forms one
        // real triangle.
        strip->vid[1] = 1;
        strip->vid[2] = 2;
        KaGeomAddPrim(geom, strip);
        KaGeomAddPrim(geom, KaPrimCreate(3, KAPRIM_TRILIST));
        // Runs after both primitives are chained, so the indexed and the plain one each get a
        // plane array that the destructor must release as well.
        KaGeomCalcPlanes(geom);
        for (int s = 0; s < 2; s++) {
            kaskin_s *skin = engine_array<kaskin_s>(1);
            skin->vtxcnt = 3;
            skin->mtxcnt = 2;
            skin->mtxid = engine_array<int32_t>(2);
            // One weight for each pairing of vertex and matrix: 3 x 2 = 6.
            skin->weights = engine_array<float>(6);
            KaGeomAddSkin(geom, skin);
        }
        geom->vtxskininfo = engine_array<KAVTXSKININFO_s>(3);
        kablendgeom_s *bg = engine_array<kablendgeom_s>(1);
        bg->nblends = 1;
        bg->offsets = engine_array<kavec_s>(3);
        bg->blend_offsets = engine_array<kavec_s *>(1);
        // This entry points into the block that offsets already owns. The destructor has to free
        // that block through one of the two pointers, not both.
        bg->blend_offsets[0] = bg->offsets;
        bg->ix = engine_array<int32_t>(1);
        // Released here because the geometry is destroyed through its object; KaGeomDestroy alone
        // leaves it, as the next test shows.
        geom->blendgeom = bg;
        KaGobjAddGeom(g, geom);
    }
    kafaceongeom_s *f1 = faceons_with({{{0, 0, 0}, 1, 1, 0}});
    f1->dmastream = engine_array<uint8_t>(64); // one packet for all face-on geometries
    KaGobjAddFaceOnGeom(g, f1);
    KaGobjAddFaceOnGeom(g, faceons_with({{{1, 1, 1}, 2, 2, 0}, {{2, 2, 2}, 1, 3, 0}}));
    KaGobjDestroy(g);
    EXPECT_EQ(totalloc, base);
}

TEST_F(Gobj, AGeometryLeavesControlPointsSkinvAndBlendShapesToItsOwner)
{
    kageom_s *geom = geom_with({{1, 1, 1}}, KAVTX_TC1, 36);
    kavec_s *cntrl = engine_array<kavec_s>(4);
    kablendgeom_s *bg = engine_array<kablendgeom_s>(1);
    geom->cntrl_pts = cntrl;
    geom->cntrl_cnt = 4;
    geom->blendgeom = bg;
    KaGeomDestroy(geom);
    // totalloc counts the bytes asked for, so what remains is exactly the four control points and
    // the blend record.
    EXPECT_EQ(totalloc, base + (int)(4 * sizeof(kavec_s) + sizeof(kablendgeom_s)));
    KaMemFreeFn(cntrl, "test", __LINE__);
    KaMemFreeFn(bg, "test", __LINE__);
    EXPECT_EQ(totalloc, base);
}

TEST_F(Gobj, ChainsAppendAtTheEndAndReturnTheFormerLast)
{
    kagobj_s *g = KaGobjCreate();
    kageom_s *a = KaGeomCreate(), *b = KaGeomCreate(), *c = KaGeomCreate();
    EXPECT_EQ(KaGobjAddGeom(g, a), nullptr);
    EXPECT_EQ(KaGobjAddGeom(g, b), a);
    EXPECT_EQ(KaGobjAddGeom(g, c), b);
    EXPECT_EQ(g->geom, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);

    kafaceongeom_s *f = KaFaceOnGeomCreate(), *h = KaFaceOnGeomCreate();
    EXPECT_EQ(KaGobjAddFaceOnGeom(g, f), nullptr);
    EXPECT_EQ(KaGobjAddFaceOnGeom(g, h), f);
    EXPECT_EQ(f->next, h);

    // With type 0 and a count of 0 these primitives have no index array; they serve only as links
    // in the chain.
    kaprim_s *p = KaPrimCreate(0, 0), *q = KaPrimCreate(0, 0);
    EXPECT_EQ(KaGeomAddPrim(a, p), nullptr);
    EXPECT_EQ(KaGeomAddPrim(a, q), p);
    EXPECT_EQ(a->prim, p);

    kaskin_s *s = engine_array<kaskin_s>(1), *t = engine_array<kaskin_s>(1);
    EXPECT_EQ(KaGeomAddSkin(b, s), nullptr);
    EXPECT_EQ(KaGeomAddSkin(b, t), s);
    EXPECT_EQ(s->next, t);
    // One call takes down all the chains built above: three geometries, two face-on geometries,
    // and the primitives and skins hanging on a and b.
    KaGobjDestroy(g);
    EXPECT_EQ(totalloc, base);
}

TEST(GobjStrides, VertexAndPrimitiveStrides)
{
    struct {
        int value, vtx, prim;
    } rows[] = {{-1, 0, 0}, {0, 36, 0}, {1, 28, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 4},
                {5, 0, 6},  {6, 0, 0},  {7, 0, 32}, {8, 0, 0}, {9, 0, 0}};
    // The same number is fed to both functions although it means a vertex layout in one and a
    // primitive type in the other. Unknown values, negative ones included, give 0, which the
    // bounds code relies on to skip a layout.
    for (auto &r : rows) {
        EXPECT_EQ(KaVtxStride(r.value), r.vtx) << r.value;
        EXPECT_EQ(KaPrimStride(r.value), r.prim) << r.value;
    }
}

// --- bounds --------------------------------------------------------------------------------

const float kBig = 3.4028235e38f;

TEST_F(Gobj, AnEmptyObjectGetsAnInvertedBoxAndZeroRadii)
{
    for (int type : {KAGOBJ_GEOM, KAGOBJ_FACEON}) {
        kagobj_s *g = KaGobjCreate();
        g->type = type;
        // Stale values, so the zeros expected below must have been written by the call.
        g->radius = g->centre_radius = 9.0f;
        EXPECT_EQ(KaGobjCalcDims(g), 0.0f);
        EXPECT_EQ(g->radius, 0.0f);
        EXPECT_EQ(g->rsq, 0.0f);
        EXPECT_EQ(g->centre_radius, 0.0f);
        EXPECT_EQ(g->centre_rsq, 0.0f);
        // The box starts at the extremes so that a first point would replace both corners. With no
        // points it stays inverted, the minimum above the maximum, so callers can't treat it as a
        // real extent.
        EXPECT_EQ(g->bbox_min.x, kBig);
        EXPECT_EQ(g->bbox_min.z, kBig);
        EXPECT_EQ(g->bbox_max.y, -kBig);
        EXPECT_EQ(g->bbox_centre.x, 0.0f);
        KaGobjDestroy(g);
    }
}

TEST_F(Gobj, BoundsOfVerticesOfBothLayoutsSkipUnknownLayouts)
{
    kagobj_s *g = KaGobjCreate();
    KaGobjAddGeom(g, geom_with({{1, 1, 1}, {5, 3, 1}}, KAVTX_TC1, 36));
    KaGobjAddGeom(g, geom_with({{1, 3, 7}}, KAVTX_28, 28));
    KaGobjAddGeom(g, geom_with({{100, 100, 100}}, 2, 36)); // no stride: skipped
    kageom_s *empty = geom_with({{-50, -50, -50}}, KAVTX_TC1, 36);
    empty->vtxcnt = 0; // holds a vertex but counts none
    KaGobjAddGeom(g, empty);

    float r = KaGobjCalcDims(g);
    EXPECT_EQ(g->bbox_min.x, 1.0f);
    EXPECT_EQ(g->bbox_min.y, 1.0f);
    EXPECT_EQ(g->bbox_min.z, 1.0f);
    EXPECT_EQ(g->bbox_max.x, 5.0f);
    EXPECT_EQ(g->bbox_max.y, 3.0f);
    EXPECT_EQ(g->bbox_max.z, 7.0f);
    // The farthest vertex from the origin is (1, 3, 7): 1 + 9 + 49 = 59, against 35 for (5, 3, 1).
    EXPECT_EQ(g->rsq, 59.0f); // (1, 3, 7)
    EXPECT_FLOAT_EQ(g->radius, sqrtf(59.0f));
    EXPECT_EQ(g->bbox_centre.x, 3.0f);
    EXPECT_EQ(g->bbox_centre.y, 2.0f);
    EXPECT_EQ(g->bbox_centre.z, 4.0f);
    // From the centre (3, 2, 4) all three counted vertices are 2, 1 and 3 away along the axes, so
    // each gives 4 + 1 + 9 = 14.
    EXPECT_EQ(g->centre_rsq, 14.0f);
    EXPECT_FLOAT_EQ(g->centre_radius, sqrtf(14.0f));
    // The result is the radius about the box centre, not the one about the origin.
    EXPECT_EQ(r, g->centre_radius);
    KaGobjDestroy(g);
}

TEST_F(Gobj, AGeometryWithoutVerticesIsFatal)
{
    kagobj_s *g = KaGobjCreate();
    KaGobjAddGeom(g, geom_with({{1, 1, 1}}, KAVTX_TC1, 36));
    KaGobjAddGeom(g, KaGeomCreate()); // no vertex array, even with no vertices
    // The first geometry is sound, so the error shows that the walk reached the second. A count of
    // zero is skipped when an array exists, as in the test above, but a null array is refused.
    EXPECT_EQ(fatal_of([&] { KaGobjCalcDims(g); }), "KaGobjCalcDims : Lock VB failed!");
    KaGobjDestroy(g);
}

TEST_F(Gobj, FaceOnBoxIsWidenedByTheLargestHalfSize)
{
    kagobj_s *g = KaGobjCreate();
    g->type = KAGOBJ_FACEON;
    // A sprite's half-size is the larger of its two dimensions, here max(1, 2), so its cube holds
    // it whichever way it faces.
    KaGobjAddFaceOnGeom(g, faceons_with({{{0, 0, 0}, 1, 2, 0}}));    // half-size 2
    KaGobjAddFaceOnGeom(g, KaFaceOnGeomCreate());                    // no sprites
    KaGobjAddFaceOnGeom(g, faceons_with({{{10, 4, -2}, 3, 1, 0}}));  // half-size 3
    float r = KaGobjCalcDims(g);
    // The sprites' cubes span (-2, -2, -5) to (13, 7, 2); then 3 more on every side.
    EXPECT_EQ(g->bbox_min.x, -5.0f);
    // In x the cubes reach from 0 - 2 = -2 to 10 + 3 = 13, and the widening by 3 gives -5 and 16.
    // The small sprite is widened by 3 too, not by its own 2.
    EXPECT_EQ(g->bbox_min.y, -5.0f);
    EXPECT_EQ(g->bbox_min.z, -8.0f);
    EXPECT_EQ(g->bbox_max.x, 16.0f);
    EXPECT_EQ(g->bbox_max.y, 10.0f);
    EXPECT_EQ(g->bbox_max.z, 5.0f);
    // The second sprite's position gives 100 + 16 + 4 = 120; its size adds nothing to this radius.
    EXPECT_EQ(g->rsq, 120.0f) << "positions only";
    EXPECT_FLOAT_EQ(g->radius, sqrtf(120.0f));
    // The centre is that of the cubes' box, before the widening.
    EXPECT_EQ(g->bbox_centre.x, 5.5f);
    EXPECT_EQ(g->bbox_centre.y, 2.5f);
    EXPECT_EQ(g->bbox_centre.z, -1.5f);
    // Here the sizes do count: the distance from the centre along each axis grows by the sprite's
    // own half-size. For the first sprite (5.5, 2.5, 1.5) plus 2, for the second (4.5, 1.5, 0.5)
    // plus 3, and 56.25 + 20.25 + 12.25 = 88.75.
    EXPECT_EQ(g->centre_rsq, 88.75f); // (7.5, 4.5, 3.5) for both
    EXPECT_FLOAT_EQ(g->centre_radius, sqrtf(88.75f));
    EXPECT_EQ(r, g->centre_radius);
    KaGobjDestroy(g);
}

TEST_F(Gobj, SpritesGrowTheSceneBox)
{
    kagscn_gobj_min = {0, 0, 0};
    kagscn_gobj_max = {1, 1, 1};
    // The first cube spans 0 to 1 on all axes and fits the box exactly. The second runs from (-4,
    // 1, -0.5) to (-2, 3, 1.5), so the minimum y and the maximum x keep their starting values.
    kafaceongeom_s *f = faceons_with({{{0.5f, 0.5f, 0.5f}, 0.25f, 0.5f, 0}, {{-3, 2, 0.5f}, 1, 0.5f, 0}});
    // Grows the box held in the two globals and does not reset it, which is why they are set
    // first.
    CalcDimsAddFaceOn(f);
    EXPECT_EQ(kagscn_gobj_min.x, -4.0f);
    EXPECT_EQ(kagscn_gobj_min.y, 0.0f);
    EXPECT_EQ(kagscn_gobj_min.z, -0.5f);
    EXPECT_EQ(kagscn_gobj_max.x, 1.0f);
    EXPECT_EQ(kagscn_gobj_max.y, 3.0f);
    EXPECT_EQ(kagscn_gobj_max.z, 1.5f);
    KaFaceOnGeomDestroy(f);
}

// --- planes --------------------------------------------------------------------------------

// Vertices in the plane z = 2 laid out for a strip: every triangle of the
// strip, wound as the strip winds, faces -z.
const std::vector<kavec_s> kStrip = {{0, 0, 2}, {0, 1, 2}, {1, 0, 2}, {1, 1, 2}, {2, 0, 2}};

// A point lies on the plane when a*x + b*y + c*z + d is 0, so z = 2 seen from below is (0, 0, -1,
// 2). The comparison is exact, though a negative zero still matches 0.
void expect_plane(const kaplane_s &p, float a, float b, float c, float d, const std::string &what)
{
    EXPECT_EQ(p.a, a) << what;
    EXPECT_EQ(p.b, b) << what;
    EXPECT_EQ(p.c, c) << what;
    EXPECT_EQ(p.d, d) << what;
}

TEST_F(Gobj, PlanesOfListsAndStripsDirectAndIndexed)
{
    struct {
        const char *what;
        uint32_t type;
        std::vector<int16_t> vid; // empty: not indexed, cnt given below
        int cnt;
        int planes;
    } rows[] = {
        {"list, complete triples only", KAPRIM_TRILIST, {}, 4, 1},
        {"strip, alternating winding", KAPRIM_TRISTRIP, {}, 5, 3},
        {"indexed list", KAPRIM_IDXLIST, {0, 1, 2, 1, 3, 2, 4}, 7, 2},
        {"indexed strip", KAPRIM_IDXSTRIP, {0, 1, 2, 3, 4}, 5, 3},
    };
    // Lists give cnt / 3 planes, dropping leftovers: 4 gives 1 and 7 gives 2. Strips give cnt - 2.
    // Strip triangle 1, taken as vertices 1, 2, 3 in plain order, would face +z, so the -z
    // expected for it proves that odd triangles swap two corners.
    for (auto &r : rows) {
        kageom_s *g = geom_with(kStrip, KAVTX_TC1, 36);
        kaprim_s *p = KaPrimCreate(r.cnt, r.type);
        for (size_t i = 0; i < r.vid.size(); i++)
            p->vid[i] = r.vid[i];
        KaGeomAddPrim(g, p);
        KaGeomCalcPlanes(g);
        ASSERT_NE(p->pln, nullptr) << r.what;
        for (int t = 0; t < r.planes; t++)
            expect_plane(p->pln[t], 0, 0, -1, 2, std::string(r.what) + " " + std::to_string(t));
        KaGeomDestroy(g);
    }
    EXPECT_EQ(totalloc, base);
}

TEST_F(Gobj, PlaneWindingFollowsTheCorners)
{
    // An indexed list whose second triangle is wound the other way.
    kageom_s *g = geom_with(kStrip, KAVTX_TC1, 36);
    kaprim_s *p = KaPrimCreate(6, KAPRIM_IDXLIST);
    const int16_t vid[6] = {0, 1, 2, 0, 2, 1};
    memcpy(p->vid, vid, sizeof vid);
    // The primitive is not chained to the geometry, which only lends its vertices, so the test
    // destroys the two separately.
    KaPrimCalcPlanes(p, g);
    expect_plane(p->pln[0], 0, 0, -1, 2, "as given");
    expect_plane(p->pln[1], 0, 0, 1, -2, "reversed");
    KaPrimDestroy(p);
    KaGeomDestroy(g);
}

TEST_F(Gobj, PrimitivesWithoutTrianglesGetNoPlanes)
{
    kageom_s *g = geom_with(kStrip, KAVTX_TC1, 36);
    struct {
        uint32_t type;
        int cnt;
    } rows[] = {{0, 6}, {1, 6}, {KAPRIM_TRISTRIP, 2}, {4, 6}, {KAPRIM_IDXSTRIP, 2}, {KAPRIM_IDXSTRIP, 0},
                {7, 6}, {KAPRIM_BEZTRI, 6}, {KAPRIM_TRILIST, 2}, {KAPRIM_IDXLIST, 0}};
    // The rows with six entries have corners enough for two triangles, so it is the type that
    // rules them out. The others have a triangle type but too few entries: fewer than three make
    // no triangle in a list or a strip.
    for (auto &r : rows) {
        kaprim_s *p = KaPrimCreate(r.cnt, r.type);
        KaPrimCalcPlanes(p, g);
        EXPECT_EQ(p->pln, nullptr) << "type " << r.type << " cnt " << r.cnt;
        KaPrimDestroy(p);
    }
    KaGeomDestroy(g);
}

TEST_F(Gobj, PlanesTwiceAreFatal)
{
    kagobj_s *o = KaGobjCreate();
    kageom_s *g = geom_with(kStrip, KAVTX_TC1, 36);
    KaGobjAddGeom(o, g);
    KaGeomAddPrim(g, KaPrimCreate(3, KAPRIM_TRISTRIP));
    KaGobjCalcPlanes(o);
    ASSERT_NE(g->prim->pln, nullptr);
    // The first pass left pln set, and a second one stops instead of replacing that array. The
    // object is still whole afterwards and can be destroyed as usual.
    EXPECT_EQ(fatal_of([&] { KaGobjCalcPlanes(o); }), "assert");
    KaGobjDestroy(o);
}

TEST_F(Gobj, TrianglesNamingVerticesOutsideTheArrayGetZeroPlanes)
{
    struct {
        const char *what;
        uint32_t type;
        std::vector<int16_t> vid;
        int cnt, vtxcnt;
        std::vector<bool> good;
    } rows[] = {
        {"index past the vertices", KAPRIM_IDXLIST, {0, 1, 2, 1, 3, 5}, 6, 5, {true, false}},
        {"negative index", KAPRIM_IDXSTRIP, {0, 1, 2, -1}, 4, 5, {true, false}},
        {"strip longer than the vertices", KAPRIM_TRISTRIP, {}, 5, 4, {true, true, false}},
        {"list longer than the vertices", KAPRIM_TRILIST, {}, 6, 5, {true, false}},
    };
    for (auto &r : rows) {
        kageom_s *g = geom_with(kStrip, KAVTX_TC1, 36);
        // The array still holds five vertices where a row says four, so an overlong strip would
        // read plausible data; the count, not the memory, sets the limit. Strip triangle 2 needs
        // vertex 4, which is not below 4.
        g->vtxcnt = r.vtxcnt;
        kaprim_s *p = KaPrimCreate(r.cnt, r.type);
        for (size_t i = 0; i < r.vid.size(); i++)
            p->vid[i] = r.vid[i];
        KaPrimCalcPlanes(p, g);
        ASSERT_NE(p->pln, nullptr) << r.what;
        // A refused triangle still takes up its entry, so the index into pln remains the
        // triangle's number.
        for (size_t t = 0; t < r.good.size(); t++) {
            std::string what = std::string(r.what) + " " + std::to_string(t);
            if (r.good[t])
                EXPECT_EQ(p->pln[t].c != 0.0f, true) << what;
            else
                expect_plane(p->pln[t], 0, 0, 0, 0, what);
        }
        KaPrimDestroy(p);
        KaGeomDestroy(g);
    }
    // Entries beyond the index capacity are not read either.
    kageom_s *g = geom_with(kStrip, KAVTX_TC1, 36);
    kaprim_s *p = KaPrimCreate(3, KAPRIM_IDXLIST);
    p->vid[1] = 1;
    p->vid[2] = 2;
    p->cnt = 6; // two triangles claimed, room for one
    // The plane array follows cnt and has two entries, while max still says 3. The second triangle
    // would take its corners from vid[3] to vid[5], past the array's end.
    KaPrimCalcPlanes(p, g);
    expect_plane(p->pln[0], 0, 0, -1, 2, "inside");
    expect_plane(p->pln[1], 0, 0, 0, 0, "outside vid");
    KaPrimDestroy(p);
    KaGeomDestroy(g);
    EXPECT_EQ(totalloc, base);
}

// --- cross-fade ----------------------------------------------------------------------------

TEST_F(Gobj, CrossFadeReachesTheBlenderStubOncePerList)
{
    kagobj_s *g = KaGobjCreate();
    // The count covers the whole program run, so the checks below look at the increase.
    uint32_t before = stub_hits("KaGobjColourBlendGobj");
    EXPECT_EQ(KaGobjApplyCrossFade(g, 64), 0);
    EXPECT_EQ(stub_hits("KaGobjColourBlendGobj"), before) << "no lists, no blend";
    kacolourref_s refs[2];
    memset(refs, 0, sizeof refs);
    g->blend = &refs[0];
    EXPECT_EQ(KaGobjApplyCrossFade(g, 64), 0);
    EXPECT_EQ(stub_hits("KaGobjColourBlendGobj"), before + 1);
    g->faceon_blend = &refs[1];
    EXPECT_EQ(KaGobjApplyCrossFade(g, 64), 0);
    // One hit from the earlier call plus two from this one, for blend and for faceon_blend.
    EXPECT_EQ(stub_hits("KaGobjColourBlendGobj"), before + 3);
    // The lists live on the stack, so they are detached before the destructor can come across
    // them.
    g->blend = g->faceon_blend = nullptr;
    KaGobjDestroy(g);
}

// --- star field ----------------------------------------------------------------------------

TEST_F(Gobj, StarFieldPacketBatchesItsPoints)
{
    struct {
        int n;
        std::vector<uint32_t> batch; // points per batch
        uint32_t qwc;                // the RET tag's quadword count
    } rows[] = {
        {0, {}, 0},
        {1, {1}, 5},         // 16 + 52 + 16 + 4 = 88, padded to 96
        {42, {42}, 46},      // 744 bytes, padded to 752 (past the bare 744 bytes asked for)
        {43, {42, 1}, 50},   // 816
        {85, {42, 42, 1}, 96}, // 1544, padded to 1552
    };
    // A packet is a 16-byte tag, then 56 bytes a batch and 16 a point, rounded up to 16; a batch
    // holds at most 42 points. For 43 points that is 16 + 112 + 688 = 816 bytes, or 51 quadwords,
    // and the tag counts the 50 after itself.
    for (auto &r : rows) {
        void *pk = KaCreateStarfield(r.n, 100.0f);
        // The packet is the newest block: its tail guard is intact.
        const char *tail = (const char *)KaMemValidateFn();
        EXPECT_EQ(memcmp(tail, blk_end, KAMEM_GUARD_SIZE), 0) << r.n << ": written past the block";
        EXPECT_EQ(word_at(pk, 0), 0x60000000u | r.qwc) << r.n;
        for (int w = 1; w < 4; w++)
            EXPECT_EQ(word_at(pk, 4 * w), 0u);
        size_t at = 16;
        for (uint32_t k : r.batch) {
            // Bits 16 to 23 of the first word count the quadwords that follow it: the three made
            // by the other twelve words here, plus one for each point. A full batch gives 3 + 42 =
            // 45, or 0x2D.
            const uint32_t head[13] = {0x6C0380D2u + (k << 16), k | 0x8000, 0x20004000, 0x51, 0,
                                       k | 0x8000, 0x20004000, 0x51, 0, k, 0, 0, 0};
            for (int w = 0; w < 13; w++)
                EXPECT_EQ(word_at(pk, at + 4 * w), head[w]) << r.n << " word " << w;
            at += 52;
            for (uint32_t i = 0; i < k; i++, at += 16) {
                float x = float_at(pk, at), y = float_at(pk, at + 4), z = float_at(pk, at + 8);
                // The points lie on a sphere of the radius asked for; the tolerance allows for
                // float rounding.
                EXPECT_NEAR(sqrtf(x * x + y * y + z * z), 100.0f, 0.01f) << r.n << " point " << i;
                EXPECT_EQ(float_at(pk, at + 12), 255.0f);
            }
            EXPECT_EQ(word_at(pk, at), 0x14000300u);
            at += 4;
        }
        // A batch adds 56 bytes besides its points, which leaves the end 8 bytes off a quadword
        // after an odd number of batches. Two batches come out even and need no padding.
        for (; at % 16; at += 4)
            EXPECT_EQ(word_at(pk, at), 0u) << "padding";
        // The tag's count leaves out the tag itself, hence the added one.
        EXPECT_EQ(at, 16 * (r.qwc + 1));
        KaMemFreeFn(pk, "test", __LINE__);
    }
    EXPECT_EQ(totalloc, base);
}

TEST_F(Gobj, StarsSpreadOverTheSphere)
{
    void *pk = KaCreateStarfield(40, 1.0f);
    int above = 0, right = 0;
    for (int i = 0; i < 40; i++) {
        // Forty points fit in one batch, so they follow each other without a break after the tag
        // and the batch's 52-byte head.
        size_t at = 16 + 52 + 16 * i;
        above += float_at(pk, at + 4) > 0.0f;
        right += float_at(pk, at) > 0.0f;
    }
    // A weak check on purpose in its limits: at least one star must lie on either side in y and in
    // x, which fails if the points bunch in one half.
    EXPECT_GT(above, 0);
    EXPECT_LT(above, 40);
    EXPECT_GT(right, 0);
    EXPECT_LT(right, 40);
    KaMemFreeFn(pk, "test", __LINE__);
}

} // namespace
