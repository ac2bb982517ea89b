// The scene viewer needs the renderer's draw records and the engine's scene
// units, which are not in this build: it says so.
#include "port/render/om_sceneview.h"

#include <stdio.h>

#include "port/host/om_game.h"

void om_scene_load(const char *path)
{
    (void)path;
}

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
