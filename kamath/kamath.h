// The engine's maths records (the same layout in console and host records)
// and the console's single-precision square root.
#pragma once

#include <stdint.h>

struct kavec_s {
    float x; // 0
    float y; // 4
    float z; // 8
};
static_assert(sizeof(kavec_s) == 12, "kavec_s is 12 bytes");

struct kavec4_s {
    float x; // 0
    float y; // 4
    float z; // 8
    float w; // 12
};
static_assert(sizeof(kavec4_s) == 16, "kavec4_s is 16 bytes");

// w is the scalar part.
struct kaquat_s {
    float x; // 0
    float y; // 4
    float z; // 8
    float w; // 12
};
static_assert(sizeof(kaquat_s) == 16, "kaquat_s is 16 bytes");

// Row-major, element 4r + c; points are row vectors (p' = p * M), the
// translation is in elements 12, 13, 14.
struct kamtx_s {
    float m[16]; // 0
};
static_assert(sizeof(kamtx_s) == 64, "kamtx_s is 64 bytes");

// Normal (a, b, c) and offset d: distance = (x a + y b) + z c, then + d.
struct kaplane_s {
    float a; // 0
    float b; // 4
    float c; // 8
    float d; // 12
};
static_assert(sizeof(kaplane_s) == 16, "kaplane_s is 16 bytes");

// Three angles of which the low 16 bits count (0x10000 per turn).
struct kaangvec_s {
    int32_t x; // 0
    int32_t y; // 4
    int32_t z; // 8
};
static_assert(sizeof(kaangvec_s) == 12, "kaangvec_s is 12 bytes");

// The square root of |x| in single precision, in the current float mode
// (rounded toward zero on the game thread): a negative argument never gives
// a not-a-number.
float KaFsqrt(float x);
