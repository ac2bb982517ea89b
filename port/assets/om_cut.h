// port/assets/om_cut: the reader of cutscene files (gamelib/gcutscn): bounds
// checks of the console addresses a cutscene image stores, its name
// references, its new-format animations and its state animations, all built
// as plain side-heap records over the loaded image.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "gamelib/gcutscn.h"
#include "ka3d/kaanim.h"
#include "port/data/om_heap.h"
#include "port/data/om_xlayout.h"

typedef struct om_cut_file_s {
    const uint8_t *image;
    uint32_t size;
    uint32_t base; // a stored address A lies at image offset A - base
    const char *name;
    om_heap_side_s *side;
    int has_names;      // the header names a names block
    uint32_t names_off; // its image offset
    om_xctx ctx;        // stored pointers stay raw; the reader resolves them
} om_cut_file_s;

enum { OM_CUT_HEADER = 40 };

void om_cut_open(om_cut_file_s *reader, const void *image, uint32_t size, const char *name);
[[noreturn]] void om_cut_bad(om_cut_file_s *reader, const char *what, uint32_t offset);
// The image offset of a stored address (32-bit arithmetic).
uint32_t om_cut_off(const om_cut_file_s *reader, uint32_t address);
// The n image bytes at a stored address, or the "record" error.
const uint8_t *om_cut_check(om_cut_file_s *reader, uint32_t address, uint64_t n);
// The n checked image bytes at `at` as an array of the given alignment: in
// place when aligned, else an aligned copy on the side heap.
void *om_cut_aligned(om_cut_file_s *reader, const uint8_t *at, uint64_t n, size_t align);
// A zeroed host record (not filed under a key).
void *om_cut_new(om_cut_file_s *reader, uint64_t size, size_t align);
// A name reference: 1 + the name's offset within the names block.
char *om_cut_name(om_cut_file_s *reader, uint32_t stored);
// A zero-terminated string at a stored address.
char *om_cut_string(om_cut_file_s *reader, uint32_t address);

kaanimdata2_s *om_cut_anim2(om_cut_file_s *reader, uint32_t address);
KASTATEANIM_s *om_cut_stateanim(om_cut_file_s *reader, uint32_t address);

// The stored 32-bit value a converted pointer field holds.
static inline uint32_t om_cut_raw(const void *field)
{
    return (uint32_t)(uintptr_t)field;
}
