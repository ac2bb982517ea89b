// Palettised images rearranged so that, uploaded to the GS as 32-bit
// (PSMCT32) images and sampled as PSMT8 or PSMT4, they give back their pixels.
#pragma once

#include <stdint.h>

#include "ka3d/katex.h"

// One GS block: 16 by 16 8-bit pixels (rows of 16 bytes), or 32 by 16 4-bit
// pixels (rows of 16 bytes, the left pixel in the low nibble), to 8 by 8
// words (rows of 32 bytes). Both return 0.
int BlockConv8to32(const uint8_t *src, uint8_t *dst);
int BlockConv4to32(const uint8_t *src, uint8_t *dst);
// One GS page: 128 by 64 8-bit pixels (rows of 128 bytes) or 128 by 128
// 4-bit pixels (rows of 64 bytes) to 64 by 32 words (rows of 256 bytes).
int PageConv8to32(int width, int height, const uint8_t *src, uint8_t *dst);
int PageConv4to32(int width, int height, const uint8_t *src, uint8_t *dst);
// Whole images; -1 (nothing written) unless both sides are powers of two
// from 1 to 1024. The result is width / 2 words wide and height / 2 (8-bit)
// or height / 4 (4-bit) rows high.
int Conv8to32(int width, int height, const uint8_t *src, uint8_t *dst);
int Conv4to32(int width, int height, const uint8_t *src, uint8_t *dst);
// Turns a single-level type 5 or type 4 texture at least 128 pixels wide into
// the type 7 or type 6 image of its 32-bit upload, in place.
void KaTexSwizzelBits(katex_s *tex);
