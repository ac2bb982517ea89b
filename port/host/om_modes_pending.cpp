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

int om_import_save(const char *card, const char *data_folder)
{
    (void)card;
    (void)data_folder;
    return om_pending("the save import");
}

int om_export_save(const char *card, const char *slots, const char *data_folder)
{
    (void)card;
    (void)slots;
    (void)data_folder;
    return om_pending("the save export");
}

int om_verify(const char *data_folder)
{
    (void)data_folder;
    return om_pending("the disc verification");
}

int om_setup(const char *data_folder, Sint32 frames, om_window_s *window)
{
    (void)data_folder;
    (void)frames;
    (void)window;
    return om_pending("the setup window");
}









int om_boot(const char *data_folder, int hardware_speed, float aspect, om_window_s *window)
{
    (void)data_folder;
    (void)hardware_speed;
    (void)aspect;
    (void)window;
    return om_pending("the game window");
}

bool om_poke_start(const char *text)
{
    (void)text;
    om_pending("--poke");
    return false;
}

bool om_dump_after(const char *text)
{
    (void)text;
    om_pending("--dump-after");
    return false;
}


