// The small JSON writer of the presence messages: strings and fields only.
#include "port/ui/om_discord.h"

// Builds JSON text in the caller's fixed buffer. Each append goes through om_json_put, which keeps
// the text NUL-terminated, so the caller need only look at ok once at the end. om_json_begin must
// come first, since it sets the state the others share.
void om_json_begin(om_json_s *w, char *buf, size_t cap)
{
    w->buf = buf;
    w->cap = cap;
    w->len = 0;
    w->ok = cap > 0;
    if (w->ok)
        buf[0] = 0;
}

static void om_json_put(om_json_s *w, const char *bytes, size_t n)
{
    if (!w->ok)
        return;
    // The extra 1 is the terminator: with cap 8 and len 5, two bytes fit and three do not. A piece
    // that does not fit is left out whole.
    if (w->len + n + 1 > w->cap) {
        w->ok = false;
        return;
    }
    SDL_memcpy(w->buf + w->len, bytes, n);
    w->len += n;
    w->buf[w->len] = 0;
}

void om_json_raw(om_json_s *w, const char *text)
{
    om_json_put(w, text, SDL_strlen(text));
}

void om_json_string(om_json_s *w, const char *text)
{
    om_json_put(w, "\"", 1);
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        char esc[8];
        if (*p < 0x20) {
            SDL_snprintf(esc, sizeof esc, "\\u%04x", *p);
            om_json_put(w, esc, 6);
        } else if (*p == '"' || *p == '\\') {
            esc[0] = '\\';
            esc[1] = (char)*p;
            om_json_put(w, esc, 2);
        } else {
            om_json_put(w, (const char *)p, 1); // UTF-8 passes through
        }
    }
    om_json_put(w, "\"", 1);
}

void om_json_field(om_json_s *w, const char *name, const char *value, bool *first)
{
    if (!value[0])
        return;
    if (!*first)
        om_json_put(w, ",", 1);
    *first = false;
    om_json_string(w, name);
    om_json_put(w, ":", 1);
    om_json_string(w, value);
}
