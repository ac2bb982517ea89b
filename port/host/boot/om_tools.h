// The tool modes: saves, disc verification and the first-time setup window,
// and the modes that run the game headless with the end they share. Each mode
// returns the process exit code; data_folder is the --data-dir text or null.
#pragma once

#include "port/data/om_manifest.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/gl/om_platform.h"

enum { OM_EXPORT_SLOTS = 4, OM_EXPORT_SAVES = 100, OM_EXPORT_ITEM_MAX = 7 };
enum { OM_EXPORT_KEEP = -1, OM_EXPORT_EMPTY = -2 };

// The known-disc manifests the modes check against: om_tool_manifests of
// om_manifest.h.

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

// The tool modes that run the game: the end of such a run, which they all
// share, and the dump, data-check and boot-check modes.
#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"

#define OM_TOOLS_PREFIX "Varlodex: Olmrake: "

enum {
    OM_TOOLS_STOP_MS = 1000,           // how long the end waits for the game thread
    OM_TOOLS_WATCH_MS = 100,           // longest wait for one vblank edge
    OM_TOOLS_DUMP_WATCHDOG_MS = 3599999,
    OM_TOOLS_BOOT_WATCHDOG_MS = 30000,
    OM_TOOLS_LEVEL_WATCHDOG_MS = 600000,
    OM_TOOLS_LOADS_SHOWN = 8,
};

// What one mode adds to the shared end. summary prints the mode's lines
// before the stub report; after prints those after the state line and
// returns the exit status; shutdown closes the mode's own parts. Each may be
// null (no lines, status 0, nothing to close). log_fatal sends a fatal
// stop's error text to the game channel's log as an error instead of to
// standard error (the windowed run has no console of its own).
struct om_tools_end_s {
    const char *mode;
    void (*summary)(void *user, int state);
    int (*after)(void *user, int state);
    void (*shutdown)(void *user);
    void *user;
    bool log_fatal;
};

// Stops the game thread (at most 1000 ms), finishes the saves when it
// stopped, prints the mode's lines, the stub report and the state line, runs
// the shut-downs and closes the log with the exit status. Returns the status;
// when the game thread would not stop, the process ends here with it.
int om_tools_end(const om_tools_end_s *end);
// The start shared by the game-running modes: stubs continue and the game
// thread runs main; false after printing "no game thread" (also for a null
// main).
bool om_tools_start_game(int (*main)(int argc, void *argv), int argc, void *argv);
// True when the mode can write its files into the folder; false with the
// folder and the system's reason as the SDL error.
bool om_tools_writable(const char *folder);

int om_dump_run(const char *data_folder, const char *list, const char *folder, bool heap, bool hardware_speed);
int om_check_data(const char *data_folder);
int om_boot_check(const char *data_folder, Sint32 vblanks, Sint32 loads, bool stepped, bool hardware_speed);

// The boot check after boot preparation: starts main on the game thread,
// watches it and ends the run. Tests give their own main.
int om_boot_check_run(int (*main)(int argc, void *argv), Sint32 vblanks, Sint32 loads);

// The boot check's watch rule, one look at a time: d the latest edge count,
// reached whether the target is met, running whether the game thread still
// runs, elapsed the milliseconds since the watch began.
struct om_boot_watch_s {
    Sint32 vblanks, loads;
    uint32_t watchdog_ms;
    bool reached;
    uint64_t e; // the edge at which the target was first seen
    uint64_t d;
};
// True while the watch goes on.
bool om_boot_watch_step(om_boot_watch_s *w, uint64_t d, bool reached, bool running, uint64_t elapsed_ms);

// The boot check's run: its watch and whether a --level route is steered
// (the target is then the route's last level, not the first swap).
struct om_boot_check_s {
    om_boot_watch_s watch;
    bool route;
};
