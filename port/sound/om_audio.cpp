// The host audio output: a 48 kHz float stereo device. The sound chip's
// emulation is not in this build, so the device plays silence at the
// stored gain; the driver's start-up keeps what it is given.
#include "port/sound/om_audio.h"

#include <string.h>

#include "port/host/om_log.h"
#include "port/host/zz_pending_f13.h"

enum { OM_AUDIO_RATE = 48000, OM_AUDIO_CHANNELS = 2, OM_AUDIO_SAMPLES = 1024 };

float om_audio_gain = 1.0f;
int32_t om_audio_voice_gain = 32768;
static SDL_AudioDeviceID om_audio_device;

static void om_audio_fill(void *user, Uint8 *stream, int len)
{
    (void)user;
    memset(stream, 0, (size_t)len);
}

bool om_audio_open(void)
{
    if (om_audio_device)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return SDL_SetError("%s", SDL_GetError());
    SDL_AudioSpec want = {};
    want.freq = OM_AUDIO_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = OM_AUDIO_CHANNELS;
    want.samples = OM_AUDIO_SAMPLES;
    want.callback = om_audio_fill;
    SDL_AudioSpec got;
    om_audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (!om_audio_device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return SDL_SetError("%s", SDL_GetError());
    }
    SDL_PauseAudioDevice(om_audio_device, 0);
    return true;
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

void om_audio_close(void)
{
    if (!om_audio_device)
        return;
    SDL_CloseAudioDevice(om_audio_device);
    om_audio_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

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
