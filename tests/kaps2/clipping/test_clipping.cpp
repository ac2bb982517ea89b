// The clipper: trivial rejection, the passes' vertex order, crossings on
// the planes, vertices on a plane, and the bounded vertex buffers.
#include <gtest/gtest.h>

#include "kaps2/clipping.h"

#include <cmath>
#include <vector>

namespace {

// Each attribute gets a distinct value, tag + k, so a mixed-up vertex or attribute shows. With tag
// 20, for instance, attribute 5 is 25.
clippnt_s V(float x, float y, float z, float w, float tag = 0)
{
    clippnt_s v = {};
    for (int k = 0; k < CLIP_ATTRS; k++)
        v.attr[k] = tag + (float)k;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    return v;
}

class Clip : public ::testing::Test {
protected:
    // The clipper keeps its state in globals that outlive a test. Only the counts, flags and
    // buffer index are reset, so old vertices stay in the buffers; a test may also call this to
    // start again from buffer 0.
    void SetUp() override
    {
        inbuffer = 0;
        npnts[0] = npnts[1] = 0;
        clipflags = 0;
    }
    // Fills the buffer that the next pass will read. The polygon must have at most CLIP_MAX_PNTS
    // vertices, as the size is not checked here.
    void load(const std::vector<clippnt_s> &poly)
    {
        npnts[inbuffer] = (int32_t)poly.size();
        for (size_t i = 0; i < poly.size(); i++)
            pnts[inbuffer][i] = poly[i];
    }
    // Each pass stores into the other buffer and then flips inbuffer, so this index names the
    // latest output as well as the next input.
    std::vector<clippnt_s> current() const
    {
        return std::vector<clippnt_s>(pnts[inbuffer], pnts[inbuffer] + npnts[inbuffer]);
    }
    // The five passes of ClipDrawTriangle, without its final emptying.
    void all_passes()
    {
        // The output of one pass is the input of the next, and five flips from buffer 0 end in
        // buffer 1. There is no pass for the far plane.
        ClipPolygon(TestCurrZN, TestPrevZN, IntersectZN);
        ClipPolygon(TestCurrLeft, TestPrevLeft, IntersectLeft);
        ClipPolygon(TestCurrRight, TestPrevRight, IntersectRight);
        ClipPolygon(TestCurrTop, TestPrevTop, IntersectTop);
        ClipPolygon(TestCurrBottom, TestPrevBottom, IntersectBottom);
    }
};

void expect_same(const clippnt_s &a, const clippnt_s &b)
{
    // Reads the vertex as a plain run of CLIP_FLOATS floats, position and attributes alike, so the
    // structure must hold nothing but floats.
    const float *fa = (const float *)&a, *fb = (const float *)&b;
    for (int k = 0; k < CLIP_FLOATS; k++)
        EXPECT_EQ(fa[k], fb[k]) << "float " << k;
}

TEST_F(Clip, TrianglesWhollyBeyondOnePlaneAreRejectedAtOnce)
{
    const struct {
        const char *plane;
        clippnt_s a, b, c;
    } cases[] = {
        {"right", V(2, 0, 0, 1), V(3, 0.5f, 0, 1), V(1.5f, -0.5f, 0.2f, 1)},
        {"left", V(-2, 0, 0, 1), V(-3, 0.5f, 0, 1), V(-1.5f, -0.5f, 0.2f, 1)},
        {"top", V(0, 2, 0, 1), V(0.5f, 3, 0, 1), V(-0.5f, 1.5f, 0, 1)},
        {"bottom", V(0, -2, 0, 1), V(0.5f, -3, 0, 1), V(-0.5f, -1.5f, 0, 1)},
        {"near", V(0, 0, -2, 1), V(0.5f, 0, -3, 1), V(0, 0.5f, -1.5f, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plane);
        // The starting values make each outcome visible: five passes would flip the index to 0,
        // and the count of 5 must be cleared even though nothing is clipped.
        inbuffer = 1;
        npnts[1] = 5;
        clipflags = 0x3F; // older codes must not take part
        ClipDrawTriangle(&c.a, &c.b, &c.c);
        EXPECT_EQ(inbuffer, 1) << "no pass ran";
        EXPECT_EQ(npnts[1], 0);
    }
}

TEST_F(Clip, BeyondTheFarPlaneAloneOrOnDifferentPlanesIsNotRejected)
{
    // Rejection needs one plane, other than the far one, that all three vertices are strictly
    // beyond. In the second case each vertex is outside a different plane, and in the third x
    // equals w, which still counts as inside.
    const struct {
        const char *what;
        clippnt_s a, b, c;
    } cases[] = {
        {"all far", V(0, 0, 2, 1), V(0.5f, 0, 3, 1), V(0, 0.5f, 1.5f, 1)},
        {"each beyond another plane", V(2, 0, 0, 1), V(-2, 0, 0, 1), V(0, 2, 0, 1)},
        {"all exactly on x = w", V(1, 0, 0, 1), V(1, 0.5f, 0, 1), V(1, -0.5f, 0.5f, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        inbuffer = 0;
        ClipDrawTriangle(&c.a, &c.b, &c.c);
        // Starting at 0, the index ends at 1 only if the passes ran; a rejected triangle would
        // leave it at 0.
        EXPECT_EQ(inbuffer, 1) << "five passes, five swaps";
        EXPECT_EQ(npnts[inbuffer], 0) << "nothing draws the result";
    }
}

TEST_F(Clip, AnInsideTriangleKeepsItsVerticesInOrder)
{
    clippnt_s a = V(0, 0, 0, 1, 100), b = V(0.5f, 0, 0.5f, 1, 200), c = V(0, -0.9f, 0.9f, 2, 300);
    ClipDrawTriangle(&a, &b, &c);
    EXPECT_EQ(inbuffer, 1);
    // The draw call has already emptied the count, so current() would return nothing. The vertices
    // themselves are still in the buffer and are read directly.
    expect_same(pnts[inbuffer][0], a);
    expect_same(pnts[inbuffer][1], b);
    expect_same(pnts[inbuffer][2], c);

    // Goes back to buffer 0 with empty counts, so the same triangle can go through the passes
    // alone, where the count survives.
    SetUp();
    load({a, b, c});
    all_passes();
    ASSERT_EQ(npnts[inbuffer], 3);
    expect_same(pnts[inbuffer][0], a);
    expect_same(pnts[inbuffer][1], b);
    expect_same(pnts[inbuffer][2], c);
}

TEST_F(Clip, AVertexBehindTheNearPlaneBecomesTwoPointsOnIt)
{
    // The near plane is z = -w, and only b, with z = -3 and w = 1, is behind it. It is replaced by
    // the crossings of its two edges, so three vertices become four, in the order a, a-b, b-c, c.
    clippnt_s a = V(0, 0, 0, 1, 10), b = V(0, 0, -3, 1, 20), c = V(0.5f, 0, 1, 1, 30);
    load({a, b, c});
    ClipPolygon(TestCurrZN, TestPrevZN, IntersectZN);
    EXPECT_EQ(inbuffer, 1);
    std::vector<clippnt_s> out = current();
    ASSERT_EQ(out.size(), 4u);
    expect_same(out[0], a);
    expect_same(out[3], c);
    // a -> b at t = 1/3, b -> c at t = 0.5 (from b)
    EXPECT_FLOAT_EQ(out[1].z, -out[1].w);
    EXPECT_FLOAT_EQ(out[2].z, -out[2].w);
    // Attributes are interpolated with the same factor as the position: a third of the way from 10
    // to 20.
    EXPECT_FLOAT_EQ(out[1].attr[0], 10 + (20 - 10) / 3.0f);
    EXPECT_FLOAT_EQ(out[2].z, -1.0f);
    EXPECT_FLOAT_EQ(out[2].x, 0.25f);
    // Attribute 5 is 25 at b and 35 at c, so halfway it is 30.
    EXPECT_FLOAT_EQ(out[2].attr[5], 25 + 5);
}

TEST_F(Clip, EachPlanesIntersectionLiesOnThatPlane)
{
    const struct {
        const char *plane;
        clipintersect_fn f;
        clippnt_s p, q; // p outside, q inside
        float t;
        int axis; // 0 x, 1 y, 2 z
        float sign; // the plane is axis = sign * w
    } cases[] = {
        {"near", IntersectZN, V(0, 0, -3, 1), V(0, 0, 1, 1), 0.5f, 2, -1},
        {"left", IntersectLeft, V(-3, 0, 0, 1), V(0, 0, 0, 1), 1 / 3.0f, 0, -1},
        {"right", IntersectRight, V(4, 0, 0, 2), V(0, 0, 0, 1), 1 / 3.0f, 0, 1},
        {"top", IntersectTop, V(0, 3, 0, 1), V(0, 0, 0, 1), 1 / 3.0f, 1, 1},
        {"bottom", IntersectBottom, V(0, -5, 0, 1), V(0, 1, 0, 1), 1 / 3.0f, 1, -1},
        // w differs between the ends, growing and shrinking: the w term's sign counts.
        {"near, w grows", IntersectZN, V(0, 0, -3, 2), V(0, 0, 1, 1), 2 / 3.0f, 2, -1},
        {"near, w shrinks", IntersectZN, V(0, 0, -3, 0.5f), V(0, 0, 1, 2), 6 / 11.0f, 2, -1},
        {"left, w grows", IntersectLeft, V(-4, 0, 0, 2), V(0, 0, 0, 1), 1 / 3.0f, 0, -1},
        {"right, w shrinks", IntersectRight, V(3, 0, 0, 0.5f), V(0, 0, 0, 1), 1 / 3.5f, 0, 1},
        {"top, w grows", IntersectTop, V(0, 3, 0, 2), V(0, 0, 0, 1), 0.5f, 1, 1},
        {"top, w shrinks", IntersectTop, V(0, 3, 0, 0.5f), V(0, 0, 0, 2), 4 / 9.0f, 1, 1},
        {"bottom, w grows", IntersectBottom, V(0, -5, 0, 3), V(0, 1, 0, 1), 0.5f, 1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plane);
        // The factor runs from the second, inside point at 0 to the first, outside point at 1. For
        // "near, w grows", z + w is 2 inside and -1 outside, so t = 2/3; there z = -5/3 and w =
        // 5/3, which lies on z = -w.
        float t = c.f(&c.p, &c.q);
        EXPECT_FLOAT_EQ(t, c.t);
        // Indexing from x by axis relies on x, y and z lying next to each other in the vertex.
        const float *pf = &c.p.x, *qf = &c.q.x;
        float a = (pf[c.axis] - qf[c.axis]) * t + qf[c.axis];
        float w = (c.p.w - c.q.w) * t + c.q.w;
        EXPECT_NEAR(a, c.sign * w, 1e-6);
    }
}

TEST_F(Clip, ATriangleOverAllFourSidesStaysWithinTheBuffers)
{
    // Corners far out left, right and up, its base below the view.
    load({V(-4, -1.5f, 0, 1), V(4, -1.5f, 0, 1), V(0, 6, 0, 1)});
    // At y = 1 the triangle still spans x from about -2.67 to 2.67, so it covers the whole view
    // and each of the four side planes cuts it.
    all_passes();
    int n = npnts[inbuffer];
    EXPECT_GE(n, 3);
    EXPECT_LE(n, CLIP_MAX_PNTS);
    for (const clippnt_s &v : current()) {
        // The small factor allows for rounding in the interpolated points.
        EXPECT_LE(std::fabs(v.x), v.w * 1.0001f);
        EXPECT_LE(std::fabs(v.y), v.w * 1.0001f);
    }
}

TEST_F(Clip, APolygonThatWouldOverflowItsBufferIsCut)
{
    // A zigzag across x = w: every edge crosses, twelve vertices would come out.
    std::vector<clippnt_s> zig;
    // Even vertices lie inside at x = 0 and odd ones outside at x = 2. The twelve are four kept
    // vertices and eight crossings, counting the closing edge from last to first.
    for (int i = 0; i < CLIP_MAX_PNTS; i++)
        zig.push_back(V(i % 2 ? 2.0f : 0.0f, (float)i / 8, 0, 1));
    load(zig);
    ClipPolygon(TestCurrRight, TestPrevRight, IntersectRight);
    // The output stops at the buffer's size; the points that do not fit are dropped.
    EXPECT_EQ(npnts[inbuffer], CLIP_MAX_PNTS);
}

TEST_F(Clip, AnEmptyPolygonStaysEmpty)
{
    pnts[0][0] = V(0, 0, 0, 1); // a stale vertex must not come back
    npnts[0] = 0;
    // A stale output count is planted too: the pass has to store 0 over it and flip the buffers
    // even with nothing to clip.
    npnts[1] = 3;
    ClipPolygon(TestCurrLeft, TestPrevLeft, IntersectLeft);
    EXPECT_EQ(inbuffer, 1);
    EXPECT_EQ(npnts[1], 0);
}

} // namespace
