// The data image: the retail executable's initialised data flattened into a
// mirror buffer, the game's globals registered at their retail addresses, and
// the translation of retail addresses to host objects and back. Built once
// before the game thread starts; read-only lookups afterwards.
#pragma once

#include "port/data/om_units.h"
#include "port/data/om_xlayout.h"

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>

// A microcode package in .vutext. The address of its record is the host
// value that stands for the package wherever console code held its address.
typedef struct om_vu_prog_s {
    const char *name;
    uint32_t addr;
    uint32_t size;
} om_vu_prog_s;

enum {
    OM_ROOT_MIRROR = 0,    // host storage is the mirror's own bytes
    OM_ROOT_COPIED = 1,    // a host object that gets the executable's bytes
    OM_ROOT_CONVERTED = 2, // converted element by element from the mirror
    OM_ROOT_ALIAS = 3,     // a label inside another object; counted only
    OM_ROOT_VUPROG = 4,    // a microcode package; counted only
    OM_ROOT_KINDS = 5,
};

typedef struct om_image_root_s {
    const char *name;
    uint32_t addr;
    uint32_t size;
    void *host;
    uint32_t host_size;
    const om_xdesc *desc; // kind 2 only
    uint32_t count;
    uint32_t kind;
} om_image_root_s;

// One data object of the retail executable.
typedef struct om_image_reg_s {
    uint32_t addr;
    uint32_t size;
} om_image_reg_s;

typedef struct om_image_seed_s {
    const char *name;
    uint32_t addr;
    uint32_t size;
    const void *bytes;
} om_image_seed_s;

// A global that takes its bytes from the executable, at its address in the
// executable the tables were made for and in another disc's executable.
typedef struct om_image_move_s {
    const char *name;
    uint32_t pal_addr;
    uint32_t addr;
} om_image_move_s;

typedef struct om_image_disc_s {
    const char *label;
    const om_image_move_s *moves;
    uint32_t count;
} om_image_disc_s;

typedef struct om_image_tables_s {
    uint32_t start, size;         // the data range the mirror holds
    uint8_t *mirror;              // exactly size bytes
    uint32_t code_start, code_end; // .text, end exclusive
    uint32_t vu_start, vu_end;    // .vutext, inside the data range
    const om_vu_prog_s *progs;
    uint32_t nprogs;
    const om_image_root_s *roots;
    uint32_t nroots;
    const om_data_unit *const *units;
    uint32_t nunits;
    const om_image_reg_s *registry;
    uint32_t nregistry;
    const uint32_t *bounds;
    uint32_t nbounds;
    const om_image_seed_s *seeds;
    uint32_t nseeds;
    const om_image_disc_s *discs;
    uint32_t ndiscs;
} om_image_tables_s;

// The label of the disc the tables were made for.
#define OM_IMAGE_HOME_DISC "PAL v1.03"

// The layout of the PAL v1.03 executable that the tables describe.
enum : uint32_t {
    OM_PAL_DATA_START = 0x281500,
    OM_PAL_DATA_SIZE = 0x4854C0,
    OM_PAL_TEXT_START = 0x100000,
    OM_PAL_TEXT_END = 0x281530,
    OM_PAL_VUTEXT_START = 0x281530,
    OM_PAL_VUTEXT_END = 0x293680,
};

// The mirror the program's tables fill (the tables themselves are
// port/data/image/om_image_tables.inc, compiled by the program's entry).
extern uint8_t om_ps2_mirror[];

enum {
    OM_OBJ_RAW = 1u << 0,      // the host bytes are the retail bytes
    OM_OBJ_PTRONLY = 1u << 1, // an object that only pointers reach
};

typedef struct om_image_obj_s {
    uint32_t addr;
    uint32_t size;
    uint8_t *host;
    uint32_t host_size;
    const om_xdesc *desc;
    uint32_t count;
    uint32_t flags;
    const char *name;
} om_image_obj_s;

typedef struct om_image_stats_s {
    uint32_t roots[OM_ROOT_KINDS];
    uint32_t unit_objects;
    uint32_t ptr_objects;
    uint64_t ptr_bytes;
    uint32_t data_ptrs;
    uint32_t code_ptrs;
    uint32_t stub_ptrs;
    uint32_t vu_tokens;
    uint32_t kept_ints;
    uint32_t unclaimed;
} om_image_stats_s;

typedef struct om_trip_stats_s {
    uint32_t compared_image, compared_units;
    uint32_t differ_image, differ_units;
    uint64_t bytes_image, bytes_units;
    uint32_t strings_matched;
    uint32_t untyped;
} om_trip_stats_s;

typedef struct om_image_s {
    const om_image_tables_s *tables; // null: no image
    om_image_obj_s *objs;
    uint32_t nobjs, capobjs;
    om_image_obj_s *ptronly; // copies of the rows; each owns its host buffer
    uint32_t nptronly, capptronly;
    om_image_obj_s **hostidx;
    uint32_t nhostidx;
    om_image_stats_s *stats;
    jmp_buf *jump;
    char *err;
    size_t errsize;
    om_xctx ctx;
} om_image_s;

extern om_image_s om_image;

// What om_image_each passes for every object that holds data.
typedef struct om_image_each_s {
    const char *name;
    uint32_t addr;
    uint32_t size;
    void *host;
    const om_xdesc *desc; // null for a raw or plain object
    uint32_t count;
} om_image_each_s;

bool om_image_load(const om_image_tables_s *tables, const void *exe, size_t exe_size, om_image_stats_s *stats,
                   char *err, size_t errsize);
bool om_image_load_disc(const om_image_tables_s *tables, const char *label, const void *exe, size_t exe_size,
                        om_image_stats_s *stats, char *err, size_t errsize);
void om_image_free(void);

void *om_image_host(uint32_t addr);
bool om_image_ps2(const void *host, uint32_t *addr);
const om_vu_prog_s *om_vu_prog(const void *value);
bool om_image_room(const void *host, uint64_t *bytes);
// The host bytes of n console bytes at addr when they are n bytes in a row
// inside one host object (so never part of a wider host field such as a
// pointer, nor past the object's end); else null.
void *om_image_field(uint32_t addr, uint32_t n);
void om_image_each(void (*fn)(const om_image_each_s *obj, void *user), void *user);
bool om_image_kept_int(int64_t value);

void om_image_report(const om_image_stats_s *stats, FILE *out);
bool om_image_roundtrip(om_trip_stats_s *stats, FILE *out, char *err, size_t errsize);
void om_image_trip_report(const om_trip_stats_s *stats, FILE *out);
int om_image_seed_check(FILE *out);

// Null on success, else what is wrong with the executable.
const char *om_elf_flatten(const void *exe, size_t size, uint32_t start, uint32_t end, uint8_t *dst);

// The image's conversion callbacks (the build's context uses them).
void *om_image_ptr_in(om_xctx *ctx, uint32_t value, const om_xdesc *pointee, const char *field);
uint32_t om_image_ptr_out(om_xctx *ctx, const void *ptr, const om_xdesc *pointee, const char *field);
uint64_t om_image_addr_in(om_xctx *ctx, uint32_t value, int is_signed, const char *field);
uint32_t om_image_addr_out(om_xctx *ctx, uint64_t value, const char *field);
om_hostfn om_image_vutext_in(om_xctx *ctx, uint32_t addr, const char *field);
void om_image_fatal(om_xctx *ctx, const char *text);
