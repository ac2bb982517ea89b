// Jointed-model evaluation on a three-joint chain built here: one animation,
// two blended, the rest pose with the game's overrides, the new format against
// the old, animations shorter than the model, the scale a joint at rest passes
// on, and the blend-shape weights. The reference poses come from numpy and
// scipy (eval_reference.py beside this file prints them).
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "ka3d/kaanim.h"
#include "ka3d/kahgobj.h"
#include "ka3d/karndr.h"
#include "kamath/katrig.h"
#include "kamath/kamtx.h"
#include "kamath/kamtxvu0.h"
#include "port/render/front/om_draw.h"
#include "tests/ka3d/kaanim/anim_build.h"

using anim_build::missing;
using anim_build::node;

namespace {

// Printed by eval_reference.py.
const float kPoseA[3][16] = {
    {0.825347904f, 0.56462451f, 0.0f, 0.0f, -0.56462451f, 0.825347904f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f, -3.0f, 1.0f},
    {1.65069581f, 1.12924902f, 0.0f, 0.0f, -1.04011361f, 1.52040085f, -0.778809956f, 0.0f, -0.43973519f, 0.642789165f, 1.84213329f, 0.0f, 0.197630942f, 3.17287438f, -3.38940498f, 1.0f},
    {0.979272146f, 1.27779943f, 1.18669907f, 0.0f, -1.04011361f, 1.52040085f, -0.778809956f, 0.0f, -1.3997106f, -0.235817476f, 1.40897139f, 0.0f, 0.417498537f, 2.85147979f, -4.31047162f, 1.0f},
};
// Joints 0 and 1 match kPoseA, since the override steers joint 2 and no joint hangs below it. Only
// the last row may differ.
const float kPoseAOverride[3][16] = {
    {0.825347904f, 0.56462451f, 0.0f, 0.0f, -0.56462451f, 0.825347904f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f, -3.0f, 1.0f},
    {1.65069581f, 1.12924902f, 0.0f, 0.0f, -1.04011361f, 1.52040085f, -0.778809956f, 0.0f, -0.43973519f, 0.642789165f, 1.84213329f, 0.0f, 0.197630942f, 3.17287438f, -3.38940498f, 1.0f},
    {0.83464738f, 1.2478746f, 1.32142829f, 0.0f, -1.04011361f, 1.52040085f, -0.778809956f, 0.0f, -1.49047893f, -0.362201927f, 1.28346497f, 0.0f, 0.527432334f, 2.6907825f, -4.77100494f, 1.0f},
};
// A at frame 5 and B mixed at weight 0.25. The root's x shows the mix: 1 in A and -1 in B give 1 x
// 0.75 - 1 x 0.25 = 0.5.
const float kBlend[3][16] = {
    {0.58171112f, 0.813395459f, 0.0f, 0.0f, -0.813395459f, 0.58171112f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.5f, -3.0f, 1.0f},
    {1.01799446f, 1.42344205f, 0.0f, 0.0f, -1.37919388f, 0.986349761f, -0.432941552f, 0.0f, -0.352152693f, 0.251846915f, 1.69560066f, 0.0f, -0.59629467f, 2.28403044f, -3.21647078f, 1.0f},
    {0.763488281f, 1.39128541f, 0.737502926f, 0.0f, -1.37919388f, 0.986349761f, -0.432941552f, 0.0f, -0.759874913f, -0.392350698f, 1.52681074f, 0.0f, -0.332180151f, 2.09514525f, -4.48817127f, 1.0f},
};
// Heights add up along the chain to 1, 2 and 3. Joint 2 keeps its rest height while z becomes
// 0.25, so an override's translation is added to the rest offset and does not replace it.
const float kRestOverride[3][16] = {
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f},
    {0.995004527f, 0.0f, -0.0998298074f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0998298074f, 0.0f, 0.995004527f, 0.0f, 0.0f, 3.0f, 0.25f, 1.0f},
};

// The chain: joint 0 the root, 1 its child turning about a pivot half a unit
// up, 2 the child of 1; each rests one unit above its parent. Override index
// 1 names joint 2, index 0 no joint.
struct model3_s {
    KAJOINTDATA_s joints[3] = {};
    kamtx_s rest[3];
    uint8_t ixs[2] = {KAJOINT_ROOT, 2};
    KAHGOBJ_s m = {};
    model3_s()
    {
        // Each parent index is below its child's, so a single pass in index order can find the
        // parent's world matrix ready.
        for (int j = 0; j < 3; j++) {
            uint8_t *b = (uint8_t *)&joints[j];
            b[KAJOINT_PARENT] = j == 0 ? KAJOINT_ROOT : (uint8_t)(j - 1);
            kavec_s up = {0.0f, 1.0f, 0.0f};
            KaMtxSetTranslation(&rest[j], &up);
        }
        // Joint fields are reached by byte offset into the record, and the pivot is copied with
        // memcpy so that its offset needs no particular alignment.
        uint8_t *b1 = (uint8_t *)&joints[1];
        b1[KAJOINT_FLAGS] = KAJOINT_USE_PIVOT;
        kavec_s pivot = {0.0f, 0.5f, 0.0f};
        memcpy(b1 + KAJOINT_PIVOT, &pivot, sizeof pivot);
        m.numjoints = 3;
        // The model points at arrays inside this same object. A copied model3_s would still refer
        // to the first one's joints, rest matrices and index table, so keep it in place.
        m.joints = joints;
        m.T = rest;
        m.joint_ixs = ixs;
        m.numjointixs = 2;
    }
};

// Animation A (joint 0's z rotation a curve 0 -> 1.2 over frames 1..9) and
// B, as the reference script has them.
const uint32_t kRT = KAANIMSET_ROTATE | KAANIMSET_TRANSLATE;
const uint32_t kRS = KAANIMSET_ROTATE | KAANIMSET_SCALE;
// The nine channels are translation, rotation and scale, three each. Frame 5 is the middle of the
// curve, so joint 0 turns by 0.6, whose cosine 0.8253 opens kPoseA. Translation z changes sign on
// the way to the matrix: 3 becomes -3. Joint 2 has no translate flag, yet its 0.5 still counts and
// its rest height does not.
std::vector<anim_build::node_s> nodes_a()
{
    return {node(kRT, {1, 2, 3, 0, 0, 0, 1, 1, 1}, KAANIM_CH_RZ, 0.0f, 1.2f),
            node(kRS, {0, 1, 0, 0.4f, 0, 0, 2, 2, 2}), node(KAANIMSET_ROTATE, {0, 0, 0.5f, 0, 0.7f, 0, 1, 1, 1})};
}
// Every channel is constant, so the frame at which B is sampled does not change its pose. The
// tests use frame 1 to keep it apart from A's frame 5.
std::vector<anim_build::node_s> nodes_b()
{
    return {node(kRT, {-1, 0, 3, 0, 0, 2.0f, 1, 1, 1}), node(kRS, {0, 1, 0, -0.2f, 0, 0, 1, 1, 1}),
            node(KAANIMSET_ROTATE, {0, 0, 1.5f, 0, -0.3f, 0, 1, 1, 1})};
}

// On joint 2 of A these add to the animated values: the y angle becomes 0.7 + 0.1 = 0.8 and the
// depth 0.5 + 0.25 = 0.75.
const float kRot2[3] = {0.0f, 0.1f, 0.0f}, kTrans2[3] = {0.0f, 0.0f, 0.25f};

// Angles are cut to 16-bit turns before they are turned into sines.
void expect_near(const kamtx_s *got, const float want[][16], int n, const char *what)
{
    // One step of a 16-bit turn is about 0.0001 radian, and joint 1's scale of 2 doubles its
    // effect, so the tolerance has to stay above that.
    for (int j = 0; j < n; j++)
        for (int e = 0; e < 16; e++)
            EXPECT_NEAR(got[j].m[e], want[j][e], 3e-4f) << what << ": joint " << j << " element " << e;
}

// Compares bits, not values: even 0 against -0 fails. Use it only where both sides must come from
// the same arithmetic.
void expect_same(const kamtx_s *a, const kamtx_s *b, int n, const char *what)
{
    for (int j = 0; j < n; j++)
        EXPECT_EQ(memcmp(&a[j], &b[j], sizeof(kamtx_s)), 0) << what << ": joint " << j;
}

// The framework builds a new fixture for each test, so a test may change the model f freely. The
// matrices in out start with no set value and mean nothing until an evaluator has filled them.
class ModelEval : public ::testing::Test {
protected:
    // The trigonometry set-up has to come before the first evaluation, and once for the whole
    // suite is enough.
    static void SetUpTestSuite() { KaTrigInit(); }
    void TearDown() override
    {
        om_arena_reset(1);
        om_arena_reset(0);
    }
    model3_s f;
    kamtx_s out[3];
};

TEST_F(ModelEval, OneAnimationGivesTheReferencePoseAndTakesOverridesOnlyWithACount)
{
    auto a = anim_build::old_anim(nodes_a());
    EXPECT_EQ(KaHGobjEvalAnim(&f.m, &a->anim, 5.0f, 0, nullptr, out), 3);
    expect_near(out, kPoseA, 3, "A at frame 5");

    // The 1 is a place in the model's joint_ixs table, not a joint number; the table leads from it
    // to joint 2.
    KAJOINTANIM_s it = anim_build::item(1, KAJOINTANIM_USE_ROT | KAJOINTANIM_USE_TRANS, kRot2, kTrans2);
    KaHGobjEvalAnim(&f.m, &a->anim, 5.0f, 1, &it, out);
    expect_near(out, kPoseAOverride, 3, "A with joint 2 steered");
    // Count 0: the items passed play no part.
    KaHGobjEvalAnim(&f.m, &a->anim, 5.0f, 0, &it, out);
    expect_near(out, kPoseA, 3, "count 0");
}

TEST_F(ModelEval, TwoAnimationsBlendAsSlerpOfTheirRotationsAndEndAtEitherExactly)
{
    auto a = anim_build::old_anim(nodes_a()), b = anim_build::old_anim(nodes_b());
    // Worked through for the root: its z angle goes from 0.6 to 2.0, so a quarter of the way is
    // 0.95, with cosine 0.5817. Joint 1's scale goes from 2 to 1 and gives 1.75.
    EXPECT_EQ(KaHGobjEvalAnimBlend(&f.m, &a->anim, 5.0f, &b->anim, 1.0f, 0.25f, 0, nullptr, out), 3);
    expect_near(out, kBlend, 3, "A and B at 0.25");

    kamtx_s one[3];
    // At weights 0 and 1 the result must equal the plain evaluation bit for bit, so even a
    // rounding error left by the blend arithmetic fails here.
    KaHGobjEvalAnimBlend(&f.m, &a->anim, 5.0f, &b->anim, 1.0f, 0.0f, 0, nullptr, out);
    KaHGobjEvalAnim(&f.m, &a->anim, 5.0f, 0, nullptr, one);
    expect_same(out, one, 3, "weight 0 is A");
    KaHGobjEvalAnimBlend(&f.m, &a->anim, 5.0f, &b->anim, 1.0f, 1.0f, 0, nullptr, out);
    KaHGobjEvalAnim(&f.m, &b->anim, 1.0f, 0, nullptr, one);
    expect_same(out, one, 3, "weight 1 is B");
}

TEST_F(ModelEval, NewFormatPosesAndBlendsAsTheOldOne)
{
    // Both formats are built from the same node lists. The old one is held to the reference poses
    // in the tests above, so equal bits here tie the new one to them too.
    auto oa = anim_build::old_anim(nodes_a()), ob = anim_build::old_anim(nodes_b());
    auto na = anim_build::new_anim(nodes_a()), nb = anim_build::new_anim(nodes_b());
    kamtx_s old_pose[3];
    KaHGobjEvalAnim(&f.m, &oa->anim, 5.0f, 0, nullptr, old_pose);
    EXPECT_EQ(KaHGobjEvalAnim2(&f.m, &na->anim, 5.0f, 0, nullptr, out), 3);
    expect_same(out, old_pose, 3, "one animation");
    KaHGobjEvalAnimBlend(&f.m, &oa->anim, 5.0f, &ob->anim, 1.0f, 0.25f, 0, nullptr, old_pose);
    EXPECT_EQ(KaHGobjEvalAnimBlend2(&f.m, &na->anim, 5.0f, &nb->anim, 1.0f, 0.25f, 0, nullptr, out), 3);
    expect_same(out, old_pose, 3, "blend");
}

// A root scaled by 2 and a grandchild that divides its parent's scale out:
// its columns are halved only when the scale reaches it.
TEST_F(ModelEval, ScaleReachesChildrenThroughJointsAtRestAndStopsAtRootsThatRestartIt)
{
    const std::vector<float> twice = {0, 0, 0, 0, 0, 0, 2, 2, 2}, plain = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    const uint32_t kUnscale = KAANIMSET_UNSCALE;
    // Clearing the joint drops its pivot flag. What remains is pure scale and translation in small
    // whole numbers and halves, which allows exact comparison below.
    f.joints[1] = KAJOINTDATA_s{};
    ((uint8_t *)&f.joints[1])[KAJOINT_PARENT] = 0;
    // Joint 1 has no set: it passes joint 0's scale on to joint 2.
    auto a = anim_build::old_anim({node(KAANIMSET_SCALE, twice), missing(), node(kUnscale, plain)});
    KaHGobjEvalAnim(&f.m, &a->anim, 1.0f, 0, nullptr, out);
    // World 2 = (1/2) x rest 1 x (2): the scales cancel.
    EXPECT_EQ(out[2].m[0], 1.0f);
    EXPECT_EQ(out[2].m[5], 1.0f);
    EXPECT_EQ(out[2].m[10], 1.0f);
    // The root's channels put it at height 0. Joint 1 rests one unit up, which the root's scale
    // makes 2, and joint 2's own channels add nothing. The scale is divided out of joint 2's axes,
    // not out of its position.
    EXPECT_EQ(out[2].m[13], 2.0f);
    // An animation blended with itself must give the same pose, which sends the scale hand-down
    // through the blending code as well.
    KaHGobjEvalAnimBlend(&f.m, &a->anim, 1.0f, &a->anim, 1.0f, 0.5f, 0, nullptr, out);
    EXPECT_EQ(out[2].m[0], 1.0f);
    EXPECT_EQ(out[2].m[13], 2.0f);

    // New format: every joint animated; a root whose set restarts the scale
    // gives its children 1 to divide out.
    for (uint32_t restart : {0u, (uint32_t)KAANIMSET_ROOTSCALE}) {
        auto n = anim_build::new_anim(
            {node(KAANIMSET_SCALE | restart, twice), node(kUnscale, plain), node(0, plain)});
        KaHGobjEvalAnim2(&f.m, &n->anim, 1.0f, 0, nullptr, out);
        // Without the restart joint 1 divides by 2 under a root scaled by 2 and ends at 1. With it
        // joint 1 divides by 1 and keeps the root's 2.
        EXPECT_EQ(out[1].m[0], restart ? 2.0f : 1.0f) << restart;
        KaHGobjEvalAnimBlend2(&f.m, &n->anim, 1.0f, &n->anim, 1.0f, 0.5f, 0, nullptr, out);
        EXPECT_EQ(out[1].m[0], restart ? 2.0f : 1.0f) << restart;
    }
}

// An animation made for a smaller model: the joints it lacks stay at rest
// (ASan would see a read past its arrays).
TEST_F(ModelEval, ShortAnimationsLeaveTheJointsTheyLackAtRest)
{
    auto nodes = nodes_a();
    nodes.pop_back();
    auto full = anim_build::old_anim(nodes_a());
    auto so = anim_build::old_anim(nodes);
    auto sn = anim_build::new_anim(nodes);
    auto check = [&](const char *what) {
        kamtx_s want;
        // The expected matrix uses the rest matrix first and the parent's world matrix second, the
        // order in which a joint is placed under its parent. Joint 2 is left out of the reference
        // check because kPoseA has it animated.
        KaMtxMulVU0(&want, &f.rest[2], &out[1]);
        EXPECT_EQ(memcmp(&out[2], &want, sizeof want), 0) << what;
        expect_near(out, kPoseA, 2, what);
    };
    KaHGobjEvalAnim(&f.m, &so->anim, 5.0f, 0, nullptr, out);
    check("old");
    KaHGobjEvalAnim2(&f.m, &sn->anim, 5.0f, 0, nullptr, out);
    check("new");
    // Weight 0 asks for the full animation alone, yet joint 2 must rest because the other one
    // lacks it. The new-format case below mirrors this with the short animation first and weight
    // 1. A joint is blended only when both animations have it.
    KaHGobjEvalAnimBlend(&f.m, &full->anim, 5.0f, &so->anim, 5.0f, 0.0f, 0, nullptr, out);
    check("old blend");
    auto fn = anim_build::new_anim(nodes_a());
    KaHGobjEvalAnimBlend2(&f.m, &sn->anim, 5.0f, &fn->anim, 5.0f, 1.0f, 0, nullptr, out);
    check("new blend");
}

TEST_F(ModelEval, RestPoseTakesTheOverridesRotationAndTranslationOnly)
{
    // Values chosen to show if they were heeded: a scale of 5 would stretch the axes, and limits
    // of 0 would hold the rotation at nothing.
    const float scale[3] = {5, 5, 5};
    // Flags, scale and limits play no part in the rest pose.
    const int16_t lim[3] = {0, 0, 0};
    KAJOINTANIM_s it = anim_build::item(1, 0, kRot2, kTrans2, scale, lim, lim);
    EXPECT_EQ(KaHGobjEval(&f.m, 1, &it, out), 3);
    expect_near(out, kRestOverride, 3, "joint 2 steered");

    // Which of several items steers joint 2.
    const float none[3] = {0, 0, 0}, far[3] = {0, 0, 9};
    struct row_s {
        const char *what;
        std::vector<KAJOINTANIM_s> items;
        int count;
        bool steered;
    } rows[] = {
        {"count 0", {anim_build::item(1, 0, kRot2, kTrans2)}, 0, false},
        {"the later of two wins", {anim_build::item(1, 0, none, far), anim_build::item(1, 0, kRot2, kTrans2)}, 2, true},
        {"an index past the table", {anim_build::item(2, 0, none, far)}, 1, false},
        {"an index naming no joint", {anim_build::item(0, 0, none, far)}, 1, false},
    };
    for (row_s &r : rows) {
        KaHGobjEval(&f.m, r.count, r.items.data(), out);
        // The item that must lose moves z by 9, so a wrong choice reads 9, and a sum of both items
        // 9.25. Landing on joint 0 or 1 by mistake would show too, since joint 2 inherits their
        // movement.
        EXPECT_NEAR(out[2].m[14], r.steered ? 0.25f : 0.0f, 1e-6f) << r.what;
        EXPECT_EQ(out[0].m[13], 1.0f) << r.what;
        EXPECT_EQ(out[1].m[13], 2.0f) << r.what;
    }
}

TEST_F(ModelEval, AModelWithoutJointsWritesNothing)
{
    auto a = anim_build::old_anim(nodes_a());
    auto n = anim_build::new_anim(nodes_a());
    f.m.numjoints = 0;
    // The fill gives out a known content, so that any write by the five evaluators shows in the
    // final comparison.
    memset(out, 0x5A, sizeof out);
    kamtx_s before[3];
    memcpy(before, out, sizeof out);
    EXPECT_EQ(KaHGobjEval(&f.m, 0, nullptr, out), 0);
    EXPECT_EQ(KaHGobjEvalAnim(&f.m, &a->anim, 5.0f, 0, nullptr, out), 0);
    EXPECT_EQ(KaHGobjEvalAnim2(&f.m, &n->anim, 5.0f, 0, nullptr, out), 0);
    EXPECT_EQ(KaHGobjEvalAnimBlend(&f.m, &a->anim, 5.0f, &a->anim, 5.0f, 0.5f, 0, nullptr, out), 0);
    EXPECT_EQ(KaHGobjEvalAnimBlend2(&f.m, &n->anim, 5.0f, &n->anim, 5.0f, 0.5f, 0, nullptr, out), 0);
    EXPECT_EQ(memcmp(before, out, sizeof out), 0);
}

// ---------------------------------------------------------------- blend-shape weights

std::vector<float> weights_of(om_blend_s *b)
{
    // A lone -1 tells a layer without a block from a block with no weights, which comes back as an
    // empty vector.
    if (!b)
        return {-1.0f}; // none
    // The upper half of the word carries one more than the weight count: 2 weights give
    // 0x60030063, and a block of none still carries 1.
    EXPECT_EQ(b->unpack, ((b->count << 16) + 0x10000u) | 0x60000063u);
    float *w = om_blend_weights(b);
    return std::vector<float>(w, w + b->count);
}

// Set 0 has two weights (the second a curve at 0.6 on frame 5), set 1 three,
// set 2 is missing.
std::vector<anim_build::node_s> weight_nodes()
{
    anim_build::node_s a = node(0, {2.0f, 0.0f}, 1, 0.0f, 1.2f), b = node(0, {4.0f, 1.0f, 8.0f});
    return {a, b, missing()};
}

TEST_F(ModelEval, BlendShapeWeightsFollowTheLayerTable)
{
    auto o = anim_build::old_anim(weight_nodes());
    auto nodes = weight_nodes();
    nodes.pop_back();
    nodes[1].ch.pop_back(); // one channel count for every set of the new format
    auto n = anim_build::new_anim(nodes);
    // One entry per layer, naming its set. -1 gives the layer no block at all, while 5, past the
    // last set, and 2, a missing set, give a block with no weights.
    const int16_t table[] = {0, -1, 5, 2, 1};
    om_blend_s **w = KaHGobjEvalDwa(5, table, &o->anim, 5.0f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(weights_of(w[0]), (std::vector<float>{2.0f, 0.6f}));
    EXPECT_EQ(w[1], nullptr);
    EXPECT_EQ(weights_of(w[2]), std::vector<float>{});
    EXPECT_EQ(weights_of(w[3]), std::vector<float>{});
    EXPECT_EQ(weights_of(w[4]), (std::vector<float>{4.0f, 1.0f, 8.0f}));
    // Without a table the count of 3 is not followed, so only the first entry of the result may be
    // read.
    w = KaHGobjEvalDwa(3, nullptr, &o->anim, 5.0f); // no table: set 0, one layer
    EXPECT_EQ(weights_of(w[0]), (std::vector<float>{2.0f, 0.6f}));
    EXPECT_EQ(KaHGobjEvalDwa(5, table, nullptr, 5.0f), nullptr);
    EXPECT_EQ(KaHGobjEvalDwa(0, table, &o->anim, 5.0f), nullptr);

    // The new-format animation has just two sets, so here entry 2 lies past the end instead of
    // naming a missing set, with the same empty result.
    w = KaHGobjEvalDwa2(5, table, &n->anim, 5.0f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(weights_of(w[0]), (std::vector<float>{2.0f, 0.6f}));
    EXPECT_EQ(w[1], nullptr);
    EXPECT_EQ(weights_of(w[2]), std::vector<float>{});
    EXPECT_EQ(weights_of(w[3]), std::vector<float>{});
    EXPECT_EQ(weights_of(w[4]), (std::vector<float>{4.0f, 1.0f}));
    EXPECT_EQ(KaHGobjEvalDwa2(0, table, &n->anim, 5.0f), nullptr);
}

TEST_F(ModelEval, BlendedWeightsMixChannelsAndCountAMissingOneAsZero)
{
    // Set 0 of A: (2, 0.6 at frame 5); of B: (4, 1, 8).
    auto a = anim_build::old_anim(weight_nodes());
    // Swapping the sets makes layer 0 mix two weights with three, so the longer side decides the
    // length of the result.
    auto nb = weight_nodes();
    std::swap(nb[0], nb[1]);
    auto b = anim_build::old_anim(nb);
    const int16_t table[] = {0, -1};
    om_blend_s **w = KaHGobjEvalDwaBlend(2, table, &a->anim, 5.0f, &b->anim, 5.0f, 0.25f);
    ASSERT_NE(w, nullptr);
    // First weight: 2 x 0.75 + 4 x 0.25 = 2.5. The third exists only in B: 0 x 0.75 + 8 x 0.25 =
    // 2. The comparison is exact, so the order of the float operations matters.
    EXPECT_EQ(weights_of(w[0]), (std::vector<float>{2.5f, 0.6f * 0.75f + 0.25f, 2.0f}));
    EXPECT_EQ(w[1], nullptr);
    // A null animation counts as all zeros and B is not raised to full weight: 4 x 0.25 = 1. Only
    // when both are null is there no result.
    w = KaHGobjEvalDwaBlend(2, table, nullptr, 5.0f, &b->anim, 5.0f, 0.25f);
    EXPECT_EQ(weights_of(w[0]), (std::vector<float>{1.0f, 0.25f, 2.0f}));
    EXPECT_EQ(KaHGobjEvalDwaBlend(2, table, nullptr, 5.0f, nullptr, 5.0f, 0.25f), nullptr);

    auto n = weight_nodes();
    n.pop_back();
    n[1].ch.pop_back();
    auto na = anim_build::new_anim(n);
    // The list is reordered after the first animation has been built from it, so the two hold the
    // same sets in opposite order.
    std::swap(n[0], n[1]);
    auto nbn = anim_build::new_anim(n);
    w = KaHGobjEvalDwaBlend2(2, table, &na->anim, 5.0f, &nbn->anim, 5.0f, 0.25f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(weights_of(w[0]), (std::vector<float>{2.5f, 0.6f * 0.75f + 0.25f}));
    // With the second animation absent at weight 0.5 the first is halved: 2 becomes 1 and 0.6
    // becomes 0.3.
    w = KaHGobjEvalDwaBlend2(1, nullptr, &na->anim, 5.0f, nullptr, 5.0f, 0.5f);
    EXPECT_EQ(weights_of(w[0]), (std::vector<float>{1.0f, 0.3f}));
    EXPECT_EQ(KaHGobjEvalDwaBlend2(2, table, nullptr, 5.0f, nullptr, 5.0f, 0.25f), nullptr);
}

} // namespace
