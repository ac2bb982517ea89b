// Double-precision shims. The empty asm statements tie each operand and
// result to the control-word loads, so the compiler can neither hoist the
// operation out of the IEEE bracket nor sink it past the restore.
#include "port/host/om_sd.h"

#include <math.h>

#define OM_SD_PIN(v) __asm__ volatile("" : "+x"(v))
#define OM_SD_PIN_INT(v) __asm__ volatile("" : "+r"(v))

double om_sd_add(double a, double b)
{
    unsigned saved = om_sd_enter();
    OM_SD_PIN(a);
    OM_SD_PIN(b);
    double r = a + b;
    OM_SD_PIN(r);
    om_sd_leave(saved);
    return r;
}

double om_sd_sub(double a, double b)
{
    unsigned saved = om_sd_enter();
    OM_SD_PIN(a);
    OM_SD_PIN(b);
    double r = a - b;
    OM_SD_PIN(r);
    om_sd_leave(saved);
    return r;
}

double om_sd_mul(double a, double b)
{
    unsigned saved = om_sd_enter();
    OM_SD_PIN(a);
    OM_SD_PIN(b);
    double r = a * b;
    OM_SD_PIN(r);
    om_sd_leave(saved);
    return r;
}

double om_sd_div(double a, double b)
{
    unsigned saved = om_sd_enter();
    OM_SD_PIN(a);
    OM_SD_PIN(b);
    double r = a / b;
    OM_SD_PIN(r);
    om_sd_leave(saved);
    return r;
}

double om_sd_fma(double a, double b, double c)
{
    unsigned saved = om_sd_enter();
    OM_SD_PIN(a);
    OM_SD_PIN(b);
    OM_SD_PIN(c);
    double r = fma(a, b, c);
    OM_SD_PIN(r);
    om_sd_leave(saved);
    return r;
}

float om_sd_to_f32(double a)
{
    unsigned saved = om_sd_enter();
    OM_SD_PIN(a);
    float r = (float)a;
    OM_SD_PIN(r);
    om_sd_leave(saved);
    return r;
}

float om_sd_s64_to_f32(int64_t a)
{
    unsigned saved = om_sd_enter();
    OM_SD_PIN_INT(a);
    float r = (float)a;
    OM_SD_PIN(r);
    om_sd_leave(saved);
    return r;
}

float om_sd_u64_to_f32(uint64_t a)
{
    if (!(a >> 63))
        return om_sd_s64_to_f32((int64_t)a);
    // Halve with the lost bit kept sticky, so the one rounding of the signed
    // conversion rounds as the unsigned value would; doubling is exact.
    int64_t half = (int64_t)((a >> 1) | (a & 1));
    unsigned saved = om_sd_enter();
    OM_SD_PIN_INT(half);
    float r = (float)half;
    OM_SD_PIN(r);
    r = r + r;
    OM_SD_PIN(r);
    om_sd_leave(saved);
    return r;
}
