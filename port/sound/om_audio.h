// The host audio output and the sound driver's start-up.
#pragma once

#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"
#include "port/sound/om_kasound.h"

bool om_audio_open(void);
void om_audio_set_buses(int master, int voice);
void om_audio_close(void);

// The stream gain (master / 100) and the sound chip's bus-4 gain.
extern float om_audio_gain;
extern int32_t om_audio_voice_gain;
