// The emulated sound chip: two cores of 24 voices, 2 MiB of sound RAM,
// PS-ADPCM voices, reverb, 48 kHz stereo output. Programmed through entry
// codes shaped like the console sound library's: bit 0 = core, bits 1-5 =
// voice, bits 8-15 = register kind.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"

enum {
    OM_SPU2_RAM = 2 * 1024 * 1024,
    OM_SPU2_VOICES = 48,
    OM_SPU2_CORE_VOICES = 24,
    OM_SPU2_FRAME_CYCLES = 768,         // chip cycles per 48 kHz frame
    OM_SPU2_OUT_FRAMES = 256,
    OM_SPU2_PRESETS = 720,
    OM_SPU2_MODES = 10,
};
#define OM_SPU2_HZ 36864000ull

// Voice registers.
enum {
    SD_VP_VOLL = 0x000, SD_VP_VOLR = 0x100, SD_VP_PITCH = 0x200, SD_VP_ADSR1 = 0x300,
    SD_VP_ADSR2 = 0x400, SD_VP_ENVX = 0x500, SD_VP_VOLXL = 0x600, SD_VP_VOLXR = 0x700,
};
// Core parameters.
enum {
    SD_P_MMIX = 0x880, SD_P_MVOLL = 0x980, SD_P_MVOLR = 0xA80, SD_P_EVOLL = 0xB80,
    SD_P_EVOLR = 0xC80, SD_P_AVOLL = 0xD80, SD_P_AVOLR = 0xE80, SD_P_BVOLL = 0xF80,
};
// Switches (24 bits, bit n = voice n).
enum {
    SD_S_KON = 0x1500, SD_S_KOFF = 0x1600, SD_S_ENDX = 0x1700, SD_S_VMIXL = 0x1800,
    SD_S_VMIXEL = 0x1900, SD_S_VMIXR = 0x1A00, SD_S_VMIXER = 0x1B00,
};
// Addresses: voice (bit 6) and core.
enum { SD_VA_SSA = 0x2040, SD_VA_LSAX = 0x2140, SD_VA_NAX = 0x2240, SD_A_ESA = 0x1C00, SD_A_EEA = 0x1D00 };
// Core attributes (code & 0xE).
enum { SD_C_EFFECT_ENABLE = 2, SD_C_SPDIF_MODE = 10 };

// Entry code of a register kind for voice n (0-47).
static inline uint16_t om_spu2_voice_code(int kind, int n)
{
    return (uint16_t)(kind | (n / OM_SPU2_CORE_VOICES) | (n % OM_SPU2_CORE_VOICES) << 1);
}

typedef void (*om_spu2_out_fn)(void *context, const int16_t *frames, int count);
typedef void (*om_spu2_tap_fn)(void *context, int voice, const int16_t samples[4]);

// The envelope generator's settings for one phase, decoded from the ADSR
// registers when the phase starts or a register is written, not per sample:
// the phase they were decoded for (-1 none), the shifted step, the counter
// increments at or below level 0x6000 and above it (slower only for an
// exponential increase), the phase's target and the kind of its slope.
typedef struct om_spu2_env_s {
    int phase;
    int32_t step, add, add_slow, target;
    bool scaled;                    // exponential decrease: the step scales with the level
} om_spu2_env_s;

typedef struct om_spu2_voice_s {
    uint16_t voll, volr, pitch, adsr1, adsr2;
    uint32_t ssa, lsa, nax;         // 16-bit-word addresses of sound RAM
    bool loop_set;                  // the loop address came from the register
    uint8_t flags;                  // flag byte of the block being played
    uint32_t frac;                  // pitch counter, 12 bits
    uint32_t wpos, rpos;            // sample write and read counters
    // 32 decoded samples; the first four are repeated after the end so that
    // the four read from any position lie side by side.
    int16_t ring[32 + 4];
    bool decoded;
    int16_t block[28];
    int32_t hist[2];
    int phase;                      // 0 off, 1 attack, 2 decay, 3 sustain, 4 release
    int32_t env, env_counter;
    om_spu2_env_s env_set;          // decoded for the current phase
    int32_t vol[2], sweep_counter[2];
} om_spu2_voice_s;

// Reverb registers in the published order; addresses as word offsets.
enum {
    OM_RV_DAPF1, OM_RV_DAPF2, OM_RV_VIIR, OM_RV_VCOMB1, OM_RV_VCOMB2, OM_RV_VCOMB3, OM_RV_VCOMB4,
    OM_RV_VWALL, OM_RV_VAPF1, OM_RV_VAPF2, OM_RV_MLSAME, OM_RV_MRSAME, OM_RV_MLCOMB1, OM_RV_MRCOMB1,
    OM_RV_MLCOMB2, OM_RV_MRCOMB2, OM_RV_DLSAME, OM_RV_DRSAME, OM_RV_MLDIFF, OM_RV_MRDIFF,
    OM_RV_MLCOMB3, OM_RV_MRCOMB3, OM_RV_MLCOMB4, OM_RV_MRCOMB4, OM_RV_DLDIFF, OM_RV_DRDIFF,
    OM_RV_MLAPF1, OM_RV_MRAPF1, OM_RV_MLAPF2, OM_RV_MRAPF2, OM_RV_VLIN, OM_RV_VRIN, OM_RV_COUNT
};

typedef struct om_spu2_effect_s {
    int mode;
    int16_t depth_l, depth_r;
    int32_t delay, feedback;
    int32_t reg[OM_RV_COUNT];
} om_spu2_effect_s;

typedef struct om_spu2_core_s {
    om_spu2_voice_s voice[OM_SPU2_CORE_VOICES];
    uint16_t param[8];              // MMIX, MVOLL, MVOLR, EVOLL, EVOLR, AVOLL, AVOLR, BVOLL
    uint32_t sw[9];                 // switches 0x13 to 0x1B
    uint32_t kon, koff;
    uint32_t addr[4];               // ESA, EEA and two more as storage
    uint16_t attr[8];
    om_spu2_effect_s fx;
    int16_t in_hist[2][128], out_hist[2][128];
    int hist_pos;
    int32_t in_l, in_r;             // core 0's output into core 1
} om_spu2_core_s;

typedef struct om_spu2_fade_s {
    bool armed, active;
    int32_t quiet, rise, counter;
} om_spu2_fade_s;

typedef struct om_spu2_s {
    om_spu2_core_s core[2];
    uint64_t cycle, frame_cycle, frames;
} om_spu2_s;

typedef struct om_spu2_io_s {
    om_spu2_out_fn out;
    void *context;
    int16_t frames[OM_SPU2_OUT_FRAMES * 2];
    int count;
    om_spu2_tap_fn tap;
    void *tap_context;
} om_spu2_io_s;

// The preset block read from the disc: ten work-area sizes (8-byte units),
// then a record per effect mode.
typedef struct om_spu2_preset_s {
    uint32_t mask;          // 0x00 registers it sets (bit n = n-th register; 0 = all)
    uint16_t reg[32];       // 0x04 dAPF1 .. vRIN
} om_spu2_preset_s;
static_assert(sizeof(om_spu2_preset_s) == 68, "preset record");
typedef struct om_spu2_presets_s {
    uint32_t size[OM_SPU2_MODES];                // 0x000
    om_spu2_preset_s mode[OM_SPU2_MODES];        // 0x028
} om_spu2_presets_s;
static_assert(sizeof(om_spu2_presets_s) == OM_SPU2_PRESETS, "preset block");

typedef struct om_spu2_effect_attr_s {
    int mode;               // bit 8: clear the work area
    int16_t depth_l, depth_r;
    int32_t delay, feedback;
} om_spu2_effect_attr_s;

extern om_spu2_s spu;
extern om_spu2_io_s om_spu2_io;
extern uint8_t om_spu2_mem[OM_SPU2_RAM];
extern SDL_AtomicInt om_spu2_cut[OM_SPU2_VOICES];
extern om_spu2_fade_s om_spu2_fade[OM_SPU2_VOICES];
extern om_spu2_presets_s om_spu2_presets;
// The Gaussian interpolation table as 256 rows of four coefficients, in the
// order of the four samples they weigh (oldest first): row i holds entries
// 0xFF - i, 0x1FF - i, 0x100 + i and i of the chip's 512-entry table.
typedef struct om_spu2_gauss_s {
    alignas(8) int16_t row[256][4];
} om_spu2_gauss_s;
extern const om_spu2_gauss_s om_spu2_gauss;

void om_spu2_init(void);
void om_spu2_set_param(uint16_t code, uint16_t value);
uint16_t om_spu2_get_param(uint16_t code);
void om_spu2_set_switch(uint16_t code, uint32_t bits);
uint32_t om_spu2_get_switch(uint16_t code);
void om_spu2_set_addr(uint16_t code, uint32_t address);
uint32_t om_spu2_get_addr(uint16_t code);
void om_spu2_set_core_attr(uint16_t code, uint16_t value);
uint16_t om_spu2_get_core_attr(uint16_t code);
void om_spu2_voice_trans(uint32_t address, const void *data, size_t length);
uint8_t *om_spu2_ram(void);
void om_spu2_set_gain(int voice, int32_t gain);
void om_spu2_fade_in(int voice, int32_t quiet, int32_t rise);
void om_spu2_set_tap(om_spu2_tap_fn tap, void *context);
void om_spu2_run_to(uint64_t cycle);
uint64_t om_spu2_cycle(void);

void om_spu2_set_output(om_spu2_out_fn out, void *context);
void om_spu2_set_presets(const void *presets);
void om_spu2_set_effect_attr(int core, const om_spu2_effect_attr_s *attr);
void om_spu2_get_effect_attr(om_spu2_effect_attr_s *out, int core);

// Per-core frame steps, shared by the voice and mixing halves of the chip.
void om_spu2_mix_core(int c, int32_t dry_l, int32_t dry_r, int32_t fx_l, int32_t fx_r);
// Whether mixing core c writes its reverb into sound RAM.
bool om_spu2_reverb_writes(int c);
