// The console compiler's double-precision operations. The console rounded
// doubles to nearest and kept denormals; the game thread rounds toward zero
// and flushes. Each shim runs its one operation under the default IEEE
// control word 0x1F80 and gives the caller's word back, flags included.
#pragma once

#include <stdint.h>

double om_sd_add(double a, double b);
double om_sd_sub(double a, double b);
double om_sd_mul(double a, double b);
double om_sd_div(double a, double b);
double om_sd_fma(double a, double b, double c); // a * b + c, one rounding
float om_sd_to_f32(double a);
float om_sd_s64_to_f32(int64_t a);
float om_sd_u64_to_f32(uint64_t a);

// The control-word bracket itself, for the port's other IEEE-mode calls.
enum { OM_SD_IEEE_CSR = 0x1F80 };

static inline unsigned om_sd_enter(void)
{
    unsigned saved;
    const unsigned ieee = OM_SD_IEEE_CSR;
    __asm__ volatile("stmxcsr %0" : "=m"(saved));
    __asm__ volatile("ldmxcsr %0" : : "m"(ieee) : "memory");
    return saved;
}

static inline void om_sd_leave(unsigned saved)
{
    __asm__ volatile("ldmxcsr %0" : : "m"(saved) : "memory");
}
