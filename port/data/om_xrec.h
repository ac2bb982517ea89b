// What the record definitions of the units use to be laid out from one
// definition for both sides: the generator (tools/gen/om_gen.py) reads each
// header once for the console (32-bit pointers) and once for the host, and the
// host compiler and the console cross compiler check each record's size and
// alignment here. Freestanding: the console parse has no C library.
#pragma once

#include <stdint.h>

// A 128-bit console quantity (a DMA or GIF tag, a GS register set): 16 bytes
// with the console's 16-byte alignment on both sides.
typedef uint64_t om_u128[2] __attribute__((aligned(16)));

// Size and alignment of a record in the console layout (when pointers have 4
// bytes) and in the host layout.
#define OM_LAYOUT(T, retail_size, retail_align, host_size, host_align)                             \
    static_assert(sizeof(T) == (sizeof(void *) == 4 ? (retail_size) : (host_size)) &&              \
                      alignof(T) == (sizeof(void *) == 4 ? (retail_align) : (host_align)),         \
                  #T ": size or alignment differs from its layout")
