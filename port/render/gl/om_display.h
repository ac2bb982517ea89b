// The display: window modes and the sizes offered for them, the refresh
// rate, vertical sync, the window's size in pixels, and the choice of
// graphics card. Main thread only.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

// A size in pixels packed into 64 bits: the width in the low 32 bits, the
// height in the high 32 bits. A width or height that is not positive means
// that no size is given.
static inline Uint64 om_display_pack(int w, int h) { return (Uint64)(Uint32)h << 32 | (Uint32)w; }
static inline int om_display_width(Uint64 packed) { return (int)(Uint32)packed; }
static inline int om_display_height(Uint64 packed) { return (int)(Uint32)(packed >> 32); }

enum { OM_DISPLAY_WINDOWED = 0, OM_DISPLAY_BORDERLESS = 1, OM_DISPLAY_EXCLUSIVE = 2 };
enum { OM_DISPLAY_VSYNC_OFF = 0, OM_DISPLAY_VSYNC_ON = 1, OM_DISPLAY_VSYNC_ADAPTIVE = 2 };

// The swap interval asked for each vertical-sync mode.
extern const int om_display_set_vsync_intervals[3];

struct om_display_wh_s {
    int w;
    int h;
};

// A mode's size in pixels: its size times its density (0 or less counts as
// 1), each rounded.
Uint64 om_display_pixels(const SDL_DisplayMode *mode);
// A pixel size in the window's points at that density (0 or less counts as
// 1), each rounded.
void om_display_points(Uint64 packed, float density, int *w, int *h);
// The mode of that pixel size with the highest refresh rate (the first of
// equal rates), or null.
const SDL_DisplayMode *om_display_pick(const SDL_DisplayMode *const *modes, int count, Uint64 packed);
// The full-screen mode for the window's display: the given pixel size or,
// when none is given, the desktop's, at the highest refresh rate; SDL's
// closest mode when the display has none of that size.
bool om_display_exclusive(SDL_Window *window, Uint64 packed, SDL_DisplayMode *out);
// The distinct pixel sizes of the modes, in their order, at most capacity;
// with a limit (both parts positive) only those that fit in it.
int om_display_offer(const SDL_DisplayMode *const *modes, int count, int limit_w, int limit_h,
                     om_display_wh_s *sizes, int capacity);
// The vertical-sync mode a swap interval stands for.
int om_display_vsync_of(int interval);

bool om_display_set_mode(SDL_Window *window, int mode, Uint64 packed);
void om_display_compose(SDL_Window *window);
void om_display_size(SDL_Window *window, int *width, int *height);
int om_display_sizes(SDL_Window *window, int mode, om_display_wh_s *sizes, int capacity);
float om_display_refresh(SDL_Window *window);
int om_display_set_vsync(int mode);
Uint64 om_display_fullscreen(SDL_Window *window, int mode, Uint64 packed);

// ---------------------------------------------------------------- graphics cards
enum { OM_GPU_NAME = 128 };
// The graphics cards: the high-performance one first, the power-saving one
// second when it is another card; 0 to 2.
int om_gpu_list(char names[2][OM_GPU_NAME]);
// Asks for the card of that name ("auto": let the system choose) from the
// next start; every outcome is logged, nothing is returned.
void om_gpu_prefer(const char *name);
// The preference flags string with its "GpuPreference=" flag replaced by
// preference (0 none, 1 power saving, 2 high performance), the other flags
// kept in order; false when it does not fit in size bytes.
bool om_gpu_flags(const char *old, int preference, char *out, size_t size);

// The DRM devices are read from here ("/sys/class/drm"); tests point it at a
// tree of their own.
extern const char *om_gpu_sysfs;
// The preference recorded for this process (the flags string last written).
extern char om_gpu_recorded[512];
