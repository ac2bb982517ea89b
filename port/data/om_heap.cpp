// Side heaps and load buffers. Records are carved from chunks by bumping a
// pointer and die only with their whole side; the index for host lookups is
// rebuilt only when a lookup finds it stale.
#include "port/data/om_heap.h"

#include <stdlib.h>
#include <string.h>

#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3.h"

// Keeps host-side records in groups called sides, each with its chunks, record list, holes and GPU
// objects, all freed together. A side can claim an address range, which frees the other live sides
// that overlap it, so new data at an address replaces what belonged to the old. All live sides are
// in om_heap_live, which the loops here scan, and om_heap_find searches a sorted index made from
// their record lists. The load buffers at the end are a separate fixed table that tells how much
// room is left after an address.
static const char OM_HEAP_SRC[] = "heap";
enum { OM_HEAP_LINE_MEMORY = 54, OM_HEAP_LINE_RECORD = 81, OM_HEAP_LINE_BUFFERS = 238 };

// In no fixed order: freeing a side moves the last one into its slot.
om_heap_side_s **om_heap_live;
uint32_t om_heap_nlive, om_heap_cap;
uint32_t om_heap_ngpu;
const om_heap_rec_s **om_heap_index;
uint32_t om_heap_nindex;
// Must be cleared by every change to the sides or their records: the index points into the record
// arrays, which may move when they grow and are freed with their side.
bool om_heap_index_current;
om_load_buffer_s om_load_buffers[OM_LOAD_BUFFERS];

[[noreturn]] static void om_heap_out_of_memory(void)
{
    om_heap_services.fatal(OM_HEAP_SRC, OM_HEAP_LINE_MEMORY)("out of host memory for the loaded records");
}

// Grows a {pointer, count, capacity} array by one element.
static void *om_heap_grow(void *array, uint32_t count, uint32_t *cap, uint32_t first, size_t elem)
{
    // The caller must store the result, since the array may have moved. The capacity starts at
    // first and then doubles: with first = 8 it goes 8, 16, 32. Running out of memory ends in the
    // fatal call, so callers need no null check.
    if (count < *cap)
        return array;
    uint32_t n = *cap ? *cap * 2 : first;
    void *grown = SDL_realloc(array, (size_t)n * elem);
    if (!grown)
        om_heap_out_of_memory();
    *cap = n;
    return grown;
}

// A new side has the empty range 0 to 0, which overlaps nothing, so it is not freed by other
// claims until it has claimed a range itself.
om_heap_side_s *om_heap_side(void)
{
    om_heap_side_s *side = (om_heap_side_s *)SDL_calloc(1, sizeof *side);
    if (!side)
        om_heap_out_of_memory();
    om_heap_live = (om_heap_side_s **)om_heap_grow(om_heap_live, om_heap_nlive, &om_heap_cap, OM_HEAP_FIRST_LIVE,
                                                   sizeof *om_heap_live);
    om_heap_live[om_heap_nlive++] = side;
    om_heap_index_current = false;
    return side;
}

static uint8_t *om_heap_data(om_heap_chunk_s *c)
{
    return (uint8_t *)(c + 1);
}

// Rounds up to a multiple of align, which need not be a power of two but must not be 0: 13 with
// align 8 becomes 20 / 8 * 8 = 16.
static uintptr_t om_heap_align(uintptr_t at, size_t align)
{
    return (at + align - 1) / align * align;
}

void *om_heap_side_at(om_heap_side_s *side, size_t size, size_t align, uintptr_t retail)
{
    if (size > OM_HEAP_MAX_RECORD)
        om_heap_services.fatal(OM_HEAP_SRC, OM_HEAP_LINE_RECORD)("a load asks for %llu bytes of records: its file is damaged",
                                                        (unsigned long long)size);
    if (align == 0)
        align = 1;
    // Only the newest chunk is tried; space left in older ones is not used again.
    om_heap_chunk_s *c = side->chunks;
    uintptr_t at = 0;
    size_t cap = OM_HEAP_FIRST_CHUNK;
    if (c) {
        uintptr_t data = (uintptr_t)om_heap_data(c);
        at = om_heap_align(data + c->used, align);
        // The first test is needed for the second: alignment may push the start past the chunk's
        // end, and the subtraction would then wrap.
        if (at - data > c->cap || c->cap - (at - data) < size) {
            cap = c->cap * 2 > OM_HEAP_MAX_CHUNK ? (size_t)OM_HEAP_MAX_CHUNK : c->cap * 2;
            c = nullptr;
        }
    }
    if (!c) {
        // Alignment can cost up to align - 1 bytes, so size + align is enough wherever the chunk
        // lands. A large record may thus get a chunk above the usual maximum.
        if (size + align > cap)
            cap = size + align;
        c = (om_heap_chunk_s *)SDL_malloc(sizeof *c + cap);
        if (!c)
            om_heap_out_of_memory();
        c->next = side->chunks;
        c->cap = cap;
        c->used = 0;
        side->chunks = c;
        side->total += cap;
        at = om_heap_align((uintptr_t)om_heap_data(c), align);
    }
    // Counts the alignment gap too, since it measures from the chunk's first data byte to the
    // record's end.
    c->used = at + size - (uintptr_t)om_heap_data(c);
    memset((void *)at, 0, size);
    side->recs = (om_heap_rec_s *)om_heap_grow(side->recs, side->nrecs, &side->caprecs, OM_HEAP_FIRST_RECORDS,
                                               sizeof *side->recs);
    side->recs[side->nrecs++] = {(void *)at, size, retail};
    om_heap_index_current = false;
    return (void *)at;
}

void *om_heap_side_new(om_heap_side_s *side, size_t size, size_t align)
{
    return om_heap_side_at(side, size, align, 0);
}

// Frees one side with all it holds. Another side may stand in the slot afterwards, so a loop must
// look at the same slot again.
static void om_heap_free_side(uint32_t slot)
{
    om_heap_side_s *side = om_heap_live[slot];
    // Called while the side and its records still exist.
    om_heap_services.side_free(side);
    for (uint32_t i = 0; i < side->ngpu; i++)
        om_heap_services.gpu_queue(side->gpu[i].kind, side->gpu[i].object);
    for (om_heap_chunk_s *c = side->chunks; c;) {
        om_heap_chunk_s *next = c->next;
        SDL_free(c);
        c = next;
    }
    SDL_free(side->recs);
    SDL_free(side->holes);
    SDL_free(side->gpu);
    om_heap_ngpu -= side->ngpu;
    SDL_free(side);
    om_heap_live[slot] = om_heap_live[--om_heap_nlive];
    // No stale copy behind the count: a side heap nothing frees must be seen
    // as lost by the leak checker, not kept reachable by this list.
    om_heap_live[om_heap_nlive] = nullptr;
    om_heap_index_current = false;
}

static void om_heap_claim(om_heap_side_s *side, uintptr_t start, uintptr_t end)
{
    side->start = start;
    side->end = end;
    for (uint32_t i = 0; i < om_heap_nlive;) {
        om_heap_side_s *s = om_heap_live[i];
        // Ranges exclude their end, so sides that only touch do not overlap: 0x100 to 0x200 leaves
        // 0x200 to 0x300 alone.
        if (s != side && s->start < end && s->end > start)
            om_heap_free_side(i);
        else
            i++;
    }
    om_heap_index_current = false;
}

// Returns the number of live sides after the overlapping ones have been freed.
uint32_t om_heap_side_own(om_heap_side_s *side, const void *start, const void *end)
{
    om_heap_claim(side, (uintptr_t)start, (uintptr_t)end);
    return om_heap_nlive;
}

// Makes a zeroed host record to go with size bytes at an address. The side claims that range, not
// the record's own memory, so the record lives until another side claims an overlapping range or
// it is released. The address is kept in the record's retail field.
void *om_heap_twin(const void *address, size_t size, size_t host_size, size_t align)
{
    om_heap_side_s *side = om_heap_side();
    om_heap_claim(side, (uintptr_t)address, (uintptr_t)address + size);
    return om_heap_side_at(side, host_size, align, (uintptr_t)address);
}

// The object belongs to the side from now on and goes to gpu_queue when the side is freed.
void om_heap_side_gpu(om_heap_side_s *side, uint32_t kind, void *object)
{
    side->gpu = (om_heap_gpuobj_s *)om_heap_grow(side->gpu, side->ngpu, &side->capgpu, OM_HEAP_FIRST_GPU,
                                                 sizeof *side->gpu);
    side->gpu[side->ngpu++] = {kind, object};
    om_heap_ngpu++;
}

void om_heap_side_hole(om_heap_side_s *side, const void *address, size_t size, const char *name)
{
    side->holes = (om_heap_hole_s *)om_heap_grow(side->holes, side->nholes, &side->capholes, OM_HEAP_FIRST_HOLES,
                                                 sizeof *side->holes);
    // The name is kept as a pointer, so its text must live as long as the side.
    side->holes[side->nholes++] = {address, size, name};
}

void om_heap_hole(const void *address, size_t size, const char *name)
{
    if (!address || size == 0)
        return;
    // This side has no records; it exists to carry the hole, which disappears when another side
    // claims an overlapping range.
    om_heap_side_s *side = om_heap_side();
    om_heap_side_hole(side, address, size, name);
    om_heap_claim(side, (uintptr_t)address, (uintptr_t)address + size);
}

void om_heap_each_hole(om_heap_hole_fn fn, void *user)
{
    for (uint32_t s = 0; s < om_heap_nlive; s++) {
        const om_heap_side_s *side = om_heap_live[s];
        // The callback must not free sides, because the loop still holds a pointer to this one.
        for (uint32_t h = 0; h < side->nholes; h++)
            fn(side->holes[h].addr, side->holes[h].size, side->holes[h].name, user);
    }
}

// An address anywhere inside a record frees the whole side, the other records included. An address
// that belongs to no record, such as null, does nothing.
void om_heap_release(const void *record)
{
    uintptr_t a = (uintptr_t)record;
    for (uint32_t s = 0; s < om_heap_nlive; s++) {
        const om_heap_side_s *side = om_heap_live[s];
        for (uint32_t r = 0; r < side->nrecs; r++) {
            uintptr_t at = (uintptr_t)side->recs[r].addr;
            // Unlike in om_heap_find, the end address is outside, so a record of size 0 never
            // matches.
            if (a >= at && a - at < side->recs[r].size) {
                om_heap_free_side(s);
                return;
            }
        }
    }
}

// The elements are pointers to records, hence the double step. Addresses are compared, not
// subtracted, as their difference may not fit an int.
static int om_heap_order(const void *x, const void *y)
{
    uintptr_t a = (uintptr_t)(*(const om_heap_rec_s *const *)x)->addr;
    uintptr_t b = (uintptr_t)(*(const om_heap_rec_s *const *)y)->addr;
    return a < b ? -1 : a > b;
}

static void om_heap_rebuild(void)
{
    uint32_t n = 0;
    for (uint32_t s = 0; s < om_heap_nlive; s++)
        n += om_heap_live[s]->nrecs;
    const om_heap_rec_s **index =
        (const om_heap_rec_s **)SDL_realloc(om_heap_index, (size_t)(n ? n : 1) * sizeof *index);
    if (!index)
        om_heap_out_of_memory();
    om_heap_index = index;
    n = 0;
    for (uint32_t s = 0; s < om_heap_nlive; s++)
        for (uint32_t r = 0; r < om_heap_live[s]->nrecs; r++)
            index[n++] = &om_heap_live[s]->recs[r];
    qsort(index, n, sizeof *index, om_heap_order);
    om_heap_nindex = n;
    om_heap_index_current = true;
}

// The end address of a record counts as inside it.
const om_heap_rec_s *om_heap_find(const void *address)
{
    if (!om_heap_index_current)
        om_heap_rebuild();
    uintptr_t a = (uintptr_t)address;
    // Finds the first record that starts after the address; the one before it is the only
    // candidate. With starts at 100, 200 and 300, address 250 ends at lo = 2 and picks the record
    // at 200, a hit if its size is at least 50.
    uint32_t lo = 0, hi = om_heap_nindex;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if ((uintptr_t)om_heap_index[mid]->addr <= a)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return nullptr;
    const om_heap_rec_s *r = om_heap_index[lo - 1];
    // Where one record ends exactly at the start of the next, the search has already chosen the
    // next.
    return a - (uintptr_t)r->addr <= r->size ? r : nullptr;
}

// The total is the capacity of the chunks, unused space included, not the sum of the record sizes.
// It may be null when only the count is wanted.
uint32_t om_heap_sides(uint64_t *total)
{
    if (total) {
        uint64_t t = 0;
        for (uint32_t s = 0; s < om_heap_nlive; s++)
            t += om_heap_live[s]->total;
        *total = t;
    }
    return om_heap_nlive;
}

uint32_t om_heap_gpu(void)
{
    return om_heap_ngpu;
}

// ---------------------------------------------------------------- load buffers

void om_load_buffer(const void *start, size_t size)
{
    uintptr_t s = (uintptr_t)start;
    for (om_load_buffer_s &b : om_load_buffers)
        if (b.start == 0 || b.start == s) {
            b.start = s;
            b.end = s + size;
            return;
        }
    om_heap_services.fatal(OM_HEAP_SRC, OM_HEAP_LINE_BUFFERS)("more than %d load buffers", (int)OM_LOAD_BUFFERS);
}

bool om_load_buffer_room(const void *address, size_t *bytes)
{
    uintptr_t a = (uintptr_t)address;
    for (const om_load_buffer_s &b : om_load_buffers)
        if (b.start != 0 && a >= b.start && a < b.end) {
            // The room runs from the address to the buffer's end. When no buffer holds the
            // address, bytes is left as it was.
            if (bytes)
                *bytes = b.end - a;
            return true;
        }
    return false;
}

void *om_superbuffer_alloc(int size, const char *file, int line)
{
    // The extra page leaves room to move the start forward.
    uint8_t *p = (uint8_t *)om_heap_services.alloc(size + OM_SUPERBUFFER_PAGE, file, line);
    if (!p)
        return nullptr;
    // The outer remainder keeps the skip below one page, so size bytes still fit behind the start.
    // The result usually differs from the pointer the allocator gave, and it is the moved start
    // that is registered as a load buffer.
    uintptr_t skip = (OM_SUPERBUFFER_OFFSET - (uintptr_t)p % OM_SUPERBUFFER_PAGE) % OM_SUPERBUFFER_PAGE;
    uint8_t *start = p + skip;
    om_load_buffer(start, (size_t)size);
    return start;
}
