// PS-ADPCM decoding, exactly as the sound chip does it: the prediction is
// rounded (+32 >> 6) and every output, and so the history, is clamped.
#include "port/sound/om_adpcm.h"

#include <string.h>

#include "port/host/sdl3/om_sdl3.h"

// The five prediction filters {f0, f1} (in 64ths); 5 to 15 predict nothing.
static const int32_t om_adpcm_filters[16][2] = {
    {0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60},
};

// Each sample is a prediction from the two newest outputs plus a scaled 4-bit step. The filter
// number is a nibble, at most 15, so it stays inside the 16-row table.
uint8_t om_adpcm_block(int32_t hist[2], const uint8_t *block, int16_t out[OM_ADPCM_SAMPLES])
{
    int shift = block[0] & 0x0F;
    const int32_t *f = om_adpcm_filters[block[0] >> 4];
    int32_t s1 = hist[0], s2 = hist[1];
    for (int i = 0; i < OM_ADPCM_SAMPLES; i++) {
        int nibble = (block[2 + i / 2] >> ((i & 1) * 4)) & 0x0F;
        int32_t n = (int32_t)(int8_t)(uint8_t)(nibble << 4) >> 4;     // sign-extend 4 bits
        // The step is raised to the top of the 16-bit range and then shifted down: a nibble of 7
        // with shift 4 adds 28672 >> 4 = 1792.
        int32_t s = ((n * 4096) >> shift) + ((f[0] * s1 + f[1] * s2 + 32) >> 6);
        s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
        out[i] = (int16_t)s;
        s2 = s1;
        s1 = s;
    }
    hist[0] = s1;
    hist[1] = s2;
    return block[1];
}

static uint32_t om_vag_be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

bool om_vag_header(om_vag_header_s *out, const void *data, size_t size)
{
    if (size < OM_VAG_HEADER)
        return SDL_SetError("VAG of %llu bytes has no header", (unsigned long long)size);
    om_vag_file_s file;
    memcpy(&file, data, sizeof file);
    if (memcmp(file.magic, OM_VAG_MAGIC, 4))
        return SDL_SetError("not a VAG (no VAGp magic)");
    // The fields are filled before the two size checks, so they count only when the result is
    // true.
    out->version = om_vag_be32(file.version);
    out->data_size = om_vag_be32(file.data_size);
    out->rate = om_vag_be32(file.rate);
    // size is at least 48 here, so the subtraction cannot wrap.
    if (out->data_size > size - OM_VAG_HEADER)
        return SDL_SetError("VAG data (%u bytes) runs past the file (%llu bytes)", out->data_size,
                            (unsigned long long)size);
    if (out->data_size % OM_ADPCM_BLOCK)
        return SDL_SetError("VAG data (%u bytes) is not whole blocks", out->data_size);
    return true;
}

int64_t om_vag_decode(const uint8_t *blocks, size_t count, int16_t *samples)
{
    int32_t hist[2] = {0, 0};
    int64_t loop = 0;
    for (size_t b = 0; b < count; b++) {
        uint8_t flags = om_adpcm_block(hist, blocks + b * OM_ADPCM_BLOCK, samples + b * OM_ADPCM_SAMPLES);
        // Testing the loop mark before the end mark lets a block that carries both loop to itself.
        // Without a mark, a repeating end goes back to sample 0.
        if (flags & OM_ADPCM_LOOP)
            loop = (int64_t)(b * OM_ADPCM_SAMPLES);
        if (flags & OM_ADPCM_END) {
            int64_t start = (flags & OM_ADPCM_REPEAT) ? loop : -1;
            // With the loop mark on block 2 and a repeating end on block 9, the high half is 56
            // and the low half 280.
            return (int64_t)((uint64_t)(uint32_t)start << 32 | (uint32_t)((b + 1) * OM_ADPCM_SAMPLES));
        }
    }
    return (int64_t)((uint64_t)0xFFFFFFFFu << 32 | (uint32_t)(count * OM_ADPCM_SAMPLES));
}
