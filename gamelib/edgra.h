// Plant clumps.
#pragma once

#include <stdint.h>

// Called by the level load.
void edgraClumpsReset(void);
int edgraFileLoad(const char *path);
void edgraInitAllClumps(void);
