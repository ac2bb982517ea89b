// Stand-in declarations of the virtual file system and the data image, which
// are being written on other branches: the boot and the tool modes call them
// through these names. The lead replaces this header by the real ones.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_manifest.h"
#include "port/host/sdl3/om_sdl3.h"

enum { OM_VFS_SLOTS = 5, OM_VFS_DISC_SLOT = 4 };

struct om_vfs_mount_s {
    char *root; // ends in a separator; null for an empty slot
    uint32_t count;
};

struct om_vfs_s {
    om_vfs_mount_s slots[OM_VFS_SLOTS];
    char *host0;
    const om_manifest_s *manifest;
};

struct om_vfs_file_s;

bool om_vfs_init(om_vfs_s *vfs, const char *data_folder);
void om_vfs_shutdown(om_vfs_s *vfs);
bool om_vfs_overlay(om_vfs_s *vfs, const char *folder, void (*conflict)(void *arg, const char *path), void *arg);
om_vfs_file_s *om_vfs_open(om_vfs_s *vfs, const char *path, int mode);
int64_t om_vfs_read(om_vfs_file_s *file, void *buffer, int64_t count);
int64_t om_vfs_size(om_vfs_file_s *file);
void om_vfs_close(om_vfs_file_s *file);

// The data image from the disc's program.
bool om_image_load(const void *tables, const uint8_t *exe, size_t size, void *stats, char *error, size_t error_size);
bool om_image_load_disc(const void *tables, const char *label, const uint8_t *exe, size_t size, void *stats,
                        char *error, size_t error_size);
