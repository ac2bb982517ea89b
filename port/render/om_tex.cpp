// Console texture records decoded for the host.
#include "port/render/om_tex.h"

#include <string.h>

#include "port/host/sdl3/om_sdl3.h"

// Decodes a texture record: a header, a palette when the pixels are indices, then the mip levels.
// om_tex_decode checks the header against this table, whose rows give each type's texture format
// and upload format. om_tex_upload then copies palette and level data out of their DMA and GIF
// packets. Types 6 and 7 were uploaded as 32-bit images, so unswizzle replays the upload into
// simulated GS memory and reads indices back through the tables below. The om_tex owns its pixels
// until om_tex_free; om_tex_rgba converts rows of the first level.
const uint8_t om_tex_psm[8][2] = {
    {255, 255},             // 0: 16-bit colour, never a native record
    {255, 255},             // 1: 16-bit colour with alpha, never a native record
    {OM_PSMCT24, OM_PSMCT24},
    {OM_PSMCT32, OM_PSMCT32},
    {OM_PSMT4, OM_PSMT4},
    {OM_PSMT8, OM_PSMT8},
    {OM_PSMT4, OM_PSMCT32}, // 4-bit indices uploaded as a 32-bit image
    {OM_PSMT8, OM_PSMCT32}, // 8-bit indices uploaded as a 32-bit image
};

// Block number inside a page, indexed by block row * 8 + block column. It serves both the 32-bit
// writes, with blocks of 8 by 8 pixels, and the PSMT8 reads, with blocks of 16 by 16.
const uint8_t om_gs_block32[32] = {
    0, 1, 4, 5, 16, 17, 20, 21,
    2, 3, 6, 7, 18, 19, 22, 23,
    8, 9, 12, 13, 24, 25, 28, 29,
    10, 11, 14, 15, 26, 27, 30, 31,
};

// The same for PSMT4, whose page is 4 blocks wide and 8 high, each block 32 by 16 pixels. Pixel
// (32, 0) uses entry 1 and so lies in block 2.
const uint8_t om_gs_block4[32] = {
    0, 2, 8, 10,
    1, 3, 9, 11,
    4, 6, 12, 14,
    5, 7, 13, 15,
    16, 18, 24, 26,
    17, 19, 25, 27,
    20, 22, 28, 30,
    21, 23, 29, 31,
};

// Word number inside a block for a 32-bit pixel, by y * 8 + x. Pixel (2, 0) is word 4, so its
// bytes start at 16.
const uint8_t om_gs_column32[64] = {
    0, 1, 4, 5, 8, 9, 12, 13,
    2, 3, 6, 7, 10, 11, 14, 15,
    16, 17, 20, 21, 24, 25, 28, 29,
    18, 19, 22, 23, 26, 27, 30, 31,
    32, 33, 36, 37, 40, 41, 44, 45,
    34, 35, 38, 39, 42, 43, 46, 47,
    48, 49, 52, 53, 56, 57, 60, 61,
    50, 51, 54, 55, 58, 59, 62, 63,
};

// Byte number inside a block for a PSMT8 pixel, by y * 16 + x.
const uint8_t om_gs_column8[256] = {
    0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54,
    8, 12, 24, 28, 40, 44, 56, 60, 10, 14, 26, 30, 42, 46, 58, 62,
    33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23,
    41, 45, 57, 61, 9, 13, 25, 29, 43, 47, 59, 63, 11, 15, 27, 31,
    96, 100, 112, 116, 64, 68, 80, 84, 98, 102, 114, 118, 66, 70, 82, 86,
    104, 108, 120, 124, 72, 76, 88, 92, 106, 110, 122, 126, 74, 78, 90, 94,
    65, 69, 81, 85, 97, 101, 113, 117, 67, 71, 83, 87, 99, 103, 115, 119,
    73, 77, 89, 93, 105, 109, 121, 125, 75, 79, 91, 95, 107, 111, 123, 127,
    128, 132, 144, 148, 160, 164, 176, 180, 130, 134, 146, 150, 162, 166, 178, 182,
    136, 140, 152, 156, 168, 172, 184, 188, 138, 142, 154, 158, 170, 174, 186, 190,
    161, 165, 177, 181, 129, 133, 145, 149, 163, 167, 179, 183, 131, 135, 147, 151,
    169, 173, 185, 189, 137, 141, 153, 157, 171, 175, 187, 191, 139, 143, 155, 159,
    224, 228, 240, 244, 192, 196, 208, 212, 226, 230, 242, 246, 194, 198, 210, 214,
    232, 236, 248, 252, 200, 204, 216, 220, 234, 238, 250, 254, 202, 206, 218, 222,
    193, 197, 209, 213, 225, 229, 241, 245, 195, 199, 211, 215, 227, 231, 243, 247,
    201, 205, 217, 221, 233, 237, 249, 253, 203, 207, 219, 223, 235, 239, 251, 255,
};

// Nibble number inside a block for a PSMT4 pixel, by y * 32 + x. The entries pass 255, hence the
// 16-bit type.
const uint16_t om_gs_column4[512] = {
    0, 8, 32, 40, 64, 72, 96, 104, 2, 10, 34, 42, 66, 74, 98, 106, 4, 12, 36, 44, 68, 76, 100, 108, 6, 14, 38, 46, 70, 78, 102, 110,
    16, 24, 48, 56, 80, 88, 112, 120, 18, 26, 50, 58, 82, 90, 114, 122, 20, 28, 52, 60, 84, 92, 116, 124, 22, 30, 54, 62, 86, 94, 118, 126,
    65, 73, 97, 105, 1, 9, 33, 41, 67, 75, 99, 107, 3, 11, 35, 43, 69, 77, 101, 109, 5, 13, 37, 45, 71, 79, 103, 111, 7, 15, 39, 47,
    81, 89, 113, 121, 17, 25, 49, 57, 83, 91, 115, 123, 19, 27, 51, 59, 85, 93, 117, 125, 21, 29, 53, 61, 87, 95, 119, 127, 23, 31, 55, 63,
    192, 200, 224, 232, 128, 136, 160, 168, 194, 202, 226, 234, 130, 138, 162, 170, 196, 204, 228, 236, 132, 140, 164, 172, 198, 206, 230, 238, 134, 142, 166, 174,
    208, 216, 240, 248, 144, 152, 176, 184, 210, 218, 242, 250, 146, 154, 178, 186, 212, 220, 244, 252, 148, 156, 180, 188, 214, 222, 246, 254, 150, 158, 182, 190,
    129, 137, 161, 169, 193, 201, 225, 233, 131, 139, 163, 171, 195, 203, 227, 235, 133, 141, 165, 173, 197, 205, 229, 237, 135, 143, 167, 175, 199, 207, 231, 239,
    145, 153, 177, 185, 209, 217, 241, 249, 147, 155, 179, 187, 211, 219, 243, 251, 149, 157, 181, 189, 213, 221, 245, 253, 151, 159, 183, 191, 215, 223, 247, 255,
    256, 264, 288, 296, 320, 328, 352, 360, 258, 266, 290, 298, 322, 330, 354, 362, 260, 268, 292, 300, 324, 332, 356, 364, 262, 270, 294, 302, 326, 334, 358, 366,
    272, 280, 304, 312, 336, 344, 368, 376, 274, 282, 306, 314, 338, 346, 370, 378, 276, 284, 308, 316, 340, 348, 372, 380, 278, 286, 310, 318, 342, 350, 374, 382,
    321, 329, 353, 361, 257, 265, 289, 297, 323, 331, 355, 363, 259, 267, 291, 299, 325, 333, 357, 365, 261, 269, 293, 301, 327, 335, 359, 367, 263, 271, 295, 303,
    337, 345, 369, 377, 273, 281, 305, 313, 339, 347, 371, 379, 275, 283, 307, 315, 341, 349, 373, 381, 277, 285, 309, 317, 343, 351, 375, 383, 279, 287, 311, 319,
    448, 456, 480, 488, 384, 392, 416, 424, 450, 458, 482, 490, 386, 394, 418, 426, 452, 460, 484, 492, 388, 396, 420, 428, 454, 462, 486, 494, 390, 398, 422, 430,
    464, 472, 496, 504, 400, 408, 432, 440, 466, 474, 498, 506, 402, 410, 434, 442, 468, 476, 500, 508, 404, 412, 436, 444, 470, 478, 502, 510, 406, 414, 438, 446,
    385, 393, 417, 425, 449, 457, 481, 489, 387, 395, 419, 427, 451, 459, 483, 491, 389, 397, 421, 429, 453, 461, 485, 493, 391, 399, 423, 431, 455, 463, 487, 495,
    401, 409, 433, 441, 465, 473, 497, 505, 403, 411, 435, 443, 467, 475, 499, 507, 405, 413, 437, 445, 469, 477, 501, 509, 407, 415, 439, 447, 471, 479, 503, 511,
};

namespace {

uint32_t rd16(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

// Reads little-endian bytes one at a time, so p needs no alignment. The cast before the shift
// matters for p[3]: shifted as an int, a byte of 128 or more would reach the sign bit.
uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint64_t rd64(const uint8_t *p)
{
    return (uint64_t)rd32(p) | (uint64_t)rd32(p + 4) << 32;
}

size_t smaller(size_t a, size_t b)
{
    return a < b ? a : b;
}

// Zeroes only what lies before the gl member, so the backend's part survives. It frees nothing;
// pixels still held must be released first.
void clear(om_tex *t)
{
    memset(t, 0, offsetof(om_tex, gl));
}

// Every failure after the header leaves the output as empty as it came.
bool fail(om_tex *t)
{
    // level() attaches its pixel buffer to the texture before it can fail on the data, so this
    // also frees a half-decoded level.
    om_tex_free(t);
    return false;
}

// GS byte address of the 32-bit pixel (x, y) of a PSMCT32 buffer dbw pages wide.
uint64_t addr32(uint32_t x, uint32_t y, uint64_t dbw)
{
    // A page is 64 by 32 pixels. For (70, 35) with dbw 2 the page is 1 + 1 * 2 = 3, the block
    // entry is 0, and column entry 3 * 8 + 6 = 30 holds 30, giving 3 * OM_TEX_GS_PAGE + 120.
    uint64_t page = (x >> 6) + (uint64_t)(y >> 5) * dbw;
    return page * OM_TEX_GS_PAGE + om_gs_block32[((y >> 3) & 3) * 8 + ((x >> 3) & 7)] * OM_TEX_GS_BLOCK +
           om_gs_column32[(y & 7) * 8 + (x & 7)] * 4u;
}

// The level's indices as the GS samples them: the uploaded 32-bit image is
// written into a simulated GS memory with the upload's buffer width, then the
// w by h texture is read back as PSMT8 (type 7) or PSMT4 (type 6) with the
// texture's buffer width.
bool unswizzle(uint8_t *dst, const uint8_t *src, uint32_t type, uint32_t w, uint32_t h, uint32_t tbw, uint32_t dbw)
{
    uint32_t uw = w / 2, uh = type == 6 ? h / 4 : h / 2;
    // Widths count units of 64 pixels, while the pages read back are 128 wide. A tbw below 2 would
    // make row_pages 0 and lay all page rows over each other.
    if (dbw == 0 || tbw < 2 || w > 64ull * tbw || uw > 64ull * dbw)
        return SDL_SetError("tex: buffer widths %u/%u for %ux%u", dbw, tbw, w, h);
    uint64_t row_pages = tbw / 2;
    // Page numbers grow with x and y, so the bottom right pixel of each pass gives its highest
    // page. For type 7 at 256 by 128 with tbw 4 and dbw 2, both come to 1 + 1 * 2 = 3, so 4 pages
    // hold every access.
    uint64_t last_written = ((uw - 1) >> 6) + (uint64_t)((uh - 1) >> 5) * dbw;
    uint64_t last_read = ((w - 1) >> 7) + (uint64_t)((h - 1) >> (type == 7 ? 6 : 7)) * row_pages;
    uint64_t pages = (last_written > last_read ? last_written : last_read) + 1;
    // Buffer widths that reach past the GS's 4 MiB never came from a real
    // upload; they would only make the simulated memory huge.
    if (pages > OM_TEX_GS_PAGES)
        return SDL_SetError("tex: buffer widths %u/%u for %ux%u", dbw, tbw, w, h);
    uint8_t *gs = (uint8_t *)SDL_calloc((size_t)pages, OM_TEX_GS_PAGE);
    if (!gs) {
        SDL_OutOfMemory();
        return false;
    }
    for (uint32_t y = 0; y < uh; y++)
        for (uint32_t x = 0; x < uw; x++)
            memcpy(gs + addr32(x, y, dbw), src + ((size_t)y * uw + x) * 4, 4);
    for (uint32_t y = 0; y < h; y++) {
        uint8_t *row = dst + (size_t)y * w;
        for (uint32_t x = 0; x < w; x++) {
            if (type == 7) {
                uint64_t page = (x >> 7) + (uint64_t)(y >> 6) * row_pages;
                uint64_t at = page * OM_TEX_GS_PAGE + om_gs_block32[((y >> 4) & 3) * 8 + ((x >> 4) & 7)] * OM_TEX_GS_BLOCK +
                              om_gs_column8[(y & 15) * 16 + (x & 15)];
                row[x] = gs[at];
            } else {
                uint64_t page = (x >> 7) + (uint64_t)(y >> 7) * row_pages;
                // This address counts nibbles, so page and block sizes are doubled. Halving it
                // gives the byte, and an odd address takes the high four bits.
                uint64_t nibble = page * 2 * OM_TEX_GS_PAGE +
                                  om_gs_block4[((y >> 4) & 7) * 4 + ((x >> 5) & 3)] * 2 * OM_TEX_GS_BLOCK +
                                  om_gs_column4[(y & 15) * 32 + (x & 31)];
                uint8_t b = gs[nibble >> 1];
                row[x] = (nibble & 1) ? b >> 4 : b & 15;
            }
        }
    }
    SDL_free(gs);
    return true;
}

// The CLUT: a 16-entry palette in transfer order, or a 256-entry one as the
// GS's CSM1 layout holds it, where entries 8 to 15 and 16 to 23 of every 32
// trade places.
bool clut(om_tex *t, const uint8_t *r, size_t size)
{
    uint32_t block = size >= OM_TEX_CLUT_CHAIN ? rd32(r + 16) : 0;
    // The size is tested first, as rd32 above may only read a record long enough to hold the
    // field. The block length counts from the end of the header and also tells om_tex_decode where
    // the first level starts.
    if (size < OM_TEX_CLUT_CHAIN || block < 16 || block > size - 16)
        return SDL_SetError("tex: CLUT block runs past the record");
    uint32_t psm = rd32(r + 28);
    if (psm != OM_PSMCT32)
        return SDL_SetError("tex: CLUT psm 0x%x", psm);
    bool small = t->type == 4 || t->type == 6;
    uint32_t w = small ? 8 : 16, h = small ? 2 : 16;
    uint8_t image[256 * 4];
    if (!om_tex_upload(r + OM_TEX_CLUT_CHAIN, r + OM_TEX_HEADER + block, w, h, (size_t)w * h * 4, image))
        return false;
    t->pal_size = w * h;
    for (uint32_t i = 0; i < t->pal_size; i++) {
        // Swaps bits 3 and 4 of the index: entry 9 comes from 17, 17 from 9, and 40 from 48, while
        // 0 to 7 and 24 to 31 stay put.
        uint32_t from = small ? i : (i & ~0x18u) | (i & 0x08u) << 1 | (i & 0x10u) >> 1;
        memcpy(t->palette[i], image + from * 4, 4);
    }
    return true;
}

// What a level's upload must look like, and whether its size can be packed that way at all.
struct level_upload {
    uint32_t width, height; // of the upload
    size_t bytes;
    bool fits;
};

// Types 6 and 7 pack indices into 32-bit pixels: 64 by 64 at type 6 travels as 32 by 16 and 2048
// bytes, at type 7 as 32 by 32 and 4096. Sizes that do not divide evenly get fits = false, which
// level() must test before it uses the other fields.
level_upload upload_of(uint32_t type, uint32_t w, uint32_t h)
{
    size_t wh = (size_t)w * h;
    switch (type) {
    case 2: return {w, h, 3 * wh, true};
    case 3: return {w, h, 4 * wh, true};
    case 4: return {w, h, wh / 2, w % 2 == 0};
    case 5: return {w, h, wh, true};
    case 6: return {w / 2, h / 4, 4 * (size_t)(w / 2) * (h / 4), w % 2 == 0 && h % 4 == 0 && w / 2 && h / 4};
    default: return {w / 2, h / 2, 4 * (size_t)(w / 2) * (h / 2), w % 2 == 0 && h % 2 == 0 && w / 2 && h / 2};
    }
}

// Decodes one level, each side halved index times but never below 1: a 64 by 16 texture has a
// level 5 of 2 by 1. The size comes from levels[0], which om_tex_decode sets beforehand. The two
// buffer widths matter only to types 6 and 7.
bool level(om_tex *t, uint32_t index, const uint8_t *chain, const uint8_t *end, uint32_t tbw, uint32_t dbw)
{
    uint32_t w = t->levels[0].width >> index, h = t->levels[0].height >> index;
    w = w ? w : 1;
    h = h ? h : 1;
    level_upload up = upload_of(t->type, w, h);
    if (!up.fits)
        return SDL_SetError("tex: type %u level of %ux%u", t->type, w, h);
    size_t out_size = (size_t)w * h * (t->type <= 3 ? 4 : 1);
    uint8_t *pixels = (uint8_t *)SDL_malloc(out_size);
    uint8_t *data = (uint8_t *)SDL_malloc(up.bytes);
    if (!pixels || !data) {
        SDL_free(pixels);
        SDL_free(data);
        SDL_OutOfMemory();
        return false;
    }
    // Handed to the texture before decoding, so that on failure the caller's om_tex_free releases
    // the pixels; only the upload buffer is freed here.
    t->levels[index] = {w, h, pixels};
    bool ok = om_tex_upload(chain, end, up.width, up.height, up.bytes, data);
    if (ok) {
        size_t n = (size_t)w * h;
        switch (t->type) {
        case 2:
            for (size_t i = 0; i < n; i++) {
                memcpy(pixels + i * 4, data + i * 3, 3);
                // 24-bit pixels carry no alpha. 0x80 is what om_tex_rgba turns into 255, so they
                // come out opaque.
                pixels[i * 4 + 3] = 0x80;
            }
            break;
        case 3:
        case 5:
            memcpy(pixels, data, n * (t->type == 3 ? 4 : 1));
            break;
        case 4:
            for (size_t i = 0; i < n / 2; i++) {
                // The low four bits are the left pixel of each pair.
                pixels[2 * i] = data[i] & 15;
                pixels[2 * i + 1] = data[i] >> 4;
            }
            break;
        default:
            ok = unswizzle(pixels, data, t->type, w, h, tbw, dbw);
            break;
        }
    }
    SDL_free(data);
    return ok;
}

} // namespace

// Gathers exactly the given number of image bytes from a chain of DMA tags into out, which must
// have room for them. Each tag's data is a run of GIF packets: register writes, searched for the
// TRXREG that confirms the size, and IMAGE packets, whose data is appended. Both loops stop once
// enough has arrived, so what follows is not checked. Every pass moves on by at least 16 bytes, so
// empty packets cannot stall it.
bool om_tex_upload(const uint8_t *start, const uint8_t *end, uint32_t width, uint32_t height, size_t bytes,
                   uint8_t *out)
{
    size_t got = 0;
    bool trxreg = false;
    const uint8_t *p = start;
    while (got < bytes && p < end) {
        size_t left = (size_t)(end - p);
        if (left < OM_TEX_DMA_TAG)
            return SDL_SetError("tex: upload of %ux%u runs past its block", width, height);
        uint64_t tag = rd64(p);
        uint32_t qwc = (uint32_t)(tag & 0xFFFF), id = (uint32_t)(tag >> 28) & 7;
        if (id != OM_TEX_DMA_CNT && id != OM_TEX_DMA_RET && id != OM_TEX_DMA_END)
            return SDL_SetError("tex: DMA tag id %u", id);
        if (p[15] != OM_TEX_VIF_DIRECT)
            return SDL_SetError("tex: DMA tag without DIRECT");
        const uint8_t *data = p + OM_TEX_DMA_TAG;
        size_t room = (size_t)(end - data);
        size_t span = (size_t)qwc * 16;
        // A tag may claim more than the block holds; its data is cut at the end, and the walk
        // stops after it.
        const uint8_t *data_end = data + smaller(span, room);
        const uint8_t *q = data;
        while (got < bytes && data_end - q >= 16) {
            uint64_t gif = rd64(q);
            uint32_t nloop = (uint32_t)(gif & 0x7FFF);
            uint32_t flg = (uint32_t)(gif >> 58) & 3, nreg = (uint32_t)(gif >> 60) & 15;
            if (flg == OM_TEX_GIF_PACKED && nreg == 1 && q[8] == OM_TEX_GIF_AD) {
                q += 16;
                for (uint32_t k = 0; k < nloop; k++, q += 16) {
                    if (data_end - q < 16)
                        return SDL_SetError("tex: A+D data runs past its DMA tag");
                    // In A+D data, byte 8 of each quadword is the register number; other registers
                    // are passed over.
                    if (q[8] != OM_TEX_GS_TRXREG)
                        continue;
                    uint64_t v = rd64(q);
                    uint32_t rrw = (uint32_t)v & 0xFFF, rrh = (uint32_t)(v >> 32) & 0xFFF;
                    if (rrw != width || rrh != height)
                        return SDL_SetError("tex: TRXREG %ux%u for an upload of %ux%u", rrw, rrh, width, height);
                    trxreg = true;
                }
            } else if (flg == OM_TEX_GIF_IMAGE) {
                // trxreg outlives the DMA tag, so the size may be set under one tag and the image
                // sent under a later one.
                if (!trxreg)
                    return SDL_SetError("tex: IMAGE data before TRXREG");
                q += 16;
                size_t n = (size_t)nloop * 16, avail = (size_t)(data_end - q);
                // Three limits meet here: the packet's length, the data left under this tag, and
                // the room left in out.
                size_t take = smaller(smaller(n, avail), bytes - got);
                memcpy(out + got, q, take);
                got += take;
                // The packet's data never runs on into the next DMA tag.
                q += smaller(n, avail);
            } else {
                return SDL_SetError("tex: GIF tag FLG %u NREG %u", flg, nreg);
            }
        }
        // Only CNT has its successor right behind its data; RET and END finish the chain. Stopping
        // when span reaches room also keeps p from passing the end.
        if (id != OM_TEX_DMA_CNT || span >= room)
            break;
        p = data + span;
    }
    if (got < bytes)
        return SDL_SetError("tex: upload of %ux%u has %zu of %zu bytes", width, height, got, bytes);
    return true;
}

// Fills out from a whole record. It clears out without freeing, so a texture that already holds
// levels must go through om_tex_free first. Both header versions are brought to the same local
// values and checked before anything is stored.
bool om_tex_decode(om_tex *out, const void *record, size_t size)
{
    clear(out);
    const uint8_t *r = (const uint8_t *)record;
    if (size < OM_TEX_HEADER)
        return SDL_SetError("tex: record of %zu bytes", size);
    // The halfword at 2 is the upper half of a version 0 width, so a version
    // 0 record can never be 65536 or more wide.
    uint32_t version = rd16(r + 2);
    if (version > 1)
        return SDL_SetError("tex: header version %u", version);
    uint32_t width, height, upload_psm, levels;
    uint32_t type = r[12], psm = r[13];
    bool alpha;
    if (version == 0) {
        width = rd32(r);
        height = rd32(r + 4);
        upload_psm = psm;
        levels = r[14];
        alpha = r[15] != 0;
    } else {
        width = rd16(r);
        height = rd16(r + 4);
        upload_psm = r[14];
        // Version 1 packs the alpha flag above the level count: 0x83 means 3 levels with alpha.
        levels = r[15] & 0x7F;
        alpha = (r[15] & 0x80) != 0;
    }
    if (type < 2 || type > 7)
        return SDL_SetError("tex: type %u", type);
    if (psm != om_tex_psm[type][0] || upload_psm != om_tex_psm[type][1])
        return SDL_SetError("tex: type %u with psm 0x%x uploaded as 0x%x", type, psm, upload_psm);
    if (width < 1 || width > OM_TEX_SIDE_MAX || height < 1 || height > OM_TEX_SIDE_MAX || levels < 1 ||
        levels > OM_TEX_LEVELS)
        return SDL_SetError("tex: %ux%u with %u levels", width, height, levels);
    out->version = version;
    out->type = type;
    out->alpha = alpha;
    out->levels[0].width = width;
    out->levels[0].height = height;
    size_t at = OM_TEX_HEADER;
    if (type >= 4) {
        if (!clut(out, r, size))
            return fail(out);
        // clut() has already checked this length against the record, and the subtraction size - at
        // in the loop relies on that.
        at = OM_TEX_HEADER + rd32(r + 16);
    }
    size_t header = version ? OM_TEX_LEVEL_HEADER1 : OM_TEX_LEVEL_HEADER0;
    for (uint32_t l = 0; l < levels; l++) {
        size_t left = size - at;
        if (left < header) {
            SDL_SetError("tex: level %u runs past the record", l);
            return fail(out);
        }
        const uint8_t *lv = r + at;
        uint32_t lsize = rd32(lv), tbw = rd32(lv + 8);
        // Version 1 stores the upload's buffer width in its own word, which moves the gap from
        // offset 12 to 16; version 0 uses one width for both.
        uint32_t dbw = version ? rd32(lv + 12) : tbw;
        uint32_t gap = rd32(lv + (version ? 16 : 12));
        // The sum is made in 64 bits so that two large values cannot wrap past the test. The gap
        // lies ahead of the data: with a gap of 16 and lsize 1000 the chain ends, and the next
        // level starts, at lv + 1016.
        if (lsize < header || (uint64_t)gap + lsize > left) {
            SDL_SetError("tex: level %u of %u bytes runs past the record", l, lsize);
            return fail(out);
        }
        out->level_count = l + 1;
        if (!level(out, l, lv + gap + header, lv + gap + lsize, tbw, dbw))
            return fail(out);
        at += (size_t)gap + lsize;
    }
    return true;
}

// Writes one row of the first level as RGBA, four bytes per pixel, so out needs 4 * width bytes. A
// row outside the level, or a texture without levels, leaves out untouched. An index cannot leave
// the palette: 4-bit types have 16 entries, 8-bit types 256.
void om_tex_rgba(const om_tex *tex, uint32_t row, uint8_t *out)
{
    if (tex->level_count == 0 || row >= tex->levels[0].height)
        return;
    const om_tex_level *l = &tex->levels[0];
    bool indexed = tex->pal_size != 0;
    const uint8_t *src = l->pixels + (size_t)row * l->width * (indexed ? 1 : 4);
    for (uint32_t x = 0; x < l->width; x++, out += 4) {
        const uint8_t *c = indexed ? tex->palette[src[x]] : src + (size_t)x * 4;
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
        // On the console 128 is full alpha: 64 becomes 128, 127 becomes 254, and 128 or more
        // becomes 255.
        out[3] = c[3] >= 128 ? 255 : (uint8_t)(c[3] * 2);
    }
}

// Visits every slot and not just level_count, as unused ones hold NULL, which SDL_free ignores.
// The struct must therefore have been zeroed or decoded into before; a second call does nothing.
void om_tex_free(om_tex *tex)
{
    for (int i = 0; i < OM_TEX_LEVELS; i++)
        SDL_free(tex->levels[i].pixels);
    clear(tex);
}
