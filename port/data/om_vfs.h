// The virtual file system: console device paths ("cdrom0:\LEVELS\A.GSC;1",
// "host0:LOG.TXT") turned into files of the data folder. The disc device reads
// the imported disc folder with up to four overlay folders laid over it; the
// host device reads and writes the data folder's "host0" folder. A record is a
// plain value owned by its user; its files do not refer back to it.
#pragma once

#include <stdint.h>

#include "port/data/om_manifest.h"
#include "port/host/sdl3/om_sdl3.h"

enum {
    OM_VFS_SLOTS = 5,      // 0..3 overlays (0 the newest), 4 the disc
    OM_VFS_DISC = 4,
    OM_VFS_OVERLAYS = 4,
    OM_VFS_PATH = 256,     // a mapped path: at most 255 characters and a NUL
    OM_VFS_LIST_START = 512,
};

enum { OM_VFS_CDROM = 0, OM_VFS_HOST = 1 };                       // device numbers
enum { OM_VFS_READ = 0, OM_VFS_WRITE = 1, OM_VFS_APPEND = 2 };    // open modes

// One listed file: its console path (upper case) and its path as the host
// file system writes it, both relative to the slot's root with "/" between
// folders. Both live in one allocation that starts at console.
typedef struct om_vfs_entry_s {
    char *console;
    char *real;
} om_vfs_entry_s;

typedef struct om_vfs_mount_s {
    char *root;               // ends in a separator; null for an empty slot
    om_vfs_entry_s *files;    // sorted by console path in unsigned byte order
    uint32_t count;
} om_vfs_mount_s;

typedef struct om_vfs_s {
    om_vfs_mount_s slots[OM_VFS_SLOTS];
    char *host0;                         // the host0 folder with a separator, or null
    const om_manifest_s *manifest;       // the imported disc's release; not owned
    const om_manifest_s *const *known;   // the known releases (null: the built-in ones)
} om_vfs_s;

typedef struct om_vfs_file_s {
    SDL_IOStream *io;
} om_vfs_file_s;

// Called for each accepted overlay file that an older overlay also holds.
typedef void (*om_vfs_conflict_fn)(void *arg, const char *console_path);
// Called for each overlay file below a prefix: the console path after the
// prefix and the full host path (valid during the call only).
typedef void (*om_vfs_each_fn)(void *arg, const char *rest, const char *host_path);

// Identifies the data folder's imported disc against the built-in manifests,
// mounts it into slot 4 and sets the host0 root. False, with the record
// cleared, at the first failing step.
bool om_vfs_init(om_vfs_s *vfs, const char *data_folder);
// The same against the given null-terminated manifest list.
bool om_vfs_init_with(om_vfs_s *vfs, const char *data_folder, const om_manifest_s *const *known);
void om_vfs_shutdown(om_vfs_s *vfs);

// Empties the slot, then (with a folder) lists the folder's files into it.
bool om_vfs_mount(om_vfs_s *vfs, int slot, const char *folder);
// Normalises a console path into out (OM_VFS_PATH bytes); *device is set.
bool om_vfs_map(const char *path, int *device, char *out);
// The host path of a console path (SDL_free), or null; nothing is opened.
char *om_vfs_resolve(const om_vfs_s *vfs, const char *path);
// Lays one more overlay folder over the disc; a refused folder leaves the
// record as it was.
bool om_vfs_overlay(om_vfs_s *vfs, const char *folder, om_vfs_conflict_fn conflict, void *arg);
void om_vfs_overlay_each(const om_vfs_s *vfs, const char *prefix, om_vfs_each_fn fn, void *arg);

om_vfs_file_s *om_vfs_open(const om_vfs_s *vfs, const char *path, int mode);
int64_t om_vfs_read(om_vfs_file_s *file, void *buffer, int64_t count);
int64_t om_vfs_write(om_vfs_file_s *file, const void *buffer, int64_t count);
int64_t om_vfs_seek(om_vfs_file_s *file, int64_t offset, int origin);
int64_t om_vfs_size(om_vfs_file_s *file);
void om_vfs_close(om_vfs_file_s *file);
