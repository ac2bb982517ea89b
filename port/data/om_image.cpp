// The data image: building it, translating retail pointers towards the host,
// and the lookups the game and the tools use afterwards.
#include "port/data/om_image.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

// First capacities of the row arrays that grow() doubles; objs and ptronly grow apart from each
// other.
enum { OM_IMAGE_OBJS_FIRST = 4096, OM_IMAGE_PTRONLY_FIRST = 256 };

static om_image_stats_s om_image_nostats; // where counts go when no caller asked

// Picked anew at each call, so code that counts needs no null test even when build() was given no
// stats block.
static om_image_stats_s *stats(void)
{
    return om_image.stats ? om_image.stats : &om_image_nostats;
}

[[noreturn]] static void fail_build(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Ends a build from any depth: during a build om_image_fatal jumps back into build(), which
// returns false with the text in the caller's buffer. Callers may therefore use a checked pointer
// or size right after the call without another test.
static void fail_build(const char *fmt, ...)
{
    // vsnprintf cuts a longer message to this buffer, so the names put into it need no length
    // check.
    char text[OM_XFATAL_TEXT];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    om_image_fatal(&om_image.ctx, text);
    // A fatal error outside a build has nowhere to return to.
    fprintf(stderr, "convert: %s\n", text);
    abort();
}

// Callers use it when count equals capacity. An empty array starts at first and later ones double,
// so 4096 rows become 8192. The array may move, so pointers to its rows do not survive an append.
static void *grow(void *array, uint32_t *cap, uint32_t first, size_t elem)
{
    uint32_t n = *cap ? *cap * 2 : first;
    void *p = realloc(array, (size_t)n * elem);
    // realloc leaves the old block alone on failure and *cap is not changed yet, so om_image still
    // describes a valid array that om_image_free can release.
    if (!p)
        fail_build("out of memory");
    *cap = n;
    return p;
}

// --- table searches ----------------------------------------------------------
static bool in_data(uint32_t v, bool end_inside)
{
    const om_image_tables_s *t = om_image.tables;
    // Summed in 64 bits, because start plus size may not fit the 32 bits of a console address.
    // With end_inside the address one past the last byte also passes, as C code may hold such an
    // end pointer.
    uint64_t end = (uint64_t)t->start + t->size;
    return v >= t->start && (end_inside ? v <= end : v < end);
}

// Does no range check: the caller must have tested v. The end of the data range is allowed and
// gives the address one past the mirror, which may be kept but not read.
static uint8_t *mirror_at(uint32_t v)
{
    return om_image.tables->mirror + (v - om_image.tables->start);
}

// Index of the last object row that starts at or below v, or -1.
static int64_t obj_at_or_below(uint32_t v)
{
    // Needs objs sorted by address, so it cannot be used while steps 4 and 5 of build() are still
    // appending rows.
    uint32_t lo = 0, hi = om_image.nobjs;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (om_image.objs[mid].addr > v)
            hi = mid;
        else
            lo = mid + 1;
    }
    // lo is now the count of rows starting at or below v. With rows at 0x200000, 0x200010 and
    // 0x200010 and v 0x200014 it is 3, so the result is 2, the last of the two equal rows; below
    // the first row it is 0 and the result -1.
    return (int64_t)lo - 1;
}

static const om_image_reg_s *reg_holding(uint32_t v)
{
    // The same search over the registry, which must be sorted by address. The entry found is the
    // nearest one starting at or below v, and the size test then rejects a v in the gap behind it.
    const om_image_tables_s *t = om_image.tables;
    uint32_t lo = 0, hi = t->nregistry;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (t->registry[mid].addr > v)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == 0)
        return nullptr;
    const om_image_reg_s *r = &t->registry[lo - 1];
    return v - r->addr < r->size ? r : nullptr;
}

static bool reg_starts_at(uint32_t v)
{
    const om_image_reg_s *r = reg_holding(v);
    return r && r->addr == v;
}

static const om_vu_prog_s *prog_holding(uint32_t v)
{
    const om_image_tables_s *t = om_image.tables;
    // The unsigned subtraction tests both ends at once: an address below the package wraps to a
    // huge distance and fails the comparison.
    for (uint32_t i = 0; i < t->nprogs; i++)
        if (v - t->progs[i].addr < t->progs[i].size)
            return &t->progs[i];
    return nullptr;
}

static bool row_holds(const om_image_obj_s *o, uint32_t v, bool *end)
{
    // The caller passes a v at or above the row's start, as obj_at_or_below returns it. A row of
    // size 0 still holds its own start address.
    uint32_t dist = v - o->addr;
    *end = false;
    if (dist < o->size || (o->size == 0 && dist == 0))
        return true;
    // An address just past the row counts as its end pointer, unless a registry entry starts
    // there: then it belongs to that next object and must not be tied to this one.
    if (dist == o->size && !reg_starts_at(v)) {
        *end = true;
        return true;
    }
    return false;
}

static bool has_slots(const om_xdesc *d)
{
    // True for a layout whose host form can differ from the console bytes through pointers. Plain
    // and opaque layouts, and those without a size, are left out.
    return d && d->retail_size && !(d->flags & (OM_XDESC_PLAIN | OM_XDESC_OPAQUE));
}

// Step 5 of the pointer rules for one row: the host address, or null with
// *why set when the offset does not map (0: no layout, 1: no descriptor).
static void *map_in_row(const om_image_obj_s *o, uint32_t v, bool end, int *why)
{
    uint32_t dist = v - o->addr;
    // The end has no element to map, and console and host sizes can differ, so it becomes the end
    // of the host object rather than host plus dist.
    if (end)
        return o->host + o->host_size;
    if (o->flags & OM_OBJ_RAW)
        return o->host + dist;
    if (o->desc && o->desc->retail_size) {
        // Split into element and offset inside it, as both sizes change between the layouts. With
        // 8 console bytes and 16 host bytes per element, dist 20 is element 2, offset 4, so the
        // result is host + 32 plus wherever om_xoff puts offset 4.
        uint32_t elem = dist / o->desc->retail_size, within = dist % o->desc->retail_size, hoff;
        if (!om_xoff(o->desc, within, &hoff)) {
            *why = 0;
            return nullptr;
        }
        return o->host + (uint64_t)elem * o->desc->host_size + hoff;
    }
    // Without a layout the start is the one inner address known to match on both sides.
    if (dist == 0)
        return o->host;
    *why = 1;
    return nullptr;
}

// --- pointers towards the host -------------------------------------------------
static void insert_row(const om_image_obj_s *row)
{
    if (om_image.nobjs == om_image.capobjs)
        om_image.objs = (om_image_obj_s *)grow(om_image.objs, &om_image.capobjs, OM_IMAGE_OBJS_FIRST,
                                               sizeof *om_image.objs);
    // Placed after every row that starts at or below its address, which keeps objs sorted for the
    // binary searches. The rows behind it shift by one, so row pointers taken earlier are stale
    // after this call.
    uint32_t at = (uint32_t)(obj_at_or_below(row->addr) + 1);
    memmove(om_image.objs + at + 1, om_image.objs + at, (size_t)(om_image.nobjs - at) * sizeof *om_image.objs);
    om_image.objs[at] = *row;
    om_image.nobjs++;
}

// Does not keep the order. It serves the steps of build() that run before the sort, where
// inserting each row in place would move the array again and again.
static void append_row(const om_image_obj_s *row)
{
    if (om_image.nobjs == om_image.capobjs)
        om_image.objs = (om_image_obj_s *)grow(om_image.objs, &om_image.capobjs, OM_IMAGE_OBJS_FIRST,
                                               sizeof *om_image.objs);
    om_image.objs[om_image.nobjs++] = *row;
}

static int cmp_host(const void *a, const void *b);

// The object rows whose host address lies outside the mirror, by host address.
static void build_hostidx(void)
{
    const om_image_tables_s *t = om_image.tables;
    // Rows inside the mirror need no index entry: om_image_ps2 turns a mirror pointer back into an
    // address by subtraction alone.
    uint8_t *mlo = t->mirror, *mhi = t->mirror + t->size;
    free(om_image.hostidx);
    om_image.nhostidx = 0;
    // The extra element keeps the request above zero bytes when there are no rows, so a null
    // result does mean failure.
    om_image.hostidx = (om_image_obj_s **)malloc(((size_t)om_image.nobjs + 1) * sizeof *om_image.hostidx);
    if (!om_image.hostidx)
        fail_build("out of memory");
    for (uint32_t i = 0; i < om_image.nobjs; i++) {
        om_image_obj_s *o = &om_image.objs[i];
        if (o->host < mlo || o->host > mhi)
            om_image.hostidx[om_image.nhostidx++] = o;
    }
    qsort(om_image.hostidx, om_image.nhostidx, sizeof *om_image.hostidx, cmp_host);
}

// An object for unclaimed bytes that a typed pointer reaches (pointer rule 7).
static const om_image_obj_s *make_ptronly(uint32_t v, const om_xdesc *pointee)
{
    const om_image_tables_s *t = om_image.tables;
    uint32_t rs = pointee->retail_size;
    const om_image_reg_s *r = reg_holding(v);
    uint32_t start = v;
    // Begins at the registry entry when v lies a whole number of elements into it and no row holds
    // the entry's start. For an entry at 0x300000 of 0x40 bytes and 0x10-byte elements, 0x300020
    // gives one row of 4 elements from 0x300000, so pointers to other elements share the array.
    // 0x300024 is off that step and starts a row of its own.
    if (r && (v - r->addr) % rs == 0) {
        int64_t i = obj_at_or_below(r->addr);
        bool end;
        if (i < 0 || !row_holds(&om_image.objs[i], r->addr, &end) || end)
            start = r->addr;
    }
    uint64_t stop;
    // The row may reach to the end of its registry entry. Outside the registry it stops at the
    // first bound above v, and with no such bound it is one element long.
    if (r) {
        stop = (uint64_t)r->addr + r->size;
    } else {
        uint32_t lo = 0, hi = t->nbounds;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (t->bounds[mid] > v)
                hi = mid;
            else
                lo = mid + 1;
        }
        stop = lo < t->nbounds ? t->bounds[lo] : (uint64_t)v + rs;
    }
    // A row already there cuts the new one short, so bytes that have a host object do not get a
    // second one.
    int64_t next = obj_at_or_below(start) + 1;
    if (next < om_image.nobjs && om_image.objs[next].addr < stop) {
        stop = om_image.objs[next].addr;
        if (stop <= v) { // an object between the row's start and the value: begin at the value
            start = v;
            next = obj_at_or_below(start) + 1;
            stop = (uint64_t)v + rs;
            if (next < om_image.nobjs && om_image.objs[next].addr < stop)
                stop = om_image.objs[next].addr;
        }
    }
    // A rest smaller than an element is dropped, but the row has at least one element even if the
    // gap is too small. It may then overlap the next row; addresses from that row's start on still
    // find that row, since the search takes the last start at or below them.
    uint64_t count = (stop - start) / rs;
    if (count == 0)
        count = 1;
    // Host elements can be larger than console ones, so the product is made in 64 bits and tested
    // before it goes into the row's 32-bit fields.
    uint64_t hbytes = count * pointee->host_size;
    if (count > 0xFFFFFFFFu || hbytes > 0xFFFFFFFFu)
        fail_build("out of memory");
    // One block: the zeroed host buffer, then the name text.
    size_t at_name = (size_t)((hbytes + 15) & ~(uint64_t)15);
    uint8_t *block = (uint8_t *)calloc(1, at_name + 16);
    if (!block)
        fail_build("out of memory");
    char *name = (char *)block + at_name;
    snprintf(name, 16, "@%08x", (unsigned)start);
    om_image_obj_s row = {start, (uint32_t)(count * rs), block, (uint32_t)hbytes, pointee, (uint32_t)count,
                          OM_OBJ_PTRONLY, name};
    if (om_image.nptronly == om_image.capptronly)
        om_image.ptronly = (om_image_obj_s *)grow(om_image.ptronly, &om_image.capptronly, OM_IMAGE_PTRONLY_FIRST,
                                                  sizeof *om_image.ptronly);
    // Kept twice: the ptronly copy is the list that step 8 converts and om_image_free releases,
    // while the copy in objs serves the lookups. The buffer is still all zeros here; a pointer to
    // it can be handed out before its contents are converted, which lets objects point at each
    // other.
    om_image.ptronly[om_image.nptronly++] = row;
    insert_row(&row);
    stats()->ptr_objects++;
    stats()->ptr_bytes += hbytes;
    // Rows moved: an index built already points at the old places.
    if (om_image.hostidx)
        build_hostidx();
    // Looked up again because the insertion moved rows. The result holds until the next insertion.
    return &om_image.objs[obj_at_or_below(start)];
}

// Turns a console pointer into a host one by trying ranges in turn: small values, code, microcode,
// then data. Inside data a row decides first; bytes no row holds are given as they lie in the
// mirror, or get a new object when the pointee has pointer slots. What cannot be mapped ends the
// conversion through om_xfatal.
void *om_image_ptr_in(om_xctx *ctx, uint32_t value, const om_xdesc *pointee, const char *field)
{
    const om_image_tables_s *t = om_image.tables;
    // Values below 1 MiB and -1 are taken as numbers stored in a pointer field. This comes before
    // the table test, so null converts even with no image loaded.
    if (value < 0x100000u || value == 0xFFFFFFFFu) {
        stats()->kept_ints++;
        // Widened with its sign, so 0xFFFFFFFF is still -1 as a 64-bit pointer.
        return (void *)(intptr_t)(int32_t)value;
    }
    if (!t)
        om_xfatal(ctx, field, "0x%08x: no data image loaded", (unsigned)value);
    if (value >= t->code_start && value < t->code_end)
        om_xfatal(ctx, field, "0x%08x points into .text, not at data", (unsigned)value);
    if (value >= t->vu_start && value < t->vu_end) {
        const om_vu_prog_s *p = prog_holding(value);
        if (!p)
            om_xfatal(ctx, field, "0x%08x lies in .vutext outside every named microcode package", (unsigned)value);
        if (p->addr != value)
            om_xfatal(ctx, field, "0x%08x is %s+0x%x, not the start of a microcode package", (unsigned)value,
                      p->name, (unsigned)(value - p->addr));
        stats()->vu_tokens++;
        // The token is the address of the package's table entry, not of microcode bytes;
        // om_vu_prog recognises it later.
        return (void *)p;
    }
    // The end address of the data range is accepted here, for a pointer one past the last object.
    if (!in_data(value, true))
        om_xfatal(ctx, field, "0x%08x lies outside the retail image", (unsigned)value);
    stats()->data_ptrs++;
    int64_t i = obj_at_or_below(value);
    bool end = false;
    if (i >= 0 && row_holds(&om_image.objs[i], value, &end)) {
        const om_image_obj_s *o = &om_image.objs[i];
        // Raw rows keep the console's 32-bit pointer words, so host code reading them through a
        // type with pointer slots would take the wrong offsets and widths.
        if ((o->flags & OM_OBJ_RAW) && has_slots(pointee))
            om_xfatal(ctx, field, "0x%08x is in %s, plain data, but points to %s, which has pointer slots",
                      (unsigned)value, o->name, pointee->name);
        int why = 0;
        void *h = map_in_row(o, value, end, &why);
        if (!h)
            om_xfatal(ctx, field, "0x%08x is %s+0x%x, which does not map to the host layout%s", (unsigned)value,
                      o->name, (unsigned)(value - o->addr),
                      why ? " (the C definition's type is not in decomp/include)" : "");
        return h;
    }
    // With no usable layout nothing can be converted, so the pointer goes to the console-layout
    // bytes in the mirror and is counted for the report.
    if (!pointee || pointee->retail_size == 0 || (pointee->flags & OM_XDESC_OPAQUE)) {
        stats()->unclaimed++;
        return mirror_at(value);
    }
    // Plain data needs no pointer conversion, so the mirror bytes serve as they are and no object
    // is made.
    if (pointee->flags & OM_XDESC_PLAIN)
        return mirror_at(value);
    const om_image_obj_s *o = make_ptronly(value, pointee);
    int why = 0;
    // The value can be the new row's end. In a 10-byte registry entry with 4-byte elements, a
    // pointer to offset 8 gives a row of 2 elements, 8 bytes, and the value is exactly past them.
    void *h = map_in_row(o, value, value - o->addr == o->size, &why);
    if (!h)
        om_xfatal(ctx, field, "0x%08x is %s+0x%x, which does not map to the host layout", (unsigned)value, o->name,
                  (unsigned)(value - o->addr));
    return h;
}

// For integer fields that may hold an address. Data addresses go through om_image_ptr_in and code
// addresses through the function map; anything else stays a number.
uint64_t om_image_addr_in(om_xctx *ctx, uint32_t value, int is_signed, const char *field)
{
    const om_image_tables_s *t = om_image.tables;
    // Here the end of the data range does not count as an address, unlike in a real pointer field.
    if (t && in_data(value, false))
        return (uint64_t)(uintptr_t)om_image_ptr_in(ctx, value, &om_type_void, field);
    if (t && value >= t->code_start && value < t->code_end) {
        if (const om_funcmap_entry *e = om_funcmap_find(value)) {
            ctx->code_ptrs++;
            if (e->status == OM_FN_STUB)
                ctx->stub_ptrs++;
            return (uint64_t)(uintptr_t)e->host;
        }
    }
    // Also reached by a code address the function map does not hold. is_signed selects the
    // widening: 0xFFFFFFFE becomes -2 or 4294967294.
    return is_signed ? (uint64_t)(int64_t)(int32_t)value : (uint64_t)value;
}

// Takes just the exact start of a microcode package and gives the same token as om_image_ptr_in,
// cast to a function type. It points at a table entry, so it may be compared or passed to
// om_vu_prog but not called.
om_hostfn om_image_vutext_in(om_xctx *ctx, uint32_t addr, const char *field)
{
    const om_image_tables_s *t = om_image.tables;
    if (!t || addr < t->vu_start || addr >= t->vu_end)
        om_xfatal(ctx, field, "no host function for code address 0x%08x", (unsigned)addr);
    const om_vu_prog_s *p = prog_holding(addr);
    if (!p)
        om_xfatal(ctx, field, "0x%08x lies in .vutext outside every named microcode package", (unsigned)addr);
    if (p->addr != addr)
        om_xfatal(ctx, field, "0x%08x is %s+0x%x, not the start of a microcode package", (unsigned)addr, p->name,
                  (unsigned)(addr - p->addr));
    stats()->vu_tokens++;
    return (om_hostfn)(const void *)p;
}

uint32_t om_image_ptr_out(om_xctx *ctx, const void *, const om_xdesc *, const char *field)
{
    om_xfatal(ctx, field, "the data image converts only towards the host");
}

uint32_t om_image_addr_out(om_xctx *ctx, uint64_t, const char *field)
{
    om_xfatal(ctx, field, "the data image converts only towards the host");
}

void om_image_fatal(om_xctx *, const char *text)
{
    // Without a build in progress there is no frame to jump to, so this returns and the caller has
    // to stop by itself.
    if (!om_image.jump)
        return;
    if (om_image.err && om_image.errsize)
        snprintf(om_image.err, om_image.errsize, "%s", text);
    // jump points at a jmp_buf in build()'s own frame, so it must be null again before build()
    // returns.
    longjmp(*om_image.jump, 1);
}

// --- building ------------------------------------------------------------------
void om_image_free(void)
{
    // Only pointer-only objects have their host memory freed here, and pointers into them die with
    // it. The host objects of roots and units, and the mirror, come from the tables and stay.
    for (uint32_t i = 0; i < om_image.nptronly; i++)
        free(om_image.ptronly[i].host);
    free(om_image.ptronly);
    free(om_image.objs);
    free(om_image.hostidx);
    // Clears tables as well, which is what makes the lookups below answer null or false until the
    // next load.
    memset(&om_image, 0, sizeof om_image);
}

static int cmp_addr(const void *a, const void *b)
{
    uint32_t x = ((const om_image_obj_s *)a)->addr, y = ((const om_image_obj_s *)b)->addr;
    // Compared instead of subtracted: the difference of two 32-bit addresses may not fit an int
    // and would give the wrong sign.
    return x < y ? -1 : x > y;
}

static int cmp_host(const void *a, const void *b)
{
    // The index holds row pointers, so qsort passes pointers to pointers here.
    uintptr_t x = (uintptr_t)(*(om_image_obj_s *const *)a)->host, y = (uintptr_t)(*(om_image_obj_s *const *)b)->host;
    return x < y ? -1 : x > y;
}

// Converts one element from the mirror; an element that runs past the end of
// the data range is read as if the mirror went on with zeros.
static void convert_from_mirror(const om_xdesc *d, uint8_t *dst, uint32_t addr, const char *name, int32_t index)
{
    const om_image_tables_s *t = om_image.tables;
    uint64_t end = (uint64_t)t->start + t->size;
    // The usual case reads straight from the mirror, without a copy.
    if ((uint64_t)addr + d->retail_size <= end) {
        om_x_elem(&om_image.ctx, d, dst, mirror_at(addr), name, index);
        return;
    }
    uint8_t *tmp = (uint8_t *)calloc(1, d->retail_size ? d->retail_size : 1);
    if (!tmp)
        fail_build("out of memory");
    // With the data ending at 0x400000, a 16-byte element at 0x3FFFF8 gets 8 bytes from the mirror
    // and 8 zeros. One that starts at the end itself is all zeros.
    if (addr < end)
        memcpy(tmp, mirror_at(addr), (size_t)(end - addr));
    om_x_elem(&om_image.ctx, d, dst, tmp, name, index);
    free(tmp);
}

// The row must have a layout. Source and target advance by their own element sizes, and a single
// object passes index -1 instead of an element number.
static void convert_object(const om_image_obj_s *o)
{
    const om_xdesc *d = o->desc;
    for (uint32_t k = 0; k < o->count; k++)
        convert_from_mirror(d, o->host + (uint64_t)k * d->host_size, o->addr + k * d->retail_size, o->name,
                            o->count == 1 ? -1 : (int32_t)k);
}

static bool build(const om_image_tables_s *t, const om_image_disc_s *disc, const void *exe, size_t exe_size,
                  om_image_stats_s *st, char *err, size_t errsize)
{
    // 1. A fresh image state.
    om_image_free();
    if (st)
        memset(st, 0, sizeof *st);
    om_image.tables = t;
    om_image.stats = st;
    om_image.err = err;
    om_image.errsize = errsize;
    if (err && errsize)
        err[0] = 0;
    // Conversion reaches the image code through these hooks, so converting one object can look up
    // rows and add new ones.
    om_xctx *c = &om_image.ctx;
    c->ptr_in = om_image_ptr_in;
    c->ptr_out = om_image_ptr_out;
    c->addr_in = om_image_addr_in;
    c->addr_out = om_image_addr_out;
    c->code_in = om_image_vutext_in;
    c->fatal = om_image_fatal;

    // 2. The mirror.
    if (!disc) {
        // No jump target is set yet, so this step reports through err and returns directly instead
        // of using fail_build.
        if (const char *why = om_elf_flatten(exe, exe_size, t->start, t->start + t->size, t->mirror)) {
            snprintf(err, errsize, "%s", why);
            return false;
        }
    } else {
        // Copied and converted roots read their bytes from the mirror, which for a disc holds
        // zeros and seeds rather than the executable's data, so the build stops before filling it.
        for (uint32_t i = 0; i < t->nroots; i++)
            if (t->roots[i].kind == OM_ROOT_COPIED || t->roots[i].kind == OM_ROOT_CONVERTED) {
                snprintf(err, errsize, "%s needs the PAL v1.03 ELF's bytes, which %s does not have",
                         t->roots[i].name, disc->label);
                return false;
            }
        memset(t->mirror, 0, t->size);
        for (uint32_t i = 0; i < t->nseeds; i++) {
            const om_image_seed_s *s = &t->seeds[i];
            // Seeds that do not lie wholly inside the data range are skipped, which also keeps the
            // copy inside the mirror.
            if (s->addr >= t->start && (uint64_t)s->addr + s->size <= (uint64_t)t->start + t->size)
                memcpy(mirror_at(s->addr), s->bytes, s->size);
        }
    }

    // 3. From here on fatal errors come back here.
    jmp_buf jump;
    om_image.jump = &jump;
    // Every fatal error after this point arrives here with the text already in err. The target is
    // cleared because the jmp_buf ends with this call.
    if (setjmp(jump)) {
        om_image.jump = nullptr;
        return false;
    }
    om_image_stats_s *sp = stats();

    // 4. Roots.
    for (uint32_t i = 0; i < t->nroots; i++) {
        const om_image_root_s *r = &t->roots[i];
        // Tested before kind is used as an index into the counters.
        if (r->kind >= OM_ROOT_KINDS)
            fail_build("%s: root kind %u is not known", r->name, (unsigned)r->kind);
        sp->roots[r->kind]++;
        // Later kinds are counted for the report but get no row.
        if (r->kind > OM_ROOT_CONVERTED)
            continue;
        if (r->kind != OM_ROOT_CONVERTED &&
            (!in_data(r->addr, false) || (uint64_t)r->addr + r->size > (uint64_t)t->start + t->size))
            fail_build("%s: 0x%08x lies outside the retail image", r->name, (unsigned)r->addr);
        // The generated tables take the count from the data, not from the
        // host array, so a count too large would write past the host object.
        if (r->kind == OM_ROOT_COPIED && r->size > r->host_size)
            fail_build("%s: %u retail bytes do not fit its host object of %u bytes", r->name, (unsigned)r->size,
                       (unsigned)r->host_size);
        if (r->kind == OM_ROOT_CONVERTED && r->desc && (uint64_t)r->count * r->desc->host_size > r->host_size)
            fail_build("%s: %u elements of %s (%llu host bytes) do not fit its host object of %u bytes", r->name,
                       (unsigned)r->count, r->desc->name,
                       (unsigned long long)((uint64_t)r->count * r->desc->host_size), (unsigned)r->host_size);
        // Starts out as raw bytes, which is right for mirror and copied roots; the converted
        // branch replaces the layout and flags. Its contents wait for step 7, as its pointers need
        // every row to be registered and sorted.
        om_image_obj_s row = {r->addr, r->size, (uint8_t *)r->host, r->host_size, nullptr, r->count, OM_OBJ_RAW,
                              r->name};
        if (r->kind == OM_ROOT_MIRROR) {
            row.host = mirror_at(r->addr);
            row.host_size = r->size;
        } else if (r->kind == OM_ROOT_COPIED) {
            memcpy(r->host, mirror_at(r->addr), r->size);
        } else {
            row.desc = r->desc;
            row.flags = 0;
        }
        append_row(&row);
    }

    // 5. Unit objects. An object the retail executable does not have (no
    // address) has nothing to be found by, so it is not registered.
    for (uint32_t u = 0; u < t->nunits; u++) {
        const om_data_unit *unit = t->units[u];
        for (uint32_t j = 0; j < unit->count; j++) {
            const om_data_object *o = &unit->objects[j];
            if (o->retail_addr == 0 && o->retail_size == 0)
                continue;
            if (o->flags & OM_DATA_FROM_EXE) {
                // Only bytes that mean the same on both sides can be copied:
                // a console pointer is a 32-bit word where the host keeps a
                // 64-bit address, so a table of pointers needs a converted root.
                if (has_slots(o->desc))
                    fail_build("%s takes its bytes from the executable, but its layout (%s) holds pointers; "
                               "it needs a converted root",
                               o->name, o->desc->name);
                if (!(o->flags & OM_DATA_RAW))
                    fail_build("%s takes its bytes from the executable, but its host layout is not the retail one",
                               o->name);
                // The smaller size, so neither side is overrun: 32 console bytes and 40 host bytes
                // copy 32 and leave the last 8 as they were.
                uint32_t n = o->retail_size < o->host_size ? o->retail_size : o->host_size;
                if (!disc) {
                    if (!in_data(o->retail_addr, false) ||
                        (uint64_t)o->retail_addr + n > (uint64_t)t->start + t->size)
                        fail_build("%s: 0x%08x lies outside the retail image", o->name, (unsigned)o->retail_addr);
                    memcpy(o->host, mirror_at(o->retail_addr), n);
                } else {
                    const om_image_move_s *m = nullptr;
                    // A disc keeps the object at another address, so the move list is searched by
                    // the PAL address and the bytes go from that executable straight into the host
                    // object.
                    for (uint32_t k = 0; k < disc->count && !m; k++)
                        if (disc->moves[k].pal_addr == o->retail_addr)
                            m = &disc->moves[k];
                    if (!m)
                        fail_build("%s (retail's bytes from %s): %s", o->name, disc->label,
                                   "port/data.toml [discs] has no address for it");
                    if (const char *why = om_elf_flatten(exe, exe_size, m->addr, m->addr + n, (uint8_t *)o->host))
                        fail_build("%s (retail's bytes from %s): %s", o->name, disc->label, why);
                }
            }
            om_image_obj_s row = {o->retail_addr, o->retail_size, (uint8_t *)o->host, o->host_size,
                                  o->desc, o->count, (o->flags & OM_DATA_RAW) ? (uint32_t)OM_OBJ_RAW : 0u,
                                  o->name};
            append_row(&row);
            sp->unit_objects++;
        }
    }

    // 6. Sorted by retail address.
    qsort(om_image.objs, om_image.nobjs, sizeof *om_image.objs, cmp_addr);

    // 7. Converted roots.
    for (uint32_t i = 0; i < t->nroots; i++) {
        const om_image_root_s *r = &t->roots[i];
        // A converted root without elements or layout keeps its host bytes untouched, though its
        // row can still be found.
        if (r->kind != OM_ROOT_CONVERTED || r->count == 0 || !r->desc)
            continue;
        // A local row, not the one in objs, because converting it can insert rows and move that
        // array.
        om_image_obj_s row = {r->addr, r->size, (uint8_t *)r->host, r->host_size, r->desc, r->count, 0, r->name};
        convert_object(&row);
    }

    // 8. Objects only pointers reach; the list grows while this runs.
    for (uint32_t i = 0; i < om_image.nptronly; i++) {
        // Copied out, since converting it can append to ptronly and realloc may move the list.
        // Objects added on the way are reached by this same loop, so chains of pointers are
        // followed to their end.
        om_image_obj_s row = om_image.ptronly[i];
        convert_object(&row);
    }

    // 9. Code pointers.
    sp->code_ptrs = c->code_ptrs;
    sp->stub_ptrs = c->stub_ptrs;

    // 10. The host index.
    build_hostidx();
    om_image.jump = nullptr;
    return true;
}

bool om_image_load(const om_image_tables_s *tables, const void *exe, size_t exe_size, om_image_stats_s *st,
                   char *err, size_t errsize)
{
    return build(tables, nullptr, exe, exe_size, st, err, errsize);
}

bool om_image_load_disc(const om_image_tables_s *tables, const char *label, const void *exe, size_t exe_size,
                        om_image_stats_s *st, char *err, size_t errsize)
{
    // The label must match exactly. An unknown one returns before build() runs, so an image loaded
    // earlier stays in place.
    for (uint32_t i = 0; i < tables->ndiscs; i++)
        if (strcmp(tables->discs[i].label, label) == 0)
            return build(tables, &tables->discs[i], exe, exe_size, st, err, errsize);
    if (st)
        memset(st, 0, sizeof *st);
    snprintf(err, errsize, "port/data.toml [discs] has no %s", label);
    return false;
}

// --- lookups -------------------------------------------------------------------
void *om_image_host(uint32_t addr)
{
    const om_image_tables_s *t = om_image.tables;
    if (!t)
        return nullptr;
    if (addr >= t->vu_start && addr < t->vu_end) {
        const om_vu_prog_s *p = prog_holding(addr);
        return p && p->addr == addr ? (void *)p : nullptr;
    }
    int64_t i = obj_at_or_below(addr);
    bool end = false;
    if (i >= 0 && row_holds(&om_image.objs[i], addr, &end)) {
        int why;
        return map_in_row(&om_image.objs[i], addr, end, &why);
    }
    // Bytes no row holds are answered from the mirror, still in console layout.
    return in_data(addr, false) ? mirror_at(addr) : nullptr;
}

static const om_image_obj_s *hostidx_at_or_below(const uint8_t *p)
{
    uint32_t lo = 0, hi = om_image.nhostidx;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (om_image.hostidx[mid]->host > p)
            hi = mid;
        else
            lo = mid + 1;
    }
    // Among neighbours that touch, the later one wins: a pointer equal to its start is taken as
    // that start, not as the end of the object before it.
    return lo ? om_image.hostidx[lo - 1] : nullptr;
}

const om_vu_prog_s *om_vu_prog(const void *value)
{
    const om_image_tables_s *t = om_image.tables;
    if (!t || !t->nprogs)
        return nullptr;
    // Compares numbers and does not read through value, so any pointer may be passed. A token must
    // lie in the table and exactly on an entry.
    uintptr_t v = (uintptr_t)value, lo = (uintptr_t)t->progs, hi = (uintptr_t)(t->progs + t->nprogs);
    if (v < lo || v >= hi || (v - lo) % sizeof *t->progs)
        return nullptr;
    return (const om_vu_prog_s *)value;
}

// The way back from om_image_host. Microcode tokens are tested first, then the mirror by
// subtraction, then the indexed host objects. *addr is set only when the result is true.
bool om_image_ps2(const void *host, uint32_t *addr)
{
    const om_image_tables_s *t = om_image.tables;
    if (!t)
        return false;
    if (const om_vu_prog_s *p = om_vu_prog(host)) {
        *addr = p->addr;
        return true;
    }
    const uint8_t *h = (const uint8_t *)host;
    if (h >= t->mirror && h <= t->mirror + t->size) {
        *addr = t->start + (uint32_t)(h - t->mirror);
        return true;
    }
    const om_image_obj_s *o = hostidx_at_or_below(h);
    if (!o)
        return false;
    uint64_t off = (uint64_t)(h - o->host);
    if (off > o->host_size)
        return false;
    // The host end maps to the console end, whatever the two sizes are.
    if (off == o->host_size) {
        *addr = o->addr + o->size;
        return true;
    }
    if (o->flags & OM_OBJ_RAW) {
        *addr = o->addr + (uint32_t)off;
        return true;
    }
    if (o->desc && o->desc->host_size) {
        // The reverse of map_in_row: with 16 host bytes and 8 console bytes per element, offset 40
        // is element 2, host offset 8, giving addr + 16 plus the console offset of that field. A
        // host offset with no console match fails.
        uint32_t elem = (uint32_t)(off / o->desc->host_size), roff;
        if (!om_xoff_host(o->desc, (uint32_t)(off % o->desc->host_size), &roff))
            return false;
        *addr = o->addr + elem * o->desc->retail_size + roff;
        return true;
    }
    if (off != 0)
        return false;
    *addr = o->addr;
    return true;
}

// Gives the bytes left from host to the end of its object. In the mirror the registry sets that
// end: 0x10 bytes into a 0x40-byte entry leaves 0x30, and bytes outside every entry give false.
bool om_image_room(const void *host, uint64_t *bytes)
{
    const om_image_tables_s *t = om_image.tables;
    if (!t)
        return false;
    const uint8_t *h = (const uint8_t *)host;
    if (h >= t->mirror && h < t->mirror + t->size) {
        uint32_t a = t->start + (uint32_t)(h - t->mirror);
        const om_image_reg_s *r = reg_holding(a);
        if (!r)
            return false;
        *bytes = r->addr + r->size - a;
        return true;
    }
    const om_image_obj_s *o = hostidx_at_or_below(h);
    // The end pointer is refused here, unlike in om_image_ps2, as nothing is left behind it.
    if (!o || (uint64_t)(h - o->host) >= o->host_size)
        return false;
    *bytes = o->host_size - (uint64_t)(h - o->host);
    return true;
}

// Returns a host pointer only if n console bytes can be used there as one run.
void *om_image_field(uint32_t addr, uint32_t n)
{
    uint8_t *h = (uint8_t *)om_image_host(addr);
    uint64_t room = 0;
    if (!h || !om_image_room(h, &room) || room < n)
        return nullptr;
    // Each byte must map right behind the one before. Room alone does not show this, since a
    // converted layout may move fields apart or leave bytes without a host place.
    for (uint32_t b = 1; b < n; b++)
        if ((uint8_t *)om_image_host(addr + b) != h + b)
            return nullptr;
    return h;
}

// Visits rows in address order, passing over those that are empty, have no layout to read them by,
// or are opaque. The record given to fn lives only for that call.
void om_image_each(void (*fn)(const om_image_each_s *obj, void *user), void *user)
{
    for (uint32_t i = 0; i < om_image.nobjs; i++) {
        const om_image_obj_s *o = &om_image.objs[i];
        if (o->size == 0)
            continue;
        bool raw = o->flags & OM_OBJ_RAW;
        if (!raw && !o->desc)
            continue;
        if (o->desc && ((o->desc->flags & OM_XDESC_OPAQUE) || o->desc->retail_size == 0))
            continue;
        om_image_each_s e = {o->name, o->addr, o->size, o->host, o->desc, o->count};
        // Raw and plain rows are handed over as one block of bytes without a layout, so fn need
        // not walk elements. Past the tests above, a row that is not raw has a layout, which makes
        // reading its flags valid here.
        if (raw || (o->desc->flags & OM_XDESC_PLAIN)) {
            e.desc = nullptr;
            e.count = 1;
        }
        fn(&e, user);
    }
}

// Matches the values om_image_ptr_in keeps as numbers, after widening: 0xFFFFF and -1 pass,
// 0x100000 and -2 do not.
bool om_image_kept_int(int64_t value)
{
    return (value >= 0 && value < 0x100000) || value == -1;
}

void om_image_report(const om_image_stats_s *s, FILE *out)
{
    // The root counters are indexed by kind, so the words in this line must follow the order of
    // the kinds.
    fprintf(out, "roots: %u mirror, %u copied, %u converted, %u aliases, %u microcode packages\n", s->roots[0],
            s->roots[1], s->roots[2], s->roots[3], s->roots[4]);
    fprintf(out, "C definitions at retail addresses: %u\n", s->unit_objects);
    fprintf(out, "objects only pointers reach: %u (%llu bytes)\n", s->ptr_objects, (unsigned long long)s->ptr_bytes);
    fprintf(out, "data pointers: %u translated, %u small values or -1 kept, %u void pointers to unclaimed bytes\n",
            s->data_ptrs, s->kept_ints, s->unclaimed);
    fprintf(out, "code pointers: %u (%u to stubs), %u .vutext addresses made microcode package tokens\n",
            s->code_ptrs, s->stub_ptrs, s->vu_tokens);
}
