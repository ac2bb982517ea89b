/*
 * Runs single-element conversions through layout descriptors, translates byte offsets between the
 * two layouts, and maps code pointers both ways. The four public conversion calls funnel into one
 * routine that puts the element's name and index in path level 0 of the context; nested records
 * add further levels below it. When something cannot be converted, the fatal path joins those
 * levels into a dotted name, so the path must be set before a converter runs. The code pointer
 * counters add up across calls, since nothing here resets them.
 */
#include "port/data/om_xlayout.h"

#include "port/data/om_units.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// --- fixed descriptors -----------------------------------------------------
#define OM_PRIM(T, size) \
    const om_xdesc om_type_##T = {#T, size, size, size, size, OM_XDESC_PLAIN, nullptr, nullptr, nullptr, 0}
OM_PRIM(u8, 1);
OM_PRIM(s8, 1);
OM_PRIM(u16, 2);
OM_PRIM(s16, 2);
OM_PRIM(u32, 4);
OM_PRIM(s32, 4);
OM_PRIM(u64, 8);
OM_PRIM(s64, 8);
OM_PRIM(u128, 16);
OM_PRIM(f32, 4);
OM_PRIM(f64, 8);
#undef OM_PRIM

// Has no converter in either direction, so converting a void by value ends in om_xfatal, and
// offset 0 is the only one that translates.
const om_xdesc om_type_void = {"void", 0, 1, 0, 1, OM_XDESC_OPAQUE, nullptr, nullptr, nullptr, 0};
const om_xspan om_fnptr_span = {0, 0, 4, 8, 1, OM_XSPAN_POINTER, nullptr};
const om_xdesc om_type_fnptr = {"fnptr", 4, 4, 8, 8, 0, x_fnptr, xr_fnptr, &om_fnptr_span, 1};

// --- element conversion ----------------------------------------------------
static void convert(om_xctx *ctx, const om_xdesc *desc, void *dst, const void *src, const char *name,
                    int32_t index, bool to_host)
{
    // Level 0 belongs to the outermost element and depth becomes 1, so nested records start at
    // level 1. A converter must not re-enter here with the same context: it would overwrite this
    // level and come back with depth 0.
    ctx->path[0].name = name;
    ctx->path[0].index = index;
    ctx->depth = 1;
    // Plain types have equal sizes on both sides, so retail_size serves for both directions.
    if (desc->flags & OM_XDESC_PLAIN) {
        memcpy(dst, src, desc->retail_size);
    } else {
        om_xconv_fn fn = to_host ? desc->to_host : desc->to_retail;
        if (!fn)
            om_xfatal(ctx, nullptr, "%s cannot be converted (opaque)", desc->name);
        fn(dst, src, ctx);
    }
    ctx->depth = 0;
}

void om_x(om_xctx *ctx, const om_xdesc *desc, void *dst, const void *src, const char *name)
{
    convert(ctx, desc, dst, src, name, -1, true);
}

void om_xr(om_xctx *ctx, const om_xdesc *desc, void *dst, const void *src, const char *name)
{
    convert(ctx, desc, dst, src, name, -1, false);
}

void om_x_elem(om_xctx *ctx, const om_xdesc *desc, void *dst, const void *src, const char *name,
               int32_t index)
{
    convert(ctx, desc, dst, src, name, index, true);
}

void om_xr_elem(om_xctx *ctx, const om_xdesc *desc, void *dst, const void *src, const char *name,
                int32_t index)
{
    convert(ctx, desc, dst, src, name, index, false);
}

// --- offset translation ----------------------------------------------------
// One function for both directions: `from` picks the columns searched and
// measured, `to` the columns of the result.
static bool translate(const om_xdesc *desc, uint32_t off, uint32_t *out, bool from_retail)
{
    uint32_t size = from_retail ? desc->retail_size : desc->host_size;
    uint32_t other = from_retail ? desc->host_size : desc->retail_size;
    // The offset one past the end maps to the other layout's end, such as 4 to 8 for fnptr. No
    // span covers it, so it is answered before the search.
    if (off == size) {
        *out = other;
        return true;
    }
    if (off > size)
        return false;
    if (desc->flags & OM_XDESC_PLAIN) {
        *out = off;
        return true;
    }
    if (!desc->spans || desc->span_count == 0)
        return false;
    // Finds the first span that starts after off, which makes lo - 1 the last one starting at or
    // before it. This needs the spans sorted by offset in both columns.
    uint32_t lo = 0, hi = desc->span_count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t at = from_retail ? desc->spans[mid].retail_off : desc->spans[mid].host_off;
        if (at > off)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == 0)
        return false;
    const om_xspan *s = &desc->spans[lo - 1];
    uint32_t start = from_retail ? s->retail_off : s->host_off;
    uint32_t elem = from_retail ? s->retail_elem : s->host_elem;
    uint32_t rel = off - start;
    // An offset beyond the span's last element lies in padding and has no counterpart. The product
    // is taken in 64 bits so that a large count cannot wrap.
    if (elem == 0 || (uint64_t)rel >= (uint64_t)elem * s->count)
        return false;
    // For example, with a pointer span at offset 8 on both sides, retail offset 16 gives rel 8,
    // element 2 and within 0, so the host offset is 2 * 8 + 8 = 24.
    uint32_t i = rel / elem, within = rel % elem;
    // Only the start of a pointer translates, because its inner bytes do not correspond between 4
    // and 8 bytes.
    if (s->kind == OM_XSPAN_POINTER && within != 0)
        return false;
    if (s->kind == OM_XSPAN_NESTED) {
        if (!s->nested || !translate(s->nested, within, &within, from_retail))
            return false;
    }
    *out = i * (from_retail ? s->host_elem : s->retail_elem) + (from_retail ? s->host_off : s->retail_off) +
           within;
    return true;
}

bool om_xoff(const om_xdesc *desc, uint32_t retail_off, uint32_t *host_off)
{
    return translate(desc, retail_off, host_off, true);
}

bool om_xoff_host(const om_xdesc *desc, uint32_t host_off, uint32_t *retail_off)
{
    return translate(desc, host_off, retail_off, false);
}

// --- path and fatal errors -------------------------------------------------
void om_xpath(const om_xctx *ctx, const char *name, char *buf, size_t size)
{
    if (size == 0)
        return;
    size_t len = 0;
    buf[0] = 0;
    auto append = [&](const char *text) {
        size_t n = strlen(text);
        if (len + 1 >= size)
            return;
        if (n > size - 1 - len)
            n = size - 1 - len;
        memcpy(buf + len, text, n);
        len += n;
        buf[len] = 0;
    };
    // Clamped so that a bad depth cannot index outside the path array while an error is being
    // reported.
    int32_t depth = ctx->depth < 0 ? 0 : (ctx->depth > OM_XPATH_MAX ? OM_XPATH_MAX : ctx->depth);
    // The extra last round appends the caller's name without an index. Levels {"table", 3} and
    // {"pos", -1} with the name "x" give "table[3].pos.x".
    for (int32_t level = 0; level <= depth; level++) {
        const char *n = level == depth ? name : ctx->path[level].name;
        int32_t index = level == depth ? -1 : ctx->path[level].index;
        if (n && n[0]) {
            if (len > 0)
                append(".");
            append(n);
        }
        if (index >= 0) {
            char num[16];
            snprintf(num, sizeof num, "[%d]", (int)index);
            append(num);
        }
    }
}

void om_xfatal(om_xctx *ctx, const char *name, const char *fmt, ...)
{
    char text[OM_XFATAL_TEXT];
    om_xpath(ctx, name, text, sizeof text);
    size_t len = strlen(text);
    // The message needs room for the separator and a NUL; a path that fills the buffer is reported
    // alone. The NUL copied with ": " is overwritten by the formatted text.
    if (len + 2 <= sizeof text - 1) {
        memcpy(text + len, ": ", 3);
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text + len + 2, sizeof text - len - 2, fmt, ap);
        va_end(ap);
    }
    // The callback may leave without returning, for example by a long jump. If it does return, the
    // text goes to stderr and the process aborts, which keeps the noreturn promise.
    if (ctx->fatal)
        ctx->fatal(ctx, text);
    fprintf(stderr, "convert: %s\n", text);
    fflush(stderr);
    abort();
}

// --- code pointers ---------------------------------------------------------
om_hostfn om_fn_in(om_xctx *ctx, uint32_t addr, const char *field)
{
    if (addr == 0)
        return nullptr;
    if (const om_funcmap_entry *e = om_funcmap_find(addr)) {
        // Counts only addresses found in the function map, with stubs included in code_ptrs as
        // well. Addresses answered by code_in are left out of both counters.
        ctx->code_ptrs++;
        if (e->status == OM_FN_STUB)
            ctx->stub_ptrs++;
        return e->host;
    }
    if (ctx->code_in)
        return ctx->code_in(ctx, addr, field);
    om_xfatal(ctx, field, "no host function for code address 0x%08x", (unsigned)addr);
}

uint32_t om_fn_out(om_xctx *ctx, om_hostfn fn, const char *field)
{
    if (!fn)
        return 0;
    // The map is asked before the context's callback, as in om_fn_in, but this direction leaves
    // the counters alone.
    if (const om_funcmap_entry *e = om_funcmap_find_host(fn))
        return e->retail_addr;
    if (ctx->code_out)
        return ctx->code_out(ctx, fn, field);
    om_xfatal(ctx, field, "no PS2 address for a host function");
}

void x_fnptr(void *dst, const void *src, om_xctx *ctx)
{
    uint32_t addr;
    memcpy(&addr, src, 4);
    // With a null field name, an error path ends at the innermost element already on the path.
    om_hostfn fn = om_fn_in(ctx, addr, nullptr);
    memcpy(dst, &fn, sizeof fn);
}

void xr_fnptr(void *dst, const void *src, om_xctx *ctx)
{
    om_hostfn fn;
    memcpy(&fn, src, sizeof fn);
    uint32_t addr = om_fn_out(ctx, fn, nullptr);
    memcpy(dst, &addr, 4);
}
