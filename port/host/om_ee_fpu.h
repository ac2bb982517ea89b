// The console's single-precision rules where the game relies on them: its
// unit rounds toward zero, has no denormals, infinities or not-a-numbers,
// treats the top exponent as ordinary and answers a division by zero with
// its largest value. Plain host arithmetic on the game thread comes close;
// these give the console's exact answers for division, blend and conversion.
#pragma once

#include <stdint.h>
#include <string.h>

float om_ee_fdiv(float a, float b);                  // a / b
float om_ee_lerp(float a, float b, float c, float d); // a + (b / c) * (d - a)
int32_t om_ee_s32(float x);                          // saturating conversion

// The game thread's float mode: masked exceptions, round toward zero,
// flush-to-zero, denormals-are-zero (the status flags left out).
#define OM_EE_CONSOLE_CSR 0xFFC0u

// With a finite dividend and a normal divisor the host's own division in
// the console's mode gives the console's answer; any other pair needs
// om_ee_fdiv's rules.
static inline bool om_ee_normal_divisor(float a, float b)
{
    uint32_t ua, ub;
    memcpy(&ua, &a, 4);
    memcpy(&ub, &b, 4);
    const uint32_t ea = (ua >> 23) & 0xFF, eb = (ub >> 23) & 0xFF;
    return ea != 255 && eb != 0 && eb != 255;
}

// The console's largest value 2^129 - 2^105 (float pattern 0x7FFFFFFF) and
// its smallest normal 2^-126, as doubles.
#define OM_EE_MAX 6.805646932770577e38
#define OM_EE_MIN_NORMAL 1.1754943508222875e-38
