// The host audio output and the sound driver's start-up.
#pragma once

#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"

struct om_vfs_s;

bool om_audio_open(void);
void om_audio_set_buses(int master, int voice);
void om_audio_close(void);

// The stream gain (master / 100) and the sound chip's bus-4 gain.
extern float om_audio_gain;
extern int32_t om_audio_voice_gain;

bool om_disc_ntsc(void);

typedef uint64_t (*om_kasound_clock_fn)(void);
void om_kasound_init(om_vfs_s *vfs, om_kasound_clock_fn clock);
void om_kasound_cd_moved(void);
void om_kasound_set_hardware_speed(bool on);
