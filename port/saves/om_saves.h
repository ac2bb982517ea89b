// The saves layer: the save worker, autosave, memory-card import and export
// and their overlay panels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"

struct om_vfs_s;
struct om_save_registry_s;

enum { OM_SAVES_ICON_MAX = 1048576 - 1 };

void om_saves_init(const char *saves_folder);
void om_savemenu_platform(bool handheld);
void om_saves_finish(void);
void om_autosave_finish(void);
void om_save_worker_shutdown(void);

// Games imported (> 0), 0 when the card holds none, < 0 on failure.
int om_saves_import(const char *saves_folder, const char *card);
// slots: per card slot the save number - 1, -1 keep the card's, -2 empty.
bool om_saves_export(const char *saves_folder, const char *card, const int slots[4], const uint8_t *icon,
                     size_t icon_size);
uint8_t *om_saveexport_icon(const om_vfs_s *vfs, size_t *size);

void om_saveimport_start(SDL_Window *window, const char *saves_folder);
void om_saveimport_stop(void);
void om_saveexport_start(SDL_Window *window, const char *saves_folder, const om_vfs_s *vfs);
void om_saveexport_stop(void);

// The key registry of levels and hubs, built at the first call from the
// level keys of save files (null when that failed; tried again at the next
// call).
const om_save_registry_s *om_saves_levels(void);
// The first-use conversion, once per folder and run, with its log lines.
void om_saves_convert_once(const char *folder, const om_save_registry_s *registry);

// The saves folder the layer was started on ("" before a start or with none).
extern char om_saves_folder[1024];
