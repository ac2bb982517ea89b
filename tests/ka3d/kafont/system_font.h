// The system font the data image would hold, for tests whose engine opens
// it without a disc's data: one glyph in an 8 x 8 palettised bitmap.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "ka3d/kafont.h"

inline void om_test_system_font(void)
{
    std::vector<uint8_t> f(12, 0xAA);
    auto le = [](std::vector<uint8_t> &b, uint32_t v, int n) {
        for (int i = 0; i < n; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    };
    for (uint32_t v : {20u, 0xBBBBBBBBu, 16u, 0xCCCCCCCCu, 0xCCCCCCCCu, 1u})
        le(f, v, 4);
    f.resize(f.size() + 256, 0);
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (float x : uv) {
        uint32_t v;
        memcpy(&v, &x, 4);
        le(f, v, 4);
    }
    f.insert(f.end(), {4, 20, 0, 0});
    f.resize(KAFONT_SYS_FNT, 0);
    memcpy(ariel16_fnt, f.data(), f.size());
    std::vector<uint8_t> b = {'B', 'M'};
    for (uint32_t v : {14u + 40u + 1024u + 64u, 0u, 14u + 40u + 1024u, 40u, 8u, 8u})
        le(b, v, 4);
    le(b, 1, 2);
    le(b, 8, 2);
    for (int i = 0; i < 6; i++)
        le(b, 0, 4);
    for (int i = 0; i < 256; i++)
        b.insert(b.end(), {(uint8_t)i, (uint8_t)i, (uint8_t)i, 0});
    b.resize(b.size() + 64, 0);
    memcpy(ariel16_bmp, b.data(), b.size());
}
