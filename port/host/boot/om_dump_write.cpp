// Writing one state dump: every object of the data image, the superbuffer and
// the side records reached from them, converted back to the console layout;
// each pointer becomes a relocation between objects.
#include "port/host/boot/om_dump.h"

#include "port/data/om_image.h"
#include "port/host/sdl3/om_sdl3.h"

#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Builds one dump in memory and then writes it out. om_dump_write fills a table of objects with
// the superbuffer, the image's objects and the holes, then converts the table row by row; pointers
// met on the way append the records they reach, so the same loop gets to those too. A callback
// answers such a pointer with a numbered mark, which om_dump_place finds in the converted bytes
// and swaps for a relocation. The state sits in the single om_d, so one dump runs at a time, and
// errors leave through longjmp.
extern const om_xdesc *const om_type_catalogue[];
extern const uint32_t om_type_catalogue_count;

enum {
    OM_D_FIRST = 256,
    OM_D_MSG = 256,
    OM_D_SHOWN = 8, // conversion errors printed per dump
    OM_D_MAP_FIRST = 1024,
    OM_D_PATH = 256,
};
// A mark is OM_D_MARK plus its index, so mark 5 is 0xF0000005. Ordinary data can fall in that
// range as well, which is why om_dump_place also checks the index.
enum : uint32_t { OM_D_MARK = 0xF0000000u, OM_D_MARK_MASK = 0x0FFFFFFFu };

// Record layouts that end in a variable number of elements.
typedef struct om_dump_hack_s {
    const char *layout;
    const char *tail;
    uint32_t tail_console_off;
    uint32_t tail_host_off;
} om_dump_hack_s;

// Element k of a tail starts k element sizes after the tail offset: for shaddata_s that is counted
// from 4 on the console and from 8 on the host. Element 0 is converted with the fixed layout, so
// the tail loop begins at 1.
static const om_dump_hack_s om_dump_hacks[] = {
    {"shaddata_s", "shadslot_u", 4, 8},
    {"KAGCUTCAMSYS_s", "s8", 17, 33},
};

typedef struct om_dobj_s {
    uint32_t kind;
    // The row that addr is an offset into, or -1 when there is none.
    int32_t base;
    uint32_t addr;
    const char *name;
    char *path;
    const om_xdesc *desc;
    // Elements of desc; for a hole its size in bytes, and 0 once conversion has failed.
    uint32_t count;
    uint8_t *host;
    uint64_t host_size;
    const om_dump_hack_s *tail;
    const om_xdesc *tail_desc;
    uint32_t tail_count;
    uint8_t *cbytes;
    uint64_t csize;
    uint64_t first_reloc, nreloc;
    // Set when conversion starts; from then on type_side leaves the layout alone.
    uint8_t visited;
    uint8_t hole;
} om_dobj_s;

typedef struct om_reloc_s {
    int32_t offset;
    int32_t target;
    // Kept in host bytes until the file is written, because the target may still be given its
    // layout after this relocation is made.
    uint64_t target_off;
} om_reloc_s;

typedef struct om_mark_s {
    int32_t target;
    uint64_t offset;
    bool placed;
} om_mark_s;

typedef struct om_map_s {
    uint64_t *keys;
    int32_t *vals;
    uint32_t slots, entries;
} om_map_s;

typedef struct om_d_s {
    om_xctx ctx;
    om_dobj_s *objs;
    uint32_t nobjs, capobjs;
    om_reloc_s *relocs;
    uint64_t nrelocs, caprelocs;
    om_mark_s *marks;
    uint32_t nmarks, capmarks;
    // side maps the start of a heap record to its row, typed a superbuffer address to its row, and
    // ext an outside address to its place in exts.
    om_map_s side, typed, ext;
    uint64_t *exts;
    uint32_t nexts, capexts;
    uint8_t *super_start, *super_end;
    int32_t super;
    uint32_t failed, unplaced, retypes, unmappable;
    jmp_buf jump;
    char msg[OM_D_MSG];
    const char *field; // the field of the pointer being marked
} om_d_s;

static om_d_s om_d;

[[noreturn]] static void oom(void)
{
    snprintf(om_d.msg, sizeof om_d.msg, "out of memory");
    // Code 2 gives up the whole dump; om_dump_fatal uses 1, which costs a single object.
    longjmp(om_d.jump, 2);
}

static void *grow(void *p, uint64_t *cap, uint64_t need, size_t elem)
{
    if (need <= *cap)
        return p;
    // Capacity doubles from 256, so a need of 257 gives 512. When realloc fails, the old block is
    // still held by the caller's pointer and the capacity is left alone. On success the block may
    // have moved, so older pointers into it are stale.
    uint64_t n = *cap ? *cap : (uint64_t)OM_D_FIRST;
    while (n < need)
        n *= 2;
    void *q = realloc(p, (size_t)(n * elem));
    if (!q)
        oom();
    *cap = n;
    return q;
}

static void *grow32(void *p, uint32_t *cap, uint32_t need, size_t elem)
{
    uint64_t c = *cap;
    p = grow(p, &c, need, elem);
    *cap = (uint32_t)c;
    return p;
}

// --- address maps: open addressing, key 0 empty -------------------------------
static uint32_t map_slot(const om_map_s *m, uint64_t key)
{
    return (uint32_t)(((key / 8) * 0x9E3779B97F4A7C15ull) % m->slots);
}

// The value of key, inserting -1 on first use.
static int32_t *om_map_slot(om_map_s *m, uint64_t key)
{
    // Growing before the probe keeps at least half the slots empty, which is what ends the search
    // loops; 1024 slots double once 512 entries are in. A returned pointer holds only until the
    // next call that grows the map.
    if (2 * (uint64_t)m->entries + 2 > m->slots) {
        uint32_t old = m->slots, n = old ? old * 2 : (uint32_t)OM_D_MAP_FIRST;
        while (2 * (uint64_t)m->entries + 2 > n)
            n *= 2;
        uint64_t *ok = m->keys;
        int32_t *ov = m->vals;
        m->keys = (uint64_t *)calloc(n, sizeof *m->keys);
        m->vals = (int32_t *)calloc(n, sizeof *m->vals);
        if (!m->keys || !m->vals) {
            free(m->keys);
            free(m->vals);
            // The old arrays go back in place so that map_free can release them after the jump.
            m->keys = ok;
            m->vals = ov;
            oom();
        }
        m->slots = n;
        for (uint32_t i = 0; i < old; i++) {
            if (!ok[i])
                continue;
            uint32_t s = map_slot(m, ok[i]);
            while (m->keys[s])
                s = (s + 1) % n;
            m->keys[s] = ok[i];
            m->vals[s] = ov[i];
        }
        free(ok);
        free(ov);
    }
    uint32_t s = map_slot(m, key);
    while (m->keys[s] && m->keys[s] != key)
        s = (s + 1) % m->slots;
    if (!m->keys[s]) {
        m->keys[s] = key;
        m->vals[s] = -1;
        m->entries++;
    }
    return &m->vals[s];
}

static void map_free(om_map_s *m)
{
    free(m->keys);
    free(m->vals);
    memset(m, 0, sizeof *m);
}

// --- objects -------------------------------------------------------------------
static int32_t add_obj(const om_dobj_s *o)
{
    // The table may move here, so a row pointer taken earlier has to be fetched again by index.
    om_d.objs = (om_dobj_s *)grow32(om_d.objs, &om_d.capobjs, om_d.nobjs + 1, sizeof *om_d.objs);
    om_d.objs[om_d.nobjs] = *o;
    return (int32_t)om_d.nobjs++;
}

static char *current_path(void)
{
    char buf[OM_D_PATH];
    // om_d.field must be set before this runs, since it is handed to om_xpath. The copy made below
    // belongs to the row and is freed by om_dump_free.
    om_xpath(&om_d.ctx, om_d.field, buf, sizeof buf);
    char *p = strdup(buf);
    if (!p)
        oom();
    return p;
}

static const om_xdesc *find_desc(const char *name)
{
    if (strcmp(name, "s8") == 0)
        return &om_type_s8;
    for (uint32_t i = 0; i < om_type_catalogue_count; i++)
        if (strcmp(om_type_catalogue[i]->name, name) == 0)
            return om_type_catalogue[i];
    return nullptr;
}

static bool convertible(const om_xdesc *d)
{
    return d && d->retail_size && d->to_retail && !(d->flags & (OM_XDESC_PLAIN | OM_XDESC_OPAQUE));
}

static const om_dump_hack_s *hack_of(const om_xdesc *d)
{
    for (const om_dump_hack_s &h : om_dump_hacks)
        if (strcmp(h.layout, d->name) == 0)
            return &h;
    return nullptr;
}

// Gives a side record's object a layout (or raw bytes) from the pointer that
// reaches it.
static void type_side(int32_t idx, const om_heap_rec_s *rec, const om_xdesc *d)
{
    om_dobj_s *o = &om_d.objs[idx];
    if (!d || d->retail_size == 0)
        return;
    if (d->to_retail && !(d->flags & (OM_XDESC_PLAIN | OM_XDESC_OPAQUE)) && rec->size >= d->host_size &&
        o->desc != d) {
        // Bytes already converted are not redone. If they had a layout, the different one seen now
        // is counted as a retype.
        if (o->visited) {
            if (o->desc)
                om_d.retypes++;
            return;
        }
        // Before conversion the first layout given stays, but a record so far taken as raw bytes,
        // with no desc, can still get one here.
        if (o->desc && o->host_size)
            return;
        o->desc = d;
        o->tail = nullptr;
        o->tail_desc = nullptr;
        o->tail_count = 0;
        const om_dump_hack_s *h = hack_of(d);
        const om_xdesc *td = h ? find_desc(h->tail) : nullptr;
        if (rec->size > d->host_size && h && td && td->host_size) {
            o->count = 1;
            o->tail = h;
            o->tail_desc = td;
            // For shaddata_s the host tail starts at 8, so a 72-byte record with 16-byte elements
            // would hold (72 - 8) / 16 = 4 of them, element 0 included.
            o->tail_count = (uint32_t)((rec->size - h->tail_host_off) / td->host_size);
            o->host_size = rec->size;
        } else if (rec->size > d->host_size) {
            // A larger record is taken as an array: 100 bytes with a 24-byte layout give 4
            // elements and 96 bytes, and the remainder is left out.
            o->count = (uint32_t)(rec->size / d->host_size);
            o->host_size = (uint64_t)o->count * d->host_size;
        } else {
            o->count = 1;
            o->host_size = d->host_size;
        }
    } else if ((d->flags & OM_XDESC_PLAIN) && !o->desc && !o->host_size && !o->visited) {
        o->count = 1;
        o->host_size = rec->size;
    }
}

// Finds or adds the row that addr lies in and returns a mark for it. A heap record is tried first,
// then the superbuffer, and whatever is left becomes an external address. Offsets are in host
// bytes, so a pointer into the middle of a heap record refers to the record's own row.
static uint32_t om_dump_mark(const void *addr, const om_xdesc *d)
{
    uint8_t *a = (uint8_t *)addr;
    int32_t target;
    uint64_t offset = 0;
    if (const om_heap_rec_s *rec = om_heap_find(addr)) {
        int32_t *slot = om_map_slot(&om_d.side, (uint64_t)(uintptr_t)rec->addr);
        if (*slot < 0) {
            om_dobj_s o = {};
            uint8_t *shadow = (uint8_t *)rec->retail;
            // A record whose retail pointer falls in the superbuffer takes its place there as its
            // address; any other is written as having no console address.
            if (om_d.super >= 0 && shadow >= om_d.super_start && shadow < om_d.super_end) {
                o.kind = OM_DUMP_KIND_SUPER;
                o.base = om_d.super;
                o.addr = (uint32_t)(shadow - om_d.super_start);
            } else {
                o.kind = OM_DUMP_KIND_HOST;
                o.base = -1;
            }
            o.host = (uint8_t *)rec->addr;
            o.path = current_path();
            int32_t idx = add_obj(&o);
            slot = om_map_slot(&om_d.side, (uint64_t)(uintptr_t)rec->addr);
            *slot = idx;
        }
        target = *slot;
        type_side(target, rec, d);
        offset = (uint64_t)(a - (uint8_t *)rec->addr);
    } else if (om_d.super >= 0 && a >= om_d.super_start && a <= om_d.super_end) {
        // The end address itself still counts as inside, but only an object that fits whole gets a
        // typed row. Rows are keyed by address alone, so the first layout seen there stays.
        if (convertible(d) && a + d->host_size <= om_d.super_end) {
            int32_t *slot = om_map_slot(&om_d.typed, (uint64_t)(uintptr_t)a);
            if (*slot < 0) {
                om_dobj_s o = {};
                o.kind = OM_DUMP_KIND_SUPER;
                o.base = om_d.super;
                o.addr = (uint32_t)(a - om_d.super_start);
                o.desc = d;
                o.count = 1;
                o.host = a;
                o.host_size = d->host_size;
                o.path = current_path();
                int32_t idx = add_obj(&o);
                slot = om_map_slot(&om_d.typed, (uint64_t)(uintptr_t)a);
                *slot = idx;
            }
            target = *slot;
        } else {
            target = om_d.super;
            offset = (uint64_t)(a - om_d.super_start);
        }
    } else {
        int32_t *slot = om_map_slot(&om_d.ext, (uint64_t)(uintptr_t)a);
        if (*slot < 0) {
            om_d.exts = (uint64_t *)grow32(om_d.exts, &om_d.capexts, om_d.nexts + 1, sizeof *om_d.exts);
            om_d.exts[om_d.nexts] = (uint64_t)(uintptr_t)a;
            *slot = (int32_t)om_d.nexts++;
        }
        // Bit 31 tells an external target from a row: the third distinct address is 0x80000002.
        target = (int32_t)(OM_DUMP_EXTERNAL + (uint32_t)*slot);
    }
    om_d.marks = (om_mark_s *)grow32(om_d.marks, &om_d.capmarks, om_d.nmarks + 1, sizeof *om_d.marks);
    om_d.marks[om_d.nmarks] = {target, offset, false};
    return OM_D_MARK + om_d.nmarks++;
}

// Turns the marks written into one element's console bytes into relocations.
static void om_dump_place(uint8_t *bytes, uint64_t size, uint64_t elem_off)
{
    uint32_t placed = 0;
    for (uint64_t off = 0; off + 4 <= size && placed < om_d.nmarks; off += 4) {
        uint32_t w;
        memcpy(&w, bytes + off, 4);
        // A word is taken only if its index was handed out and not yet used, so each mark yields
        // at most one relocation.
        if (w < OM_D_MARK || (w & OM_D_MARK_MASK) >= om_d.nmarks || om_d.marks[w & OM_D_MARK_MASK].placed)
            continue;
        om_mark_s *m = &om_d.marks[w & OM_D_MARK_MASK];
        m->placed = true;
        placed++;
        om_d.relocs = (om_reloc_s *)grow(om_d.relocs, &om_d.caprelocs, om_d.nrelocs + 1, sizeof *om_d.relocs);
        // elem_off makes the offset relative to the object: a mark at 8 in an element at 32 is
        // recorded at 40. The word itself is then zeroed, leaving the relocation to carry the
        // pointer.
        om_d.relocs[om_d.nrelocs++] = {(int32_t)(elem_off + off), m->target, m->offset};
        memset(bytes + off, 0, 4);
    }
    // Marks whose word was not found are only counted; numbering then restarts for the next
    // element.
    om_d.unplaced += om_d.nmarks - placed;
    om_d.nmarks = 0;
}

// --- conversion callbacks ------------------------------------------------------
static uint32_t om_dump_ptr_out(om_xctx *, const void *ptr, const om_xdesc *pointee, const char *field)
{
    int64_t v = (int64_t)(intptr_t)ptr;
    if (om_image_kept_int(v))
        return (uint32_t)v;
    uint32_t a;
    if (om_image_ps2(ptr, &a))
        return a;
    om_d.field = field;
    return om_dump_mark(ptr, pointee);
}

static uint32_t om_dump_addr_out(om_xctx *, uint64_t value, const char *field)
{
    const void *p = (const void *)(uintptr_t)value;
    uint32_t a;
    if (om_image_ps2(p, &a))
        return a;
    if (const om_funcmap_entry *e = om_funcmap_find_host((om_hostfn)(uintptr_t)value))
        return e->retail_addr;
    // True when 32 bits can hold the number, unsigned or negative: a 64-bit -1 fits and goes out
    // as 0xFFFFFFFF. Memory known to the heap or the superbuffer is marked even when its address
    // would fit.
    bool fits = value <= 0xFFFFFFFFu || ((int64_t)value < 0 && (int64_t)value >= INT32_MIN);
    const uint8_t *b = (const uint8_t *)p;
    bool super = om_d.super >= 0 && b >= om_d.super_start && b <= om_d.super_end;
    if (om_heap_find(p) || super || !fits) {
        om_d.field = field;
        return om_dump_mark(p, &om_type_void);
    }
    return (uint32_t)value;
}

static uint32_t om_dump_fn_out(om_xctx *, om_hostfn fn, const char *field)
{
    if (const om_vu_prog_s *p = om_vu_prog((const void *)fn))
        return p->addr;
    om_d.field = field;
    return om_dump_mark((const void *)fn, &om_type_void);
}

static void om_dump_fatal(om_xctx *, const char *text)
{
    snprintf(om_d.msg, sizeof om_d.msg, "%s", text);
    longjmp(om_d.jump, 1);
}

// --- gathering -------------------------------------------------------------------
static void om_dump_root(const om_image_each_s *e, void *)
{
    om_dobj_s o = {};
    o.kind = OM_DUMP_KIND_IMAGE;
    o.base = -1;
    o.addr = e->addr;
    o.name = e->name;
    o.desc = e->desc;
    o.count = e->count;
    o.host = (uint8_t *)e->host;
    o.host_size = e->desc ? (uint64_t)e->count * e->desc->host_size : e->size;
    add_obj(&o);
}

static void om_dump_hole(const void *addr, size_t size, const char *name, void *)
{
    const uint8_t *a = (const uint8_t *)addr;
    if (om_d.super < 0 || size == 0 || a < om_d.super_start || a >= om_d.super_end)
        return;
    om_dobj_s o = {};
    o.kind = OM_DUMP_KIND_SUPER;
    o.base = om_d.super;
    o.addr = (uint32_t)(a - om_d.super_start);
    o.name = name;
    o.count = (uint32_t)size;
    o.hole = 1;
    add_obj(&o);
}

static void convert_elem(const om_xdesc *d, uint8_t *dst, const uint8_t *src, const char *root, int32_t index,
                         uint64_t elem_off, uint8_t *bytes)
{
    om_xr_elem(&om_d.ctx, d, dst, src, root, index);
    om_dump_place(bytes + elem_off, d->retail_size, elem_off);
}

static void convert_obj(uint32_t i)
{
    om_dobj_s *o = &om_d.objs[i];
    o->visited = 1;
    // Noted before anything can fail: om_dump_write cuts the relocations back to this point when
    // the object is lost.
    o->first_reloc = om_d.nrelocs;
    const om_xdesc *d = o->desc;
    if (!d)
        return;
    uint64_t cs = (uint64_t)(o->count ? o->count : 1) * d->retail_size;
    if (o->tail) {
        uint64_t t = o->tail->tail_console_off + (uint64_t)o->tail_count * o->tail_desc->retail_size;
        if (t > cs)
            cs = t;
    }
    o->cbytes = (uint8_t *)calloc(1, cs ? (size_t)cs : 1);
    if (!o->cbytes)
        oom();
    o->csize = o->tail ? cs : (uint64_t)o->count * d->retail_size;
    const char *root = o->name ? o->name : d->name;
    // Objects may be added (and the table moved) while converting: re-read
    // the row through its index after every call.
    uint8_t *host = o->host, *bytes = o->cbytes;
    uint32_t count = o->count;
    if (count == 1) {
        convert_elem(d, bytes, host, root, -1, 0, bytes);
    } else {
        for (uint32_t k = 0; k < count; k++)
            convert_elem(d, bytes + (uint64_t)k * d->retail_size, host + (uint64_t)k * d->host_size, root,
                         (int32_t)k, (uint64_t)k * d->retail_size, bytes);
    }
    o = &om_d.objs[i];
    if (o->tail && o->tail_count >= 2) {
        const om_dump_hack_s *h = o->tail;
        const om_xdesc *td = o->tail_desc;
        uint32_t tcount = o->tail_count;
        bool copy = td->retail_size == 0 || !td->to_retail || (td->flags & (OM_XDESC_PLAIN | OM_XDESC_OPAQUE));
        for (uint32_t k = 1; k < tcount; k++) {
            const uint8_t *src = host + h->tail_host_off + (uint64_t)k * td->host_size;
            uint64_t at = h->tail_console_off + (uint64_t)k * td->retail_size;
            if (copy)
                memcpy(bytes + at, src, td->retail_size);
            else
                om_xr_elem(&om_d.ctx, td, bytes + at, src, root, (int32_t)k);
            om_dump_place(bytes + at, td->retail_size, at);
        }
    }
    o = &om_d.objs[i];
    o->nreloc = om_d.nrelocs - o->first_reloc;
}

// --- the file --------------------------------------------------------------------
typedef struct om_out_s {
    uint8_t *p;
    uint64_t n, cap;
} om_out_s;

static void put(om_out_s *b, const void *data, uint64_t n)
{
    b->p = (uint8_t *)grow(b->p, &b->cap, b->n + n, 1);
    if (data)
        memcpy(b->p + b->n, data, (size_t)n);
    else
        memset(b->p + b->n, 0, (size_t)n);
    b->n += n;
}

static void put32(om_out_s *b, uint32_t v)
{
    put(b, &v, 4);
}

static void put_text(om_out_s *b, const char *s)
{
    // Written as a 16-bit length and the characters without a terminator; null counts as empty,
    // and text beyond 65535 bytes is cut.
    size_t n = s ? strlen(s) : 0;
    if (n > 0xFFFF)
        n = 0xFFFF;
    uint16_t k = (uint16_t)n;
    put(b, &k, 2);
    put(b, s, n);
}

// The console offset for a host offset into a target object.
static uint32_t target_offset(const om_reloc_s *r)
{
    if ((uint32_t)r->target >= OM_DUMP_EXTERNAL)
        return 0;
    const om_dobj_s *t = &om_d.objs[r->target];
    const om_xdesc *d = t->desc;
    if (!d || !d->host_size)
        return (uint32_t)r->target_off;
    uint64_t off = r->target_off;
    uint64_t base, esize, csize;
    const om_xdesc *ed;
    if (t->tail && off >= t->tail->tail_host_off + (uint64_t)t->tail_desc->host_size) {
        ed = t->tail_desc;
        off -= t->tail->tail_host_off;
        base = t->tail->tail_console_off;
        esize = ed->host_size;
        csize = ed->retail_size;
    } else {
        ed = d;
        base = 0;
        esize = d->host_size;
        csize = d->retail_size;
    }
    // With 24 host and 16 console bytes per element, host offset 56 is element 2 with 8 left over:
    // the result is 32 plus the console place of byte 8. If om_xoff_host finds none, the element's
    // start is used and the case is counted.
    uint64_t elem = off / esize, rem = off % esize;
    uint32_t crem = 0;
    if (rem && !om_xoff_host(ed, (uint32_t)rem, &crem)) {
        om_d.unmappable++;
        crem = 0;
    }
    return (uint32_t)(base + elem * csize + crem);
}

static void om_dump_free(void)
{
    for (uint32_t i = 0; i < om_d.nobjs; i++) {
        free(om_d.objs[i].path);
        free(om_d.objs[i].cbytes);
    }
    free(om_d.objs);
    free(om_d.relocs);
    free(om_d.marks);
    free(om_d.exts);
    map_free(&om_d.side);
    map_free(&om_d.typed);
    map_free(&om_d.ext);
    // Zeroed state is a valid empty one, so this can run before the first dump and twice in a row.
    memset(&om_d, 0, sizeof om_d);
}

static bool write_file(const char *path, const om_out_s *b)
{
    char *tmp = nullptr;
    // Written beside the target and renamed only after a full write, sync and close, so that a
    // failure on the way leaves what was at path in place.
    if (SDL_asprintf(&tmp, "%s.tmp", path) < 0 || !tmp)
        return false;
    SDL_IOStream *io = SDL_IOFromFile(tmp, "wb");
    bool ok = io && SDL_WriteIO(io, b->p, (size_t)b->n) == b->n && om_sdl3_sync_io(io);
    if (io && !SDL_CloseIO(io))
        ok = false;
    ok = ok && SDL_RenamePath(tmp, path);
    if (!ok)
        SDL_RemovePath(tmp);
    SDL_free(tmp);
    return ok;
}

// Returns true even when single objects failed; their number is in the file. False means out of
// memory or a file that could not be written, with the reason in err.
bool om_dump_write(const char *path, int32_t vblank, uint32_t absolute, bool heap, char *err, size_t errsize)
{
    om_dump_free();
    om_d.super = -1;
    om_d.ctx.ptr_out = om_dump_ptr_out;
    om_d.ctx.addr_out = om_dump_addr_out;
    om_d.ctx.code_out = om_dump_fn_out;
    om_d.ctx.fatal = om_dump_fatal;
    om_d.ctx.user = &om_d;
    om_out_s out = {};
    // Volatile: read again after a conversion error comes back to the setjmp.
    volatile uint32_t i = 0;
    // Keeps the gathering from running again after a jump back.
    volatile int stage = 0;
    int why = setjmp(om_d.jump);
    if (why == 2) {
        snprintf(err, errsize, "%s", om_d.msg);
        free(out.p);
        om_dump_free();
        return false;
    }
    if (why == 1) {
        // The object being converted is lost; the rest goes on.
        om_dobj_s *o = &om_d.objs[i];
        if (om_d.failed++ < OM_D_SHOWN) {
            fprintf(stderr, "dump: %s: %s\n", o->name ? o->name : o->path ? o->path : "?", om_d.msg);
            fflush(stderr);
        }
        // The row stays, as an empty one, so that the indices in other relocations still hold; its
        // own relocations and pending marks are dropped. The nesting depth is reset because the
        // jump cut the conversion off at whatever level it had reached.
        om_d.nrelocs = o->first_reloc;
        om_d.nmarks = 0;
        o->nreloc = 0;
        o->count = 0;
        o->csize = 0;
        om_d.ctx.depth = 0;
        i = i + 1;
    }
    if (stage == 0) {
        stage = 1;
        // The superbuffer comes first because om_dump_hole needs its row. Without heap its bytes
        // are left out, but the row remains as the base of others.
        if (superbuffer_base) {
            om_d.super_start = superbuffer_base;
            om_d.super_end = superbuffer_end;
            om_dobj_s o = {};
            o.kind = OM_DUMP_KIND_HOST;
            o.base = -1;
            o.name = "superbuffer";
            o.count = 1;
            if (heap) {
                o.host = superbuffer_base;
                o.host_size = (uint64_t)(superbuffer_end - superbuffer_base);
            }
            om_d.super = add_obj(&o);
        }
        om_image_each(om_dump_root, nullptr);
        om_heap_each_hole(om_dump_hole, nullptr);
    }
    // nobjs is read anew on each pass: with 100 rows gathered, a record first reached from row 3
    // becomes row 100 and is converted in its turn.
    for (; i < om_d.nobjs; i = i + 1)
        convert_obj(i);

    // The file.
    put(&out, OM_DUMP_MAGIC, 8);
    put32(&out, (uint32_t)vblank);
    put32(&out, absolute);
    for (uint32_t k = 0; k < om_d.nobjs; k++) {
        const om_dobj_s *o = &om_d.objs[k];
        uint64_t n = o->desc ? o->csize : o->host_size;
        put32(&out, k);
        put32(&out, o->kind);
        put32(&out, (uint32_t)o->base);
        put32(&out, o->addr);
        put32(&out, (uint32_t)n);
        put32(&out, o->count);
        put_text(&out, o->name);
        put_text(&out, o->hole ? "hole" : o->desc ? o->desc->name : nullptr);
        put_text(&out, o->path);
        if (o->desc)
            put(&out, o->cbytes, n);
        else
            put(&out, o->host, n);
        put32(&out, (uint32_t)o->nreloc);
        for (uint64_t r = 0; r < o->nreloc; r++) {
            const om_reloc_s *rl = &om_d.relocs[o->first_reloc + r];
            put32(&out, (uint32_t)rl->offset);
            put32(&out, (uint32_t)rl->target);
            put32(&out, target_offset(rl));
        }
    }
    put32(&out, OM_DUMP_END);
    put32(&out, om_d.nexts);
    put(&out, om_d.exts, (uint64_t)om_d.nexts * 8);
    put32(&out, om_d.failed);
    put32(&out, om_d.unplaced);
    put32(&out, om_d.retypes);
    put32(&out, om_d.unmappable);
    bool ok = write_file(path, &out);
    if (!ok)
        snprintf(err, errsize, "%s: cannot write", path);
    free(out.p);
    om_dump_free();
    return ok;
}
