// Materials made in one call from a raw image file: 32-bit pixels with no
// header, row after row, their four bytes reversed into the engine's texel
// order.
#pragma once

struct kamtl_s;

enum {
    GLUTILS_WORK = 262144, // bytes of the work buffer: 256 x 256 pixels
    GLUTILS_WORK64 = 16384,
    GLUTILS_TEX_RGBA32 = 3,
};

struct kamtl_s *CreateAlphaBlendTexture256_32(const char *file, int flag, int mode, int priority, int b);
struct kamtl_s *CreateAlphaBlendTexture64(const char *file, int flag, int mode, int priority);
// width x height must fit the work buffer; a larger image makes a material
// without a texture.
struct kamtl_s *CreateAlphaBlendTexturewh_32(const char *file, int flag, int mode, int priority, int b, int width,
                                             int height);
// A subtractive material from a BMP file (alpha mode 3); without a readable
// file the material has no texture.
struct kamtl_s *CreateSubtractiveTexture(const char *file);
