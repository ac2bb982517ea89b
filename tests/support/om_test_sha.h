// A SHA-256 of what a test saw, for answers recorded once and compared
// byte for byte ever after.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "port/data/om_sha256.h"

struct om_test_sha {
    om_sha256_s ctx;
    om_test_sha() { om_sha256_init(&ctx); }
    void add(const void *p, size_t n)
    {
        if (n)
            om_sha256_update(&ctx, p, n);
    }
    void u32(uint32_t v) { add(&v, 4); }
    std::string hex()
    {
        uint8_t d[OM_SHA256_DIGEST];
        char h[OM_SHA256_HEX];
        om_sha256_final(&ctx, d);
        om_sha256_hex(d, h);
        return h;
    }
};
