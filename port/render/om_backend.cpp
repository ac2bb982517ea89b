// The OpenGL backend. No render front end publishes frame packets in this
// build yet, so a frame is the cleared window; the backend's overlay items
// are registered all the same.
#include "port/render/om_backend.h"

#include "port/host/om_log.h"
#include "port/render/om_gl.h"
#include "port/ui/om_debug.h"

static bool om_backend_wireframe;
static const om_packet_s *om_backend_drawn;

bool om_backend_init(void)
{
    om_backend_drawn = nullptr;
    return true;
}

static void om_backend_screenshot(void *context)
{
    (void)context;
    if (!om_backend_save("screenshot.png"))
        SDL_LogWarn(OM_LOG_GFX, "screenshot: %s", SDL_GetError());
}

void om_backend_debug_menu(void)
{
    om_debug_toggle("Debug", "Wireframe", &om_backend_wireframe);
    om_debug_action("Debug", "Screenshot", SDL_SCANCODE_F12, om_backend_screenshot, nullptr);
}

const om_packet_s *om_backend_frame(int width, int height, double render_time)
{
    (void)render_time;
    om_glViewport(0, 0, width, height);
    om_glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    om_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const om_packet_s *p = om_packet_take();
    if (p)
        om_backend_drawn = p;
    return p;
}

// The back buffer as drawn, top row first, as RGB.
bool om_backend_save(const char *path)
{
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    if (!om_backend_drawn || !window)
        return SDL_SetError("nothing drawn yet");
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    SDL_Surface *image = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_XBGR8888);
    if (!image)
        return false;
    om_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int j = 0; j < h; j++)
        om_glReadPixels(0, h - 1 - j, w, 1, GL_RGBA, GL_UNSIGNED_BYTE, (Uint8 *)image->pixels + (size_t)j * image->pitch);
    bool ok = SDL_SavePNG(image, path);
    SDL_DestroySurface(image);
    return ok;
}

void om_backend_shutdown(void)
{
    om_backend_drawn = nullptr;
}
