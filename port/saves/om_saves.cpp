// The saves layer's entries for the boot and the command-line modes: the
// saves folder, the save worker, the key registry of levels and hubs, and
// the command-line import and export with the first-use conversion.
#include "port/saves/om_saves.h"

#include "port/host/om_log.h"
#include "port/data/om_image.h"
#include "port/data/om_vfs.h"
#include "port/host/om_hz.h"
#include "port/host/om_padscript.h"
#include "port/saves/om_saveimport.h"
#include "port/saves/om_savestore.h"
#include "port/saves/om_saveworker.h"
#include "sdk/om_crt.h"
#include "sdk/sceio.h"
#include "port/host/om_services.h"

#define OM_SAVES_NOT_YET "the save panels are not in this build yet"

char om_saves_folder[1024];

// The save pages' state that the boot and the import job reach: kept apart
// from the pages' drawing and paging, which need the whole game.
int32_t om_savemenu_page = -1;
bool om_savemenu_handheld;

// The registry is built once a run; callers on several threads may ask.
static om_save_registry_s om_saves_registry;
static SDL_AtomicInt om_saves_registry_ready;
static SDL_SpinLock om_saves_registry_lock;

const om_save_registry_s *om_saves_levels(void)
{
    if (SDL_GetAtomicInt(&om_saves_registry_ready))
        return &om_saves_registry;
    SDL_LockSpinlock(&om_saves_registry_lock);
    if (!SDL_GetAtomicInt(&om_saves_registry_ready)) {
        om_save_registry_s r;
        if (om_save_registry_init(&r, om_save_level_paths, OM_SAVE_LEVELS, OM_SAVE_HUBS) && om_save_registry_ok(&r)) {
            om_saves_registry = r;
            SDL_SetAtomicInt(&om_saves_registry_ready, 1);
        } else if (r.levels) {
            om_save_registry_free(&r);
        }
    }
    SDL_UnlockSpinlock(&om_saves_registry_lock);
    return SDL_GetAtomicInt(&om_saves_registry_ready) ? &om_saves_registry : nullptr;
}

// The conversion runs once per folder and run, on the first caller.
static char om_saves_converted[1024];
static SDL_SpinLock om_saves_convert_lock;

void om_saves_convert_once(const char *folder, const om_save_registry_s *registry)
{
    SDL_LockSpinlock(&om_saves_convert_lock);
    bool done = !SDL_strcmp(om_saves_converted, folder);
    if (!done)
        SDL_strlcpy(om_saves_converted, folder, sizeof om_saves_converted);
    SDL_UnlockSpinlock(&om_saves_convert_lock);
    if (done)
        return;
    int n = om_save_convert(folder, registry);
    if (n > 0)
        SDL_LogInfo(OM_LOG_SAVE, "saves: converted %d games", n);
    else if (n < 0)
        SDL_LogWarn(OM_LOG_SAVE, "saves: cannot convert: %s", SDL_GetError());
}

void om_savemenu_platform(bool handheld)
{
    om_savemenu_handheld = handheld;
}

// The page the menus were on at their last step or drawn frame: the pages
// note it on every one of both.
bool om_savemenu_open(void)
{
    return (om_savemenu_page >= 19 && om_savemenu_page <= 28) || om_savemenu_page == 39;
}

bool om_savemenu_grid_open(void)
{
    return om_savemenu_page == 20 || om_savemenu_page == 23 || om_savemenu_page == 26;
}

int om_saves_import(const char *saves_folder, const char *card)
{
    const om_save_registry_s *registry = om_saves_levels();
    if (!saves_folder || !registry) {
        if (!saves_folder)
            SDL_SetError("no saves folder");
        return -1;
    }
    if (!SDL_CreateDirectory(saves_folder)) {
        SDL_SetError("%s: %s", saves_folder, SDL_GetError());
        return -1;
    }
    om_saves_convert_once(saves_folder, registry);
    return om_save_import(saves_folder, card, registry);
}

bool om_saves_export(const char *saves_folder, const char *card, const int slots[4], const uint8_t *icon,
                     size_t icon_size)
{
    const om_save_registry_s *registry = om_saves_levels();
    if (!saves_folder || !registry)
        return saves_folder ? false : SDL_SetError("no saves folder");
    om_saves_convert_once(saves_folder, registry);
    return om_save_export(saves_folder, registry, card, slots, icon, icon_size);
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
        om_overlay_services.text(OM_SAVES_NOT_YET);
}

void om_saveimport_start(SDL_Window *window, const char *saves_folder)
{
    (void)window;
    (void)saves_folder;
    om_saveimport_on = true;
    om_overlay_services.panel("Saves", "Import from PS2 card", om_saves_panel, &om_saveimport_on, false);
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
    om_overlay_services.panel("Saves", "Export to PS2 card", om_saves_panel, &om_saveexport_on, false);
}

void om_saveexport_stop(void)
{
    om_saveexport_on = false;
}
