// The per-vblank game-state trace and its sound lines (--trace-sound).
#pragma once

// Switches the printed sound trace on; called once at start.
void om_trace_sound_start(void);
