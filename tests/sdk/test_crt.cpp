/*
 * Checks C runtime helpers against fixed answers: the state block that holds errno, in-place
 * lower-casing, signed 64-bit division and float-to-double widening. The widening test makes its
 * inputs from bit patterns with float_of and compares through bits_of, because == finds NaNs
 * unequal and the two zeros equal. It changes the thread's MXCSR for one call and then restores
 * it.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>
#include <xmmintrin.h>

#include <string>
#include <vector>

#include "sdk/om_crt.h"

namespace {

TEST(Crt, ErrnoLivesInTheStateBlock)
{
    EXPECT_EQ(&om_reent, _impure_ptr);
    EXPECT_EQ(&om_reent.errno_value, __errno());
    *__errno() = 34;
    om_reent.rest[100] = 9;
    om_newlib_init();
    EXPECT_EQ(0, *__errno());
    EXPECT_EQ(0, om_reent.rest[100]);
}

TEST(Crt, LowerCasesAsciiOnly)
{
    char text[] = "LEVELS\\Hub.GSC;1 \xC9\xD6";
    EXPECT_EQ(text, om_strlwr(text));
    EXPECT_STREQ("levels\\hub.gsc;1 \xC9\xD6", text);
    char empty[] = "";
    EXPECT_STREQ("", om_strlwr(empty));
}

TEST(Crt, DivisionTruncatesTowardZero)
{
    struct row_s {
        int64_t a, b, q;
    };
    // INT64_MIN / -1 would be 2^63, which does not fit, so the answer wraps to INT64_MIN. -7 / 2
    // gives -3, where rounding down would give -4.
    const std::vector<row_s> rows = {
        {-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {7, 2, 3}, {0, 5, 0}, {1, 3, 0},
        {INT64_MAX, 1, INT64_MAX}, {INT64_MIN, 1, INT64_MIN}, {INT64_MIN, -1, INT64_MIN},
        {(int64_t)1 << 40, 3, 366503875925}, {-((int64_t)1 << 40), 7, -157073089682},
    };
    for (const row_s &r : rows)
        EXPECT_EQ(r.q, om_divdi3(r.a, r.b)) << r.a << " / " << r.b;
}

uint64_t bits_of(double d)
{
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

float float_of(uint32_t b)
{
    float f;
    memcpy(&f, &b, sizeof f);
    return f;
}

TEST(Crt, WidensFloatsExactlyInAnyFloatMode)
{
    const std::vector<uint32_t> patterns = {
        0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x3EAAAAAB, 0x7F7FFFFF, 0x00800000,
        0x00000001, 0x807FFFFF, 0x00400000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001,
    };
    for (uint32_t p : patterns) {
        double want = (double)float_of(p); // in the default float mode
        uint64_t got = fptodp(float_of(p));
        EXPECT_EQ(bits_of(want), got) << std::hex << p;
    }
    // The game thread's mode treats denormal inputs as zero: not this helper.
    unsigned csr = _mm_getcsr();
    // In MXCSR, 0x0040 reads denormal inputs as zero, 0x6000 rounds toward zero and 0x8000 flushes
    // denormal results; the saved mode is back before ldexp makes the reference.
    _mm_setcsr(csr | 0xE040);
    uint64_t tiny = fptodp(float_of(0x00000001));
    _mm_setcsr(csr);
    EXPECT_EQ(bits_of(ldexp(1.0, -149)), tiny);
}

} // namespace
