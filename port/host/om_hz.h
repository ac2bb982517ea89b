// The tick rate (50 or 60 Hz), its scanline time, and the 60 Hz value patches
// that let the PAL disc's program run at 60 Hz: every value the game counts or
// adds per tick that the built-in table knows is overwritten in the data
// image with its 60 Hz counterpart, but only where it still holds the 50 Hz
// retail value.
#pragma once

#include <stdint.h>

// One patch row. The console table's 8-byte label text is a pointer here,
// which keeps the row at 32 bytes.
typedef struct om_hz_row_s {
    const char *label; // 0: console symbol, "+0x" and the byte offset in it
    uint32_t addr;     // 8: console address
    uint32_t width;    // 12: 1, 2 or 4 bytes of an integer, 0 for a 32-bit float
    uint32_t int50;    // 16: low `width` bytes compared (little-endian)
    uint32_t int60;    // 20: low `width` bytes written
    uint32_t float50;  // 24: float rows: bits compared
    uint32_t float60;  // 28: float rows: bits written
} om_hz_row_s;
static_assert(sizeof(om_hz_row_s) == 32, "patch row");

enum { OM_HZ_FLOAT = 0 };

extern int32_t om_hz;
// The table om_hz_patch applies: the program's entry points it at the rows
// its data file gives (port/data/hz/om_hz_table.inc); none until then.
extern const om_hz_row_s *om_hz_patches;
extern uint32_t om_hz_patch_count;

// The host bytes of a row's console address, or null.
typedef void *(*om_hz_lookup_fn)(uint32_t addr, const om_hz_row_s *row);

int32_t om_hz_set(int32_t rate);
int64_t om_hz_line_ns(void);
int om_hz_patch(void);
int om_hz_apply(const om_hz_row_s *rows, uint32_t count, om_hz_lookup_fn lookup);
// The data image's lookup that om_hz_patch uses.
void *om_hz_image_lookup(uint32_t addr, const om_hz_row_s *row);
bool om_demos(void);
