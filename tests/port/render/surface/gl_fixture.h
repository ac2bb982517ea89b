// An offscreen GL 3.3 core context (SDL's offscreen driver, Mesa) shared by
// a test suite; cases skip with the reason when none can be made.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <string>

#include "port/render/om_platform.h"

namespace omtest {

inline int pin_library(struct dl_phdr_info *info, size_t, void *)
{
    // SDL_Quit unloads the driver, and with it one-time allocations the
    // leak checker would then call leaks.
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

inline void quiet_box(const char *, const char *) {}

struct GlContext {
    om_window_s window{};
    std::string why;
    bool open()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        om_platform_box = quiet_box;
        if (!om_platform_init(&window, "Varlodex: Olmrake", 64, 64)) {
            why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        dl_iterate_phdr(pin_library, nullptr);
        return true;
    }
    void close() { om_platform_shutdown(&window); }
};

} // namespace omtest
