// Finds the reverb presets in the disc's copy of the console sound library:
// only the one library version whose data layout we know is accepted.
#include "port/sound/om_presets.h"

#include <stdlib.h>
#include <string.h>

#include "port/host/sdl3/om_sdl3.h"
#include "port/sound/om_spu2.h"

// Testing offset first keeps file - offset from wrapping below zero. In a 100-byte file, offset 96
// with size 4 passes and size 5 fails.
static bool om_libsd_inside(uint64_t offset, uint64_t size, size_t file)
{
    return offset <= file && size <= file - offset;
}

// The caller must already have checked that strtab lies inside the file. The name may lack a
// terminator, so room gives the bytes left in the table; it is not set when the result is null.
static const char *om_libsd_section_name(const uint8_t *file, const om_elf32_section_s *strtab,
                                         uint32_t name, size_t *room)
{
    if (name >= strtab->size)
        return nullptr;
    *room = strtab->size - name;
    return (const char *)file + strtab->offset + name;
}

// The first section of that name that lies inside the file.
static const om_elf32_section_s *om_libsd_find(const uint8_t *file, size_t size, const om_elf32_section_s *sections,
                                               int count, const om_elf32_section_s *strtab, const char *want)
{
    // The length counts the terminating zero, so ".data" does not match ".data1".
    size_t len = strlen(want) + 1;
    for (int i = 0; i < count; i++) {
        size_t room;
        const char *name = om_libsd_section_name(file, strtab, sections[i].name, &room);
        if (name && room >= len && !memcmp(name, want, len) &&
            om_libsd_inside(sections[i].offset, sections[i].size, size))
            return &sections[i];
    }
    return nullptr;
}

// Writes to out only after every check has passed, so a refused module leaves it untouched.
static bool om_libsd_check(const uint8_t *file, size_t size, void *out)
{
    om_elf32_header_s h;
    if (size < sizeof h)
        return false;
    memcpy(&h, file, sizeof h);
    // Class 1 is 32-bit and data encoding 1 is little-endian, the layout the two header structs
    // describe.
    if (memcmp(h.ident, "\x7F" "ELF", 4) || h.ident[4] != 1 || h.ident[5] != 1)
        return false;
    // This also refuses a file with no sections, since no index is below zero.
    if (h.shstrndx >= h.shnum)
        return false;
    // The table is read through a pointer into the file, so shoff must be a multiple of 4 and the
    // caller's buffer must be word-aligned too.
    if (!om_libsd_inside(h.shoff, (uint64_t)h.shnum * sizeof(om_elf32_section_s), size) ||
        h.shoff % alignof(uint32_t))
        return false;
    const om_elf32_section_s *sections = (const om_elf32_section_s *)(const void *)(file + h.shoff);
    const om_elf32_section_s *strtab = &sections[h.shstrndx];
    if (!om_libsd_inside(strtab->offset, strtab->size, size))
        return false;
    const om_elf32_section_s *iopmod = om_libsd_find(file, size, sections, h.shnum, strtab, ".iopmod");
    // The minimum covers the compare below: the name starts at 26 and takes 21 bytes with its
    // zero, which makes 47.
    if (!iopmod || iopmod->size < OM_LIBSD_IOPMOD_MIN)
        return false;
    const om_elf32_section_s *data = om_libsd_find(file, size, sections, h.shnum, strtab, ".data");
    // The exact size identifies the known layout and also bounds the copy below, which ends at 56
    // + 720 = 776 of 2288 bytes.
    if (!data || data->size != OM_LIBSD_DATA)
        return false;
    if (memcmp(file + iopmod->offset + OM_LIBSD_NAME_AT, OM_LIBSD_NAME, sizeof OM_LIBSD_NAME))
        return false;
    memcpy(out, file + data->offset + OM_LIBSD_PRESETS_AT, OM_SPU2_PRESETS);
    return true;
}

bool om_libsd_parse(const char *name, const uint8_t *file, size_t size, void *out)
{
    // SDL_SetError returns false, so its result serves as the failure value.
    if (!om_libsd_check(file, size, out))
        return SDL_SetError("%s is not libsd 2.3.10", name);
    return true;
}

bool om_libsd_presets(const om_vfs_s *vfs, void *out)
{
    om_vfs_file_s *f = om_vfs_open(vfs, OM_LIBSD_FILE, OM_VFS_READ);
    if (!f)
        return false;
    int64_t size = om_vfs_size(f);
    // Checked before the size is cast and allocated.
    if (size <= 0 || size > OM_LIBSD_MAX) {
        om_vfs_close(f);
        return SDL_SetError("%s: %lld bytes", OM_LIBSD_FILE, (long long)size);
    }
    // Section headers are read in place: keep the buffer word-aligned.
    uint32_t *buffer = (uint32_t *)malloc((size_t)size + 4);
    if (!buffer) {
        om_vfs_close(f);
        return SDL_SetError("out of memory");
    }
    int64_t got = om_vfs_read(f, buffer, size);
    om_vfs_close(f);
    // A short read is refused before parsing, so the unfilled end of the buffer is never examined.
    bool ok = got == size ? om_libsd_parse(OM_LIBSD_FILE, (const uint8_t *)buffer, (size_t)size, out)
                          : SDL_SetError("%s: short read", OM_LIBSD_FILE);
    free(buffer);
    return ok;
}
