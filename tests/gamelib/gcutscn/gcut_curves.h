// Hand-built animation curves for cutscene tests.
#pragma once

#include <vector>

#include "ka3d/kaanim.h"

// A curve set of constant channels (one set, n channels).
struct Curves {
    kaanimdata2_s a{};
    std::vector<kaanimcurve2_u> slots;
    std::vector<char> types;
    char setflags = 0;
    Curves(std::vector<float> values, int flags, float length = 100.0f)
    {
        for (float v : values) {
            kaanimcurve2_u u{};
            u.value = v;
            slots.push_back(u);
            types.push_back(KAANIMKEYTYPE_CONSTANT);
        }
        setflags = (char)flags;
        a.length = length;
        a.nsets = 1;
        a.ncurves = (int16_t)values.size();
        a.nchunks = 4;
        a.curves = slots.data();
        a.curveflags = types.data();
        a.curvesetflags = &setflags;
    }
};
