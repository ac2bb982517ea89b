// PS-ADPCM: the sound chip's 16-byte sample blocks and the VAG files that
// carry them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A 16-byte block: byte 0 = filter << 4 | shift, byte 1 = flags, then 14
// bytes of 4-bit samples, low nibble first.
enum {
    OM_ADPCM_BLOCK = 16,
    OM_ADPCM_SAMPLES = 28,
    OM_ADPCM_END = 1,       // last block: go to the loop address
    OM_ADPCM_REPEAT = 2,    // with END: keep playing from the loop address
    OM_ADPCM_LOOP = 4,      // this block is the loop start
};

// Decodes one block into 28 samples; hist[0] is the newest previous output,
// hist[1] the one before, both carried to the next block. Returns the flags.
uint8_t om_adpcm_block(int32_t hist[2], const uint8_t *block, int16_t out[OM_ADPCM_SAMPLES]);

// VAG file header (48 bytes, big-endian fields).
typedef struct om_vag_file_s {
    char magic[4];          // 0x00 "VAGp"
    uint8_t version[4];     // 0x04
    uint8_t reserved[4];    // 0x08
    uint8_t data_size[4];   // 0x0C bytes of ADPCM data after the header
    uint8_t rate[4];        // 0x10 samples per second
    uint8_t rest[28];       // 0x14 name and padding
} om_vag_file_s;
static_assert(sizeof(om_vag_file_s) == 48, "VAG header");
#define OM_VAG_MAGIC "VAGp"
enum { OM_VAG_HEADER = 48 };

typedef struct om_vag_header_s {
    uint32_t version;
    uint32_t data_size;
    uint32_t rate;
} om_vag_header_s;

bool om_vag_header(om_vag_header_s *out, const void *data, size_t size);
// Decodes count whole blocks into samples (count x 28 room). Returns the loop
// start sample (or -1 when the end block does not repeat, or there is no end
// block) in the high 32 bits and the number of samples up to and including
// the end block in the low 32 bits.
int64_t om_vag_decode(const uint8_t *blocks, size_t count, int16_t *samples);
