// Test helpers for code that runs in the console's float mode: a scope and a
// thread in that mode, float bit patterns, and an MPFR reference of the console's
// single-precision steps (24 bits, round toward zero, flushed below 2^-126).
#pragma once

#include <mpfr.h>
#include <stdint.h>
#include <string.h>

#include <thread>
#include <xmmintrin.h>

#include "port/host/om_game.h"
#include "port/host/sdl3/om_sdl3.h"

namespace om_test {

inline uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

inline float from_bits(uint32_t u)
{
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// The game thread's float mode for the life of a scope.
struct ConsoleMode {
    unsigned saved;
    ConsoleMode() : saved(_mm_getcsr()) { _mm_setcsr(saved | OM_GAME_MXCSR_OR); }
    ~ConsoleMode() { _mm_setcsr(saved); }
    ConsoleMode(const ConsoleMode &) = delete;
    ConsoleMode &operator=(const ConsoleMode &) = delete;
};

// Runs fn on a new thread with the game thread's float mode.
template <typename F>
void on_console_thread(F fn)
{
    std::thread t([&] {
        _mm_setcsr(_mm_getcsr() | OM_GAME_MXCSR_OR);
        fn();
        // An error a stub or a port call left on this thread is freed with it.
        SDL_CleanupTLS();
    });
    t.join();
}

// One single-precision step of the host in the console mode, computed by
// MPFR: exact operation, cut to 24 bits toward zero, overflow to FLT_MAX,
// results below the smallest normal flushed to zero.
struct Rz {
    mpfr_t a, b, r;
    Rz()
    {
        mpfr_init2(a, 24);
        mpfr_init2(b, 24);
        mpfr_init2(r, 24);
    }
    ~Rz()
    {
        mpfr_clear(a);
        mpfr_clear(b);
        mpfr_clear(r);
    }
    float finish()
    {
        if (mpfr_zero_p(r))
            return mpfr_signbit(r) ? -0.0f : 0.0f;
        if (mpfr_get_exp(r) < -125)
            return mpfr_signbit(r) ? -0.0f : 0.0f;
        return mpfr_get_flt(r, MPFR_RNDZ); // FLT_MAX on overflow toward zero
    }
    float op(int (*fn)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t), float x, float y)
    {
        mpfr_set_flt(a, x, MPFR_RNDN);
        mpfr_set_flt(b, y, MPFR_RNDN);
        fn(r, a, b, MPFR_RNDZ);
        return finish();
    }
    float add(float x, float y) { return op(mpfr_add, x, y); }
    float sub(float x, float y) { return op(mpfr_sub, x, y); }
    float mul(float x, float y) { return op(mpfr_mul, x, y); }
    float div(float x, float y) { return op(mpfr_div, x, y); }
    float sqrt(float x)
    {
        mpfr_set_flt(a, x < 0 ? -x : x, MPFR_RNDN);
        mpfr_sqrt(r, a, MPFR_RNDZ);
        return finish();
    }
};

// A small deterministic generator for sweeps.
struct Sweep {
    uint64_t s;
    explicit Sweep(uint64_t seed) : s(seed) {}
    uint32_t next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(s >> 32);
    }
    // A normal float of moderate size, either sign.
    float value(int min_exp = -20, int max_exp = 20)
    {
        uint32_t e = (uint32_t)(127 + min_exp + (int)(next() % (uint32_t)(max_exp - min_exp + 1)));
        return from_bits((next() & 0x807FFFFFu) | (e << 23));
    }
};

} // namespace om_test
