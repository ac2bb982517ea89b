// The overlay's panels. Those whose subjects are not in this build (levels,
// cutscenes, cheats, the movement parts' editors) say so; the audio panel
// edits its two volumes.
#include "port/ui/om_panels.h"

#include <imgui.h>

#include "port/host/om_log.h"
#include "port/render/gl/om_droptarget.h"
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
    om_debug_panel("Gameplay", "Cheats", om_panels_pending, nullptr, false);
}

void om_control_panel_start(om_controls_s *controls)
{
    om_debug_panel("Settings", "Controls", om_panels_pending, controls, false);
}

// The profile manager's panel is not in this build yet; its drop target is,
// so that files dropped on the window or pasted with Ctrl+V reach the
// manager's event as they will when the panel is built.
enum { OM_PROFILES_MAX_FILE = 262144, OM_PROFILES_DROP = 2 };

static struct {
    bool started;
    SDL_Window *window;
    Uint32 event;
} om_profiles;

// A profile file: a ".toml" name (any case) whose text holds a movement part.
static bool om_profiles_valid(const char *path)
{
    size_t n = SDL_strlen(path);
    if (n < 5 || SDL_strcasecmp(path + n - 5, ".toml") != 0)
        return false;
    SDL_PathInfo info;
    if (!SDL_GetPathInfo(path, &info) || info.type != SDL_PATHTYPE_FILE || info.size > OM_PROFILES_MAX_FILE)
        return false;
    size_t size = 0;
    char *text = (char *)SDL_LoadFile(path, &size);
    if (!text)
        return false;
    om_movement_s movement;
    SDL_zero(movement);
    char name[48];
    int parts = om_settings_profile_read(text, size, &movement, name, sizeof name);
    SDL_free(text);
    return parts != 0;
}

static void om_profiles_found(const char *path)
{
    SDL_LogDebug(OM_LOG_APP, "profiles: %s is a movement profile; importing it is " OM_PANELS_NOT_YET, path);
}

void om_profiles_start(SDL_Window *window, const char *data_folder, om_movement_s *movement)
{
    (void)data_folder;
    if (om_profiles.started)
        om_profiles_stop();
    om_profiles.window = window;
    Uint32 event = SDL_RegisterEvents(1);
    om_profiles.event = event == (Uint32)-1 ? 0 : event;
    om_profiles.started = true;
    if (om_profiles.event && !om_droptarget_start(window, om_profiles_valid, om_profiles.event, OM_PROFILES_DROP))
        SDL_LogWarn(OM_LOG_APP, "profiles: no drop target: %s", SDL_GetError());
    om_debug_panel("Swiftkin Movement", "Profiles", om_panels_pending, movement, false);
}

void om_profiles_event(const SDL_Event *event)
{
    if (!om_profiles.started)
        return;
    if (event->type == SDL_EVENT_KEY_DOWN && !om_sdl3_event_repeat(event) &&
        om_sdl3_event_scancode(event) == SDL_SCANCODE_V && (SDL_GetModState() & (SDL_KMOD_CTRL | SDL_KMOD_GUI)) &&
        !om_debug_wants_keyboard()) {
        char *path = om_droptarget_clipboard(om_profiles.window, om_profiles_valid);
        if (path)
            om_profiles_found(path);
        SDL_free(path);
    } else if (om_profiles.event && event->type == om_profiles.event) {
        char *path = (char *)event->user.data1;
        if (path && event->user.code == OM_PROFILES_DROP)
            om_profiles_found(path);
        SDL_free(path);
        SDL_free(event->user.data2);
    }
}

void om_profiles_stop(void)
{
    if (!om_profiles.started)
        return;
    om_droptarget_stop();
    SDL_zero(om_profiles);
}
