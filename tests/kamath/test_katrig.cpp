// The sine table, the arctangent table and rules, and the float utilities.
#include "kamath/kafloat.h"
#include "kamath/katrig.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

using om_test::bits;
using om_test::from_bits;
using om_test::on_console_thread;

namespace {

// Checks the trigonometry tables against a Python script, the lookups against the tables and the
// true angle, and the float helpers against bit patterns. Angles are integers with 0x10000 units
// to a turn, so 0x4000 is a quarter turn. This helper returns the script's output with line
// endings removed, and returns no lines if the pipe cannot be opened, which the callers' size
// checks catch. The sine table must be filled by KaTrigInit before it is read, so each test that
// uses it makes that call itself.
std::vector<std::string> python_lines(const char *what)
{
    std::string cmd = std::string("python3 " OM_SOURCE_DIR "/tests/kamath/sine_table.py ") + what;
    std::vector<std::string> lines;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return lines;
    char buf[64];
    while (fgets(buf, sizeof buf, p)) {
        std::string s(buf);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        lines.push_back(s);
    }
    pclose(p);
    return lines;
}

} // namespace

TEST(Katrig, SineTableIsBuiltTheConsoleWay)
{
    on_console_thread([] { KaTrigInit(); });
    // Comparing bits pins down the last digit of rounding. The half turn at 0x8000 holds a tiny
    // negative number, not zero, and an ordinary tolerance would hide that.
    const struct {
        int i;
        uint32_t want;
    } rows[] = {{0, 0x00000000}, {0x2000, 0x3F3504F3}, {0x4000, 0x3F800000},
                {0x8000, 0xB3BBBD2E}, {0xC000, 0xBF800000}, {0xFFFF, 0xB8C9A221}};
    for (const auto &r : rows)
        EXPECT_EQ(bits(KaTrigTable[r.i]), r.want) << std::hex << r.i;

    std::vector<std::string> want = python_lines("sine");
    ASSERT_EQ(want.size(), (size_t)KA_TRIG_ENTRIES);
    int bad = 0;
    for (int i = 0; i < KA_TRIG_ENTRIES; i++) {
        char got[16];
        snprintf(got, sizeof got, "%08X", bits(KaTrigTable[i]));
        // bad increases only on a mismatch, so it counts every wrong entry while just the first
        // ten are printed.
        if (want[i] != got && bad++ < 10)
            ADD_FAILURE() << "entry " << i << ": " << got << " != " << want[i];
    }
    EXPECT_EQ(bad, 0);
}

TEST(Katrig, ArctangentTableFollowsItsRule)
{
    std::vector<std::string> want = python_lines("ang");
    ASSERT_EQ(want.size(), (size_t)KA_ANG_ENTRIES);
    // The script prints these entries in decimal, so they are compared as text, unlike the
    // hexadecimal sine entries.
    for (int i = 0; i < KA_ANG_ENTRIES; i++)
        EXPECT_EQ(std::to_string(ang[i]), want[i]) << i;
}

TEST(Katrig, ArctangentQuadrantsAndAxes)
{
    // The first argument is the sine side and the second the cosine side. The negative first axis
    // gives 0xC000, while the quadrant beside it gives negative values such as -0x2000, so results
    // are not reduced to one common range. For (2, 1) the smaller ratio 1/2 selects entry 256 of
    // 512 and is taken back from a quarter turn.
    const struct {
        float a, b;
        int want;
    } d[] = {{1, 1, 0x2000},    {1, -1, 0x6000},  {-1, -1, 0xA000}, {-1, 1, -0x2000},
             {-1, 0, 0xC000},   {1, 0, 0x4000},   {0, 0, 0},        {0, -1, 0x8000},
             {0, 1, 0},         {1, 1e-30f, 0x4000}, {2, 1, 0x4000 - ang[256]}};
    // INT32_MIN is included because its negation does not fit an int. Its result is -0x4000,
    // although the exact axis (-3, 0) gives 0xC000 for the same direction.
    const struct {
        int a, b, want;
    } i[] = {{-3, 0, 0xC000}, {3, 0, 0x4000}, {0, -3, 0x8000}, {0, 0, 0}, {1, 1, 0x2000},
             {-1, 1, -0x2000}, {1, -1, 0x6000}, {-1, -1, 0xA000}, {INT32_MIN, 1, -0x4000}};
    const float atan2_want = (float)atan2(1.0, 1.0); // rounded to nearest, here
    on_console_thread([&] {
        for (const auto &r : d)
            EXPECT_EQ(KaAtan2D(r.a, r.b), r.want) << r.a << ", " << r.b;
        for (const auto &r : i)
            EXPECT_EQ(KaAtani(r.a, r.b), r.want) << r.a << ", " << r.b;
        EXPECT_EQ(bits(KaAtanf(-3, 0)), 0x4096CBE4u);
        EXPECT_EQ(bits(KaAtanf(0, -3)), 0x40490FDBu);
        EXPECT_EQ(bits(KaAtanf(3, 0)), 0x3FC90FDBu);
        EXPECT_EQ(KaAtanf(0, 3), 0.0f);
        // This is one angle unit in radians, 2 * pi / 65536. The diagonal is 0x2000 = 8192 units,
        // so 8192 * step is pi / 4.
        float step = from_bits(0x38C90FDB);
        EXPECT_EQ(KaAtanf(1, 1), 8192.0f * step);
        EXPECT_EQ(KaAtanf(1, -1), from_bits(0x40490FDB) - 8192.0f * step);
        EXPECT_EQ(KaAtanf(-1, 1), -(8192.0f * step));
        // A not-a-number reads the first table entry instead of memory
        // outside the table.
        EXPECT_EQ(KaAtan2D(NAN, 1.0f) & 0xFFFF, 0);
        EXPECT_EQ(bits(KaAtan2(1.0f, 1.0f)), bits(atan2_want));
    });
}

// Directions all round the circle, in every octant and on both sides of
// each diagonal: the table arctangents stay within the table's resolution
// (a tangent step of 1/512 is at most 21 angle units) of the true angle.
TEST(Katrig, ArctangentsFollowTheTrueAngleInEveryOctant)
{
    const double unit = 65536.0 / (2.0 * M_PI);
    // Gives the shortest distance between two angles, whatever whole turns separate them. For
    // 0xE000 against -0x2000 the difference is 65536, which reduces to 0. fmod keeps the sign of
    // its first argument, hence the correction for negative values.
    const auto off = [](double got, double want, double turn) {
        double d = fmod(got - want, turn);
        if (d < 0)
            d += turn;
        return d > turn / 2 ? turn - d : d;
    };
    on_console_thread([&] {
        for (int k = 0; k < 256; k++) {
            // The 0.37 offset keeps every direction off the axes and diagonals, with 32 directions
            // falling inside each octant.
            double th = 2.0 * M_PI * (k + 0.37) / 256.0;
            float a = (float)(1000.0 * sin(th)), b = (float)(1000.0 * cos(th));
            // The reference angle is taken from the rounded inputs, not from th, so the rounding
            // of a and b is not counted as an error of the function.
            double want = atan2((double)a, (double)b) * unit;
            EXPECT_LE(off(KaAtan2D(a, b), want, 65536.0), 21.0) << k;
            int ia = (int)lround(100000.0 * sin(th)), ib = (int)lround(100000.0 * cos(th));
            double iwant = atan2((double)ia, (double)ib) * unit;
            EXPECT_LE(off(KaAtani(ia, ib), iwant, 65536.0), 21.0) << k;
            EXPECT_LE(off(KaAtanf(ia, ib) * unit, iwant, 65536.0), 21.0) << k;
        }
    });
}

TEST(Katrig, AngleArithmeticWrapsTo16Bits)
{
    // The result is the low 16 bits read as a signed number: 0x8000 becomes -32768. INT32_MAX + 1
    // does not fit an int, yet its low 16 bits must still come out as 0.
    EXPECT_EQ(KaAngAdd(0x7FFF, 1), -32768);
    EXPECT_EQ(KaAngSub(0, 1), -1);
    EXPECT_EQ(KaAngAdd(0x12345, 0), 0x2345);
    EXPECT_EQ(KaAngAdd(INT32_MAX, 1), 0);
}

// Sine and cosine read the table at the angle's low 16 bits, the cosine a
// quarter turn on, wrapping as the console does: angles saturated to the
// int range by a float conversion are ordinary angles too.
TEST(Katrig, SineAndCosineWrapAtEveryEdgeOfTheIntRange)
{
    on_console_thread([] { KaTrigInit(); });
    // Adding the cosine's quarter turn to INT32_MAX - 0x4000 just fits an int; from INT32_MAX -
    // 0x3FFF it no longer does, so both sides of that limit are listed.
    const int rows[] = {0, 0x3FFF, 0x4000, 0xBFFF, 0xC000, 0xFFFF, 0x10000, -1, -0x4000,
                        INT32_MAX - 0x4000, INT32_MAX - 0x3FFF, INT32_MAX, INT32_MIN, INT32_MIN + 0x4000};
    for (int a : rows) {
        uint32_t low = (uint32_t)a & 0xFFFF;
        EXPECT_EQ(bits(KaSin(a)), bits(KaTrigTable[low])) << a;
        EXPECT_EQ(bits(KaCos(a)), bits(KaTrigTable[(low + 0x4000) & 0xFFFF])) << a;
    }
    // The low bits 0xFFFF plus 0x4000 make 0x13FFF, which wraps to 0x3FFF.
    EXPECT_EQ(KaCos(INT32_MAX), KaTrigTable[0x3FFF]);
}

TEST(Kafloat, Utilities)
{
    // Values round up to a power of two, with 1 as the least result. For 0x40000001 the next power
    // would be 2^31, which an int cannot hold, so the result stays at 2^30.
    const struct {
        int n, want;
    } p2[] = {{0, 1}, {-5, 1}, {1, 1}, {5, 8}, {64, 64}, {65, 128}, {0x40000000, 0x40000000}, {0x40000001, 0x40000000}};
    for (const auto &r : p2)
        EXPECT_EQ(KaPower2(r.n), r.want) << r.n;
    EXPECT_EQ(bits(KaFsign(-0.0f)), bits(-1.0f));
    EXPECT_EQ(KaFsign(0.0f), 1.0f);
    EXPECT_EQ(bits(KaFabs(-0.0f)), 0u);
    EXPECT_EQ(bits(KaFnabs(0.0f)), 0x80000000u);
    EXPECT_EQ(KaFneg(2.0f), -2.0f);
    EXPECT_EQ(bits(KaFneg(from_bits(0x7FC00000))), 0xFFC00000u); // the sign bit alone
    on_console_thread([] {
        // The result keeps only the exponent, dropping sign and fraction: 3 = 1.5 * 2 gives 2, and
        // -0.75 = -1.5 * 0.5 gives 0.5. An exponent field of 0 gives 2^(0 - 127).
        EXPECT_EQ(KaFres(3.0f), 2.0f);
        EXPECT_EQ(KaFres(-0.75f), 0.5f);
        EXPECT_EQ(bits(KaFres(0.0f)), 0x00400000u); // 2^-127, a denormal
        EXPECT_EQ(bits(fetol), 0x3C23D70Au);
        EXPECT_EQ(KaEquiv(1.0f, 1.01f), 1);
        EXPECT_EQ(KaEquiv(1.0f, 1.02f), 0);
        EXPECT_EQ(KaEquiv(5.0f, 5.0f), 1);
        KaEquivTollerance(0.5f);
        EXPECT_EQ(KaEquiv(1.0f, 1.25f), 1);
        // The tolerance outlives the test, so the default is put back for whatever runs next,
        // including a repeat of the fetol check above.
        KaEquivTollerance(0.01f);
    });
}
