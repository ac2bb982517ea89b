// Raw-image textures.
#pragma once

#include <stdint.h>

// Called by the level load.
struct kamtl_s *CreateAlphaBlendTexture256_32(const char *path, int a, int b, int size, int c);
struct kamtl_s *CreateAlphaBlendTexture64(const char *path, int a, int b, int size);
