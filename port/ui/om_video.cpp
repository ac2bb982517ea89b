// The video settings: window mode, vertical sync and the aspect in effect.
#include "port/ui/om_video.h"

#include <imgui.h>

#include "port/host/om_log.h"
#include "port/render/gl/om_display.h"
#include "port/render/om_fog.h"
#include "port/ui/om_debug.h"

static SDL_Window *om_video_window;
static om_settings_s *om_video_settings;
static int om_video_vsync_in_force = OM_DISPLAY_VSYNC_ON;

enum { OM_VIDEO_SIZES = 32 };

static Uint64 om_video_resolution(const om_settings_s *s)
{
    return om_display_pack(s->resolution[0], s->resolution[1]);
}

static void om_video_window_mode(const om_settings_s *s)
{
    if (!om_display_set_mode(om_video_window, s->window, om_video_resolution(s)))
        SDL_LogWarn(OM_LOG_APP, "window mode: %s", SDL_GetError());
}

static const char *om_video_vsync_name(int vsync)
{
    return om_settings_vsyncs[vsync >= 0 && vsync < 3 ? vsync : OM_DISPLAY_VSYNC_ON];
}

static void om_video_vsync(int vsync)
{
    om_video_vsync_in_force = om_display_set_vsync(vsync);
    if (om_video_vsync_in_force != vsync)
        SDL_LogWarn(OM_LOG_GFX, "vsync %s is not supported, it is %s", om_video_vsync_name(vsync),
                    om_video_vsync_name(om_video_vsync_in_force));
}

// The resolution combo: auto, the sizes the display offers for the mode,
// and the configured size when it is none of them.
static void om_video_resolutions(om_settings_s *s)
{
    if (s->window == OM_DISPLAY_BORDERLESS) {
        om_debug_text("Resolution: the desktop's");
        return;
    }
    om_display_wh_s sizes[OM_VIDEO_SIZES + 1];
    int n = om_display_sizes(om_video_window, s->window, sizes, OM_VIDEO_SIZES);
    bool listed = s->resolution[0] <= 0 || s->resolution[1] <= 0;
    for (int i = 0; i < n && !listed; i++)
        listed = sizes[i].w == s->resolution[0] && sizes[i].h == s->resolution[1];
    if (!listed)
        sizes[n++] = {s->resolution[0], s->resolution[1]};
    char current[32], item[32];
    if (!ImGui::BeginCombo("Resolution", om_settings_resolution_name(s->resolution[0], s->resolution[1], current,
                                                                     sizeof current)))
        return;
    if (ImGui::Selectable("auto", s->resolution[0] <= 0 || s->resolution[1] <= 0))
        s->resolution[0] = s->resolution[1] = 0;
    for (int i = 0; i < n; i++) {
        bool on = sizes[i].w == s->resolution[0] && sizes[i].h == s->resolution[1];
        if (ImGui::Selectable(om_settings_resolution_name(sizes[i].w, sizes[i].h, item, sizeof item), on)) {
            s->resolution[0] = sizes[i].w;
            s->resolution[1] = sizes[i].h;
        }
    }
    ImGui::EndCombo();
}

static void om_video_panel(void *context)
{
    om_settings_s *s = (om_settings_s *)context;
    char buf[32];
    om_debug_text("%s", om_settings_windows[s->window >= 0 && s->window < 3 ? s->window : 0]);
    om_video_resolutions(s);
    om_debug_text("%s", om_video_vsync_name(s->vsync));
    om_debug_text("%s", om_settings_aspect_name(s->aspect, buf, sizeof buf));
}

static void om_video_fullscreen(void *context)
{
    om_settings_s *s = (om_settings_s *)context;
    s->window = s->window == OM_DISPLAY_WINDOWED ? OM_DISPLAY_BORDERLESS : OM_DISPLAY_WINDOWED;
}

float om_video_start(SDL_Window *window, om_settings_s *settings)
{
    om_video_window = window;
    om_video_settings = settings;
    char cards[2][OM_GPU_NAME];
    for (int i = 0, n = om_gpu_list(cards); i < n; i++)
        SDL_LogInfo(OM_LOG_GL, "graphics card: %s", cards[i]);
    om_debug_panel("Settings", "Video", om_video_panel, settings, false);
    om_debug_action("Settings", "Fullscreen", SDL_SCANCODE_F11, om_video_fullscreen, settings);
    // Full screen and an automatic size take the display's size for the
    // aspect; a windowed resolution is its own.
    Uint64 size = om_video_resolution(settings);
    if (settings->window != OM_DISPLAY_WINDOWED || om_display_width(size) <= 0 || om_display_height(size) <= 0)
        size = om_display_fullscreen(window, settings->window, size);
    if (settings->window != OM_DISPLAY_WINDOWED ||
        (settings->resolution[0] > 0 && settings->resolution[1] > 0))
        om_video_window_mode(settings);
    om_video_vsync(settings->vsync);
    // The switches change in the overlay; the main loop's apply posts them.
    om_debug_toggle("Settings", "Distance blur", &settings->blur);
    om_debug_toggle("Settings", "Heat haze", &settings->haze);
    om_fog_options(settings->fog, settings->blur, settings->haze);
    float aspect = settings->aspect;
    if (aspect <= 0.0f) {
        int w = om_display_width(size), h = om_display_height(size);
        aspect = w > 0 && h > 0 ? (float)w / (float)h : 16.0f / 9.0f;
    }
    const float lo = 4.0f / 3.0f, hi = 32.0f / 9.0f;
    return aspect < lo ? lo : aspect > hi ? hi : aspect;
}

int om_video_fps(const om_settings_s *settings)
{
    if (settings->fps > 0)
        return settings->fps;
    if (om_video_vsync_in_force != OM_DISPLAY_VSYNC_OFF)
        return 0;
    float refresh = om_video_window ? om_display_refresh(om_video_window) : 0.0f;
    return refresh > 0.0f ? (int)(refresh + 0.5f) : 60;
}

void om_video_event(const SDL_Event *event)
{
    (void)event;
}

void om_video_apply(const om_settings_s *settings, const om_settings_s *previous)
{
    // The game thread reads the effect switches whatever the window does.
    if (settings->fog != previous->fog || settings->blur != previous->blur || settings->haze != previous->haze)
        om_fog_options(settings->fog, settings->blur, settings->haze);
    if (!om_video_window)
        return;
    if (settings->vsync != previous->vsync)
        om_video_vsync(settings->vsync);
    if (SDL_strcmp(settings->gpu, previous->gpu) != 0)
        om_gpu_prefer(settings->gpu);
    if (settings->window != previous->window || settings->resolution[0] != previous->resolution[0] ||
        settings->resolution[1] != previous->resolution[1])
        om_video_window_mode(settings);
}
