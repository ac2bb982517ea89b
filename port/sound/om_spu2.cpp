// The sound chip's registers, voices and frame loop. The mixing of the cores
// and the reverb are in om_spu2_fx.cpp.
#include "port/sound/om_spu2.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "port/sound/om_adpcm.h"

om_spu2_s spu;
om_spu2_io_s om_spu2_io;
uint8_t om_spu2_mem[OM_SPU2_RAM];
SDL_AtomicInt om_spu2_cut[OM_SPU2_VOICES];
om_spu2_fade_s om_spu2_fade[OM_SPU2_VOICES];

static constexpr int16_t om_spu2_gauss_table[512] = {
#include "port/sound/om_spu2_gauss.inc"
};

static constexpr om_spu2_gauss_s om_spu2_gauss_rows(void)
{
    om_spu2_gauss_s g = {};
    for (int i = 0; i < 256; i++) {
        g.row[i][0] = om_spu2_gauss_table[0xFF - i];
        g.row[i][1] = om_spu2_gauss_table[0x1FF - i];
        g.row[i][2] = om_spu2_gauss_table[0x100 + i];
        g.row[i][3] = om_spu2_gauss_table[i];
    }
    return g;
}
constexpr om_spu2_gauss_s om_spu2_gauss = om_spu2_gauss_rows();

enum { OM_SPU2_WORDS = OM_SPU2_RAM / 2, OM_SPU2_WORD_MASK = OM_SPU2_WORDS - 1 };

static int32_t om_clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void om_spu2_init(void)
{
    uint64_t keep_cycle = spu.cycle, keep_frame = spu.frame_cycle, keep_frames = spu.frames;
    memset(&spu, 0, sizeof spu);
    // The chip's clock keeps running through a reset.
    spu.cycle = keep_cycle;
    spu.frame_cycle = keep_frame;
    spu.frames = keep_frames;
    for (int c = 0; c < 2; c++)
        for (int s = SD_S_VMIXL; s <= SD_S_VMIXER; s += 0x100)
            spu.core[c].sw[(s >> 8) - 0x13] = 0xFFFFFF;
    spu.core[0].param[0] = 0xFF0;
    spu.core[1].param[0] = 0xFFC;
    spu.core[1].param[5] = 0x7FFF;
    spu.core[1].param[6] = 0x7FFF;
    memset(om_spu2_fade, 0, sizeof om_spu2_fade);
}

static om_spu2_voice_s *om_spu2_voice(uint16_t code)
{
    int v = (code >> 1) & 0x1F;
    return v < OM_SPU2_CORE_VOICES ? &spu.core[code & 1].voice[v] : nullptr;
}

// Voice register kinds 0 to 7, as fields of the voice.
static uint16_t *om_spu2_voice_reg(om_spu2_voice_s *v, int kind)
{
    uint16_t *regs[5] = {&v->voll, &v->volr, &v->pitch, &v->adsr1, &v->adsr2};
    return kind < 5 ? regs[kind] : nullptr;
}

void om_spu2_set_param(uint16_t code, uint16_t value)
{
    int kind = code >> 8;
    if (code & 0x80) {
        spu.core[code & 1].param[kind & 7] = value;
        return;
    }
    om_spu2_voice_s *v = om_spu2_voice(code);
    if (!v || kind > 7)
        return;
    if (kind == 5) {
        v->env = value & 0x7FFF;
    } else if (kind >= 6) {
        v->vol[kind - 6] = (int16_t)value;
    } else {
        *om_spu2_voice_reg(v, kind) = value;
        if (kind == 3 || kind == 4)
            v->env_set.phase = -1;
        // A fixed volume takes effect at once (bit 14 acts as the sign); a
        // sweep starts from the current volume.
        if (kind <= 1 && !(value & 0x8000))
            v->vol[kind] = (int16_t)(uint16_t)(value * 2);
    }
}

uint16_t om_spu2_get_param(uint16_t code)
{
    int kind = code >> 8;
    if (code & 0x80)
        return spu.core[code & 1].param[kind & 7];
    om_spu2_voice_s *v = om_spu2_voice(code);
    if (!v || kind > 7)
        return 0;
    if (kind == 5)
        return (uint16_t)v->env;
    if (kind >= 6)
        return (uint16_t)v->vol[kind - 6];
    return *om_spu2_voice_reg(v, kind);
}

void om_spu2_set_switch(uint16_t code, uint32_t bits)
{
    om_spu2_core_s *c = &spu.core[code & 1];
    int kind = code >> 8;
    bits &= 0xFFFFFF;
    if (kind < 0x13 || kind > 0x1B)
        return;
    if (kind == 0x15)
        c->kon |= bits;
    else if (kind == 0x16)
        c->koff |= bits;
    else if (kind == 0x17)
        c->sw[kind - 0x13] = 0;
    else
        c->sw[kind - 0x13] = bits;
}

uint32_t om_spu2_get_switch(uint16_t code)
{
    om_spu2_core_s *c = &spu.core[code & 1];
    int kind = code >> 8;
    if (kind == 0x15)
        return c->kon;
    if (kind == 0x16)
        return c->koff;
    return kind >= 0x13 && kind <= 0x1B ? c->sw[kind - 0x13] : 0;
}

void om_spu2_set_addr(uint16_t code, uint32_t address)
{
    int kind = code >> 8;
    if (code & 0x40) {
        om_spu2_voice_s *v = om_spu2_voice(code);
        if (!v)
            return;
        uint32_t word = (address / 2) & 0xFFFF8;
        if (kind == 0x20) {
            v->ssa = word;
        } else if (kind == 0x21) {
            v->lsa = word;
            v->loop_set = true;
        } else if (kind == 0x22) {
            v->nax = word + 1;
        }
        return;
    }
    if (((kind >> 2) & 0xF) == 7)
        spu.core[code & 1].addr[kind & 3] = address;
}

uint32_t om_spu2_get_addr(uint16_t code)
{
    int kind = code >> 8;
    if (code & 0x40) {
        om_spu2_voice_s *v = om_spu2_voice(code);
        if (!v)
            return 0;
        return (kind == 0x20 ? v->ssa : kind == 0x21 ? v->lsa : kind == 0x22 ? v->nax : 0) * 2;
    }
    return ((kind >> 2) & 0xF) == 7 ? spu.core[code & 1].addr[kind & 3] : 0;
}

void om_spu2_set_core_attr(uint16_t code, uint16_t value)
{
    spu.core[code & 1].attr[(code & 0xE) >> 1] = value;
}

uint16_t om_spu2_get_core_attr(uint16_t code)
{
    return spu.core[code & 1].attr[(code & 0xE) >> 1];
}

void om_spu2_voice_trans(uint32_t address, const void *data, size_t length)
{
    if (address >= OM_SPU2_RAM)
        return;
    if (length > OM_SPU2_RAM - address)
        length = OM_SPU2_RAM - address;
    memcpy(om_spu2_mem + address, data, length);
}

uint8_t *om_spu2_ram(void)
{
    return om_spu2_mem;
}

void om_spu2_set_gain(int voice, int32_t gain)
{
    if (voice < 0 || voice >= OM_SPU2_VOICES)
        return;
    gain = om_clamp(gain, 0, 0x8000);
    SDL_SetAtomicInt(&om_spu2_cut[voice], 0x8000 - gain);
}

void om_spu2_fade_in(int voice, int32_t quiet, int32_t rise)
{
    if (voice < 0 || voice >= OM_SPU2_VOICES)
        return;
    om_spu2_fade_s *f = &om_spu2_fade[voice];
    f->armed = true;
    f->quiet = quiet;
    f->rise = rise;
}

void om_spu2_set_tap(om_spu2_tap_fn tap, void *context)
{
    om_spu2_io.tap = tap;
    om_spu2_io.tap_context = context;
}

uint64_t om_spu2_cycle(void)
{
    return spu.cycle;
}

// ---------------------------------------------------------------- envelope

// Decodes the envelope settings of a phase.
static om_spu2_env_s om_spu2_envelope_decode(uint16_t adsr1, uint16_t adsr2, int phase)
{
    int shift, step;
    bool exponential, increase;
    int32_t target = 0;
    switch (phase) {
    case 1:
        shift = (adsr1 >> 10) & 0x1F;
        step = 7 - ((adsr1 >> 8) & 3);
        increase = true;
        exponential = adsr1 >> 15;
        target = 0x7FFF;
        break;
    case 2:
        shift = (adsr1 >> 4) & 0xF;
        step = -8;
        increase = false;
        exponential = true;
        target = ((adsr1 & 0xF) + 1) * 0x800;
        break;
    case 3: {
        shift = (adsr2 >> 8) & 0x1F;
        int s = (adsr2 >> 6) & 3;
        increase = !(adsr2 & 0x4000);
        step = increase ? 7 - s : s - 8;
        exponential = adsr2 >> 15;
        break;
    }
    default:
        shift = adsr2 & 0x1F;
        step = -8;
        increase = false;
        exponential = (adsr2 >> 5) & 1;
        break;
    }
    om_spu2_env_s e;
    e.phase = phase;
    e.step = step * (1 << (shift < 11 ? 11 - shift : 0));
    e.scaled = exponential && !increase;
    int32_t add = 0x8000 >> (shift > 11 ? shift - 11 : 0);
    int32_t slow = 0x2000 >> (shift > 11 ? shift - 11 : 0);
    e.add = add < 1 ? 1 : add;
    e.add_slow = !(exponential && increase) ? e.add : slow < 1 ? 1 : slow;
    e.target = target;
    return e;
}

// One step of the ADSR generator with the settings of the current phase.
// Sustain and release have target 0: their level can only fall to it, so
// "at or below the target" is "at 0".
static inline void om_spu2_envelope(const om_spu2_env_s *e, int *phase, int32_t *level, int32_t *counter)
{
    *counter += *level > 0x6000 ? e->add_slow : e->add;
    if (*counter >= 0x8000) {
        int32_t step = e->scaled ? (e->step * *level) >> 15 : e->step;
        *counter = 0;
        *level = om_clamp(*level + step, 0, 0x7FFF);
    }
    if (*phase == 1) {
        if (*level >= e->target)
            *phase = 2;
    } else if (*level <= e->target) {
        // Decay goes on to sustain; sustain and release end the voice.
        *phase = *phase == 2 ? 3 : 0;
    }
}

// One step of a volume sweep on side `side` (register with bit 15 set).
static void om_spu2_sweep(om_spu2_voice_s *v, int side)
{
    uint16_t reg = side ? v->volr : v->voll;
    if (!(reg & 0x8000))
        return;
    bool exponential = reg & 0x4000, decrease = reg & 0x2000, negative = reg & 0x1000;
    int shift = (reg >> 2) & 0x1F, s = reg & 3;
    int32_t level = v->vol[side];
    int32_t step = decrease ? s - 8 : 7 - s;
    step *= 1 << (shift < 11 ? 11 - shift : 0);
    if (exponential && decrease)
        step = (step * level) >> 15;
    else if (negative)
        step = -step;
    if (s == 3 || shift == 31)
        return;
    int32_t rate = (exponential && !decrease && level > 0x6000) ? 0x2000 : 0x8000;
    int32_t add = rate >> (shift > 11 ? shift - 11 : 0);
    v->sweep_counter[side] += add < 1 ? 1 : add;
    if (v->sweep_counter[side] < 0x8000)
        return;
    v->sweep_counter[side] = 0;
    level += step;
    if (decrease && !exponential && negative)
        level = om_clamp(level, -0x8000, 0);
    else if (decrease)
        level = om_clamp(level, 0, 0x7FFF);
    else
        level = om_clamp(level, -0x8000, 0x7FFF);
    v->vol[side] = level;
}

// ---------------------------------------------------------------- voices

static void om_spu2_key(om_spu2_core_s *core, int c)
{
    if (!(core->kon | core->koff))
        return;
    for (int n = 0; n < OM_SPU2_CORE_VOICES; n++) {
        om_spu2_voice_s *v = &core->voice[n];
        if ((core->koff >> n & 1) && v->phase != 0) {
            v->phase = 4;
            v->env_counter = 0;
        }
    }
    for (int n = 0; n < OM_SPU2_CORE_VOICES; n++) {
        if (!(core->kon >> n & 1))
            continue;
        om_spu2_voice_s *v = &core->voice[n];
        om_spu2_fade_s *f = &om_spu2_fade[c * OM_SPU2_CORE_VOICES + n];
        f->active = f->armed;
        f->armed = false;
        f->counter = 0;
        v->phase = 1;
        v->env = 0;
        v->env_counter = 0;
        v->nax = v->ssa + 1;
        v->frac = 0;
        v->wpos = v->rpos = 0;
        v->hist[0] = v->hist[1] = 0;
        v->loop_set = false;
        v->flags = 0;
        v->decoded = false;
        core->sw[SD_S_ENDX / 256 - 0x13] &= ~(1u << n);
    }
    core->kon = core->koff = 0;
}

// The four samples from the read counter on, each times its coefficient
// >> 15, added. With SSE2 the four 32-bit products come from the low and
// high halves of 16-bit multiplies.
static inline int32_t om_spu2_interpolate(const int16_t *ring, uint32_t rpos, uint32_t frac)
{
    const int16_t *g = om_spu2_gauss.row[(frac >> 4) & 0xFF];
    const int16_t *s = ring + (rpos & 31);
#if defined(__SSE2__)
    __m128i a = _mm_loadl_epi64((const __m128i *)(const void *)s);
    __m128i b = _mm_loadl_epi64((const __m128i *)(const void *)g);
    __m128i p = _mm_srai_epi32(_mm_unpacklo_epi16(_mm_mullo_epi16(a, b), _mm_mulhi_epi16(a, b)), 15);
    p = _mm_add_epi32(p, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 3, 2)));
    p = _mm_add_epi32(p, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(p);
#else
    return ((s[0] * g[0]) >> 15) + ((s[1] * g[1]) >> 15) + ((s[2] * g[2]) >> 15) + ((s[3] * g[3]) >> 15);
#endif
}

// The gains are written by the settings side at any time. They are read once
// per output block of 256 frames (5.3 ms), not per voice and frame: an atomic
// load there is an opaque call that made the compiler reload the voice state
// around it, which cost more than the rest of the voice loop.
static void om_spu2_read_gains(int32_t cut[OM_SPU2_VOICES])
{
    for (int n = 0; n < OM_SPU2_VOICES; n++)
        cut[n] = SDL_GetAtomicInt(&om_spu2_cut[n]);
}

// A frame's four sums of a core: dry left, effect left, dry right, effect
// right (the order of the switches VMIXL to VMIXER), added as one vector.
typedef int32_t om_spu2_sum4_t __attribute__((vector_size(16)));

// Runs voice n of core c for count frames, adding its output to the sums of
// each frame. cut is the port's gain as read for this output block. The
// voice's state is kept in locals for the whole run: stores into the ring
// and the sums could otherwise alias it and make the compiler reload it
// every frame.
static void om_spu2_voice_run(om_spu2_core_s *core, int c, int n, int count, int32_t cut, om_spu2_sum4_t *sums)
{
    om_spu2_voice_s *v = &core->voice[n];
    om_spu2_fade_s *fade = &om_spu2_fade[c * OM_SPU2_CORE_VOICES + n];
    const int voice = c * OM_SPU2_CORE_VOICES + n;
    const bool sound = om_spu2_io.out != nullptr;
    const om_spu2_tap_fn tap = om_spu2_io.tap;
    const uint32_t pitch = v->pitch < 0x3FFF ? v->pitch : 0x3FFF;
    // Most volumes are fixed: only a register with bit 15 sweeps.
    const bool sweep_l = v->voll & 0x8000, sweep_r = v->volr & 0x8000;
    const bool loop_set = v->loop_set;
    // Each sum takes the voice when its switch bit is set: an all-ones or
    // all-zero mask, without branches.
    om_spu2_sum4_t mask;
    for (int i = 0; i < 4; i++)
        mask[i] = -(int32_t)(core->sw[5 + i] >> n & 1);

    uint32_t frac = v->frac, rpos = v->rpos, wpos = v->wpos, nax = v->nax, lsa = v->lsa;
    uint8_t flags = v->flags;
    bool decoded = v->decoded;
    int phase = v->phase;
    int32_t env = v->env, env_counter = v->env_counter;
    om_spu2_env_s e = v->env_set;
    int32_t vol_l = v->vol[0], vol_r = v->vol[1];
    bool fading = fade->active;
    int32_t fade_counter = fade->counter;

    // Sound RAM does not change during a run (see om_spu2_blocks_allowed):
    // the flag byte of the block being played is read when the voice enters
    // the block, not every frame.
    const uint8_t *bytes = nullptr;
    bool entered = true;

    for (int f = 0; f < count; f++) {
        if (sweep_l | sweep_r) {
            if (sweep_l) {
                om_spu2_sweep(v, 0);
                vol_l = v->vol[0];
            }
            if (sweep_r) {
                om_spu2_sweep(v, 1);
                vol_r = v->vol[1];
            }
        }

        // Sample fetch: the flags of the block being played; four samples
        // more whenever fewer than 13 are waiting.
        if (entered) {
            uint32_t block = nax & 0xFFFF8 & OM_SPU2_WORD_MASK;
            bytes = om_spu2_mem + block * 2;
            flags = bytes[1];
            if ((flags & OM_ADPCM_LOOP) && !loop_set)
                lsa = block;
            entered = false;
        }
        if (wpos - rpos <= 12) {
            if (phase != 0) {
                if (!decoded) {
                    om_adpcm_block(v->hist, bytes, v->block);
                    decoded = true;
                }
                const int16_t *four = v->block + ((nax & 7) - 1) * 4;
                // The write counter moves in fours: a group never wraps.
                int16_t *at = v->ring + (wpos & 31);
                memcpy(at, four, 8);
                if (at == v->ring)
                    memcpy(v->ring + 32, four, 8);
                if (tap) {
                    // A tap runs the chip frame by frame, so the voice record
                    // lacks only this frame's changes so far. The callback
                    // observes; it does not program the chip.
                    v->flags = flags;
                    v->lsa = lsa;
                    v->decoded = decoded;
                    tap(om_spu2_io.tap_context, voice, four);
                }
            }
            wpos += 4;
            nax = (nax + 1) & OM_SPU2_WORD_MASK;
            if (!(nax & 7)) {
                decoded = false;
                if (flags & OM_ADPCM_END) {
                    core->sw[SD_S_ENDX / 256 - 0x13] |= 1u << n;
                    nax = lsa;
                    if (!(flags & OM_ADPCM_REPEAT)) {
                        env = 0;
                        phase = 0;
                    }
                }
                nax = (nax + 1) & OM_SPU2_WORD_MASK;
                entered = true;
            }
        }

        if (phase != 0) {
            int32_t sample = sound ? om_spu2_interpolate(v->ring, rpos, frac) : 0;
            if (e.phase != phase) {
                e = om_spu2_envelope_decode(v->adsr1, v->adsr2, phase);
                v->env_set = e;
            }
            om_spu2_envelope(&e, &phase, &env, &env_counter);
            int32_t out = (sample * env) >> 15;
            // The port's additions: the per-voice gain and the fade-in of
            // the voice's current start.
            if (cut)
                out = (int32_t)(((int64_t)out * (0x8000 - cut)) >> 15);
            if (fading) {
                int32_t t = fade_counter++;
                if (t < fade->quiet) {
                    out = 0;
                } else if (t - fade->quiet < fade->rise) {
                    int64_t r = t - fade->quiet;
                    out = (int32_t)(out * r * r / ((int64_t)fade->rise * fade->rise));
                } else {
                    fading = false;
                }
            }
            int32_t l = (out * vol_l) >> 15, r = (out * vol_r) >> 15;
            sums[f] += (om_spu2_sum4_t){l, l, r, r} & mask;
        }

        // Pitch; silent voices keep running through sound RAM.
        frac += pitch;
        rpos += frac >> 12;
        frac &= 0xFFF;
    }

    v->frac = frac;
    v->rpos = rpos;
    v->wpos = wpos;
    v->nax = nax;
    v->lsa = lsa;
    v->flags = flags;
    v->decoded = decoded;
    v->phase = phase;
    v->env = env;
    v->env_counter = env_counter;
    fade->active = fading;
    fade->counter = fade_counter;
}

// Frames run in blocks, each core voice by voice over the whole block, then
// the cores are mixed frame by frame. That gives the same result as frame by
// frame only while nothing but the voice itself is seen between its frames:
// no reverb writes into sound RAM that voices could read, and no tap, whose
// callback sees each frame's voices in turn. The caller keeps a block within
// one output buffer, so the gains and the output callback are fixed in it.
static bool om_spu2_blocks_allowed(void)
{
    return !om_spu2_io.tap && !(om_spu2_io.out && (om_spu2_reverb_writes(0) || om_spu2_reverb_writes(1)));
}

// count frames; a single frame mixes core 0 before core 1's voices run, as
// the chip does.
static void om_spu2_block(int count, const int32_t cut[OM_SPU2_VOICES])
{
    om_spu2_sum4_t sums[2][OM_SPU2_OUT_FRAMES];
    for (int c = 0; c < 2; c++) {
        om_spu2_core_s *core = &spu.core[c];
        om_spu2_key(core, c);
        for (int f = 0; f < count; f++)
            sums[c][f] = (om_spu2_sum4_t){0, 0, 0, 0};
        for (int n = 0; n < OM_SPU2_CORE_VOICES; n++)
            om_spu2_voice_run(core, c, n, count, cut[c * OM_SPU2_CORE_VOICES + n], sums[c]);
        if (count == 1 && om_spu2_io.out)
            om_spu2_mix_core(c, sums[c][0][0], sums[c][0][2], sums[c][0][1], sums[c][0][3]);
    }
    if (count == 1) {
        spu.frames++;
        return;
    }
    for (int f = 0; f < count; f++) {
        if (om_spu2_io.out)
            for (int c = 0; c < 2; c++)
                om_spu2_mix_core(c, sums[c][f][0], sums[c][f][2], sums[c][f][1], sums[c][f][3]);
        spu.frames++;
    }
}

static void om_spu2_deliver(void)
{
    if (om_spu2_io.count && om_spu2_io.out)
        om_spu2_io.out(om_spu2_io.context, om_spu2_io.frames, om_spu2_io.count);
    om_spu2_io.count = 0;
}

void om_spu2_run_to(uint64_t end)
{
    int32_t cut[OM_SPU2_VOICES];
    while (spu.frame_cycle + OM_SPU2_FRAME_CYCLES <= end) {
        if (om_spu2_io.count == 0)
            om_spu2_read_gains(cut);
        uint64_t left = (end - spu.frame_cycle) / OM_SPU2_FRAME_CYCLES;
        int room = OM_SPU2_OUT_FRAMES - om_spu2_io.count;
        int count = left < (uint64_t)room ? (int)left : room;
        if (!om_spu2_blocks_allowed())
            count = 1;
        om_spu2_block(count, cut);
        spu.frame_cycle += (uint64_t)count * OM_SPU2_FRAME_CYCLES;
        if (om_spu2_io.count == OM_SPU2_OUT_FRAMES)
            om_spu2_deliver();
    }
    om_spu2_deliver();
    if (end > spu.cycle)
        spu.cycle = end;
}

void om_spu2_set_output(om_spu2_out_fn out, void *context)
{
    om_spu2_io.out = out;
    om_spu2_io.context = context;
    om_spu2_io.count = 0;
}
