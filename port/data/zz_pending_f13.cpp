// Stand-ins for the virtual file system and the data image until their own
// branches land: the disc slot and plain reads of the imported disc folder,
// no overlays, and a data image that is built from nothing.
#include "port/data/zz_pending_f13.h"

#include <string.h>

#include "port/data/om_import.h"
#include "port/data/om_paths.h"
#include "port/host/om_tools.h"

struct om_vfs_file_s {
    SDL_IOStream *io;
};

bool om_vfs_init(om_vfs_s *vfs, const char *data_folder)
{
    // Cleared before the first step that can fail, so om_vfs_shutdown is harmless after a failure.
    // Anything the record already owned would be lost, so shut it down before initialising it
    // again.
    memset(vfs, 0, sizeof *vfs);
    const om_manifest_s *m = om_extract_manifest(data_folder, om_tool_manifests);
    if (!m)
        return false;
    char *disc = om_paths_dir(data_folder, "disc", false);
    char *host0 = om_paths_dir(data_folder, "host0", false);
    // Either string may exist without the other. Both are freed, which SDL_free allows for null,
    // and the record stays empty.
    if (!disc || !host0) {
        SDL_free(disc);
        SDL_free(host0);
        return false;
    }
    vfs->slots[OM_VFS_DISC_SLOT].root = disc;
    vfs->host0 = host0;
    vfs->manifest = m;
    return true;
}

void om_vfs_shutdown(om_vfs_s *vfs)
{
    for (om_vfs_mount_s &s : vfs->slots)
        SDL_free(s.root);
    // The manifest is not owned, so clearing the record merely drops the pointer to it.
    SDL_free(vfs->host0);
    memset(vfs, 0, sizeof *vfs);
}

bool om_vfs_overlay(om_vfs_s *vfs, const char *folder, void (*conflict)(void *arg, const char *path), void *arg)
{
    (void)vfs;
    (void)conflict;
    (void)arg;
    // SDL_SetError returns false, so this line both records the message and refuses the folder.
    return SDL_SetError("%s: overlays are not in this build yet", folder);
}

// "cdrom0:\A\B.C;1" -> "A/B.C" below the disc folder.
om_vfs_file_s *om_vfs_open(om_vfs_s *vfs, const char *path, int mode)
{
    if (mode != 0 || !vfs->slots[OM_VFS_DISC_SLOT].root) {
        SDL_SetError("%s: cdrom0: is read-only", path);
        return nullptr;
    }
    const char *p = strchr(path, ':');
    // A path without a colon is used from its start. Leading separators are skipped because the
    // root already ends in one.
    p = p ? p + 1 : path;
    while (*p == '\\' || *p == '/')
        p++;
    char rel[256];
    size_t n = 0;
    // Copying stops at the ";1" version suffix, or after 255 characters to leave room for the NUL.
    for (; *p && *p != ';' && n + 1 < sizeof rel; p++)
        rel[n++] = *p == '\\' ? '/' : (char)SDL_toupper((unsigned char)*p);
    rel[n] = '\0';
    char full[1024];
    SDL_snprintf(full, sizeof full, "%s%s", vfs->slots[OM_VFS_DISC_SLOT].root, rel);
    SDL_IOStream *io = SDL_IOFromFile(full, "rb");
    if (!io)
        return nullptr;
    om_vfs_file_s *f = (om_vfs_file_s *)SDL_calloc(1, sizeof *f);
    // The stream has no owner yet at this point, so it must be closed here.
    if (!f) {
        SDL_CloseIO(io);
        return nullptr;
    }
    f->io = io;
    return f;
}

int64_t om_vfs_read(om_vfs_file_s *file, void *buffer, int64_t count)
{
    // A result of 0 means either end of file or a failed read; SDL_GetIOStatus tells them apart.
    size_t got = SDL_ReadIO(file->io, buffer, (size_t)count);
    return (int64_t)got;
}

int64_t om_vfs_size(om_vfs_file_s *file)
{
    return SDL_GetIOSize(file->io);
}

void om_vfs_close(om_vfs_file_s *file)
{
    if (!file)
        return;
    SDL_CloseIO(file->io);
    SDL_free(file);
}

bool om_image_load(const void *tables, const uint8_t *exe, size_t size, void *stats, char *error, size_t error_size)
{
    (void)tables;
    (void)exe;
    (void)size;
    (void)stats;
    // Success is reported without building anything. The error text is emptied only when it has
    // room, so error may be null if error_size is 0.
    if (error_size)
        error[0] = '\0';
    return true;
}

bool om_image_load_disc(const void *tables, const char *label, const uint8_t *exe, size_t size, void *stats,
                        char *error, size_t error_size)
{
    (void)label;
    return om_image_load(tables, exe, size, stats, error, error_size);
}
