// The host audio output. The sound chip's emulation and its output stream
// are not in this build: opening the output says so (the run goes on
// silent, as it does without a device).
#include "port/sound/om_audio.h"

#include "port/host/om_log.h"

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
