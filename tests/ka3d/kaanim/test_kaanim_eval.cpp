// Curve evaluation: the key interval found from the chunk's mask, step and
// Hermite values of both formats, and every Hermite step against an MPFR
// model of the console's single precision (24 bits toward zero, the top
// exponent read as a number, results clamped to the console's range).
#include "ka3d/kaanim.h"

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <mpfr.h>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "tests/kacore/fatal_catch.h"
#include "tests/support/om_console_float.h"

using om_test::bits;
using om_test::from_bits;

namespace {

// --- the console model -------------------------------------------------------

struct EeModel {
    mpfr_t t0, t1, iv, T, p0, p1, g0, g1, dt, s, u, m0, m1, d, a, c, e, r, max;
    std::vector<mpfr_ptr> all;
    EeModel()
    {
        all = {t0, t1, iv, T, p0, p1, g0, g1, dt, s, u, m0, m1, d, a, c, e, r, max};
        for (mpfr_ptr x : all)
            mpfr_init2(x, 24);
        mpfr_set_ui_2exp(max, (1u << 24) - 1, 105, MPFR_RNDN);
    }
    ~EeModel()
    {
        for (mpfr_ptr x : all)
            mpfr_clear(x);
    }
    static void read(mpfr_ptr out, float f)
    {
        uint32_t u = bits(f), e = (u >> 23) & 0xFF;
        if (e == 0)
            mpfr_set_zero(out, 1);
        else
            mpfr_set_ui_2exp(out, (u & 0x7FFFFF) | 0x800000, (long)e - 150, MPFR_RNDN);
        if (u >> 31)
            mpfr_neg(out, out, MPFR_RNDN);
    }
    void clamp(mpfr_ptr x)
    {
        if (mpfr_zero_p(x))
            return;
        int neg = mpfr_signbit(x);
        if (mpfr_cmpabs(x, max) > 0)
            mpfr_set(x, max, MPFR_RNDN);
        else if (mpfr_get_exp(x) < -125)
            mpfr_set_zero(x, 1);
        else
            return;
        mpfr_setsign(x, x, neg, MPFR_RNDN);
    }
    void add(mpfr_ptr o, mpfr_srcptr x, mpfr_srcptr y)
    {
        mpfr_add(o, x, y, MPFR_RNDZ);
        clamp(o);
    }
    void sub(mpfr_ptr o, mpfr_srcptr x, mpfr_srcptr y)
    {
        mpfr_sub(o, x, y, MPFR_RNDZ);
        clamp(o);
    }
    void mul(mpfr_ptr o, mpfr_srcptr x, mpfr_srcptr y)
    {
        mpfr_mul(o, x, y, MPFR_RNDZ);
        clamp(o);
    }
    float hermite(float k0t, float k1t, float k0iv, float tnow, float vp0, float vp1, float vg0, float vg1)
    {
        read(t0, k0t);
        read(t1, k1t);
        read(iv, k0iv);
        read(T, tnow);
        read(p0, vp0);
        read(p1, vp1);
        read(g0, vg0);
        read(g1, vg1);
        sub(dt, t1, t0);
        sub(s, T, t0);
        mul(u, s, iv);
        mul(m0, g0, dt);
        mul(m1, g1, dt);
        sub(d, p0, p1);
        add(a, d, d);
        add(a, a, m0);
        add(a, a, m1);
        mul(a, u, a);
        mpfr_mul_si(c, d, -3, MPFR_RNDZ);
        clamp(c);
        add(a, a, c);
        add(e, m0, m0);
        sub(a, a, e);
        sub(a, a, m1);
        mul(a, u, a);
        add(a, a, m0);
        mul(a, u, a);
        add(r, a, p0);
        if (mpfr_cmpabs_ui(r, 0) > 0 && mpfr_get_exp(r) > 128)
            return mpfr_signbit(r) ? -FLT_MAX : FLT_MAX;
        if (mpfr_zero_p(r))
            return mpfr_signbit(r) ? -0.0f : 0.0f;
        return mpfr_get_flt(r, MPFR_RNDZ);
    }
};

// --- fixtures ----------------------------------------------------------------

// The message of the unit's fatal error, "" when fn returned.
template <class F> std::string fatal_of(F fn)
{
    std::string t = fatal_catch::of(fn);
    size_t k = t.find(") : ");
    if (t.rfind("KaError - kaanim(", 0) != 0 || k == std::string::npos)
        return t.empty() ? t : "<" + t + ">";
    return t.substr(k + 4);
}

// A time record for an absolute time in an animation of the given length and
// chunks, through the unit's own time calculation.
kaanimtime_s time_at(float t, float length = 1000.0f, int nchunks = 32)
{
    kaanimdata_s anim = {};
    anim.length = length;
    anim.nchunks = nchunks;
    kaanimtime_s tr = {};
    KaAnimDataCalcTime(&anim, t, &tr);
    return tr;
}

// A mask with keys on the given frames (1 to 32) of a chunk.
uint32_t mask_of(std::initializer_list<int> frames)
{
    uint32_t m = 0;
    for (int f : frames)
        m |= 1u << (f - 1);
    return m;
}

// Old-format keys at the given absolute frames with values and tangents.
struct OldCurve {
    std::vector<kaanimkey_s> keys;
    kaanimcurve_s curve = {};
    OldCurve(std::initializer_list<kaanimkey_s> k, uint32_t mask, uint32_t flags = 0) : keys(k)
    {
        for (size_t i = 0; i + 1 < keys.size(); i++)
            keys[i].inv_dt = 1.0f / (keys[i + 1].time - keys[i].time);
        curve.mask = mask;
        curve.animkeys = keys.data();
        curve.numkeys = (uint32_t)keys.size();
        curve.flags = flags;
    }
};

float model(const kaanimkey_s &k0, const kaanimkey_s &k1, float T)
{
    EeModel m;
    return m.hermite(k0.time, k1.time, k0.inv_dt, T, k0.value, k1.value, k0.tangent, k1.tangent);
}

// --- Hermite arithmetic --------------------------------------------------------

// Random segments over a wide range of magnitudes, on the console thread and
// on a thread in the host's default mode: the same bits as the model either way.
TEST(KaAnimHermite, EveryStepRoundsAsTheConsole)
{
    om_test::Sweep sw(0x5eed);
    struct Case {
        float k0t, k1t, iv, T, p0, p1, g0, g1;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 20000; i++) {
        Case c;
        c.k0t = (float)(1 + sw.next() % 200) + from_bits(0x3F000000u | (sw.next() & 0x7FFFFF)) - 0.5f;
        c.k1t = c.k0t + (float)(1 + sw.next() % 8);
        c.iv = sw.value(-4, 0);
        c.T = c.k0t + sw.value(-6, 2) * ((sw.next() & 1) ? 1.0f : 0.0f);
        int lo = (i % 4 == 0) ? -126 : -30, hi = (i % 4 == 1) ? 127 : 30;
        c.p0 = sw.value(lo, hi);
        c.p1 = sw.value(lo, hi);
        c.g0 = sw.value(lo, hi);
        c.g1 = sw.value(lo, hi);
        if (i % 8 == 2) {
            // Any bit pattern, zero and top exponents included.
            c.p0 = from_bits(sw.next());
            c.p1 = from_bits(sw.next());
            c.g0 = from_bits(sw.next());
            c.g1 = from_bits(sw.next());
        }
        cases.push_back(c);
    }
    // Operands the host does not read as the console: zero exponents (read as
    // zero) and the top exponent (read as 2^128 and more).
    cases.push_back({1, 2, 1, 1.5f, from_bits(0x7F800000), 1, 0, 0});
    cases.push_back({1, 2, 1, 1.5f, from_bits(0xFFC00001), from_bits(0x7FFFFFFF), 3, -2});
    cases.push_back({1, 2, 1, 1.5f, from_bits(0x00000001), from_bits(0x807FFFFF), from_bits(0x7F800000), 1});
    cases.push_back({1, 3, 0.5f, 2.25f, 1e38f, -1e38f, 1e38f, 1e38f});

    auto run = [&](std::vector<float> &out) {
        for (const Case &c : cases) {
            kaanimkey_s k[2] = {{c.k0t, c.iv, c.g0, c.p0}, {c.k1t, 0, c.g1, c.p1}};
            kaanimcurve_s curve = {};
            curve.animkeys = k;
            curve.numkeys = 2;
            curve.mask = 1;
            kaanimtime_s tr = {};
            tr.time = c.T;
            tr.keybits = 1; // one key up to here
            out.push_back(KaAnimCurveCalcVal2(&curve, &tr));
        }
    };
    std::vector<float> console, host;
    om_test::on_console_thread([&] {
        unsigned before = _mm_getcsr();
        run(console);
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x3Fu) << "the caller's float mode is given back";
    });
    std::thread([&] { run(host); }).join();
    ASSERT_EQ(console.size(), cases.size());
    EeModel m;
    int wrong = 0;
    for (size_t i = 0; i < cases.size() && wrong < 5; i++) {
        const Case &c = cases[i];
        float want = m.hermite(c.k0t, c.k1t, c.iv, c.T, c.p0, c.p1, c.g0, c.g1);
        if (bits(console[i]) != bits(want) || bits(host[i]) != bits(want)) {
            ADD_FAILURE() << "case " << i << ": console mode 0x" << std::hex << bits(console[i]) << ", host mode 0x"
                          << bits(host[i]) << ", model 0x" << bits(want);
            wrong++;
        }
    }
}

TEST(KaAnimHermite, TruncatesTowardZeroAndClampsAtTheEnds)
{
    // p0 + u * (...) with u = 0 at the key's own frame: p0 exactly; the
    // last step then is a sum p0 + a that shows the rounding.
    struct Row {
        const char *what;
        float p0, p1, g0, g1, T; // keys at frames 1 and 2
        float want;
    } rows[] = {
        {"at the key's own frame the value is p0", 0.3f, 7.0f, 2.0f, -1.0f, 1.0f, 0.3f},
        {"at the next key's frame the value is p1", 0.5f, 4.0f, 0.0f, 0.0f, 2.0f, 4.0f},
        {"a top-exponent value reads as a number and hands back as FLT_MAX", from_bits(0x7F800000), 0.0f, 0.0f,
         0.0f, 1.0f, FLT_MAX},
        {"with its sign", from_bits(0xFF812345), 0.0f, 0.0f, 0.0f, 1.0f, -FLT_MAX},
        {"a zero-exponent value reads as zero", from_bits(0x00400000), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        // d = 1 - (1 + 2^-23) = -2^-23; u = 1/2: 2d*u^3 - 3d*u^2 gives the mid-point.
        {"midway between 1 and 1 + 2^-23, cut toward zero", 1.0f, from_bits(0x3F800001), 0.0f, 0.0f, 1.5f, 1.0f},
        {"midway between -1 and -1 - 2^-23, cut toward zero", -1.0f, from_bits(0xBF800001), 0.0f, 0.0f, 1.5f,
         -1.0f},
    };
    for (const Row &r : rows) {
        OldCurve c({{1, 0, r.g0, r.p0}, {2, 0, r.g1, r.p1}, {3, 0, 0, 0}}, mask_of({1, 2, 3}));
        kaanimtime_s tr = time_at(r.T);
        EXPECT_EQ(bits(KaAnimCurveCalcVal2(&c.curve, &tr)), bits(r.want)) << r.what;
    }
    // 1 - 2^-30 is not 1 but the largest value below it: p0 = 1 and a tiny
    // negative slope over a short step.
    OldCurve c({{1, 0, -1.0f / 1024, 1.0f}, {2, 0, -1.0f / 1024, 1.0f}}, mask_of({1}));
    kaanimtime_s tr = time_at(1.0f);
    tr.time = 1.0f + 1.0f / (1 << 20); // u = 2^-20, u * m0 = -2^-30
    EXPECT_EQ(bits(KaAnimCurveCalcVal2(&c.curve, &tr)), 0x3F7FFFFFu);
}

// --- old format ------------------------------------------------------------------

TEST(KaAnimOldCurve, TheKeyIntervalComesFromTheMaskBits)
{
    // Keys on frames 1, 5, 12 and 30 of chunk 0, and one on frame 33 after
    // them (chunk 1's first frame).
    OldCurve c({{1, 0, 0.5f, 2.0f}, {5, 0, -1.0f, 6.0f}, {12, 0, 0.25f, -3.0f}, {30, 0, 2.0f, 1.0f},
                {33, 0, 0.0f, 9.0f}},
               mask_of({1, 5, 12, 30}));
    struct Row {
        float t;
        int k0;
    } rows[] = {{1.0f, 0}, {4.99f, 0}, {5.0f, 1}, {8.7f, 1}, {9.2f, 1}, {12.0f, 2}, {16.5f, 2},
                {17.0f, 2}, {29.9f, 2}, {30.0f, 3}, {32.999f, 3}};
    for (const Row &r : rows) {
        kaanimtime_s tr = time_at(r.t);
        EXPECT_EQ(bits(KaAnimCurveCalcVal2(&c.curve, &tr)), bits(model(c.keys[r.k0], c.keys[r.k0 + 1], tr.time)))
            << "t " << r.t;
    }
    // In chunk 1 the mask counts frames of that chunk; key times stay absolute.
    OldCurve d({{33, 0, 1.0f, 0.0f}, {40, 0, 1.0f, 7.0f}, {65, 0, 0.0f, 1.0f}}, mask_of({1, 8}));
    for (float t : {33.0f, 39.5f, 40.0f, 47.25f}) {
        kaanimtime_s tr = time_at(t);
        ASSERT_EQ(tr.chunk, 1);
        int k0 = t < 40.0f ? 0 : 1;
        EXPECT_EQ(bits(KaAnimCurveCalcVal2(&d.curve, &tr)), bits(model(d.keys[k0], d.keys[k0 + 1], tr.time)))
            << "t " << t;
    }
}

TEST(KaAnimOldCurve, AStepCurveHoldsEachKeyUpToTheNextKeysFrame)
{
    OldCurve c({{1, 0, 5, 10.0f}, {4, 0, 5, 20.0f}, {9, 0, 5, 30.0f}, {33, 0, 5, 40.0f}}, mask_of({1, 4, 9}),
               KAANIMCURVE_STEP);
    struct Row {
        float t, want;
    } rows[] = {{1.0f, 10.0f}, {3.99f, 10.0f}, {4.0f, 20.0f}, {8.5f, 20.0f}, {9.0f, 30.0f}, {32.5f, 30.0f}};
    for (const Row &r : rows) {
        kaanimtime_s tr = time_at(r.t);
        EXPECT_EQ(KaAnimCurveCalcVal2(&c.curve, &tr), r.want) << "t " << r.t;
    }
}

// Data without a key on the chunk's first frame, or without a key after the
// last reachable one, must not read outside the curve's keys.
TEST(KaAnimOldCurve, MissingEndKeysHoldTheNearestKey)
{
    OldCurve c({{3, 0, 1, 5.0f}, {6, 0, 1, 8.0f}}, mask_of({3, 6}));
    kaanimtime_s before = time_at(2.0f), after = time_at(7.5f), between = time_at(4.0f);
    EXPECT_EQ(KaAnimCurveCalcVal2(&c.curve, &before), 5.0f) << "before the first key";
    EXPECT_EQ(KaAnimCurveCalcVal2(&c.curve, &after), 8.0f) << "after the last key";
    EXPECT_EQ(bits(KaAnimCurveCalcVal2(&c.curve, &between)), bits(model(c.keys[0], c.keys[1], 4.0f)));
    // A mask claiming more keys than the curve holds.
    OldCurve d({{1, 0, 0, 2.0f}, {2, 0, 0, 3.0f}}, 0xFFFFFFFFu);
    kaanimtime_s late = time_at(20.0f);
    EXPECT_EQ(KaAnimCurveCalcVal2(&d.curve, &late), 3.0f);
    kaanimcurve_s empty = {};
    EXPECT_EQ(KaAnimCurveCalcVal2(&empty, &late), 0.0f);
}

// A time beyond the last chunk has a mask byte index past the mask: the
// whole mask counts, the bytes after it do not.
TEST(KaAnimOldCurve, AByteIndexPastTheMaskCountsTheWholeMask)
{
    OldCurve c({{1, 0, 0, 1.0f}, {20, 0, 0, 2.0f}, {40, 0, 0, 3.0f}}, mask_of({1, 20}));
    kaanimtime_s tr = time_at(60.0f, 100.0f, 1); // chunk 0 of 1, frame 60
    ASSERT_GE(tr.keybyte, 4u);
    EXPECT_EQ(bits(KaAnimCurveCalcVal2(&c.curve, &tr)), bits(model(c.keys[1], c.keys[2], 60.0f)));
}

// --- new format ------------------------------------------------------------------

struct NewCurve {
    std::vector<kaanimmask_u> masks;
    std::vector<uint16_t> ixs;
    std::vector<kaanimkey2_s> keys;
    kaanimcurvedata2_s data = {};
    kaanimcurve2_u slot = {};
    void link()
    {
        data.mask = masks.data();
        data.key_ixs = ixs.data();
        data.keys = keys.data();
        slot.data = &data;
    }
};

kaanimtime_s time2_at(float t, int nchunks)
{
    kaanimdata2_s anim = {};
    anim.length = 1000.0f;
    anim.nchunks = (int16_t)nchunks;
    kaanimtime_s tr = {};
    KaAnimData2CalcTime(&anim, t, &tr);
    return tr;
}

TEST(KaAnimNewCurve, HermiteKeysCountFromTheChunksFirstKey)
{
    // Chunk 0: keys on frames 1 and 10; chunk 1: frames 1 and 16 (33, 48);
    // then the key at 65 that closes the last interval.
    NewCurve n;
    n.masks = {{mask_of({1, 10})}, {mask_of({1, 16})}};
    n.ixs = {0, 2};
    n.keys = {{1, 1.0f / 9, 3.0f, 0.5f}, {10, 1.0f / 23, -2.0f, 0.0f}, {33, 1.0f / 15, 4.0f, 1.0f},
              {48, 1.0f / 17, 1.0f, -1.0f}, {65, 0, 0.0f, 0.0f}};
    n.link();
    struct Row {
        float t;
        int k0;
    } rows[] = {{1.0f, 0}, {9.5f, 0}, {10.0f, 1}, {32.9f, 1}, {33.0f, 2}, {47.0f, 2}, {48.0f, 3}, {64.5f, 3}};
    EeModel m;
    for (const Row &r : rows) {
        kaanimtime_s tr = time2_at(r.t, 2);
        const kaanimkey2_s &a = n.keys[r.k0], &b = n.keys[r.k0 + 1];
        float want = m.hermite(a.time, b.time, a.inv_dt, tr.time, a.value, b.value, a.tangent, b.tangent);
        EXPECT_EQ(bits(KaAnimCurve2CalcVal(&n.slot, &tr, KAANIMKEYTYPE_HERMITE)), bits(want)) << "t " << r.t;
    }
    // Before a chunk's first key with no keys before the chunk: 0.
    NewCurve late;
    late.masks = {{mask_of({5})}};
    late.ixs = {0};
    late.keys = {{5, 1, 1, 9.0f}, {6, 0, 0, 9.0f}};
    late.link();
    kaanimtime_s tr = time2_at(3.0f, 1);
    EXPECT_EQ(bits(KaAnimCurve2CalcVal(&late.slot, &tr, KAANIMKEYTYPE_HERMITE)), bits(0.0f));
}

TEST(KaAnimNewCurve, StepOnOffAndConstantSlots)
{
    // Step keys are 8 bytes each: value, then 4 bytes not read.
    NewCurve s;
    s.masks = {{mask_of({2, 9})}, {0}, {mask_of({4})}};
    s.ixs = {0, 2, 2};
    kaanimstepkey_s steps[3] = {{10.0f, -1}, {20.0f, -1}, {30.0f, -1}};
    s.link();
    s.data.keys = (kaanimkey2_s *)steps;
    struct Row {
        float t, want;
    } rows[] = {{1.0f, 0.0f}, {2.0f, 10.0f}, {8.9f, 10.0f}, {9.0f, 20.0f}, {40.0f, 20.0f}, {67.0f, 20.0f},
                {68.0f, 30.0f}, {90.0f, 30.0f}};
    for (const Row &r : rows) {
        kaanimtime_s tr = time2_at(r.t, 3);
        EXPECT_EQ(KaAnimCurve2CalcVal(&s.slot, &tr, KAANIMKEYTYPE_STEP), r.want) << "t " << r.t;
    }
    // On/off: the chunk's whole mask, whatever the frame.
    for (float t : {1.0f, 5.0f, 32.9f, 33.0f, 50.0f, 65.0f, 80.0f}) {
        kaanimtime_s tr = time2_at(t, 3);
        EXPECT_EQ(KaAnimCurve2CalcVal(&s.slot, &tr, KAANIMKEYTYPE_ONOFF), tr.chunk == 1 ? 0.0f : 1.0f) << "t " << t;
    }
    kaanimcurve2_u constant = {};
    constant.value = -2.5f;
    for (float t : {1.0f, 100.0f}) {
        kaanimtime_s tr = time2_at(t, 3);
        EXPECT_EQ(KaAnimCurve2CalcVal(&constant, &tr, KAANIMKEYTYPE_CONSTANT), -2.5f);
        for (int other : {5, 6, 127, -1, -128})
            EXPECT_EQ(bits(KaAnimCurve2CalcVal(&s.slot, &tr, other)), bits(0.0f)) << "key type " << other;
    }
    kaanimtime_s tr = time2_at(5.0f, 3);
    EXPECT_EQ(fatal_of([&] { KaAnimCurve2CalcVal(&s.slot, &tr, KAANIMKEYTYPE_SMALL); }),
              "KaAnimCurve2CalcVal: not supporting KAANIMKEYTYPE_SMALL yet");
}

} // namespace
