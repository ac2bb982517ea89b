// The game printf: see om_decomp.h.
#include "port/host/om_decomp.h"

#include "port/host/om_log.h"

#include <stdarg.h>
#include <stdio.h>

// A line waits here until its newline arrives, possibly over several calls.
static thread_local char t_line[OM_DECOMP_LINE_MAX + 1];
static thread_local size_t t_len;

static void line_end(void)
{
    t_line[t_len] = '\0';
    if (t_len)
        SDL_LogDebug(OM_LOG_DECOMP, "%s", t_line);
    t_len = 0;
}

int om_decomp_printf(const char *fmt, ...)
{
    char text[OM_DECOMP_FORMAT_MAX + 1];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n <= 0)
        return n;
    for (const char *p = text; *p; p++) {
        if (*p == '\n' || t_len == OM_DECOMP_LINE_MAX) {
            line_end();
            if (*p == '\n')
                continue;
        }
        if (*p == '\r')
            continue;
        t_line[t_len++] = *p;
    }
    return n;
}
