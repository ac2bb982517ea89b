// Stand-ins for the logging and crash-report calls that the entry makes,
// until their own bodies are merged. Deleted then.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "port/host/om_crash.h"
#include "port/host/om_log.h"

// Checks log level lists, keeps one log file and ends the process for crash tests.
// om_log_configure only tells whether a list is well formed and stores nothing. Both open calls go
// through zz_open, which sets zz_log_file; om_log_close writes the exit code there and clears the
// pointer, so a second close does nothing.
const char *const om_log_names[OM_LOG_CHANNELS] = {
    "app", "game", "decomp", "gfx", "gl", "audio", "load", "save", "input", "net", "port", "stdio",
};

static FILE *zz_log_file;

void om_log_init(int argc, char **argv)
{
    (void)argc;
    (void)argv;
}

static bool zz_level_word(const char *w, size_t n)
{
    static const char *const words[] = {"trace", "debug", "info", "warn", "error"};
    for (const char *word : words)
        if (strlen(word) == n && strncmp(word, w, n) == 0)
            return true;
    return false;
}

static bool zz_channel(const char *w, size_t n)
{
    if (n == 3 && strncmp(w, "sdl", 3) == 0)
        return true;
    for (const char *name : om_log_names)
        if (strlen(name) == n && strncmp(name, w, n) == 0)
            return true;
    return false;
}

// Each comma-separated item is a bare level or channel=level: "gfx=debug,warn" passes, but "warn,"
// fails because its last item is empty.
bool om_log_configure(const char *levels)
{
    if (strlen(levels) > 63)
        return false;
    if (!*levels)
        return true;
    const char *s = levels;
    for (;;) {
        const char *end = strchr(s, ',');
        size_t n = end ? (size_t)(end - s) : strlen(s);
        // The search stops at the item's end, so in "warn,gfx=debug" the first item is not taken
        // for a channel pair.
        const char *eq = (const char *)memchr(s, '=', n);
        if (eq ? !(zz_channel(s, (size_t)(eq - s)) && zz_level_word(eq + 1, n - (size_t)(eq - s) - 1))
               : !zz_level_word(s, n))
            return false;
        if (!end)
            return true;
        s = end + 1;
    }
}

static bool zz_open(const char *path)
{
    zz_log_file = fopen(path, "w");
    if (!zz_log_file)
        return SDL_SetError("Couldn't open %s: %s", path, strerror(errno));
    return true;
}

bool om_log_open(const char *folder)
{
    char path[4096];
    // The name is joined straight on, so folder must end with its separator.
    SDL_snprintf(path, sizeof path, "%solmrake.log", folder);
    return zz_open(path);
}

bool om_log_open_file(const char *path)
{
    return zz_open(path);
}

void om_log_close(int exit_code)
{
    if (!zz_log_file)
        return;
    fprintf(zz_log_file, "exit code %d\n", exit_code);
    fclose(zz_log_file);
    zz_log_file = nullptr;
}

void om_crash_on_state(om_crash_state_fn fn)
{
    (void)fn;
}

void om_crash_fatal(const char *message)
{
    fprintf(stderr, "FATAL: %s\n", message);
}

void om_crash_test(const char *kind)
{
    if (strcmp(kind, "fatal") == 0) {
        om_crash_fatal("crash test");
        // om_crash_fatal prints and returns, so the process has to be ended here.
        exit(1);
    }
    if (strcmp(kind, "abort") == 0)
        abort();
    _Exit(3);
}
