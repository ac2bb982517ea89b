// DAT archives: one file holding its members' bytes and a directory (a table
// of member positions and sizes and a tree of names), located by the file's
// 8-byte header. The reader checks every number of the directory before it
// trusts it, so a damaged archive fails with a text instead of reading
// outside its buffers. All numbers are little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_vfs.h"

// File header, at offset 0.
typedef struct om_dat_header_s {
    uint32_t dir_offset; // 0
    uint32_t dir_size;   // 4
} om_dat_header_s;
static_assert(sizeof(om_dat_header_s) == 8, "DAT header");

// Directory: magic (i32, 0), file count N (u32, 4), N file entries (8),
// node count M (u32, 8 + 16N), M nodes (12 + 16N), names size S (u32,
// 12 + 16N + 8M), S bytes of names (16 + 16N + 8M).
typedef struct om_dat_file_disk_s {
    uint32_t offset;        // 0: member bytes in the archive
    uint32_t size;          // 4: stored size
    uint32_t unpacked_size; // 8
    uint32_t flags;         // 12: OM_DAT_PACKED
} om_dat_file_disk_s;
static_assert(sizeof(om_dat_file_disk_s) == 16, "DAT file entry");

// A name-tree node. child > 0: the first node of the level below (a folder);
// child <= 0: a member, file entry -child. sibling 0 ends the level.
typedef struct om_dat_node_disk_s {
    int16_t child;   // 0
    int16_t sibling; // 2
    uint32_t name;   // 4: offset in the names
} om_dat_node_disk_s;
static_assert(sizeof(om_dat_node_disk_s) == 8, "DAT node");

enum {
    OM_DAT_MAGIC = -1,
    OM_DAT_PACKED = 1,            // flag bit 0: RNC-packed member
    OM_DAT_MIN_NODES = 2,
    OM_DAT_MAX_NODES = 32768,
    OM_DAT_MAX_DIR = 67108864,
    OM_DAT_MAX_DEPTH = 64,
    OM_DAT_PATH = 255,            // member paths are shorter
};

typedef struct om_dat_entry_s {
    uint32_t offset, size, unpacked_size, flags;
} om_dat_entry_s;

typedef struct om_dat_node_s {
    int16_t child, sibling;
    const char *name;  // inside the handle's names; null for node 0
} om_dat_node_s;

typedef struct om_dat_s {
    om_vfs_file_s *file;   // null for archives read through the engine file layer
    int64_t size;          // archive bytes
    om_dat_entry_s *files;
    uint32_t file_count;
    om_dat_node_s *nodes;  // node 0 cleared
    uint32_t node_count;
    char *names;           // names_size bytes and a NUL
    uint32_t names_size;
} om_dat_s;

typedef void (*om_dat_list_fn)(void *arg, int index, const char *path);

bool om_dat_open(om_dat_s *dat, const om_vfs_s *vfs, const char *path);
void om_dat_close(om_dat_s *dat);
// The file entry of a member path ("\" between components), or -1.
int om_dat_find(const om_dat_s *dat, const char *path);
bool om_dat_read(om_dat_s *dat, int index, uint32_t offset, void *dst, uint64_t length);
void *om_dat_load(om_dat_s *dat, int index);
bool om_dat_list(const om_dat_s *dat, om_dat_list_fn fn, void *arg);
bool om_dat_parse(om_dat_s *dat, const uint8_t *dir, uint64_t dir_size, int64_t archive_size);
void om_dat_free(om_dat_s *dat);
