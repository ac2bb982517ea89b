// The video settings: window mode, vertical sync and the aspect in effect.
#include "port/ui/om_video.h"

#include "port/host/om_log.h"
#include "port/render/om_fog.h"
#include "port/ui/om_debug.h"

static SDL_Window *om_video_window;
static om_settings_s *om_video_settings;

enum { OM_VIDEO_WINDOWED = 0, OM_VIDEO_BORDERLESS = 1, OM_VIDEO_FULLSCREEN = 2 };
enum { OM_VIDEO_VSYNC_OFF = 0, OM_VIDEO_VSYNC_ON = 1, OM_VIDEO_VSYNC_ADAPTIVE = 2 };

static const int om_video_intervals[3] = {0, 1, -1};

static void om_video_window_mode(int mode)
{
    if (mode < 0 || mode > 2)
        mode = OM_VIDEO_WINDOWED;
    // Borderless is the desktop's own size; full screen takes the display's
    // current mode for itself.
    const SDL_DisplayMode *exclusive = nullptr;
    if (mode == OM_VIDEO_FULLSCREEN)
        exclusive = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(om_video_window));
    if (!SDL_SetWindowFullscreenMode(om_video_window, exclusive) ||
        !SDL_SetWindowFullscreen(om_video_window, mode != OM_VIDEO_WINDOWED))
        SDL_LogWarn(OM_LOG_GFX, "window mode %s: %s", om_settings_windows[mode], SDL_GetError());
}

static void om_video_vsync(int vsync)
{
    if (vsync < 0 || vsync > 2)
        vsync = OM_VIDEO_VSYNC_ON;
    if (SDL_GL_SetSwapInterval(om_video_intervals[vsync]))
        return;
    // Adaptive sync falls back to plain vertical sync, plain to none.
    int fallback = vsync == OM_VIDEO_VSYNC_ADAPTIVE ? OM_VIDEO_VSYNC_ON : OM_VIDEO_VSYNC_OFF;
    if (fallback != vsync && !SDL_GL_SetSwapInterval(om_video_intervals[fallback]))
        fallback = OM_VIDEO_VSYNC_OFF;
    SDL_LogWarn(OM_LOG_GFX, "vsync %s is not supported, it is %s", om_settings_vsyncs[vsync],
                om_settings_vsyncs[fallback]);
}

static void om_video_panel(void *context)
{
    const om_settings_s *s = (const om_settings_s *)context;
    char buf[32];
    om_debug_text(om_settings_windows[s->window >= 0 && s->window < 3 ? s->window : 0]);
    om_debug_text(om_settings_vsyncs[s->vsync >= 0 && s->vsync < 3 ? s->vsync : 1]);
    om_debug_text(om_settings_aspect_name(s->aspect, buf, sizeof buf));
}

static void om_video_fullscreen(void *context)
{
    om_settings_s *s = (om_settings_s *)context;
    s->window = s->window == OM_VIDEO_WINDOWED ? OM_VIDEO_BORDERLESS : OM_VIDEO_WINDOWED;
}

float om_video_start(SDL_Window *window, om_settings_s *settings)
{
    om_video_window = window;
    om_video_settings = settings;
    if (settings->window != OM_VIDEO_WINDOWED)
        om_video_window_mode(settings->window);
    om_video_vsync(settings->vsync);
    om_debug_panel("Settings", "Video", om_video_panel, settings, false);
    om_debug_action("Settings", "Fullscreen", SDL_SCANCODE_F11, om_video_fullscreen, settings);
    // The switches change in the overlay; the main loop's apply posts them.
    om_debug_toggle("Settings", "Distance blur", &settings->blur);
    om_debug_toggle("Settings", "Heat haze", &settings->haze);
    om_fog_options(settings->fog, settings->blur, settings->haze);
    float aspect = settings->aspect;
    if (aspect <= 0.0f) {
        int w = settings->resolution[0], h = settings->resolution[1];
        aspect = w > 0 && h > 0 ? (float)w / (float)h : 16.0f / 9.0f;
    }
    const float lo = 4.0f / 3.0f, hi = 32.0f / 9.0f;
    return aspect < lo ? lo : aspect > hi ? hi : aspect;
}

int om_video_fps(const om_settings_s *settings)
{
    if (settings->fps > 0)
        return settings->fps;
    if (settings->vsync != OM_VIDEO_VSYNC_OFF)
        return 0;
    const SDL_DisplayMode *mode =
        om_video_window ? SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(om_video_window)) : nullptr;
    if (mode && mode->refresh_rate > 0)
        return (int)(mode->refresh_rate + 0.5f);
    return 60;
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
    if (settings->window != previous->window)
        om_video_window_mode(settings->window);
    if (settings->vsync != previous->vsync)
        om_video_vsync(settings->vsync);
}
