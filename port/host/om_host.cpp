/*
 * Runs C library float math and number parsing between om_sd_enter and om_sd_leave, through one
 * template that hands the saved value back after the call.
 */
#include "port/host/om_host.h"

#include "port/host/om_sd.h"

#include <math.h>
#include <stdlib.h>

namespace {

template <typename R, typename... A>
R om_host_ieee(R (*fn)(A...), A... args)
{
    unsigned saved = om_sd_enter();
    R r = fn(args...);
    // Forces the result into memory here, so the compiler cannot move a side-effect-free math call
    // past om_sd_leave.
    __asm__ volatile("" : "+m"(r));
    om_sd_leave(saved);
    return r;
}

} // namespace

float om_host_sinf(float x) { return om_host_ieee<float, float>(sinf, x); }
float om_host_cosf(float x) { return om_host_ieee<float, float>(cosf, x); }
float om_host_tanf(float x) { return om_host_ieee<float, float>(tanf, x); }
float om_host_atan2f(float y, float x) { return om_host_ieee<float, float, float>(atan2f, y, x); }
float om_host_powf(float base, float exponent)
{
    return om_host_ieee<float, float, float>(powf, base, exponent);
}
float om_host_fmodf(float a, float b) { return om_host_ieee<float, float, float>(fmodf, a, b); }
// Text that starts with no number gives 0.0, with no error.
double om_host_atof(const char *text) { return om_host_ieee<double, const char *>(atof, text); }
double om_host_strtod(const char *text, char **end)
{
    return om_host_ieee<double, const char *, char **>(strtod, text, end);
}
