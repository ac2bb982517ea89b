// SHA-256 (FIPS 180-4). Whole blocks are hashed straight from the caller's
// bytes; only a partial block is buffered. The block function uses the CPU's
// SHA instructions where it has them and a portable one elsewhere.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { OM_SHA256_BLOCK = 64, OM_SHA256_DIGEST = 32, OM_SHA256_HEX = 65 };

typedef struct om_sha256_s {
    uint32_t state[8];
    uint64_t total;                  // bytes hashed so far
    uint8_t block[OM_SHA256_BLOCK];  // the partial block
} om_sha256_s;

void om_sha256_init(om_sha256_s *ctx);
void om_sha256_update(om_sha256_s *ctx, const void *bytes, size_t length);
void om_sha256_final(om_sha256_s *ctx, uint8_t digest[OM_SHA256_DIGEST]);
void om_sha256(const void *bytes, size_t length, uint8_t digest[OM_SHA256_DIGEST]);
void om_sha256_hex(const uint8_t digest[OM_SHA256_DIGEST], char text[OM_SHA256_HEX]);

// The block functions behind om_sha256_update, for tests and benchmarks:
// each hashes `blocks` whole 64-byte blocks into the state.
typedef void (*om_sha256_blocks_fn)(uint32_t state[8], const uint8_t *data, size_t blocks);
void om_sha256_blocks_portable(uint32_t state[8], const uint8_t *data, size_t blocks);
// Null when this CPU has no SHA instructions.
om_sha256_blocks_fn om_sha256_blocks_shani(void);
// Chooses the block function (null: the best this CPU has again).
void om_sha256_use(om_sha256_blocks_fn fn);
