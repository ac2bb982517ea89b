// SHA-256: a portable block function and one on the x86 SHA extensions,
// chosen once at run time.
#include "port/data/om_sha256.h"

#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define OM_SHA256_X86 1
#endif

// The order matters to both block functions: the portable one takes entry i in round i, and the
// SHA-extension one loads four neighbouring entries for each group of rounds.
static const uint32_t om_sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

static const uint32_t om_sha256_iv[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n must stay between 1 and 31; with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
static inline uint32_t om_sha256_ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

static inline uint32_t om_sha256_be32(const uint8_t *p)
{
    // Building the word byte by byte works for any alignment and host byte order: 01 02 03 04
    // gives 0x01020304. The casts keep a high first byte from being shifted into the sign bit of
    // an int.
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

void om_sha256_blocks_portable(uint32_t state[8], const uint8_t *data, size_t blocks)
{
    for (; blocks > 0; blocks--, data += OM_SHA256_BLOCK) {
        uint32_t w[64];
        for (int i = 0; i < 16; i++)
            w[i] = om_sha256_be32(data + 4 * i);
        // Each new word depends on those 2, 7, 15 and 16 places before it, so the loop has to run
        // upwards. The sums wrap modulo 2^32, as the algorithm requires.
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = om_sha256_ror(w[i - 15], 7) ^ om_sha256_ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = om_sha256_ror(w[i - 2], 17) ^ om_sha256_ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; i++) {
            uint32_t s1 = om_sha256_ror(e, 6) ^ om_sha256_ror(e, 11) ^ om_sha256_ror(e, 25);
            uint32_t ch = (e & f) ^ (~e & g);
            uint32_t t1 = h + s1 + ch + om_sha256_k[i] + w[i];
            uint32_t s0 = om_sha256_ror(a, 2) ^ om_sha256_ror(a, 13) ^ om_sha256_ror(a, 22);
            uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = s0 + maj;
            // The variables move down one place from h to a, so each is read before it is
            // overwritten; e must take the old d, and t1 and t2 are already worked out from the
            // old values.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The result is added to the state, not stored over it, which chains each block to the
        // ones before it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef OM_SHA256_X86
// The SHA extensions keep the state as two vectors, ABEF and CDGH. Each group
// of four rounds is one sha256rnds2 pair; the message schedule runs three
// groups ahead with sha256msg1 and sha256msg2.
__attribute__((target("sha,sse4.1,ssse3"))) static void om_sha256_blocks_ni(uint32_t state[8], const uint8_t *data,
                                                                             size_t blocks)
{
    // Reverses the bytes inside each 32-bit lane: message bytes 01 02 03 04 load as 0x04030201 and
    // become 0x01020304.
    const __m128i shuf = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i *k = (const __m128i *)om_sha256_k;
    __m128i tmp = _mm_loadu_si128((const __m128i *)&state[0]); // DCBA
    __m128i st1 = _mm_loadu_si128((const __m128i *)&state[4]); // HGFE
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                        // CDAB
    st1 = _mm_shuffle_epi32(st1, 0x1B);                        // EFGH
    __m128i st0 = _mm_alignr_epi8(tmp, st1, 8);                // ABEF
    st1 = _mm_blend_epi16(st1, tmp, 0xF0);                     // CDGH

    for (; blocks > 0; blocks--, data += OM_SHA256_BLOCK) {
        const __m128i abef = st0, cdgh = st1;
        __m128i m[4];
#pragma GCC unroll 16
        // r counts groups of four rounds, so 16 passes make the 64 rounds. m is a ring of the last
        // four groups of message words; only the first four passes fill it from the data.
        for (int r = 0; r < 16; r++) {
            if (r < 4)
                m[r] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(data + 16 * r)), shuf);
            const __m128i cur = m[r & 3];
            __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(k + r));
            st1 = _mm_sha256rnds2_epu32(st1, st0, msg);
            // Completes the words for the next group. At r = 3, m[0] already went through
            // sha256msg1 at r = 1; here it gains the words seven places back, taken across cur and
            // the group before it, and sha256msg2 turns it into words 16 to 19. The last pass has
            // no next group to feed.
            if (r >= 3 && r <= 14) {
                __m128i &next = m[(r + 1) & 3];
                next = _mm_add_epi32(next, _mm_alignr_epi8(cur, m[(r + 3) & 3], 4));
                next = _mm_sha256msg2_epu32(next, cur);
            }
            // sha256rnds2 does two rounds with the two low lanes, so the upper two are moved down
            // for the second pair. After two rounds the old ABEF is the new CDGH, which is why st0
            // and st1 swap roles between the calls and need no copying.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            st0 = _mm_sha256rnds2_epu32(st0, st1, msg);
            // Starts the words used three passes later; r = 12 starts those of the last pass, r =
            // 15.
            if (r >= 1 && r <= 12)
                m[(r + 3) & 3] = _mm_sha256msg1_epu32(m[(r + 3) & 3], cur);
        }
        st0 = _mm_add_epi32(st0, abef);
        st1 = _mm_add_epi32(st1, cdgh);
    }

    tmp = _mm_shuffle_epi32(st0, 0x1B);     // FEBA
    st1 = _mm_shuffle_epi32(st1, 0xB1);     // DCHG
    st0 = _mm_blend_epi16(tmp, st1, 0xF0);  // DCBA
    st1 = _mm_alignr_epi8(st1, tmp, 8);     // HGFE
    _mm_storeu_si128((__m128i *)&state[0], st0);
    _mm_storeu_si128((__m128i *)&state[4], st1);
}

static bool om_sha256_cpu_has_sha(void)
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // These bits are kept now because the leaf 7 query below overwrites all four registers.
    bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
}
#endif

om_sha256_blocks_fn om_sha256_blocks_shani(void)
{
#ifdef OM_SHA256_X86
    // The function-local static runs the CPU test on the first call, so the result is ready even
    // when that call comes from the initializer of om_sha256_blocks.
    static const bool has = om_sha256_cpu_has_sha();
    return has ? om_sha256_blocks_ni : nullptr;
#else
    return nullptr;
#endif
}

static om_sha256_blocks_fn om_sha256_best(void)
{
    om_sha256_blocks_fn ni = om_sha256_blocks_shani();
    return ni ? ni : om_sha256_blocks_portable;
}

// Chosen before main runs; changed only by tests and benchmarks.
static om_sha256_blocks_fn om_sha256_blocks = om_sha256_best();

void om_sha256_use(om_sha256_blocks_fn fn)
{
    // Both block functions keep the state in the same a to h form, so a switch between two updates
    // of one message does not change the digest. The pointer has no lock; switch only while no
    // other thread is hashing.
    om_sha256_blocks = fn ? fn : om_sha256_best();
}

void om_sha256_init(om_sha256_s *ctx)
{
    memcpy(ctx->state, om_sha256_iv, sizeof ctx->state);
    ctx->total = 0;
    memset(ctx->block, 0, sizeof ctx->block);
}

void om_sha256_update(om_sha256_s *ctx, const void *bytes, size_t length)
{
    const uint8_t *p = (const uint8_t *)bytes;
    // The fill of the partial block is not stored but follows from total, so it must be read
    // before length is added.
    size_t have = (size_t)(ctx->total % OM_SHA256_BLOCK);
    ctx->total += length;
    if (have) {
        size_t n = OM_SHA256_BLOCK - have;
        if (n > length)
            n = length;
        memcpy(ctx->block + have, p, n);
        p += n;
        length -= n;
        // Still short of a full block, so nothing is hashed yet. With 10 bytes held and 100 given,
        // n is 54, the block is hashed, and the remaining 46 bytes end up at the start of
        // ctx->block.
        if (have + n < OM_SHA256_BLOCK)
            return;
        om_sha256_blocks(ctx->state, ctx->block, 1);
    }
    size_t whole = length / OM_SHA256_BLOCK;
    if (whole) {
        om_sha256_blocks(ctx->state, p, whole);
        p += whole * OM_SHA256_BLOCK;
        length -= whole * OM_SHA256_BLOCK;
    }
    if (length)
        memcpy(ctx->block, p, length);
}

void om_sha256_final(om_sha256_s *ctx, uint8_t digest[OM_SHA256_DIGEST])
{
    // The length is taken before padding, which does not count towards it. Afterwards the state
    // includes the padding, so the context needs om_sha256_init before it can hash another
    // message.
    uint64_t bits = ctx->total * 8;
    size_t have = (size_t)(ctx->total % OM_SHA256_BLOCK);
    ctx->block[have++] = 0x80;
    // The last 8 bytes are reserved for the length. A 55-byte message has have = 56 after the 0x80
    // and fits in one block; with 56 bytes have is 57, so this block is zero-filled and hashed and
    // the length goes into a second one.
    if (have > OM_SHA256_BLOCK - 8) {
        memset(ctx->block + have, 0, OM_SHA256_BLOCK - have);
        om_sha256_blocks(ctx->state, ctx->block, 1);
        have = 0;
    }
    memset(ctx->block + have, 0, OM_SHA256_BLOCK - 8 - have);
    for (int i = 0; i < 8; i++)
        ctx->block[OM_SHA256_BLOCK - 1 - i] = (uint8_t)(bits >> (8 * i));
    om_sha256_blocks(ctx->state, ctx->block, 1);
    for (int i = 0; i < 8; i++) {
        digest[4 * i] = (uint8_t)(ctx->state[i] >> 24);
        digest[4 * i + 1] = (uint8_t)(ctx->state[i] >> 16);
        digest[4 * i + 2] = (uint8_t)(ctx->state[i] >> 8);
        digest[4 * i + 3] = (uint8_t)ctx->state[i];
    }
}

void om_sha256(const void *bytes, size_t length, uint8_t digest[OM_SHA256_DIGEST])
{
    om_sha256_s ctx;
    om_sha256_init(&ctx);
    om_sha256_update(&ctx, bytes, length);
    om_sha256_final(&ctx, digest);
}

void om_sha256_hex(const uint8_t digest[OM_SHA256_DIGEST], char text[OM_SHA256_HEX])
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < OM_SHA256_DIGEST; i++) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 15];
    }
    text[64] = 0;
}
