// The program's entry: the option pass, the choice of one mode, the data
// folder every mode uses, the crash report's state lines and the build's
// identity.
#pragma once

#include <stddef.h>

#include "port/data/om_import.h"
#include "port/data/om_paths.h"
#include "port/host/sdl3/om_sdl3.h"

enum { OM_MAX_OVERLAYS = 4 };

// Options that the pass stores for the windowed run and the tool modes.
extern const char *om_run_level;  // --level, or null
extern const char *om_pad_script; // --pad-script, or null
extern const char *om_overlays[OM_MAX_OVERLAYS];
extern Sint32 om_overlay_count;
extern int om_run_hz;              // 0 (not given), 50 or 60
extern const char *om_log_arg;      // --log, or null
extern const char *om_log_file_arg; // --log-file, or null
extern bool om_gl_debug_arg;

// The build's identity: "0.9.0", "BETA", the short commit id, "0.9.0 BETA"
// and the three joined by blanks.
extern const char *const om_build_version;
extern const char *const om_build_tag;
extern const char *const om_build_commit;
extern const char *const om_build_name;
extern const char *const om_build_id;

// The program: reads the command line, runs one mode, returns the exit code
// (0 success, 1 failure, 2 usage error, or the mode's own).
extern "C" int SDL_main(int argc, char *argv[]);

// The crash report's state lines: the last drawn frame's game state and the
// game thread's. Returns the characters written (at most size - 1).
size_t om_boot_crash_state(char *buffer, size_t size);
