// Entry points of modes and services that are not in this build yet. Each
// row goes when its own body lands; until then a mode says so on the
// standard error stream and fails.
#include <stdio.h>

#include "port/host/om_modes.h"

static int om_pending(const char *what)
{
    fprintf(stderr, "Varlodex: Olmrake: %s is not in this build yet\n", what);
    fflush(stderr);
    return 1;
}

int om_check_scenes(const char *data_folder)
{
    (void)data_folder;
    return om_pending("the scene check");
}

int om_check_disc(const char *data_folder)
{
    (void)data_folder;
    return om_pending("the disc check");
}

int om_scene_check(const char *program, const char *data_folder, const char *scene)
{
    (void)program;
    (void)data_folder;
    (void)scene;
    return om_pending("the check of one scene");
}

int om_scene(const char *data_folder, const char *scene, Sint32 frames)
{
    (void)data_folder;
    (void)scene;
    (void)frames;
    return om_pending("the scene viewer");
}

int om_capture(const char *data_folder, const char *list, const char *folder, bool hardware_speed)
{
    (void)data_folder;
    (void)list;
    (void)folder;
    (void)hardware_speed;
    return om_pending("the capture mode");
}

int om_dump_run(const char *data_folder, const char *list, const char *folder, bool heap, bool hardware_speed)
{
    (void)data_folder;
    (void)list;
    (void)folder;
    (void)heap;
    (void)hardware_speed;
    return om_pending("the dump mode");
}

int om_check_data(const char *data_folder)
{
    (void)data_folder;
    return om_pending("the data-image check");
}

int om_boot_check(const char *data_folder, Sint32 vblanks, Sint32 loads, bool stepped, bool hardware_speed)
{
    (void)data_folder;
    (void)vblanks;
    (void)loads;
    (void)stepped;
    (void)hardware_speed;
    return om_pending("the boot check");
}

