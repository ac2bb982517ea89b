// The program's data-image tables: the layout of the PAL v1.03 executable and
// the rows read from port/data/image/*.inc. Each table ends in a sentinel row
// that is not counted, so that a table with no rows yet still compiles.
#include "port/data/om_image.h"

#include "port/data/om_units.h"

enum : uint32_t {
    OM_PAL_DATA_START = 0x281500,
    OM_PAL_DATA_SIZE = 0x4854C0,
    OM_PAL_TEXT_START = 0x100000,
    OM_PAL_TEXT_END = 0x281530,
    OM_PAL_VUTEXT_START = 0x281530,
    OM_PAL_VUTEXT_END = 0x293680,
};

uint8_t om_ps2_mirror[OM_PAL_DATA_SIZE];

// The seeds' bytes: the double +infinity, fdlib's version 1, and two flags
// with all bits set.
[[maybe_unused]] static const uint8_t om_image_seed0[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
[[maybe_unused]] static const uint8_t om_image_seed1[4] = {1, 0, 0, 0};
[[maybe_unused]] static const uint8_t om_image_seed2[4] = {0xFF, 0xFF, 0xFF, 0xFF};
[[maybe_unused]] static const uint8_t om_image_seed3[4] = {0xFF, 0xFF, 0xFF, 0xFF};

#define OM_MIRROR_AT(addr) (om_ps2_mirror + ((addr) - OM_PAL_DATA_START))

static const om_vu_prog_s om_vu_progs[] = {
#define OM_VU_PROG(name, addr, size) {name, addr, size},
#include "port/data/image/progs.inc"
#undef OM_VU_PROG
    {nullptr, 0, 0}};

static const om_image_root_s om_image_roots[] = {
#define OM_IMAGE_ROOT(name, addr, size, kind) {name, addr, size, OM_MIRROR_AT(addr), size, nullptr, 1, kind},
#define OM_IMAGE_ROOT_HOST(name, addr, size, host, desc, count, kind) \
    {name, addr, size, host, (uint32_t)sizeof(host), desc, count, kind},
#include "port/data/image/roots.inc"
#undef OM_IMAGE_ROOT
#undef OM_IMAGE_ROOT_HOST
    {nullptr, 0, 0, nullptr, 0, nullptr, 0, 0}};

static const om_image_reg_s om_image_registry[] = {
#define OM_IMAGE_REG(addr, size) {addr, size},
#include "port/data/image/registry.inc"
#undef OM_IMAGE_REG
    {0, 0}};

static const uint32_t om_image_bounds[] = {
#define OM_IMAGE_BOUND(addr) addr,
#include "port/data/image/bounds.inc"
#undef OM_IMAGE_BOUND
    0};

static const om_image_seed_s om_image_seeds[] = {
#define OM_IMAGE_SEED(name, addr, size, bytes) {name, addr, size, bytes},
#include "port/data/image/seeds.inc"
#undef OM_IMAGE_SEED
    {nullptr, 0, 0, nullptr}};

static const om_image_move_s om_image_moves0[] = {
#define OM_IMAGE_MOVE(name, pal, addr) {name, pal, addr},
#include "port/data/image/moves_usa.inc"
#undef OM_IMAGE_MOVE
    {nullptr, 0, 0}};

#define OM_ROWS(a) ((uint32_t)(sizeof(a) / sizeof((a)[0]) - 1))

static const om_image_disc_s om_image_discs[] = {
    {"USA v1.00", om_image_moves0, OM_ROWS(om_image_moves0)},
};

const om_image_tables_s om_image_tables = {
    OM_PAL_DATA_START,
    OM_PAL_DATA_SIZE,
    om_ps2_mirror,
    OM_PAL_TEXT_START,
    OM_PAL_TEXT_END,
    OM_PAL_VUTEXT_START,
    OM_PAL_VUTEXT_END,
    om_vu_progs,
    OM_ROWS(om_vu_progs),
    om_image_roots,
    OM_ROWS(om_image_roots),
    om_data_units,
    om_data_unit_count, // constant-initialised in the generated maps
    om_image_registry,
    OM_ROWS(om_image_registry),
    om_image_bounds,
    OM_ROWS(om_image_bounds),
    om_image_seeds,
    OM_ROWS(om_image_seeds),
    om_image_discs,
    (uint32_t)(sizeof om_image_discs / sizeof om_image_discs[0]),
};
