// The scene runtime on hand-made scenes: the instance animation clock, the
// three draws with the debug filter and the wide screen, extension specials,
// the attribute operations on a special's placement, finds by name, random
// spline points and cross-fades.
#include "ka3d/kagscn.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_stubs.h"
#include "port/render/front/om_rndr.h"
#include "tests/support/om_test_stubs.h"

namespace {

// The replaced clip hook appends here, so order and repeats matter as well as values. Tests clear
// it before each pass they compare, or one pass would run on into the next.
std::vector<float> g_drawn; // the x translation of every object drawn, in order
// What the hook answers for every object until a test changes it; the draws turn this answer into
// the DRAWN marks.
int g_result = KARNDR_CLIP_IN;

// Takes the place of the renderer's clip test through om_rndr_clip. Each call notes element 12 of
// the matrix the object is drawn with, which tells both which instance was drawn and whether its
// own or its animation matrix was used.
int fake_clip(const kavec_s *, const kavec_s *, const kamtx_s *local)
{
    g_drawn.push_back(local->m[12]);
    return g_result;
}

// Translation sits in elements 12, 13 and 14, so element 12 alone makes a matrix recognisable by
// its x.
kamtx_s at_x(float x)
{
    kamtx_s m;
    KaMtxSetIdentity(&m);
    m.m[12] = x;
    return m;
}

// Instances placed at x = 10, 20, ... with one object each, an animation
// record for those asked, and one animation of the given length.
struct Scene {
    // The scene record only borrows: its pointers lead into the vectors and the table below. A
    // Scene must therefore outlive every use of s, and a copy of it would still point into the one
    // it was copied from.
    kagscn_s s{};
    std::vector<kainstance_s> inst;
    std::vector<kagobj_s> objs;
    std::vector<kagobj_s *> gobjs;
    std::vector<kainstanim_s> anims;
    kaanimdata_s data{};
    kaanimdata_s *table[1] = {&data};

    // One instance per entry of flags. A shorter animated list leaves the remaining instances
    // without an animation record, so their anim stays null. Length is that of the one shared
    // animation.
    Scene(std::vector<uint32_t> flags, std::vector<bool> animated = {}, float length = 10.0f)
    {
        size_t n = flags.size();
        // All three vectors get their full size before any address is taken; growing one later
        // would leave the instances and gobjs with dangling pointers.
        inst.resize(n);
        objs.resize(n);
        anims.resize(n);
        for (size_t i = 0; i < n; i++) {
            // Instance 3, for example, stands at x = 40, and its animation matrix, if it has one,
            // at x = 140. The extra hundred shows which of the two a draw used.
            inst[i].mtx = at_x(10.0f * (float)(i + 1));
            inst[i].gobj = (int32_t)i;
            inst[i].flags.bits = flags[i];
            objs[i].count = 1;
            if (i < animated.size() && animated[i]) {
                anims[i].mtx = at_x(100.0f + 10.0f * (float)(i + 1));
                inst[i].anim = &anims[i];
            }
        }
        // Object i belongs to instance i, so an index of n or more, or a negative one, names no
        // object of this scene.
        for (kagobj_s &o : objs)
            gobjs.push_back(&o);
        data.length = length;
        s.numinstances = (int32_t)n;
        s.instances = inst.data();
        s.numgobjs = (int32_t)n;
        s.gobjs = gobjs.data();
        s.instanimdata = table;
    }
};

// The draws depend on globals: the clip hook, the wide screen switch and the two debug variables.
// Each test starts with them in a known state and hands them back, so the order of tests does not
// matter.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_stub_set_continue(true);
        om_rndr_clip = fake_clip;
        g_drawn.clear();
        g_result = KARNDR_CLIP_IN;
        // The wide screen switch is the one global whose former value is kept and restored; the
        // debug variables simply go back to 0.
        wide = om_wide.on;
        om_wide.on = 0;
        gscn_dbg = 0;
        gscn_showsplines = 0;
    }
    void TearDown() override
    {
        // The hook goes back to the real clip test, because fake_clip would otherwise answer for
        // draws in later tests.
        om_rndr_clip = KaCameraClipTestExtents;
        om_wide.on = wide;
        gscn_dbg = 0;
        gscn_showsplines = 0;
    }
    int wide = 0;
};

const uint32_t EN = KAINST_ENABLED, VIS = KAINST_VISIBLE;
const uint8_t PLAY = KAINSTANIM_PLAY, REV = KAINSTANIM_REVERSE, WAIT = KAINSTANIM_WAIT, LOOP = KAINSTANIM_LOOP,
              PING = KAINSTANIM_PINGPONG;

// Every row is one animation record, advanced by a single KaGScnUpdate. Times start at 1, not 0,
// so a wrap takes off length - 1: 9.5 + 1 = 10.5 is past 10 and becomes 10.5 - 10 + 1 = 1.5.
TEST_F(Runtime, TheAnimationClockRunsWaitsHoldsLoopsAndStops)
{
    struct row_s {
        const char *what;
        // The state before the update. The clock moves by rate * step; delay counts only while
        // WAIT is set, and hold is added to the length to give the end.
        float length, hold, rate, delay, time, step;
        uint8_t flags;
        float want_time;
        uint8_t want_flags;
    };
    // The long step traced: 1 + 5 = 6 with length 2 goes 5, 4, 3, 2, 1. Reaching the length
    // exactly also wraps, which makes five wraps, and an odd number of turns leaves REVERSE set.
    // In the waiting row 4.5 + 1 = 5.5 passes the delay of 5, and the play time becomes 5.5 - 5 +
    // 1 = 1.5.
    const row_s rows[] = {
        {"looping wraps to 1 + what was past the end", 10, 0, 1, 0, 9.5f, 1, PLAY | LOOP, 1.5f, PLAY | LOOP},
        {"ping-pong turns round at the wrap", 10, 0, 1, 0, 9.5f, 1, PLAY | LOOP | PING, 1.5f, PLAY | LOOP | PING | REV},
        {"and back again", 10, 0, 1, 0, 9.5f, 1, PLAY | LOOP | PING | REV, 1.5f, PLAY | LOOP | PING},
        {"not looping stops at the length", 10, 0, 1, 0, 9.5f, 1, PLAY, 10, 0},
        {"stopping clears waiting and looping only", 10, 0, 1, 0, 9.5f, 1, PLAY | REV | PING, 10, REV | PING},
        {"the hold keeps it going past the length", 10, 2, 1, 0, 10.5f, 1, PLAY, 11.5f, PLAY},
        {"until the hold runs out", 10, 2, 1, 0, 11.5f, 1, PLAY, 10, 0},
        {"a waiting one starts at its delay", 10, 0, 1, 5, 4.5f, 1, PLAY | WAIT, 1.5f, PLAY},
        {"and waits before it", 10, 0, 1, 5, 3, 1, PLAY | WAIT, 4, PLAY | WAIT},
        {"the rate scales the step", 10, 0, 0.5f, 0, 2, 2, PLAY, 3, PLAY},
        {"a long step wraps as often as it must", 2, 0, 1, 0, 1, 5, PLAY | LOOP | PING, 1, PLAY | LOOP | PING | REV},
        {"not playing keeps its time", 10, 0, 1, 0, 5, 1, LOOP, 5, LOOP},
        // A loop no longer than one frame cannot wind its time back: it stays
        // at its start instead of spinning.
        {"a one-frame loop stays at its start", 1, 0, 1, 0, 0.5f, 1, PLAY | LOOP | PING, 1, PLAY | LOOP | PING},
        {"a hold that ends the loop before it starts", 10, -9.5f, 1, 0, 1, 1, PLAY | LOOP, 1, PLAY | LOOP},
        {"a step too long to wind back by the loop", 10, 0, 1e30f, 0, 1, 1, PLAY | LOOP, 1, PLAY | LOOP},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // Both flags are needed here, since the update passes over an instance that is disabled or
        // hidden.
        Scene sc({EN | VIS}, {true}, r.length);
        kainstanim_s *a = &sc.anims[0];
        a->hold = r.hold;
        a->rate = r.rate;
        a->delay = r.delay;
        a->time = r.time;
        a->flags = r.flags;
        KaGScnUpdate(&sc.s, r.step);
        EXPECT_FLOAT_EQ(a->time, r.want_time);
        EXPECT_EQ(a->flags, r.want_flags);
        EXPECT_EQ(a->mtx.m[12], 110.0f) << "no curve set: the pose stays";
    }
}

// With the debug index at 0 there is no filter. Any other value is the instance's own index, not
// index plus one, so instance 0 cannot be singled out.
TEST_F(Runtime, OnlyEnabledVisibleInstancesAnimateWhileTheWideScreenIsOff)
{
    Scene sc({EN | VIS, EN, VIS, EN | VIS}, {true, true, true, true});
    for (kainstanim_s &a : sc.anims)
        a.flags = PLAY, a.rate = 1;
    KaGScnUpdate(&sc.s, 1);
    EXPECT_EQ(sc.anims[0].time, 1.0f);
    EXPECT_EQ(sc.anims[1].time, 0.0f) << "hidden";
    EXPECT_EQ(sc.anims[2].time, 0.0f) << "disabled";
    EXPECT_EQ(sc.anims[3].time, 1.0f);

    // Instance 0 was advanced by the first update and must now stand still, while instance 3 goes
    // from 1 to 2.
    gscn_dbg = 3;
    KaGScnUpdate(&sc.s, 1);
    EXPECT_EQ(sc.anims[0].time, 1.0f) << "the debug index takes only its instance";
    EXPECT_EQ(sc.anims[3].time, 2.0f);
    gscn_dbg = 9;
    KaGScnUpdate(&sc.s, 1);
    EXPECT_EQ(sc.anims[3].time, 2.0f) << "an index past the instances takes none";
}

// Instances are visited from the highest index down, so 40 comes before 10. Being hidden is
// overruled by the wide screen, being disabled is not, and the debug index narrows the choice
// without lifting either rule.
TEST_F(Runtime, DrawsVisitTheShownInstancesFromTheLast)
{
    // 0 shown, 1 hidden, 2 disabled, 3 shown and animated.
    struct row_s {
        const char *what;
        // KaGScnRndr ignores animation matrices. KaGScnRndr3 uses them where an instance has a
        // record and falls back on the instance's own matrix where not, and KaGScnRndr2 does the
        // same after advancing the clock.
        int variant; // 1 KaGScnRndr, 2 KaGScnRndr2, 3 KaGScnRndr3
        int dbg, wide;
        std::vector<float> drawn;
    };
    const row_s rows[] = {
        {"own matrices", 1, 0, 0, {40, 10}},
        {"the wide screen shows the hidden one", 1, 0, 1, {40, 20, 10}},
        {"animation matrices", 3, 0, 0, {140, 10}},
        {"advanced and drawn", 2, 0, 0, {140, 10}},
        {"advanced and drawn, wide", 2, 0, 1, {140, 20, 10}},
        {"the debug index", 3, 3, 0, {140}},
        {"a hidden debug instance", 1, 1, 0, {}},
        {"a hidden debug instance, wide", 1, 1, 1, {20}},
        {"a disabled debug instance", 3, 2, 1, {}},
        {"a debug index past the instances", 3, 4, 1, {}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh scene for each row, because KaGScnRndr2 changes the animation's time and the
        // draws change the DRAWN marks.
        Scene sc({EN | VIS, EN, VIS, EN | VIS}, {false, false, false, true});
        sc.anims[3].flags = PLAY;
        sc.anims[3].rate = 1;
        gscn_dbg = r.dbg;
        om_wide.on = r.wide;
        g_drawn.clear();
        if (r.variant == 1)
            KaGScnRndr(&sc.s);
        else if (r.variant == 2)
            KaGScnRndr2(&sc.s, 1);
        else
            KaGScnRndr3(&sc.s);
        EXPECT_EQ(g_drawn, r.drawn);
        // Only the drawing call that takes a step may move the clock: rate 1 times step 1 gives 1,
        // and the other two leave it at 0.
        EXPECT_EQ(sc.anims[3].time, r.variant == 2 && (r.dbg == 0 || r.dbg == 3) ? 1.0f : 0.0f);
    }
}

// Three passes with different clip answers follow one another on the same scene, so each check
// rests on the marks left by the passes before it.
TEST_F(Runtime, TheDrawResultMarksInstancesAndExtensionSpecials)
{
    // Instances 0 and 2 start out marked, so that clearing the mark on one and leaving it on the
    // animated other can be told apart.
    Scene sc({EN | VIS | KAINST_DRAWN, EN | VIS, EN | VIS | KAINST_DRAWN}, {false, false, true});
    g_result = KARNDR_CLIP_OUT;
    KaGScnRndr(&sc.s);
    EXPECT_EQ(sc.inst[0].flags.bits & KAINST_DRAWN, 0u);
    g_result = KARNDR_CLIP_IN;
    KaGScnRndr3(&sc.s);
    EXPECT_EQ(sc.inst[1].flags.bits & KAINST_DRAWN, (uint32_t)KAINST_DRAWN);
    // The mark follows bit 0 of the answer, not whether the answer is nonzero, so an object across
    // the edge of the view loses its mark.
    g_result = KARNDR_CLIP_CROSS; // across the view: bit 0 clear
    KaGScnRndr2(&sc.s, 1);
    EXPECT_EQ(sc.inst[0].flags.bits & KAINST_DRAWN, 0u);
    EXPECT_EQ(sc.inst[2].flags.bits & KAINST_DRAWN, (uint32_t)KAINST_DRAWN) << "animated: left alone";

    // Extension specials: drawn after the instances at their own matrices
    // when in use and shown.
    kaspecial_s pool[3];
    // The pool is handed over before it is filled, since adding it to the scene zeroes its
    // entries.
    KaGScnAddExt(&sc.s, 3, pool);
    pool[0] = {at_x(7), &sc.inst[0], nullptr, KASPECIAL_OWNMTX | KASPECIAL_VISIBLE, 0};
    pool[1] = {at_x(8), &sc.inst[1], nullptr, KASPECIAL_OWNMTX, 0};
    pool[2] = {at_x(9), &sc.inst[0], nullptr, KASPECIAL_OWNMTX | KASPECIAL_VISIBLE | KASPECIAL_DRAWN, 0};
    g_drawn.clear();
    g_result = KARNDR_CLIP_IN;
    // With every instance disabled and hidden, whatever is drawn comes from the specials. It also
    // shows that a special with its own matrix is drawn whatever its instance's flags say. Entry 1
    // is not visible, and the last entry comes first, hence 9, 7.
    sc.inst[0].flags.bits = sc.inst[1].flags.bits = sc.inst[2].flags.bits = 0;
    KaGScnRndr3(&sc.s);
    EXPECT_EQ(g_drawn, (std::vector<float>{9, 7}));
    EXPECT_EQ(pool[0].flags & KASPECIAL_DRAWN, (uint32_t)KASPECIAL_DRAWN);
    g_result = KARNDR_CLIP_OUT;
    KaGScnRndr(&sc.s);
    EXPECT_EQ(pool[2].flags & KASPECIAL_DRAWN, 0u);
}

TEST_F(Runtime, AnInstanceOfAnObjectTheSceneLacksIsNotDrawn)
{
    Scene sc({EN | VIS, EN | VIS});
    // One past the last valid index, and below a negative one: both ends of the range check. All
    // three draws must drop such an instance before the clip test is reached.
    sc.inst[0].gobj = 2;
    sc.inst[1].gobj = -1;
    KaGScnRndr3(&sc.s);
    KaGScnRndr(&sc.s);
    KaGScnRndr2(&sc.s, 1);
    EXPECT_TRUE(g_drawn.empty());
}

TEST_F(Runtime, SplinesAreShownAsSegmentsOnRequest)
{
    Scene sc({});
    float pts[3][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    // Each record gives a point count, the stride in bytes, a name and the points. A spline of n
    // points yields n - 1 segments, so 3, 1 and 2 points give 2 + 0 + 1 = 3 lines.
    kagspline_s sp[3] = {{3, 12, nullptr, (char *)pts}, {1, 12, nullptr, (char *)pts}, {2, 12, nullptr, (char *)pts}};
    sc.s.numsplines = 3;
    sc.s.splines = sp;
    // The stub's hit counter runs on across calls, so only the difference from here on is
    // meaningful.
    uint32_t before = om_test_stub_hits("KaRndrLine3d");
    KaGScnRndr3(&sc.s);
    EXPECT_EQ(om_test_stub_hits("KaRndrLine3d"), before);
    gscn_showsplines = 1;
    KaGScnRndr(&sc.s);
    EXPECT_EQ(om_test_stub_hits("KaRndrLine3d"), before + 3) << "two segments and one; a lone point none";
}

TEST_F(Runtime, TranslatingASceneMovesEveryInstance)
{
    // Instance 0 has no flags at all and is still moved, from 10 to 11: moving a scene does not
    // look at what is enabled or visible.
    Scene sc({0, EN});
    kavec_s d = {1, 2, 3};
    KaGScnTranslate(&sc.s, &d);
    EXPECT_EQ(sc.inst[0].mtx.m[12], 11.0f);
    EXPECT_EQ(sc.inst[1].mtx.m[13], 2.0f);
    EXPECT_EQ(sc.inst[1].mtx.m[14], 3.0f);
}

// ---------------------------------------------------------------- specials

TEST_F(Runtime, ExtensionSpecialsTakeTheNextFreeEntry)
{
    Scene sc({EN});
    kaspecial_s src = {at_x(5), &sc.inst[0], (char *)"lift", 0x30, 0x1234};
    kahspecial_s from = {&sc.s, &src}, out = {nullptr, nullptr};
    kaspecial_s pool[3];
    // A nonzero fill, so that the zero flags checked below can only come from KaGScnAddExt.
    memset(pool, 0xAB, sizeof pool);
    KaGScnAddExt(&sc.s, 3, pool);
    EXPECT_EQ(sc.s.numexspecials, 3);
    EXPECT_EQ(pool[2].flags, 0u) << "zeroed";
    // The search starts after nextexspecial, which is 0, and wraps round: 1 and 2 are taken, so it
    // ends at 0. An entry counts as taken while OWNMTX is set.
    pool[1].flags = pool[2].flags = KASPECIAL_OWNMTX;
    ASSERT_EQ(KaExtSpecialDuplicate(&out, &from), 1);
    EXPECT_EQ(out.special, &pool[0]) << "after trying 1 and 2";
    EXPECT_EQ(sc.s.nextexspecial, 0);
    EXPECT_EQ(out.scene, &sc.s);
    EXPECT_EQ(pool[0].mtx.m[12], 5.0f);
    EXPECT_EQ(pool[0].instance, &sc.inst[0]);
    EXPECT_STREQ(pool[0].name, "lift");
    // The copy keeps the source's flag bits and gains the two that make it an entry in use and
    // shown.
    EXPECT_EQ(pool[0].flags, 0x30u | KASPECIAL_OWNMTX | KASPECIAL_VISIBLE);
    EXPECT_EQ(pool[0].word76, 0x1234);

    kahspecial_s none = {nullptr, nullptr};
    EXPECT_EQ(KaExtSpecialDuplicate(&none, &from), 0) << "all in use";
    EXPECT_EQ(none.special, nullptr);
    kahspecial_s second = {&sc.s, &pool[1]};
    // Deleting frees the entry for the next duplicate, which is why the same request that just
    // failed now gets entry 1.
    KaExtSpecialDelete(&second);
    ASSERT_EQ(KaExtSpecialDuplicate(&none, &from), 1);
    EXPECT_EQ(none.special, &pool[1]);
}

// The matrices of one special with its own placement (or its instance's),
// and the instance's, after one operation.
struct attr_s {
    Scene sc{{EN | VIS}};
    kaspecial_s sp{};
    kahspecial_s h{&sc.s, &sp};
    // The special is scaled by 2 and lies at (5, 6, 7), while the instance is turned about Y and
    // lies at x = 10. They differ in rotation, scale and translation, so an operation that reads
    // or writes the wrong matrix shows up. The special's matrix is filled even when own is false,
    // because operations 1, 5 and 10 copy from it.
    attr_s(bool own)
    {
        KaMtxSetIdentity(&sp.mtx);
        sp.mtx.m[0] = sp.mtx.m[5] = sp.mtx.m[10] = 2.0f;
        sp.mtx.m[12] = 5.0f, sp.mtx.m[13] = 6.0f, sp.mtx.m[14] = 7.0f;
        KaMtxSetRotationY(&sc.inst[0].mtx, 0x2000);
        sc.inst[0].mtx.m[12] = 10.0f;
        sp.instance = &sc.inst[0];
        sp.flags = own ? KASPECIAL_OWNMTX : 0;
    }
    // An attribute operation writes to the special's matrix if OWNMTX is set and to the instance's
    // otherwise. The reference is to the live matrix, so copy it before an operation if the old
    // value is needed.
    kamtx_s &target() { return sp.flags & KASPECIAL_OWNMTX ? sp.mtx : sc.inst[0].mtx; }
};

// Compared element by element with a small absolute tolerance, since the products are rounded.
void expect_mtx(const kamtx_s &got, const kamtx_s &want)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << "element " << i;
}

TEST_F(Runtime, SetAttrOperationsChangeThePlacement)
{
    kamtx_s scale2;
    kavec_s two = {2, 2, 2};
    KaMtxSetScale(&scale2, &two);
    kavec_s v = {1, 2, 3};
    typedef void (*angle_fn)(kamtx_s *, int);
    // The expected result is worked out with the matrix functions directly and compared with what
    // the operation leaves. The lambdas capture nothing, as a plain function pointer requires, so
    // the matrix and vector they need come in as parameters.
    struct row_s {
        const char *what;
        int op;
        // the expected target from the target before, the special's own
        // matrix and the instance's
        void (*want)(kamtx_s *t, const kamtx_s &own, const kamtx_s &inst, const kamtx_s &scale2, const kavec_s &v);
    };
    const row_s rows[] = {
        {"own matrix", 1, [](kamtx_s *t, const kamtx_s &own, const kamtx_s &, const kamtx_s &, const kavec_s &) { *t = own; }},
        {"a matrix", 2, [](kamtx_s *t, const kamtx_s &, const kamtx_s &, const kamtx_s &s, const kavec_s &) { *t = s; }},
        {"matrix x instance", 3,
         [](kamtx_s *t, const kamtx_s &, const kamtx_s &i, const kamtx_s &s, const kavec_s &) { KaMtxMul(t, &s, &i); }},
        {"instance x matrix", 4,
         [](kamtx_s *t, const kamtx_s &, const kamtx_s &i, const kamtx_s &s, const kavec_s &) { KaMtxMul(t, &i, &s); }},
        {"own translation", 5,
         [](kamtx_s *t, const kamtx_s &own, const kamtx_s &, const kamtx_s &, const kavec_s &) {
             t->m[12] = own.m[12], t->m[13] = own.m[13], t->m[14] = own.m[14];
         }},
        {"a translation", 6,
         [](kamtx_s *t, const kamtx_s &, const kamtx_s &, const kamtx_s &, const kavec_s &v) {
             t->m[12] = v.x, t->m[13] = v.y, t->m[14] = v.z;
         }},
        {"translate", 7,
         [](kamtx_s *t, const kamtx_s &, const kamtx_s &, const kamtx_s &, const kavec_s &v) {
             t->m[12] += v.x, t->m[13] += v.y, t->m[14] += v.z;
         }},
        {"local translation from zero", 8,
         [](kamtx_s *t, const kamtx_s &, const kamtx_s &, const kamtx_s &, const kavec_s &v) {
             t->m[12] = t->m[13] = t->m[14] = 0;
             KaMtxPreTranslate(t, &v);
         }},
        {"pre-translate", 9,
         [](kamtx_s *t, const kamtx_s &, const kamtx_s &, const kamtx_s &, const kavec_s &v) { KaMtxPreTranslate(t, &v); }},
        {"own rotation", 10,
         [](kamtx_s *t, const kamtx_s &own, const kamtx_s &, const kamtx_s &, const kavec_s &) {
             // Only the upper 3 x 3 part is copied: row 1, column 2 is element 6. Elements 3, 7
             // and 11 and the translation row keep the target's values.
             for (int r = 0; r < 3; r++)
                 for (int c = 0; c < 3; c++)
                     t->m[4 * r + c] = own.m[4 * r + c];
         }},
        {"set scale", 20,
         [](kamtx_s *t, const kamtx_s &, const kamtx_s &, const kamtx_s &, const kavec_s &v) { KaMtxSetScale(t, &v); }},
        {"scale", 21,
         [](kamtx_s *t, const kamtx_s &, const kamtx_s &, const kamtx_s &, const kavec_s &v) { KaMtxScale(t, &v); }},
    };
    for (bool own : {true, false}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(std::string(r.what) + (own ? ", own matrix" : ", the instance's"));
            attr_s a(own);
            kamtx_s want = a.target();
            // Both matrices are saved before the operation: the expected value is computed from
            // them, and the one that is not the target must still equal its saved copy afterwards.
            kamtx_s own_before = a.sp.mtx, inst_before = a.sc.inst[0].mtx;
            r.want(&want, own_before, inst_before, scale2, v);
            // The argument list is variadic, so the compiler checks nothing. Operations 2 to 4
            // take a matrix, 1, 5 and 10 take no argument, and the others here take a vector. A
            // missing or extra argument would make the end marker be read as a pointer or an
            // operation.
            if (r.op == 2 || r.op == 3 || r.op == 4)
                KaSpecialSetAttr(&a.h, r.op, &scale2, KASPECIAL_ATTR_END);
            else if (r.op == 1 || r.op == 5 || r.op == 10)
                KaSpecialSetAttr(&a.h, r.op, KASPECIAL_ATTR_END);
            else
                KaSpecialSetAttr(&a.h, r.op, &v, KASPECIAL_ATTR_END);
            expect_mtx(a.target(), want);
            expect_mtx(own ? a.sc.inst[0].mtx : a.sp.mtx, own ? inst_before : own_before); // the other stays
        }
    }
    // The nine rotations, each with its own axis and order.
    const angle_fn rotations[] = {KaMtxSetRotationX, KaMtxSetRotationY, KaMtxSetRotationZ,
                                  KaMtxRotateX,      KaMtxRotateY,      KaMtxRotateZ,
                                  KaMtxPreRotateX,   KaMtxPreRotateY,   KaMtxPreRotateZ};
    // Operation 11 + k belongs to rotations[k]: 11 to 13 replace the matrix, 14 to 16 rotate it
    // and 17 to 19 rotate it beforehand, each in the order X, Y, Z. The angle is passed as a plain
    // int, not through a pointer.
    for (int k = 0; k < 9; k++) {
        SCOPED_TRACE(11 + k);
        attr_s a(true);
        kamtx_s want = a.sp.mtx;
        rotations[k](&want, 0x1234);
        KaSpecialSetAttr(&a.h, 11 + k, 0x1234, KASPECIAL_ATTR_END);
        expect_mtx(a.sp.mtx, want);
    }
}

TEST_F(Runtime, SetAttrVisibilityListsAndTheirEnd)
{
    attr_s own(true), inst(false);
    // Only bit 0 of the value counts, so 3 shows the special just as 1 would.
    KaSpecialSetAttr(&own.h, KASPECIAL_ATTR_VISIBLE, 3, KASPECIAL_ATTR_END);
    EXPECT_EQ(own.sp.flags, (uint32_t)(KASPECIAL_OWNMTX | KASPECIAL_VISIBLE));
    EXPECT_EQ(own.sc.inst[0].flags.bits, EN | VIS) << "the instance stays";
    KaSpecialSetAttr(&own.h, KASPECIAL_ATTR_VISIBLE, 0, KASPECIAL_ATTR_END);
    EXPECT_EQ(own.sp.flags, (uint32_t)KASPECIAL_OWNMTX);
    // Without a matrix of its own the special passes the switch on to its instance, and there it
    // is the ENABLED bit that goes; VISIBLE stays set.
    KaSpecialSetAttr(&inst.h, KASPECIAL_ATTR_VISIBLE, 2, KASPECIAL_ATTR_END);
    EXPECT_EQ(inst.sc.inst[0].flags.bits, VIS) << "2 & 1 hides the instance";
    EXPECT_EQ(inst.sp.flags, 0u);

    // Several operations in one list; the first outside them ends it.
    kavec_s p = {1, 2, 3}, q = {9, 9, 9};
    // Position (1, 2, 3) plus the same again gives (2, 4, 6). Operation 22 then ends the list
    // without an end marker, so the position of 9s after it is never applied.
    KaSpecialSetAttr(&own.h, KASPECIAL_ATTR_POS, &p, KASPECIAL_ATTR_TRANSLATE, &p, 22, KASPECIAL_ATTR_POS, &q);
    EXPECT_EQ(own.sp.mtx.m[12], 2.0f);
    EXPECT_EQ(own.sp.mtx.m[14], 6.0f);
    kavec_s got;
    KaSpecialGetPos(&own.h, &got);
    EXPECT_EQ(got.y, 4.0f);
    KaSpecialGetPos(&inst.h, &got);
    EXPECT_EQ(got.x, 10.0f) << "a special without its own matrix is where its instance is";
    kamtx_s m;
    KaSpecialGetMtx(&inst.h, &m);
    expect_mtx(m, inst.sc.inst[0].mtx);

    g_drawn.clear();
    kamtx_s at = at_x(33);
    // The instance was disabled above and is drawn all the same, at the matrix given: this call
    // looks neither at the flags nor at the placement.
    KaSpecialDrawAt(&inst.h, &at);
    EXPECT_EQ(g_drawn, (std::vector<float>{33}));
}

// ---------------------------------------------------------------- finds

TEST_F(Runtime, FindsByNameIgnoreCase)
{
    Scene sc({EN, EN});
    // Five names packed into one array with their terminators, reached by offset: door_01 at 0,
    // lift at 8, path_a at 13, stencil_1 at 20 and path_b at 30. Changing a name's length shifts
    // every offset after it.
    char names[] = "door_01\0lift\0path_a\0stencil_1\0path_b";
    // The specials stand in the opposite order to the names, so finding door_01 has to get past a
    // first entry that does not match.
    kaspecial_s sp[2] = {{at_x(1), &sc.inst[0], names + 8, 0, 0}, {at_x(2), &sc.inst[1], names, 0, 0}};
    sc.s.numspecials = 2;
    sc.s.specials = sp;
    kahspecial_s h = {nullptr, nullptr};
    ASSERT_EQ(KaSpecialFind(&sc.s, &h, "Door_01"), 1);
    EXPECT_EQ(h.special, &sp[1]);
    EXPECT_EQ(h.scene, &sc.s);
    EXPECT_EQ(KaSpecialFind(&sc.s, &h, "door"), 0) << "the whole name";
    EXPECT_EQ(h.special, &sp[1]) << "a miss leaves the handle";
    Scene empty({});
    EXPECT_EQ(KaSpecialFind(&empty.s, &h, "lift"), 0);
    EXPECT_EQ(KaSpecialFind(nullptr, &h, "lift"), 0);

    float pts[3] = {0, 0, 0};
    kagspline_s spl[3] = {{1, 12, names + 13, (char *)pts}, {1, 12, names + 20, (char *)pts},
                          {1, 12, names + 30, (char *)pts}};
    sc.s.numsplines = 3;
    sc.s.splines = spl;
    EXPECT_EQ(KaSplineFind(&sc.s, "PATH_B"), &spl[2]);
    EXPECT_EQ(KaSplineFind(&sc.s, "path"), nullptr);
    EXPECT_EQ(KaSplineFind(nullptr, "path_a"), nullptr);
    kagspline_s *found[3] = {};
    // This search accepts a part of the name and fills the array in the scene's order, returning
    // how many it found; stencil_1 between the two paths is passed over.
    EXPECT_EQ(KaSplineFindAllSub(&sc.s, "PATH", found, 3), 2);
    EXPECT_EQ(found[0], &spl[0]);
    EXPECT_EQ(found[1], &spl[2]);
    // The letter is inside both path_a and path_b, not at their start, so two splines would match
    // and the limit of one decides.
    EXPECT_EQ(KaSplineFindAllSub(&sc.s, "a", found, 1), 1) << "at most the maximum";
    EXPECT_EQ(found[0], &spl[0]);
    EXPECT_EQ(KaSplineFindAllSub(&sc.s, "Stencil", found, 3), 1);
    EXPECT_EQ(found[0], &spl[1]);
}

TEST_F(Runtime, RandomSplinePointsLieOnASegment)
{
    // Points 16 bytes apart: the stride, not the 12 bytes of a position.
    float pts[3][4] = {{0, 0, 0, -1}, {4, 0, 0, -1}, {4, 8, 0, -1}};
    kagspline_s two = {2, 16, nullptr, (char *)pts};
    // The point is random, so the range is tried repeatedly. Only the first two points belong to
    // this spline; y must stay 0 because the third, at y = 8, is outside its count.
    for (int i = 0; i < 20; i++) {
        // Starting values outside the spline make it visible when nothing was written, which is
        // just what the empty spline below must do.
        kavec_s p = {-5, -5, -5};
        KaSplineGetRandomPoint(&two, &p);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 4.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
    // A single point has no segment to lie on, so that point itself is the answer.
    kagspline_s one = {1, 16, nullptr, (char *)pts[2]};
    kavec_s p = {-5, -5, -5};
    KaSplineGetRandomPoint(&one, &p);
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.y, 8.0f);
    kagspline_s none = {0, 12, nullptr, nullptr};
    p = {-5, -5, -5};
    KaSplineGetRandomPoint(&none, &p);
    EXPECT_EQ(p.x, -5.0f) << "no point to give";
}

// ---------------------------------------------------------------- cross-fades

TEST_F(Runtime, CrossFadesVisitTheObjectsFromTheOneAfterTheLastStep)
{
    Scene sc({0, 0, 0, 0});
    // Setting a new value starts a round: stop holds the object the round ends at, next the one
    // visited first. Here that is 0 and 1 of four objects.
    KaGSceneSetCrossFade(&sc.s, 5, 2);
    EXPECT_EQ(sc.s.crossfade, 5);
    EXPECT_EQ(sc.s.crossfadestop, 0);
    EXPECT_EQ(sc.s.crossfadenext, 1);
    KaGSceneSetCrossFade(&sc.s, 5, 3);
    EXPECT_EQ(sc.s.crossfadestep, 2) << "the value already set changes nothing";
    EXPECT_EQ(sc.s.crossfadenext, 1);
    // Objects 1 and 2 are visited and next moves to 3, which is returned. The following pass
    // visits 3, wraps to 0 and meets the stop, so it returns 0 however much of its step is left;
    // further passes do nothing.
    EXPECT_EQ(KaGSceneProcessCrossFade(&sc.s), 3) << "two objects a pass";
    EXPECT_EQ(KaGSceneProcessCrossFade(&sc.s), 0) << "object 3, then the stop";
    EXPECT_EQ(KaGSceneProcessCrossFade(&sc.s), 0);
    EXPECT_EQ(verts_this_frame, 0);

    // A different value is needed to start again, as the same one would be ignored.
    KaGSceneSetCrossFade(&sc.s, 6, 0);
    EXPECT_EQ(KaGSceneProcessCrossFade(&sc.s), 0) << "step 0: all but the stop in one pass";
    EXPECT_EQ(sc.s.crossfadenext, sc.s.crossfadestop);

    // With no objects there is no index to wrap round to, so the pass has to return at once.
    Scene empty({});
    KaGSceneSetCrossFade(&empty.s, 1, 0);
    EXPECT_EQ(KaGSceneProcessCrossFade(&empty.s), 0) << "no objects to visit";
}

} // namespace
