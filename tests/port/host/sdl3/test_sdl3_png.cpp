// SDL_SavePNG and SDL_LoadPNG_IO on SDL2: files read back and written by
// Python's imaging library.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "port/host/sdl3/om_sdl3.h"

namespace {

// Gives each test an emptied folder of its own under OM_TEST_TMP, or under /tmp when that is unset
// or empty. The closing slash lets callers append a file name directly.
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
    // Error output is merged into the result, so a Python failure shows up in the comparison
    // instead of as an unexplained empty string.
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
    // Both formats used here have four bytes a pixel. Rows are reached through the pitch, which
    // may be more than 3 * 4 bytes.
    SDL_Surface *s = SDL_CreateSurface(3, 2, format);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            // Pixel (2, 1) becomes (21, 102, 199, 53). Red, green and blue depend differently on x
            // and y, so swapped channels or upside-down rows would change the picture.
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
    // A format without alpha bits must give an RGB file and one with them an RGBA file; the
    // colours are otherwise the same.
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
        // The picture is written under a temporary name beside the target, so success must leave
        // no such file behind.
        EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "the .tmp sibling was renamed";
    }
}

TEST(SDL3Png, AFolderThatIsMissingFails)
{
    std::string d = folder("missing");
    SDL_Surface *s = pattern(SDL_PIXELFORMAT_XBGR8888);
    std::string path = d + "no/such/p.png";
    EXPECT_FALSE(SDL_SavePNG(s, path.c_str()));
    // The error names the .tmp file because that is the one opened first.
    EXPECT_NE(std::string(SDL_GetError()).find("no/such/p.png.tmp"), std::string::npos) << SDL_GetError();
    EXPECT_FALSE(SDL_SavePNG(nullptr, path.c_str()));
    SDL_DestroySurface(s);
}

// Reads a whole file.
std::string slurp(const std::string &path)
{
    // A file that cannot be opened gives an empty string.
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    char buf[4096];
    size_t n;
    while (f && (n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    if (f)
        fclose(f);
    return out;
}

// The pixels of a loaded surface as PIL prints RGBA pixels.
std::string rgba_of(SDL_Surface *s)
{
    // The text copies Python's way of printing a list of tuples, so it can be compared with the
    // script's output as it stands. The size is above 1 once a pixel has been added, which keeps
    // the comma away from the first.
    std::string out = "[";
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            const Uint8 *p = (const Uint8 *)s->pixels + y * s->pitch + 4 * x;
            Uint8 r, g, b, a;
            SDL_GetRGBA(*(const Uint32 *)p, s->format, &r, &g, &b, &a);
            out += (out.size() > 1 ? ", (" : "(") + std::to_string(r) + ", " + std::to_string(g) + ", " +
                   std::to_string(b) + ", " + std::to_string(a) + ")";
        }
    return out + "]";
}

TEST(SDL3Png, LoadsEveryKindOfPngAsRgba)
{
    // PIL writes the same 3 x 2 picture in each form and prints its RGBA
    // pixels; the loader must read the same.
    std::string d = folder("load");
    // Each file is saved before its line is printed, so it exists by the time the line is read.
    // Expected pixels come from the converted image itself, so what greyscale or the palette does
    // to the colours is already in them. The 16-bit value is written out by hand: 40000 / 256 is
    // about 156.
    const char *script =
        "import sys\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "px = [(0, 100, 200, 255), (10, 101, 200, 128), (20, 102, 200, 0),\n"
        "      (1, 100, 199, 255), (11, 101, 199, 64), (21, 102, 199, 255)]\n"
        "rgba = Image.new('RGBA', (3, 2)); rgba.putdata(px)\n"
        "forms = {'rgba': rgba, 'rgb': rgba.convert('RGB'), 'grey': rgba.convert('L'),\n"
        "         'greyalpha': rgba.convert('LA'), 'palette': rgba.convert('RGB').quantize(6)}\n"
        "for name, im in forms.items():\n"
        "    im.save(d + name + '.png')\n"
        "    print(name, list(im.convert('RGBA').getdata()))\n"
        "rgba.save(d + 'interlaced.png', interlace=1)\n"
        "print('interlaced', list(rgba.getdata()))\n"
        "Image.new('I;16', (3, 2), 40000).save(d + 'sixteen.png')\n"
        "print('sixteen', [(156, 156, 156, 255)] * 6)\n";
    // Running the script from a file avoids quoting it for the shell.
    FILE *f = fopen((d + "forms.py").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(script, f);
    fclose(f);
    FILE *p = popen(("/usr/bin/python3 " + d + "forms.py " + d).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[2048];
    int forms = 0;
    while (fgets(line, sizeof line, p)) {
        std::string l = line;
        size_t sp = l.find(' ');
        // Only the first space separates the name from the pixels, as the list has spaces of its
        // own.
        std::string name = l.substr(0, sp), want = l.substr(sp + 1);
        want.erase(want.find_last_not_of("\n") + 1);
        SCOPED_TRACE(name);
        // The memory stream reads straight from these bytes, so they must stay alive until loading
        // is done.
        std::string bytes = slurp(d + name + ".png");
        SDL_Surface *s = SDL_LoadPNG_IO(SDL_IOFromConstMem(bytes.data(), bytes.size()), true);
        ASSERT_NE(s, nullptr) << SDL_GetError();
        EXPECT_EQ(s->w, 3);
        EXPECT_EQ(s->h, 2);
        EXPECT_EQ(rgba_of(s), want);
        // The converted copy must have rows with no padding, 12 bytes for three pixels, and the
        // same colours although its byte order may differ.
        SDL_Surface *packed = SDL_ConvertSurface(s, SDL_PIXELFORMAT_RGBA8888);
        ASSERT_NE(packed, nullptr);
        EXPECT_EQ(packed->pitch, 3 * 4);
        EXPECT_EQ(rgba_of(packed), want);
        SDL_DestroySurface(packed);
        SDL_DestroySurface(s);
        forms++;
    }
    EXPECT_EQ(pclose(p), 0);
    // Five forms from the dictionary, the interlaced one and the 16-bit one. Without this count, a
    // script that printed nothing would pass the loop.
    EXPECT_EQ(forms, 7);
}

TEST(SDL3Png, BytesThatAreNoWholePngAreRefused)
{
    std::string d = folder("bad");
    SDL_Surface *s = pattern(SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(SDL_SavePNG(s, (d + "p.png").c_str()));
    SDL_DestroySurface(s);
    std::string whole = slurp(d + "p.png");
    // Nothing at all, plain text, the eight-byte PNG signature alone, and a file cut in half.
    const std::string cases[] = {"", "not a png at all", whole.substr(0, 8), whole.substr(0, whole.size() / 2)};
    for (const std::string &bytes : cases) {
        SCOPED_TRACE(bytes.size());
        // Clearing the error first makes sure the message checked below comes from this load.
        SDL_ClearError();
        EXPECT_EQ(SDL_LoadPNG_IO(SDL_IOFromConstMem(bytes.data(), bytes.size()), true), nullptr);
        EXPECT_STRNE(SDL_GetError(), "");
    }
    EXPECT_EQ(SDL_LoadPNG_IO(nullptr, true), nullptr);
    // The stream is left open when asked.
    SDL_IOStream *io = SDL_IOFromConstMem(whole.data(), whole.size());
    // With false the stream stays the caller's, so the close below must still succeed.
    SDL_Surface *ok = SDL_LoadPNG_IO(io, false);
    ASSERT_NE(ok, nullptr);
    SDL_DestroySurface(ok);
    EXPECT_TRUE(SDL_CloseIO(io));
}

// The 3D font's prompt icons, drawn at build time: pngcheck finds each one
// sound and 128 by 128.
TEST(PromptIcons, EveryIconIsASound128By128Png)
{
    // Changing into the folder lets the shell expand the pattern there, and merging the error
    // output puts complaints among the lines checked.
    std::string cmd = std::string("cd '") + OM_PROMPT_DIR + "' && pngcheck *.png 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[1024];
    int ok = 0;
    while (fgets(line, sizeof line, p)) {
        std::string l = line;
        // Lines that start with OK are counted and must show the right size and depth. Apart from
        // those, only blank lines and the closing summary are accepted, so a warning fails the
        // test.
        if (l.rfind("OK: ", 0) == 0) {
            EXPECT_NE(l.find("(128x128, 32-bit RGB+alpha"), std::string::npos) << l;
            ok++;
        } else if (l != "\n" && l.find("No errors were detected in 144 of the 144") == std::string::npos) {
            ADD_FAILURE() << l;
        }
    }
    EXPECT_EQ(pclose(p), 0);
    // The number also stands in the summary text above; both must change when icons are added or
    // removed.
    EXPECT_EQ(ok, 144);
}

} // namespace
