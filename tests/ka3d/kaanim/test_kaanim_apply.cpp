// Curve sets turned into matrices: the ten members run over the same probes
// (a table of what each one does differently), then the edge cases of the
// joint paths, and the scene-graph node members' fatal errors.
#include "ka3d/kaanim.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "ka3d/kahgobj.h"
#include "ka3d/kanode.h"
#include "kamath/kamtx.h"
#include "kamath/kamtxvu0.h"
#include "kamath/katrig.h"
#include "port/host/om_ee_fpu.h"
#include "tests/ka3d/kaanim/anim_build.h"
#include "tests/kacore/fatal_catch.h"

using anim_build::node;

namespace {

template <class F> std::string fatal_of(F fn)
{
    std::string t = fatal_catch::of(fn);
    size_t k = t.find(") : ");
    if (t.rfind("KaError - kaanim(", 0) != 0 || k == std::string::npos)
        return t.empty() ? t : "<" + t + ">";
    return t.substr(k + 4);
}

// A scene-graph joint node by host offset, as the node unit lays it out.
enum { kNodeType = 12, kNodeOrient = 56, kNodeMtx = 120, kNodeScale = 272 };

struct probe_s {
    std::unique_ptr<anim_build::old_s> o;
    std::unique_ptr<anim_build::new_s> n;
    kaanimtime_s t;
    KAJOINTDATA_s joint = {};
    kajointnode_s jn = {}, parent = {};
    kavec_s parent_scale = {1.0f, 1.0f, 1.0f};
    const KAJOINTANIM_s *item = nullptr;
    explicit probe_s(const anim_build::node_s &set)
    {
        o = anim_build::old_anim({set});
        n = anim_build::new_anim({set});
        KaAnimDataCalcTime(&o->anim, 5.0f, &t);
        int32_t joint_type = 3;
        memcpy((char *)&parent + kNodeType, &joint_type, 4);
        jn.node.parent = &parent.node;
    }
    void orient(const kamtx_s &m)
    {
        memcpy((char *)&joint + KAJOINT_ORIENT, &m, sizeof m);
        memcpy((char *)&jn + kNodeOrient, &m, sizeof m);
    }
    void parent_scaled(kavec_s s)
    {
        parent_scale = s;
        memcpy((char *)&parent + kNodeScale, &s, sizeof s);
    }
    const kaanimcurveset_s *set() const { return o->chunk.animcurvesets[0]; }
    int flags() const { return (uint8_t)n->setflags[0]; }
};

struct result_s {
    kamtx_s m;
    kavec_s scale; // NAN: the member keeps none
};

const kavec_s kNoScale = {NAN, NAN, NAN};

// Every member over one set; the blends blend the set with itself.
result_s joint2(probe_s &p)
{
    result_s r;
    KaAnimCurveSetApplyToJoint2(p.set(), &p.t, &p.joint, &r.scale, &p.parent_scale, &r.m, p.item);
    return r;
}
result_s curve2joint(probe_s &p)
{
    result_s r;
    KaAnimCurve2SetApplyToJoint(p.n->slots.data(), p.n->types.data(), p.flags(), &p.t, &p.joint, &r.scale,
                                &p.parent_scale, &r.m, p.item);
    return r;
}
result_s basic(probe_s &p)
{
    result_s r;
    KaAnimCurveSetApplyToJointBasic(p.set(), &p.t, &p.joint, &r.scale, &p.parent_scale, &r.m, p.item);
    return r;
}
result_s basic2(probe_s &p)
{
    result_s r;
    KaAnimCurve2SetApplyToJointBasic(p.n->slots.data(), p.n->types.data(), p.flags(), &p.t, &p.joint, &r.scale,
                                     &p.parent_scale, &r.m, p.item);
    return r;
}
result_s blend2(probe_s &p)
{
    result_s r;
    KaAnimCurveSetApplyBlendToJoint2(p.set(), &p.t, p.set(), &p.t, 0.5f, &p.joint, &r.scale, &p.parent_scale, &r.m,
                                     p.item);
    return r;
}
result_s curve2blend2(probe_s &p)
{
    result_s r;
    KaAnimCurve2SetApplyBlendToJoint2(p.n->slots.data(), p.n->types.data(), p.flags(), &p.t, p.n->slots.data(),
                                      p.n->types.data(), p.flags(), &p.t, 0.5f, &p.joint, &r.scale,
                                      &p.parent_scale, &r.m, p.item);
    return r;
}
result_s matrix(probe_s &p)
{
    result_s r = {{}, kNoScale};
    KaAnimCurveSetApplyToMatrix(p.set(), &p.t, &r.m);
    return r;
}
result_s curve2matrix(probe_s &p)
{
    result_s r = {{}, kNoScale};
    KaAnimCurve2SetApplyToMatrix(p.n->slots.data(), p.n->types.data(), p.flags(), &p.t, &r.m);
    return r;
}
result_s nodejoint(probe_s &p)
{
    KaAnimCurveSetApplyToJoint(&p.o->chunk, &p.t, 0, &p.jn);
    result_s r;
    memcpy(&r.m, (char *)&p.jn + kNodeMtx, sizeof r.m);
    memcpy(&r.scale, (char *)&p.jn + kNodeScale, sizeof r.scale);
    return r;
}
result_s nodeblend(probe_s &p)
{
    KaAnimCurveSetApplyBlendToJoint(&p.o->chunk, &p.t, &p.o->chunk, &p.t, 0.5f, 0, &p.jn);
    result_s r;
    memcpy(&r.m, (char *)&p.jn + kNodeMtx, sizeof r.m);
    memcpy(&r.scale, (char *)&p.jn + kNodeScale, sizeof r.scale);
    return r;
}

class CurveSetApply : public ::testing::Test {
protected:
    static void SetUpTestSuite() { KaTrigInit(); }
};

// The probes: a rotation channel under flags without the rotation bit; an
// override's rotation under the same; the orientation bit with a quarter
// turn about z; scale 2 under a parent scale of 3, divided out; the
// translation's y as a curve (0.6 at frame 5) under a constant that only
// the fast path reads (the stream form's marker in the old format); a turn
// about all three axes, whose two rotation routines round differently.
TEST_F(CurveSetApply, MembersDifferAsTheirTableSays)
{
    const float third_console = om_ee_fdiv(1.0f, 3.0f), third = 1.0f / 3.0f;
    const float kFull = 2.0f * third_console, kFullScale = 6.0f * third_console;
    struct member_s {
        const char *name;
        result_s (*run)(probe_s &);
        bool rotates_without_bit;
        bool takes_item;
        bool orients;
        bool vu0_rotation; // the joint routine, not the plain matrix one
        float m0, scale; // after scale 2 under a parent of 3
        float ty;        // NAN: a new-format fast path reads a keyed slot as a float
    } members[] = {
        {"KaAnimCurveSetApplyToJoint2", joint2, false, true, true, true, kFull, kFullScale, 0.6f},
        {"KaAnimCurve2SetApplyToJoint", curve2joint, false, true, true, true, kFull, kFullScale, 0.6f},
        {"KaAnimCurveSetApplyToJointBasic", basic, true, true, true, true, 1.0f, 3.0f, KAANIM_CURVE_MARKER},
        {"KaAnimCurve2SetApplyToJointBasic", basic2, true, true, true, true, 1.0f, 3.0f, NAN},
        {"KaAnimCurveSetApplyBlendToJoint2", blend2, false, true, true, true, kFull, kFullScale, 0.6f},
        {"KaAnimCurve2SetApplyBlendToJoint2", curve2blend2, false, true, true, true, kFull, kFullScale, 0.6f},
        {"KaAnimCurveSetApplyToMatrix", matrix, false, false, false, false, 2.0f, NAN, 0.6f},
        {"KaAnimCurve2SetApplyToMatrix", curve2matrix, false, false, false, false, 2.0f, NAN, 0.6f},
        {"KaAnimCurveSetApplyToJoint", nodejoint, false, false, true, false, 2.0f * third, 2.0f, 0.6f},
        {"KaAnimCurveSetApplyBlendToJoint", nodeblend, false, false, true, true, 2.0f * third, 2.0f, 0.6f},
    };
    const float turn_x[3] = {1.0f, 0.0f, 0.0f};
    KAJOINTANIM_s it = anim_build::item(0, KAJOINTANIM_USE_ROT, turn_x, nullptr);
    kamtx_s quarter_z;
    KaMtxSetRotationZ(&quarter_z, 0x4000);
    // The turn as either routine makes it, mirrored in z as every member
    // ends; the probe only tells them apart where they differ.
    const float turn[3] = {0.1f, 0.1f, 0.3f};
    kaangvec_s turn_ang = {(int32_t)(turn[0] * KAANIM_RAD_TO_ANGLE), (int32_t)(turn[1] * KAANIM_RAD_TO_ANGLE),
                           (int32_t)(turn[2] * KAANIM_RAD_TO_ANGLE)};
    kamtx_s turn_vu0, turn_plain;
    KaMtxSetRotateXYZVU0(&turn_vu0, &turn_ang);
    KaMtxSetRotateXYZ(&turn_plain, &turn_ang);
    for (kamtx_s *t : {&turn_vu0, &turn_plain})
        for (int e : {2, 6, 8, 9})
            t->m[e] = -t->m[e];
    ASSERT_NE(memcmp(&turn_vu0, &turn_plain, sizeof turn_vu0), 0);
    for (const member_s &mb : members) {
        SCOPED_TRACE(mb.name);
        {
            probe_s p(node(0, {0, 0, 0, 1.0f, 0, 0, 1, 1, 1}));
            EXPECT_EQ(mb.run(p).m.m[5] != 1.0f, mb.rotates_without_bit) << "rotation without its bit";
        }
        {
            probe_s p(node(0, {0, 0, 0, 0, 0, 0, 1, 1, 1}));
            p.item = &it;
            EXPECT_EQ(mb.run(p).m.m[5] != 1.0f, mb.takes_item) << "the override's rotation";
        }
        {
            probe_s p(node(KAANIMSET_ORIENT, {0, 0, 0, 0, 0, 0, 1, 1, 1}));
            p.orient(quarter_z);
            EXPECT_EQ(mb.run(p).m.m[1] == 1.0f, mb.orients) << "the orientation";
        }
        {
            probe_s p(node(KAANIMSET_SCALE | KAANIMSET_UNSCALE, {0, 0, 0, 0, 0, 0, 2, 2, 2}));
            p.parent_scaled({3.0f, 3.0f, 3.0f});
            result_s r = mb.run(p);
            EXPECT_EQ(r.m.m[0], mb.m0) << "scale and compensation";
            if (isnan(mb.scale))
                EXPECT_TRUE(isnan(r.scale.x));
            else
                EXPECT_EQ(r.scale.x, mb.scale) << "the joint's scale";
        }
        {
            probe_s p(node(KAANIMSET_ROTATE, {0, 0, 0, turn[0], turn[1], turn[2], 1, 1, 1}));
            const kamtx_s &want = mb.vu0_rotation ? turn_vu0 : turn_plain;
            kamtx_s got = mb.run(p).m;
            for (int e = 0; e < 12; e++)
                EXPECT_EQ(got.m[e], want.m[e]) << "the rotation routine, element " << e;
        }
        if (!isnan(mb.ty)) {
            probe_s p(node(KAANIMSET_TRANSLATE, {0, 0, 0, 0, 0, 0, 1, 1, 1}, KAANIM_CH_TY, 0.0f, 1.2f));
            EXPECT_FLOAT_EQ(mb.run(p).m.m[13], mb.ty) << "the translation";
        }
    }
}

TEST_F(CurveSetApply, JointPathEdgeCases)
{
    // Flags 0: identity plus the translation, mirrored in z.
    {
        probe_s p(node(0, {1, 2, 3, 0.5f, 0.5f, 0.5f, 4, 4, 4}));
        result_s r = joint2(p);
        const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, -3, 1};
        for (int e = 0; e < 16; e++)
            EXPECT_EQ(r.m.m[e], want[e]) << e; // the mirror leaves -0 where 0 was
    }
    // Limits: 0x9000 is -28672 as a signed angle, below -16384: a quarter
    // turn back about x, whose sine is -1 (then mirrored).
    {
        probe_s p(node(KAANIMSET_ROTATE, {0, 0, 0, (float)0x9000 / KAANIM_RAD_TO_ANGLE, 0, 0, 1, 1, 1}));
        const float zero[3] = {0, 0, 0};
        const int16_t maxang[3] = {16384, 16384, 16384}, minang[3] = {-16384, -16384, -16384};
        KAJOINTANIM_s it =
            anim_build::item(0, KAJOINTANIM_USE_ROT | KAJOINTANIM_LIMIT_X, zero, nullptr, nullptr, maxang, minang);
        p.item = &it;
        result_s r = joint2(p);
        EXPECT_EQ(r.m.m[5], 0.0f);
        EXPECT_EQ(r.m.m[6], 1.0f);
        EXPECT_EQ(r.m.m[9], -1.0f);
        // Without the limit bit the angle stands.
        it = anim_build::item(0, KAJOINTANIM_USE_ROT, zero, nullptr, nullptr, maxang, minang);
        EXPECT_NE(joint2(p).m.m[6], 1.0f);
    }
    // An override's scale on a set without the scale bit: the single members
    // take it alone, the blends add it to the sets' blended constants.
    {
        probe_s p(node(0, {0, 0, 0, 0, 0, 0, 5, 5, 5}));
        const float two[3] = {2, 2, 2};
        KAJOINTANIM_s it = anim_build::item(0, KAJOINTANIM_USE_SCALE, nullptr, nullptr, two);
        p.item = &it;
        EXPECT_EQ(joint2(p).m.m[0], 2.0f);
        EXPECT_EQ(curve2joint(p).m.m[0], 2.0f);
        EXPECT_EQ(blend2(p).m.m[0], 7.0f);
        EXPECT_EQ(curve2blend2(p).m.m[0], 7.0f);
    }
    // Compensation under a parent scale of 2: columns and this scale halved.
    {
        probe_s p(node(KAANIMSET_UNSCALE, {4, 0, 0, 0, 0, 0, 1, 1, 1}));
        p.parent_scaled({2, 2, 2});
        result_s r = joint2(p);
        EXPECT_EQ(r.m.m[0], 0.5f);
        EXPECT_EQ(r.m.m[12], 4.0f); // the translation is added after
        EXPECT_EQ(r.scale.x, 1.0f);
    }
}

TEST_F(CurveSetApply, BlendsTakeTheShorterWayRound)
{
    // 3.0 and -3.0 radians about x are 0.28 apart across +-pi: halfway is
    // about pi (cosine -1), not 0.
    auto a = anim_build::old_anim({node(KAANIMSET_ROTATE, {0, 0, 0, 3.0f, 0, 0, 1, 1, 1})});
    auto b = anim_build::old_anim({node(KAANIMSET_ROTATE, {0, 0, 0, -3.0f, 0, 0, 1, 1, 1})});
    kaanimtime_s t;
    KaAnimDataCalcTime(&a->anim, 1.0f, &t);
    KAJOINTDATA_s joint = {};
    kavec_s one = {1, 1, 1}, scale;
    kamtx_s m;
    for (float w : {0.5f, 0.25f, 0.75f}) {
        KaAnimCurveSetApplyBlendToJoint2(a->setptrs[0], &t, b->setptrs[0], &t, w, &joint, &scale, &one, &m, nullptr);
        EXPECT_LT(m.m[5], -0.99f) << w;
        KaAnimCurveSetApplyBlendToJoint2(b->setptrs[0], &t, a->setptrs[0], &t, w, &joint, &scale, &one, &m, nullptr);
        EXPECT_LT(m.m[5], -0.99f) << w;
    }
}

// The blends take a bit from either set: a set without the rotation and
// scale bits blended with one that has them is still turned (a quarter turn
// about x in both sets' channels) and scaled (3), whichever comes first.
TEST_F(CurveSetApply, BlendsTakeTheFlagsOfBothSets)
{
    const std::vector<float> ch = {0, 0, 0, (float)0x4000 / KAANIM_RAD_TO_ANGLE, 0, 0, 3, 3, 3};
    auto bare = node(0, ch), flagged = node(KAANIMSET_ROTATE | KAANIMSET_SCALE, ch);
    auto ob = anim_build::old_anim({bare}), of = anim_build::old_anim({flagged});
    auto nb = anim_build::new_anim({bare}), nf = anim_build::new_anim({flagged});
    kaanimtime_s t;
    KaAnimDataCalcTime(&ob->anim, 1.0f, &t);
    KAJOINTDATA_s joint = {};
    const kavec_s one = {1, 1, 1};
    struct order_s {
        const char *what;
        anim_build::old_s *oa, *ob;
        anim_build::new_s *na, *nb;
    } orders[] = {{"bare first", ob.get(), of.get(), nb.get(), nf.get()},
                  {"flagged first", of.get(), ob.get(), nf.get(), nb.get()}};
    for (const order_s &o : orders) {
        for (float w : {0.0f, 1.0f}) {
            SCOPED_TRACE(std::string(o.what) + (w == 0.0f ? ", weight 0" : ", weight 1"));
            kamtx_s m[3];
            kavec_s scale;
            KaAnimCurveSetApplyBlendToJoint2(o.oa->setptrs[0], &t, o.ob->setptrs[0], &t, w, &joint, &scale, &one,
                                             &m[0], nullptr);
            KaAnimCurve2SetApplyBlendToJoint2(o.na->slots.data(), o.na->types.data(), (uint8_t)o.na->setflags[0], &t,
                                              o.nb->slots.data(), o.nb->types.data(), (uint8_t)o.nb->setflags[0], &t,
                                              w, &joint, &scale, &one, &m[1], nullptr);
            kajointnode_s jn = {};
            KaAnimCurveSetApplyBlendToJoint(&o.oa->chunk, &t, &o.ob->chunk, &t, w, 0, &jn);
            memcpy(&m[2], (char *)&jn + kNodeMtx, sizeof m[2]);
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(m[i].m[0], 3.0f) << "scaled, member " << i;
                EXPECT_NEAR(m[i].m[5], 0.0f, 1e-6f) << "turned, member " << i;
            }
        }
    }
}

TEST_F(CurveSetApply, NodeMembersRefuseMissingSetsAndBadIndices)
{
    auto a = anim_build::old_anim({node(0, {0, 0, 0, 0, 0, 0, 1, 1, 1}), anim_build::missing()});
    kaanimtime_s t;
    KaAnimDataCalcTime(&a->anim, 1.0f, &t);
    kajointnode_s jn = {};
    const kaanimdatachunk_s *c = &a->chunk;
    EXPECT_EQ(fatal_of([&] { KaAnimCurveSetApplyToJoint(c, &t, -1, &jn); }), "Invalid KAANIM Index.");
    EXPECT_EQ(fatal_of([&] { KaAnimCurveSetApplyToJoint(c, &t, 2, &jn); }), "Invalid KAANIM Index.");
    EXPECT_EQ(fatal_of([&] { KaAnimCurveSetApplyToJoint(c, &t, 1, &jn); }), "Invalid KAANIMCURVESET.");
    EXPECT_EQ(fatal_of([&] { KaAnimCurveSetApplyToJoint(c, &t, 0, &jn); }), "");
    EXPECT_EQ(fatal_of([&] { KaAnimCurveSetApplyBlendToJoint(c, &t, c, &t, 0.5f, 1, &jn); }),
              "Invalid KAANIMCURVESET");
    // An index outside the chunks names no set either.
    EXPECT_EQ(fatal_of([&] { KaAnimCurveSetApplyBlendToJoint(c, &t, c, &t, 0.5f, 2, &jn); }),
              "Invalid KAANIMCURVESET");
    EXPECT_EQ(fatal_of([&] { KaAnimCurveSetApplyBlendToJoint(c, &t, c, &t, 0.5f, 0, &jn); }), "");
}

} // namespace
