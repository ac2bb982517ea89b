// SDL3's file dialogs, globbing, user folders and clipboard files on SDL2:
// see om_sdl3_files.h and om_sdl3.h.
#include "port/host/sdl3/om_sdl3_files.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// Shows open and save dialogs by running zenity or kdialog as a child process, lists directory
// names that match a pattern, looks up the user's folders and turns clipboard text into a URI
// list. A dialog request is copied into a heap record and handed to a detached thread, which finds
// the program on PATH, builds its arguments, reads its output through a pipe and gives the
// resulting paths to the callback. Dialogs and globbing gather strings in the same growing list,
// test its failure flag, and pack the result into one block that a single SDL_free releases. Only
// the buffers for folder paths keep state between calls.
extern char **environ;

// A list of strings packed behind its own null-terminated pointer array in
// one allocation, as SDL3 hands out its lists.
static char **om_sdl3_pack(char *const *items, int n)
{
    // Pointers come first, then the text: "a" and "bc" with 8-byte pointers take 3 * 8 + 2 + 3 =
    // 29 bytes. With n = 0 the block still holds the closing null, so an empty list differs from a
    // failed one, which is null.
    size_t bytes = (size_t)(n + 1) * sizeof(char *);
    for (int i = 0; i < n; i++)
        bytes += strlen(items[i]) + 1;
    char **out = (char **)SDL_malloc(bytes);
    if (!out) {
        SDL_SetError("Out of memory");
        return nullptr;
    }
    // The text starts right after the n + 1 pointers; char needs no alignment, so no padding is
    // required.
    char *text = (char *)(out + n + 1);
    for (int i = 0; i < n; i++) {
        size_t len = strlen(items[i]) + 1;
        memcpy(text, items[i], len);
        out[i] = text;
        text += len;
    }
    out[n] = nullptr;
    return out;
}

// A growing list of owned strings.
struct om_sdl3_strings_s {
    char **items;
    int count, cap;
    // Sticky: once an add has failed, the list is incomplete and must be freed, not packed.
    bool failed;
};

// Takes ownership of the string in every case, freeing it when the list cannot grow. A null string
// counts as a failed allocation, so callers can pass the result of SDL_strdup or om_sdl3_printf
// straight in and test the flag once at the end.
static void om_sdl3_strings_add(om_sdl3_strings_s *l, char *owned)
{
    if (!owned) {
        l->failed = true;
        return;
    }
    if (l->count == l->cap) {
        // The capacity goes 0, 16, 32 and so on; SDL_realloc on the initial null pointer acts as
        // the first allocation.
        int cap = l->cap ? l->cap * 2 : 16;
        char **more = (char **)SDL_realloc(l->items, (size_t)cap * sizeof *more);
        if (!more) {
            SDL_free(owned);
            l->failed = true;
            return;
        }
        l->items = more;
        l->cap = cap;
    }
    l->items[l->count++] = owned;
}

static void om_sdl3_strings_free(om_sdl3_strings_s *l)
{
    for (int i = 0; i < l->count; i++)
        SDL_free(l->items[i]);
    SDL_free(l->items);
    *l = {};
}

// Formats into a fresh allocation that the caller releases with SDL_free, or returns null on
// failure. The separate declaration carries the attribute that lets the compiler check the
// arguments against the format.
static char *om_sdl3_printf(const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(1);
static char *om_sdl3_printf(const char *fmt, ...)
{
    char *out = nullptr;
    va_list ap;
    va_start(ap, fmt);
    int n = SDL_vasprintf(&out, fmt, ap);
    va_end(ap);
    return n < 0 ? nullptr : out;
}

// ---------------------------------------------------------------- file dialogs

// "toml;txt" as "*.toml *.txt" (a "*" stays "*").
static char *om_sdl3_dialog_globs(const char *pattern)
{
    om_sdl3_strings_s parts = {};
    size_t total = 1;
    // Empty parts are skipped, so "toml;;txt" gives the same globs as "toml;txt". A null pattern
    // means "*".
    for (const char *p = pattern ? pattern : "*"; *p;) {
        size_t n = strcspn(p, ";");
        if (n) {
            char *g = n == 1 && *p == '*' ? SDL_strdup("*") : om_sdl3_printf("*.%.*s", (int)n, p);
            om_sdl3_strings_add(&parts, g);
            // Each glob adds its length and one byte for a separator; the starting 1 is for the
            // terminator. "toml;txt" gives 1 + 7 + 6 = 14, which holds the 13 bytes of "*.toml
            // *.txt" with its terminator.
            total += (g ? strlen(g) : 0) + 1;
        }
        p += n;
        if (*p == ';')
            p++;
    }
    char *out = parts.failed ? nullptr : (char *)SDL_malloc(total);
    if (out) {
        out[0] = '\0';
        for (int i = 0; i < parts.count; i++) {
            if (i)
                SDL_strlcat(out, " ", total);
            SDL_strlcat(out, parts.items[i], total);
        }
    }
    om_sdl3_strings_free(&parts);
    return out;
}

char **om_sdl3_dialog_argv(const char *program, bool save, const SDL_DialogFileFilter *filters, int nfilters,
                           const char *default_location, bool allow_many)
{
    om_sdl3_strings_s a = {};
    // Any name other than "kdialog" gets zenity's arguments.
    bool zenity = strcmp(program, "kdialog") != 0;
    om_sdl3_strings_add(&a, SDL_strdup(zenity ? "zenity" : "kdialog"));
    if (zenity) {
        om_sdl3_strings_add(&a, SDL_strdup("--file-selection"));
        // One path a line, which is how om_sdl3_dialog_thread splits the output. kdialog gets
        // --separate-output for the same reason; changing either means changing the parser too.
        om_sdl3_strings_add(&a, SDL_strdup("--separator=\n"));
        if (save) {
            om_sdl3_strings_add(&a, SDL_strdup("--save"));
            om_sdl3_strings_add(&a, SDL_strdup("--confirm-overwrite"));
        }
        if (allow_many && !save)
            om_sdl3_strings_add(&a, SDL_strdup("--multiple"));
        if (default_location && *default_location)
            om_sdl3_strings_add(&a, om_sdl3_printf("--filename=%s", default_location));
        for (int i = 0; i < nfilters; i++) {
            char *globs = om_sdl3_dialog_globs(filters[i].pattern);
            // zenity wants the name first: "Config" with "toml;txt" becomes "--file-filter=Config
            // | *.toml *.txt". kdialog, below, wants the reverse order, "*.toml *.txt|Config".
            om_sdl3_strings_add(&a, globs ? om_sdl3_printf("--file-filter=%s | %s", filters[i].name, globs) : nullptr);
            SDL_free(globs);
        }
    } else {
        om_sdl3_strings_add(&a, SDL_strdup(save ? "--getsavefilename" : "--getopenfilename"));
        // kdialog takes the start location and the filter by position, so "." has to fill the
        // first place when no location is given, or the filter would be read as the location.
        om_sdl3_strings_add(&a, SDL_strdup(default_location && *default_location ? default_location : "."));
        if (nfilters > 0) {
            // kdialog's filter: one "globs|name" a line.
            size_t room = 1;
            char **lines = (char **)SDL_calloc((size_t)nfilters, sizeof *lines);
            for (int i = 0; lines && i < nfilters; i++) {
                char *globs = om_sdl3_dialog_globs(filters[i].pattern);
                lines[i] = globs ? om_sdl3_printf("%s|%s", globs, filters[i].name) : nullptr;
                SDL_free(globs);
                // The extra byte for each line pays for the newline between lines, and the initial
                // 1 for the terminator.
                room += (lines[i] ? strlen(lines[i]) : 0) + 1;
            }
            char *joined = lines ? (char *)SDL_malloc(room) : nullptr;
            if (joined) {
                joined[0] = '\0';
                for (int i = 0; i < nfilters; i++) {
                    if (i)
                        SDL_strlcat(joined, "\n", room);
                    SDL_strlcat(joined, lines[i] ? lines[i] : "", room);
                }
            }
            for (int i = 0; lines && i < nfilters; i++)
                SDL_free(lines[i]);
            SDL_free(lines);
            // A null joined, from either failed allocation above, marks the whole argument list as
            // failed.
            om_sdl3_strings_add(&a, joined);
        }
        if (allow_many && !save) {
            om_sdl3_strings_add(&a, SDL_strdup("--multiple"));
            om_sdl3_strings_add(&a, SDL_strdup("--separate-output"));
        }
    }
    // om_sdl3_pack copies the strings, so the list is freed on both paths and the caller has one
    // block to free. The null that ends it is also the one posix_spawn needs at the end of argv.
    char **out = a.failed ? nullptr : om_sdl3_pack(a.items, a.count);
    if (a.failed)
        SDL_SetError("Out of memory");
    om_sdl3_strings_free(&a);
    return out;
}

// The program's path on PATH (owned), or null.
static char *om_sdl3_dialog_find(const char *name)
{
    const char *path = getenv("PATH");
    for (const char *p = path ? path : ""; *p;) {
        size_t n = strcspn(p, ":");
        // Empty PATH entries are skipped, so the current directory is not searched through them.
        if (n) {
            char *full = om_sdl3_printf("%.*s/%s", (int)n, p, name);
            if (full && access(full, X_OK) == 0)
                return full;
            SDL_free(full);
        }
        p += n;
        if (*p == ':')
            p++;
    }
    return nullptr;
}

// One dialog request. The starting thread fills it and gives it up once the worker thread exists;
// the worker then frees it.
struct om_sdl3_dialog_s {
    SDL_DialogFileCallback callback;
    void *userdata;
    bool save, allow_many;
    SDL_DialogFileFilter *filters; // copies: the caller's may be gone when the thread starts
    int nfilters;
    char *default_location;
};

// Frees the request and its copies. The userdata belongs to the caller and is left alone.
static void om_sdl3_dialog_free(om_sdl3_dialog_s *d)
{
    for (int i = 0; i < d->nfilters; i++) {
        SDL_free((void *)d->filters[i].name);
        SDL_free((void *)d->filters[i].pattern);
    }
    SDL_free(d->filters);
    SDL_free(d->default_location);
    SDL_free(d);
}

// Runs the program with its standard output in a pipe: the output (owned)
// and its exit status (-1 when it did not exit), or null with the error set.
static char *om_sdl3_dialog_run(const char *path, char **argv, int *status)
{
    // Both ends close on exec: another dialog's program (or any other child
    // started meanwhile) must not hold this pipe open, or this dialog's
    // answer would wait until that one ends. The dup2 below gives the
    // program its own standard output without the flag.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        SDL_SetError("pipe: %s", strerror(errno));
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: the pipe's write end must become standard output
    // before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // SDL's threads block the asynchronous signals; the program starts with
    // none blocked, so that it can be stopped and interrupted as usual.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int err = posix_spawn(&pid, path, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end, or the read loop below would never see the end of
    // the output after the program exits.
    close(fds[1]);
    // posix_spawn returns its error number directly, so err is used here and not errno.
    if (err != 0) {
        close(fds[0]);
        SDL_SetError("%s: %s", path, strerror(err));
        return nullptr;
    }
    size_t size = 0, cap = 256;
    char *out = (char *)SDL_malloc(cap);
    for (;;) {
        // One byte is kept for the terminator. At size 255 of 256 the buffer doubles to 512;
        // without that, the read would ask for 0 bytes and its result of 0 would pass for the end
        // of the output.
        if (out && size + 1 == cap) {
            char *more = (char *)SDL_realloc(out, cap * 2);
            if (!more) {
                SDL_free(out);
                out = nullptr;
            } else {
                out = more;
                cap *= 2;
            }
        }
        char sink[256];
        // After a failed allocation the output is still drained into sink. The program could
        // otherwise block on a full pipe, and the waitpid below would wait for it.
        ssize_t n = out ? read(fds[0], out + size, cap - 1 - size) : read(fds[0], sink, sizeof sink);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (out)
            size += (size_t)n;
    }
    close(fds[0]);
    int ws = 0;
    // Waiting reaps the child, so no zombie stays behind, and a signal that interrupts the wait
    // only repeats it.
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    if (!out) {
        SDL_SetError("Out of memory");
        return nullptr;
    }
    out[size] = '\0';
    return out;
}

// Owns the request and calls the callback exactly once, on this thread. SDL keeps its error per
// thread, so an error set here is the one that SDL_GetError returns inside the callback.
static int SDLCALL om_sdl3_dialog_thread(void *user)
{
    om_sdl3_dialog_s *d = (om_sdl3_dialog_s *)user;
    const char *program = "zenity";
    // zenity is preferred, and kdialog is tried only when zenity is not on PATH. The name in
    // program also selects the argument style, so it has to change together with path.
    char *path = om_sdl3_dialog_find(program);
    if (!path) {
        program = "kdialog";
        path = om_sdl3_dialog_find(program);
    }
    char **argv = nullptr, *output = nullptr;
    int status = -1;
    if (!path)
        SDL_SetError("neither zenity nor kdialog is installed");
    else if ((argv = om_sdl3_dialog_argv(program, d->save, d->filters, d->nfilters, d->default_location,
                                         d->allow_many)) != nullptr)
        output = om_sdl3_dialog_run(path, argv, &status);
    // Only 0 (chosen) and 1 (cancelled) count as answers. Other codes, and the -1 of a program
    // that did not exit normally, drop the output and report an error through the null list below.
    if (output && status != 0 && status != 1) {
        SDL_SetError("%s ended with status %d", program, status);
        SDL_free(output);
        output = nullptr;
    }
    if (!output) {
        d->callback(d->userdata, nullptr, -1);
    } else {
        // Exit status 1 is a cancelled dialog: an empty list.
        om_sdl3_strings_s files = {};
        // With status 1 the loop does not run, so packing zero names gives a list holding only its
        // null. Blank lines are skipped and trailing carriage returns cut off, while spaces inside
        // a path are kept.
        for (char *p = output; status == 0 && *p;) {
            size_t n = strcspn(p, "\n");
            size_t k = n;
            while (k && p[k - 1] == '\r')
                k--;
            if (k)
                om_sdl3_strings_add(&files, om_sdl3_printf("%.*s", (int)k, p));
            p += n;
            if (*p == '\n')
                p++;
        }
        char **list = files.failed ? nullptr : om_sdl3_pack(files.items, files.count);
        if (files.failed)
            SDL_SetError("Out of memory");
        // The list lives only for the length of the callback: a receiver that needs the paths
        // later must copy them. The -1 says that the chosen filter is not known.
        d->callback(d->userdata, list, -1);
        SDL_free(list);
        om_sdl3_strings_free(&files);
    }
    SDL_free(output);
    SDL_free(argv);
    SDL_free(path);
    om_sdl3_dialog_free(d);
    return 0;
}

// Returns without waiting for the dialog. If the request cannot be started, the callback runs
// before this returns, on the caller's thread, with a null list; callers must be ready for both
// cases. Without a callback nothing is shown.
static void om_sdl3_dialog_start(SDL_DialogFileCallback callback, void *userdata, bool save,
                                 const SDL_DialogFileFilter *filters, int nfilters, const char *default_location,
                                 bool allow_many)
{
    if (!callback)
        return;
    om_sdl3_dialog_s *d = (om_sdl3_dialog_s *)SDL_calloc(1, sizeof *d);
    bool ok = d != nullptr;
    if (ok) {
        d->callback = callback;
        d->userdata = userdata;
        d->save = save;
        d->allow_many = allow_many;
        d->nfilters = filters && nfilters > 0 ? nfilters : 0;
        d->filters = d->nfilters ? (SDL_DialogFileFilter *)SDL_calloc((size_t)d->nfilters, sizeof *d->filters) : nullptr;
        ok = !d->nfilters || d->filters;
        for (int i = 0; ok && i < d->nfilters; i++) {
            // Null names and patterns are replaced here, so the argument builder on the thread can
            // format them without checking.
            d->filters[i].name = SDL_strdup(filters[i].name ? filters[i].name : "");
            d->filters[i].pattern = SDL_strdup(filters[i].pattern ? filters[i].pattern : "*");
            ok = d->filters[i].name && d->filters[i].pattern;
        }
        if (ok && default_location)
            ok = (d->default_location = SDL_strdup(default_location)) != nullptr;
    }
    SDL_Thread *t = ok ? SDL_CreateThread(om_sdl3_dialog_thread, "om_dialog", d) : nullptr;
    if (!t) {
        // When only the thread creation failed, the error SDL set for it is left in place.
        if (!ok)
            SDL_SetError("Out of memory");
        if (d)
            om_sdl3_dialog_free(d);
        callback(userdata, nullptr, -1);
        return;
    }
    // Nothing joins the thread, so it is detached to release its resources on its own. From its
    // creation on, d belongs to it and must not be touched here.
    SDL_DetachThread(t);
}

// The window plays no part: the dialog is a separate process that is given no link to it.
void om_sdl3_show_open_file_dialog(SDL_DialogFileCallback callback, void *userdata, SDL_Window *window,
                                   const SDL_DialogFileFilter *filters, int nfilters, const char *default_location,
                                   bool allow_many)
{
    (void)window;
    om_sdl3_dialog_start(callback, userdata, false, filters, nfilters, default_location, allow_many);
}

void om_sdl3_show_save_file_dialog(SDL_DialogFileCallback callback, void *userdata, SDL_Window *window,
                                   const SDL_DialogFileFilter *filters, int nfilters, const char *default_location)
{
    (void)window;
    om_sdl3_dialog_start(callback, userdata, true, filters, nfilters, default_location, false);
}

// ---------------------------------------------------------------- globbing

struct om_sdl3_glob_s {
    const char *pattern;
    int flags;
    om_sdl3_strings_s names;
};

// Called for each directory entry. The pattern is matched against the bare name and a null pattern
// takes everything. A failed add stops the enumeration early.
static SDL_EnumerationResult SDLCALL om_sdl3_glob_one(void *user, const char *dirname, const char *fname)
{
    (void)dirname;
    om_sdl3_glob_s *g = (om_sdl3_glob_s *)user;
    if (!g->pattern || fnmatch(g->pattern, fname, g->flags) == 0)
        om_sdl3_strings_add(&g->names, SDL_strdup(fname));
    return g->names.failed ? SDL_ENUM_FAILURE : SDL_ENUM_CONTINUE;
}

char **om_sdl3_glob_directory(const char *path, const char *pattern, SDL_GlobFlags flags, int *count)
{
    // Cleared first, so a caller that looks at the count after a failure finds 0.
    if (count)
        *count = 0;
    om_sdl3_glob_s g = {};
    g.pattern = pattern;
    // Without further flags, "*" also matches names that begin with a dot.
    g.flags = (flags & SDL_GLOB_CASEINSENSITIVE) ? FNM_CASEFOLD : 0;
    bool ok = SDL_EnumerateDirectory(path, om_sdl3_glob_one, &g);
    if (g.names.failed)
        ok = SDL_SetError("Out of memory");
    char **out = ok ? om_sdl3_pack(g.names.items, g.names.count) : nullptr;
    // The count leaves out the null that ends the list.
    if (out && count)
        *count = g.names.count;
    om_sdl3_strings_free(&g.names);
    return out;
}

// ---------------------------------------------------------------- user folders

// The user-dirs file's key of each folder (none for home and saved games).
static const char *const om_sdl3_user_keys[SDL_FOLDER_COUNT] = {
    nullptr, "DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC", "PICTURES", "PUBLICSHARE", nullptr, nullptr, "TEMPLATES",
    "VIDEOS",
};

// The value of XDG_<key>_DIR in the user-dirs file: "$HOME/..." or an
// absolute path in double quotes, backslash escapes allowed (owned), or null.
static char *om_sdl3_user_dirs_value(const char *home, const char *key)
{
    // An unset or empty XDG_CONFIG_HOME falls back to .config in the home folder.
    const char *config = getenv("XDG_CONFIG_HOME");
    char *file = config && *config ? om_sdl3_printf("%s/user-dirs.dirs", config)
                                   : om_sdl3_printf("%s/.config/user-dirs.dirs", home);
    size_t size = 0;
    char *text = file ? (char *)SDL_LoadFile(file, &size) : nullptr;
    SDL_free(file);
    if (!text)
        return nullptr;
    char *found = nullptr;
    char want[64];
    SDL_snprintf(want, sizeof want, "XDG_%s_DIR", key);
    // The first line that yields a value ends the search; lines that do not fit the form are
    // passed over.
    for (char *line = text; *line && !found;) {
        char *end = line + strcspn(line, "\n");
        char *p = line;
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        size_t n = strlen(want);
        if ((size_t)(end - p) > n && strncmp(p, want, n) == 0) {
            p += n;
            while (p < end && (*p == ' ' || *p == '\t'))
                p++;
            // Requiring the equals sign here rejects longer names that merely start with the key,
            // such as XDG_MUSIC_DIRS when XDG_MUSIC_DIR is wanted.
            if (p < end && *p == '=') {
                p++;
                while (p < end && (*p == ' ' || *p == '\t'))
                    p++;
                if (p < end && *p == '"') {
                    p++;
                    // $HOME must end at a slash, the quote or the line's end, so "$HOMEWORK/x" is
                    // not taken for the home folder.
                    bool relative = (size_t)(end - p) >= 5 && strncmp(p, "$HOME", 5) == 0 &&
                                    (p + 5 == end || p[5] == '/' || p[5] == '"');
                    if (relative)
                        p += 5;
                    if (relative || (p < end && *p == '/')) {
                        // Home, the rest of the line and a terminator; dropping escapes and the
                        // quote only shortens the result. With home "/home/u" and the rest /Music"
                        // this is 7 + 7 + 1 = 15 bytes, of which 14 are used.
                        size_t room = strlen(home) + (size_t)(end - p) + 1;
                        char *v = (char *)SDL_malloc(room);
                        if (v) {
                            size_t k = 0;
                            if (relative)
                                for (const char *h = home; *h; h++)
                                    v[k++] = *h;
                            for (; p < end && *p != '"'; p++) {
                                // A backslash is dropped and the next character kept as it is, so
                                // an escaped quote does not end the value.
                                if (*p == '\\' && p + 1 < end)
                                    p++;
                                v[k++] = *p;
                            }
                            v[k] = '\0';
                            found = v;
                        }
                    }
                }
            }
        }
        // At the last line this points to the text's terminator, which ends the loop.
        line = *end ? end + 1 : end;
    }
    SDL_free(text);
    return found;
}

// One buffer a folder, so a returned pointer stays valid without being freed, and asking for one
// folder does not disturb another's path. A later call for the same folder rewrites its buffer.
static char om_sdl3_user_folders[SDL_FOLDER_COUNT][1024];

// Returns the path with a slash at its end, in a buffer the caller must not free. HOME has to be
// set for every folder, since the user-dirs lookup builds on it too.
const char *om_sdl3_get_user_folder(SDL_Folder folder)
{
    if ((int)folder < 0 || folder >= SDL_FOLDER_COUNT) {
        SDL_SetError("Invalid folder");
        return nullptr;
    }
    const char *home = getenv("HOME");
    if (!home || !*home) {
        SDL_SetError("No $HOME for the user folders");
        return nullptr;
    }
    char *value = nullptr;
    if (folder == SDL_FOLDER_HOME)
        value = SDL_strdup(home);
    else if (om_sdl3_user_keys[folder])
        value = om_sdl3_user_dirs_value(home, om_sdl3_user_keys[folder]);
    // Only the desktop has a fallback when the user-dirs file gives no value; other folders then
    // fail.
    if (!value && folder == SDL_FOLDER_DESKTOP)
        value = om_sdl3_printf("%s/Desktop", home);
    if (!value) {
        SDL_SetError("The user folder %d is not known here", (int)folder);
        return nullptr;
    }
    char *out = om_sdl3_user_folders[folder];
    // One byte less than the buffer is offered, to leave room for the slash. SDL_strlcpy returns
    // the full source length, so 1023 or more means the path was cut and is refused. The longest
    // accepted path, 1022 characters, puts the slash at index 1022 and the terminator at 1023.
    size_t n = SDL_strlcpy(out, value, sizeof om_sdl3_user_folders[folder] - 1);
    SDL_free(value);
    if (n >= sizeof om_sdl3_user_folders[folder] - 1) {
        SDL_SetError("The user folder's path is too long");
        return nullptr;
    }
    if (n == 0 || out[n - 1] != '/') {
        out[n] = '/';
        out[n + 1] = '\0';
    }
    return out;
}

// ---------------------------------------------------------------- clipboard files
// SDL2 2.26 reads only the clipboard's text. The files a file manager copies
// reach the text too, as file URIs one a line (GNOME's
// "x-special/nautilus-clipboard" and "copy" lines before them), and "copy
// path" commands put absolute paths there: "text/uri-list" is answered from
// the text, each URI line as it is and each absolute path as a file URI;
// other lines are left out. Other types are not there.
static const char om_sdl3_uri_list[] = "text/uri-list";

// A line that begins with a URI scheme: a letter, then letters, digits,
// "+", "-" or ".", then ":".
static bool om_sdl3_uri_line(const char *p, const char *end)
{
    if (p == end || !SDL_isalpha((unsigned char)*p))
        return false;
    for (p++; p < end && (SDL_isalnum((unsigned char)*p) || *p == '+' || *p == '-' || *p == '.'); p++) {
    }
    return p < end && *p == ':';
}

// The uri-list of the text (owned), or null when no line is a URI or path.
static char *om_sdl3_uri_list_of(const char *text)
{
    // Each byte escaped at worst, and "file://" and a line end on each line.
    size_t len = strlen(text), room = len * 3 + 9 * (len + 1) + 1;
    char *out = (char *)SDL_malloc(room);
    if (!out)
        return nullptr;
    size_t k = 0;
    bool any = false;
    static const char hex[] = "0123456789ABCDEF";
    for (const char *p = text; *p;) {
        const char *end = p + strcspn(p, "\r\n");
        if (om_sdl3_uri_line(p, end)) {
            // A URI line is taken to be escaped already: escaping it again would turn its "%20"
            // into "%2520".
            memcpy(out + k, p, (size_t)(end - p));
            k += (size_t)(end - p);
            out[k++] = '\r';
            out[k++] = '\n';
            any = true;
        } else if (end - p > 1 && *p == '/') {
            memcpy(out + k, "file://", 7);
            k += 7;
            for (const char *c = p; c < end; c++) {
                // Unsigned, so that bytes above 127 give a valid index into hex and a valid
                // argument to SDL_isalnum.
                unsigned char u = (unsigned char)*c;
                if (SDL_isalnum(u) || strchr("/-._~", u)) {
                    out[k++] = (char)u;
                } else {
                    out[k++] = '%';
                    out[k++] = hex[u >> 4];
                    out[k++] = hex[u & 15];
                }
            }
            out[k++] = '\r';
            out[k++] = '\n';
            any = true;
        }
        p = end;
        // Skips a whole run of line ends, so CR LF pairs and blank lines produce no entries.
        while (*p == '\r' || *p == '\n')
            p++;
    }
    out[k] = '\0';
    if (!any) {
        SDL_free(out);
        return nullptr;
    }
    return out;
}

bool om_sdl3_has_clipboard_data(const char *mime_type)
{
    // Asks SDL for the text only when the type matches, as nothing else can be answered.
    if (!mime_type || SDL_strcmp(mime_type, om_sdl3_uri_list) != 0 || !SDL_HasClipboardText())
        return false;
    char *text = SDL_GetClipboardText();
    // Builds the full list and throws it away, so that this answers true by the same test that
    // om_sdl3_get_clipboard_data uses. Plain text with no URI or path line therefore gives false.
    char *list = text ? om_sdl3_uri_list_of(text) : nullptr;
    SDL_free(text);
    bool holds = list != nullptr;
    SDL_free(list);
    return holds;
}

// Returns a new allocation that passes to the caller, or null with the error set. The size is
// cleared first, so it is 0 on every failure.
void *om_sdl3_get_clipboard_data(const char *mime_type, size_t *size)
{
    if (size)
        *size = 0;
    if (!mime_type || SDL_strcmp(mime_type, om_sdl3_uri_list) != 0) {
        SDL_SetError("The clipboard holds no %s", mime_type ? mime_type : "data");
        return nullptr;
    }
    char *text = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
    char *list = text ? om_sdl3_uri_list_of(text) : nullptr;
    SDL_free(text);
    if (!list) {
        SDL_SetError("The clipboard holds no %s", mime_type);
        return nullptr;
    }
    // The size leaves out the terminator, which is still present after the data.
    if (size)
        *size = SDL_strlen(list);
    return list;
}
