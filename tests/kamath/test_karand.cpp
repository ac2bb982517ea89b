// Both engine generators against their sequences recomputed in python3.
#include "kamath/karand.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <sstream>
#include <string>

using om_test::bits;
using om_test::on_console_thread;

namespace {

// Runs a script through the shell and returns what it prints, to serve as the reference for two
// separate generators. The script is wrapped in single quotes and so must not contain one. If the
// pipe cannot be opened the result is empty, and the caller's reads then leave 0 as the expected
// value. The first generator keeps its state in a caller's variable or, for a null pointer, in
// global_rand; the second is seeded through KaRandSeed.
std::string python(const char *script)
{
    std::string out;
    FILE *p = popen((std::string("python3 -c '") + script + "'").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace

TEST(Karand, Examples)
{
    global_rand = 1;
    // From seed 1 the XOR gives 123459877, which splits into q = 9665 and r = 8832; 16807 * r -
    // 2836 * q = 121029484, and the second XOR gives 7150152.
    const int64_t first[] = {7150152, 82617899, 204046790, 2046322084, 1760157950};
    for (int64_t want : first)
        EXPECT_EQ(KaRand(nullptr), want);
    KaRandSetSeed(nullptr, -1);
    EXPECT_EQ(global_rand, -1);
    EXPECT_EQ(KaRand(nullptr), 2140333495);
    int64_t own = 0;
    KaRandSetSeed(&own, 1);
    EXPECT_EQ(global_rand, 2140333495); // a caller's state leaves the global alone
    on_console_thread([&] {
        KaRandSetSeed(nullptr, 1);
        EXPECT_EQ(KaFloatRand(nullptr), 7150152.0f * 0x1p-31f);
        EXPECT_EQ(KaFloatRand(&own), 7150152.0f * 0x1p-31f);
        KaRandSeed(0);
        EXPECT_EQ(KaRandInt(), 1013904223u);
        EXPECT_EQ(KaRandInt(), 1687669940693298ull);
        KaRandSeed(0);
        // The low 23 bits of the state 0x3C6EF35F become the fraction of a float in [1, 2), from
        // which 1 is subtracted. Adding 1 again exposes those bits.
        EXPECT_EQ(bits(KaRandFloat() + 1.0f), 0x3F800000u | 0x6EF35Fu);
    });
}

TEST(Karand, SequencesMatchPython)
{
    // Python's // rounds down while C division truncates, so the quotient is taken on abs(x) and
    // given its sign afterwards. The output order, four seeds and then the second generator, must
    // match the loops below.
    const char *script =
        "M = 1 << 64\n"
        "def sgn(x): return x - M if x >= 1 << 63 else x\n"
        "def step(s):\n"
        "  x = s ^ 0x75BD924\n"
        "  q = abs(x) // 12773 * (1 if x >= 0 else -1)\n"
        "  r = x - q * 12773\n"
        "  n = 16807 * r - 2836 * q\n"
        "  if n < 0: n += 0x7FFFFFFF\n"
        "  return n ^ 0x75BD924\n"
        "for seed in (1, -1, 123456789, -2147483648):\n"
        "  s = seed\n"
        "  for i in range(2000):\n"
        "    s = step(s); print(s)\n"
        "f = 17\n"
        "for i in range(2000):\n"
        "  f = (f * 1664525 + 1013904223) % M; print(f)\n";
    std::istringstream want(python(script));
    const int seeds[] = {1, -1, 123456789, INT32_MIN};
    for (int seed : seeds) {
        int64_t state;
        KaRandSetSeed(&state, seed);
        for (int i = 0; i < 2000; i++) {
            long long w = 0;
            want >> w;
            ASSERT_EQ(KaRand(&state), w) << "seed " << seed << " step " << i;
        }
    }
    KaRandSeed(17);
    for (int i = 0; i < 2000; i++) {
        unsigned long long w = 0;
        want >> w;
        ASSERT_EQ(KaRandInt(), w) << i;
    }
}
