// The first-time setup window under SDL's offscreen driver: what it draws,
// and the wizard's import of a dropped disc image.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "port/data/om_import.h"
#include "port/host/boot/om_tools.h"
#include "port/render/gl/om_gl.h"
#include "port/ui/om_ui.h"
#include "port/ui/om_wizard.h"
#include "tests/port/host/boot/om_boot_fixture.h"
#include "tests/port/host/om_test_child.h"

namespace {

std::vector<uint8_t> g_pixels;
int g_width, g_height;

void read_picture(SDL_Window *window, int frame)
{
    if (frame == 1)
        om_pin_loaded_libraries();
    if (frame != 2)
        return;
    SDL_GetWindowSizeInPixels(window, &g_width, &g_height);
    g_pixels.assign((size_t)g_width * g_height * 4, 0);
    om_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    om_glReadPixels(0, 0, g_width, g_height, GL_RGBA, GL_UNSIGNED_BYTE, g_pixels.data());
}

TEST(Setup, TheWindowShowsTheWizardOverItsBackground)
{
    std::string data = fx_tmp("test_setup/picture") + "data/";
    om_setup_on_frame = read_picture;
    om_window_s window = {};
    EXPECT_EQ(om_setup(data.c_str(), 3, &window), 0);
    om_setup_on_frame = nullptr;
    EXPECT_EQ(window.window, nullptr);
    ASSERT_EQ(g_width, 1280);
    ASSERT_EQ(g_height, 720);
    // The corner is the background colour; the wizard's panel and its text
    // add many more colours in the middle.
    const uint8_t *corner = &g_pixels[0];
    EXPECT_NEAR(corner[0], 13, 1);
    EXPECT_NEAR(corner[1], 20, 1);
    EXPECT_NEAR(corner[2], 41, 1);
    std::set<uint32_t> colours;
    size_t other = 0;
    for (size_t i = 0; i < g_pixels.size(); i += 4) {
        uint32_t c = g_pixels[i] | g_pixels[i + 1] << 8 | g_pixels[i + 2] << 16;
        colours.insert(c);
        if (g_pixels[i] != corner[0] || g_pixels[i + 1] != corner[1] || g_pixels[i + 2] != corner[2])
            other++;
    }
    EXPECT_GT(colours.size(), 10u);
    EXPECT_GT(other, (size_t)(g_width * g_height) / 4) << "the wizard's panel covers the middle";
}

TEST(Setup, PlainStartWithoutADiscOpensTheSetupWindow)
{
    std::string dir = om_test_folder("test_setup", "plain");
    om_test_child_s r = om_test_run({OM_PROGRAM, "--data-dir", dir + "data", "--frames", "2"},
                                    // The driver's one-time allocations look leaked once SDL
                                    // unloads it: not this program's to check.
                                    {"HOME=" + dir, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                     "ASAN_OPTIONS=detect_leaks=0"},
                                    dir + "err.txt");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(access((dir + "data/import").c_str(), F_OK), -1);
    // The setup window, not the game; its lines (the import's among them)
    // are in the data folder's log, with the home folder shown as it is.
    std::string log = om_test_read(dir + "data/olmrake.log");
    EXPECT_NE(log.find("app    data folder: " + dir + "data/\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("settings: hardware speed"), std::string::npos) << log;
    EXPECT_NE(log.find("app    exit code 0\n"), std::string::npos) << log;
}

// With no display SDL falls back to its offscreen driver by itself; a window
// no one can see must not run on unseen (it took cores and memory without
// end): the program says so and fails. Asked for, the offscreen driver runs.
TEST(Setup, AWindowWithNoDisplayToShowItOnSaysSoAndFails)
{
    std::string dir = om_test_folder("test_setup", "nodisplay");
    const std::vector<std::string> no_display = {"HOME=" + dir, "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                 "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{OM_PROGRAM, "--data-dir", dir + "data", "--frames", "2"},
          std::vector<std::string>{OM_PROGRAM, "--data-dir", dir + "data", "--setup", "--frames", "2"}}) {
        om_test_child_s r = om_test_run(args, no_display, dir + "err.txt");
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("there is no display to show the window on (SDL found no X11 or Wayland display: "
                             "DISPLAY and WAYLAND_DISPLAY are not set)"),
                  std::string::npos)
            << r.err;
    }
    // A display that is named but cannot be opened: the reason names it.
    std::vector<std::string> unreachable = no_display;
    unreachable[1] = "DISPLAY=:97";
    om_test_child_s r =
        om_test_run({OM_PROGRAM, "--data-dir", dir + "data", "--frames", "2"}, unreachable, dir + "err.txt");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("there is no display to show the window on (SDL could not open the display that "
                         "DISPLAY=:97 WAYLAND_DISPLAY= name)"),
              std::string::npos)
        << r.err;
}

// A window with the interface, as the setup window has it.
struct Ui {
    om_window_s window = {};
    bool ok = false;
    Ui()
    {
        ok = om_platform_init(&window, "test", 640, 480) && om_ui_init(&window, OM_UI_STYLE_SETUP);
        om_pin_loaded_libraries();
    }
    ~Ui()
    {
        om_ui_shutdown();
        om_platform_shutdown(&window);
    }
};

int draw(om_wizard_s *w)
{
    om_ui_begin();
    int r = om_wizard_draw(w);
    om_ui_end();
    SDL_GL_SwapWindow(w->window);
    return r;
}

// Frames until the import has ended (the thread's own pace, no clock).
void until_not_importing(om_wizard_s *w)
{
    for (int i = 0; i < 100000 && w->page == OM_WIZARD_IMPORTING; i++) {
        draw(w);
        SDL_Delay(1);
    }
}

void drop(om_wizard_s *w, const std::string &path)
{
    SDL_Event e = {};
    e.type = SDL_EVENT_DROP_FILE;
    e.drop.file = SDL_strdup(path.c_str());
    om_wizard_event(w, &e);
    om_sdl3_event_done(&e);
}

TEST(Setup, ADroppedImageIsImportedAndOffersTheGame)
{
    std::string tmp = fx_tmp("test_setup/drop");
    std::string tree = tmp + "tree";
    fx_game_tree(tree, fx_cnf("SLES_591.47", "1.03", "PAL"), 70000);
    fx_iso(tree, tmp + "disc.iso");
    fx_manifest_s fm;
    fx_manifest(&fm, tree);
    fx_write(tmp + "notes.txt", "not a disc");
    std::string data = tmp + "data/";
    ASSERT_EQ(fx_sh("mkdir -p '" + data + "import'"), 0);

    Ui ui;
    ASSERT_TRUE(ui.ok) << SDL_GetError();
    om_wizard_s *w = om_wizard_create(ui.window.window, data.c_str());
    ASSERT_NE(w, nullptr);
    w->manifests = fm.list;
    EXPECT_FALSE(w->has_disc);
    EXPECT_EQ(draw(w), OM_WIZARD_KEEP);

    drop(w, tmp + "notes.txt");
    until_not_importing(w);
    EXPECT_EQ(w->page, OM_WIZARD_FAILED);
    EXPECT_NE(w->error[0], '\0');
    ASSERT_NE(w->advice, nullptr);
    EXPECT_NE(std::string(w->advice).find("Check that the image is a whole copy"), std::string::npos) << w->advice;
    EXPECT_FALSE(om_extract_has_disc(data.c_str()));

    // A build whose known discs list no files refuses every image: the
    // advice says so instead of blaming the image.
    w->manifests = om_disc_manifests;
    w->page = OM_WIZARD_WELCOME;
    drop(w, tmp + "disc.iso");
    until_not_importing(w);
    EXPECT_EQ(w->page, OM_WIZARD_FAILED);
    EXPECT_NE(std::string(w->error).find("carries no file list"), std::string::npos) << w->error;
    EXPECT_NE(std::string(w->advice).find("cannot verify any release yet"), std::string::npos) << w->advice;
    EXPECT_FALSE(om_extract_has_disc(data.c_str()));
    w->manifests = fm.list;

    w->page = OM_WIZARD_WELCOME;
    drop(w, tmp + "disc.iso");
    EXPECT_EQ(w->page, OM_WIZARD_IMPORTING);
    until_not_importing(w);
    ASSERT_EQ(w->page, OM_WIZARD_FINISHED) << w->error;
    EXPECT_STREQ(w->label, "PAL v1.03");
    EXPECT_TRUE(w->has_disc);
    EXPECT_TRUE(om_extract_has_disc(data.c_str()));
    EXPECT_EQ(draw(w), OM_WIZARD_KEEP);
    om_wizard_destroy(w);
}

} // namespace
