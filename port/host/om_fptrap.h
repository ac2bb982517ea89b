// Float traps for finding the places where the game divides by zero or makes
// an invalid operation: OLMRAKE_FP_TRAPS unmasks those two exceptions on the
// threads that run game code and reports each trapping instruction.
#pragma once

#include <stdint.h>

enum { OM_FP_OFF = 0, OM_FP_FIRST = 1, OM_FP_ALL = 2 };
enum { OM_FP_SEEN_MAX = 256 };
// MXCSR: AND NOT this arms the traps (masks of invalid operation, bit 7, and
// divide by zero, bit 9, cleared, and the six exception flags); OR this
// masks both again for stepping over the trapping instruction.
enum { OM_FP_ARM_CLEAR = 0x2BF, OM_FP_STEP_MASK = 0x280 };
enum { OM_FP_EXIT_CODE = 3 };

// The mode a value of OLMRAKE_FP_TRAPS asks for (null for unset).
int om_fp_traps_mode_of(const char *value);
// Called first by every thread that runs game code, after its float mode.
void om_fp_traps_enter(void);
// The mode decided by the first om_fp_traps_enter.
int om_fp_traps_mode(void);
[[noreturn]] void om_fp_stop(void);
