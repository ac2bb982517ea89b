// A recording stand-in for the sound driver's server: it keeps every remote
// call with the commands of its packet, and answers from a script. The
// sound client's tests and the game sound table's tests put it into the
// sound service table.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "kamath/kamath.h"
#include "kasound/kasound.h"
#include "port/host/om_game.h"
#include "port/host/om_services.h"

namespace sound_server {

struct command_s {
    int id;
    std::vector<uint16_t> args;
};

struct call_s {
    int function;
    int size;
    uint64_t us; // game time of the call
    std::vector<command_s> commands;
};

// The 512-byte reply, field by field as the client reads it.
struct reply_s {
    uint8_t bytes[KASOUND_REPLY_BYTES];
    void set(int offset, int32_t v) { memcpy(bytes + offset, &v, sizeof v); }
    int32_t get(int offset) const
    {
        int32_t v;
        memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    // The 2-bit key state of a voice.
    void key(int voice, int state)
    {
        int off = KASOUND_REPLY_KEY_STATUS + 4 * (voice / 16), shift = 30 - 2 * (voice % 16);
        uint32_t w = (uint32_t)get(off);
        w = (w & ~(3u << shift)) | (uint32_t)state << shift;
        set(off, (int32_t)w);
    }
};

inline std::vector<call_s> calls;
// Effect and stream starts that reached the server since install.
inline uint32_t started;
// Called for every call after it was recorded; writes the reply. Unset: the
// reply of the call before is sent again (a driver whose state stays).
inline std::function<void(const call_s &, reply_s &)> script;
inline reply_s state;

// Reads a packet the way the driver walks it: count, then id, n, n words.
inline std::vector<command_s> walk(const uint16_t *w, int words)
{
    std::vector<command_s> out;
    if (words < 3)
        return out;
    int count = (int16_t)w[0], at = 1;
    for (int c = 0; c < count && at + 1 < words; c++) {
        int n = (int16_t)w[at + 1];
        if (n < 0 || at + 2 + n > words)
            break;
        out.push_back({w[at], std::vector<uint16_t>(w + at + 2, w + at + 2 + n)});
        at += n + 2;
    }
    return out;
}

inline void rpc(int function, const void *send, int size, void *receive, int receive_size)
{
    call_s c{function, size, om_game_us(), walk((const uint16_t *)send, size / 2)};
    calls.push_back(c);
    for (const command_s &k : c.commands)
        started += k.id == KASOUND_CMD_PLAY_SFX || k.id == KASOUND_CMD_PLAY_STREAM;
    if (script)
        script(calls.back(), state);
    memcpy(receive, state.bytes, (size_t)(receive_size < KASOUND_REPLY_BYTES ? receive_size : KASOUND_REPLY_BYTES));
}

// Every command sent since the last take, in order.
inline std::vector<command_s> take(void)
{
    std::vector<command_s> all;
    for (const call_s &c : calls)
        all.insert(all.end(), c.commands.begin(), c.commands.end());
    calls.clear();
    return all;
}

inline std::vector<command_s> of(const std::vector<command_s> &all, int id)
{
    std::vector<command_s> out;
    for (const command_s &c : all)
        if (c.id == id)
            out.push_back(c);
    return out;
}

// A client bound to this server with an empty packet and a silent chip, and
// a stepped game clock at 60 Hz.
inline void install(void)
{
    if (!om_game.mutex)
        om_game_init(true, 60);
    om_sound_services.rpc = rpc;
    calls.clear();
    started = 0;
    script = nullptr;
    memset(&state, 0, sizeof state);
    state.set(KASOUND_REPLY_REQUEST_LOAD, -1);
    memset(sbuff2, 0, sizeof sbuff2);
    memcpy(sbuff2, state.bytes, sizeof state.bytes);
    SOUND_CopyIOPBuffer();
    senddata[0] = 0;
    IOP_Cnt = 0;
    SChan = KASOUND_ONESHOT_FIRST;
    fileinfo_cnt = 0;
    kasound_irx_loaded = 1;
    NoSoundPlease = 0;
    kasound_fade_start = 2.0f;
    kasound_fade_end = 15.0f;
    kasound_dpl_enabled = 1;
    KaSoundInitLoopInfo();
    SOUND_InitIOP();
}

// For the tests of the game's units, whose sounds go down the whole road:
// the client bound to this server, sample rows 0..rows-1 resident effects,
// and a listener at `at` that hears every sound within `reach` at full
// volume and none beyond it. unhear puts back the service found before and
// silences the client again.
inline kavec_s listener_at;
inline void (*rpc_before)(int, const void *, int, void *, int);

inline void hear(kavec_s at, float reach, int rows)
{
    rpc_before = om_sound_services.rpc;
    install();
    for (int i = 0; i < rows && i < KASOUND_SAMPLES; i++) {
        ADPCM_FileNames[i] = kasound_filename_info_s{};
        snprintf(ADPCM_FileNames[i].name, sizeof ADPCM_FileNames[i].name, "SFX\\S%03d.VAG", i);
        ADPCM_FileNames[i].rate = 22050;
        ADPCM_FileNames[i].loop = 1;
        ADPCM_FileNames[i].id = KASOUND_RESIDENT + i;
    }
    listener_at = at;
    KaSoundListener(&listener_at);
    kasound_fade_start = kasound_fade_end = reach;
}

// The sounds the server heard so far; what the client still holds in its
// packet is sent first, as the game's once-a-frame update sends it.
inline uint32_t heard(void)
{
    FlushIOPCommand(1);
    return started;
}

inline void unhear(void)
{
    kasound_irx_loaded = 0;
    KaSoundListener(nullptr);
    om_sound_services.rpc = rpc_before;
}

} // namespace sound_server
