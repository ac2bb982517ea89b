// SDL_SavePNG on SDL2: files read back by Python's imaging library.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "port/host/sdl3/om_sdl3.h"

namespace {

std::string folder(const std::string &name)
{
    const char *tmp = getenv("OM_TEST_TMP");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/test_sdl3_png/" + name + "/";
    EXPECT_EQ(system(("rm -rf '" + d + "' && mkdir -p '" + d + "'").c_str()), 0);
    return d;
}

// What PIL reads: "mode WxH" and the pixels row by row.
std::string pil(const std::string &path)
{
    std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
                      "print(i.format, i.mode, '%dx%d' % i.size, list(i.getdata()))\" '" + path + "' 2>&1";
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

// A 3 x 2 surface: pixel (x, y) = (10x + y, 100 + x, 200 - y, 50 + x + y).
SDL_Surface *pattern(Uint32 format)
{
    SDL_Surface *s = SDL_CreateSurface(3, 2, format);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            Uint32 v = SDL_MapRGBA(s->format, (Uint8)(10 * x + y), (Uint8)(100 + x), (Uint8)(200 - y), (Uint8)(50 + x + y));
            *(Uint32 *)((Uint8 *)s->pixels + y * s->pitch + 4 * x) = v;
        }
    return s;
}

TEST(SDL3Png, RowsTopDownWithAndWithoutAlpha)
{
    std::string d = folder("rows");
    struct case_s {
        Uint32 format;
        const char *want;
    };
    const case_s cases[] = {
        {SDL_PIXELFORMAT_XBGR8888,
         "PNG RGB 3x2 [(0, 100, 200), (10, 101, 200), (20, 102, 200), (1, 100, 199), (11, 101, 199), (21, 102, 199)]\n"},
        {SDL_PIXELFORMAT_ARGB8888, "PNG RGBA 3x2 [(0, 100, 200, 50), (10, 101, 200, 51), (20, 102, 200, 52), "
                                   "(1, 100, 199, 51), (11, 101, 199, 52), (21, 102, 199, 53)]\n"},
    };
    for (const case_s &c : cases) {
        SDL_Surface *s = pattern(c.format);
        std::string path = d + "p" + std::to_string(c.format) + ".png";
        ASSERT_TRUE(SDL_SavePNG(s, path.c_str())) << SDL_GetError();
        SDL_DestroySurface(s);
        EXPECT_EQ(pil(path), c.want);
        EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "the .tmp sibling was renamed";
    }
}

TEST(SDL3Png, AFolderThatIsMissingFails)
{
    std::string d = folder("missing");
    SDL_Surface *s = pattern(SDL_PIXELFORMAT_XBGR8888);
    std::string path = d + "no/such/p.png";
    EXPECT_FALSE(SDL_SavePNG(s, path.c_str()));
    EXPECT_NE(std::string(SDL_GetError()).find("no/such/p.png.tmp"), std::string::npos) << SDL_GetError();
    EXPECT_FALSE(SDL_SavePNG(nullptr, path.c_str()));
    SDL_DestroySurface(s);
}

} // namespace
