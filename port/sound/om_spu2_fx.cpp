// The sound chip's second half of each frame: mixing the cores, the reverb
// in its work area of sound RAM, and the output frames.
#include "port/sound/om_spu2.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>

// Finishes a sound frame: om_spu2_mix_core takes a core's dry and wet sums, runs the wet part
// through the reverb and hands the result to core 1 or to the output buffer. Core 0 has to be
// mixed first, because its output is left in core 1's in_l and in_r and read there. The reverb
// computes one side per frame, chosen by the low bit of spu.frames, between two half-band filters,
// and keeps its delay lines in sound RAM. Setting an effect loads the registers and the start
// address that this path reads.
typedef struct om_spu2_fir40_s {
    alignas(16) int16_t tap[40];
} om_spu2_fir40_s;
#endif

om_spu2_presets_s om_spu2_presets;

// The reverb's half-band resampling filter (39 taps, centre 16384).
static constexpr int16_t om_spu2_fir[39] = {
    -0x0001, 0, 0x0002, 0, -0x000A, 0, 0x0023, 0, -0x0067, 0, 0x010A, 0, -0x0268, 0,
    0x0534, 0, -0x0B90, 0, 0x2806, 0x4000, 0x2806, 0, -0x0B90, 0, 0x0534, 0, -0x0268, 0,
    0x010A, 0, -0x0067, 0, 0x0023, 0, -0x000A, 0, 0x0002, 0, -0x0001,
};

enum { OM_MMIX = 0, OM_MVOLL, OM_MVOLR, OM_EVOLL, OM_EVOLR, OM_AVOLL, OM_AVOLR };
enum { OM_ESA = 0, OM_EEA = 1 };

static int32_t om_clamp16(int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

typedef struct om_reverb_area_s {
    uint32_t start, size;   // words
    uint32_t half;          // (frame counter / 2) mod size
} om_reverb_area_s;

// The word at (offset + frame counter / 2) mod size in the work area. The
// frame counter's share is reduced once per frame; a register's offset is
// nearly always inside the area already and needs no division either.
static int16_t *om_rv_at(const om_reverb_area_s *a, int64_t offset)
{
    int64_t size = a->size;
    if (offset < 0 || offset >= size) {
        offset %= size;
        if (offset < 0)
            offset += size;
    }
    // Both terms are below size, so one subtraction wraps the sum. With size 100 and half 30,
    // offset -1 becomes 99, then 129, then 29.
    uint32_t i = (uint32_t)offset + a->half;
    if (i >= a->size)
        i -= a->size;
    return (int16_t *)(void *)om_spu2_mem + ((a->start + i) & (OM_SPU2_RAM / 2 - 1));
}

static int32_t om_rv_read(const om_reverb_area_s *a, int64_t offset)
{
    return *om_rv_at(a, offset);
}

static void om_rv_write(const om_reverb_area_s *a, int64_t offset, int32_t value, bool enable)
{
    // With the effect disabled nothing is stored, yet the reads go on, so the formula keeps
    // sounding whatever the work area holds.
    if (enable)
        *om_rv_at(a, offset) = (int16_t)om_clamp16(value);
}

// One side of the published reverb formula; side 0 left, 1 right.
static int32_t om_spu2_reverb_side(om_spu2_core_s *core, const om_reverb_area_s *a, int side, int32_t in)
{
    const int32_t *r = core->fx.reg;
    bool en = core->attr[SD_C_EFFECT_ENABLE >> 1] != 0;
    int32_t vin = (int16_t)r[side ? OM_RV_VRIN : OM_RV_VLIN];
    int32_t viir = (int16_t)r[OM_RV_VIIR], vwall = (int16_t)r[OM_RV_VWALL];
    int32_t x = (in * vin) >> 15;
    int64_t msame = r[OM_RV_MLSAME + side], dsame = r[OM_RV_DLSAME + side];
    // The cross reflection reads the other side's delay: DRDIFF - side is dRDIFF for the left and
    // dLDIFF for the right.
    int64_t mdiff = r[OM_RV_MLDIFF + side], ddiff = r[OM_RV_DRDIFF - side];
    // The area moves on one word per two frames and a side runs once in that time, so offset m - 1
    // now is the word this side wrote at m last time. The filter moves from it towards the input:
    // input 1000, prev 200 and vIIR 16384 give 600.
    int32_t prev = om_rv_read(a, msame - 1);
    int32_t same = om_clamp16((((x + ((om_rv_read(a, dsame) * vwall) >> 15) - prev) * viir) >> 15) + prev);
    om_rv_write(a, msame, same, en);
    prev = om_rv_read(a, mdiff - 1);
    int32_t diff = om_clamp16((((x + ((om_rv_read(a, ddiff) * vwall) >> 15) - prev) * viir) >> 15) + prev);
    om_rv_write(a, mdiff, diff, en);
    int32_t out = 0;
    static const int combs[4][2] = {
        {OM_RV_MLCOMB1, OM_RV_VCOMB1}, {OM_RV_MLCOMB2, OM_RV_VCOMB2},
        {OM_RV_MLCOMB3, OM_RV_VCOMB3}, {OM_RV_MLCOMB4, OM_RV_VCOMB4},
    };
    for (int i = 0; i < 4; i++)
        out += (om_rv_read(a, r[combs[i][0] + side]) * (int16_t)r[combs[i][1]]) >> 15;
    out = om_clamp16(out);
    static const int apfs[2][3] = {
        {OM_RV_MLAPF1, OM_RV_DAPF1, OM_RV_VAPF1}, {OM_RV_MLAPF2, OM_RV_DAPF2, OM_RV_VAPF2},
    };
    for (int i = 0; i < 2; i++) {
        int64_t m = r[apfs[i][0] + side];
        int32_t vapf = (int16_t)r[apfs[i][2]];
        // An all-pass stage: a share of the word written dAPF steps ago is taken off the input,
        // the difference is stored at m, and old is added back to a share of it. With input 1000,
        // old 400 and vAPF 16384 it stores 800 and passes on 800.
        int32_t old = om_rv_read(a, m - r[apfs[i][1]]);
        out = om_clamp16(out - ((old * vapf) >> 15));
        om_rv_write(a, m, out, en);
        out = om_clamp16(((out * vapf) >> 15) + old);
    }
    return out;
}

// The output interpolation uses the same filter with every coefficient
// doubled and the centre 32767.
static constexpr int16_t om_spu2_fir2[39] = {
    -0x0002, 0, 0x0004, 0, -0x0014, 0, 0x0046, 0, -0x00CE, 0, 0x0214, 0, -0x04D0, 0,
    0x0A68, 0, -0x1720, 0, 0x500C, 0x7FFF, 0x500C, 0, -0x1720, 0, 0x0A68, 0, -0x04D0, 0,
    0x0214, 0, -0x00CE, 0, 0x0046, 0, -0x0014, 0, 0x0004, 0, -0x0002,
};

// Checked at compile time, because the scalar filter reads just the even taps and the centre and
// folds the two halves together; a table that broke this would make it differ from the SSE2 one.
static constexpr bool om_spu2_fir_pairs(const int16_t *k)
{
    for (int i = 0; i < 19; i++)
        if (k[i] != k[38 - i] || (i % 2 == 1 && k[i] != 0))
            return false;
    return true;
}
static_assert(om_spu2_fir_pairs(om_spu2_fir) && om_spu2_fir_pairs(om_spu2_fir2), "mirrored taps, odd ones zero");

#if defined(__SSE2__)
// Both filters with a zero tap in front, 40 taps in five groups of eight
// 16-bit multiply-adds. No coefficient is -32768, so no pair of products
// overflows its 32-bit lane, and the lanes add up to the same integer as
// the 39-tap sum.
static constexpr om_spu2_fir40_s om_spu2_fir40(const int16_t *k)
{
    om_spu2_fir40_s f = {};
    for (int i = 0; i < 39; i++)
        f.tap[i + 1] = k[i];
    return f;
}
static constexpr om_spu2_fir40_s om_spu2_fir40s[2] = {om_spu2_fir40(om_spu2_fir), om_spu2_fir40(om_spu2_fir2)};

static int32_t om_spu2_filter(const int16_t *hist, int newest, bool doubled)
{
    // The window ends at newest and starts 39 samples before it, so newest has to be at least 39;
    // the callers pass p + 64. The oldest sample meets the zero tap.
    const int16_t *w = hist + newest - 39;
    const int16_t *k = om_spu2_fir40s[doubled].tap;
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < 40; i += 8)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_loadu_si128((const __m128i *)(const void *)(w + i)),
                                                _mm_load_si128((const __m128i *)(const void *)(k + i))));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return om_clamp16(_mm_cvtsi128_si32(sum) >> 15);
}
#else
// Every odd tap but the centre is zero and the taps are symmetric: the sum
// is the centre tap plus ten mirrored pairs, the same integers as the full
// 39-tap sum.
static int32_t om_spu2_filter(const int16_t *hist, int newest, bool doubled)
{
    const int16_t *k = doubled ? om_spu2_fir2 : om_spu2_fir;
    const int16_t *w = hist + newest - 38;
    int32_t sum = w[19] * k[19];
    for (int i = 0; i < 19; i += 2)
        sum += (w[i] + w[38 - i]) * k[i];
    return om_clamp16(sum >> 15);
}
#endif

// The work area's start and end words; empty (no reverb) when the start is
// not below the end - 1.
static bool om_spu2_work_area(const om_spu2_core_s *core, uint32_t *start, uint32_t *end)
{
    *start = (core->addr[OM_ESA] / 2) & 0xFFFFF;
    *end = ((core->addr[OM_EEA] / 2) & 0xF0000) + 0x10000;
    return *start < *end - 1;
}

bool om_spu2_reverb_writes(int c)
{
    const om_spu2_core_s *core = &spu.core[c];
    uint32_t start, end;
    return core->attr[SD_C_EFFECT_ENABLE >> 1] != 0 && om_spu2_work_area(core, &start, &end);
}

static void om_spu2_reverb(om_spu2_core_s *core, int32_t fx_l, int32_t fx_r, int32_t out[2])
{
    int p = core->hist_pos;
    // Stored twice, 64 apart, so that the filter's window ending at p + 64 is one unbroken run for
    // each p from 0 to 63.
    core->in_hist[0][p] = core->in_hist[0][p + 64] = (int16_t)fx_l;
    core->in_hist[1][p] = core->in_hist[1][p + 64] = (int16_t)fx_r;
    int side = (int)(spu.frames & 1);
    om_reverb_area_s a;
    uint32_t end;
    int32_t result = 0;
    if (om_spu2_work_area(core, &a.start, &end)) {
        a.size = end - a.start;
        // An even frame and the odd one after it share this value, so the left and right steps see
        // the area at one position.
        a.half = (uint32_t)(spu.frames / 2 % a.size);
        int32_t in = om_spu2_filter(core->in_hist[side], p + 64, false);
        result = om_spu2_reverb_side(core, &a, side, in);
    }
    core->out_hist[side][p] = core->out_hist[side][p + 64] = (int16_t)result;
    // The side not computed gets a zero, which halves the level; the doubled filter makes up for
    // it. A steady 10000 comes out as 9998 or 9999, depending on which taps meet the nonzero
    // samples.
    core->out_hist[side ^ 1][p] = core->out_hist[side ^ 1][p + 64] = 0;
    out[0] = om_spu2_filter(core->out_hist[0], p + 64, true);
    out[1] = om_spu2_filter(core->out_hist[1], p + 64, true);
    core->hist_pos = (p + 1) & 63;
}

void om_spu2_mix_core(int c, int32_t dry_l, int32_t dry_r, int32_t fx_l, int32_t fx_r)
{
    om_spu2_core_s *core = &spu.core[c];
    uint16_t mmix = c == 0 ? core->param[OM_MMIX] & 0xFF0 : core->param[OM_MMIX];
    int32_t dl = (mmix & 0x800) ? om_clamp16(dry_l) : 0;
    int32_t dr = (mmix & 0x400) ? om_clamp16(dry_r) : 0;
    int32_t el = (mmix & 0x200) ? om_clamp16(fx_l) : 0;
    int32_t er = (mmix & 0x100) ? om_clamp16(fx_r) : 0;
    // Core 1 adds core 0's output: bits 8 and 4 to its dry sum, 2 and 1 to the reverb input.
    if (c == 1) {
        if (mmix & 2)
            el = om_clamp16(el + core->in_l);
        if (mmix & 1)
            er = om_clamp16(er + core->in_r);
        if (mmix & 8)
            dl = om_clamp16(dl + core->in_l);
        if (mmix & 4)
            dr = om_clamp16(dr + core->in_r);
    }
    int32_t rv[2];
    om_spu2_reverb(core, el, er, rv);
    int32_t l = om_clamp16(dl + ((rv[0] * (int16_t)core->param[OM_EVOLL]) >> 15));
    int32_t r = om_clamp16(dr + ((rv[1] * (int16_t)core->param[OM_EVOLR]) >> 15));
    // The register is doubled to make a 15-bit fraction: 0x2000 becomes 16384 and halves the
    // level. The cast keeps the sign, so 0x4000 turns into -32768, full volume inverted.
    l = (l * (int16_t)(uint16_t)(core->param[OM_MVOLL] * 2)) >> 15;
    r = (r * (int16_t)(uint16_t)(core->param[OM_MVOLR] * 2)) >> 15;
    if (c == 0) {
        om_spu2_core_s *next = &spu.core[1];
        next->in_l = (l * (int16_t)next->param[OM_AVOLL]) >> 15;
        next->in_r = (r * (int16_t)next->param[OM_AVOLR]) >> 15;
        return;
    }
    // count isn't checked here, so it has to be below OM_SPU2_OUT_FRAMES on entry.
    int16_t *frame = om_spu2_io.frames + om_spu2_io.count * 2;
    // -32768 times a volume of -32768 gives 32768, one above the range, hence the clamp.
    frame[0] = (int16_t)om_clamp16(l);
    frame[1] = (int16_t)om_clamp16(r);
    om_spu2_io.count++;
}

void om_spu2_set_presets(const void *presets)
{
    if (presets)
        memcpy(&om_spu2_presets, presets, sizeof om_spu2_presets);
    else
        memset(&om_spu2_presets, 0, sizeof om_spu2_presets);
}

// Zeroes bytes [end - bytes, end) of sound RAM; a clear that would start
// below sound RAM is skipped.
static void om_spu2_clear_area(uint32_t end, uint32_t bytes)
{
    if (bytes > end || end > OM_SPU2_RAM)
        return;
    memset(om_spu2_mem + end - bytes, 0, bytes);
}

static uint32_t om_spu2_region_end(const om_spu2_core_s *core)
{
    // One past the area's last byte: the end of the 128 KiB block that EEA lies in, so 0x1FFFFF
    // gives 0x200000.
    return (((core->addr[OM_EEA] / 2) & 0xF0000) + 0x10000) * 2;
}

static bool om_spu2_is_address(int reg)
{
    return reg <= OM_RV_DAPF2 || (reg >= OM_RV_MLSAME && reg <= OM_RV_MRAPF2);
}

void om_spu2_set_effect_attr(int core_n, const om_spu2_effect_attr_s *attr)
{
    int mode = attr->mode & 0xFF;
    if (core_n < 0 || core_n > 1 || mode > 9)
        return;
    om_spu2_core_s *core = &spu.core[core_n];
    const om_spu2_preset_s *p = &om_spu2_presets.mode[mode];
    int32_t regs[OM_RV_COUNT];
    for (int i = 0; i < OM_RV_COUNT; i++)
        regs[i] = om_spu2_is_address(i) ? (int32_t)p->reg[i] * 4 : (int16_t)p->reg[i];
    uint32_t mask = p->mask;
    if (mode == 7 || mode == 8) {
        core->fx.delay = attr->delay;
        core->fx.feedback = attr->feedback;
        // Echo and delay move their taps by the delay parameter.
        int32_t d = attr->delay * 32 + 32;
        // d is in words, 32 per delay unit plus 32: delay 3 gives 128, and mLSAME becomes 256 -
        // dAPF1. These values reach the core only where the mask lets them through.
        regs[OM_RV_MLSAME] = 2 * d - regs[OM_RV_DAPF1];
        regs[OM_RV_MRSAME] = d - regs[OM_RV_DAPF2];
        regs[OM_RV_DLSAME] = regs[OM_RV_DRSAME] + d;
        regs[OM_RV_MLCOMB1] = regs[OM_RV_MRCOMB1] + d;
        regs[OM_RV_MLAPF1] = regs[OM_RV_MLAPF2] + d;
        regs[OM_RV_MRAPF1] = regs[OM_RV_MRAPF2] + d;
        regs[OM_RV_VWALL] = (int16_t)(attr->feedback * 258);
    } else {
        core->fx.delay = 0;
        core->fx.feedback = 0;
    }
    int previous = core->fx.mode;
    core->fx.mode = mode;
    core->fx.depth_l = attr->depth_l;
    core->fx.depth_r = attr->depth_r;
    core->param[OM_EVOLL] = (uint16_t)attr->depth_l;
    core->param[OM_EVOLR] = (uint16_t)attr->depth_r;
    bool clear = (attr->mode & 0x100) != 0;
    bool enabled = core->attr[SD_C_EFFECT_ENABLE >> 1] != 0;
    uint32_t end = om_spu2_region_end(core);
    if (clear && enabled && previous != 0)
        om_spu2_clear_area(end, om_spu2_presets.size[previous] * 8);
    // A register whose bit is clear in a nonzero mask keeps the value of the mode before.
    for (int i = 0; i < OM_RV_COUNT; i++)
        if (!mask || (mask >> i & 1))
            core->fx.reg[i] = regs[i];
    uint32_t size = om_spu2_presets.size[mode];
    // The area's end is fixed and its start moves down with the size: EEA 0x1FFFFF and size 0x10
    // give ESA 0x1FFF80.
    core->addr[OM_ESA] = ((core->addr[OM_EEA] & 0x1E0000) + 0x20000 - size * 8) & 0x1FFFF8;
    if (clear && mode != 0)
        om_spu2_clear_area(end, size * 8);
}

void om_spu2_get_effect_attr(om_spu2_effect_attr_s *out, int core_n)
{
    // Here the core number is masked, so 2 reads core 0, while the setter ignores it. The mode
    // comes back without the clear bit.
    const om_spu2_core_s *core = &spu.core[core_n & 1];
    out->mode = core->fx.mode;
    out->depth_l = core->fx.depth_l;
    out->depth_r = core->fx.depth_r;
    out->delay = core->fx.delay;
    out->feedback = core->fx.feedback;
}
