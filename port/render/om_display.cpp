// The display.
#include "port/render/om_display.h"

#include "port/host/om_log.h"

void om_display_size(SDL_Window *window, int *width, int *height)
{
    SDL_GetWindowSizeInPixels(window, width, height);
    // A full-screen window one pixel wider than its monitor (some drivers
    // make it so to keep the desktop from treating it as exclusive) draws
    // one pixel narrower, so the picture is not cut at the edge.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        const SDL_DisplayMode *mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window));
        if (mode && *width == mode->w + 1)
            *width -= 1;
    }
}

// Linux chooses the card by the environment of the process (DRI_PRIME), not
// by a request at run time; a named card is one this build cannot find.
void om_gpu_prefer(const char *name)
{
    if (SDL_strcmp(name, "auto") == 0)
        return;
    SDL_LogWarn(OM_LOG_GFX, "graphics card \"%s\" is not in this PC, Windows chooses", name);
}
