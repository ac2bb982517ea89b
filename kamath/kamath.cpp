// kamath/kamath: the console's scalar float unit. Only the square root has a
// host body; the accumulator operations are stubs.
#include "kamath/kamath.h"

float KaFsqrt(float x)
{
    return __builtin_sqrtf(__builtin_fabsf(x));
}
