// The three light-effect switches that the settings overlay posts from the
// main thread and the effect drawing reads on the game thread. Each is an
// SDL atomic integer, written whole and read once per use, so a reader never
// sees half a value.
#pragma once

#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"

enum { OM_FOG_PERCENT_MAX = 100 };

extern SDL_AtomicInt om_lgt_fog_percent; // fog strength 0 to 100; 100 at start
extern SDL_AtomicInt om_lgt_blur;        // distance blur on (non-zero); on at start
extern SDL_AtomicInt om_lgt_haze;        // heat haze and haze polygons; on at start

// Posts the fog strength in percent (0 to 100), the blur and the haze.
// Any thread.
void om_fog_options(int32_t percent, uint8_t blur, uint8_t haze);
