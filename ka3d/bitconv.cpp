// ka3d/bitconv
#include "ka3d/bitconv.h"

#include <string.h>

#include "kacore/kamem.h"
#include "port/render/om_tex.h"

static const char bitconv_source[] = "bitconv.c";

// A 32-bit block is cut into four quarters of two word rows (64 bytes); the
// quarter q takes its bytes from the source block's rows 4q to 4q + 3. Even
// and odd quarters take them in two different orders, one per half of the
// table. Each entry is the source pixel as (row - 4q) x width + column.

int BlockConv8to32(const uint8_t *src, uint8_t *dst)
{
    // For each byte of a quarter (even quarters, then odd): the 8-bit pixel it holds.
    static const uint32_t lut[128] = {
        0, 36, 8, 44, 1, 37, 9, 45, 2, 38, 10, 46, 3, 39, 11, 47,
        4, 32, 12, 40, 5, 33, 13, 41, 6, 34, 14, 42, 7, 35, 15, 43,
        16, 52, 24, 60, 17, 53, 25, 61, 18, 54, 26, 62, 19, 55, 27, 63,
        20, 48, 28, 56, 21, 49, 29, 57, 22, 50, 30, 58, 23, 51, 31, 59,
        4, 32, 12, 40, 5, 33, 13, 41, 6, 34, 14, 42, 7, 35, 15, 43,
        0, 36, 8, 44, 1, 37, 9, 45, 2, 38, 10, 46, 3, 39, 11, 47,
        20, 48, 28, 56, 21, 49, 29, 57, 22, 50, 30, 58, 23, 51, 31, 59,
        16, 52, 24, 60, 17, 53, 25, 61, 18, 54, 26, 62, 19, 55, 27, 63,
    };
    for (int q = 0; q < 4; q++) {
        const uint32_t *order = lut + (q & 1) * 64;
        const uint8_t *strip = src + q * 4 * 16;
        uint8_t *out = dst + q * 64;
        for (int i = 0; i < 64; i++)
            out[i] = strip[order[i]];
    }
    return 0;
}

int BlockConv4to32(const uint8_t *src, uint8_t *dst)
{
    // For each byte of a quarter (even quarters, then odd): the 4-bit pixels
    // of its low and its high nibble.
    static const uint32_t lut[256] = {
        0, 68, 8, 76, 16, 84, 24, 92, 1, 69, 9, 77, 17, 85, 25, 93,
        2, 70, 10, 78, 18, 86, 26, 94, 3, 71, 11, 79, 19, 87, 27, 95,
        4, 64, 12, 72, 20, 80, 28, 88, 5, 65, 13, 73, 21, 81, 29, 89,
        6, 66, 14, 74, 22, 82, 30, 90, 7, 67, 15, 75, 23, 83, 31, 91,
        32, 100, 40, 108, 48, 116, 56, 124, 33, 101, 41, 109, 49, 117, 57, 125,
        34, 102, 42, 110, 50, 118, 58, 126, 35, 103, 43, 111, 51, 119, 59, 127,
        36, 96, 44, 104, 52, 112, 60, 120, 37, 97, 45, 105, 53, 113, 61, 121,
        38, 98, 46, 106, 54, 114, 62, 122, 39, 99, 47, 107, 55, 115, 63, 123,
        4, 64, 12, 72, 20, 80, 28, 88, 5, 65, 13, 73, 21, 81, 29, 89,
        6, 66, 14, 74, 22, 82, 30, 90, 7, 67, 15, 75, 23, 83, 31, 91,
        0, 68, 8, 76, 16, 84, 24, 92, 1, 69, 9, 77, 17, 85, 25, 93,
        2, 70, 10, 78, 18, 86, 26, 94, 3, 71, 11, 79, 19, 87, 27, 95,
        36, 96, 44, 104, 52, 112, 60, 120, 37, 97, 45, 105, 53, 113, 61, 121,
        38, 98, 46, 106, 54, 114, 62, 122, 39, 99, 47, 107, 55, 115, 63, 123,
        32, 100, 40, 108, 48, 116, 56, 124, 33, 101, 41, 109, 49, 117, 57, 125,
        34, 102, 42, 110, 50, 118, 58, 126, 35, 103, 43, 111, 51, 119, 59, 127,
    };
    for (int q = 0; q < 4; q++) {
        const uint32_t *order = lut + (q & 1) * 128;
        const uint8_t *strip = src + q * 4 * 16;
        uint8_t *out = dst + q * 64;
        for (int i = 0; i < 64; i++) {
            uint32_t lo = order[2 * i], hi = order[2 * i + 1];
            uint8_t a = strip[(lo >> 5) * 16 + (lo & 31) / 2] >> ((lo & 1) * 4) & 15;
            uint8_t b = strip[(hi >> 5) * 16 + (hi & 31) / 2] >> ((hi & 1) * 4) & 15;
            out[i] = (uint8_t)(a | b << 4);
        }
    }
    return 0;
}

// A PSMT8 page is laid out in blocks as a PSMCT32 page is, so each 16 by 16
// block lands at the same block position as 8 by 8 words.
int PageConv8to32(int width, int height, const uint8_t *src, uint8_t *dst)
{
    (void)width;
    (void)height;
    uint8_t in[256], out[256];
    for (int by = 0; by < 4; by++)
        for (int bx = 0; bx < 8; bx++) {
            for (int r = 0; r < 16; r++)
                memcpy(in + r * 16, src + (by * 16 + r) * 128 + bx * 16, 16);
            BlockConv8to32(in, out);
            int pos = by * 8 + bx;
            for (int r = 0; r < 8; r++)
                memcpy(dst + ((pos / 8) * 8 + r) * 256 + (pos % 8) * 32, out + r * 32, 32);
        }
    return 0;
}

// Where a block number stands in a PSMCT32 page (8 blocks across).
static int block_pos32(int block)
{
    int pos = 0;
    while (om_gs_block32[pos] != block)
        pos++;
    return pos;
}

// A PSMT4 page holds its blocks 4 across and 8 down; each goes to the PSMCT32
// block position with the same block number.
int PageConv4to32(int width, int height, const uint8_t *src, uint8_t *dst)
{
    (void)width;
    (void)height;
    uint8_t in[256], out[256];
    for (int by = 0; by < 8; by++)
        for (int bx = 0; bx < 4; bx++) {
            for (int r = 0; r < 16; r++)
                memcpy(in + r * 16, src + (by * 16 + r) * 64 + bx * 16, 16);
            BlockConv4to32(in, out);
            int pos = block_pos32(om_gs_block4[by * 4 + bx]);
            for (int r = 0; r < 8; r++)
                memcpy(dst + ((pos / 8) * 8 + r) * 256 + (pos % 8) * 32, out + r * 32, 32);
        }
    return 0;
}

static int side_ok(int side)
{
    return side >= 1 && side <= 1024 && (side & (side - 1)) == 0;
}

static int smaller(int a, int b)
{
    return a < b ? a : b;
}

// Whole images go page by page, rows of pages from the top; a page only
// partly covered by the image holds zeros in the rest, and only the part of
// its result that belongs to the image is kept.
int Conv8to32(int width, int height, const uint8_t *src, uint8_t *dst)
{
    if (!side_ok(width) || !side_ok(height))
        return -1;
    int pw = smaller(width, 128), ph = smaller(height, 64);
    uint8_t in[8192], out[8192];
    for (int py = 0; py < height; py += 64)
        for (int px = 0; px < width; px += 128) {
            memset(in, 0, sizeof in);
            for (int r = 0; r < ph; r++)
                memcpy(in + r * 128, src + (py + r) * width + px, pw);
            PageConv8to32(128, 64, in, out);
            for (int r = 0; r < ph / 2; r++)
                memcpy(dst + (py / 2 + r) * 2 * width + px * 2, out + r * 256, (pw / 2) * 4);
        }
    return 0;
}

int Conv4to32(int width, int height, const uint8_t *src, uint8_t *dst)
{
    if (!side_ok(width) || !side_ok(height))
        return -1;
    int pw = smaller(width, 128), ph = smaller(height, 128);
    uint8_t in[8192], out[8192];
    for (int py = 0; py < height; py += 128)
        for (int px = 0; px < width; px += 128) {
            memset(in, 0, sizeof in);
            // Pixels are counted in nibbles through the image, so a one pixel
            // wide image packs two rows to a byte.
            for (int y = 0; y < ph; y++)
                for (int x = 0; x < pw; x++) {
                    int n = (py + y) * width + px + x;
                    int v = src[n / 2] >> ((n & 1) * 4) & 15;
                    in[y * 64 + x / 2] |= (uint8_t)(v << ((x & 1) * 4));
                }
            PageConv4to32(128, 128, in, out);
            for (int r = 0; r < ph / 4; r++)
                memcpy(dst + (py / 4 + r) * 2 * width + px * 2, out + r * 256, (pw / 2) * 4);
        }
    return 0;
}

static void swap_nibbles(uint8_t *p, int n)
{
    for (int i = 0; i < n; i++)
        p[i] = (uint8_t)(p[i] << 4 | p[i] >> 4);
}

void KaTexSwizzelBits(katex_s *tex)
{
    if ((tex->mmcnt != 0 && tex->mmcnt != 1) || tex->width < 128 || !tex->bits)
        return;
    int w = tex->width, h = tex->height;
    uint8_t *bits = (uint8_t *)tex->bits;
    if (tex->type == 5) {
        uint8_t *scratch = (uint8_t *)KaMemAllocFn(w * h, bitconv_source, __LINE__);
        if (Conv8to32(w, h, bits, scratch) == 0) {
            memcpy(bits, scratch, (size_t)w * h);
            tex->type = 7;
            tex->width = w / 2;
            tex->height = h / 2;
        }
        KaMemFreeFn(scratch, bitconv_source, __LINE__);
    } else if (tex->type == 4) {
        // The engine's 4-bit images hold the left pixel in the high nibble;
        // the GS reads it from the low one.
        swap_nibbles(bits, w * h / 2);
        uint8_t *scratch = (uint8_t *)KaMemAllocFn(w * h, bitconv_source, __LINE__);
        if (Conv4to32(w, h, bits, scratch) == 0) {
            memcpy(bits, scratch, (size_t)w * h / 2);
            tex->type = 6;
            tex->width = w / 2;
            tex->height = h / 4;
        } else {
            swap_nibbles(bits, w * h / 2);
        }
        KaMemFreeFn(scratch, bitconv_source, __LINE__);
    }
}
