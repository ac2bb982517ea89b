// kamath/kafloat
#include "kamath/kafloat.h"

#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"

#include <stdint.h>
#include <string.h>

float fetol = 0.01f;

namespace {

const uint32_t kSignBit = 0x80000000u;

uint32_t float_bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

float bits_float(uint32_t u)
{
    float f;
    memcpy(&f, &u, 4);
    return f;
}

} // namespace

float KaFabs(float x) { return bits_float(float_bits(x) & ~kSignBit); }
float KaFnabs(float x) { return bits_float(float_bits(x) | kSignBit); }
float KaFneg(float x) { return bits_float(float_bits(x) ^ kSignBit); }
float KaFsign(float x) { return bits_float((float_bits(x) & kSignBit) | 0x3F800000u); }

float KaFres(float x)
{
    int e = (int)((float_bits(x) >> 23) & 0xFF);
    return om_sd_to_f32(om_pow(2.0, (double)(e - 127)));
}

// No power of two in the int range is at least n above 2^30; such sizes
// never occur, and they get the largest one rather than an endless loop.
int KaPower2(int n)
{
    const int largest = 0x40000000;
    if (n > largest)
        return largest;
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

int KaEquiv(float a, float b)
{
    return KaFabs(a - b) < fetol ? 1 : 0;
}

void KaEquivTollerance(float t)
{
    fetol = t;
}
