// The pieces every generated converter is made of (tools/gen/om_gen.py): one
// template per span kind and direction. Kept inline so that a converter is
// straight-line code.
#pragma once

#include "port/data/om_xlayout.h"

#include <string.h>

typedef unsigned char om_xb;

static inline void om_xg_ptr_in(om_xctx *c, om_xb *d, const om_xb *s, uint32_t n, const om_xdesc *pointee,
                                const char *field)
{
    for (uint32_t i = 0; i < n; i++) {
        uint32_t v;
        memcpy(&v, s + 4 * i, 4);
        void *p = v ? c->ptr_in(c, v, pointee, field) : nullptr;
        memcpy(d + 8 * i, &p, 8);
    }
}

static inline void om_xg_ptr_out(om_xctx *c, om_xb *d, const om_xb *s, uint32_t n, const om_xdesc *pointee,
                                 const char *field)
{
    for (uint32_t i = 0; i < n; i++) {
        void *p;
        memcpy(&p, s + 8 * i, 8);
        uint32_t v = p ? c->ptr_out(c, p, pointee, field) : 0;
        memcpy(d + 4 * i, &v, 4);
    }
}

static inline void om_xg_fn_in(om_xctx *c, om_xb *d, const om_xb *s, uint32_t n, const char *field)
{
    for (uint32_t i = 0; i < n; i++) {
        uint32_t v;
        memcpy(&v, s + 4 * i, 4);
        om_hostfn f = om_fn_in(c, v, field);
        memcpy(d + 8 * i, &f, 8);
    }
}

static inline void om_xg_fn_out(om_xctx *c, om_xb *d, const om_xb *s, uint32_t n, const char *field)
{
    for (uint32_t i = 0; i < n; i++) {
        om_hostfn f;
        memcpy(&f, s + 8 * i, 8);
        uint32_t v = om_fn_out(c, f, field);
        memcpy(d + 4 * i, &v, 4);
    }
}

static inline void om_xg_addr_in(om_xctx *c, om_xb *d, const om_xb *s, int is_signed, const char *field)
{
    uint32_t v;
    memcpy(&v, s, 4);
    uint64_t h = c->addr_in(c, v, is_signed, field);
    memcpy(d, &h, 8);
}

static inline void om_xg_addr_out(om_xctx *c, om_xb *d, const om_xb *s, const char *field)
{
    uint64_t h;
    memcpy(&h, s, 8);
    uint32_t v = c->addr_out(c, h, field);
    memcpy(d, &v, 4);
}

// A nested record (or an array of them): each element goes on the path as
// {field, index}, index -1 for a single record.
static inline void om_xg_nested(om_xctx *c, om_xconv_fn fn, om_xb *d, uint32_t delem, const om_xb *s,
                                uint32_t selem, uint32_t n, bool array, const char *field)
{
    if (c->depth >= OM_XPATH_MAX)
        om_xfatal(c, field, "nested too deep");
    int32_t at = c->depth++;
    c->path[at].name = field;
    for (uint32_t i = 0; i < n; i++) {
        c->path[at].index = array ? (int32_t)i : -1;
        fn(d + i * delem, s + i * selem, c);
    }
    c->depth = at;
}
