#include "port/host/om_hz.h"

#include "port/data/om_image.h"
#include "port/host/om_services.h"

#include <string.h>

int32_t om_hz = 50;

enum { OM_LINE_NS_50 = 64000, OM_LINE_NS_60 = 63556 };

const om_hz_row_s *om_hz_patches;
uint32_t om_hz_patch_count;

int32_t om_hz_set(int32_t rate)
{
    om_hz = rate == 60 ? 60 : 50;
    return om_hz;
}

int64_t om_hz_line_ns(void)
{
    return om_hz == 60 ? OM_LINE_NS_60 : OM_LINE_NS_50;
}

int om_hz_apply(const om_hz_row_s *rows, uint32_t count, om_hz_lookup_fn lookup)
{
    int left = 0;
    for (uint32_t i = 0; i < count; i++) {
        const om_hz_row_s *r = &rows[i];
        uint32_t n = r->width == OM_HZ_FLOAT ? 4 : r->width;
        uint32_t want = r->width == OM_HZ_FLOAT ? r->float50 : r->int50;
        uint32_t put = r->width == OM_HZ_FLOAT ? r->float60 : r->int60;
        uint8_t expect[4], repl[4];
        for (uint32_t k = 0; k < 4; k++) {
            expect[k] = (uint8_t)(want >> (8 * k));
            repl[k] = (uint8_t)(put >> (8 * k));
        }
        uint8_t *host = n <= 4 ? (uint8_t *)lookup(r->addr, r) : nullptr;
        if (!host || memcmp(host, expect, n) != 0) {
            left++;
            continue;
        }
        memcpy(host, repl, n);
    }
    return left;
}

// A row's bytes are patched only where they are one run of host bytes in one
// object: a value whose bytes the host keeps apart, or that would run past
// the object, is left as it is (and counted).
void *om_hz_image_lookup(uint32_t addr, const om_hz_row_s *row)
{
    return om_data_services.image_field(addr, row->width == OM_HZ_FLOAT ? 4 : row->width);
}

int om_hz_patch(void)
{
    return om_hz_apply(om_hz_patches, om_hz_patch_count, om_hz_image_lookup);
}

bool om_demos(void)
{
    return om_hz != 60;
}
