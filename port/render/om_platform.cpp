// The platform: the window and its OpenGL context.
#include "port/render/om_platform.h"

Uint8 om_platform_debug;

void om_platform_gl_debug(bool on)
{
    om_platform_debug = on ? 1 : 0;
}
