// The overlay's registry and its keys, on a window of SDL's offscreen driver.
#include <gtest/gtest.h>
#include <imgui.h>

#include "port/render/gl/om_platform.h"
#include "port/ui/om_debug.h"
#include "port/ui/om_ui.h"
#include "tests/port/host/boot/om_boot_fixture.h"

namespace {

int g_runs;
void count_run(void *context)
{
    g_runs += *(int *)context;
}

SDL_Event key(SDL_Scancode code)
{
    SDL_Event e = {};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.keysym.scancode = code;
    return e;
}

TEST(Overlay, F1ShowsItKeysRunActionsAndItHoldsAtMost64Items)
{
    om_window_s w;
    ASSERT_TRUE(om_platform_init(&w, "test", 640, 480));
    om_pin_loaded_libraries();
    ASSERT_TRUE(om_debug_init(w.window, "/tmp/"));
    int step = 1;
    om_debug_action("Debug", "Count", SDL_SCANCODE_F12, count_run, &step);
    static bool flags[70];
    for (bool &f : flags)
        om_debug_toggle("Debug", "Flag", &f);
    EXPECT_EQ(om_debug_count(), OM_DEBUG_ITEMS);

    EXPECT_FALSE(om_debug_visible());
    SDL_Event f1 = key(SDL_SCANCODE_F1);
    EXPECT_TRUE(om_debug_event(&f1));
    EXPECT_TRUE(om_debug_visible());
    om_debug_frame(); // draws the menu bar
    EXPECT_TRUE(om_debug_event(&f1));
    EXPECT_FALSE(om_debug_visible());

    g_runs = 0;
    SDL_Event f12 = key(SDL_SCANCODE_F12);
    EXPECT_TRUE(om_debug_event(&f12));
    EXPECT_EQ(g_runs, 1);
    SDL_Event other = key(SDL_SCANCODE_A);
    EXPECT_FALSE(om_debug_event(&other));

    om_debug_shutdown();
    EXPECT_EQ(om_debug_count(), 0);
    EXPECT_FALSE(om_debug_event(&f1)) << "a stopped overlay takes no keys";
    om_platform_shutdown(&w);
}

// A new content scale on a window with the OpenGL back end: the atlas is
// baked again and uploaded as a new texture; the display-changed event reads
// the display's scale again (unknown here: 1) and rebuilds only on a change.
TEST(Overlay, ANewContentScaleUploadsTheFontsAgain)
{
    om_window_s w;
    ASSERT_TRUE(om_platform_init(&w, "test", 640, 480));
    om_pin_loaded_libraries();
    ASSERT_TRUE(om_debug_init(w.window, "/tmp/"));
    om_debug_show(true);
    om_debug_frame();
    ImGuiIO &io = ImGui::GetIO();
    ImTextureID first = io.Fonts->TexID;
    ASSERT_NE(first, nullptr) << "the first frame uploads the atlas";
    EXPECT_EQ(om_ui_scale(), om_ui_display_scale(w.window));

    om_ui_rescale(2.0f);
    EXPECT_EQ(om_ui_scale(), 2.0f);
    EXPECT_EQ(io.FontDefault->FontSize, 44.0f);
    EXPECT_NE(io.Fonts->TexID, nullptr);
    om_debug_frame();
    SDL_GL_SwapWindow(w.window);

    SDL_Event moved = {};
    moved.type = SDL_WINDOWEVENT;
    moved.window.event = SDL_WINDOWEVENT_DISPLAY_CHANGED;
    moved.window.windowID = SDL_GetWindowID(w.window);
    // Hidden, the overlay still follows the window's display.
    om_debug_show(false);
    om_debug_event(&moved);
    EXPECT_EQ(om_ui_scale(), om_ui_display_scale(w.window));
    ImTextureID again = io.Fonts->TexID;
    om_debug_event(&moved);
    EXPECT_EQ(io.Fonts->TexID, again) << "the same scale changes nothing";
    om_debug_show(true);
    om_debug_frame();
    om_debug_shutdown();
    om_platform_shutdown(&w);
}

} // namespace
