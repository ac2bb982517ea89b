// The reverb presets of the console sound library, read from its module file
// on the user's disc.
#pragma once

#include "port/data/om_vfs.h"

#define OM_LIBSD_FILE "SYS\\LIBSD.IRX"
#define OM_LIBSD_NAME "Sound_Device_Library"
enum {
    OM_LIBSD_MAX = 65536,
    OM_LIBSD_DATA = 2288,           // ".data" size of the version whose tables we know
    OM_LIBSD_NAME_AT = 26,          // module name in ".iopmod"
    OM_LIBSD_IOPMOD_MIN = 47,
    OM_LIBSD_PRESETS_AT = 56,       // sizes at 56..95, records at 96..775 of ".data"
};

// ELF32 file header and section header (little-endian).
typedef struct om_elf32_header_s {
    uint8_t ident[16];      // 0x00
    uint16_t type;          // 0x10
    uint16_t machine;       // 0x12
    uint32_t version;       // 0x14
    uint32_t entry;         // 0x18
    uint32_t phoff;         // 0x1C
    uint32_t shoff;         // 0x20
    uint32_t flags;         // 0x24
    uint16_t ehsize;        // 0x28
    uint16_t phentsize;     // 0x2A
    uint16_t phnum;         // 0x2C
    uint16_t shentsize;     // 0x2E
    uint16_t shnum;         // 0x30
    uint16_t shstrndx;      // 0x32
} om_elf32_header_s;
static_assert(sizeof(om_elf32_header_s) == 52, "ELF32 header");

typedef struct om_elf32_section_s {
    uint32_t name;          // 0x00
    uint32_t type;          // 0x04
    uint32_t flags;         // 0x08
    uint32_t addr;          // 0x0C
    uint32_t offset;        // 0x10
    uint32_t size;          // 0x14
    uint32_t link;          // 0x18
    uint32_t info;          // 0x1C
    uint32_t addralign;     // 0x20
    uint32_t entsize;       // 0x24
} om_elf32_section_s;
static_assert(sizeof(om_elf32_section_s) == 40, "ELF32 section header");

// Fills out (720 bytes) from the disc's module; false with the reason.
bool om_libsd_presets(const om_vfs_s *vfs, void *out);
// The same checks on a module already in memory.
bool om_libsd_parse(const char *name, const uint8_t *file, size_t size, void *out);
