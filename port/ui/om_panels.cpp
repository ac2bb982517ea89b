// The overlay's panels. Those whose subjects are not in this build (levels,
// cutscenes, cheats, the movement parts' editors) say so; the audio panel
// edits its two volumes.
#include "port/ui/om_panels.h"

#include <imgui.h>

#include "port/ui/om_debug.h"

#define OM_PANELS_NOT_YET "not in this build yet"

void om_boot_audio(void *settings)
{
    om_settings_s *s = (om_settings_s *)settings;
    ImGui::SliderInt("Master volume", &s->master_volume, 0, 100);
    ImGui::SliderInt("Voice volume", &s->voice_volume, 0, 100);
}

void om_boot_speed(void *settings)
{
    om_settings_s *s = (om_settings_s *)settings;
    ImGui::Checkbox("Console disc and load times", &s->game.hardware_speed);
    ImGui::Checkbox("PAL discs at 60 Hz (next start)", &s->game.pal_60hz);
}

void om_boot_camera(void *settings)
{
    om_settings_s *s = (om_settings_s *)settings;
    ImGui::SliderInt("Camera stability", &s->game.camera_stability, 0, 100, "%d%%");
}

static void om_panels_pending(void *unused)
{
    (void)unused;
    om_debug_text(OM_PANELS_NOT_YET);
}

void om_boot_movement(void *settings) { om_panels_pending(settings); }
void om_boot_pemi(void *settings) { om_panels_pending(settings); }
void om_boot_mech(void *settings) { om_panels_pending(settings); }
void om_boot_submarine(void *settings) { om_panels_pending(settings); }
void om_boot_jeep(void *settings) { om_panels_pending(settings); }
void om_boot_kwyll(void *settings) { om_panels_pending(settings); }
void om_boot_firefly(void *settings) { om_panels_pending(settings); }
void om_boot_plane(void *settings) { om_panels_pending(settings); }
void om_boot_spacefighter(void *settings) { om_panels_pending(settings); }
void om_boot_levels(void *unused) { om_panels_pending(unused); }
void om_boot_cutscenes(void *unused) { om_panels_pending(unused); }
void om_boot_minigame(void *unused) { (void)unused; }

static char om_help_folder[1024];

static void om_help_open_folder(void *context)
{
    (void)context;
    char url[1100];
    SDL_snprintf(url, sizeof url, "file://%s", om_help_folder);
    SDL_OpenURL(url);
}

static void om_help_panel(void *context)
{
    (void)context;
    om_debug_text("F1 shows and hides this overlay.");
    ImGui::Text("Data folder: %s", om_help_folder);
}

void om_help_start(SDL_Window *window, const char *data_folder)
{
    (void)window;
    SDL_strlcpy(om_help_folder, data_folder ? data_folder : "", sizeof om_help_folder);
    om_debug_action("Help", "Open data folder", 0, om_help_open_folder, nullptr);
    om_debug_panel("Help", "Help", om_help_panel, nullptr, false);
}

void om_help_stop(void)
{
    om_help_folder[0] = '\0';
}

void om_cheat_panel_start(void)
{
    om_debug_panel("Cheats", "Cheats", om_panels_pending, nullptr, false);
}

void om_control_panel_start(om_controls_s *controls)
{
    om_debug_panel("Settings", "Controls", om_panels_pending, controls, false);
}

void om_profiles_start(SDL_Window *window, const char *data_folder, om_movement_s *movement)
{
    (void)window;
    (void)data_folder;
    om_debug_panel("Swiftkin Movement", "Profiles", om_panels_pending, movement, false);
}

void om_profiles_event(const SDL_Event *event)
{
    (void)event;
}

void om_profiles_stop(void) {}
