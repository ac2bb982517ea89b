// kasound: the engine's sound unit (its calls land with the sound driver).
#include "kasound/kasound.h"

int32_t kasound_irx_loaded;
