#include "gl_fixture.h"

#include "tests/support/om_test_pin.h"

#include <stdlib.h>

namespace omtest {

namespace {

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
    om_test_pin_loaded_libraries();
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
