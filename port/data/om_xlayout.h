// Layout descriptors and the conversion runtime: how a record's bytes in the
// console layout (32-bit little-endian, 32-bit pointers, console alignment)
// correspond to the host layout, and the context every conversion runs with.
// A conversion never allocates and never decides what a pointer means: every
// pointer, integer-or-address value and code address goes to a callback of
// the context, whose owner decides. Failures go through om_xfatal; there is
// no error return.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct om_xctx om_xctx;
typedef struct om_xdesc om_xdesc;

// One element each way: (destination element, source element, context).
typedef void (*om_xconv_fn)(void *dst, const void *src, om_xctx *ctx);
// The generic host function of the unit function maps.
typedef void (*om_hostfn)(void);

enum {
    OM_XDESC_PLAIN = 1u << 0,  // byte-identical in both layouts
    OM_XDESC_OPAQUE = 1u << 1, // no layout known; never converted by value
    OM_XDESC_HOOKED = 1u << 2, // the converters call a field hook
};

enum {
    OM_XSPAN_BYTES = 0,   // copied unchanged
    OM_XSPAN_POINTER = 1, // 32-bit retail word <-> 64-bit host pointer
    OM_XSPAN_NESTED = 2,  // a nested record, converted by its descriptor
};

// One run of the retail record and its host counterpart.
typedef struct om_xspan {
    uint32_t retail_off;
    uint32_t host_off;
    uint32_t retail_elem;
    uint32_t host_elem;
    uint32_t count;
    uint32_t kind;
    const om_xdesc *nested; // kind 2 only
} om_xspan;

struct om_xdesc {
    const char *name;
    uint32_t retail_size, retail_align;
    uint32_t host_size, host_align;
    uint32_t flags;
    om_xconv_fn to_host;
    om_xconv_fn to_retail;
    const om_xspan *spans;
    uint32_t span_count;
};

enum { OM_XPATH_MAX = 32, OM_XFATAL_TEXT = 512 };

typedef struct om_xpathent {
    const char *name; // or null
    int32_t index;    // -1 for none
} om_xpathent;

struct om_xctx {
    void *(*ptr_in)(om_xctx *ctx, uint32_t value, const om_xdesc *pointee, const char *field);
    uint32_t (*ptr_out)(om_xctx *ctx, const void *ptr, const om_xdesc *pointee, const char *field);
    uint64_t (*addr_in)(om_xctx *ctx, uint32_t value, int is_signed, const char *field);
    uint32_t (*addr_out)(om_xctx *ctx, uint64_t value, const char *field);
    om_hostfn (*code_in)(om_xctx *ctx, uint32_t addr, const char *field);
    uint32_t (*code_out)(om_xctx *ctx, om_hostfn fn, const char *field);
    void (*fatal)(om_xctx *ctx, const char *text);
    // The owner zeroes user through stub_ptrs before a run.
    void *user;
    om_xpathent path[OM_XPATH_MAX];
    int32_t depth;
    uint32_t code_ptrs;
    uint32_t stub_ptrs;
};

// The fixed descriptors: primitives, void and code pointers.
extern const om_xdesc om_type_u8, om_type_s8, om_type_u16, om_type_s16, om_type_u32, om_type_s32,
    om_type_u64, om_type_s64, om_type_u128, om_type_f32, om_type_f64;
extern const om_xdesc om_type_void;
extern const om_xdesc om_type_fnptr;
extern const om_xspan om_fnptr_span;

void om_x(om_xctx *ctx, const om_xdesc *desc, void *dst, const void *src, const char *name);
void om_xr(om_xctx *ctx, const om_xdesc *desc, void *dst, const void *src, const char *name);
void om_x_elem(om_xctx *ctx, const om_xdesc *desc, void *dst, const void *src, const char *name,
               int32_t index);
void om_xr_elem(om_xctx *ctx, const om_xdesc *desc, void *dst, const void *src, const char *name,
                int32_t index);

bool om_xoff(const om_xdesc *desc, uint32_t retail_off, uint32_t *host_off);
bool om_xoff_host(const om_xdesc *desc, uint32_t host_off, uint32_t *retail_off);

void om_xpath(const om_xctx *ctx, const char *name, char *buf, size_t size);
[[noreturn]] void om_xfatal(om_xctx *ctx, const char *name, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

om_hostfn om_fn_in(om_xctx *ctx, uint32_t addr, const char *field);
uint32_t om_fn_out(om_xctx *ctx, om_hostfn fn, const char *field);
void x_fnptr(void *dst, const void *src, om_xctx *ctx);
void xr_fnptr(void *dst, const void *src, om_xctx *ctx);
