// kasound: the engine's sound unit.
#pragma once

#include <stdint.h>

// Set by KaPs2InitIOP; every sound call of the engine does nothing until then.
extern int32_t kasound_irx_loaded;
