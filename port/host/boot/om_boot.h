// The windowed run: boot preparation, the window, the main loop and the stop.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_manifest.h"
#include "port/host/om_game.h"
#include "port/host/om_settings.h"
#include "port/data/om_image.h"
#include "port/data/om_vfs.h"
#include "port/host/om_hz.h"
#include "port/host/om_padscript.h"
#include "sdk/om_crt.h"
#include "sdk/sceio.h"
#include "port/render/gl/om_platform.h"

// The imported release's row of the known-disc table: bit 0, the disc the
// data image's built-in tables were made for; bit 1, a release without a
// language choice.
enum { OM_BOOT_DISC_TABLES = 1, OM_BOOT_DISC_NO_LANGUAGE = 2 };
enum { OM_BOOT_SAVE_MS = 1000, OM_BOOT_PRESENCE_MS = 1000 };
enum { OM_BOOT_IMAGE_ERROR = 512, OM_BOOT_RNC_MAX = 67108864 };

extern bool om_pal_60hz;
extern bool om_run_pal;
extern char *om_game_argv[2];
// The boot's file system, handed to the console file calls.
extern om_vfs_s om_boot_vfs;

// The game thread's body in the windowed run and the capture, dump and
// boot-check modes: the game's main function; tests put a fake here (and a
// start without one is refused, never a thread that runs nothing).
extern om_game_main_fn om_boot_main;
// Called after every swap of the main loop with the run's settings record
// (tests change settings, move the injected clock and post the quit here).
typedef void (*om_boot_frame_fn)(om_settings_s *settings, uint64_t frame);
extern om_boot_frame_fn om_boot_on_frame;

// The windowed run's state on the main thread through the loop (one
// instance, the boot's own).
struct om_boot_run_s {
    om_settings_s settings;
    om_settings_s applied; // the last applied settings
    om_window_s window;
    char *root;            // the data folder, or null
    bool online;
    uint64_t deadline;
    bool dirty;
    uint64_t change_ms;
    uint64_t presence_ms;
    bool hitboxes;
    bool hitboxes_sent;
    uint64_t start_ns; // wall clock
};

uint32_t om_boot_disc_flags(const om_manifest_s *manifest);

int om_boot(const char *data_folder, int hardware_speed, float aspect, om_window_s *window);
int om_boot_prepare(const char *data_folder, bool stepped, bool hardware_speed);
// The live profile of the data folder's settings, as the window's boot puts
// it in force before the game starts (none while a pad script plays the
// console game): for the state dumps, which show the game the window plays.
void om_boot_profile(const char *data_folder);
bool om_window_ready(om_window_s *window, const char *data_folder);
// A window mode's check that its window can be seen: false, logged and with
// the window closed, when SDL fell back to a driver that shows nothing.
bool om_window_shown(om_window_s *window);
uint8_t *om_read_elf(const om_vfs_s *vfs, size_t *size);
uint8_t *om_read_scene(const om_vfs_s *vfs, const om_manifest_entry_s *entry, size_t *size);
uint8_t *om_unpack_rnc(uint8_t *buffer, size_t size, size_t *size_out);
void om_check_dat_path(void *names, int index, const char *path);
void om_overlay_conflict(void *folder, const char *file);

// The release's data-image tables. The program's entry points this at the
// tables built with the program's unit maps; without them (tests of the
// boot alone) the data image is not built.
extern const om_image_tables_s *om_boot_image_tables;
