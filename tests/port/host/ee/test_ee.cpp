// The console's float rules (division, blend, conversion), the IEEE double
// shims and the wrapped host functions, against MPFR.
#include "kamath/kamath.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_host.h"
#include "port/host/om_sd.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <initializer_list>
#include <string>

using om_test::bits;
using om_test::from_bits;
using om_test::on_console_thread;

namespace {

// MPFR reference of the console's rules. Values are held at 24 bits with a
// wide exponent range: the top exponent is an ordinary binade there.
struct Console {
    mpfr_t a, b, r;
    Console()
    {
        mpfr_init2(a, 24);
        mpfr_init2(b, 24);
        mpfr_init2(r, 24);
    }
    ~Console()
    {
        mpfr_clear(a);
        mpfr_clear(b);
        mpfr_clear(r);
    }
    static void read(mpfr_t out, float x)
    {
        uint32_t u = bits(x), e = (u >> 23) & 0xFF, f = u & 0x7FFFFF;
        if (e == 0)
            mpfr_set_zero(out, (u >> 31) ? -1 : 1);
        else {
            mpfr_set_ui(out, (1u << 23) | f, MPFR_RNDN);
            mpfr_mul_2si(out, out, (long)e - 150, MPFR_RNDN);
            if (u >> 31)
                mpfr_neg(out, out, MPFR_RNDN);
        }
    }
    // |r| above 2^129 - 2^105 to that maximum, below 2^-126 to zero.
    static void clamp(mpfr_t v)
    {
        if (mpfr_zero_p(v))
            return;
        if (mpfr_get_exp(v) < -125) {
            mpfr_set_zero(v, mpfr_signbit(v) ? -1 : 1);
            return;
        }
        if (mpfr_cmp_d(v, OM_EE_MAX) > 0)
            mpfr_set_d(v, OM_EE_MAX, MPFR_RNDN);
        else if (mpfr_cmp_d(v, -OM_EE_MAX) < 0)
            mpfr_set_d(v, -OM_EE_MAX, MPFR_RNDN);
    }
    static float hand_back(mpfr_t v)
    {
        if (mpfr_cmp_d(v, FLT_MAX) > 0)
            return FLT_MAX;
        if (mpfr_cmp_d(v, -FLT_MAX) < 0)
            return -FLT_MAX;
        if (mpfr_zero_p(v))
            return mpfr_signbit(v) ? -0.0f : 0.0f;
        return mpfr_get_flt(v, MPFR_RNDN);
    }
    // out = x / y by the console's rules, unclamped for the hand-back.
    static void quotient(mpfr_t out, mpfr_t x, mpfr_t y, float fx, float fy)
    {
        if (mpfr_zero_p(y)) {
            bool neg = (bits(fx) >> 31) != (bits(fy) >> 31);
            mpfr_set_d(out, neg ? -OM_EE_MAX : OM_EE_MAX, MPFR_RNDN);
            return;
        }
        mpfr_div(out, x, y, MPFR_RNDZ);
        clamp(out);
    }
    float fdiv(float x, float y)
    {
        read(a, x);
        read(b, y);
        quotient(r, a, b, x, y);
        return hand_back(r);
    }
    float lerp(float fa, float fb, float fc, float fd)
    {
        mpfr_t c, d, q;
        mpfr_inits2(24, c, d, q, (mpfr_ptr)0);
        read(a, fa);
        read(b, fb);
        read(c, fc);
        read(d, fd);
        quotient(q, b, c, fb, fc);
        mpfr_sub(d, d, a, MPFR_RNDZ);
        clamp(d);
        mpfr_mul(q, q, d, MPFR_RNDZ);
        clamp(q);
        mpfr_add(r, a, q, MPFR_RNDZ);
        clamp(r);
        mpfr_clears(c, d, q, (mpfr_ptr)0);
        return hand_back(r);
    }
};

struct DivRow {
    uint32_t a, b, want;
};

} // namespace

TEST(ConsoleFloat, Examples)
{
    const DivRow div[] = {
        {0x3F800000, 0x40400000, 0x3EAAAAAA}, // 1 / 3, truncated
        {0x40000000, 0x40400000, 0x3F2AAAAA}, // 2 / 3
        {0x3F800000, 0x00000000, 0x7F7FFFFF}, // 1 / 0 = FLT_MAX
        {0xBF800000, 0x00000000, 0xFF7FFFFF}, // -1 / 0
        {0x00000000, 0x00000000, 0x7F7FFFFF}, // 0 / 0
        {0x80000000, 0x00000000, 0xFF7FFFFF}, // -0 / 0
        {0x3F800000, 0x80000000, 0xFF7FFFFF}, // 1 / -0
        {0x3F800000, 0x00000001, 0x7F7FFFFF}, // a denormal divisor is zero
        {0x7FFFFFFF, 0x3F000000, 0x7F7FFFFF}, // above the console maximum
        {0x0DA24260, 0x501502F9, 0x00000000}, // 1e-30 / 1e10 below 2^-126
    };
    on_console_thread([&] {
        for (const DivRow &r : div)
            EXPECT_EQ(bits(om_ee_fdiv(from_bits(r.a), from_bits(r.b))), r.want) << std::hex << r.a << " / " << r.b;
        EXPECT_EQ(bits(om_ee_lerp(0.0f, 1.0f, 3.0f, 1.0f)), 0x3EAAAAAAu);
        EXPECT_EQ(bits(om_ee_lerp(1.0f, 1.0f, 3.0f, 2.0f)), 0x3FAAAAAAu);
        struct {
            uint32_t x;
            int32_t want;
        } s32[] = {
            {bits(3e9f), 2147483647},   {bits(-3e9f), INT32_MIN}, {bits(-2.9f), -2},
            {0x00000001, 0},            {0x7FC00000, 2147483647}, {bits(2147483520.0f), 2147483520},
            {bits(-2147483648.0f), INT32_MIN},
            {0x4F000000, 2147483647},   // exactly 2^31 saturates, it does not wrap
            {0x4EFFFFFF, 2147483520},   // the float just below 2^31
            {0xCEFFFFFF, -2147483520},  // the float just above -2^31
            {0xCF000001, INT32_MIN},    // the float just below -2^31
        };
        for (const auto &r : s32)
            EXPECT_EQ(om_ee_s32(from_bits(r.x)), r.want) << std::hex << r.x;
        EXPECT_EQ(KaFsqrt(-4.0f), 2.0f);
        EXPECT_EQ(bits(KaFsqrt(-0.0f)), 0u);
    });
}

// Every pair (division) and every quadruple of a smaller set (blend) of the
// patterns where the console's unit changes its rule: signed zeros, a
// denormal read as zero, both ends of the smallest normal binade, both
// sides of 1 and 2, the top of the 24-bit integers, FLT_MAX, the top
// exponent read as an ordinary binade and the console's largest value; and
// dividends whose quotients fall just below or on a binade edge.
TEST(ConsoleFloat, DivisionAndBlendMatchMpfrAtTheUnitsEdges)
{
    const uint32_t edges[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000, 0x80800000, 0x00800001,
                              0x00FFFFFF, 0x01000000, 0x1F800000, 0x3EAAAAAB, 0x3F7FFFFF, 0x3F800000, 0xBF800000,
                              0x3F800001, 0x3FFFFFFF, 0x40000000, 0x40400000, 0x4B7FFFFF, 0x4B800000, 0x5F800000,
                              0x7F000000, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0x7FFFFFFF, 0xFFFFFFFF};
    const uint32_t blend[] = {0x00000000, 0x80000000, 0x00000001, 0x00800000, 0x00800001, 0x3F7FFFFF,
                              0x3F800000, 0xBF800000, 0x40400000, 0x7F7FFFFF, 0x7F800000, 0xFFFFFFFF};
    Console ref;
    int bad = 0;
    const auto check = [&](const char *what, float got, float want, std::initializer_list<uint32_t> in) {
        if (bits(got) == bits(want) || bad++ >= 10)
            return;
        std::string args;
        char buf[16];
        for (uint32_t x : in) {
            snprintf(buf, sizeof buf, " %08X", x);
            args += buf;
        }
        ADD_FAILURE() << what << args << ": " << std::hex << bits(got) << " != " << bits(want);
    };
    on_console_thread([&] {
        for (uint32_t a : edges)
            for (uint32_t b : edges)
                check("fdiv", om_ee_fdiv(from_bits(a), from_bits(b)), ref.fdiv(from_bits(a), from_bits(b)), {a, b});
        // Quotients at the edges of a binade: b times a 24-bit mantissa just
        // below 2, at 1, and just above, and the smallest normal's quotient.
        for (uint32_t b : {0x3F800001u, 0x3FAAAAABu, 0x40400000u, 0x3F7FFFFFu})
            for (uint32_t q : {0x3FFFFFFFu, 0x3F800000u, 0x3F800001u, 0x00800000u})
                for (int ulp : {-1, 0, 1}) {
                    uint32_t a = bits(from_bits(q) * from_bits(b)) + (uint32_t)ulp;
                    check("fdiv", om_ee_fdiv(from_bits(a), from_bits(b)), ref.fdiv(from_bits(a), from_bits(b)), {a, b});
                }
        for (uint32_t a : blend)
            for (uint32_t b : blend)
                for (uint32_t c : blend)
                    for (uint32_t d : blend) {
                        float fa = from_bits(a), fb = from_bits(b), fc = from_bits(c), fd = from_bits(d);
                        check("lerp", om_ee_lerp(fa, fb, fc, fd), ref.lerp(fa, fb, fc, fd), {a, b, c, d});
                    }
    });
    EXPECT_EQ(bad, 0);
}

TEST(ConsoleFloat, DivisionAndBlendMatchMpfrOverAllPatterns)
{
    Console ref;
    om_test::Sweep sweep(0x6F6D5F6565ull);
    int fdiv_bad = 0, lerp_bad = 0;
    // The same answers on the game thread, whose float mode the division
    // uses as it is, and on a thread in the host's own mode.
    const auto sweep_all = [&] {
        for (int i = 0; i < 200000; i++) {
            // Any pattern, with a bias to the ends of the exponent range.
            uint32_t p[4];
            for (uint32_t &x : p) {
                x = sweep.next();
                uint32_t pick = sweep.next() % 8;
                if (pick == 0)
                    x |= 0x7F800000;
                else if (pick == 1)
                    x &= 0x807FFFFF;
                else if (pick == 2)
                    x = (x & 0x80FFFFFF) | 0x3F000000;
            }
            float a = from_bits(p[0]), b = from_bits(p[1]), c = from_bits(p[2]), d = from_bits(p[3]);
            float got = om_ee_fdiv(a, b), want = ref.fdiv(a, b);
            if (bits(got) != bits(want) && fdiv_bad++ < 5)
                ADD_FAILURE() << std::hex << "fdiv " << p[0] << " " << p[1] << ": " << bits(got) << " != " << bits(want);
            got = om_ee_lerp(a, b, c, d);
            want = ref.lerp(a, b, c, d);
            if (bits(got) != bits(want) && lerp_bad++ < 5)
                ADD_FAILURE() << std::hex << "lerp " << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << ": "
                              << bits(got) << " != " << bits(want);
        }
    };
    on_console_thread(sweep_all);
    std::thread(sweep_all).join();
    EXPECT_EQ(fdiv_bad, 0);
    EXPECT_EQ(lerp_bad, 0);
}

TEST(ConsoleFloat, SquareRootRoundsTowardZeroOnTheGameThread)
{
    om_test::Rz rz;
    om_test::Sweep sweep(7);
    on_console_thread([&] {
        for (int i = 0; i < 100000; i++) {
            float x = sweep.value(-120, 120);
            ASSERT_EQ(bits(KaFsqrt(x)), bits(rz.sqrt(x))) << x;
        }
    });
}

// The square root at the edges of its binades (the root of an even and an
// odd exponent's ends), the smallest normal and FLT_MAX, of both signs (the
// root of |x|), and a denormal, which the unit reads as zero.
TEST(ConsoleFloat, SquareRootAtTheBinadeEdges)
{
    om_test::Rz rz;
    const uint32_t rows[] = {0x00800000, 0x00800001, 0x00FFFFFF, 0x01000000, 0x01000001, 0x3E800000, 0x3F7FFFFF,
                             0x3F800000, 0x3F800001, 0x3FFFFFFF, 0x40000000, 0x407FFFFF, 0x40800000, 0x7F7FFFFE,
                             0x7F7FFFFF};
    on_console_thread([&] {
        for (uint32_t r : rows)
            for (uint32_t sign : {0u, 0x80000000u}) {
                float x = from_bits(r | sign);
                EXPECT_EQ(bits(KaFsqrt(x)), bits(rz.sqrt(x))) << std::hex << (r | sign);
            }
        EXPECT_EQ(bits(KaFsqrt(from_bits(0x00000001))), 0u) << "a denormal is zero";
        EXPECT_EQ(bits(KaFsqrt(from_bits(0x807FFFFF))), 0u);
    });
}

TEST(DoubleShims, RoundToNearestWithDenormalsOnTheGameThread)
{
    on_console_thread([&] {
        // A flag raised before the call must still be there after it.
        _mm_setcsr(_mm_getcsr() | 0x01);
        unsigned before = _mm_getcsr();
        EXPECT_EQ(om_sd_add(1.0, 3 * 0x1p-54), 1.0 + 0x1p-52);
        EXPECT_EQ(om_sd_sub(1.0, -3 * 0x1p-54), 1.0 + 0x1p-52);
        EXPECT_EQ(om_sd_mul(0x1p-1000, 0x1p-60), 0x1p-1060);
        EXPECT_EQ(om_sd_div(1.0, 3.0), 0x1.5555555555555p-2);
        EXPECT_EQ(om_sd_fma(0x1p-30 + 1, 0x1p-30 + 1, -1.0), 0x1p-29 + 0x1p-60);
        EXPECT_EQ(bits(om_sd_to_f32(1e-40)), 0x000116C2u);
        EXPECT_EQ(bits(om_sd_to_f32(0x1.5555555555555p-2)), 0x3EAAAAABu);
        EXPECT_EQ(om_sd_s64_to_f32(16777217), 16777216.0f);
        EXPECT_EQ(om_sd_s64_to_f32(16777219), 16777220.0f);
        EXPECT_EQ(om_sd_u64_to_f32(~0ull), 0x1p64f);
        EXPECT_EQ(om_sd_u64_to_f32((1ull << 63) + (1ull << 39) + 1), 0x1p63f + 0x1p40f);
        EXPECT_EQ(om_sd_u64_to_f32((1ull << 63) + (1ull << 39)), 0x1p63f);
        EXPECT_EQ(_mm_getcsr(), before);
        _mm_setcsr(before & ~0x3Fu);
    });
}

TEST(DoubleShims, IntegerConversionsMatchMpfrRoundToNearest)
{
    mpfr_t x;
    mpfr_init2(x, 24);
    om_test::Sweep sweep(99);
    on_console_thread([&] {
        for (int i = 0; i < 100000; i++) {
            uint64_t u = ((uint64_t)sweep.next() << 32 | sweep.next()) >> (sweep.next() % 64);
            mpfr_set_uj(x, u, MPFR_RNDN);
            ASSERT_EQ(om_sd_u64_to_f32(u), mpfr_get_flt(x, MPFR_RNDN)) << u;
            int64_t s = (int64_t)u * ((sweep.next() & 1) ? -1 : 1);
            mpfr_set_sj(x, s, MPFR_RNDN);
            ASSERT_EQ(om_sd_s64_to_f32(s), mpfr_get_flt(x, MPFR_RNDN)) << s;
        }
    });
    mpfr_clear(x);
}

TEST(HostWrappers, GiveTheHostAnswersInIeeeMode)
{
    const float xs[] = {0.1f, 1.0f, 2.5f, -3.75f, 100.0f, 1e-3f};
    float want[6][6];
    double text[2];
    for (int i = 0; i < 6; i++) {
        float x = xs[i];
        want[i][0] = sinf(x);
        want[i][1] = cosf(x);
        want[i][2] = tanf(x);
        want[i][3] = atan2f(x, 0.3f);
        want[i][4] = powf(1.1f, x);
        want[i][5] = fmodf(x, 0.7f);
    }
    text[0] = atof("0.1");
    text[1] = strtod("2.2250738585072011e-308", nullptr);
    on_console_thread([&] {
        unsigned before = _mm_getcsr();
        for (int i = 0; i < 6; i++) {
            float x = xs[i];
            float got[6] = {om_host_sinf(x), om_host_cosf(x), om_host_tanf(x), om_host_atan2f(x, 0.3f),
                            om_host_powf(1.1f, x), om_host_fmodf(x, 0.7f)};
            for (int k = 0; k < 6; k++)
                EXPECT_EQ(bits(got[k]), bits(want[i][k])) << i << " " << k;
        }
        EXPECT_EQ(om_host_atof("0.1"), text[0]);
        char *end = nullptr;
        const char *s = "2.2250738585072011e-308x";
        EXPECT_EQ(om_host_strtod(s, &end), text[1]); // a denormal kept
        EXPECT_EQ(end, s + 23);
        EXPECT_EQ(_mm_getcsr(), before);
    });
}
