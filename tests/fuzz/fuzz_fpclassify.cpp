// The bundled libm, compiled by clang, classifies through these two calls
// (its math.h takes clang for an old GCC and does not use the builtin). Only
// the clang-built fuzz programs link them; the values are newlib's FP_NAN,
// FP_INFINITE, FP_ZERO, FP_SUBNORMAL and FP_NORMAL.
#include <stdint.h>
#include <string.h>

namespace {

int classify(uint32_t exponent, uint32_t top, bool mantissa)
{
    if (exponent == top)
        return mantissa ? 0 : 1;
    if (exponent == 0)
        return mantissa ? 3 : 2;
    return 4;
}

} // namespace

extern "C" int __fpclassifyd(double x)
{
    uint64_t u;
    memcpy(&u, &x, 8);
    return classify((uint32_t)(u >> 52) & 0x7FF, 0x7FF, (u & 0xFFFFFFFFFFFFFull) != 0);
}

extern "C" int __fpclassifyf(float x)
{
    uint32_t u;
    memcpy(&u, &x, 4);
    return classify((u >> 23) & 0xFF, 0xFF, (u & 0x7FFFFF) != 0);
}
