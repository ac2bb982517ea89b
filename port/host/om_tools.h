// The save and disc tool modes and the first-time setup window. Each mode
// returns the process exit code; data_folder is the --data-dir text or null.
#pragma once

#include "port/data/om_manifest.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_platform.h"

enum { OM_EXPORT_SLOTS = 4, OM_EXPORT_SAVES = 100, OM_EXPORT_ITEM_MAX = 7 };
enum { OM_EXPORT_KEEP = -1, OM_EXPORT_EMPTY = -2 };

// The known-disc manifests the modes, the boot and the setup window check the
// imported disc against: the built-in list; tests put fixture lists here.
extern const om_manifest_s *const *om_tool_manifests;

int om_import_save(const char *card, const char *data_folder);
int om_export_save(const char *card, const char *slots, const char *data_folder);
int om_verify(const char *data_folder);
// -1: the setup finished with "Start game" and left its window in *window.
int om_setup(const char *data_folder, Sint32 frames, om_window_s *window);

// The slot text of --export-save: up to four comma-separated items ("-",
// "x" or "X", or a save number 1 to 100), a trailing comma allowed. Fills
// all four values (unnamed slots keep the card's); false when refused.
bool om_export_slots(const char *text, int values[OM_EXPORT_SLOTS]);

// Called after each drawn frame of the setup window, before the swap (tests
// read the picture here); null by default.
typedef void (*om_setup_frame_fn)(SDL_Window *window, int frame);
extern om_setup_frame_fn om_setup_on_frame;
