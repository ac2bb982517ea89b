// The host audio output: the chip's 48 kHz frames go as floats into an SDL
// device stream. The game thread produces in bursts of game time while the
// device drains by wall time, so the queue is held near 60 ms by nudging the
// stream's frequency ratio within half a percent, and dropped when a stall
// lets it pile up.
#include "port/sound/om_audio.h"

#include "port/host/om_log.h"
#include "port/sound/om_spu2.h"

om_audio_s om_audio = {nullptr, nullptr, 1.0f, {0, 0}, {0, 0}};

static const uint8_t om_audio_silence[2048] = {0};

static int om_audio_clamp(int v)
{
    return v < 0 ? 0 : v > 100 ? 100 : v;
}

bool om_audio_open(void)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (!om_audio.mutex && !(om_audio.mutex = SDL_CreateMutex()))
        return false;
    SDL_AudioSpec spec = {SDL_AUDIO_F32, 2, OM_AUDIO_RATE};
    SDL_AudioStream *stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (!stream)
        return false;
    SDL_LockMutex(om_audio.mutex);
    om_audio.stream = stream;
    SDL_SetAudioStreamGain(stream, om_audio.gain);
    SDL_UnlockMutex(om_audio.mutex);
    SDL_ResumeAudioStreamDevice(stream);
    om_spu2_set_output(om_audio_out, nullptr);
    return true;
}

void om_audio_set_buses(int master, int voice)
{
    om_spu2_set_gain(4, om_audio_clamp(voice) * 32768 / 100);
    float gain = (float)om_audio_clamp(master) / 100.0f;
    om_audio.gain = gain;
    if (!om_audio.mutex)
        return;
    SDL_LockMutex(om_audio.mutex);
    if (om_audio.stream)
        SDL_SetAudioStreamGain(om_audio.stream, gain);
    SDL_UnlockMutex(om_audio.mutex);
}

void om_audio_close(void)
{
    if (!om_audio.mutex)
        return;
    SDL_LockMutex(om_audio.mutex);
    SDL_DestroyAudioStream(om_audio.stream);
    om_audio.stream = nullptr;
    SDL_UnlockMutex(om_audio.mutex);
}

float om_audio_ratio(int q)
{
    float c = (float)(q - OM_AUDIO_TARGET_MS) / (float)OM_AUDIO_TARGET_MS * 0.005f;
    c = c < -0.005f ? -0.005f : c > 0.005f ? 0.005f : c;
    return 1.0f + c;
}

void om_audio_out(void *context, const int16_t *frames, int count)
{
    (void)context;
    if (!om_audio.mutex)
        return;
    SDL_LockMutex(om_audio.mutex);
    SDL_AudioStream *stream = om_audio.stream;
    if (!stream) {
        SDL_UnlockMutex(om_audio.mutex);
        return;
    }
    if (SDL_GetAudioStreamQueued(stream) == 0) {
        for (int left = OM_AUDIO_PRIME_BYTES; left > 0; left -= (int)sizeof om_audio_silence)
            SDL_PutAudioStreamData(stream, om_audio_silence,
                                   left < (int)sizeof om_audio_silence ? left : (int)sizeof om_audio_silence);
    }
    float chunk[OM_SPU2_OUT_FRAMES * 2];
    for (int done = 0; done < count;) {
        int n = count - done < OM_SPU2_OUT_FRAMES ? count - done : OM_SPU2_OUT_FRAMES;
        for (int i = 0; i < n * 2; i++) {
            int ch = i & 1;
            float x = (float)frames[done * 2 + i] / 32767.0f;
            // The DC blocker: y = x - x_prev + 0.995 y_prev.
            float y = x - om_audio.x_prev[ch] + 0.995f * om_audio.y_prev[ch];
            om_audio.x_prev[ch] = x;
            om_audio.y_prev[ch] = y;
            chunk[i] = y;
        }
        SDL_PutAudioStreamData(stream, chunk, n * OM_AUDIO_FRAME_BYTES);
        done += n;
    }
    int q = (int)((int64_t)(SDL_GetAudioStreamQueued(stream) / OM_AUDIO_FRAME_BYTES) * 1000 / OM_AUDIO_RATE);
    if (q > OM_AUDIO_CLEAR_MS)
        SDL_ClearAudioStream(stream);
    else
        SDL_SetAudioStreamFrequencyRatio(stream, om_audio_ratio(q));
    SDL_UnlockMutex(om_audio.mutex);
}
