// Stand-ins for the frame packets, the GL backend's frame and the scene
// viewer, until the renderer lands: no packet is ever published, a frame
// only clears the window, and the picture saved is the window's back buffer.
#include <stdlib.h>

#include "port/host/om_game.h"
#include "port/host/om_pending_f14.h"
#include "port/render/om_gl.h"

static bool om_pending_drawn;

uint8_t om_packet_cmd_kind(const om_packet *packet, uint32_t i)
{
    return ((const om_packet_cmd *)packet->commands.data)[i].kind;
}

om_packet *om_packet_take(void) { return nullptr; }

om_packet *om_backend_frame(int width, int height, double render_time)
{
    (void)render_time;
    om_glViewport(0, 0, width, height);
    om_glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    om_glClear(GL_COLOR_BUFFER_BIT);
    om_pending_drawn = true;
    return om_packet_take();
}

// The back buffer as drawn, top row first, as RGB.
bool om_backend_save(const char *path)
{
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    if (!om_pending_drawn || !window)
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

void om_backend_shutdown(void) { om_pending_drawn = false; }

void om_scene_load(const char *path) { (void)path; }

int om_scene_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    om_game_fatal("the scene viewer is not in this build yet");
}

int om_view_scene(om_window_s *window, const char *path, Sint32 frames)
{
    (void)window;
    (void)path;
    (void)frames;
    fprintf(stderr, "Varlodex: Olmrake: the scene viewer is not in this build yet\n");
    return 1;
}
