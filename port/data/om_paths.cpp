// Data-folder paths.
#include "port/data/om_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/host/om_log.h"
#include "port/host/sdl3/om_sdl3.h"

// Chooses the folder that holds the program's data, creates its layout, and makes, flushes and
// deletes folders. om_data_root ties the first parts together: it takes the given folder or the
// default one and then has the layout created inside it. Deleting a tree first collects a folder's
// names through a callback and then removes the entries one by one, deepest first. Failures are
// passed up with the reason in SDL's error text.
static const char OM_PATHS_PORTABLE[] = "portable.txt";
static const char OM_PATHS_PORTABLE_FOLDER[] = "user";
// SDL builds the per-user path from this name, so changing it would leave existing data behind in
// the old folder.
static const char OM_PATHS_APP[] = "varlodex-olmrake";
enum { OM_PATHS_ERROR_MAX = 255, OM_PATHS_FIRST_NAMES = 16 };

static bool om_paths_is_sep(char c)
{
    return c == '/' || c == '\\';
}

// "/" unless the text is empty or already ends in a separator.
static const char *om_paths_sep_after(const char *text)
{
    size_t n = SDL_strlen(text);
    return n == 0 || om_paths_is_sep(text[n - 1]) ? "" : "/";
}

// The marker file takes precedence over the fallback. Running out of memory while building a path
// returns null rather than moving on to another folder.
char *om_paths_data_root(const char *program_folder, const char *fallback)
{
    if (program_folder) {
        char *marker = nullptr;
        if (SDL_asprintf(&marker, "%s%s", program_folder, OM_PATHS_PORTABLE) < 0)
            return nullptr;
        bool portable = SDL_GetPathInfo(marker, nullptr);
        SDL_free(marker);
        if (portable) {
            char *root = nullptr;
            size_t n = SDL_strlen(program_folder);
            const char *sep = n > 0 && om_paths_is_sep(program_folder[n - 1]) ? "" : "/";
            if (SDL_asprintf(&root, "%s%s%s/", program_folder, sep, OM_PATHS_PORTABLE_FOLDER) < 0)
                return nullptr;
            return root;
        }
    }
    if (fallback)
        return SDL_strdup(fallback);
    // SDL creates this folder itself if needed, unlike the portable one.
    return SDL_GetPrefPath(nullptr, OM_PATHS_APP);
}

char *om_paths_dir(const char *base, const char *name, bool create)
{
    char *path = nullptr;
    // Base "data" or "data/" with name "saves" gives "data/saves/" in both cases.
    int n = name ? SDL_asprintf(&path, "%s%s%s/", base, om_paths_sep_after(base), name)
                 : SDL_asprintf(&path, "%s%s", base, om_paths_sep_after(base));
    if (n < 0)
        return nullptr;
    if (create && !SDL_CreateDirectory(path)) {
        // SDL_GetError points at SDL's own buffer, which the next SDL_SetError rewrites, so the
        // reason is copied first.
        char reason[OM_PATHS_ERROR_MAX + 1];
        SDL_strlcpy(reason, SDL_GetError(), sizeof reason);
        SDL_SetError("cannot create %s: %s", path, reason);
        SDL_free(path);
        return nullptr;
    }
    return path;
}

bool om_paths_create_layout(const char *data_folder)
{
    // The null entry stands for the data folder itself. Folders that already exist count as
    // success, so the call can be repeated.
    static const char *const parts[] = {nullptr, "import", "saves"};
    for (const char *part : parts) {
        char *path = om_paths_dir(data_folder, part, true);
        if (!path)
            return false;
        SDL_free(path);
    }
    return true;
}

// The names of a folder, collected before anything is removed from it.
struct om_paths_names_s {
    char **names;
    int count;
    int room;
    bool failed;
};

// Called by SDL once per entry. The array doubles when full, from 16 to 32 to 64, and holds its
// own copies of the names.
static SDL_EnumerationResult om_paths_collect(void *user, const char *dirname, const char *fname)
{
    (void)dirname;
    om_paths_names_s *list = (om_paths_names_s *)user;
    if (list->count == list->room) {
        int room = list->room ? list->room * 2 : OM_PATHS_FIRST_NAMES;
        char **grown = (char **)SDL_realloc(list->names, (size_t)room * sizeof *grown);
        if (!grown) {
            list->failed = true;
            SDL_OutOfMemory();
            return SDL_ENUM_FAILURE;
        }
        // Replaced only after the realloc succeeded; on failure the old array stays in the list
        // and the caller can still free it.
        list->names = grown;
        list->room = room;
    }
    char *copy = SDL_strdup(fname);
    if (!copy) {
        list->failed = true;
        SDL_OutOfMemory();
        return SDL_ENUM_FAILURE;
    }
    list->names[list->count++] = copy;
    return SDL_ENUM_CONTINUE;
}

bool om_paths_make_folder(const char *path)
{
    if (mkdir(path, 0755) != 0)
        return SDL_SetError("Couldn't create directory '%s': %s", path, strerror(errno));
    return true;
}

bool om_paths_sync_tree(const char *path)
{
    // syncfs needs an open descriptor only to tell which file system is meant. O_DIRECTORY makes
    // the open fail on anything but a folder.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return SDL_SetError("%s", strerror(errno));
    bool ok = syncfs(fd) == 0;
    // The reason is recorded before close, which may change errno.
    if (!ok)
        SDL_SetError("Couldn't flush to disk: %s", strerror(errno));
    close(fd);
    return ok;
}

bool om_paths_remove_tree(const char *path)
{
    // The entry itself, not what a symbolic link points at: a link inside the
    // tree to a folder elsewhere is removed as a link, and the folder it
    // points at keeps its contents.
    struct stat st;
    if (lstat(path, &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode)) {
        om_paths_names_s list = {};
        bool ok = SDL_EnumerateDirectory(path, om_paths_collect, &list) && !list.failed;
        // After a failure the loop removes nothing more but still runs to the end, because each
        // collected name has to be freed.
        for (int i = 0; i < list.count; i++) {
            if (ok) {
                char *child = nullptr;
                if (SDL_asprintf(&child, "%s/%s", path, list.names[i]) < 0) {
                    ok = false;
                } else {
                    ok = om_paths_remove_tree(child);
                    SDL_free(child);
                }
            }
            SDL_free(list.names[i]);
        }
        SDL_free(list.names);
        if (!ok)
            return false;
    }
    // Removes a file, a link or an empty folder, which is why the children have to go first.
    return SDL_RemovePath(path);
}

char *om_data_root(const char *folder)
{
    // The string from SDL_GetBasePath belongs to SDL and is not freed here.
    char *root = folder ? om_paths_dir(folder, nullptr, true) : om_paths_data_root(SDL_GetBasePath(), nullptr);
    // If no root was found, the layout step is skipped and the earlier error is the one logged;
    // SDL_free accepts the null.
    if (!root || !om_paths_create_layout(root)) {
        SDL_LogError(OM_LOG_APP, "no data folder: %s", SDL_GetError());
        SDL_free(root);
        return nullptr;
    }
    return root;
}
