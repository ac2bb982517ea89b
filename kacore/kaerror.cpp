// kacore/kaerror: the engine's fatal error port. On the console the reporter
// printed the message and stopped; here it logs it and stops the game thread
// through its fatal path, so that the main thread can show it.
#include "kacore/kaerror.h"

#include "port/host/om_game.h"
#include "port/host/om_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

enum { KAERROR_MESSAGE_MAX = 4095, KAERROR_TEXT_MAX = 4351 };

// Plain globals: the prolog and its reporter run back to back on the one
// console thread that runs at a time.
const char *om_errfile = "";
int om_errline;

KaErrorFunction_t KaErrorProlog(const char *file, int line)
{
    const char *name = file ? file : "";
    const char *slash = strrchr(name, '\\');
    om_errfile = slash ? slash + 1 : name;
    om_errline = line;
    return KaErrorFunction;
}

void KaErrorFunction(const char *fmt, ...)
{
    char message[KAERROR_MESSAGE_MAX + 1];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    char text[KAERROR_TEXT_MAX + 1];
    snprintf(text, sizeof text, "KaError - %s(%d) : %s", om_errfile, om_errline, message);
    SDL_LogError(OM_LOG_GAME, "%s", text);
    om_game_fatal(text);
}
