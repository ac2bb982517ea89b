// The overlay runs on the main thread between the game's frame and the swap:
// what one overlay frame costs from the start of the interface frame to its
// draw data, with the menu bar of the program's registry and three panels
// open of the size the movement panels have (a heading, some twenty sliders,
// checkboxes and texts each). The budget is half a millisecond. The same
// frame with the bar alone is the floor that the panels add to.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "port/ui/om_debug.h"

namespace {

struct tuning_s {
    float values[16];
    int32_t steps[4];
    bool flags[4];
};

void movement_panel(void *context)
{
    tuning_s *t = (tuning_s *)context;
    static const char *const names[16] = {"Run speed", "Walk speed", "Acceleration", "Deceleration", "Turn rate",
                                          "Jump height", "Jump hold", "Gravity", "Air control", "Air drag",
                                          "Slide speed", "Slide time", "Spin speed", "Spin time", "Bounce", "Friction"};
    om_debug_heading("Ground");
    for (int i = 0; i < 8; i++)
        om_debug_slider(names[i], &t->values[i], 0.01f, 10.0f, i % 3 == 0);
    om_debug_heading("Air");
    for (int i = 8; i < 16; i++)
        om_debug_slider(names[i], &t->values[i], 0.01f, 10.0f, false);
    for (int i = 0; i < 4; i++)
        om_debug_slider_int(names[i], &t->steps[i], 0, 100);
    for (int i = 0; i < 4; i++)
        om_debug_checkbox(names[i + 4], &t->flags[i]);
    om_debug_text("Tuned at %d Hz; %s", 60, "values apply at the next frame.");
    om_debug_warning("These values differ from the console game's.");
}

void none(void *) {}

void BM_OverlayFrame(benchmark::State &state)
{
    if (!om_debug_init(nullptr, nullptr)) {
        state.SkipWithError("no interface");
        return;
    }
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920.0f, 1080.0f);
    io.DeltaTime = 1.0f / 60.0f;
    static bool toggles[12];
    static tuning_s tuning[3];
    for (tuning_s &t : tuning)
        for (int i = 0; i < 16; i++)
            t.values[i] = 1.0f + (float)i * 0.5f;
    // The registry the program makes at start (menus in their order).
    static const char *const settings[] = {"Video", "Audio", "Controls", "Game Speed"};
    for (const char *n : settings)
        om_debug_panel("Settings", n, none, nullptr, false);
    om_debug_action("Settings", "Fullscreen", 68, none, nullptr);
    om_debug_toggle("Settings", "Discord Rich Presence", &toggles[0]);
    om_debug_toggle("Settings", "Check for updates", &toggles[1]);
    om_debug_panel("Gameplay", "Camera", none, nullptr, false);
    for (int i = 2; i < 6; i++)
        om_debug_toggle("Gameplay", "Switch", &toggles[i]);
    om_debug_panel("Gameplay", "Cheats", none, nullptr, false);
    om_debug_panel("Saves", "Import from PS2 card", none, nullptr, false);
    om_debug_panel("Saves", "Export to PS2 card", none, nullptr, false);
    static const char *const movement[] = {"Tarko", "Pemi", "Mech", "Submarine", "Jeep",
                                           "Kwyllsphere", "Firefly", "Plane", "Space Fighter"};
    for (int i = 0; i < 9; i++)
        om_debug_panel_key("Swiftkin Movement", movement[i], 59 + i, movement_panel, &tuning[i % 3]);
    om_debug_panel("Swiftkin Movement", "Profiles", none, nullptr, false);
    om_debug_panel("Debug", "Load Level", none, nullptr, false);
    om_debug_panel("Debug", "Play Cutscene", none, nullptr, false);
    om_debug_action("Debug", "Start Minigame", 0, none, nullptr);
    for (int i = 6; i < 12; i++)
        om_debug_toggle("Debug", "Switch", &toggles[i]);
    om_debug_action("Debug", "Screenshot", 69, none, nullptr);
    static const char *const help[] = {"Open data folder", "Copy system info", "Send beta feedback", "Report a bug"};
    for (const char *n : help)
        om_debug_action("Help", n, 0, none, nullptr);
    // The overlay shown, with as many movement panels open as asked.
    om_debug_show(true);
    for (int key = 59; key < 59 + state.range(0); key++) {
        SDL_Event e = {};
        e.type = SDL_EVENT_KEY_DOWN;
        e.key.keysym.scancode = (SDL_Scancode)key;
        om_debug_event(&e);
    }
    for (int i = 0; i < 10; i++)
        om_debug_frame();
    for (auto _ : state) {
        om_debug_frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = (double)ImGui::GetDrawData()->TotalVtxCount;
    om_debug_shutdown();
}
BENCHMARK(BM_OverlayFrame)->ArgName("panels")->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
