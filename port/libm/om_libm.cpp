// The public face of om_libm: fdlibm's functions (renamed to om_nl_ by the
// build) called under the default IEEE control word. The game thread rounds
// toward zero and flushes denormals; fdlibm's algorithms need round-to-nearest
// doubles with denormals kept, as the console's double arithmetic had.
#include "port/libm/om_libm.h"

extern "C" {
double om_nl_sin(double);
double om_nl_cos(double);
double om_nl_tan(double);
double om_nl_acos(double);
double om_nl_atan(double);
double om_nl_atan2(double, double);
double om_nl_pow(double, double);
double om_nl_sqrt(double);
double om_nl_fmod(double, double);
double om_nl_floor(double);
double om_nl_rint(double);
double om_nl_scalbn(double, int);
double om_nl_copysign(double, double);
double om_nl_fabs(double);
int om_nl_finite(double);
int om_nl_isnan(double);
int om_nl_isinf(double);
}

namespace {

const unsigned kIeeeCsr = 0x1F80;

// The loads are asm statements so that the compiler cannot move the call's
// arithmetic across them.
inline unsigned csr_enter()
{
    unsigned saved;
    asm volatile("stmxcsr %0" : "=m"(saved));
    asm volatile("ldmxcsr %0" : : "m"(kIeeeCsr) : "memory");
    return saved;
}

inline void csr_leave(unsigned saved)
{
    asm volatile("ldmxcsr %0" : : "m"(saved) : "memory");
}

template <typename R, typename... A>
inline R ieee(R (*fn)(A...), A... args)
{
    unsigned saved = csr_enter();
    R r = fn(args...);
    csr_leave(saved);
    return r;
}

} // namespace

extern "C" {
double om_sin(double x) { return ieee(om_nl_sin, x); }
double om_cos(double x) { return ieee(om_nl_cos, x); }
double om_tan(double x) { return ieee(om_nl_tan, x); }
double om_acos(double x) { return ieee(om_nl_acos, x); }
double om_atan(double x) { return ieee(om_nl_atan, x); }
double om_atan2(double y, double x) { return ieee(om_nl_atan2, y, x); }
double om_pow(double x, double y) { return ieee(om_nl_pow, x, y); }
double om_sqrt(double x) { return ieee(om_nl_sqrt, x); }
double om_fmod(double x, double y) { return ieee(om_nl_fmod, x, y); }
double om_floor(double x) { return ieee(om_nl_floor, x); }
double om_rint(double x) { return ieee(om_nl_rint, x); }
double om_scalbn(double x, int n) { return ieee(om_nl_scalbn, x, n); }
// These only look at bits: no control word needed.
double om_copysign(double x, double y) { return om_nl_copysign(x, y); }
double om_fabs(double x) { return om_nl_fabs(x); }
int om_finite(double x) { return om_nl_finite(x); }
int om_isnan(double x) { return om_nl_isnan(x); }
int om_isinf(double x) { return om_nl_isinf(x); }
}
