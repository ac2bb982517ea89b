// newlib's libm (the fdlibm functions) and newlib's rand, under the om_
// prefix beside the host's own runtime library. The game's double-precision
// maths must give fdlibm's answers, not glibc's, and must round as IEEE
// doubles do whatever the calling thread's float mode is: every function that
// computes runs under the control word 0x1F80 and gives the caller's back.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

double om_sin(double x);
double om_cos(double x);
double om_tan(double x);
double om_acos(double x);
double om_atan(double x);
double om_atan2(double y, double x);
double om_pow(double x, double y);
double om_sqrt(double x);
double om_fmod(double x, double y);
double om_floor(double x);
double om_rint(double x);
double om_scalbn(double x, int n);
double om_copysign(double x, double y);
double om_fabs(double x);
int om_finite(double x);
int om_isnan(double x);
int om_isinf(double x);

// The old newlib generator: next = next * 1103515245 + 12345, results kept
// to 31 bits; the state starts at 1.
int om_rand(void);
void om_srand(unsigned seed);

#ifdef __cplusplus
}
#endif
