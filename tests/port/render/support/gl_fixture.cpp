#include "gl_fixture.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

namespace omtest {

namespace {

int pin_library(struct dl_phdr_info *info, size_t, void *)
{
    // SDL_Quit unloads the driver, and with it one-time allocations the
    // leak checker would then call leaks.
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

void quiet_box(const char *, const char *) {}

} // namespace

bool GlContext::open(int width, int height)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    om_platform_box = quiet_box;
    if (!om_platform_init(&window, "Varlodex: Olmrake", width, height)) {
        why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    dl_iterate_phdr(pin_library, nullptr);
    return true;
}

void GlContext::close()
{
    if (window.context)
        om_platform_shutdown(&window);
}

bool gl_required()
{
    const char *ci = getenv("CI");
    return ci && ci[0] && ci[0] != '0' && SDL_strcasecmp(ci, "false") != 0;
}

} // namespace omtest
