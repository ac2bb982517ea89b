// Frame blending on packets made by hand: which frames blend, the factor,
// matrices taken apart and put together, the matching of commands, views and
// materials, and the blended frame's values.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "port/render/gl/om_blend.h"
#include "port/render/om_packet.h"
#include "port/render/front/om_ps2tx.h"

namespace {

const double PI = 3.14159265358979323846;

// Element 4 * i + j is row i, column j. Points are row vectors, so the translation sits in
// elements 12 to 14. Being a struct, a matrix can be passed and returned by value, and the helpers
// below change their own copy.
struct M16 {
    float m[16];
};

M16 ident()
{
    M16 r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// Rotations for row vectors (p' = p x M), about axis 0 (X), 1 (Y) or 2 (Z).
M16 rot(int axis, double deg, float tx = 0, float ty = 0, float tz = 0)
{
    double a = deg * PI / 180.0;
    float c = (float)cos(a), s = (float)sin(a);
    M16 r = ident();
    // The two axes after the given one, in cyclic order, span the plane of the turn. Axis 2 gives
    // i = 0 and j = 1, so a positive angle turns +x towards +y; axis 1 gives i = 2 and j = 0 and
    // turns +z towards +x.
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[4 * i + i] = c;
    r.m[4 * i + j] = s;
    r.m[4 * j + i] = -s;
    r.m[4 * j + j] = c;
    r.m[12] = tx;
    r.m[13] = ty;
    r.m[14] = tz;
    return r;
}

// Multiplies rows 0 to 2, which for row vectors means scaling before the rotation. The translation
// in row 3 stays as it was, unlike in col_scale.
M16 scaled(M16 r, float sx, float sy, float sz)
{
    float s[3] = {sx, sy, sz};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[4 * i + j] *= s[i];
    return r;
}

// With row vectors the product applies a first and b second, so the order of the arguments
// matters. Sums are kept in double and rounded to float once per element.
M16 mul(const M16 &a, const M16 &b)
{
    M16 r = {};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++)
                s += (double)a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = (float)s;
        }
    return r;
}

// Inverse of a rotation with a translation: transpose, then the translation
// taken back through it.
M16 rigid_inverse(const M16 &c)
{
    M16 r = ident();
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[4 * i + j] = c.m[4 * j + i];
    // This reads the transposed rotation from r, so it must follow the loop above. A camera at x =
    // 1 without a turn gives -1 in element 12. The transpose is an inverse only while the rows
    // have length one, so c must carry no scale.
    for (int j = 0; j < 3; j++)
        r.m[12 + j] = -(c.m[12] * r.m[j] + c.m[13] * r.m[4 + j] + c.m[14] * r.m[8 + j]);
    return r;
}

// Multiplies columns 0 to 2 in all four rows, the translation included, which scales the result
// after the transform. That is where a view has its camera scale, between the inverse camera and
// the projection.
M16 col_scale(M16 r, const float s[3])
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            r.m[4 * i + j] *= s[j];
    return r;
}

// A tolerance of 0.0f asks for equal values, which the tests use for matrices that must come
// through unblended.
void expect_mtx(const float *got, const M16 &want, float tol, const char *what)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got[i], want.m[i], tol) << what << " element " << i;
}

// A projection and screen scaling behind the camera, as the view block holds.
M16 projection()
{
    M16 k = {};
    k.m[0] = 300.0f;
    k.m[5] = -280.0f;
    // This element copies z into w, and m[15] stays zero. After the division x becomes 300 * x / z
    // + 2048, because m[8] is multiplied by z as well; y works the same way with -280, which turns
    // it over.
    k.m[10] = 2.0f;
    k.m[11] = 1.0f;
    k.m[14] = -0.3f;
    k.m[8] = 2048.0f;
    k.m[9] = 2048.0f;
    return k;
}

// A packet made by hand; its arrays are its own.
struct Pk {
    om_packet_s p = {};
    // Both packets of a pair get the same edges unless a test sets them, which does not matter to
    // om_interp_blend, as it is handed its factor. Tests number the packets of a pair with
    // different sequences.
    explicit Pk(uint64_t seq, uint64_t edges = 100)
    {
        p.sequence = seq;
        p.edges = edges;
    }
    ~Pk()
    {
        // The packet does not free its own arrays here, so an array added to om_packet_s has to
        // join this list or it leaks. Arrays that were not used hold null, which SDL_free accepts.
        om_packet_array_s *a[] = {&p.commands, &p.views, &p.materials, &p.lights, &p.indices, &p.joints,
                                  &p.weights,  &p.verts, &p.ptllists,  &p.ptls,   &p.zcluts,  &p.waves};
        for (om_packet_array_s *x : a)
            SDL_free(x->data);
    }
    // A copy would hold the same array pointers, and both destructors would free them.
    Pk(const Pk &) = delete;
    Pk &operator=(const Pk &) = delete;
    // Pointers into the arrays move when they grow: every call gives an index.
    uint32_t cmd(uint8_t kind, uint64_t key, const M16 &local = ident())
    {
        om_cmd_s *c = om_packet_cmd(&p);
        c->kind = kind;
        c->key = key;
        // Set to -1 because 0 is a valid index and would tie the command to the first material or
        // light.
        c->mtl_index = -1;
        c->light_index = -1;
        memcpy(c->m.local, local.m, 64);
        return p.commands.count - 1;
    }
    om_cmd_s &c(uint32_t i) { return om_packet_cmds(&p)[i]; }
    uint32_t clear(uint8_t mode)
    {
        uint32_t i = cmd(OM_CMD_CLEAR, 0);
        c(i).clear.mode = mode;
        return i;
    }
    uint32_t target(int32_t id)
    {
        uint32_t i = cmd(OM_CMD_TARGET, 0);
        om_ps2tx_surf_s s = {};
        s.id = id;
        s.width = 256;
        s.height = 256;
        memcpy(&c(i).target.surface, &s, 8);
        return i;
    }
    // Takes the view matrix separately from the camera, so a test can hand in a pair that does not
    // belong together. camera_view below builds the matching one.
    uint32_t view(uint32_t id, const M16 &camera, const float scale[3], const M16 &view_mtx, double face_deg = 0)
    {
        uint32_t i;
        om_view_s *v = om_packet_view(&p, &i);
        memset(v, 0, sizeof *v);
        v->id = id;
        memcpy(v->camera.m, camera.m, 64);
        memcpy(v->camera_scale, scale, 12);
        memcpy(v->view.m, view_mtx.m, 64);
        double a = face_deg * PI / 180.0;
        v->face_y[0] = (float)cos(a);
        // Elements 1 and 3 are fixed marks that do not depend on the angle; a blend has to carry
        // them over while it turns elements 0 and 2.
        v->face_y[1] = 0.25f;
        v->face_y[2] = (float)-sin(a);
        v->face_y[3] = 0.5f;
        return i;
    }
    // A view as the camera unit makes it: inverse camera, columns scaled, projection.
    uint32_t camera_view(uint32_t id, const M16 &camera, const float scale[3], double face_deg = 0)
    {
        // The camera must be a plain rotation with a translation, because rigid_inverse does not
        // undo a scale; the scale goes in separately, through the columns.
        return view(id, camera, scale, mul(col_scale(rigid_inverse(camera), scale), projection()), face_deg);
    }
    om_view_s &v(uint32_t i) { return om_packet_views(&p)[i]; }
    // Address and texture are made-up numbers that serve as identity, so nothing may follow them
    // as pointers. In flags, bit 0 lets U wrap and bit 1 lets V wrap.
    uint32_t mtl(uintptr_t address, uintptr_t tex, float u, float v, uint8_t flags)
    {
        uint32_t i;
        om_packet_mtl_s *m = om_packet_mtl(&p, &i);
        memset(m, 0, sizeof *m);
        m->mtl = (kamtl_s *)address;
        m->tex = (om_tex *)tex;
        memcpy(m->head + 32, &u, 4);
        memcpy(m->head + 36, &v, 4);
        // The same scroll is held twice, as a float in head and as an integer in steps of 1/4096,
        // so 0.25 is stored as 1024. The blend has to keep the two in agreement.
        m->scroll[0] = (int32_t)(u * 4096.0f);
        m->scroll[1] = (int32_t)(v * 4096.0f);
        m->scroll_flags = flags;
        return i;
    }
    // Adds one contiguous block and returns the index of its first matrix, which a skin command
    // then names together with a count.
    uint32_t joints(const std::vector<M16> &js)
    {
        uint32_t first;
        kamtx_s *j = om_packet_joints(&p, (uint32_t)js.size(), &first);
        for (size_t k = 0; k < js.size(); k++)
            memcpy(j[k].m, js[k].m, 64);
        return first;
    }
    uint32_t weights(const std::vector<float> &ws)
    {
        uint32_t first;
        float *w = om_packet_weights(&p, (uint32_t)ws.size(), &first);
        memcpy(w, ws.data(), ws.size() * 4);
        return first;
    }
    // The ranges are stored unchecked, so tests can also describe blocks that overlap, are shared
    // or run past their arrays.
    uint32_t skin(uint64_t key, uint32_t first, uint32_t count, uint32_t first_w = 0, uint32_t count_w = 0)
    {
        uint32_t i = cmd(OM_CMD_SKIN, key);
        c(i).first = first;
        c(i).count = count;
        c(i).first_weight = first_w;
        c(i).weight_count = count_w;
        return i;
    }
    uint32_t ptls(uint64_t key, float time)
    {
        uint32_t li;
        om_ptllist_s *l = om_packet_ptllist(&p, &li);
        memset(l, 0, sizeof *l);
        // The bits of the float are copied as they are, without a conversion to the field's own
        // type; time_of reads them back in the same way.
        memcpy(&l->time, &time, 4);
        uint32_t i = cmd(OM_CMD_PTLS, key);
        c(i).ptllist = li;
        return i;
    }
};

// Axis 0 reads U and axis 1 reads V, from the float pair that mtl() writes at bytes 32 and 36 of
// head.
float scroll_of(const om_packet_s *f, uint32_t i, int axis)
{
    float u;
    memcpy(&u, om_packet_mtls(f)[i].head + 32 + 4 * axis, 4);
    return u;
}

float time_of(const om_packet_s *f, uint32_t list)
{
    float t;
    memcpy(&t, &om_packet_ptllists(f)[list].time, 4);
    return t;
}

// The blend keeps its tables and its output arrays in om_ir from one call to the next. Freeing
// them here makes the next call allocate again and match from scratch. The eleven pointers must be
// the complete set, as the allocation test counts on that number.
void forget_blend_state()
{
    void *arrays[] = {om_ir.cmd_match, om_ir.view_match, om_ir.mtl_match, om_ir.keys,     om_ir.key_index,
                      om_ir.cmds,      om_ir.views,      om_ir.mtls,      om_ir.ptllists, om_ir.joints,
                      om_ir.weights};
    for (void *a : arrays)
        SDL_free(a);
    // Resetting the whole struct drops the freed pointers together with the counts and everything
    // else that was remembered, so no later call can use them.
    om_ir = om_ir_s{};
}

// The state is dropped before and after each test, so neither a previous test's pair nor its table
// sizes can influence the next one.
class Blend : public ::testing::Test {
protected:
    void SetUp() override { forget_blend_state(); }
    void TearDown() override { forget_blend_state(); }
};

// ---- Which frames blend, and the factor ----

TEST(BlendRedraws, DecidedByTheFirstScreenCommand)
{
    enum { CLR_C, CLR_Z, CLR_CZ, RECT, DRAW, WAVES, TGT_OFF, TGT_SCREEN };
    struct Case {
        const char *name;
        std::vector<int> cmds;
        bool redraws;
    } cases[] = {
        {"colour clear", {CLR_C}, true},
        {"colour and depth clear", {CLR_CZ, DRAW}, true},
        {"depth clear only", {CLR_Z, CLR_C}, false},
        {"rectangle first", {RECT, CLR_C}, false},
        {"draw first", {DRAW, CLR_C}, false},
        {"wave tables do not decide", {WAVES, WAVES, CLR_C}, true},
        {"off-screen work before the screen clear", {TGT_OFF, RECT, DRAW, CLR_Z, TGT_SCREEN, CLR_C}, true},
        {"off-screen clear does not count", {TGT_OFF, CLR_C}, false},
        {"back to the screen with a rectangle", {TGT_OFF, CLR_C, TGT_SCREEN, RECT}, false},
        {"empty", {}, false},
    };
    for (const Case &k : cases) {
        // A packet without a target command counts as drawing to the screen, which is why a lone
        // colour clear redraws it.
        Pk pk(1);
        for (int c : k.cmds) {
            switch (c) {
            case CLR_C: pk.clear(OM_CLEAR_COLOUR); break;
            case CLR_Z: pk.clear(OM_CLEAR_DEPTH); break;
            case CLR_CZ: pk.clear(OM_CLEAR_COLOUR | OM_CLEAR_DEPTH); break;
            case RECT: pk.cmd(OM_CMD_RECT, 0); break;
            case DRAW: pk.cmd(OM_CMD_DRAW, 5); break;
            case WAVES: pk.cmd(OM_CMD_WAVES, 0); break;
            case TGT_OFF: pk.target(0x1A00); break;
            case TGT_SCREEN: pk.target(OM_PS2TX_SCREEN); break;
            }
        }
        // In the long off-screen case the rectangle, draw and depth clear after TGT_OFF are passed
        // over, and the colour clear after TGT_SCREEN decides: true. A depth clear that comes
        // first on the screen answers false, even with a colour clear behind it.
        EXPECT_EQ(om_interp_redraws(&pk.p), k.redraws) << k.name;
    }
    EXPECT_FALSE(om_interp_redraws(nullptr));
}

TEST(BlendFactor, FromTheClockEdges)
{
    // The factor is (t - e) / (e - e0), held between 0 and 1. Edges 10 and 12 at time 12.5 give
    // 0.5 / 2 = 0.25. The picture thus runs behind the newest packet: at its own edge the previous
    // one is still shown. Gaps of zero, below zero or above four edges give 1.
    struct Case {
        const char *name;
        uint64_t e0, e;
        uint8_t snap;
        double t;
        float want;
    } cases[] = {
        {"one edge apart, halfway", 10, 11, 0, 11.5, 0.5f},
        {"two edges apart, a quarter", 10, 12, 0, 12.5, 0.25f},
        {"four edges apart still blends", 10, 14, 0, 15.0, 0.25f},
        {"five edges apart: the newest", 10, 15, 0, 15.5, 1.0f},
        {"same edges: the newest", 10, 10, 0, 10.5, 1.0f},
        {"older newest: the newest", 12, 10, 0, 10.5, 1.0f},
        {"camera cut: the newest", 10, 11, 1, 11.5, 1.0f},
        {"at the newest's edge: the previous", 10, 11, 0, 11.0, 0.0f},
        {"before it: the previous", 10, 11, 0, 10.2, 0.0f},
        {"late: no further than the newest", 10, 11, 0, 13.0, 1.0f},
    };
    for (const Case &k : cases) {
        Pk a(1, k.e0), b(2, k.e);
        // The cut is marked on the newer packet, since it is the step into that packet which must
        // not be blended.
        b.p.snap = k.snap;
        EXPECT_FLOAT_EQ(om_interp_t(&a.p, &b.p, k.t), k.want) << k.name;
    }
    Pk b(2, 11);
    EXPECT_EQ(om_interp_t(nullptr, &b.p, 11.5), 1.0f);
    EXPECT_EQ(om_interp_t(&b.p, nullptr, 11.5), 1.0f);
}

// ---- Matrices ----

TEST(BlendPose, TakesScaledRotationsApart)
{
    om_pose_s pose;
    ASSERT_TRUE(om_pose(&pose, scaled(rot(2, 60.0, 1, 2, 3), 2, 3, 4).m));
    EXPECT_NEAR(pose.q[0], 0.0f, 1e-6);
    EXPECT_NEAR(pose.q[1], 0.0f, 1e-6);
    EXPECT_NEAR(fabsf(pose.q[2]), 0.5f, 1e-6); // sin 30
    // A quaternion and its negative are the same rotation, so the sizes are compared without
    // signs. The sign of the product on the next line is the same for both forms and fixes the
    // direction of the turn.
    EXPECT_NEAR(fabsf(pose.q[3]), 0.8660254f, 1e-6);
    EXPECT_GT(pose.q[2] * pose.q[3], 0.0f); // turning +x towards +y
    EXPECT_NEAR(pose.scale[0], 2.0f, 1e-6);
    EXPECT_NEAR(pose.scale[1], 3.0f, 1e-6);
    EXPECT_NEAR(pose.scale[2], 4.0f, 1e-6);
    EXPECT_EQ(pose.t[0], 1.0f);
    EXPECT_EQ(pose.t[1], 2.0f);
    EXPECT_EQ(pose.t[2], 3.0f);

    // Rows alone cannot tell which axis was mirrored, so the pose has to settle on one of them;
    // the first scale carries the sign.
    ASSERT_TRUE(om_pose(&pose, scaled(rot(1, 30.0), -1, 1, 1).m));
    EXPECT_NEAR(pose.scale[0], -1.0f, 1e-6) << "a mirrored matrix negates the first scale";

    struct Bad {
        const char *name;
        int element;
        float value;
    } bad[] = {
        {"m03", 3, 0.5f}, {"m13", 7, 1e-30f}, {"m23", 11, -1.0f}, {"m33", 15, 2.0f}, {"zero axis", 4, 0.0f},
    };
    for (const Bad &b : bad) {
        // Each case starts from a sound rotation and spoils it in one place. The value 1e-30 in
        // the fourth column must be refused too, so that column is held to exact zeros without a
        // tolerance.
        M16 m = rot(2, 20.0);
        m.m[b.element] = b.value;
        if (b.element == 4)
            m.m[5] = m.m[6] = 0.0f; // all of row 1
        EXPECT_FALSE(om_pose(&pose, m.m)) << b.name;
    }
    M16 skew = ident();
    skew.m[4] = 0.01f; // row 1 leans towards row 0 by about 0.01
    EXPECT_FALSE(om_pose(&pose, skew.m)) << "rows that are not orthogonal";
    skew.m[4] = 0.0005f;
    EXPECT_TRUE(om_pose(&pose, skew.m)) << "within 0.001 counts as orthogonal";
}

// Every branch of the quaternion extraction must give a rotation that
// rebuilds the same matrix.
TEST(BlendPose, EveryExtractionBranchRebuildsTheMatrix)
{
    const M16 ms[] = {
        rot(2, 10.0, 1, 2, 3),             // positive trace
        rot(0, 180.0, 4, 0, 0),            // largest diagonal x
        rot(1, 180.0, 0, 5, 0),            // largest diagonal y
        rot(2, 180.0, 0, 0, 6),            // largest diagonal z
        mul(rot(0, 150.0), rot(1, 100.0)), // mixed, negative trace
        scaled(mul(rot(2, 170.0), rot(0, 160.0)), 2.0f, 0.5f, 3.0f),
        scaled(rot(1, 135.0, 7, 8, 9), -2.0f, 1.0f, 1.0f), // mirrored
    };
    for (size_t i = 0; i < sizeof ms / sizeof ms[0]; i++) {
        float out[16];
        // Both inputs are the same matrix, so the factor has no influence and the result should
        // equal the input, with its mirror, scale and translation intact.
        om_interp_mtx(out, ms[i].m, ms[i].m, 0.5f);
        expect_mtx(out, ms[i], 2e-6f, ("matrix " + std::to_string(i)).c_str());
    }
}

TEST(BlendMatrix, SlerpsRotationAndLerpsScaleAndTranslation)
{
    float out[16];
    // Halfway from 0 to 80 degrees is 40, the translation 10, -4, 2 halves to 5, -2, 1, and the
    // scales go from 1, 1, 1 towards 3, 3, 1 and reach 2, 2, 1.
    om_interp_mtx(out, rot(2, 0.0).m, scaled(rot(2, 80.0, 10, -4, 2), 3, 3, 1).m, 0.5f);
    expect_mtx(out, scaled(rot(2, 40.0, 5, -2, 1), 2, 2, 1), 1e-5f, "halfway");

    // A quarter of the 60 degrees between the two is 15, so the result stands at 35. Mixing the
    // matrix elements would give another angle and shorten the rows.
    om_interp_mtx(out, rot(1, 20.0).m, rot(1, 80.0).m, 0.25f);
    expect_mtx(out, rot(1, 35.0), 1e-5f, "a quarter of the arc, not of the chord");

    // 170 and -170 degrees are 20 apart the short way round.
    om_interp_mtx(out, rot(0, 170.0).m, rot(0, -170.0).m, 0.5f);
    expect_mtx(out, rot(0, 180.0), 1e-5f, "short way round");

    // Nearly equal rotations take the linear path; still a rotation.
    om_interp_mtx(out, rot(2, 1.0).m, rot(2, 2.0).m, 0.5f);
    expect_mtx(out, rot(2, 1.5), 1e-5f, "nearly equal");

    // Both mirrored: the mirror stays.
    om_interp_mtx(out, scaled(rot(2, 0.0), -1, 1, 1).m, scaled(rot(2, 60.0), -1, 1, 1).m, 0.5f);
    expect_mtx(out, scaled(rot(2, 30.0), -1, 1, 1), 1e-5f, "both mirrored");
}

// A value in the fourth column is enough for om_pose to refuse the matrix, while its rotation and
// translation stay readable.
M16 not_decomposable(M16 m)
{
    m.m[3] = 0.5f;
    return m;
}

TEST(BlendMatrix, ElementWiseWhenThePosesDoNotMatch)
{
    struct Case {
        const char *name;
        M16 a, b;
    } cases[] = {
        {"mirrored with unmirrored", scaled(rot(2, 0.0), -1, 1, 1), rot(2, 90.0, 2, 0, 0)},
        {"not decomposable", not_decomposable(rot(2, 90.0)), rot(2, 0.0)},
        {"degenerate axis", scaled(rot(0, 30.0), 1, 0, 1), rot(0, 60.0)},
    };
    for (const Case &k : cases) {
        float out[16];
        // Without two poses that fit, each element moves in a straight line. In the mirrored case
        // element 0 goes from -1 to about 0, so a quarter of the way gives -0.75.
        om_interp_mtx(out, k.a.m, k.b.m, 0.25f);
        for (int i = 0; i < 16; i++)
            EXPECT_FLOAT_EQ(out[i], k.a.m[i] + (k.b.m[i] - k.a.m[i]) * 0.25f) << k.name << " element " << i;
    }
}

TEST(BlendMatrix, TooFarToBlend)
{
    struct Case {
        const char *name;
        M16 a, b;
        bool jump;
    } cases[] = {
        {"16 units", rot(2, 0.0), rot(2, 0.0, 16, 0, 0), false},
        {"16.01 units", rot(2, 0.0), rot(2, 0.0, 16.01f, 0, 0), true},
        {"16.01 units along z", rot(2, 0.0, 0, 0, -8), rot(2, 0.0, 0, 0, 8.01f), true},
        {"89 degrees", rot(2, 0.0), rot(2, 89.0), false},
        {"91 degrees", rot(2, 0.0), rot(2, 91.0), true},
        {"91 degrees across the half turn", rot(0, 150.0), rot(0, -119.0), true},
        {"89 degrees across the half turn", rot(0, 150.0), rot(0, -121.0), false},
        {"turned but not decomposable", rot(2, 0.0), not_decomposable(rot(2, 170.0)), false},
    };
    // From 150 to -119 degrees the short way leads through 180: 30 + 61 = 91, too far, while -121
    // gives 30 + 59 = 89. From -8 to 8.01 is 16.01 units. A matrix that cannot be taken apart has
    // no angle to compare, so just its distance counts.
    for (const Case &k : cases)
        EXPECT_EQ(om_interp_jump(k.a.m, k.b.m), k.jump) << k.name;
}

// ---- The blend ----

TEST_F(Blend, NewestAsIsWhenNothingToBlend)
{
    Pk a(1), b(2);
    b.cmd(OM_CMD_DRAW, 7, rot(2, 10.0, 1, 0, 0));
    a.cmd(OM_CMD_DRAW, 7, rot(2, 0.0));
    // The newest packet's own pointer comes back, not a copy. The other tests rely on this: a
    // result that differs from &b.p shows that a blended frame was built.
    EXPECT_EQ(om_interp_blend(&a.p, &b.p, 1.0f), &b.p);
    EXPECT_EQ(om_interp_blend(&a.p, &b.p, 1.5f), &b.p);
    EXPECT_EQ(om_interp_blend(nullptr, &b.p, 0.5f), &b.p);
    EXPECT_EQ(om_interp_blend(&a.p, nullptr, 0.5f), nullptr);
}

TEST_F(Blend, CommandsMatchByKeyAndKind)
{
    Pk a(1), b(2);
    a.cmd(OM_CMD_DRAW, 11, rot(2, 0.0, 0, 0, 0));
    a.cmd(OM_CMD_DRAW, 11, rot(2, 0.0, 100, 0, 0)); // a duplicate key: the first one stays
    a.cmd(OM_CMD_SPRITES, 12);
    a.cmd(OM_CMD_DRAW, 13, rot(2, 0.0));
    a.cmd(OM_CMD_DRAW, 14, rot(2, 0.0));
    a.cmd(OM_CMD_DRAW, 15, rot(2, 0.0));
    a.cmd(OM_CMD_VERTS, 16, rot(1, 0.0, 0, 0, 0));
    // Keys that share their low bits land on one table slot and probe on.
    a.cmd(OM_CMD_DRAW, 0x100000020ull, rot(2, 0.0, 2, 0, 0));
    a.cmd(OM_CMD_DRAW, 0x200000020ull, rot(2, 0.0, 4, 0, 0));

    // Key 11 blends with the first of its two counterparts, from x = 0 to 10, and reaches 5. The
    // duplicate at x = 100 lies 90 units away and would have made the command snap instead.
    uint32_t blended = b.cmd(OM_CMD_DRAW, 11, rot(2, 40.0, 10, 0, 0));
    // Key 12 exists in the previous packet, but as sprites. A key without the same kind is no
    // match, so the command counts as fresh.
    uint32_t other_kind = b.cmd(OM_CMD_DRAW, 12);
    uint32_t far = b.cmd(OM_CMD_DRAW, 13, rot(2, 0.0, 16.01f, 0, 0));
    uint32_t edge = b.cmd(OM_CMD_DRAW, 14, rot(2, 0.0, 16, 0, 0));
    uint32_t turned = b.cmd(OM_CMD_DRAW, 15, rot(2, 91.0));
    uint32_t verts = b.cmd(OM_CMD_VERTS, 16, rot(1, 89.0, 0, 0, 2));
    // Key 0 means no identity, so this command is not looked up. Like the clear, it appears in
    // none of the counts: 4 blended, 2 fresh and 2 snapped make 8 of the 10 commands.
    uint32_t unkeyed = b.cmd(OM_CMD_DRAW, 0, rot(2, 0.0, 5, 0, 0));
    uint32_t fresh = b.cmd(OM_CMD_DRAW, 99);
    // Its counterpart moved from 4 to 6, so 5 is right. Stopping at the other key in the shared
    // slot, which stands at 2, would give 4.
    uint32_t probed = b.cmd(OM_CMD_DRAW, 0x200000020ull, rot(2, 0.0, 6, 0, 0));
    uint32_t clear = b.clear(OM_CLEAR_COLOUR);

    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    ASSERT_NE(f, &b.p);
    om_ir_stats_s st = om_interp_stats();
    EXPECT_EQ(st.blended, 4u); // 11, 14, 16, the probed key
    EXPECT_EQ(st.fresh, 2u);   // another kind, an unknown key
    EXPECT_EQ(st.snapped, 2u); // 16.01 units, 91 degrees
    EXPECT_EQ(st.views, 0u);

    const om_cmd_s *fc = om_packet_cmds(f);
    // The frame keeps the newest packet's commands in number and order, so an index into b also
    // serves for the frame.
    ASSERT_EQ(f->commands.count, b.p.commands.count);
    expect_mtx(fc[blended].m.local, rot(2, 20.0, 5, 0, 0), 1e-5f, "blended with the first of its key");
    expect_mtx(fc[edge].m.local, rot(2, 0.0, 8, 0, 0), 1e-5f, "16 units still blends");
    expect_mtx(fc[verts].m.local, rot(1, 44.5, 0, 0, 1), 1e-5f, "89 degrees still blends");
    expect_mtx(fc[probed].m.local, rot(2, 0.0, 5, 0, 0), 1e-5f, "probed key");
    for (uint32_t i : {other_kind, far, turned, unkeyed, fresh})
        EXPECT_EQ(memcmp(fc[i].m.local, b.c(i).m.local, 64), 0) << "command " << i << " drawn as in the newest";
    EXPECT_EQ(memcmp(&fc[clear], &b.c(clear), sizeof(om_cmd_s)), 0) << "the clear is copied";
    // The newest packet itself stays as it was.
    expect_mtx(b.c(blended).m.local, rot(2, 40.0, 10, 0, 0), 0.0f, "newest untouched");
}

TEST_F(Blend, FrameCopiesTheBlendedArraysAndSharesTheRest)
{
    Pk a(1, 10), b(2, 11);
    a.cmd(OM_CMD_DRAW, 5);
    b.cmd(OM_CMD_DRAW, 5, rot(2, 0.0, 2, 0, 0));
    uint32_t first;
    om_packet_idx(&b.p, 3, &first)[0] = 42;
    om_packet_verts(&b.p, 2, &first);
    b.p.vblank_count = 77;

    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    ASSERT_NE(f, &b.p);
    EXPECT_EQ(f->sequence, 2u);
    EXPECT_EQ(f->edges, 11u);
    EXPECT_EQ(f->vblank_count, 77u);
    // Commands are copied because their matrices change, while indices and vertices point at the
    // newest packet's own data. The blended frame therefore must not be used after that packet's
    // arrays have gone.
    EXPECT_NE(f->commands.data, b.p.commands.data);
    EXPECT_EQ(f->indices.data, b.p.indices.data);
    EXPECT_EQ(f->indices.count, 3u);
    EXPECT_EQ(f->verts.data, b.p.verts.data);
    EXPECT_EQ(f->verts.count, 2u);
    EXPECT_EQ(f->views.count, 0u);
    EXPECT_EQ(f->materials.count, 0u);
}

TEST_F(Blend, MatchingIsKeptForThePairAndRedoneForANewOne)
{
    Pk a(1), b(2);
    a.cmd(OM_CMD_DRAW, 5, rot(2, 0.0, 0, 0, 0));
    b.cmd(OM_CMD_DRAW, 5, rot(2, 0.0, 4, 0, 0));
    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    EXPECT_EQ(om_packet_cmds(f)[0].m.local[12], 2.0f);
    // The tables of the first call may serve again, but the values must be worked out anew from
    // both packets: 0 to 4 at 0.25 gives 1. The count stays 1 because it describes the pair and is
    // not added up over calls.
    f = om_interp_blend(&a.p, &b.p, 0.25f);
    EXPECT_EQ(om_packet_cmds(f)[0].m.local[12], 1.0f) << "a new factor for the same pair";
    EXPECT_EQ(om_interp_stats().blended, 1u);

    Pk c(3);
    c.cmd(OM_CMD_DRAW, 5, rot(2, 0.0, 20.5f, 0, 0));
    // Packet b changes its part from newest to previous, so the old matches no longer hold. From 4
    // to 20.5 is 16.5 units, over the limit of 16, so the command snaps to its newest place.
    f = om_interp_blend(&b.p, &c.p, 0.5f);
    EXPECT_EQ(om_interp_stats().blended, 0u);
    EXPECT_EQ(om_interp_stats().snapped, 1u);
    EXPECT_EQ(om_packet_cmds(f)[0].m.local[12], 20.5f);
}

TEST_F(Blend, ViewsAreReaimedWithTheBlendedCamera)
{
    const float s1[3] = {1, 1, 1}, s2[3] = {2, 2, 2}, s15[3] = {1.5f, 1.5f, 1.5f}, s0[3] = {1, 0, 1};
    Pk a(1), b(2);
    a.camera_view(1, rot(1, 0.0, 0, 0, 0), s1, 170.0);
    a.camera_view(2, rot(1, 0.0), s1);
    a.camera_view(3, rot(1, 0.0), s1);
    a.camera_view(4, rot(1, 0.0), s1);
    // The same camera with another projection.
    a.view(5, rot(0, 10.0, 1, 2, 3), s2, projection());

    uint32_t moved = b.camera_view(1, rot(1, 40.0, 2, 0, 0), s2, -170.0);
    // A camera that jumps 16.5 units is treated like a command that moved too far: it counts as
    // snapped and its view stays the newest one.
    uint32_t far = b.camera_view(2, rot(1, 0.0, 0, 0, 16.5f), s1);
    // A scale of zero flattens the y column and cannot be divided out again, so the view cannot be
    // aimed anew. It still counts as matched, but not one byte of it changes, the face direction
    // included.
    uint32_t zero_scale = b.view(3, rot(1, 30.0), s0, rot(2, 5.0), 30.0);
    uint32_t unmatched = b.camera_view(0, rot(1, 30.0), s1); // views without identity never match
    uint32_t fresh = b.camera_view(9, rot(1, 30.0), s1);
    M16 kept_view = scaled(rot(2, 45.0, 3, 3, 3), 2, 2, 2);
    uint32_t same_camera = b.view(5, rot(0, 10.0, 1, 2, 3), s2, kept_view);

    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    ASSERT_NE(f, &b.p);
    om_ir_stats_s st = om_interp_stats();
    EXPECT_EQ(st.views, 3u); // moved, zero scale (matched, left as it is), same camera
    EXPECT_EQ(st.snapped, 1u);

    const om_view_s *fv = om_packet_views(f);
    M16 cam = rot(1, 20.0, 1, 0, 0);
    expect_mtx(fv[moved].camera.m, cam, 1e-5f, "blended camera");
    // The expected view is built from nothing but the blended camera, the middle scale of 1.5 and
    // the projection. The tolerance is wide because elements reach beyond 2048, where neighbouring
    // floats lie about 0.00024 apart.
    expect_mtx(fv[moved].view.m, mul(col_scale(rigid_inverse(cam), s15), projection()), 2e-3f, "re-aimed view");
    // 170 and -170 degrees meet at 180, not at 0.
    EXPECT_NEAR(fv[moved].face_y[0], -1.0f, 1e-6);
    EXPECT_NEAR(fv[moved].face_y[2], 0.0f, 1e-6);
    EXPECT_EQ(fv[moved].face_y[1], 0.25f);
    EXPECT_EQ(fv[moved].face_y[3], 0.5f);

    expect_mtx(fv[same_camera].view.m, kept_view, 1e-5f, "an unchanged camera gives the new view back");
    for (uint32_t i : {far, zero_scale, unmatched, fresh})
        EXPECT_EQ(memcmp(&fv[i], &b.v(i), sizeof(om_view_s)), 0) << "view " << i << " as in the newest";
}

TEST_F(Blend, ViewOfACollapsedCameraStaysAsInTheNewest)
{
    const float s1[3] = {1, 1, 1};
    M16 flat = rot(1, 0.0);
    flat.m[0] = flat.m[5] = flat.m[10] = 0.0f; // no axes: nothing to take apart or invert
    Pk a(1), b(2);
    a.view(1, flat, s1, ident(), 10.0);
    b.view(1, flat, s1, rot(2, 7.0), 50.0);
    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    EXPECT_EQ(om_interp_stats().views, 1u);
    // The whole view is compared, so the face direction must stay at 50 degrees as well and not
    // move towards the 10 degrees of the previous packet.
    EXPECT_EQ(memcmp(&om_packet_views(f)[0], &b.v(0), sizeof(om_view_s)), 0);
}

TEST_F(Blend, MaterialScrollsMoveBetweenTheFrames)
{
    Pk a(1), b(2);
    a.mtl(0x1000, 0x50, 0.95f, 0.2f, 1);
    a.mtl(0x2000, 0x50, 0.1f, 0.1f, 3);
    a.mtl(0x3000, 0x50, 0.3f, 0.8f, 2);
    a.mtl(0x4000, 0x50, 0.3f, 0.3f, 0);
    a.mtl(0x3000, 0x50, 0.0f, 0.0f, 2); // a second entry of one address: the first stays

    // From 0.95 to 0.05 the short way is 0.1 upwards, so halfway U reaches 1.0 and comes back as
    // 0. V has no wrap bit and moves plainly from 0.2 to 0.6, giving 0.4.
    uint32_t wrap = b.mtl(0x1000, 0x50, 0.05f, 0.6f, 1); // U wraps, V does not
    // The address is known but the texture has changed, so the old scroll belongs to another
    // picture and must not be blended in.
    uint32_t other_tex = b.mtl(0x2000, 0x60, 0.5f, 0.5f, 3);
    uint32_t vwrap = b.mtl(0x3000, 0x50, 0.3f, 0.1f, 2);
    uint32_t unmatched = b.mtl(0x5000, 0x50, 0.9f, 0.9f, 0);
    uint32_t same = b.mtl(0x4000, 0x50, 0.3f, 0.3f, 0);
    b.cmd(OM_CMD_DRAW, 3);

    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    ASSERT_NE(f, &b.p);
    ASSERT_EQ(f->materials.count, 5u);
    const om_packet_mtl_s *fm = om_packet_mtls(f);

    float u = scroll_of(f, wrap, 0);
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
    // Rounding can leave U just above 0 or just below 1, and both are the same place on the
    // texture, so the distance to the nearer end is measured.
    EXPECT_NEAR(fminf(u, 1.0f - u), 0.0f, 1e-6) << "0.95 to 0.05 wraps through 0, not 0.5";
    EXPECT_EQ(fm[wrap].scroll[0], (int32_t)(u * 4096.0f));
    EXPECT_NEAR(scroll_of(f, wrap, 1), 0.4f, 1e-6);
    EXPECT_EQ(fm[wrap].scroll[1], (int32_t)(scroll_of(f, wrap, 1) * 4096.0f));

    // 0.8 to 0.1 wrapping on V goes up through 1: 0.95 at halfway.
    EXPECT_NEAR(scroll_of(f, vwrap, 1), 0.95f, 1e-6);
    EXPECT_EQ(scroll_of(f, vwrap, 0), 0.3f);

    for (uint32_t i : {other_tex, unmatched, same})
        EXPECT_EQ(memcmp(&fm[i], &om_packet_mtls(&b.p)[i], sizeof(om_packet_mtl_s)), 0) << "material " << i;
}

TEST_F(Blend, ScrollIntegersAloneAlsoBlend)
{
    Pk a(1), b(2);
    a.mtl(0x1000, 0, 0.25f, 0.0f, 0);
    om_packet_mtls(&a.p)[0].scroll[0] = 0; // the float agrees, the integer does not
    b.mtl(0x1000, 0, 0.25f, 0.0f, 0);
    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    EXPECT_EQ(scroll_of(f, 0, 0), 0.25f);
    // The integer follows from the blended float, 0.25 * 4096 = 1024. Averaging the two integers,
    // 0 and 1024, would give 512.
    EXPECT_EQ(om_packet_mtls(f)[0].scroll[0], 1024);
}

TEST_F(Blend, SkinJointsAndWeights)
{
    Pk a(1), b(2);
    uint32_t aj = a.joints({rot(2, 0.0, 0, 0, 0), rot(0, 0.0, 0, 2, 0)});
    uint32_t aj2 = a.joints({rot(2, 0.0, 8, 0, 0), rot(0, 0.0, 8, 0, 0)});
    uint32_t aw = a.weights({0.0f, 1.0f, 0.5f});
    a.skin(21, aj, 2, aw, 3);
    a.skin(22, aj2, 2, aw, 3); // the same block in the newest, another here
    a.skin(23, aj, 2, aw, 2);
    a.skin(24, aj, 1);

    uint32_t bj = b.joints({rot(2, 60.0, 2, 0, 0), rot(0, 90.0, 0, 4, 0)});
    uint32_t bw = b.weights({1.0f, 0.0f, 0.5f});
    uint32_t bj2 = b.joints({rot(2, 0.0, 6, 0, 0)});
    uint32_t bj3 = b.joints({rot(2, 0.0, 9, 0, 0), rot(2, 0.0, 9, 0, 0)});
    b.skin(21, bj, 2, bw, 3);
    // Keys 21 and 22 name one block here but two blocks in the previous packet. The first skin
    // decides; blending again towards the block at x = 8 would move joint 0 away from its expected
    // x = 1.
    b.skin(22, bj, 2, bw, 3);  // shares the first skin's block: blended once
    b.skin(23, bj2, 1, bw, 2); // joint counts differ: joints kept
    b.skin(24, bj3, 1, 0, 0);  // no weights

    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    ASSERT_NE(f, &b.p);
    // The count is of matched commands, so key 23 is included although its joints are kept as they
    // are.
    EXPECT_EQ(om_interp_stats().blended, 4u);
    const kamtx_s *fj = om_packet_jointv(f);
    ASSERT_EQ(f->joints.count, 5u);
    expect_mtx(fj[bj].m, rot(2, 30.0, 1, 0, 0), 1e-5f, "joint 0 from the first skin's counterpart");
    expect_mtx(fj[bj + 1].m, rot(0, 45.0, 0, 3, 0), 1e-5f, "joint 1");
    expect_mtx(fj[bj2].m, rot(2, 0.0, 6, 0, 0), 0.0f, "joint counts differ");
    expect_mtx(fj[bj3].m, rot(2, 0.0, 4.5f, 0, 0), 1e-5f, "one joint of a block of one");
    // Key 24 names one joint of a block of two. The first goes from 0 to 9 and stands at 4.5; the
    // second is outside the command's count and keeps 9.
    expect_mtx(fj[bj3 + 1].m, rot(2, 0.0, 9, 0, 0), 0.0f, "beyond that skin's count");

    const float *fw = om_packet_weightv(f);
    ASSERT_EQ(f->weights.count, 3u);
    // Three skins use this block. From 0 to 1 the middle is 0.5, and a second pass over that
    // result would give 0.25, so the value also shows that weights are blended once.
    EXPECT_FLOAT_EQ(fw[bw], 0.5f);
    EXPECT_FLOAT_EQ(fw[bw + 1], 0.5f);
    EXPECT_FLOAT_EQ(fw[bw + 2], 0.5f);
}

TEST_F(Blend, SkinRangesOutsideTheirArraysAreLeftAlone)
{
    Pk a(1), b(2);
    uint32_t aj = a.joints({rot(2, 0.0, 0, 0, 0)});
    uint32_t aw = a.weights({0.0f, 0.0f});
    a.skin(31, aj + 1, 1, aw + 1, 2);           // previous ranges past their arrays
    // First plus count wraps around to 1, which fits within both arrays. A check that adds the two
    // in 32 bits would let the range through and read far outside.
    a.skin(32, 0xFFFFFFFFu, 2, 0xFFFFFFFFu, 2); // ranges that wrap around 32 bits
    uint32_t bj = b.joints({rot(2, 0.0, 4, 0, 0)});
    uint32_t bw = b.weights({1.0f, 1.0f});
    b.skin(31, bj, 1, bw, 2);
    b.skin(32, bj, 2, bw, 2); // the newest's own range too long

    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    ASSERT_NE(f, &b.p);
    // The keys match, so both commands count as blended even though their joints and weights are
    // left alone.
    EXPECT_EQ(om_interp_stats().blended, 2u);
    expect_mtx(om_packet_jointv(f)[bj].m, rot(2, 0.0, 4, 0, 0), 0.0f, "joint");
    EXPECT_EQ(om_packet_weightv(f)[bw], 1.0f);
    EXPECT_EQ(om_packet_weightv(f)[bw + 1], 1.0f);
}

TEST_F(Blend, ParticleTimesMoveForwardOnly)
{
    Pk a(1), b(2);
    a.ptls(41, 10.0f);
    a.ptls(42, 30.0f);
    a.ptls(43, 5.0f);
    uint32_t fwd = b.ptls(41, 12.0f);
    // Going from 30 back to 2 would run the particles backwards, so the newest time is taken as it
    // is. Key 41 moves forward, and a quarter of the way from 10 to 12 is 10.5.
    uint32_t back = b.ptls(42, 2.0f); // the effect restarted
    uint32_t bad = b.ptls(43, 8.0f);
    b.c(bad).ptllist = 77; // no such list

    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.25f);
    ASSERT_NE(f, &b.p);
    EXPECT_EQ(om_interp_stats().blended, 3u);
    EXPECT_FLOAT_EQ(time_of(f, b.c(fwd).ptllist), 10.5f);
    EXPECT_FLOAT_EQ(time_of(f, b.c(back).ptllist), 2.0f);
    // The list is read by its own index, since the command that owned it now names list 77. No
    // command leads to it, so its time stays at 8.
    EXPECT_FLOAT_EQ(time_of(f, 2), 8.0f);
}

TEST_F(Blend, LargePacketsGrowTheTables)
{
    Pk a(1), b(2);
    for (uint32_t i = 0; i < 3000; i++) {
        // Keys 4096 apart share their low 12 bits, which crowds a table that is indexed by them.
        // The newest packet holds the keys in reverse order, so matching by position would pair
        // the wrong commands.
        a.cmd(OM_CMD_DRAW, 1000 + i * 4096ull, rot(2, 0.0, (float)(i % 7), 0, 0));
        b.cmd(OM_CMD_DRAW, 1000 + (2999 - i) * 4096ull, rot(2, 0.0, (float)((2999 - i) % 7) + 1, 0, 0));
    }
    for (uint32_t i = 0; i < 600; i++) {
        a.mtl(0x10000 + 16 * i, 0, 0.0f, 0.0f, 0);
        b.mtl(0x10000 + 16 * i, 0, 0.5f, 0.0f, 0);
    }
    const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
    ASSERT_NE(f, &b.p);
    EXPECT_EQ(om_interp_stats().blended, 3000u);
    for (uint32_t i = 0; i < 3000; i++)
        ASSERT_EQ(om_packet_cmds(f)[i].m.local[12], (float)((2999 - i) % 7) + 0.5f) << i;
    for (uint32_t i = 0; i < 600; i++)
        ASSERT_EQ(scroll_of(f, i, 0), 0.25f) << i;
}

// Any allocation that fails draws the newest packet unblended; the next
// frame blends again.
SDL_realloc_func real_realloc;
// Counts the calls that may still succeed: -1 sets no limit and 0 fails the call. It stays at 0
// once it gets there, so the calls after the first failure fail as well.
int reallocs_left = -1;
bool realloc_failed;
void *SDLCALL failing_realloc(void *p, size_t n)
{
    if (reallocs_left == 0) {
        // Tells the loop whether the limit was reached at all, because a large enough k lets the
        // whole blend go through.
        realloc_failed = true;
        return nullptr;
    }
    if (reallocs_left > 0)
        reallocs_left--;
    return real_realloc(p, n);
}

TEST_F(Blend, AllocationFailureDrawsTheNewest)
{
    const float s1[3] = {1, 1, 1};
    Pk a(1), b(2);
    a.cmd(OM_CMD_DRAW, 5, rot(2, 0.0));
    a.camera_view(1, rot(1, 0.0), s1);
    a.mtl(0x1000, 0, 0.0f, 0.0f, 0);
    a.ptls(6, 1.0f);
    uint32_t aj = a.joints({ident()});
    a.skin(7, aj, 1, a.weights({0.0f}), 1);
    b.cmd(OM_CMD_DRAW, 5, rot(2, 0.0, 2, 0, 0));
    b.camera_view(1, rot(1, 0.0, 2, 0, 0), s1);
    b.mtl(0x1000, 0, 0.5f, 0.0f, 0);
    b.ptls(6, 3.0f);
    uint32_t bj = b.joints({rot(2, 0.0, 2, 0, 0)});
    b.skin(7, bj, 1, b.weights({1.0f}), 1);

    SDL_malloc_func mf;
    SDL_calloc_func cf;
    SDL_free_func ff;
    SDL_GetMemoryFunctions(&mf, &cf, &real_realloc, &ff);
    // Both packets are complete by now, so the failures strike the blend's own arrays and not the
    // test's. real_realloc has to be fetched first, as the replacement calls it.
    SDL_SetMemoryFunctions(mf, cf, failing_realloc, ff);
    int failures = 0;
    for (int k = 0; k < 16; k++) {
        // With the tables of the last round still in place the blend would have little or nothing
        // to allocate, and the failure would not reach the array meant for this k.
        forget_blend_state();
        reallocs_left = k;
        realloc_failed = false;
        const om_packet_s *f = om_interp_blend(&a.p, &b.p, 0.5f);
        bool failed = realloc_failed;
        // The limit is lifted before any check, so an ASSERT that leaves the test early does not
        // leave a failing allocator behind.
        reallocs_left = -1;
        if (failed) {
            failures++;
            EXPECT_EQ(f, &b.p) << "failure after " << k << " allocations";
        }
        // The state is deliberately not reset here: what the failed call left behind must not be
        // taken for a finished match, and the same pair has to blend fully now.
        f = om_interp_blend(&a.p, &b.p, 0.5f);
        ASSERT_NE(f, &b.p) << k;
        EXPECT_EQ(om_packet_cmds(f)[0].m.local[12], 1.0f) << k;
        EXPECT_EQ(om_packet_views(f)[0].camera.m[12], 1.0f) << k;
        EXPECT_EQ(scroll_of(f, 0, 0), 0.25f) << k;
        EXPECT_EQ(time_of(f, 0), 2.0f) << k;
        EXPECT_EQ(om_packet_jointv(f)[0].m[12], 1.0f) << k;
        EXPECT_EQ(om_packet_weightv(f)[0], 0.5f) << k;
    }
    SDL_SetMemoryFunctions(mf, cf, real_realloc, ff);
    // Values of k from 0 to 10 each stop one array, and from 11 to 15 the blend succeeds at once.
    // An array added to the blend changes this number and the list in forget_blend_state.
    EXPECT_EQ(failures, 11) << "each of the eleven arrays can fail";
}

} // namespace
