// The console's C runtime and compiler helpers that the game's units call:
// the runtime's state block with the error number, lower-casing, 64-bit
// division and float widening.
#pragma once

#include <stdint.h>

enum { OM_REENT_SIZE = 1024 };

// The console runtime's state block; the runtime library reaches it through
// _impure_ptr.
typedef struct om_reent_s {
    int32_t errno_value;                      // 0: the error number
    uint8_t rest[OM_REENT_SIZE - 4];          // 4: the rest of the runtime's state
} om_reent_s;
static_assert(sizeof(om_reent_s) == OM_REENT_SIZE, "console runtime state block");

extern om_reent_s om_reent;
extern "C" om_reent_s *_impure_ptr;
extern "C" int *__errno(void);

// Clears the state block and seeds the runtime's random numbers with 1.
void om_newlib_init(void);
char *om_strlwr(char *text);
int64_t om_divdi3(int64_t a, int64_t b);
uint64_t fptodp(float value);
