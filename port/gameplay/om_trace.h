// The per-vblank game-state trace and its sound lines (--trace-sound).
#pragma once

// Switches the printed sound trace on; called once at start.
void om_trace_sound_start(void);
// Called once per delivered vblank; writes one trace line when the trace is on.
void om_trace_sound_vblank(void);
