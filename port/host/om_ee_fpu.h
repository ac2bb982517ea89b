// The console's single-precision rules where the game relies on them: its
// unit rounds toward zero, has no denormals, infinities or not-a-numbers,
// treats the top exponent as ordinary and answers a division by zero with
// its largest value. Plain host arithmetic on the game thread comes close;
// these give the console's exact answers for division, blend and conversion.
#pragma once

#include <stdint.h>

float om_ee_fdiv(float a, float b);                  // a / b
float om_ee_lerp(float a, float b, float c, float d); // a + (b / c) * (d - a)
int32_t om_ee_s32(float x);                          // saturating conversion

// The console's largest value 2^129 - 2^105 (float pattern 0x7FFFFFFF) and
// its smallest normal 2^-126, as doubles.
#define OM_EE_MAX 6.805646932770577e38
#define OM_EE_MIN_NORMAL 1.1754943508222875e-38
