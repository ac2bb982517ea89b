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
// "info,gfx=debug,decomp=trace": a default level word and channel=word
// items (also sdl=word). False, with nothing changed, for a text that is not
// one or longer than 63 characters.
bool om_log_configure(const char *levels);
// Pushes the levels into SDL again (SDL_Init and SDL_Quit reset them).
void om_log_restore(void);
// olmrake.log in the data folder (ending with a separator): the old one
// becomes olmrake.previous.log; the stdio pipe when the program has no
// standard error stream; the header; the crashes folder's dumps pruned.
bool om_log_open(const char *folder);
// Exactly that file (--log-file): no rotation, no pipe, no dumps.
bool om_log_open_file(const char *path);
// A line for the crash ring and the log file only, for a message that was
// printed in its own words on the standard error stream already.
void om_log_quiet(int category, int priority, SDL_PRINTF_FORMAT_STRING const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(3);
// Logs the exit code and closes the file; nothing when none is open.
void om_log_close(int exit_code);
// The newest whole lines of the ring; safe in a crash handler.
size_t om_log_recent(char *buf, size_t size);
// A copy (SDL_free it) with each whole occurrence of the folder, or of the
// user's profile folder (USERPROFILE; none when it is not set, as on Linux)
// when folder is null, shown as "%USERPROFILE%". Null when memory runs out.
char *om_log_redact(const char *text, const char *folder);
// "main", the system's name of the thread without "om_", or "thread".
const char *om_log_thread_name(void);
const char *om_log_category_name(int category);
// Milliseconds since om_log_init.
Uint64 om_log_ms(void);
// The priority a line of the category must reach to be written to the
// standard error stream and the file (its channel's level, or the sdl level).
int om_log_channel_level(int category);
// The level text last accepted by om_log_configure ("info" at start).
const char *om_log_level_text(void);

// Tests: replaces the clock of the line stamps (null restores the
// performance counter).
typedef Uint64 (*om_log_clock_fn)(void);
void om_log_set_clock(om_log_clock_fn fn);
