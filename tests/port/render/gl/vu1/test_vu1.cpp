// VU1 init blocks: the matrix product, lights and environment rows carried
// into an object's space, and which quadwords each function leaves alone.
#include "port/render/gl/om_vu1.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// Fills the matrix row by row. A shorter list leaves the rest zero, and a list of more than 16
// values would run past the end of the array.
kamtx_s mtx(std::initializer_list<float> v)
{
    kamtx_s m{};
    int i = 0;
    for (float f : v)
        m.m[i++] = f;
    return m;
}

const kamtx_s I = mtx({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

// A quadword is four floats, so q = 5 starts at float 20. As the tests index the block, 0-3 are
// the matrix, 4 the ambient light, 5-7 the light directions, 8-10 their colours, 11-14 the
// environment rows and 16 the caller's terms.
const float *qw(const om_vu1init_s &b, int q)
{
    return (const float *)&b + 4 * q;
}

// Compares within a few units in the last place, which for an expected 0 leaves practically no
// slack. The checks are not fatal, so one run reports every wrong component.
void expect_qw(const om_vu1init_s &b, int q, float x, float y, float z, float w, const char *what)
{
    const float *p = qw(b, q);
    EXPECT_FLOAT_EQ(p[0], x) << what << " quadword " << q;
    EXPECT_FLOAT_EQ(p[1], y) << what << " quadword " << q;
    EXPECT_FLOAT_EQ(p[2], z) << what << " quadword " << q;
    EXPECT_FLOAT_EQ(p[3], w) << what << " quadword " << q;
}

// Lights and environment rows, every value distinct.
om_light_s lights()
{
    om_light_s l{};
    l.dir[0] = {0, 1, 0};
    l.dir[1] = {1, 0, 0};
    // Unit length like the other two (0.36 + 0.64 = 1), so the expected results need no further
    // scaling.
    l.dir[2] = {0, 0.6f, 0.8f};
    l.colour[0] = {10, 11, 12};
    l.colour[1] = {20, 21, 22};
    l.colour[2] = {30, 31, 32};
    l.ambient = {5, 6, 7};
    // 90, 91 and 92 in the fourth column are markers: the environment quadwords must have 0 there,
    // so any of them showing up means the wrong elements were taken.
    l.mtx = mtx({1, 2, 3, 90, 4, 5, 6, 91, 7, 8, 0, 92, 0.5f, 0.25f, -1, 2});
    return l;
}

// With 0x7F in every byte each float is huge, so a quadword that was never written cannot pass for
// a cleared one.
om_vu1init_s filled(uint8_t byte)
{
    om_vu1init_s b;
    memset(&b, byte, sizeof b);
    return b;
}

TEST(Vu1, WithTheIdentityTheBlockHoldsBAndNothingElse)
{
    kamtx_s b = mtx({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    om_vu1init_s block = filled(0x7F);
    om_vu1init(&block, &I, &b);
    EXPECT_EQ(memcmp(&block.mtx, &b, sizeof b), 0);
    for (int q = 4; q < OM_VU1INIT_QWORDS; q++)
        expect_qw(block, q, 0, 0, 0, 0, "cleared");
}

TEST(Vu1, TheProductAppliesAFirst)
{
    // Row vectors: a translation then a scale scales the translation too.
    kamtx_s t = mtx({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    kamtx_s s = mtx({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    om_vu1init_s block;
    // The last row of t is (1, 2, 3, 1), and going through s afterwards makes it (2, 6, 12, 1). In
    // the other order below, the translation is added after the scaling and stays (1, 2, 3).
    om_vu1init(&block, &t, &s);
    expect_qw(block, 0, 2, 0, 0, 0, "t x s");
    expect_qw(block, 1, 0, 3, 0, 0, "t x s");
    expect_qw(block, 2, 0, 0, 4, 0, "t x s");
    expect_qw(block, 3, 2, 6, 12, 1, "t x s");
    om_vu1init(&block, &s, &t);
    expect_qw(block, 3, 1, 2, 3, 1, "s x t");

    // A full product with every element used.
    kamtx_s a = mtx({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    kamtx_s b = mtx({1, 0, 2, 0, 0, 1, 0, 3, 4, 0, 1, 0, 0, 5, 0, 1});
    om_vu1init(&block, &a, &b);
    // First element: row (1, 2, 3, 4) times column (1, 0, 4, 0) is 1 + 12 = 13. Row 3 gives 13 +
    // 15 * 4 = 73 in the same way.
    expect_qw(block, 0, 13, 22, 5, 10, "a x b");
    expect_qw(block, 3, 73, 94, 41, 58, "a x b");
}

TEST(Vu1, TheBlockMayHoldItsOwnOperand)
{
    kamtx_s s = mtx({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1});
    om_vu1init_s block;
    block.mtx = s;
    // The first operand is also where the result goes, so its values must be read before they are
    // overwritten or cleared. The last row shows it: (1, 1, 1, 1) through s is (2 + 1, 2 + 1, 2 +
    // 1, 1).
    om_vu1init(&block, &block.mtx, &s);
    expect_qw(block, 0, 4, 0, 0, 0, "s x s");
    expect_qw(block, 3, 3, 3, 3, 1, "s x s");
}

TEST(Vu1, LightsGoIntoTheObjectsSpaceWhateverItsScale)
{
    om_light_s l = lights();
    struct row_s {
        const char *name;
        kamtx_s object;
        float dir[3][3];
    } rows[] = {
        {"identity", I, {{0, 1, 0}, {1, 0, 0}, {0, 0.6f, 0.8f}}},
        // The object's x axis points along world y: world y is its x.
        {"turned about z", mtx({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}),
         {{1, 0, 0}, {0, -1, 0}, {0.6f, 0, 0.8f}}},
        {"turned and scaled by 3 along x", mtx({0, 3, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}),
         {{1, 0, 0}, {0, -1, 0}, {0.6f, 0, 0.8f}}},
        {"scaled by 0.5, 2 and 10", mtx({0.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1}),
         {{0, 1, 0}, {1, 0, 0}, {0, 0.6f, 0.8f}}},
        {"a zero row", mtx({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         {{0, 0, 0}, {1, 0, 0}, {0, 0, 0.8f}}},
    };
    for (const row_s &r : rows) {
        om_vu1init_s block = filled(0x7F);
        om_vu1init(&block, &I, &I);
        // Each direction is dotted with the object's first three rows, each brought to unit
        // length. With the row (0, 3, 0), the light (0, 0.6, 0.8) gives 1.8 / 3 = 0.6, the same as
        // unscaled. A zero row has no length to divide by and must give 0. The translation 7, 8, 9
        // plays no part.
        om_vu1init_lights(&block, &r.object, &l);
        expect_qw(block, 4, 5, 6, 7, 0, r.name);
        for (int k = 0; k < 3; k++) {
            expect_qw(block, 5 + k, r.dir[k][0], r.dir[k][1], r.dir[k][2], 0, r.name);
            const kavec_s &c = l.colour[k];
            expect_qw(block, 8 + k, c.x, c.y, c.z, 0, r.name);
        }
        // The second stage must leave the matrix from om_vu1init as it was, and the quadwords
        // after the colours still cleared.
        EXPECT_EQ(memcmp(&block.mtx, &I, sizeof I), 0) << r.name;
        for (int q = 11; q < OM_VU1INIT_QWORDS; q++)
            expect_qw(block, q, 0, 0, 0, 0, r.name);
    }
}

TEST(Vu1, EnvironmentRowsGoIntoTheObjectsSpaceByColumn)
{
    om_light_s l = lights();
    struct row_s {
        const char *name;
        kamtx_s object;
        float env[3][3];
    } rows[] = {
        // Column i of the rows: (1, 4, 7), (2, 5, 8), (3, 6, 0).
        {"identity", I, {{1, 4, 7}, {2, 5, 8}, {3, 6, 0}}},
        {"turned about z", mtx({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}),
         {{4, -1, 7}, {5, -2, 8}, {6, -3, 0}}},
        {"turned and scaled by 3 along x", mtx({0, 3, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         {{4, -1, 7}, {5, -2, 8}, {6, -3, 0}}},
        {"a zero row", mtx({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), {{1, 4, 0}, {2, 5, 0}, {3, 6, 0}}},
    };
    for (const row_s &r : rows) {
        om_vu1init_s block = filled(0x7F);
        om_vu1init(&block, &I, &I);
        // Column i of the light's matrix is dotted with the object's unit-length rows. Column (1,
        // 4, 7) with the rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1) gives (4, -1, 7).
        om_vu1init_uv(&block, &r.object, &l);
        for (int i = 0; i < 3; i++)
            expect_qw(block, 11 + i, r.env[i][0], r.env[i][1], r.env[i][2], 0, r.name);
        // The fourth row is carried over whole, its last element included, whatever the object's
        // matrix is.
        expect_qw(block, 14, 0.5f, 0.25f, -1, 2, r.name);
        for (int q = 4; q < 11; q++)
            expect_qw(block, q, 0, 0, 0, 0, r.name);
        expect_qw(block, 15, 0, 0, 0, 0, r.name);
        expect_qw(block, 16, 0, 0, 0, 0, r.name);
    }
}

TEST(Vu1, TheCallersTermsSurviveTheSecondStage)
{
    om_light_s l = lights();
    om_vu1init_s block;
    om_vu1init(&block, &I, &I);
    // The caller's terms go in after om_vu1init, which clears everything behind the matrix and
    // would wipe them. The two later calls may come in between setting and using them, since each
    // writes its own quadwords.
    block.user[0] = 1.5f;
    block.user[3] = -2.0f;
    om_vu1init_lights(&block, &I, &l);
    om_vu1init_uv(&block, &I, &l);
    expect_qw(block, 16, 1.5f, 0, 0, -2.0f, "user");
    expect_qw(block, 4, 5, 6, 7, 0, "both stages");
    expect_qw(block, 11, 1, 4, 7, 0, "both stages");
}

} // namespace
