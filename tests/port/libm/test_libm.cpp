// om_libm: nothing of newlib's escapes the om_ prefix, the functions give
// fdlibm's answers in any float mode, and rand is the old newlib generator.
#include "port/libm/om_libm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace {

std::string run(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// The names nm prints with the given options: the last field of each line.
std::set<std::string> symbols(const char *options)
{
    std::set<std::string> names;
    std::istringstream in(run(std::string(OM_NM) + " " + options + " " + OM_LIBM_ARCHIVE));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.back() == ':')
            continue;
        std::istringstream fields(line);
        std::string f, last;
        while (fields >> f)
            last = f;
        names.insert(last);
    }
    return names;
}

uint64_t bits(double d)
{
    uint64_t u;
    memcpy(&u, &d, 8);
    return u;
}

int64_t ulps(double a, double b)
{
    int64_t ia = (int64_t)bits(a), ib = (int64_t)bits(b);
    if (ia < 0)
        ia = INT64_MIN - ia;
    if (ib < 0)
        ib = INT64_MIN - ib;
    return ia > ib ? ia - ib : ib - ia;
}

} // namespace

TEST(Libm, ArchiveKeepsEverySymbolUnderThePrefix)
{
    std::set<std::string> defined = symbols("-g --defined-only");
    std::set<std::string> undefined = symbols("-u");
    ASSERT_FALSE(defined.empty());
    for (const std::string &s : defined)
        EXPECT_EQ(s.rfind("om_", 0), 0u) << s << " is defined without the om_ prefix";
    // The archive needs nothing from outside itself but the linker's GOT.
    for (const std::string &s : undefined)
        if (s != "_GLOBAL_OFFSET_TABLE_") {
            EXPECT_TRUE(defined.count(s)) << s << " is referenced but not defined in om_libm";
        }
    for (const char *name : {"om_sin", "om_cos", "om_tan", "om_acos", "om_atan", "om_atan2", "om_pow",
                             "om_sqrt", "om_fmod", "om_floor", "om_rint", "om_scalbn", "om_copysign",
                             "om_finite", "om_isnan", "om_isinf", "om_rand", "om_srand"})
        EXPECT_TRUE(defined.count(name)) << name;
    // newlib's math.h calls __fpclassifyd for isnan and fpclassify under a
    // compiler it takes for an old GCC (clang): the archive carries it in
    // every build, so that a build with either compiler links.
    EXPECT_TRUE(defined.count("om_nl___fpclassifyd"));

    // Every name of the map is renamed everywhere (definitions and references).
    std::set<std::string> all = symbols("");
    std::ifstream map(OM_SOURCE_DIR "/port/libm/om_libm.syms");
    ASSERT_TRUE(map);
    std::string line;
    int rows = 0;
    while (std::getline(map, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string from, to;
        fields >> from >> to;
        EXPECT_EQ(to.rfind("om_", 0), 0u) << line;
        EXPECT_FALSE(all.count(from)) << from << " kept its newlib name";
        rows++;
    }
    EXPECT_GT(rows, 0);
}

TEST(Libm, AnswersAreFdlibmsInAnyFloatMode)
{
    const double xs[] = {0.0, -0.0, 1e-310, 0.5, 1.0, -1.0, 3.0, 1e22, -7.25, 0.1, 2.5, 1e300, 100.0};
    // Functions glibc also computes correctly rounded, and fdlibm within 1 ulp.
    for (double x : xs) {
        EXPECT_LE(ulps(om_sin(x), std::sin(x)), 1) << x;
        EXPECT_LE(ulps(om_cos(x), std::cos(x)), 1) << x;
        EXPECT_LE(ulps(om_tan(x), std::tan(x)), 1) << x;
        EXPECT_LE(ulps(om_atan(x), std::atan(x)), 1) << x;
        EXPECT_LE(ulps(om_atan2(x, 0.75), std::atan2(x, 0.75)), 1) << x;
        EXPECT_EQ(bits(om_sqrt(std::fabs(x))), bits(std::sqrt(std::fabs(x)))) << x;
        EXPECT_EQ(bits(om_fmod(x, 0.7)), bits(std::fmod(x, 0.7))) << x;
        EXPECT_EQ(bits(om_floor(x)), bits(std::floor(x))) << x;
        EXPECT_EQ(bits(om_rint(x)), bits(std::rint(x))) << x;
        EXPECT_EQ(bits(om_scalbn(x, -1030)), bits(std::scalbn(x, -1030))) << x;
        EXPECT_EQ(bits(om_copysign(1.0, x)), bits(std::copysign(1.0, x))) << x;
    }
    EXPECT_LE(ulps(om_acos(0.3), std::acos(0.3)), 1);
    EXPECT_LE(ulps(om_pow(1.7, 3.1), std::pow(1.7, 3.1)), 1);
    EXPECT_EQ(om_pow(-1.0, NAN), 1.0); // fdlibm's answer; C99 says NaN
    EXPECT_TRUE(om_isnan(NAN));
    EXPECT_TRUE(om_isinf(-INFINITY));
    EXPECT_FALSE(om_finite(INFINITY));
    EXPECT_TRUE(om_finite(1.0));

    // The same answers on a thread in the console's mode, which gets its
    // control word back after each call.
    // The arguments are formed here, in IEEE mode.
    std::vector<double> args;
    for (double x : xs) {
        args.push_back(x);
        args.push_back(x + 0.75);
        args.push_back(x * 0.01);
        args.push_back(std::fabs(x) * 1e-310);
        args.push_back(x / 1e301);
    }
    std::vector<double> ieee, console;
    auto sweep = [&](std::vector<double> &out) {
        for (size_t i = 0; i < args.size(); i += 5) {
            out.push_back(om_sin(args[i]));
            out.push_back(om_rint(args[i + 1]));
            out.push_back(om_pow(1.5, args[i + 2]));
            out.push_back(om_sqrt(args[i + 3]));
            out.push_back(om_acos(args[i + 4]));
        }
    };
    sweep(ieee);
    unsigned after = 0, before = 0;
    std::thread t([&] {
        _mm_setcsr(_mm_getcsr() | 0xE040);
        before = _mm_getcsr() & ~0x3Fu;
        sweep(console);
        after = _mm_getcsr() & ~0x3Fu;
    });
    t.join();
    EXPECT_EQ(before, after);
    ASSERT_EQ(ieee.size(), console.size());
    for (size_t i = 0; i < ieee.size(); i++)
        EXPECT_EQ(bits(ieee[i]), bits(console[i])) << i;
}

TEST(Libm, RandIsTheOldNewlibGenerator)
{
    const char *script =
        "python3 -c 'n=1\n"
        "for s in (None, 0, 12345):\n"
        "  n = n if s is None else s\n"
        "  for i in range(1000):\n"
        "    n = (n * 1103515245 + 12345) % (1 << 32); print(n & 0x7FFFFFFF)\n'";
    std::istringstream expected(run(script));
    const int seeds[] = {-1, 0, 12345};
    for (int s : seeds) {
        if (s >= 0)
            om_srand((unsigned)s);
        for (int i = 0; i < 1000; i++) {
            long want = -1;
            expected >> want;
            ASSERT_EQ(om_rand(), want) << "seed " << s << " call " << i;
        }
    }
}
