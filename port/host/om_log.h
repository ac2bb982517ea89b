// Logging: the program's channels on SDL's log categories, one line format,
// a ring of recent lines for crash reports, the standard error stream and
// olmrake.log.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

// The program's channels: SDL's first twelve custom categories, in order.
enum {
    OM_LOG_APP = 19,
    OM_LOG_GAME = 20,
    OM_LOG_DECOMP = 21,
    OM_LOG_GFX = 22,
    OM_LOG_GL = 23,
    OM_LOG_AUDIO = 24,
    OM_LOG_LOAD = 25,
    OM_LOG_SAVE = 26,
    OM_LOG_INPUT = 27,
    OM_LOG_NET = 28,
    OM_LOG_PORT = 29,
    OM_LOG_STDIO = 30,
};
enum { OM_LOG_FIRST = OM_LOG_APP, OM_LOG_CHANNELS = 12 };
enum { OM_LOG_RING_SIZE = 0x40000 };

extern const char *const om_log_names[OM_LOG_CHANNELS];

// The five level words and their SDL priorities, in this order.
typedef struct om_log_level_s {
    const char *word;
    int priority;
} om_log_level_s;
enum { OM_LOG_LEVELS = 5 };
extern const om_log_level_s om_log_levels[OM_LOG_LEVELS];

// First call of the program: time zero, the main thread, the user's home
// folder for redaction, the "info" levels, SDL's output hook and the crash
// handlers.
void om_log_init(int argc, char **argv);
bool om_log_configure(const char *levels);
void om_log_restore(void);
bool om_log_open(const char *folder);
bool om_log_open_file(const char *path);
void om_log_close(int exit_code);
size_t om_log_recent(char *buf, size_t size);
char *om_log_redact(const char *text, const char *folder);
const char *om_log_thread_name(void);
const char *om_log_category_name(int category);
Uint64 om_log_ms(void);
// The priority a line of the category must reach to be written to the
// standard error stream and the file (its channel's level, or the sdl level).
int om_log_channel_level(int category);
// The level text last accepted by om_log_configure ("info" at start).
const char *om_log_level_text(void);
// Writes lines and runs the stdio pipe reader's output as if from SDL: the
// output hook itself (no priority filter).
void om_log_output(void *userdata, int category, int priority, const char *message);

// Tests: replaces the clock of the line stamps (null restores the
// performance counter).
typedef Uint64 (*om_log_clock_fn)(void);
void om_log_set_clock(om_log_clock_fn fn);
