// The saves layer. The save worker, save files and memory-card images are
// not in this build yet: the layer keeps its folder, has no jobs to finish,
// and the card import and export fail saying so.
#include "port/saves/om_saves.h"

#include "port/host/om_log.h"
#include "port/data/om_image.h"
#include "port/data/om_vfs.h"
#include "port/host/om_hz.h"
#include "port/host/om_padscript.h"
#include "sdk/om_crt.h"
#include "sdk/sceio.h"
#include "port/ui/om_debug.h"

#define OM_SAVES_NOT_YET "memory-card images are not in this build yet"

char om_saves_folder[1024];
static bool om_saves_handheld;

void om_saves_init(const char *saves_folder)
{
    SDL_strlcpy(om_saves_folder, saves_folder ? saves_folder : "", sizeof om_saves_folder);
}

void om_savemenu_platform(bool handheld)
{
    om_saves_handheld = handheld;
}

void om_saves_finish(void) {}

void om_autosave_finish(void) {}

int om_saves_import(const char *saves_folder, const char *card)
{
    (void)saves_folder;
    (void)card;
    SDL_SetError(OM_SAVES_NOT_YET);
    return -1;
}

bool om_saves_export(const char *saves_folder, const char *card, const int slots[4], const uint8_t *icon,
                     size_t icon_size)
{
    (void)saves_folder;
    (void)card;
    (void)slots;
    (void)icon;
    (void)icon_size;
    return SDL_SetError(OM_SAVES_NOT_YET);
}

uint8_t *om_saveexport_icon(const om_vfs_s *vfs, size_t *size)
{
    *size = 0;
    om_vfs_file_s *f = vfs ? om_vfs_open(vfs, "cdrom0:\\STUFF\\TARKO.ICO;1", 0) : nullptr;
    int64_t n = f ? om_vfs_size(f) : -1;
    uint8_t *bytes = n >= 1 && n <= OM_SAVES_ICON_MAX ? (uint8_t *)SDL_malloc((size_t)n) : nullptr;
    if (bytes && om_vfs_read(f, bytes, n) != n) {
        SDL_free(bytes);
        bytes = nullptr;
    }
    om_vfs_close(f);
    if (!bytes) {
        SDL_SetError("no STUFF/TARKO.ICO on the imported disc");
        return nullptr;
    }
    *size = (size_t)n;
    return bytes;
}

// The two panels say what is missing; stopping one leaves its registration
// (the overlay forgets its items when it shuts down) but hides its body.
static bool om_saveimport_on, om_saveexport_on;

static void om_saves_panel(void *context)
{
    if (*(bool *)context)
        om_debug_text(OM_SAVES_NOT_YET);
}

void om_saveimport_start(SDL_Window *window, const char *saves_folder)
{
    (void)window;
    (void)saves_folder;
    om_saveimport_on = true;
    om_debug_panel("Saves", "Import from PS2 card", om_saves_panel, &om_saveimport_on, false);
}

void om_saveimport_stop(void)
{
    om_saveimport_on = false;
}

void om_saveexport_start(SDL_Window *window, const char *saves_folder, const om_vfs_s *vfs)
{
    (void)window;
    (void)saves_folder;
    (void)vfs;
    om_saveexport_on = true;
    om_debug_panel("Saves", "Export to PS2 card", om_saves_panel, &om_saveexport_on, false);
}

void om_saveexport_stop(void)
{
    om_saveexport_on = false;
}
