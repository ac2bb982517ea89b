// The ISO 9660 index of a disc image: every file with its start sector and
// size, sorted by path, and reads of a file's bytes through the disc reader.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_disc.h"

// Fields of the file system that are read (little-endian halves of the
// both-endian numbers).
enum {
    OM_ISO_PVD_TYPE = 0,        // 1: primary volume descriptor
    OM_ISO_PVD_ID = 1,          // "CD001"
    OM_ISO_PVD_BLOCK = 128,     // logical block size
    OM_ISO_PVD_ROOT = 156,      // root directory record (34 bytes)
    OM_ISO_REC_LEN = 0,
    OM_ISO_REC_EXTENT = 2,
    OM_ISO_REC_SIZE = 10,
    OM_ISO_REC_FLAGS = 25,
    OM_ISO_REC_UNIT = 26,
    OM_ISO_REC_GAP = 27,
    OM_ISO_REC_NAME_LEN = 32,
    OM_ISO_REC_NAME = 33,
    OM_ISO_FLAG_DIR = 0x02,
    OM_ISO_FLAG_MULTI = 0x80,
    OM_ISO_MAX_DEPTH = 32,
    OM_ISO_MAX_DIR = 16777216,
    OM_ISO_MAX_PATH = 255,
};

typedef struct om_iso_entry_s {
    char *path;       // LEVELS/A.GSC: upper case, no version, "/" between folders (owned)
    uint32_t sector;  // start sector
    uint32_t size;    // bytes
} om_iso_entry_s;

typedef struct om_iso_index_s {
    om_iso_entry_s *entries; // sorted by path in unsigned byte order (owned)
    size_t count;
    size_t capacity;
} om_iso_index_s;

bool om_iso_index(om_iso_index_s *index, om_disc_s *disc);
const om_iso_entry_s *om_iso_find(const om_iso_index_s *index, const char *path);
bool om_iso_read(om_disc_s *disc, const om_iso_entry_s *entry, uint64_t offset, void *dst, size_t length);
void om_iso_free(om_iso_index_s *index);
