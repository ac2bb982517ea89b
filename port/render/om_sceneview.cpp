// The scene viewer needs the renderer's draw records and the engine's scene
// units, which are not in this build: it says so. A model (".ghg") is
// already shown, by the loader's side (om_ghg_view).
#include "port/render/om_sceneview.h"

#include <stdio.h>

#include "port/host/om_game.h"
#include "port/host/om_services.h"

static char om_scene_next[256];

void om_scene_load(const char *path)
{
    SDL_strlcpy(om_scene_next, path ? path : "", sizeof om_scene_next);
}

int om_scene_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    size_t n = SDL_strlen(om_scene_next);
    if (n >= 5 && SDL_strcasecmp(om_scene_next + n - 4, ".ghg") == 0)
        return om_model_services.view(om_scene_next);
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
