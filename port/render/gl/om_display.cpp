// The display.
#include "port/render/gl/om_display.h"

#include <errno.h>
#include <string.h>
#include <stdlib.h>

#include "port/host/om_log.h"

const int om_display_set_vsync_intervals[3] = {0, 1, -1};

static int om_display_round(float v)
{
    return (int)SDL_lroundf(v);
}

static float om_display_density(float density)
{
    return density > 0.0f ? density : 1.0f;
}

Uint64 om_display_pixels(const SDL_DisplayMode *mode)
{
    float d = om_display_density(mode->pixel_density);
    return om_display_pack(om_display_round((float)mode->w * d), om_display_round((float)mode->h * d));
}

void om_display_points(Uint64 packed, float density, int *w, int *h)
{
    float d = om_display_density(density);
    *w = om_display_round((float)om_display_width(packed) / d);
    *h = om_display_round((float)om_display_height(packed) / d);
}

static bool om_display_given(Uint64 packed)
{
    return om_display_width(packed) > 0 && om_display_height(packed) > 0;
}

const SDL_DisplayMode *om_display_pick(const SDL_DisplayMode *const *modes, int count, Uint64 packed)
{
    const SDL_DisplayMode *best = nullptr;
    for (int i = 0; i < count; i++) {
        if (om_display_pixels(modes[i]) != packed)
            continue;
        if (!best || modes[i]->refresh_rate > best->refresh_rate)
            best = modes[i];
    }
    return best;
}

bool om_display_exclusive(SDL_Window *window, Uint64 packed, SDL_DisplayMode *out)
{
    SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    if (!display)
        return false;
    Uint64 wanted = packed;
    if (!om_display_given(wanted)) {
        const SDL_DisplayMode *desktop = SDL_GetDesktopDisplayMode(display);
        if (!desktop)
            return false;
        wanted = om_display_pixels(desktop);
    }
    int count = 0;
    SDL_DisplayMode **modes = SDL_GetFullscreenDisplayModes(display, &count);
    const SDL_DisplayMode *pick = modes ? om_display_pick(modes, count, wanted) : nullptr;
    if (pick)
        *out = *pick;
    SDL_free(modes);
    if (pick)
        return true;
    return SDL_GetClosestFullscreenDisplayMode(display, om_display_width(wanted), om_display_height(wanted), 0.0f,
                                               false, out);
}

bool om_display_set_mode(SDL_Window *window, int mode, Uint64 packed)
{
    switch (mode) {
    case OM_DISPLAY_EXCLUSIVE: {
        SDL_DisplayMode m;
        if (!om_display_exclusive(window, packed, &m) || !SDL_SetWindowFullscreenMode(window, &m) ||
            !SDL_SetWindowFullscreen(window, true))
            return false;
        om_display_compose(window);
        return true;
    }
    case OM_DISPLAY_BORDERLESS:
        if (!SDL_SetWindowFullscreenMode(window, nullptr) || !SDL_SetWindowFullscreen(window, true))
            return false;
        om_display_compose(window);
        return true;
    case OM_DISPLAY_WINDOWED: {
        // The density is read while still in full screen: it is the one the
        // size was chosen at.
        float density = SDL_GetWindowPixelDensity(window);
        if (!SDL_SetWindowFullscreen(window, false))
            return false;
        if (om_display_given(packed)) {
            int w, h;
            om_display_points(packed, density, &w, &h);
            if (SDL_SetWindowSize(window, w, h)) {
                SDL_DisplayID display = SDL_GetDisplayForWindow(window);
                SDL_SetWindowPosition(window, (int)SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                      (int)SDL_WINDOWPOS_CENTERED_DISPLAY(display));
            }
        }
        return true;
    }
    default:
        return SDL_SetError("window mode %d is none of windowed (0), borderless (1) and fullscreen (2)", mode);
    }
}

// Windows' desktop compositor takes a window that covers its monitor exactly
// for an exclusive one and changes how it presents; one pixel more keeps it
// composed. X11 and Wayland compositors do nothing of the kind with an
// ordinary full-screen window, so on Linux there is nothing to adjust, and
// om_display_size never finds the extra pixel.
void om_display_compose(SDL_Window *window)
{
    (void)window;
}

void om_display_size(SDL_Window *window, int *width, int *height)
{
    SDL_GetWindowSizeInPixels(window, width, height);
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        const SDL_DisplayMode *mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window));
        if (mode && *width == om_display_width(om_display_pixels(mode)) + 1)
            *width -= 1;
    }
}

int om_display_offer(const SDL_DisplayMode *const *modes, int count, int limit_w, int limit_h,
                     om_display_wh_s *sizes, int capacity)
{
    bool limited = limit_w > 0 && limit_h > 0;
    int n = 0;
    for (int i = 0; i < count && n < capacity; i++) {
        Uint64 p = om_display_pixels(modes[i]);
        int w = om_display_width(p), h = om_display_height(p);
        // SDL2's drivers without a mode list hand out one empty mode.
        if (w <= 0 || h <= 0 || (limited && (w > limit_w || h > limit_h)))
            continue;
        bool seen = false;
        for (int j = 0; j < n && !seen; j++)
            seen = sizes[j].w == w && sizes[j].h == h;
        if (!seen)
            sizes[n++] = {w, h};
    }
    return n;
}

int om_display_sizes(SDL_Window *window, int mode, om_display_wh_s *sizes, int capacity)
{
    if (mode == OM_DISPLAY_BORDERLESS || capacity <= 0)
        return 0;
    SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    if (!display)
        return 0;
    int limit_w = 0, limit_h = 0;
    if (mode == OM_DISPLAY_WINDOWED) {
        SDL_Rect usable;
        if (!SDL_GetDisplayUsableBounds(display, &usable))
            return 0;
        float d = om_display_density(SDL_GetWindowPixelDensity(window));
        limit_w = om_display_round((float)usable.w * d);
        limit_h = om_display_round((float)usable.h * d);
        if (limit_w <= 0 || limit_h <= 0)
            return 0;
    }
    int count = 0;
    SDL_DisplayMode **modes = SDL_GetFullscreenDisplayModes(display, &count);
    if (!modes)
        return 0;
    int n = om_display_offer(modes, count, limit_w, limit_h, sizes, capacity);
    SDL_free(modes);
    return n;
}

float om_display_refresh(SDL_Window *window)
{
    const SDL_DisplayMode *mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window));
    return mode && mode->refresh_rate > 0.0f ? mode->refresh_rate : 0.0f;
}

int om_display_vsync_of(int interval)
{
    return interval < 0 ? OM_DISPLAY_VSYNC_ADAPTIVE : interval == 0 ? OM_DISPLAY_VSYNC_OFF : OM_DISPLAY_VSYNC_ON;
}

int om_display_set_vsync(int mode)
{
    // A mode outside the three asks for nothing; the answer is what is in
    // force.
    if (mode >= 0 && mode <= 2 && !SDL_GL_SetSwapInterval(om_display_set_vsync_intervals[mode]) &&
        mode == OM_DISPLAY_VSYNC_ADAPTIVE)
        SDL_GL_SetSwapInterval(om_display_set_vsync_intervals[OM_DISPLAY_VSYNC_ON]);
    int interval = 0;
    SDL_GL_GetSwapInterval(&interval);
    return om_display_vsync_of(interval);
}

Uint64 om_display_fullscreen(SDL_Window *window, int mode, Uint64 packed)
{
    SDL_DisplayMode m;
    if (mode == OM_DISPLAY_EXCLUSIVE && om_display_exclusive(window, packed, &m))
        return om_display_pixels(&m);
    const SDL_DisplayMode *desktop = SDL_GetDesktopDisplayMode(SDL_GetDisplayForWindow(window));
    return desktop ? om_display_pixels(desktop) : 0;
}

// ---------------------------------------------------------------- graphics cards
// Linux has neither DXGI nor a per-program preference kept by the system.
// The cards are the DRM render nodes of the kernel; the firmware's boot card
// (boot_vga 1) is the one Mesa takes by default, the integrated card of a
// laptop, so it counts as the power-saving card and another one as the
// high-performance card. Mesa chooses its card when OpenGL starts from
// DRI_PRIME in the process's environment: the start-up asks for the card
// before the window is made, so the choice holds from each start on.
const char *om_gpu_sysfs = "/sys/class/drm";
char om_gpu_recorded[512];

enum { OM_GPU_CARDS = 16, OM_GPU_TAG = 64, OM_GPU_FILE = 1024 };

struct om_gpu_card_s {
    char name[OM_GPU_NAME];
    char tag[OM_GPU_TAG]; // Mesa's name of the card for DRI_PRIME: "pci-0000_01_00_0"
    unsigned node;        // the N of renderDN, for the order
    bool boot;
};

struct om_gpu_scan_s {
    om_gpu_card_s cards[OM_GPU_CARDS];
    int count;
};

// A small text file of sysfs, zero-terminated; false when it cannot be read.
static bool om_gpu_read(const char *dir, const char *file, char *out, size_t size)
{
    char path[OM_GPU_FILE];
    SDL_snprintf(path, sizeof path, "%s%s", dir, file);
    SDL_IOStream *io = SDL_IOFromFile(path, "rb");
    if (!io)
        return false;
    size_t n = SDL_ReadIO(io, out, size - 1);
    SDL_CloseIO(io);
    out[n] = '\0';
    return true;
}

// The value of "KEY=" in a uevent file, up to the end of its line.
static bool om_gpu_uevent(const char *text, const char *key, char *out, size_t size)
{
    size_t klen = SDL_strlen(key);
    for (const char *p = text; *p;) {
        size_t len = strcspn(p, "\n");
        if (len > klen && SDL_strncmp(p, key, klen) == 0) {
            size_t v = len - klen < size - 1 ? len - klen : size - 1;
            SDL_memcpy(out, p + klen, v);
            out[v] = '\0';
            return true;
        }
        p += len;
        if (*p)
            p++;
    }
    return false;
}

static void om_gpu_trim(char *s)
{
    size_t n = SDL_strlen(s);
    while (n && (s[n - 1] == '\n' || s[n - 1] == ' '))
        s[--n] = '\0';
}

static SDL_EnumerationResult om_gpu_entry(void *user, const char *dirname, const char *fname)
{
    om_gpu_scan_s *scan = (om_gpu_scan_s *)user;
    unsigned node = 0;
    char rest = 0;
    if (SDL_strncmp(fname, "renderD", 7) != 0 || SDL_sscanf(fname + 7, "%u%c", &node, &rest) != 1)
        return SDL_ENUM_CONTINUE;
    if (scan->count == OM_GPU_CARDS)
        return SDL_ENUM_SUCCESS;
    char dev[OM_GPU_FILE], text[OM_GPU_FILE], driver[48], slot[32];
    SDL_snprintf(dev, sizeof dev, "%s%s/device/", dirname, fname);
    // Only a PCI card with its driver bound can be named to Mesa.
    if (!om_gpu_read(dev, "uevent", text, sizeof text) || !om_gpu_uevent(text, "DRIVER=", driver, sizeof driver) ||
        !om_gpu_uevent(text, "PCI_SLOT_NAME=", slot, sizeof slot))
        return SDL_ENUM_CONTINUE;
    om_gpu_card_s *c = &scan->cards[scan->count];
    SDL_zerop(c);
    c->node = node;
    char vendor[16] = "", device[16] = "", boot[8] = "";
    if (om_gpu_read(dev, "vendor", vendor, sizeof vendor) && om_gpu_read(dev, "device", device, sizeof device)) {
        om_gpu_trim(vendor);
        om_gpu_trim(device);
        SDL_snprintf(c->name, sizeof c->name, "%s %s:%s (%s)", driver, vendor + (SDL_strncmp(vendor, "0x", 2) ? 0 : 2),
                     device + (SDL_strncmp(device, "0x", 2) ? 0 : 2), slot);
    } else {
        SDL_snprintf(c->name, sizeof c->name, "%s (%s)", driver, slot);
    }
    c->boot = om_gpu_read(dev, "boot_vga", boot, sizeof boot) && boot[0] == '1';
    SDL_snprintf(c->tag, sizeof c->tag, "pci-%s", slot);
    for (char *p = c->tag; *p; p++)
        if (*p == ':' || *p == '.')
            *p = '_';
    scan->count++;
    return SDL_ENUM_CONTINUE;
}

// The high-performance card and the power-saving card (the same one when
// there is a single card); false when there is none.
static bool om_gpu_scan(const om_gpu_card_s **fast, const om_gpu_card_s **saving, om_gpu_scan_s *scan)
{
    scan->count = 0;
    if (!SDL_EnumerateDirectory(om_gpu_sysfs, om_gpu_entry, scan) || scan->count == 0)
        return false;
    // The directory's order is the file system's: the nodes' order is the
    // kernel's.
    for (int i = 1; i < scan->count; i++)
        for (int j = i; j > 0 && scan->cards[j].node < scan->cards[j - 1].node; j--) {
            om_gpu_card_s t = scan->cards[j];
            scan->cards[j] = scan->cards[j - 1];
            scan->cards[j - 1] = t;
        }
    *fast = *saving = nullptr;
    for (int i = 0; i < scan->count; i++) {
        const om_gpu_card_s *c = &scan->cards[i];
        if (!c->boot && !*fast)
            *fast = c;
        if (c->boot && !*saving)
            *saving = c;
    }
    if (!*fast)
        *fast = &scan->cards[0];
    if (!*saving)
        *saving = *fast;
    return true;
}

int om_gpu_list(char names[2][OM_GPU_NAME])
{
    om_gpu_scan_s scan;
    const om_gpu_card_s *fast, *saving;
    if (!om_gpu_scan(&fast, &saving, &scan))
        return 0;
    SDL_strlcpy(names[0], fast->name, OM_GPU_NAME);
    if (saving == fast)
        return 1;
    SDL_strlcpy(names[1], saving->name, OM_GPU_NAME);
    return 2;
}

static const char om_gpu_flag[] = "GpuPreference=";

bool om_gpu_flags(const char *old, int preference, char *out, size_t size)
{
    if (!out || size == 0)
        return false;
    size_t used = 0;
    out[0] = '\0';
    const size_t flag_len = sizeof om_gpu_flag - 1;
    for (const char *p = old ? old : ""; *p;) {
        size_t len = strcspn(p, ";");
        bool ours = len >= flag_len && SDL_strncmp(p, om_gpu_flag, flag_len) == 0;
        if (len > 0 && !ours) {
            // The piece, its ";" and the terminating zero must fit.
            if (used + len + 2 > size)
                return false;
            SDL_memcpy(out + used, p, len);
            used += len;
            out[used++] = ';';
            out[used] = '\0';
        }
        p += len;
        if (*p == ';')
            p++;
    }
    if (preference != 0) {
        char piece[32];
        int len = SDL_snprintf(piece, sizeof piece, "%s%d;", om_gpu_flag, preference);
        if (used + (size_t)len + 1 > size)
            return false;
        SDL_memcpy(out + used, piece, (size_t)len + 1);
    }
    return true;
}

void om_gpu_prefer(const char *name)
{
    const om_gpu_card_s *fast = nullptr, *saving = nullptr, *chosen = nullptr;
    om_gpu_scan_s scan;
    int preference = 0;
    if (SDL_strcmp(name, "auto") != 0) {
        bool found = om_gpu_scan(&fast, &saving, &scan);
        if (found && SDL_strcmp(name, fast->name) == 0)
            chosen = fast;
        else if (found && SDL_strcmp(name, saving->name) == 0)
            chosen = saving;
        if (!chosen) {
            SDL_LogWarn(OM_LOG_GL, "graphics card \"%s\" is not in this PC, Windows chooses", name);
            return;
        }
        // One card leaves nothing to choose.
        preference = fast == saving ? 0 : chosen == fast ? 2 : 1;
    }
    char flags[sizeof om_gpu_recorded];
    if (!om_gpu_flags(om_gpu_recorded, preference, flags, sizeof flags)) {
        SDL_LogWarn(OM_LOG_GL, "graphics card: %s", "Windows' graphics settings for Olmrake are too long");
        return;
    }
    if (SDL_strcmp(flags, om_gpu_recorded) == 0)
        return;
    int rc = preference == 0 ? unsetenv("DRI_PRIME") : setenv("DRI_PRIME", chosen->tag, 1);
    if (rc != 0) {
        char text[96];
        SDL_snprintf(text, sizeof text, "cannot write Windows' graphics settings (error %ld)", (long)errno);
        SDL_LogWarn(OM_LOG_GL, "graphics card: %s", text);
        return;
    }
    SDL_strlcpy(om_gpu_recorded, flags, sizeof om_gpu_recorded);
    SDL_LogInfo(OM_LOG_GL, "graphics card: %s from the next start", name);
}
