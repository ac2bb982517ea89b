// Stand-ins for services other units own, until they land (see zz_pending_f6.cpp).
#pragma once

#include <stdint.h>

// The engine's fatal error report (kacore/kaerror).
typedef void (*KaErrorFunction)(const char *format, ...);
KaErrorFunction KaErrorProlog(const char *file, int line);

// The widescreen state: the engine reads its first float, the factor of the
// logical width over 640 (gameplay rework).
struct om_wide_s {
    float factor;
};
extern om_wide_s om_wide;
void om_wide_clip(int32_t passed);
