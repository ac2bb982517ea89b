// kacore/kaerror: the engine's fatal error port, debug lines, warnings and
// assertion lines. On the console the fatal reporter printed the message and
// stopped; here it logs it and stops the game thread through its fatal path,
// so that the main thread can show it.
#include "kacore/kaerror.h"

#include "kacore/kafile.h"
#include "kaps2/ps2video.h"
#include "port/host/om_decomp.h"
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

// --- debug lines, warnings and assertions -------------------------------

static const char KAERROR_FILE[] = "ka2.err";

const char *errfilepath = "";
const char *errfile = "";
int errline;
int errmsg_to_file;
int allow_printf = 1;
int dbg_msg_cnt;
bool err_msg_quiet;
static bool s_initialised;

static void record_caller(const char *path, int line)
{
    const char *p = path ? path : "";
    const char *slash = strrchr(p, '\\');
    errline = line;
    errfilepath = p;
    errfile = slash ? slash + 1 : p;
}

KaDebugMsgFunction_t KaDebugMsgProlog(const char *path, int line)
{
    record_caller(path, line);
    return KaDebugMsgFunction;
}

KaWarningFunction_t KaWarningProlog(const char *path, int line)
{
    record_caller(path, line);
    return KaWarningFunction;
}

// Empties the error file once per run. The open and the close write debug
// lines of their own, which are numbered like any other.
void KaErrorLogInit(void)
{
    if (s_initialised)
        return;
    s_initialised = true;
    KaFileClose(KaFileOpen(KAERROR_FILE, KAERROR_FILE_WRITE));
}

static void write_error_file(const char *line, int length)
{
    err_msg_quiet = true;
    int h = KaFileOpen(KAERROR_FILE, KAERROR_FILE_APPEND);
    if (h) {
        KaFileSeek(h, 0, KAERROR_SEEK_END);
    } else {
        h = KaFileOpen(KAERROR_FILE, KAERROR_FILE_WRITE);
    }
    if (h) {
        KaFileWrite(h, line, length);
        KaFileClose(h);
    }
    err_msg_quiet = false;
}

void KaDebugMsgFunction(const char *fmt, ...)
{
    if (err_msg_quiet)
        return;
    KaDisableVBlankE();
    const char *name = errfile;
    int at = errline;
    KaErrorLogInit();
    dbg_msg_cnt++;
    char message[KAERROR_LINE_MAX + 1];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    // A cut line still ends in CR LF, so that it stays a line of its own.
    char line[KAERROR_LINE_MAX + 1];
    int n = snprintf(line, sizeof line - 2, "%05d KaDebugMsg - %s(%d) : %s", dbg_msg_cnt, name, at, message);
    if (n < 0)
        n = 0;
    if (n > KAERROR_LINE_MAX - 2)
        n = KAERROR_LINE_MAX - 2;
    line[n++] = '\r';
    line[n++] = '\n';
    line[n] = '\0';
    if (errmsg_to_file)
        write_error_file(line, n);
    else if (allow_printf)
        om_decomp_printf("%s", line);
    KaEnableVBlankE();
}

int KaWarningFunction(const char *fmt, ...)
{
    const char *name = errfile;
    int at = errline;
    KaErrorLogInit();
    char head[KAERROR_WARNING_HEAD_MAX + 1];
    snprintf(head, sizeof head, "KaWarning - %s(%d) : ", name, at);
    char message[KAERROR_LINE_MAX + 1];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    if (allow_printf) {
        om_decomp_printf("%s", head);
        om_decomp_printf("%s", message);
        om_decomp_printf("\n");
    }
    return 0;
}

int KaAssertMsg(const char *file, int line, const char *expression)
{
    om_decomp_printf("KaAssert - %s(%d) : assert(%s) failed!", file, line, expression);
    return 0;
}
