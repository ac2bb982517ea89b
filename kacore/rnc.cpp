// The engine's RNC unpacker. It decodes the same method-2 stream as the
// port's bounded decoder, but with no bound of its own: the whole-file reader
// that calls it has checked the header's sizes, and the caller guarantees a
// sound stream and a destination of the unpacked size.

#include "kacore/rnc.h"

#include <cstdint>
#include <cstring>

#include "kacore/kafile.h"
#include "port/host/om_services.h"

enum { KA_RNC_HEADER_SIZE = 18, KA_RNC_SIZE_BYTES = 12 };
static const uint8_t ka_rnc_signature[4] = {'R', 'N', 'C', 2};

// One 8-bit register of the bits still to take, then a marker 1 bit.
#define KA_BIT(b)                                                   \
    do {                                                            \
        bits <<= 1;                                                 \
        if ((bits & 0xFF) == 0) {                                   \
            unsigned n_ = *p++;                                     \
            (b) = n_ >> 7;                                          \
            bits = ((n_ << 1) | 1) & 0xFF;                          \
        } else {                                                    \
            (b) = bits >> 8;                                        \
            bits &= 0xFF;                                           \
        }                                                           \
    } while (0)

int KaPPUnpack(const void *packed, void *dest)
{
    const uint8_t *p = (const uint8_t *)packed + KA_RNC_HEADER_SIZE;
    uint8_t *o = (uint8_t *)dest;
    unsigned bits = (((unsigned)*p++ << 2) | 2) & 0xFF;

    for (;;) {
        unsigned b, len, dist;
        KA_BIT(b);
        if (!b) {
            *o++ = *p++;
            continue;
        }
        KA_BIT(b);
        if (!b) {
            unsigned b3, b4;
            KA_BIT(b3);
            KA_BIT(b4);
            if (!b4) {
                len = 4 + b3;
            } else {
                unsigned b5;
                KA_BIT(b5);
                len = 6 + 2 * b3 + b5;
                if (len == 9) {
                    unsigned v = 0;
                    for (int i = 0; i < 4; i++) {
                        KA_BIT(b);
                        v = v * 2 + b;
                    }
                    unsigned n = 12 + 4 * v;
                    memmove(o, p, n);
                    o += n;
                    p += n;
                    continue;
                }
            }
        } else {
            KA_BIT(b);
            if (!b) {
                len = 2;
                dist = *p++ + 1u;
                goto copy;
            }
            KA_BIT(b);
            if (!b) {
                len = 3;
            } else {
                unsigned n = *p++;
                if (n == 0) {
                    KA_BIT(b);
                    if (b)
                        continue;
                    return 0;
                }
                len = n + 8;
            }
        }
        {
            unsigned h = 0;
            KA_BIT(b);
            if (b) {
                unsigned a, s;
                KA_BIT(a);
                KA_BIT(s);
                if (!s) {
                    if (a) {
                        h = 1;
                    } else {
                        KA_BIT(b);
                        h = 2 + b;
                    }
                } else {
                    unsigned c, t;
                    KA_BIT(c);
                    KA_BIT(t);
                    if (t) {
                        h = 4 + 2 * a + c;
                    } else {
                        KA_BIT(b);
                        h = 8 + 4 * a + 2 * c + b;
                    }
                }
            }
            dist = 256 * h + *p++ + 1;
        }
    copy:
        if (dist == 1) {
            memset(o, o[-1], len);
        } else if (dist >= len) {
            memcpy(o, o - dist, len);
        } else {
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
}

int KaPPGetSize(int handle)
{
    int here = KaFileSeek(handle, 0, 1);
    KaFileSeek(handle, 0, 0);
    uint8_t head[KA_RNC_SIZE_BYTES];
    int got = KaFileRead(handle, head, (int)sizeof head);
    int size;
    if (got == (int)sizeof head && memcmp(head, ka_rnc_signature, sizeof ka_rnc_signature) == 0)
        size = (int)((uint32_t)head[4] << 24 | (uint32_t)head[5] << 16 | (uint32_t)head[6] << 8 | head[7]);
    else
        size = KaFileOpenSize(handle);
    KaFileSeek(handle, here, 0);
    return size;
}

// The console's loader trusted the header's sizes; the file may come from an
// overlay folder that no manifest verified, so it is unpacked with the
// checked decoder (om_load_packed) and every bound is a fatal load error.
int KaPPLoadBuffer(int handle, void *dest, int room)
{
    int size = KaFileOpenSize(handle);
    uint8_t sig[sizeof ka_rnc_signature];
    if (size >= KA_RNC_HEADER_SIZE && KaFileSeek(handle, 0, 0) == 0 &&
        KaFileRead(handle, sig, (int)sizeof sig) == (int)sizeof sig && memcmp(sig, ka_rnc_signature, sizeof sig) == 0)
        return om_archive_services.load_packed(handle, size, dest, room);
    if (size < 0 || size > room)
        om_archive_services.load_fail("larger than its buffer", (unsigned)size, (unsigned)room);
    if (KaFileSeek(handle, 0, 0) != 0 || KaFileRead(handle, dest, size) != size)
        om_archive_services.load_fail("read failed", (unsigned)size, 0);
    return size;
}
