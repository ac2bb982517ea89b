// The golden tests' pictures: PNG files read and written as RGB, and how
// far a picture may differ from its reference (the rasteriser's allowance
// per channel and the share of pixels that may exceed it).
#pragma once

#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace golden {

struct image_s {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

inline bool read_png(const std::string &path, image_s *out)
{
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return false;
    img.format = PNG_FORMAT_RGB;
    out->w = (int)img.width;
    out->h = (int)img.height;
    out->rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

inline bool write_png(const std::string &path, const image_s &im)
{
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = (png_uint_32)im.w;
    img.height = (png_uint_32)im.h;
    img.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&img, path.c_str(), 0, im.rgb.data(), 0, nullptr) != 0;
}

// The sum of absolute channel differences, and the pixels whose largest
// channel difference is above the rasteriser's allowance.
struct diff_s {
    double sum = 0;
    int pixels = 0;
};
enum { kChannelAllowance = 24 };
inline const double kPixelShare = 0.002; // of the image may differ by more than the allowance

inline diff_s diff(const image_s &a, const image_s &b)
{
    diff_s d;
    if (a.w != b.w || a.h != b.h) {
        d.sum = 1e30;
        d.pixels = 1 << 30;
        return d;
    }
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        int most = 0;
        for (int k = 0; k < 3; k++) {
            int e = abs((int)a.rgb[i + k] - (int)b.rgb[i + k]);
            d.sum += e;
            most = e > most ? e : most;
        }
        if (most > kChannelAllowance)
            d.pixels++;
    }
    return d;
}

} // namespace golden
