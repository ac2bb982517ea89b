// Pad scripts and recorded pad input: --pad-script replaces the host's
// keyboard and gamepad on console pad port 0 with scripted steps (the
// built-in "sweep" or a script file) or with a demo recording (a ".ppd"
// file, or "auto": the recording of the --level level on the disc). The
// console pad read asks om_pad_script_read first. Started on the main thread
// before the game thread exists; read only on the game thread.
#pragma once

#include <stddef.h>

#include "port/host/om_pad.h"

typedef struct om_vfs_s om_vfs_s;

enum { OM_PAD_SCRIPT_MAX_STEPS = 1024 };

// One scripted step: the state held for that many reads.
typedef struct om_pad_step_s {
    Sint32 reads; // > 0
    om_pad_state_s state;
} om_pad_step_s;

typedef struct om_pad_name_s {
    const char *name;
    Uint16 bit;
} om_pad_name_s;
// The button names of scripts, matched without regard to case.
extern const om_pad_name_s om_pad_names[16];
// The built-in script "sweep".
extern const char om_pad_sweep[];

// Starts the script or recording named by a --pad-script value; level is
// the final --level level (< 0 none). False with the reason as the error.
bool om_pad_script_start(om_vfs_s *vfs, const char *value, Sint32 level);
// Parses a script; its steps replace whatever ran before.
bool om_pad_script_parse(const char *text);
// Starts a recording from bytes in memory (copied).
bool om_pad_script_recording(const void *bytes, size_t size);
// True for "auto" and for names ending in ".ppd" (any case).
bool om_pad_script_is_recording(const char *value);
// Fills the 20-byte report when a script or recording supplies it.
bool om_pad_script_read(Uint8 report[OM_PAD_REPORT_SIZE]);
void om_pad_script_stop(void);
