// The host audio output and the sound driver's start-up. The sound chip's
// emulation and its output stream are not in this build: opening the
// output says so (the run goes on silent, as it does without a device),
// and the driver's start-up keeps what it is given.
#include "port/sound/om_audio.h"

#include <string.h>

#include "port/host/om_log.h"
#include "port/host/zz_pending_f13.h"

float om_audio_gain = 1.0f;
int32_t om_audio_voice_gain = 32768;

bool om_audio_open(void)
{
    return SDL_SetError("the sound output is not in this build yet");
}

static int om_audio_clamp(int v)
{
    return v < 0 ? 0 : v > 100 ? 100 : v;
}

void om_audio_set_buses(int master, int voice)
{
    om_audio_gain = (float)om_audio_clamp(master) / 100.0f;
    om_audio_voice_gain = om_audio_clamp(voice) * 32768 / 100;
}

void om_audio_close(void) {}

bool om_disc_ntsc(void)
{
    const om_vfs_s *vfs = om_shim_file_vfs();
    return vfs && vfs->manifest && vfs->manifest->region && strcmp(vfs->manifest->region, "NTSC") == 0;
}

static om_vfs_s *om_kasound_vfs;
static om_kasound_clock_fn om_kasound_clock;
static bool om_kasound_hardware_speed;

void om_kasound_init(om_vfs_s *vfs, om_kasound_clock_fn clock)
{
    om_kasound_vfs = vfs;
    om_kasound_clock = clock;
}

void om_kasound_cd_moved(void) {}

void om_kasound_set_hardware_speed(bool on)
{
    om_kasound_hardware_speed = on;
}
