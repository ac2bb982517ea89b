// The host audio output and the sound driver's start-up.
#pragma once

#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"
#include "port/sound/om_kasound.h"

enum {
    OM_AUDIO_RATE = 48000,
    OM_AUDIO_FRAME_BYTES = 8,           // two floats
    OM_AUDIO_PRIME_BYTES = 23040,       // 2,880 frames of silence: 60 ms
    OM_AUDIO_TARGET_MS = 60,
    OM_AUDIO_CLEAR_MS = 250,
};

typedef struct om_audio_s {
    SDL_Mutex *mutex;
    SDL_AudioStream *stream;        // null while closed
    float gain;
    float x_prev[2], y_prev[2];     // DC blocker, per channel
} om_audio_s;
extern om_audio_s om_audio;

bool om_audio_open(void);
void om_audio_set_buses(int master, int voice);
void om_audio_close(void);
// The sound chip's output: count stereo frames of 16-bit samples.
void om_audio_out(void *context, const int16_t *frames, int count);
// The frequency ratio for q milliseconds queued.
float om_audio_ratio(int q);
