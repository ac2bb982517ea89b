// Stand-ins for data-folder services of the host runtime that are not in this
// branch yet (om_paths_remove_tree, om_data_root). Removed at merge.
#include <string.h>

#include "port/host/om_log.h"
#include "port/host/sdl3/om_sdl3.h"

// Deletes a directory tree and prepares the folder that holds the game's data, both through SDL's
// file calls. Removal works depth first: a callback collects the names in a directory, each child
// is then removed by recursion, and the directory itself goes last because SDL_RemovePath takes
// only an empty one. The root string comes back ending in a separator, and the caller owns it and
// frees it with SDL_free.
bool om_paths_remove_tree(const char *path);
char *om_data_root(const char *folder);

typedef struct zz_names_s {
    char **names;
    size_t count, cap;
    bool failed;
} zz_names_s;

static SDL_EnumerationResult zz_collect(void *arg, const char *, const char *name)
{
    zz_names_s *n = (zz_names_s *)arg;
    if (n->count == n->cap) {
        // Capacity grows 16, 32, 64. The fields change only after the realloc succeeds, so on
        // failure the old array is still there to be freed.
        size_t cap = n->cap ? n->cap * 2 : 16;
        char **names = (char **)SDL_realloc(n->names, cap * sizeof *names);
        if (!names) {
            n->failed = true;
            return SDL_ENUM_FAILURE;
        }
        n->names = names;
        n->cap = cap;
    }
    if (!(n->names[n->count] = SDL_strdup(name))) {
        n->failed = true;
        return SDL_ENUM_FAILURE;
    }
    n->count++;
    return SDL_ENUM_CONTINUE;
}

bool om_paths_remove_tree(const char *path)
{
    SDL_PathInfo info;
    // A path that does not exist counts as removed.
    if (!SDL_GetPathInfo(path, &info))
        return true;
    if (info.type == SDL_PATHTYPE_DIRECTORY) {
        zz_names_s n = {};
        bool ok = SDL_EnumerateDirectory(path, zz_collect, &n) && !n.failed;
        // The loop runs on after a failure to free every collected name, but removes no further
        // child.
        for (size_t i = 0; i < n.count; i++) {
            char *child = nullptr;
            if (ok && SDL_asprintf(&child, "%s/%s", path, n.names[i]) >= 0)
                ok = om_paths_remove_tree(child);
            else
                ok = false;
            SDL_free(child);
            SDL_free(n.names[i]);
        }
        SDL_free(n.names);
        if (!ok)
            return false;
    }
    return SDL_RemovePath(path);
}

char *om_data_root(const char *folder)
{
    char *root = nullptr;
    if (folder) {
        size_t n = strlen(folder);
        // "data" becomes "data/", while "data/" stays as it is.
        bool sep = n && (folder[n - 1] == '/' || folder[n - 1] == '\\');
        if (SDL_asprintf(&root, "%s%s", folder, sep ? "" : "/") < 0)
            root = nullptr;
    } else {
        root = SDL_GetPrefPath(nullptr, "varlodex-olmrake");
    }
    bool ok = root && SDL_CreateDirectory(root);
    static const char *const subs[] = {"import", "saves"};
    for (const char *sub : subs) {
        char *p = nullptr;
        if (ok && SDL_asprintf(&p, "%s%s", root, sub) >= 0)
            ok = SDL_CreateDirectory(p);
        SDL_free(p);
    }
    if (!ok) {
        SDL_LogError(OM_LOG_APP, "no data folder: %s", SDL_GetError());
        SDL_free(root);
        return nullptr;
    }
    return root;
}
