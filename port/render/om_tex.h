// Console texture records decoded for the host: the header, the CLUT's upload
// chain and, per mip level, the DMA chain that carried the pixels to the GS,
// turned into 32-bit colours or one palette index per pixel. Textures that the
// console stored as 4-bit or 8-bit images disguised as 32-bit uploads come out
// right only after the GS memory swizzle, which is simulated here per level.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/render/om_gltex.h"

enum {
    OM_TEX_LEVELS = 7,       // most mip levels a record can carry
    OM_TEX_SIDE_MAX = 1024,  // largest width or height
    OM_TEX_HEADER = 16,      // record header; types 2 and 3 start their first level here
    OM_TEX_CLUT_CHAIN = 32,  // palettised types: the CLUT's upload chain starts here
    OM_TEX_LEVEL_HEADER0 = 16, // level header of a version 0 record
    OM_TEX_LEVEL_HEADER1 = 20, // level header of a version 1 record (adds the upload buffer width)
    OM_TEX_DMA_TAG = 16,
    OM_TEX_VIF_DIRECT = 0x50, // command byte of the VIF code that feeds the GS
    OM_TEX_GIF_AD = 0x0E,     // register descriptor A+D
    OM_TEX_GIF_PACKED = 0,
    OM_TEX_GIF_IMAGE = 2,
    OM_TEX_DMA_CNT = 1,
    OM_TEX_DMA_RET = 6,
    OM_TEX_DMA_END = 7,
    OM_TEX_GS_TRXREG = 0x52,
    OM_TEX_GS_PAGE = 8192,    // bytes of a GS memory page
    OM_TEX_GS_BLOCK = 256,    // bytes of a GS memory block
    OM_TEX_GS_PAGES = 512,    // the GS's 4 MiB of memory
};

// GS pixel storage modes.
enum {
    OM_PSMCT32 = 0x00,
    OM_PSMCT24 = 0x01,
    OM_PSMT8 = 0x13,
    OM_PSMT4 = 0x14,
};

struct om_tex_level {
    uint32_t width;
    uint32_t height;
    uint8_t *pixels; // RGBA8 (console alpha) for types 2 and 3, else one palette index a byte
};

struct om_tex {
    uint32_t version;         // header version 0 or 1 (0 for textures made from engine pixels)
    uint32_t type;            // texture type 2 to 7
    bool alpha;               // the texture's alpha takes part in drawing (GS TCC)
    uint32_t pal_size;        // 0, 16 or 256 entries
    uint8_t palette[256][4];  // RGBA8 in index order, alpha on the console's scale
    uint32_t level_count;     // 0 to 7
    om_tex_level levels[OM_TEX_LEVELS];
    om_gltex gl;              // kept last: zeroing a texture leaves the GPU state alone
};

// Per texture type: the pixel storage mode of the data and the one it was
// uploaded in; 255 marks the types no record may carry.
extern const uint8_t om_tex_psm[8][2];

// The GS's memory arrangements. Block number by block position in a page:
// PSMCT32 and PSMT8 pages are 8 by 4 blocks, PSMT4 pages 4 by 8.
extern const uint8_t om_gs_block32[32];
extern const uint8_t om_gs_block4[32];
// Word of a PSMCT32 block (8 by 8 pixels) by pixel, row by row.
extern const uint8_t om_gs_column32[64];
// Byte of a PSMT8 block (16 by 16 pixels) by pixel, row by row.
extern const uint8_t om_gs_column8[256];
// Nibble of a PSMT4 block (32 by 16 pixels) by pixel, row by row.
extern const uint16_t om_gs_column4[512];

// Decodes a native texture record of size bytes into out (allocated zeroed by
// the caller). False with the reason left by SDL_SetError and out empty.
bool om_tex_decode(om_tex *out, const void *record, size_t size);

// Collects the pixel bytes of one upload chain [start, end) that must carry a
// width by height image of bytes bytes, into out (room for bytes).
bool om_tex_upload(const uint8_t *start, const uint8_t *end, uint32_t width, uint32_t height, size_t bytes,
                   uint8_t *out);

// One row of level 0 as RGBA8 with the alpha scaled to 0..255 (width x 4 bytes).
void om_tex_rgba(const om_tex *tex, uint32_t row, uint8_t *out);

// Frees the level buffers and zeroes every field but the GPU state.
void om_tex_free(om_tex *tex);
