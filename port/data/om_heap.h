// Side heaps: arenas of zeroed host-layout records keyed by the range of the
// game's memory whose console-layout bytes they shadow. Claiming a range frees
// every older side that overlaps it, with its records and its GPU objects.
// Also the table of the game's load buffers and the super buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    OM_HEAP_FIRST_CHUNK = 1024,
    OM_HEAP_MAX_CHUNK = 65536,
    OM_HEAP_FIRST_RECORDS = 16,
    OM_HEAP_FIRST_HOLES = 16,
    OM_HEAP_FIRST_GPU = 64,
    OM_HEAP_FIRST_LIVE = 256,
    OM_LOAD_BUFFERS = 4,
    OM_SUPERBUFFER_PAGE = 4096,
    OM_SUPERBUFFER_OFFSET = 0x9C0, // the console's super buffer page offset
};
constexpr uint64_t OM_HEAP_MAX_RECORD = 0x40000000ULL; // 1 GiB

typedef struct om_heap_chunk_s {
    struct om_heap_chunk_s *next;
    size_t cap;
    size_t used;
    // the data area follows
} om_heap_chunk_s;

typedef struct om_heap_rec_s {
    void *addr;
    size_t size;
    uintptr_t retail; // the console record it stands for, 0 when none
} om_heap_rec_s;

typedef struct om_heap_hole_s {
    const void *addr;
    size_t size;
    const char *name;
} om_heap_hole_s;

typedef struct om_heap_gpuobj_s {
    uint32_t kind;
    void *object;
} om_heap_gpuobj_s;

typedef struct om_heap_side_s {
    uintptr_t start, end; // [start, end); both 0 until claimed
    om_heap_chunk_s *chunks; // the newest first
    uint64_t total;
    om_heap_rec_s *recs;
    uint32_t nrecs, caprecs;
    om_heap_hole_s *holes;
    uint32_t nholes, capholes;
    om_heap_gpuobj_s *gpu;
    uint32_t ngpu, capgpu;
} om_heap_side_s;

typedef struct om_load_buffer_s {
    uintptr_t start, end; // start 0: empty
} om_load_buffer_s;

typedef void (*om_heap_hole_fn)(const void *addr, size_t size, const char *name, void *user);

extern om_heap_side_s **om_heap_live;
extern uint32_t om_heap_nlive, om_heap_cap;
extern uint32_t om_heap_ngpu;
extern const om_heap_rec_s **om_heap_index;
extern uint32_t om_heap_nindex;
extern bool om_heap_index_current;
extern om_load_buffer_s om_load_buffers[OM_LOAD_BUFFERS];

om_heap_side_s *om_heap_side(void);
void *om_heap_side_new(om_heap_side_s *side, size_t size, size_t align);
void *om_heap_side_at(om_heap_side_s *side, size_t size, size_t align, uintptr_t retail);
uint32_t om_heap_side_own(om_heap_side_s *side, const void *start, const void *end);
void *om_heap_twin(const void *address, size_t size, size_t host_size, size_t align);
void om_heap_side_gpu(om_heap_side_s *side, uint32_t kind, void *object);
void om_heap_side_hole(om_heap_side_s *side, const void *address, size_t size, const char *name);
void om_heap_hole(const void *address, size_t size, const char *name);
void om_heap_each_hole(om_heap_hole_fn fn, void *user);
void om_heap_release(const void *record);
const om_heap_rec_s *om_heap_find(const void *address);
uint32_t om_heap_sides(uint64_t *total);
uint32_t om_heap_gpu(void);

void om_load_buffer(const void *start, size_t size);
bool om_load_buffer_room(const void *address, size_t *bytes);
void *om_superbuffer_alloc(int size, const char *file, int line);
