// The GPU side of a texture: the GL names and flags that the backend's upload
// job fills in for a decoded texture, and that it builds on the fly for render
// surfaces and copies. The draw code reads it; the game thread never does.
#pragma once

#include <stdint.h>

struct om_gltex {
    uint32_t tex;      // index or colour texture; 0 when the texture has no levels
    uint32_t pal;      // palette texture; 0 when the texture is not indexed
    uint8_t tcc;       // 1 when the texture's alpha takes part (the GS TCC bit)
    uint8_t surface;   // 1 when tex is a render surface's colour texture (normalised RGBA8)
    uint32_t rgba;     // expanded RGBA texture, 0 until built; equal to tex when not indexed
    uint8_t alpha_min; // over all texels of all levels of the expanded texture
    uint8_t alpha_max;
    uint8_t pow2;      // 1 when every level's width and height are powers of two
};
