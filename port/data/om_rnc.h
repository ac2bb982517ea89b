// RNC method-2 packed files: the header check, the bounded decoder and the
// rule that decides whether a packed file can be unpacked inside its own
// destination buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// The 18-byte header in front of every packed file or archive member. The
// sizes are big-endian; the checksums, leeway and chunk count are not read.
struct om_rnc_header_s {
    uint8_t signature[4];     // 0: "RNC" and the method byte 2
    uint8_t unpacked_be[4];   // 4: unpacked size
    uint8_t packed_be[4];     // 8: bytes of the stream after the header
    uint8_t unpacked_crc[2];  // 12
    uint8_t packed_crc[2];    // 14
    uint8_t leeway;           // 16
    uint8_t chunks;           // 17
};
static_assert(sizeof(om_rnc_header_s) == 18, "RNC header is 18 bytes");

constexpr uint8_t OM_RNC_SIGNATURE[4] = {0x52, 0x4E, 0x43, 0x02};
enum {
    OM_RNC_HEADER_SIZE = 18,
    // The stored bytes a loader reads start after the signature (file offset
    // 4); the stream starts this many bytes into them.
    OM_RNC_STORED_OFFSET = 4,
    OM_RNC_STORED_SKIP = 14,
    // Unpacking in place keeps the stream's end this far past the unpacked
    // data, so the output never catches up with the bytes still to be read.
    OM_RNC_INPLACE_SLACK = 252,
    OM_RNC_INPLACE_LIMIT = 256,
};

// True when at least 18 bytes are given and they begin with the signature;
// the sizes (either may be null) come from offsets 4 and 8.
bool om_rnc_header(const void *bytes, size_t length, uint32_t *unpacked, uint32_t *packed);

// Decodes the stream [in, in_end) into [out, out_end). Returns the number of
// bytes written when the end mark is reached, or -1 (with SDL_SetError) when
// the stream ends early, a literal or copy would pass the output end, or a
// distance reaches before the output start. The output need not be full at
// the end mark: callers compare the result with the size they expect. The
// stream may lie inside the output buffer (in-place unpacking).
int om_rnc_unpack(const uint8_t *in, const uint8_t *in_end, uint8_t *out, uint8_t *out_end);

// Where a loader reads the stored bytes (file offsets 4 to packed + 17) of a
// file of these sizes into a destination of `room` bytes: the offset inside
// the destination for in-place unpacking, or -1 when they need a temporary
// buffer of packed + 14 bytes.
int64_t om_rnc_place(uint32_t unpacked, uint32_t packed, int64_t room);
