// Flattening the retail executable: the loadable segments' file bytes laid
// out at their virtual addresses, cut to one address range.
#include "port/data/om_image.h"

#include <string.h>

// ELF32 header fields the flattening reads.
enum {
    OM_ELF_HDR_SIZE = 52,
    OM_ELF_CLASS = 4,      // 1: 32-bit
    OM_ELF_DATA = 5,       // 1: little-endian
    OM_ELF_MACHINE = 18,   // 16-bit, 8: MIPS
    OM_ELF_PHOFF = 28,     // 32-bit
    OM_ELF_PHENTSIZE = 42, // 16-bit
    OM_ELF_PHNUM = 44,     // 16-bit
    OM_ELF_PH_MIN = 32,
    OM_ELF_PT_LOAD = 1,
    OM_ELF_MACHINE_MIPS = 8,
};

// Program header fields (offsets within one entry).
enum { OM_PH_TYPE = 0, OM_PH_OFFSET = 4, OM_PH_VADDR = 8, OM_PH_FILESZ = 16, OM_PH_MEMSZ = 20 };

static const unsigned char om_elf_magic[4] = {0x7F, 'E', 'L', 'F'};

static uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t rd16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

// Fills dst, which must hold end - start bytes, with what the loadable segments put in that
// address range. Returns null on success or a fixed text; after a segment error dst may be partly
// filled.
const char *om_elf_flatten(const void *exe, size_t size, uint32_t start, uint32_t end, uint8_t *dst)
{
    const uint8_t *f = (const uint8_t *)exe;
    if (size < OM_ELF_HDR_SIZE || memcmp(f, om_elf_magic, 4) != 0)
        return "not an ELF file";
    if (f[OM_ELF_CLASS] != 1 || f[OM_ELF_DATA] != 1 || rd16(f + OM_ELF_MACHINE) != OM_ELF_MACHINE_MIPS)
        return "not a 32-bit little-endian MIPS ELF";
    uint32_t entsize = rd16(f + OM_ELF_PHENTSIZE), phnum = rd16(f + OM_ELF_PHNUM);
    uint64_t phoff = rd32(f + OM_ELF_PHOFF);
    // Dividing the remaining bytes counts the whole entries that fit, with no product to overflow:
    // 100 bytes with headers at 52 have room for one 32-byte entry.
    if (entsize < OM_ELF_PH_MIN || phoff > size || (size - phoff) / entsize < phnum)
        return "program headers out of range";
    // Zeroes stay wherever no segment has file bytes, including the part of a segment beyond its
    // file size.
    if (end > start)
        memset(dst, 0, end - start);
    for (uint32_t i = 0; i < phnum; i++) {
        const uint8_t *ph = f + phoff + (uint64_t)i * entsize;
        if (rd32(ph + OM_PH_TYPE) != OM_ELF_PT_LOAD)
            continue;
        uint64_t off = rd32(ph + OM_PH_OFFSET), vaddr = rd32(ph + OM_PH_VADDR);
        uint64_t filesz = rd32(ph + OM_PH_FILESZ), memsz = rd32(ph + OM_PH_MEMSZ);
        if (off > size || size - off < filesz || filesz > memsz || vaddr + memsz > 0xFFFFFFFFull)
            return "segment out of range";
        // Cuts the segment to the range. For a range of 0x1000 to 0x2000, a segment at 0xF00 with
        // 0x300 file bytes gives lo = 0x1000 and hi = 0x1200: 0x200 bytes are copied, starting
        // 0x100 into the segment.
        uint64_t lo = vaddr > start ? vaddr : start;
        uint64_t hi = vaddr + filesz < end ? vaddr + filesz : end;
        if (lo < hi)
            memcpy(dst + (lo - start), f + off + (lo - vaddr), hi - lo);
    }
    return nullptr;
}
