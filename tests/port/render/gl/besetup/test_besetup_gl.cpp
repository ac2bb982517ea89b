// Backend set-up, shutdown, options and PNG saving on a real GL 3.3 core
// context; the PNG files are read back with libpng.
#include <gtest/gtest.h>

#include <dirent.h>
#include <png.h>
#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "frame_fixture.h"
#include "gl_fixture.h"
#include "port/host/om_settings.h"
#include "port/render/gl/om_besetup.h"
#include "port/render/front/om_ps2tx.h"
#include "port/render/gl/om_shader.h"
#include "port/render/gl/om_surface.h"
#include "port/ui/om_debug.h"
#define OM_TEST_SERVICES_OVERLAY
#include "tests/support/om_test_services.h"

namespace {

// The context is opened once for the suite and shared by its tests, while the backend on top of it
// is set up afresh for each test; have_gl keeps the outcome so that the teardown makes no GL call
// without a context.
omtest::GlContext gl;
bool have_gl;

// ok turns true after the last row has been read, so callers check it before they index rows. A
// row holds the file's packed bytes: three per pixel for an RGB picture, pixel x starting at byte
// 3 * x.
struct Png {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int colour_type = -1;
    std::vector<std::vector<uint8_t>> rows;
};

Png read_png(const std::string &path)
{
    Png out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng reports a read error by jumping back here, so the jump target has to be set before
    // the first call that reads the file. This path frees what was opened and returns with ok
    // still false.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        fclose(f);
        return out;
    }
    png_init_io(p, f);
    png_read_info(p, info);
    out.width = png_get_image_width(p, info);
    out.height = png_get_image_height(p, info);
    out.colour_type = png_get_color_type(p, info);
    // The row size comes from libpng rather than from width times three, so png_read_row cannot
    // write past a row whatever colour type the file turns out to have.
    out.rows.assign(out.height, std::vector<uint8_t>(png_get_rowbytes(p, info)));
    for (auto &r : out.rows)
        png_read_row(p, r.data(), nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    fclose(f);
    out.ok = true;
    return out;
}

std::string tmp_path(const char *name)
{
    const char *dir = getenv("OM_TEST_TMP");
    std::string d = dir ? dir : "/tmp";
    std::string cmd = "mkdir -p '" + d + "'";
    (void)!system(cmd.c_str());
    // The folder made above is the base folder alone. A name that ends in a slash, such as
    // "besetup_data/", gives a path to which file names can be appended, but that subfolder is not
    // created here.
    return d + "/" + name;
}

class Setup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { have_gl = gl.open(); }
    static void TearDownTestSuite()
    {
        if (have_gl)
            gl.close();
    }
    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        // The backend's menu items go to the real overlay.
        om_test_services_doubles();
        om_test_services_real_overlay();
        ASSERT_TRUE(om_backend_init()) << SDL_GetError();
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp stopped early, so without a context this has to
        // leave before the GL calls.
        if (!have_gl)
            return;
        // Shutting down comes before the error check, so an error raised by the shutdown itself
        // fails the test just like one left over from the test body.
        om_backend_shutdown();
        om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
    }
    // What the frame does before it draws: its scale and samples, then the
    // screen selected as the target with the game image's size.
    static void screen(int scale, int samples, int surf_w, int surf_h, int game_w, int game_h)
    {
        om_be.scale = scale;
        om_be.samples = samples;
        om_cmd_s c;
        memset(&c, 0, sizeof c);
        c.kind = OM_CMD_TARGET;
        om_ps2tx_surf_s d;
        memset(&d, 0, sizeof d);
        d.id = OM_PS2TX_SCREEN;
        d.width = (uint16_t)surf_w;
        d.height = (uint16_t)surf_h;
        // The command takes the surface description as eight raw bytes, so id, width and height
        // must be set in d before this copy.
        memcpy(&c.target.surface, &d, 8);
        c.target.surface_word = 1;
        c.target.width = (uint32_t)game_w;
        c.target.height = (uint32_t)game_h;
        c.target.default_depth = 1;
        om_be_target(&c);
    }
    static void paint_top_red_rest_blue(int game_h, int surf_h, int scale)
    {
        // A clear obeys the colour mask, so a mask left behind by earlier drawing would keep
        // channels of the two clears from being written.
        om_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        om_glClearColor(0, 0, 1, 1);
        om_glClear(GL_COLOR_BUFFER_BIT);
        om_glEnable(GL_SCISSOR_TEST); // the image's top scaled row is the surface's top row
        // GL counts rows from the bottom, so with a surface height of 512 at scale 3 the top row
        // is 512 * 3 - 1 = 1535. The width of 4096 exceeds the 3072 pixels of that surface and so
        // covers the whole row.
        om_glScissor(0, surf_h * scale - 1, 4096, 1);
        om_glClearColor(1, 0, 0, 1);
        om_glClear(GL_COLOR_BUFFER_BIT);
        // Left on, the scissor would also clip later clears and framebuffer blits to that single
        // row.
        om_glDisable(GL_SCISSOR_TEST);
        (void)game_h;
    }
};

TEST_F(Setup, SetUpReadsTheLimitsBuildsThePresentProgramAndTheSurfaceMaker)
{
    EXPECT_EQ(om_be.options.scale, 1);
    EXPECT_EQ(om_be.options.msaa, 0);
    EXPECT_GT(om_be.max_tex, 0);
    EXPECT_NE(om_be.present_prog, 0u);
    EXPECT_NE(om_be.present_vao, 0u);
    // GL gives location -1 for a uniform that the linked program does not have, so zero is a valid
    // answer here, unlike for the program and array names above.
    EXPECT_GE(om_be.u_rect, 0);
    EXPECT_GE(om_be.u_level, 0);
    EXPECT_NE(om_vu[OM_VU_TRIC].program, 0u);
    EXPECT_EQ(om_ps2tx_surf_maker, &om_be_surf_maker);
}

TEST_F(Setup, ShutdownZeroesEverythingAndSetUpAgainStartsAtScaleOne)
{
    om_be_options_s o = {4, 8, 2, 1, {0, 0, 0}};
    om_backend_set_options(&o);
    screen(2, 0, 16, 8, 10, 8);
    ASSERT_TRUE(om_be_screen());
    om_backend_shutdown();
    EXPECT_EQ(om_be.nsurfs, 0u);
    EXPECT_EQ(om_be.surfs[0].fbo, 0u);
    EXPECT_EQ(om_be.present_prog, 0u);
    EXPECT_EQ(om_be.options.msaa, 0);
    EXPECT_EQ(om_vu[OM_VU_TRIC].program, 0u);
    EXPECT_EQ(om_ps2tx_surf_maker, nullptr);
    // The test has already shut the backend down, so this second set-up also gives TearDown a live
    // backend to shut down.
    ASSERT_TRUE(om_backend_init());
    EXPECT_EQ(om_be.options.scale, 1);
    EXPECT_EQ(om_be.options.filter, 0);
}

TEST_F(Setup, OptionsAreStoredWholeAndTheFilterPassedOn)
{
    om_be_options_s o = {3, 4, 1, 1, {0, 0, 0}};
    om_backend_set_options(&o);
    // The comparison covers the struct byte by byte, the trailing array of zeros included, so a
    // field that the setter failed to store would show.
    EXPECT_EQ(memcmp(&om_be.options, &o, sizeof o), 0);
    EXPECT_EQ(om_vu_filter_mode, 1);
    om_settings_s s;
    om_settings_defaults(&s);
    s.scale = 5;
    s.msaa = 8;
    s.filter = 2;
    s.gems = true;
    om_be_options_s from = om_be_options_from(&s);
    EXPECT_EQ(from.scale, 5);
    EXPECT_EQ(from.msaa, 8);
    EXPECT_EQ(from.filter, 2);
    EXPECT_EQ(from.gems, 1);
    om_be.scale = 3;
    om_be.samples = 4;
    EXPECT_EQ(om_backend_scale(), 3);
    EXPECT_EQ(om_backend_msaa(), 4);
}

TEST_F(Setup, SavingBeforeAnyFrameIsNothingDrawnYet)
{
    std::string path = tmp_path("besetup_none.png");
    // A file left by an earlier run would make the fopen below succeed and hide whether the
    // refused save created one.
    remove(path.c_str());
    EXPECT_FALSE(om_backend_save(path.c_str()));
    EXPECT_STREQ(SDL_GetError(), "nothing drawn yet");
    FILE *f = fopen(path.c_str(), "rb");
    EXPECT_EQ(f, nullptr);
    if (f)
        fclose(f);
}

TEST_F(Setup, AScreenshotIsTheGameImageAtTheScaleWithoutAlphaTopRowFirst)
{
    // The surface is wider than the game image, and the picture must follow the game image: 640 *
    // 3 = 1920 by 512 * 3 = 1536, not the surface's 3072 columns.
    screen(3, 0, 1024, 512, 640, 512);
    paint_top_red_rest_blue(512, 512, 3);
    std::string path = tmp_path("besetup_scale3.png");
    ASSERT_TRUE(om_backend_save(path.c_str())) << SDL_GetError();
    Png png = read_png(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 1920u);
    EXPECT_EQ(png.height, 1536u);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
    // GL's rows run upwards and a PNG's run downwards. A save that forgot to turn them over would
    // put the red row last and make rows[0] blue.
    const auto &top = png.rows[0], &next = png.rows[1];
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(next[0], 0);
    EXPECT_EQ(next[2], 255);
    // Starting at -1 keeps a query that writes nothing from passing as the default framebuffer,
    // whose name is 0.
    GLint bound = -1;
    om_glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "the default framebuffer is bound afterwards";
}

TEST_F(Setup, AScreenshotWhileMultisamplingHoldsTheResolvedImage)
{
    GLint n = 0;
    om_glGetIntegerv(GL_MAX_SAMPLES, &n);
    if (n < 2)
        GTEST_SKIP() << "no multisampling on this GL";
    screen(1, n >= 4 ? 4 : 2, 16, 8, 10, 6);
    ASSERT_EQ(om_be_screen()->ms_drawing, 1);
    om_glClearColor(0, 1, 0, 1);
    om_glClear(GL_COLOR_BUFFER_BIT);
    std::string path = tmp_path("besetup_ms.png");
    ASSERT_TRUE(om_backend_save(path.c_str())) << SDL_GetError();
    // Saving has to resolve the samples into the plain image first, and the cleared flag shows
    // that it did so.
    EXPECT_EQ(om_be_screen()->unresolved, 0);
    Png png = read_png(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 10u);
    EXPECT_EQ(png.height, 6u);
    // With three bytes per pixel, byte 3 * 4 + 1 = 13 is the green of column 4 in row 3, and byte
    // 12 is its red.
    EXPECT_EQ(png.rows[3][3 * 4 + 1], 255);
    EXPECT_EQ(png.rows[3][3 * 4 + 0], 0);
}

// The files of a folder whose names match the pattern.
std::vector<std::string> matching(const std::string &dir, const char *pattern)
{
    std::vector<std::string> out;
    regex_t re;
    // A pattern that does not compile gives an empty list, as does a folder that cannot be opened
    // below, so a count of zero alone does not prove that the folder exists.
    if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0)
        return out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (regexec(&re, e->d_name, 0, nullptr, 0) == 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    regfree(&re);
    return out;
}

SDL_Event key_down(SDL_Scancode code)
{
    SDL_Event e = {};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.keysym.scancode = code;
    return e;
}

TEST_F(Setup, F12WritesAScreenshotIntoTheDataFoldersScreenshots)
{
    // A data folder whose path is longer than any fixed buffer would hold
    // gets its screenshots all the same, in that folder and no other.
    std::string deep = tmp_path("besetup_deep/");
    (void)!system(("rm -rf '" + deep + "'").c_str());
    // Five names of 240 letters and a slash add 1205 characters. Each name stays below the usual
    // limit of 255 for one path component, so the length of the whole path is what gets tested.
    for (int i = 0; i < 5; i++)
        deep += std::string(240, (char)('a' + i)) + "/";
    (void)!system(("mkdir -p '" + deep + "'").c_str());
    for (const std::string &data : {tmp_path("besetup_data/"), deep}) {
        SCOPED_TRACE(data.size());
        // The deep folder is longer than 1024 and was emptied before the loop. The short one is
        // emptied here and not made again, so the code under test has to create it.
        if (data.size() < 1024)
            (void)!system(("rm -rf '" + data + "'").c_str());
        ASSERT_TRUE(om_debug_init(gl.window.window, data.c_str())) << SDL_GetError();
        om_backend_debug_menu();
        om_be_options_s o = {2, 0, 0, 0, {0, 0, 0}};
        om_backend_set_options(&o);
        omtest::publish_screen_frame(16, 8, true);
        // A frame must have been drawn before F12 is sent, since a save without one is refused.
        ASSERT_NE(om_backend_frame(64, 64, -1.0), nullptr);

        SDL_Event f12 = key_down(SDL_SCANCODE_F12);
        EXPECT_TRUE(om_debug_event(&f12));
        // The overlay is closed before the file checks, whose ASSERTs leave the test at once, and
        // so that the next pass can open it with the other data folder.
        om_debug_shutdown();

        std::string dir = data + "screenshots/";
        std::vector<std::string> shots =
            matching(dir, "^[0-9]{4}(0[1-9]|1[0-2])[0-3][0-9]-[0-2][0-9][0-5][0-9][0-6][0-9]-[0-9]{3}\\.png$");
        ASSERT_EQ(shots.size(), 1u) << "one time-stamped PNG in " << dir;
        EXPECT_EQ(matching(".", "^screenshot\\.png$").size(), 0u) << "nothing in the working folder";
        Png png = read_png(dir + shots[0]);
        ASSERT_TRUE(png.ok);
        // The game image of 16 by 8 at scale 2 gives 32 by 16, whatever the 64 by 64 passed to the
        // frame call.
        EXPECT_EQ(png.width, 32u);
        EXPECT_EQ(png.height, 16u);
    }
}

TEST_F(Setup, WithoutTheOverlaysDataFolderTheScreenshotWarnsAndWritesNothing)
{
    omtest::publish_screen_frame(16, 8, false);
    ASSERT_NE(om_backend_frame(64, 64, -1.0), nullptr);
    char *path = om_debug_file("screenshots", "png");
    EXPECT_EQ(path, nullptr);
    SDL_free(path);
    // Called directly, because no overlay has been opened here that could turn a key press into a
    // screenshot.
    om_be_screenshot();
    EXPECT_EQ(matching(".", "^screenshot\\.png$").size(), 0u);
}

// The saved game image of the last drawn frame.
Png saved(const char *name)
{
    std::string path = tmp_path(name);
    // Callers reuse one name for several pictures, so an old file is removed first; if the save
    // then fails, read_png returns ok false instead of the previous picture.
    remove(path.c_str());
    if (!om_backend_save(path.c_str()))
        ADD_FAILURE() << SDL_GetError();
    return read_png(path);
}

bool red(const Png &png, uint32_t x, uint32_t y)
{
    // Three bytes per pixel are assumed and x and y are not checked, so the picture must be RGB
    // and the position inside it.
    const uint8_t *p = &png.rows[y][x * 3];
    return p[0] > 200 && p[1] < 50 && p[2] < 50;
}

TEST_F(Setup, TheWireframeToggleReachesTheFrame)
{
    ASSERT_TRUE(om_debug_init(gl.window.window, nullptr)) << SDL_GetError();
    om_backend_debug_menu();
    bool *toggle = om_debug_toggle_value("Debug", "Wireframe");
    ASSERT_NE(toggle, nullptr);
    enum { GW = 32, GH = 32 };
    struct Case {
        bool on;
        bool inside_drawn; // a pixel well inside the triangle
    } cases[] = {{false, true}, {true, false}, {false, true}};
    // The order off, on, off also shows that filled drawing comes back. Of 32 * 32 = 1024 pixels,
    // fewer than 256 may be red as lines and more than 409 must be red when filled.
    for (const Case &c : cases) {
        *toggle = c.on; // what the overlay's checkbox does
        omtest::publish_screen_frame(GW, GH, true);
        ASSERT_NE(om_backend_frame(64, 64, -1.0), nullptr);
        Png png = saved("besetup_wire.png");
        ASSERT_TRUE(png.ok);
        int drawn = 0;
        for (uint32_t y = 0; y < png.height; y++)
            for (uint32_t x = 0; x < png.width; x++)
                drawn += red(png, x, y);
        EXPECT_EQ(red(png, 8, 8), c.inside_drawn) << "wireframe " << c.on;
        if (c.on)
            EXPECT_TRUE(drawn > 0 && drawn < GW * GH / 4) << drawn << " pixels of lines";
        else
            EXPECT_GT(drawn, GW * GH * 2 / 5) << "a filled half";
    }
    om_debug_shutdown();
}

TEST_F(Setup, TheScaleOptionSetsTheResolutionTheFrameIsDrawnAt)
{
    enum { GW = 16, GH = 8 };
    Png at[2];
    for (int s = 1; s <= 2; s++) {
        om_be_options_s o = {s, 0, 0, 0, {0, 0, 0}};
        om_backend_set_options(&o);
        // A frame that selects the screen itself, then one that draws at the
        // game size the frame before it set: both are drawn at the scale.
        for (bool target : {true, false}) {
            omtest::publish_screen_frame(GW, GH, true, 0, target);
            ASSERT_NE(om_backend_frame(64, 64, -1.0), nullptr);
            EXPECT_EQ(om_backend_scale(), s);
            at[s - 1] = saved(s == 1 ? "besetup_s1.png" : "besetup_s2.png");
            ASSERT_TRUE(at[s - 1].ok);
            ASSERT_EQ(at[s - 1].width, (uint32_t)(GW * s));
            ASSERT_EQ(at[s - 1].height, (uint32_t)(GH * s));
            // Every pixel is covered exactly when its centre, in console
            // pixels at this scale, lies inside the triangle (pixels on the
            // edge are the rasteriser's to decide). The console samples a
            // pixel at its top left corner, so screen-space vertices land
            // half a console pixel to the right and down: s / 2 pixels of
            // the scaled image.
            for (uint32_t y = 0; y < at[s - 1].height; y++)
                for (uint32_t x = 0; x < at[s - 1].width; x++) {
                    double edge = 0;
                    // At scale 2 the columns 0 and 1 have their centres at 0.25 and 0.75, which
                    // become -0.25 and 0.25 after the half-pixel shift; at scale 1 column 0 lands
                    // on 0.
                    bool inside = omtest::in_triangle((x + 0.5) / s - 0.5, (y + 0.5) / s - 0.5, GW, GH, &edge);
                    // Multiplying by s turns the distance into pixels of the saved picture, so the
                    // undecided band along the edge is equally narrow at both scales.
                    if (edge * s > 0.1) {
                        EXPECT_EQ(red(at[s - 1], x, y), inside)
                            << "scale " << s << (target ? "" : " without a target") << " at " << x << ", " << y;
                    }
                }
        }
    }
    // The edge pixels of scale 1 split at scale 2: some of their four
    // pixels are drawn and some are not, which no copy of scale 1 gives.
    int split = 0;
    for (uint32_t y = 0; y < GH; y++)
        for (uint32_t x = 0; x < GW; x++) {
            int drawn = red(at[1], 2 * x, 2 * y) + red(at[1], 2 * x + 1, 2 * y) + red(at[1], 2 * x, 2 * y + 1) +
                        red(at[1], 2 * x + 1, 2 * y + 1);
            split += drawn > 0 && drawn < 4;
        }
    EXPECT_GT(split, 0);
}

TEST_F(Setup, TheMultisamplingOptionReachesTheFrame)
{
    struct Case {
        int32_t option, want;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {4, 4}};
    for (const Case &c : cases) {
        // A sample count that this GL cannot give is passed over rather than failed. Option 1
        // expects 0, as a single sample means no multisampling.
        if (c.want > om_be.max_samples)
            continue;
        om_be_options_s o = {1, c.option, 0, 0, {0, 0, 0}};
        om_backend_set_options(&o);
        omtest::publish_screen_frame(16, 8, true);
        ASSERT_NE(om_backend_frame(64, 64, -1.0), nullptr);
        EXPECT_EQ(om_backend_msaa(), c.want) << c.option;
        ASSERT_NE(om_be_screen(), nullptr);
        EXPECT_EQ(om_be_screen()->ms_samples, c.want) << c.option;
        Png png = saved("besetup_msaa.png");
        ASSERT_TRUE(png.ok);
        EXPECT_TRUE(red(png, 1, 1)) << "the resolved picture; option " << c.option;
    }
}

TEST_F(Setup, TheDebugMenuRegistersWireframeAndScreenshot)
{
    int before = om_debug_count();
    om_backend_debug_menu();
    EXPECT_EQ(om_debug_count(), before + 2);
    // Comparing addresses shows that the menu item changes om_be.wireframe itself, so no copy has
    // to be carried over before a frame.
    EXPECT_EQ(om_debug_toggle_value("Debug", "Wireframe"), &om_be.wireframe);
    om_debug_shutdown();
}

} // namespace
