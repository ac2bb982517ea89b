// Each operation reads its operands as the console would, computes the
// double result with its exact error through the IEEE shims, cuts it to 24
// significant bits toward zero and clamps it to the console's range.
#include "port/host/om_ee_fpu.h"

#include "port/host/om_sd.h"

#include <float.h>
#include <math.h>
#include <string.h>

namespace {

// A float pattern as the console reads it: zero exponent is a (signed)
// zero, the top exponent an ordinary binade above FLT_MAX.
double om_ee_read(float x)
{
    uint32_t u;
    memcpy(&u, &x, 4);
    uint32_t e = (u >> 23) & 0xFF;
    uint32_t f = u & 0x7FFFFF;
    double r;
    if (e == 0)
        r = 0.0;
    else if (e == 255)
        r = ldexp(om_sd_add(1.0, om_sd_mul((double)f, 0x1p-23)), 128);
    else
        r = fabs((double)x);
    return (u >> 31) ? -r : r;
}

// r cut to 24 significant bits toward zero; err is the signed error of the
// exact result against r (0 when r is exact), which decides the case where
// r already has 24 bits but was rounded away from zero.
double om_ee_truncate(double r, double err)
{
    if (r == 0.0)
        return r;
    int k;
    double m = frexp(r, &k);
    double scaled = ldexp(m, 24);
    double t = trunc(scaled);
    if (t == scaled && err != 0.0 && ((err < 0.0) != (r < 0.0))) {
        double step = fabs(m) == 0.5 ? 0.5 : 1.0;
        t = r < 0.0 ? t + step : t - step;
    }
    r = ldexp(t, k - 24);
    if (fabs(r) > OM_EE_MAX)
        r = copysign(OM_EE_MAX, r);
    else if (fabs(r) < OM_EE_MIN_NORMAL)
        r = copysign(0.0, r);
    return r;
}

float om_ee_hand_back(double r)
{
    if (fabs(r) > (double)FLT_MAX)
        return r < 0.0 ? -FLT_MAX : FLT_MAX;
    return om_sd_to_f32(r);
}

bool om_ee_sign(float x)
{
    uint32_t u;
    memcpy(&u, &x, 4);
    return u >> 31;
}

// The console quotient of a and b, before the hand-back.
double om_ee_quotient(float a, float b)
{
    double ra = om_ee_read(a), rb = om_ee_read(b);
    if (fabs(rb) < OM_EE_MIN_NORMAL)
        return om_ee_sign(a) != om_ee_sign(b) ? -OM_EE_MAX : OM_EE_MAX;
    double q = om_sd_div(ra, rb);
    double rem = om_sd_fma(-q, rb, ra);
    double err = om_sd_div(rem, rb);
    return om_ee_truncate(q, err);
}

// x + y with its two-sum error term, truncated.
double om_ee_sum(double x, double y)
{
    double s = om_sd_add(x, y);
    double v = om_sd_sub(s, x);
    double err = om_sd_add(om_sd_sub(x, om_sd_sub(s, v)), om_sd_sub(y, v));
    return om_ee_truncate(s, err);
}

} // namespace

namespace {

const unsigned kConsoleCsr = OM_EE_CONSOLE_CSR;

} // namespace

float om_ee_fdiv(float a, float b)
{
    // With a finite dividend and a normal divisor the host's own division
    // in the console's rounding gives the console's answer: the quotient cut
    // to 24 bits, FLT_MAX beyond it (the console's M is handed back as
    // FLT_MAX) and zero below 2^-126.
    if (om_ee_normal_divisor(a, b)) {
        unsigned saved;
        __asm__ volatile("stmxcsr %0" : "=m"(saved));
        // The game thread runs in that rounding already: switching the mode
        // (which stalls the pipeline) is needed only on other threads. The
        // status flags the division sets are read by nothing.
        if ((saved & ~0x3Fu) == kConsoleCsr) {
            __asm__ volatile("" : "+x"(a), "+x"(b));
            float q = a / b;
            __asm__ volatile("" : "+x"(q));
            return q;
        }
        __asm__ volatile("ldmxcsr %0" : : "m"(kConsoleCsr) : "memory");
        __asm__ volatile("" : "+x"(a), "+x"(b));
        float q = a / b;
        __asm__ volatile("" : "+x"(q));
        __asm__ volatile("ldmxcsr %0" : : "m"(saved) : "memory");
        return q;
    }
    return om_ee_hand_back(om_ee_quotient(a, b));
}

float om_ee_lerp(float a, float b, float c, float d)
{
    double ra = om_ee_read(a);
    double q = om_ee_quotient(b, c);
    double dd = om_ee_sum(om_ee_read(d), -ra);
    double p = om_ee_truncate(om_sd_mul(q, dd), 0.0);
    return om_ee_hand_back(om_ee_sum(ra, p));
}

int32_t om_ee_s32(float x)
{
    double rx = om_ee_read(x);
    if (rx >= 2147483648.0)
        return 2147483647;
    if (rx <= -2147483648.0)
        return (int32_t)-2147483647 - 1;
    return (int32_t)rx;
}
