// The bounded RNC method-2 decoder. Every packed byte the program reads from
// a disc, an archive or an overlay folder goes through here, so no stream,
// however damaged, can make it read or write outside the ranges it is given.

#include "port/data/om_rnc.h"

#include <climits>
#include <cstring>

#include "port/host/sdl3/om_sdl3.h"

static uint32_t om_rnc_be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

bool om_rnc_header(const void *bytes, size_t length, uint32_t *unpacked, uint32_t *packed)
{
    if (!bytes || length < OM_RNC_HEADER_SIZE)
        return false;
    const om_rnc_header_s *h = (const om_rnc_header_s *)bytes;
    if (memcmp(h->signature, OM_RNC_SIGNATURE, sizeof OM_RNC_SIGNATURE) != 0)
        return false;
    if (unpacked)
        *unpacked = om_rnc_be32(h->unpacked_be);
    if (packed)
        *packed = om_rnc_be32(h->packed_be);
    return true;
}

int64_t om_rnc_place(uint32_t unpacked, uint32_t packed, int64_t room)
{
    const int64_t u = unpacked, p = packed;
    if (room < u + OM_RNC_INPLACE_SLACK || u + OM_RNC_INPLACE_LIMIT < p + OM_RNC_HEADER_SIZE)
        return -1;
    return u - p + OM_RNC_INPLACE_SLACK - OM_RNC_STORED_SKIP;
}

// The bit register holds the bits of the current bit byte not yet taken,
// followed by a marker 1 bit. When a shift leaves only zeros the marker has
// gone out and the next stream byte becomes the bit byte.
#define RNC_BIT(b)                                                  \
    do {                                                            \
        bits <<= 1;                                                 \
        if ((bits & 0xFF) == 0) {                                   \
            if (p == pend)                                          \
                goto truncated;                                     \
            unsigned n_ = *p++;                                     \
            (b) = n_ >> 7;                                          \
            bits = ((n_ << 1) | 1) & 0xFF;                          \
        } else {                                                    \
            (b) = bits >> 8;                                        \
            bits &= 0xFF;                                           \
        }                                                           \
    } while (0)

#define RNC_BYTE(v)                                                 \
    do {                                                            \
        if (p == pend)                                              \
            goto truncated;                                         \
        (v) = *p++;                                                 \
    } while (0)

int om_rnc_unpack(const uint8_t *in, const uint8_t *in_end, uint8_t *out, uint8_t *out_end)
{
    if (!in || !out || in_end <= in) {
        SDL_SetError("RNC stream is empty");
        return -1;
    }
    if (out_end < out)
        out_end = out;
    if (out_end - out > INT_MAX)
        out_end = out + INT_MAX;

    const uint8_t *p = in;
    const uint8_t *const pend = in_end;
    uint8_t *o = out;
    uint8_t *const oend = out_end;
    // The first bit byte's two top bits are flags this program does not use.
    unsigned bits = (((unsigned)*p++ << 2) | 2) & 0xFF;

    for (;;) {
        unsigned b, len, dist;
        RNC_BIT(b);
        if (!b) {
            if (p == pend)
                goto truncated;
            if (o == oend)
                goto full;
            *o++ = *p++;
            continue;
        }
        RNC_BIT(b);
        if (!b) {
            unsigned b3, b4;
            RNC_BIT(b3);
            RNC_BIT(b4);
            if (!b4) {
                len = 4 + b3;
            } else {
                unsigned b5;
                RNC_BIT(b5);
                len = 6 + 2 * b3 + b5;
                if (len == 9) {
                    unsigned v = 0;
                    for (int i = 0; i < 4; i++) {
                        RNC_BIT(b);
                        v = v * 2 + b;
                    }
                    size_t n = 12 + 4 * v;
                    if ((size_t)(pend - p) < n)
                        goto truncated;
                    if ((size_t)(oend - o) < n)
                        goto full;
                    // memmove: unpacking in place, a damaged stream can
                    // make the output reach the bytes still to be read.
                    memmove(o, p, n);
                    o += n;
                    p += n;
                    continue;
                }
            }
        } else {
            RNC_BIT(b);
            if (!b) {
                unsigned l;
                RNC_BYTE(l);
                len = 2;
                dist = l + 1;
                goto copy;
            }
            RNC_BIT(b);
            if (!b) {
                len = 3;
            } else {
                unsigned n;
                RNC_BYTE(n);
                if (n == 0) {
                    RNC_BIT(b);
                    if (b)
                        continue;  // the next chunk follows; nothing resets
                    return (int)(o - out);
                }
                len = n + 8;
            }
        }
        {
            // The distance's high part from its bit code, then the low byte.
            unsigned h = 0;
            RNC_BIT(b);
            if (b) {
                unsigned a, s;
                RNC_BIT(a);
                RNC_BIT(s);
                if (!s) {
                    if (a) {
                        h = 1;
                    } else {
                        RNC_BIT(b);
                        h = 2 + b;
                    }
                } else {
                    unsigned c, t;
                    RNC_BIT(c);
                    RNC_BIT(t);
                    if (t) {
                        h = 4 + 2 * a + c;
                    } else {
                        RNC_BIT(b);
                        h = 8 + 4 * a + 2 * c + b;
                    }
                }
            }
            unsigned l;
            RNC_BYTE(l);
            dist = 256 * h + l + 1;
        }
    copy:
        if (dist > (size_t)(o - out)) {
            SDL_SetError("RNC stream copies from %u bytes back after %zu bytes", dist, (size_t)(o - out));
            return -1;
        }
        if (len > (size_t)(oend - o))
            goto full;
        if (dist == 1) {
            memset(o, o[-1], len);
        } else if (dist >= len) {
            memcpy(o, o - dist, len);
        } else {
            // An overlapping copy repeats the bytes it has just written.
            // Steps of `dist` bytes never overlap within a step and give the
            // same bytes as a byte-by-byte copy.
            const uint8_t *s = o - dist;
            unsigned i = 0;
            if (dist >= 8)
                for (; i + dist <= len; i += dist)
                    memcpy(o + i, s + i, dist);
            for (; i < len; i++)
                o[i] = s[i];
        }
        o += len;
    }

truncated:
    SDL_SetError("RNC stream ends before its end mark");
    return -1;
full:
    SDL_SetError("RNC stream unpacks to more than %zu bytes", (size_t)(oend - out));
    return -1;
}
