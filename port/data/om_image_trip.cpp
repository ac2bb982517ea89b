// Checks of a built data image: the round trip of every registered object back
// to the console layout against the executable's bytes, and the seed check of
// the mirror roots.
#include "port/data/om_image.h"

#include <stdlib.h>
#include <string.h>

enum {
    OM_TRIP_SLOTS = 256,
    OM_TRIP_SHOWN = 40,               // differences printed in full
    OM_TRIP_SLOT_BASE = 0xF0000000u, // a remembered host pointer's stand-in word
    OM_TRIP_SLOT_LAST = 0xF00FFFFFu,
};

typedef struct om_trip_s {
    // Entry i belongs to the word OM_TRIP_SLOT_BASE + i, and only for the element being converted.
    const void *slots[OM_TRIP_SLOTS];
    uint32_t nslots;
    uint8_t *scratch;
    size_t scap;
    // Counts each difference, also those past the print limit, so that the closing line can say
    // how many were left out.
    uint32_t reported;
    jmp_buf jump;
    char *err;
    size_t errsize;
    FILE *out;
    om_trip_stats_s *stats;
} om_trip_s;

// The third pointer remembered in an element becomes 0xF0000002. A 257th ends the whole run
// through the fatal callback, as the slots are not grown.
static uint32_t remember(om_xctx *ctx, const void *p, const char *field)
{
    om_trip_s *tr = (om_trip_s *)ctx->user;
    if (tr->nslots == OM_TRIP_SLOTS)
        om_xfatal(ctx, field, "more than %d pointers outside the image in one element", OM_TRIP_SLOTS);
    tr->slots[tr->nslots] = p;
    return OM_TRIP_SLOT_BASE + tr->nslots++;
}

static uint32_t om_trip_ptr_out(om_xctx *ctx, const void *ptr, const om_xdesc *, const char *field)
{
    int64_t v = (int64_t)(intptr_t)ptr;
    // Integers held in a pointer field are tested first and go back as their low 32 bits; only
    // then is the value looked up as an address.
    if (om_image_kept_int(v))
        return (uint32_t)v;
    uint32_t a;
    if (om_image_ps2(ptr, &a))
        return a;
    return remember(ctx, ptr, field);
}

static uint32_t om_trip_addr_out(om_xctx *ctx, uint64_t value, const char *field)
{
    uint32_t a;
    if (om_image_ps2((const void *)(uintptr_t)value, &a))
        return a;
    if (const om_funcmap_entry *e = om_funcmap_find_host((om_hostfn)(uintptr_t)value))
        return e->retail_addr;
    // Accepts a plain number in either widening: 0xFFFFFFFE and the sign-extended
    // 0xFFFFFFFFFFFFFFFE both give back 0xFFFFFFFE. Anything wider cannot be a console word and is
    // remembered as a host pointer.
    if (value <= 0xFFFFFFFFu || ((int64_t)value < 0 && (int64_t)value >= INT32_MIN))
        return (uint32_t)value;
    return remember(ctx, (const void *)(uintptr_t)value, field);
}

static uint32_t om_trip_fn_out(om_xctx *ctx, om_hostfn fn, const char *field)
{
    if (const om_vu_prog_s *p = om_vu_prog((const void *)fn))
        return p->addr;
    return remember(ctx, (const void *)fn, field);
}

// Does not return to the converter: the text is copied into the caller's buffer, cut to its size,
// and control lands in om_image_roundtrip, which frees everything.
static void om_trip_fatal(om_xctx *ctx, const char *text)
{
    om_trip_s *tr = (om_trip_s *)ctx->user;
    snprintf(tr->err, tr->errsize, "%s", text);
    longjmp(tr->jump, 1);
}

static uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Needs 3 * n bytes in buf, terminator included: four bytes print as 11 characters plus the null.
// The callers pass at most four bytes and a buffer of 16.
static void hex(char *buf, const uint8_t *p, size_t n)
{
    buf[0] = 0;
    for (size_t i = 0; i < n; i++)
        sprintf(buf + strlen(buf), i ? " %02x" : "%02x", p[i]);
}

// One converted element against the executable's bytes at addr.
static void om_trip_compare(om_trip_s *tr, const char *name, int32_t index, uint8_t *conv, uint32_t n,
                            uint32_t addr, bool unit)
{
    const om_image_tables_s *t = om_image.tables;
    om_trip_stats_s *s = tr->stats;
    uint64_t dend = (uint64_t)t->start + t->size;
    const uint8_t *exe = t->mirror + (addr - t->start);
    // index is -1 for a lone object and counts from 0 in an array, so an array adds one to the
    // objects compared while its bytes are added element by element.
    if (index <= 0)
        (unit ? s->compared_units : s->compared_image)++;
    (unit ? s->bytes_units : s->bytes_image) += n;
    for (uint32_t i = 0; i < tr->nslots; i++) {
        for (uint32_t off = 0; off + 4 <= n; off += 4) {
            if (rd32(conv + off) != OM_TRIP_SLOT_BASE + i)
                continue;
            uint32_t w = rd32(exe + off);
            // Text can be compared only when the executable's own word points into the data range,
            // since only those bytes are in the mirror.
            if (w >= t->start && w < dend) {
                const char *a = (const char *)t->mirror + (w - t->start);
                const char *b = (const char *)tr->slots[i];
                size_t room = (size_t)(dend - w), k = 0;
                while (k < room && a[k] == b[k] && a[k])
                    k++;
                // Equal bytes here mean that both strings ended together. "ab" against "abc" stops
                // at k = 2 with 0 against 'c' and is no match. The limit on k keeps the mirror
                // side inside its buffer.
                if (k < room && a[k] == b[k]) {
                    memcpy(conv + off, &w, 4);
                    s->strings_matched++;
                }
            }
            break;
        }
    }
    tr->nslots = 0;
    if (memcmp(conv, exe, n) == 0)
        return;
    (unit ? s->differ_units : s->differ_image)++;
    if (++tr->reported > OM_TRIP_SHOWN || !tr->out)
        return;
    uint32_t first = 0;
    // Needs no bound, because memcmp has just shown that some byte below n differs.
    while (conv[first] == exe[first])
        first++;
    uint32_t ndiff = 0;
    for (uint32_t i = first; i < n; i++)
        ndiff += conv[i] != exe[i];
    char label[160], e[16], b[16];
    if (index >= 0)
        snprintf(label, sizeof label, "%s[%d]", name, (int)index);
    else
        snprintf(label, sizeof label, "%s", name);
    uint32_t show = n - first < 4 ? n - first : 4;
    hex(e, exe + first, show);
    hex(b, conv + first, show);
    uint32_t aligned = first & ~3u;
    bool slot = aligned + 4 <= n && rd32(conv + aligned) >= OM_TRIP_SLOT_BASE && rd32(conv + aligned) <= OM_TRIP_SLOT_LAST;
    fprintf(tr->out, "  %s +0x%x (0x%08x): ELF %s, back %s%s; %u bytes differ\n", label, (unsigned)first,
            (unsigned)(addr + first), e, b, slot ? " (a host pointer outside the image)" : "", (unsigned)ndiff);
}

static bool fits(uint32_t addr, uint64_t n)
{
    // The sum is made in 64 bits; in 32 bits, address 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and
    // seem to fit.
    const om_image_tables_s *t = om_image.tables;
    return addr >= t->start && (uint64_t)addr + n <= (uint64_t)t->start + t->size;
}

static void trip_elements(om_trip_s *tr, om_xctx *ctx, const char *name, const om_xdesc *d, const uint8_t *host,
                          uint32_t count, uint32_t addr, bool unit)
{
    if (!fits(addr, (uint64_t)count * d->retail_size))
        return;
    if (tr->scap < d->retail_size) {
        uint8_t *p = (uint8_t *)realloc(tr->scratch, d->retail_size);
        if (!p)
            om_xfatal(ctx, name, "out of memory");
        tr->scratch = p;
        tr->scap = d->retail_size;
    }
    for (uint32_t k = 0; k < count; k++) {
        int32_t index = count == 1 ? -1 : (int32_t)k;
        // Bytes that the conversion does not write must read as zero, not as what the previous
        // element left there.
        memset(tr->scratch, 0, d->retail_size);
        tr->nslots = 0;
        om_xr_elem(ctx, d, tr->scratch, host + (uint64_t)k * d->host_size, name, index);
        om_trip_compare(tr, name, index, tr->scratch, d->retail_size, addr + k * d->retail_size, unit);
    }
}

static void trip_raw(om_trip_s *tr, const char *name, const uint8_t *host, uint32_t size, uint32_t addr, bool unit)
{
    if (!fits(addr, size) || size == 0)
        return;
    if (tr->scap < size) {
        uint8_t *p = (uint8_t *)realloc(tr->scratch, size);
        if (!p) {
            // There is no conversion context here, so this does by hand what om_trip_fatal does.
            snprintf(tr->err, tr->errsize, "out of memory");
            longjmp(tr->jump, 1);
        }
        tr->scratch = p;
        tr->scap = size;
    }
    memcpy(tr->scratch, host, size);
    tr->nslots = 0;
    om_trip_compare(tr, name, -1, tr->scratch, size, addr, unit);
}

// True means that the comparison ran to its end, even if objects differ; the differences are in
// stats and out. False means no image, no memory or a failed conversion, with the reason in err.
bool om_image_roundtrip(om_trip_stats_s *stats, FILE *out, char *err, size_t errsize)
{
    memset(stats, 0, sizeof *stats);
    const om_image_tables_s *t = om_image.tables;
    if (!t) {
        snprintf(err, errsize, "no data image loaded");
        return false;
    }
    om_trip_s *tr = (om_trip_s *)calloc(1, sizeof *tr);
    om_xctx *ctx = (om_xctx *)calloc(1, sizeof *ctx);
    if (!tr || !ctx) {
        free(tr);
        free(ctx);
        snprintf(err, errsize, "out of memory");
        return false;
    }
    tr->err = err;
    tr->errsize = errsize;
    tr->out = out;
    tr->stats = stats;
    ctx->ptr_in = om_image_ptr_in;
    ctx->ptr_out = om_trip_ptr_out;
    ctx->addr_in = om_image_addr_in;
    ctx->addr_out = om_trip_addr_out;
    ctx->code_out = om_trip_fn_out;
    ctx->fatal = om_trip_fatal;
    ctx->user = tr;
    bool ok = true;
    // tr and ctx are set before this point and not assigned again, so they still hold their values
    // when a longjmp arrives here.
    if (setjmp(tr->jump)) {
        ok = false;
    } else {
        for (uint32_t i = 0; i < t->nroots; i++) {
            const om_image_root_s *r = &t->roots[i];
            // Mirror roots are left out because their host storage is the mirror, which would be
            // compared with itself.
            if (r->kind == OM_ROOT_CONVERTED && r->desc && r->count)
                trip_elements(tr, ctx, r->name, r->desc, (const uint8_t *)r->host, r->count, r->addr, false);
            else if (r->kind == OM_ROOT_COPIED)
                trip_raw(tr, r->name, (const uint8_t *)r->host, r->size, r->addr, false);
        }
        for (uint32_t i = 0; i < om_image.nptronly; i++) {
            const om_image_obj_s *o = &om_image.ptronly[i];
            trip_elements(tr, ctx, o->name, o->desc, o->host, o->count, o->addr, false);
        }
        for (uint32_t u = 0; u < t->nunits; u++) {
            const om_data_unit *unit = t->units[u];
            for (uint32_t j = 0; j < unit->count; j++) {
                const om_data_object *o = &unit->objects[j];
                if (o->retail_addr == 0 && o->retail_size == 0)
                    continue;
                if (o->flags & OM_DATA_RAW)
                    trip_raw(tr, o->name, (const uint8_t *)o->host, o->retail_size, o->retail_addr, true);
                else if (o->desc && o->count)
                    trip_elements(tr, ctx, o->name, o->desc, (const uint8_t *)o->host, o->count, o->retail_addr,
                                  true);
                else if (!o->desc)
                    stats->untyped++;
            }
        }
        if (tr->reported > OM_TRIP_SHOWN && out)
            fprintf(out, "  ... and %u more\n", (unsigned)(tr->reported - OM_TRIP_SHOWN));
    }
    free(tr->scratch);
    free(tr);
    free(ctx);
    return ok;
}

void om_image_trip_report(const om_trip_stats_s *s, FILE *out)
{
    fprintf(out, "round trip: %u image objects (%llu bytes), %u differ\n", s->compared_image,
            (unsigned long long)s->bytes_image, s->differ_image);
    fprintf(out,
            "C definitions against the ELF: %u (%llu bytes), %u differ, %u without a type; %u string pointers "
            "matched by text\n",
            s->compared_units, (unsigned long long)s->bytes_units, s->differ_units, s->untyped, s->strings_matched);
}

// Returns the number of problems, 0 also when no image is loaded. Each mirror root must hold its
// seed's bytes, or zeros if it has no seed.
int om_image_seed_check(FILE *out)
{
    const om_image_tables_s *t = om_image.tables;
    if (!t)
        return 0;
    uint32_t roots = 0, seeded = 0, differ = 0;
    int problems = 0;
    for (uint32_t i = 0; i < t->nroots; i++) {
        const om_image_root_s *r = &t->roots[i];
        if (r->kind != OM_ROOT_MIRROR)
            continue;
        roots++;
        if (r->size == 0) {
            fprintf(out, "  %s (0x%08x): no size, so its bytes cannot be checked\n", r->name, (unsigned)r->addr);
            problems++;
            continue;
        }
        if (!fits(r->addr, r->size))
            continue;
        const om_image_seed_s *seed = nullptr;
        for (uint32_t k = 0; k < t->nseeds && !seed; k++)
            if (t->seeds[k].addr == r->addr)
                seed = &t->seeds[k];
        if (seed)
            seeded++;
        const uint8_t *m = t->mirror + (r->addr - t->start);
        const uint8_t *sb = seed ? (const uint8_t *)seed->bytes : nullptr;
        for (uint32_t off = 0; off < r->size; off++) {
            // Bytes past the seed's end are expected to be zero: a 4-byte seed in a 16-byte root
            // leaves 12 bytes that must be 0.
            uint8_t want = sb && off < seed->size ? sb[off] : 0;
            if (m[off] == want)
                continue;
            char e[16];
            hex(e, m + off, r->size - off < 4 ? r->size - off : 4);
            fprintf(out, "  %s +0x%x (0x%08x): ELF %s, %s\n", r->name, (unsigned)off, (unsigned)(r->addr + off), e,
                    seed ? "not its seed" : "no seed");
            differ++;
            problems++;
            // One line per root is enough, so the check stops at its first wrong byte.
            break;
        }
    }
    fprintf(out, "other discs' mirror: %u roots, %u seeded, %u differ from the ELF\n", (unsigned)roots,
            (unsigned)seeded, (unsigned)differ);
    return problems;
}
