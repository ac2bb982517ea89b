// kacore/kamem: the engine's allocator. Memory comes from an external arena
// lent by a caller, a discardable buffer, or the host heap, the first in force
// winning. Heap blocks are tracked: a guarded header and tail, the caller's
// source and line, and a list of all live blocks.
#pragma once

#include <stdint.h>

// A tracked heap block: this header, the caller's bytes, the tail guard right
// after them and the caller's source path with its terminator.
struct KaMemHeader {
    KaMemHeader *next; // 0x00: the next older block
    KaMemHeader *prev; // 0x08: the next newer block
    int32_t line;      // 0x10
    int32_t id;        // 0x14: allocation number
    int32_t size;      // 0x18: the caller's bytes
    char guard[12];    // 0x1C: KAMEM_HEADER_GUARD, no terminator
    char pad[8];       // 0x28: keeps the caller's bytes 16-byte aligned
};
static_assert(sizeof(KaMemHeader) == 48, "tracked block header");

enum { KAMEM_GUARD_SIZE = 12, KAMEM_ALIGN = 16 };
#define KAMEM_HEADER_GUARD "MEMBLKHEADER"
#define KAMEM_TAIL_GUARD "MEMBLKTAIL01"

struct KaExternalMemory {
    void **cursor; // the caller's own cursor variable, advanced here
    char *end;     // one past the last usable byte
};

// A discardable buffer: this record, then its size bytes.
struct KaDiscardable {
    int32_t size;      // 0x00
    int32_t remaining; // 0x04
    char *cursor;      // 0x08: the next free byte
};
static_assert(sizeof(KaDiscardable) == 16, "discardable buffer record");

extern KaExternalMemory memext;
extern KaExternalMemory *memexternal;
extern KaDiscardable *discardbuff;
extern KaMemHeader *alloc_list;
extern int totalloc;
extern int alloccnt;
extern const char blk_hdr[KAMEM_GUARD_SIZE + 1];
extern const char blk_end[KAMEM_GUARD_SIZE + 1];
extern int highallocaddr;
extern int peakallocaddr;

void *KaMemAllocFn(int size, const char *path, int line);
void *KaMemReAllocFn(void *block, int size, const char *path, int line);
void KaMemFreeFn(void *block, const char *path, int line);
void *KaMemValidateFn(void);
void KaMemDumpFn(int minimum);
void KaMemFlushFn(void);
void KaMemSetExternal(void **cursor, void **end);
KaDiscardable *KaMemCreateDiscardable(int size);
KaDiscardable *KaMemSetDiscardable(KaDiscardable *buffer);
void KaMemFlushDiscardable(KaDiscardable *buffer);
void KaMemDestroyDiscardable(KaDiscardable *buffer);
void *KaMemAlloc(int size);
void *KaMemReAlloc(void *memory, int size);
void KaMemFree(void *memory);

// Whether a block is live (allocated and not yet freed); reads nothing of it.
bool om_kamem_live(const void *block);
