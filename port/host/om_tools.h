// The tool modes that run the game: the end of such a run, which they all
// share, and the dump, data-check and boot-check modes.
#pragma once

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
// null (no lines, status 0, nothing to close).
struct om_tools_end_s {
    const char *mode;
    void (*summary)(void *user, int state);
    int (*after)(void *user, int state);
    void (*shutdown)(void *user);
    void *user;
};

// Stops the game thread (at most 1000 ms), finishes the saves when it
// stopped, prints the mode's lines, the stub report and the state line, runs
// the shut-downs and closes the log with the exit status. Returns the status;
// when the game thread would not stop, the process ends here with it.
int om_tools_end(const om_tools_end_s *end);
// The start shared by the game-running modes: stubs continue and the game
// thread runs main; false after printing "no game thread".
bool om_tools_start_game(int (*main)(int argc, void *argv), int argc, void *argv);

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
