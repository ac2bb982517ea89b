// Dropped and pasted files.
//
// SDL2 on X11 and Wayland turns a drop into SDL_EVENT_DROP_BEGIN, one
// SDL_EVENT_DROP_FILE per file (the file URIs already made local paths) and
// SDL_EVENT_DROP_COMPLETE. An event filter stands where a native drop target
// would: it takes the file and text events of our window out of the queue,
// keeps the first file the caller's filter accepts and posts it when the
// drop is complete (the begin and complete events, empty, stay queued). The drag itself cannot be refused on the way (SDL answers the
// drag before the files are known), so a drop of files nobody takes simply
// posts nothing. Text drops are switched off while it is active.
#include "port/render/gl/om_droptarget.h"

#include <string.h>
#include <unistd.h>

struct om_droptarget_s {
    SDL_Window *window;          // null when inactive
    Uint32 window_id;
    om_droptarget_filter_fn filter;
    Uint32 type;
    Uint32 code;
    char *chosen;                // the drop in progress's file, once one passed
    SDL_EventFilter previous;    // the filter that was set before ours
    void *previous_user;
};

static om_droptarget_s om_droptarget;

// SDL2's SDL_SetEventFilter empties the event queue: the events waiting
// there are set aside and put back, so nothing the program has not read yet
// is lost.
static void om_droptarget_set_filter(SDL_EventFilter filter, void *user)
{
    SDL_Event *kept = nullptr;
    int count = 0, cap = 0;
    for (;;) {
        if (count == cap) {
            int grown = cap ? cap * 2 : 64;
            SDL_Event *more = (SDL_Event *)SDL_realloc(kept, (size_t)grown * sizeof *kept);
            if (!more)
                break;
            kept = more;
            cap = grown;
        }
        int n = SDL_PeepEvents(kept + count, cap - count, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0)
            break;
        count += n;
    }
    SDL_SetEventFilter(filter, user);
    if (count)
        SDL_PeepEvents(kept, count, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_free(kept);
}

static void om_droptarget_post(char *path)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = om_droptarget.type;
    e.user.code = (Sint32)om_droptarget.code;
    e.user.windowID = om_droptarget.window_id;
    e.user.data1 = path;
    if (!SDL_PushEvent(&e))
        SDL_free(path);
}

static int SDLCALL om_droptarget_filter(void *user, SDL_Event *event)
{
    (void)user;
    Uint32 t = event->type;
    bool drop = t == SDL_EVENT_DROP_BEGIN || t == SDL_EVENT_DROP_FILE || t == SDL_EVENT_DROP_TEXT ||
                t == SDL_EVENT_DROP_COMPLETE;
    if (!drop || !om_droptarget.window || event->drop.windowID != om_droptarget.window_id)
        return om_droptarget.previous ? om_droptarget.previous(om_droptarget.previous_user, event) : 1;
    // SDL2 sends a drop's files only after its begin event was queued, and
    // ends the window's drop only when the complete event was: those two
    // (they carry no file) go on to the queue.
    if (t == SDL_EVENT_DROP_BEGIN || t == SDL_EVENT_DROP_COMPLETE) {
        char *path = om_droptarget.chosen;
        om_droptarget.chosen = nullptr;
        if (path && t == SDL_EVENT_DROP_COMPLETE)
            om_droptarget_post(path);
        else
            SDL_free(path);
        SDL_free(event->drop.file);
        event->drop.file = nullptr;
        return om_droptarget.previous ? om_droptarget.previous(om_droptarget.previous_user, event) : 1;
    }
    // A file or text left out of the queue is ours to free (SDL2 does not).
    char *file = event->drop.file;
    if (t == SDL_EVENT_DROP_FILE && file && !om_droptarget.chosen && om_droptarget.filter(file))
        om_droptarget.chosen = file;
    else
        SDL_free(file);
    return 0;
}

bool om_droptarget_start(SDL_Window *window, om_droptarget_filter_fn filter, Uint32 type, Uint32 code)
{
    if (om_droptarget.window)
        om_droptarget_stop();
    if (type == 0)
        return SDL_SetError("Parameter '%s' is invalid", "type");
    if (!filter)
        return SDL_SetError("Parameter '%s' is invalid", "filter");
    Uint32 id = window ? SDL_GetWindowID(window) : 0;
    if (id == 0)
        return SDL_SetError("Invalid window");
    SDL_zero(om_droptarget);
    om_droptarget.window_id = id;
    om_droptarget.filter = filter;
    om_droptarget.type = type;
    om_droptarget.code = code;
    if (!SDL_GetEventFilter(&om_droptarget.previous, &om_droptarget.previous_user))
        om_droptarget.previous = nullptr;
    // File drops stay on: they are how the files arrive.
    SDL_SetEventEnabled(SDL_EVENT_DROP_FILE, true);
    SDL_SetEventEnabled(SDL_EVENT_DROP_TEXT, false);
    om_droptarget_set_filter(om_droptarget_filter, nullptr);
    om_droptarget.window = window;
    return true;
}

void om_droptarget_stop(void)
{
    if (!om_droptarget.window)
        return;
    om_droptarget_set_filter(om_droptarget.previous, om_droptarget.previous_user);
    SDL_free(om_droptarget.chosen);
    SDL_SetEventEnabled(SDL_EVENT_DROP_FILE, true);
    SDL_SetEventEnabled(SDL_EVENT_DROP_TEXT, true);
    SDL_zero(om_droptarget);
}

static int om_droptarget_hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A file URI's host is empty, "localhost" or this machine's name.
static bool om_droptarget_local(const char *host, size_t length)
{
    if (length == 0 || (length == 9 && SDL_strncasecmp(host, "localhost", 9) == 0))
        return true;
    char name[256];
    if (gethostname(name, sizeof name) != 0)
        return false;
    name[sizeof name - 1] = '\0';
    return SDL_strlen(name) == length && SDL_strncasecmp(host, name, length) == 0;
}

char *om_droptarget_uri_path(const char *line, size_t length)
{
    while (length && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        length--;
    if (length < 6 || line[0] == '#' || SDL_strncasecmp(line, "file:", 5) != 0)
        return nullptr;
    const char *p = line + 5, *end = line + length;
    if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
        const char *host = p + 2, *slash = host;
        while (slash < end && *slash != '/')
            slash++;
        if (slash == end || !om_droptarget_local(host, (size_t)(slash - host)))
            return nullptr;
        p = slash;
    }
    if (p == end || *p != '/')
        return nullptr;
    char *path = (char *)SDL_malloc((size_t)(end - p) + 1);
    if (!path)
        return nullptr;
    size_t n = 0;
    for (; p < end; p++) {
        char c = *p;
        if (c == '%') {
            int hi = end - p > 2 ? om_droptarget_hex(p[1]) : -1, lo = hi >= 0 ? om_droptarget_hex(p[2]) : -1;
            // A zero byte would cut the path short of what was named.
            if (lo < 0 || (hi == 0 && lo == 0)) {
                SDL_free(path);
                return nullptr;
            }
            c = (char)(hi << 4 | lo);
            p += 2;
        }
        path[n++] = c;
    }
    path[n] = '\0';
    return path;
}

char *om_droptarget_list(const char *uri_list, om_droptarget_filter_fn filter)
{
    if (!uri_list || !filter)
        return nullptr;
    for (const char *p = uri_list; *p;) {
        size_t len = strcspn(p, "\r\n");
        char *path = om_droptarget_uri_path(p, len);
        if (path && filter(path))
            return path;
        SDL_free(path);
        p += len;
        while (*p == '\r' || *p == '\n')
            p++;
    }
    return nullptr;
}

char *om_droptarget_clipboard(SDL_Window *window, om_droptarget_filter_fn filter)
{
    if (!window || SDL_GetWindowID(window) == 0 || !filter || !SDL_HasClipboardData("text/uri-list"))
        return nullptr;
    size_t size = 0;
    char *list = (char *)SDL_GetClipboardData("text/uri-list", &size);
    char *path = om_droptarget_list(list, filter);
    SDL_free(list);
    return path;
}
