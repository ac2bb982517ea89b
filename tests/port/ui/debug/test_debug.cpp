// The overlay's registry and its keys, on a window of SDL's offscreen driver.
#include <gtest/gtest.h>

#include "port/render/gl/om_platform.h"
#include "port/ui/om_debug.h"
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

} // namespace
