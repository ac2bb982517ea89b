// The update check: once a run, when the user allows it, the thread "update"
// asks the release host for its latest release and compares its tag with the
// program's own version. The answer is outside input: only its "tag_name"
// string is read, and only a version text is kept.
#include "port/ui/om_online.h"

#include "port/host/om_log.h"

// Asks for the newest release tag once on a background thread and lets a later poll open its page.
// om_update_enable moves the state from 0 (not asked) to 1 (asking); om_update_run ends at 2
// (nothing to offer) or 3 (newer tag in om_update_found). The text buffers have no lock:
// om_update_build is filled before the thread starts and om_update_found before state 3 is set, so
// a reader must check the state first. om_update_open raises a flag that om_update_poll takes.
SDL_AtomicInt om_update_on, om_update_state, om_update_wanted;
char om_update_build[32], om_update_found[32];

// Settings of the build (never secrets).
const char *om_update_query_url = "https://api.github.com/repos/olmrake/olmrake/releases/latest";
const char *om_update_page_url = "https://github.com/olmrake/olmrake/releases/tag/%s";

static bool om_update_open_default(const char *url)
{
    return SDL_OpenURL(url);
}
bool (*om_update_open_url)(const char *url) = om_update_open_default;

enum : int32_t {
    OM_UPDATE_NUMBER_MAX = 999999,
    OM_UPDATE_TIMEOUT_MS = 10000,
};

bool om_update_numbers(const char *text, int32_t *a, int32_t *b, int32_t *c)
{
    int32_t *out[3] = {a, b, c};
    for (int32_t *o : out)
        *o = 0;
    const char *p = text;
    if (*p == 'v')
        p++;
    for (int part = 0; part < 3; part++) {
        if (*p < '0' || *p > '9')
            return false; // empty part, leading or trailing dot
        int32_t v = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9'; p++) {
            // Tested before the digit is added: a seventh digit fails even after leading zeros, so
            // v stays within 999999 and cannot overflow.
            if (++digits > 6 || v > OM_UPDATE_NUMBER_MAX / 10)
                return false;
            v = v * 10 + (*p - '0');
        }
        *out[part] = v;
        if (*p == 0)
            return true;
        if (*p != '.' || part == 2)
            return false;
        p++;
    }
    return false;
}

bool om_update_compare(const char *a, const char *b, int *result)
{
    int32_t va[3], vb[3];
    if (!om_update_numbers(a, &va[0], &va[1], &va[2]) || !om_update_numbers(b, &vb[0], &vb[1], &vb[2]))
        return false;
    *result = 0;
    // The first differing part decides, as numbers and not as text: 1.10.0 beats 1.9.5.
    for (int i = 0; i < 3 && *result == 0; i++)
        *result = va[i] < vb[i] ? -1 : va[i] > vb[i] ? 1 : 0;
    return true;
}

static bool om_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool om_update_tag(const char *answer, char *out, size_t size)
{
    static const char key[] = "\"tag_name\"";
    char tag[32];
    if (size)
        out[0] = 0;
    // A text search for the first such key, not a JSON parser. Escapes in the value are not
    // decoded; a backslash fails the number check at the end.
    const char *p = SDL_strstr(answer, key);
    if (!p)
        return false;
    p += sizeof key - 1;
    while (om_blank(*p))
        p++;
    if (*p++ != ':')
        return false;
    while (om_blank(*p))
        p++;
    if (*p++ != '"')
        return false;
    size_t n = 0;
    while (p[n] && p[n] != '"') {
        if (n == sizeof tag - 1)
            return false; // longer than any tag we keep
        tag[n] = p[n];
        n++;
    }
    if (p[n] != '"')
        return false;
    tag[n] = 0;
    if (size)
        SDL_strlcpy(out, tag, size);
    // out is already filled here, so callers must go by the result.
    int32_t a, b, c;
    return om_update_numbers(tag, &a, &b, &c);
}

void om_update_run(void)
{
    char agent[64];
    SDL_snprintf(agent, sizeof agent, "Olmrake/%s", om_update_build);
    char *answer = nullptr;
    int status = 0;
    char tag[32];
    int newer = 0;
    // Stays 2 after a failure and also when the tag equals the build or is older.
    int state = 2;
    if (!om_http_get(om_update_query_url, agent, OM_UPDATE_TIMEOUT_MS, &answer, &status)) {
        SDL_LogInfo(OM_LOG_NET, "update: %s", SDL_GetError());
    } else if (status != 200) {
        SDL_LogInfo(OM_LOG_NET, "update: GitHub answered %d", status);
    } else if (!om_update_tag(answer, tag, sizeof tag)) {
        SDL_LogInfo(OM_LOG_NET, "update: no version tag in GitHub's answer");
    } else if (!om_update_compare(tag, om_update_build, &newer)) {
        SDL_LogInfo(OM_LOG_NET, "update: build version %s is not x.y.z", om_update_build);
    } else if (newer > 0) {
        SDL_strlcpy(om_update_found, tag, sizeof om_update_found);
        SDL_LogInfo(OM_LOG_NET, "update: %s is out", tag);
        state = 3;
    }
    SDL_free(answer);
    SDL_SetAtomicInt(&om_update_state, state); // after om_update_found
}

static int om_update_thread(void *)
{
    om_update_run();
    return 0;
}

void om_update_enable(bool on, const char *version)
{
    SDL_SetAtomicInt(&om_update_on, on ? 1 : 0);
    // The swap succeeds for one call a run. Switching off and on again sends no second request,
    // but a tag found earlier is offered again.
    if (!on || !SDL_CompareAndSwapAtomicInt(&om_update_state, 0, 1))
        return;
    SDL_strlcpy(om_update_build, version ? version : "", sizeof om_update_build);
    SDL_Thread *t = SDL_CreateThread(om_update_thread, "update", nullptr);
    if (!t) {
        SDL_LogInfo(OM_LOG_NET, "update: %s", SDL_GetError());
        SDL_SetAtomicInt(&om_update_state, 2);
        return;
    }
    SDL_DetachThread(t);
}

bool om_update_available(void)
{
    return SDL_GetAtomicInt(&om_update_on) && SDL_GetAtomicInt(&om_update_state) == 3;
}

void om_update_open(void)
{
    SDL_SetAtomicInt(&om_update_wanted, 1);
}

void om_update_poll(SDL_Window *window)
{
    // The exchange clears the request even when there is nothing to open, so an early one is
    // dropped instead of firing later.
    if (!SDL_SetAtomicInt(&om_update_wanted, 0) || !om_update_available())
        return;
    // The tag is a version text (a 'v', digits and dots): safe inside the URL.
    char url[256];
    SDL_snprintf(url, sizeof url, om_update_page_url, om_update_found);
    if (!om_update_open_url(url)) {
        SDL_LogWarn(OM_LOG_NET, "update: cannot open %s: %s", url, SDL_GetError());
        return;
    }
    if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN))
        SDL_MinimizeWindow(window);
}
