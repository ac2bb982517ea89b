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
