// The video settings: window mode and size, vertical sync, the aspect in
// effect, the Video panel and the Fullscreen action.
#include "port/ui/om_video.h"

#include <imgui.h>
#include <math.h>

#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_log.h"
#include "port/render/gl/om_besetup.h"
#include "port/render/gl/om_blend.h"
#include "port/render/gl/om_gl.h"
#include "port/render/om_fog.h"
#include "port/ui/om_debug.h"

// Turns the video settings into window, display and renderer state, and edits those settings from
// a panel. om_video_start comes first: it stores the window and settings pointers, works out the
// aspect and sets up the window. The panel and om_video_toggle then just change settings, and
// om_video_apply compares them with the previous copy and acts on the differences. om_video_event
// goes the other way and writes a size set by hand back into the settings. The shared record keeps
// what is in effect, such as the aspect, the vsync mode and the windowed size in pixels, which can
// differ from what was asked for.
om_video_s om_video = {nullptr, nullptr, OM_DISPLAY_BORDERLESS, 0, 0, OM_DISPLAY_VSYNC_ON, 16.0f / 9.0f, 0.0f, "auto", {}, 0};

enum { OM_VIDEO_SIZES = 32, OM_VIDEO_HEIGHT = 720, OM_VIDEO_SLACK = 2 };

static const float om_video_narrowest = 4.0f / 3.0f, om_video_widest = 32.0f / 9.0f;

// ---------------------------------------------------------------- rules

float om_video_aspect(float setting, int width, int height, float last)
{
    // A positive setting wins, then the real size, then the last aspect when the size is unknown.
    // The clamp holds for each source: 1280x1024 gives 1.25 and is raised to 4:3.
    float a = setting > 0.0f ? setting : width > 0 && height > 0 ? (float)width / (float)height : last;
    return a < om_video_narrowest ? om_video_narrowest : a > om_video_widest ? om_video_widest : a;
}

// Frame limit from the setting: a fixed rate wins, and 0 means no limit of its own because vsync
// is on. With vsync off the display's refresh is rounded, 59.94 to 60, and an unknown refresh
// counts as 60.
int om_video_rate(int fps, int vsync, float refresh)
{
    if (fps > 0)
        return fps;
    if (vsync != OM_DISPLAY_VSYNC_OFF)
        return 0;
    return refresh > 0.0f ? (int)lroundf(refresh) : 60;
}

// Tells a resize by hand from sizes that the window state or the program caused. Full-screen,
// minimized and maximized sizes do not count, nor does a difference of up to 2 pixels: from a
// remembered 1280x720, 1282x720 is ignored and 1283x720 counts.
bool om_video_resized(int mode, Uint64 flags, int width, int height, int remembered_w, int remembered_h)
{
    if (mode != OM_DISPLAY_WINDOWED || (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)))
        return false;
    return abs(width - remembered_w) > OM_VIDEO_SLACK || abs(height - remembered_h) > OM_VIDEO_SLACK;
}

void om_video_fit(float aspect, int usable_w, int *width, int *height)
{
    *height = OM_VIDEO_HEIGHT;
    *width = (int)lroundf((float)OM_VIDEO_HEIGHT * aspect);
    // The width may take nine tenths of the usable desktop; beyond that the height shrinks with it
    // to keep the aspect. 32:9 asks for 2560x720, but a usable width of 1920 gives 1728x486. A
    // usable width of 0 means unknown and sets no limit.
    int limit = usable_w * 9 / 10;
    if (usable_w > 0 && *width > limit) {
        *width = limit;
        *height = (int)lroundf((float)limit / aspect);
    }
}

// ---------------------------------------------------------------- applying

static Uint64 om_video_resolution(const om_settings_s *s)
{
    return om_display_pack(s->resolution[0], s->resolution[1]);
}

// Both sides must be positive; anything else counts as the automatic size.
static bool om_video_given(const om_settings_s *s)
{
    return s->resolution[0] > 0 && s->resolution[1] > 0;
}

static const char *om_video_vsync_name(int vsync)
{
    return om_settings_vsyncs[vsync >= 0 && vsync < 3 ? vsync : OM_DISPLAY_VSYNC_ON];
}

static void om_video_window_mode(const om_settings_s *s)
{
    // Windowed mode takes the remembered size, not the setting, so window_w and window_h must be
    // up to date before this call.
    Uint64 size = s->window == OM_DISPLAY_WINDOWED ? om_display_pack(om_video.window_w, om_video.window_h)
                                                   : om_video_resolution(s);
    if (!om_display_set_mode(om_video.window, s->window, size))
        SDL_LogWarn(OM_LOG_APP, "window mode: %s", SDL_GetError());
}

static void om_video_vsync(int vsync)
{
    // Keeps the mode that was really set. om_video_fps and the panel's note read this value, not
    // the setting.
    om_video.vsync = om_display_set_vsync(vsync);
    if (om_video.vsync != vsync)
        SDL_LogWarn(OM_LOG_GFX, "vsync %s is not supported, it is %s", om_video_vsync_name(vsync),
                    om_video_vsync_name(om_video.vsync));
}

// The aspect rule on a size; a new aspect or HUD goes to the widescreen code.
static void om_video_post(const om_settings_s *s, int w, int h)
{
    float aspect = om_video_aspect(s->aspect, w, h, om_video.aspect);
    // Resize events arrive often; an unchanged aspect and HUD send no new request.
    if (aspect == om_video.aspect && s->hud == om_video.hud)
        return;
    om_video.aspect = aspect;
    om_video.hud = s->hud;
    om_wide_request(aspect, s->hud);
}

// Sizes and centres the window for an aspect when no resolution is configured. It leaves the
// resolution setting at auto.
void om_video_autosize(float aspect)
{
    SDL_Window *win = om_video.window;
    if (!win)
        return;
    SDL_DisplayID display = SDL_GetDisplayForWindow(win);
    SDL_Rect usable = {0, 0, 0, 0};
    if (!display || !SDL_GetDisplayUsableBounds(display, &usable))
        usable.w = 0;
    int w, h;
    om_video_fit(aspect, usable.w, &w, &h);
    if (SDL_SetWindowSize(win, w, h))
        SDL_SetWindowPosition(win, (int)SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                              (int)SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    // Window sizes are in window units, while size events are compared in pixels. At density 2 a
    // 1280x720 window is remembered as 2560x1440; without this step om_video_event would take the
    // program's own resize for one by hand and store it as the resolution.
    float density = SDL_GetWindowPixelDensity(win);
    if (density <= 0.0f)
        density = 1.0f;
    om_video.window_w = (int)lroundf((float)w * density);
    om_video.window_h = (int)lroundf((float)h * density);
}

float om_video_start(SDL_Window *window, om_settings_s *settings)
{
    om_video.window = window;
    om_video.settings = settings;
    // The mode that om_video_toggle returns to from a window; borderless when the program starts
    // windowed.
    om_video.fullscreen = settings->window != OM_DISPLAY_WINDOWED ? settings->window : OM_DISPLAY_BORDERLESS;
    // Copied now because the panel can change the setting later; the copy tells it when a restart
    // is due.
    SDL_strlcpy(om_video.card_at_start, settings->gpu, sizeof om_video.card_at_start);
    om_video.card_count = om_gpu_list(om_video.cards);
    for (int i = 0; i < om_video.card_count; i++)
        SDL_LogInfo(OM_LOG_GL, "graphics card: %s", om_video.cards[i]);
    om_debug_panel("Settings", "Video", om_video_panel, settings, false);
    om_debug_action("Settings", "Fullscreen", SDL_SCANCODE_F11, om_video_toggle, settings);
    // Full screen and an automatic size take the display's size for the
    // aspect; a windowed resolution is its own.
    bool windowed = settings->window == OM_DISPLAY_WINDOWED;
    Uint64 size = om_video_resolution(settings);
    if (!windowed || !om_video_given(settings))
        size = om_display_fullscreen(window, settings->window, size);
    // With the aspect on auto, a configured 1024x768 window starts at 4:3, whatever the shape of
    // the display.
    om_video.aspect = om_video_aspect(settings->aspect, om_display_width(size), om_display_height(size), 16.0f / 9.0f);
    om_video.hud = settings->hud;
    if (!om_video_given(settings))
        om_video_autosize(om_video.aspect);
    if (windowed && om_video_given(settings)) {
        om_video.window_w = settings->resolution[0];
        om_video.window_h = settings->resolution[1];
    }
    // A window of automatic size was already set up by om_video_autosize, so it needs no mode
    // change.
    if (!windowed || om_video_given(settings))
        om_video_window_mode(settings);
    om_video_vsync(settings->vsync);
    om_fog_options(settings->fog, settings->blur, settings->haze);
    return om_video.aspect;
}

int om_video_fps(const om_settings_s *settings)
{
    return om_video_rate(settings->fps, om_video.vsync, om_video.window ? om_display_refresh(om_video.window) : 0.0f);
}

void om_video_event(const SDL_Event *event)
{
    Uint32 id = 0;
    SDL_Window *win = om_video.window;
    om_settings_s *s = om_video.settings;
    // Returns before om_video_start has stored both pointers, and for events that are no pixel
    // size change of this window.
    if (!win || !s || !om_sdl3_event_pixel_size(event, &id) || id != SDL_GetWindowID(win))
        return;
    om_display_compose(win);
    int w = 0, h = 0;
    om_display_size(win, &w, &h);
    // A window without height has no aspect to work out and no size worth keeping.
    if (h <= 0)
        return;
    om_video_post(s, w, h);
    // Both the remembered size and the setting are updated, so the next event compares with the
    // new size. The changed setting then reaches om_video_window_change, which sees that the
    // window already has that size and leaves it alone.
    if (om_video_resized(s->window, SDL_GetWindowFlags(win), w, h, om_video.window_w, om_video.window_h)) {
        // A window resized by hand keeps its size in the settings.
        om_video.window_w = s->resolution[0] = w;
        om_video.window_h = s->resolution[1] = h;
    }
}

static void om_video_window_change(const om_settings_s *s, const om_settings_s *old)
{
    // Compares the old and new settings to choose between nothing, an automatic size and a mode
    // change.
    bool resolution = s->resolution[0] != old->resolution[0] || s->resolution[1] != old->resolution[1];
    if (s->window == old->window && !resolution)
        return;
    if (s->window != OM_DISPLAY_WINDOWED)
        om_video.fullscreen = s->window;
    if (s->window == OM_DISPLAY_WINDOWED && old->window == OM_DISPLAY_WINDOWED) {
        if (!om_video_given(s)) {
            // Automatic size takes its aspect from the desktop, not from the current window, whose
            // shape may come from the resolution just given up.
            Uint64 desk = om_display_fullscreen(om_video.window, OM_DISPLAY_BORDERLESS, 0);
            om_video_autosize(om_video_aspect(s->aspect, om_display_width(desk), om_display_height(desk), om_video.aspect));
            return;
        }
        int w = 0, h = 0;
        om_display_size(om_video.window, &w, &h);
        // The resize that wrote the resolution has sized the window already.
        if (abs(s->resolution[0] - w) <= OM_VIDEO_SLACK && abs(s->resolution[1] - h) <= OM_VIDEO_SLACK)
            return;
    }
    // Must come before om_video_window_mode, which reads the remembered size for a window.
    if (s->window == OM_DISPLAY_WINDOWED && om_video_given(s)) {
        om_video.window_w = s->resolution[0];
        om_video.window_h = s->resolution[1];
    }
    om_video_window_mode(s);
}

// Acts on the fields that differ between the two copies, so the caller must pass the settings as
// they were at the last call. Without a window the effects and the draw distance are still passed
// on.
void om_video_apply(const om_settings_s *settings, const om_settings_s *previous)
{
    // The game thread reads the effect switches and the draw distance
    // whatever the window does.
    if (settings->fog != previous->fog || settings->blur != previous->blur || settings->haze != previous->haze)
        om_fog_options(settings->fog, settings->blur, settings->haze);
    if (settings->draw_distance != previous->draw_distance)
        om_wide_draw_distance(settings->draw_distance);
    if (!om_video.window)
        return;
    if (settings->vsync != previous->vsync)
        om_video_vsync(settings->vsync);
    if (SDL_strcmp(settings->gpu, previous->gpu) != 0)
        om_gpu_prefer(settings->gpu);
    // Uses the size before the window change below; if that changes the pixel size, om_video_event
    // works out the aspect again.
    if (settings->aspect != previous->aspect || settings->hud != previous->hud) {
        int w = 0, h = 0;
        om_display_size(om_video.window, &w, &h);
        om_video_post(settings, w, h);
    }
    om_video_window_change(settings, previous);
}

void om_video_toggle(void *settings)
{
    om_settings_s *s = (om_settings_s *)settings;
    // Changes the setting alone; the window follows when om_video_apply sees the difference. From
    // exclusive full screen, two presses go to windowed and back to exclusive, because
    // om_video.fullscreen remembers it.
    s->window = s->window != OM_DISPLAY_WINDOWED ? OM_DISPLAY_WINDOWED : om_video.fullscreen;
}

// ---------------------------------------------------------------- the panel

static const char *const om_video_window_names[] = {"Windowed", "Borderless", "Fullscreen"};
static const char *const om_video_vsync_names[] = {"Off", "On", "Adaptive"};
// The setting is the index itself: 0 is auto and n is n times, so the order must stay.
static const char *const om_video_scale_names[] = {"auto", "1x (PS2)", "2x", "3x", "4x", "5x", "6x", "7x", "8x"};
static const char *const om_video_msaa_names[] = {"Off", "2x", "4x", "8x"};
// Runs parallel to the names above; the combo works on the index and stores the value.
static const int om_video_msaa_values[] = {0, 2, 4, 8};
static const char *const om_video_filter_names[] = {"Retail", "Nearest", "Bilinear"};
static const char *const om_video_gem_names[] = {"Retail", "Enhanced"};
static const char *const om_video_off_on[] = {"Off", "On"};
static const struct {
    const char *name;
    int fps;
} om_video_rates[] = {{"Display refresh", 0}, {"60", 60}, {"120", 120}, {"240", 240}};
struct om_video_ratio_s {
    const char *name;
    float ratio;
};
// 0 stands for auto, which om_video_aspect resolves from the size.
static const om_video_ratio_s om_video_aspects[] = {
    {"auto", 0.0f}, {"4:3", 4.0f / 3.0f}, {"16:9", 16.0f / 9.0f}, {"16:10", 1.6f}, {"21:9", 7.0f / 3.0f},
    {"32:9", 32.0f / 9.0f},
};
static const om_video_ratio_s om_video_huds[] = {
    {"at the edges", 0.0f}, {"inside 16:9", 16.0f / 9.0f}, {"inside 4:3", 4.0f / 3.0f}};

// Guards the name tables against a value out of range, which shows as the first item. The setting
// itself stays as it is until the user picks something.
static int om_video_index(int value, int count)
{
    return value >= 0 && value < count ? value : 0;
}

// A combo on a bool field.
static void om_video_switch(const char *label, bool *field)
{
    int32_t v = *field ? 1 : 0;
    if (om_debug_combo(label, &v, om_video_off_on, 2))
        *field = v != 0;
}

// The resolution combo: auto, the sizes the display offers for the mode,
// and the configured size when it is none of them.
static void om_video_resolutions(om_settings_s *s)
{
    if (s->window == OM_DISPLAY_BORDERLESS) {
        om_debug_text("Resolution: the desktop's");
        return;
    }
    // One slot more than the display list may fill, for the configured size added below.
    om_display_wh_s sizes[OM_VIDEO_SIZES + 1];
    int n = om_video.window ? om_display_sizes(om_video.window, s->window, sizes, OM_VIDEO_SIZES) : 0;
    // Auto has its own item, so it counts as listed and is not added as a 0x0 entry.
    bool listed = !om_video_given(s);
    for (int i = 0; i < n && !listed; i++)
        listed = sizes[i].w == s->resolution[0] && sizes[i].h == s->resolution[1];
    if (!listed)
        sizes[n++] = {s->resolution[0], s->resolution[1]};
    char current[32], item[32];
    if (!ImGui::BeginCombo("Resolution", om_settings_resolution_name(s->resolution[0], s->resolution[1], current,
                                                                     sizeof current)))
        return;
    if (ImGui::Selectable("auto", !om_video_given(s)))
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

// The frame-rate combo; a rate none of the four shows as a fifth item that
// cannot be chosen again once left.
static void om_video_rate_combo(om_settings_s *s)
{
    int current = -1;
    for (int i = 0; i < 4; i++)
        if (om_video_rates[i].fps == s->fps)
            current = i;
    char other[16];
    SDL_snprintf(other, sizeof other, "%d", (int)s->fps);
    if (!ImGui::BeginCombo("Frame rate", current >= 0 ? om_video_rates[current].name : other))
        return;
    for (int i = 0; i < 4; i++)
        if (ImGui::Selectable(om_video_rates[i].name, i == current))
            s->fps = om_video_rates[i].fps;
    // Its result is ignored: clicking the odd rate leaves the setting as it is.
    if (current < 0)
        ImGui::Selectable(other, true);
    ImGui::EndCombo();
}

// A combo of ratios: the current value is matched within 0.001.
static void om_video_ratio_combo(const char *label, float *field, const om_video_ratio_s *choices, int count)
{
    // The tolerance lets a rounded value find its name: 1.7778 matches 16:9. A ratio such as 1.85
    // matches none and shows as its number, without an item in the list.
    int current = -1;
    for (int i = 0; i < count; i++)
        if (fabsf(*field - choices[i].ratio) <= 0.001f)
            current = i;
    char other[32];
    SDL_snprintf(other, sizeof other, "%.4g", (double)*field);
    if (!ImGui::BeginCombo(label, current >= 0 ? choices[current].name : other))
        return;
    for (int i = 0; i < count; i++)
        if (ImGui::Selectable(choices[i].name, i == current))
            *field = choices[i].ratio;
    ImGui::EndCombo();
}

static void om_video_msaa_combo(om_settings_s *s)
{
    // Rounds down to a listed count: 0 and 1 are Off, 3 is 2x, 6 is 4x, and 8 or more is 8x. The
    // setting changes only on a pick.
    int32_t v = s->msaa <= 1 ? 0 : s->msaa <= 3 ? 1 : s->msaa <= 7 ? 2 : 3;
    if (om_debug_combo("MSAA", &v, om_video_msaa_names, 4))
        s->msaa = om_video_msaa_values[v];
    // The renderer's real sample count, shown when it differs from the choice.
    int used = om_backend_msaa();
    if (used != om_video_msaa_values[v])
        om_debug_text("drawn with %d samples", used);
}

// "Auto", the cards found at start and a configured card that is neither.
static void om_video_card_combo(om_settings_s *s)
{
    bool automatic = SDL_strcmp(s->gpu, "auto") == 0;
    bool found = automatic;
    for (int i = 0; i < om_video.card_count && !found; i++)
        found = SDL_strcmp(s->gpu, om_video.cards[i]) == 0;
    if (ImGui::BeginCombo("Graphics card", automatic ? "Auto" : s->gpu)) {
        // The pick is stored after the loop, so the comparisons with s->gpu see one value
        // throughout the list.
        const char *chosen = nullptr;
        if (ImGui::Selectable("Auto", automatic))
            chosen = "auto";
        for (int i = 0; i < om_video.card_count; i++)
            if (ImGui::Selectable(om_video.cards[i], SDL_strcmp(s->gpu, om_video.cards[i]) == 0))
                chosen = om_video.cards[i];
        if (!found)
            ImGui::Selectable(s->gpu, true);
        if (chosen) {
            // Clears the whole field first, so that no rest of a longer name stays behind the
            // terminator.
            SDL_memset(s->gpu, 0, sizeof s->gpu);
            SDL_strlcpy(s->gpu, chosen, sizeof s->gpu);
        }
        ImGui::EndCombo();
    }
    om_debug_tooltip("Auto lets Mesa take its default card; a card chosen here is asked for through DRI_PRIME "
                     "when Olmrake starts.");
    // Going back to the card of the start removes the note, since nothing is left to change.
    if (SDL_strcmp(s->gpu, om_video.card_at_start) != 0)
        om_debug_text("takes effect at the next start");
}

// Draws the controls straight onto the settings. Choices that need an index are edited as a local
// copy and written back on a pick, so merely opening the panel corrects no odd value.
void om_video_panel(void *settings)
{
    om_settings_s *s = (om_settings_s *)settings;
    int32_t mode = om_video_index(s->window, 3);
    if (om_debug_combo("Window", &mode, om_video_window_names, 3))
        s->window = mode;
    om_video_resolutions(s);
    int32_t vsync = om_video_index(s->vsync, 3);
    if (om_debug_combo("VSync", &vsync, om_video_vsync_names, 3))
        s->vsync = vsync;
    // Compares the mode in effect with the one asked for. After a pick they differ until
    // om_video_apply has run.
    if (om_video.vsync != s->vsync)
        om_debug_text("not supported here: %s", om_video_vsync_names[om_video_index(om_video.vsync, 3)]);
    om_video_rate_combo(s);
    om_video_switch("Interpolation", &s->interpolation);
    if (s->interpolation) {
        om_ir_stats_s st = om_interp_stats();
        om_debug_text("blended %u draws, %u new, %u views, %u snapped", st.blended, st.fresh, st.views, st.snapped);
    }
    int32_t scale = om_video_index(s->scale, 9);
    if (om_debug_combo("Internal scale", &scale, om_video_scale_names, 9))
        s->scale = scale;
    // Nothing is drawn before the first frame.
    int drawn = om_backend_scale();
    // With the scale on auto the setting is 0, so this shows the factor that auto arrived at.
    if (drawn > 0 && drawn != s->scale)
        om_debug_text("drawn at %dx", drawn);
    om_video_msaa_combo(s);
    int32_t filter = om_video_index(s->filter, 3);
    if (om_debug_combo("Texture filter", &filter, om_video_filter_names, 3))
        s->filter = filter;
    int32_t gems = s->gems ? 1 : 0;
    if (om_debug_combo("Gems and relics", &gems, om_video_gem_names, 2))
        s->gems = gems != 0;
    om_debug_slider_int("Draw distance %", &s->draw_distance, 100, 400);
    om_debug_tooltip("How far objects are drawn; 100 is the PS2's");
    om_debug_slider_int("Fog %", &s->fog, 0, 100);
    om_debug_tooltip("How strong the levels' fog is");
    om_video_switch("Distance blur", &s->blur);
    om_debug_tooltip("The PS2 blurs what the fog covers");
    om_video_switch("Heat haze", &s->haze);
    om_debug_tooltip("The shimmer in the fire and underwater levels and over candle flames");
    om_video_ratio_combo("Aspect", &s->aspect, om_video_aspects, 6);
    om_video_ratio_combo("HUD", &s->hud, om_video_huds, 3);
    om_debug_text("frame %d px wide", om_wide_width());
    om_video_card_combo(s);
    // The function pointer may not be loaded, and the call can return null without a current
    // context; both show as "?".
    const GLubyte *renderer = om_glGetString ? om_glGetString(GL_RENDERER) : nullptr;
    om_debug_text("drawn by %s", renderer ? (const char *)renderer : "?");
}
