// The background loader thread.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void BGLoadInit(void);

// The game's super buffer, into which every level load reads front to back:
// start (null before start-up), end, and the start each load reads from.
extern unsigned char *superbuffer_base;
extern unsigned char *superbuffer_end;
extern unsigned char *superbuffer_reset_base;
