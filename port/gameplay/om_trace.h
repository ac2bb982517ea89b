// The per-vblank game-state trace and its sound lines (--trace-sound).
#pragma once

// The longest state text of a trace line, with its NUL.
enum { OM_TRACE_LINE = 96 };

// Switches the printed sound trace on; called once at start.
void om_trace_sound_start(void);
bool om_trace_sound_on(void);
// Called once per delivered vblank; writes one trace line when the trace is on.
void om_trace_sound_vblank(void);

#include <stdint.h>

// Whether the game-state trace has started at the delivered vblank with this
// absolute count; *relative = the count minus the trace's base. Called once
// or more per delivered vblank (dumps, pokes, captures), in vblank order.
bool om_trace_vblank(uint32_t vblank, int32_t *relative);

// What the trace's start watches in the game flow.
extern int32_t cutmovie_hold;
extern int32_t cutmovie;

// Prints the frame line of a captured or dumped vblank.
void om_trace_frame(int32_t relative);
