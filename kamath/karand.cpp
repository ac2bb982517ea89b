// kamath/karand. Both sequences are fixed bit for bit: saved games and
// texture-animation scripts replay them.
#include "kamath/karand.h"

#include "port/host/om_sd.h"

#include <string.h>

int64_t global_rand = 1;
uint64_t fseed = 0;

namespace {

// Schrage's form of the minimal-standard step, with the console's divisor
// 12773 (not 127773) and the mask applied around it.
const int64_t kMask = 0x75BD924;
const int64_t kMultiplier = 16807;
const int64_t kDivisor = 12773;
const int64_t kSecond = 2836;
const int64_t kModulus = 0x7FFFFFFF;
const uint64_t kLcgMultiplier = 1664525;
const uint64_t kLcgIncrement = 1013904223;
const uint32_t kFloatScaleBits = 0x30000000; // 2^-31

int64_t step(int64_t *state)
{
    int64_t *s = state ? state : &global_rand;
    int64_t x = *s ^ kMask;
    int64_t q = x / kDivisor;
    int64_t r = x - q * kDivisor;
    int64_t n = kMultiplier * r - kSecond * q;
    if (n < 0)
        n += kModulus;
    n ^= kMask;
    *s = n;
    return n;
}

} // namespace

void KaRandSetSeed(int64_t *state, int seed)
{
    *(state ? state : &global_rand) = (int64_t)seed;
}

int64_t KaRand(int64_t *state)
{
    return step(state);
}

float KaFloatRand(int64_t *state)
{
    float scale;
    memcpy(&scale, &kFloatScaleBits, 4);
    return om_sd_s64_to_f32(step(state)) * scale;
}

void KaRandSeed(uint32_t seed)
{
    fseed = seed;
}

uint64_t KaRandInt(void)
{
    fseed = fseed * kLcgMultiplier + kLcgIncrement;
    return fseed;
}

float KaRandFloat(void)
{
    KaRandInt();
    uint32_t bits = 0x3F800000u | (uint32_t)(fseed & 0x7FFFFF);
    float f;
    memcpy(&f, &bits, 4);
    return f - 1.0f;
}
