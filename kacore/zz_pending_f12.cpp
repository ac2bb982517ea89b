// Stand-ins until the engine allocator and file layer land: zeroed,
// 16-byte aligned host blocks; files by their name as a host path, with
// handles 1 to 16 (mode 0 reads, mode 1 writes from empty).
#include "kacore/zz_pending_f12.h"

#include <stdlib.h>
#include <string.h>

#include "port/host/sdl3/om_sdl3.h"

// Hands out zeroed memory blocks and keeps a small table of SDL streams behind integer handles. An
// open takes the first empty slot of pending_files and returns its index plus one, which leaves 0
// free to mean failure. Write, close and load get back to the slot with handle - 1, and a close
// empties it for the next open.
void *KaMemAllocFn(int size, const char *, int)
{
    // Rounds up to a multiple of 16 to suit aligned_alloc: 20 gives 35 & ~15 = 32. A zero or
    // negative size still gets a 16-byte block.
    size_t n = size > 0 ? ((size_t)size + 15) & ~(size_t)15 : 16;
    void *p = aligned_alloc(16, n);
    if (p)
        memset(p, 0, n);
    return p;
}

void KaMemFreeFn(void *block, const char *, int)
{
    free(block);
}

enum { PENDING_FILES = 16 };
static SDL_IOStream *pending_files[PENDING_FILES];

int KaFileOpen(const char *name, int mode)
{
    if (mode != 0 && mode != 1)
        return 0;
    for (int i = 0; i < PENDING_FILES; i++) {
        if (pending_files[i])
            continue;
        pending_files[i] = SDL_IOFromFile(name, mode == 0 ? "rb" : "wb");
        return pending_files[i] ? i + 1 : 0;
    }
    return 0;
}

void KaFileClose(int handle)
{
    if (handle < 1 || handle > PENDING_FILES || !pending_files[handle - 1])
        return;
    SDL_CloseIO(pending_files[handle - 1]);
    pending_files[handle - 1] = nullptr;
}

int KaFileWrite(int handle, const void *bytes, int length)
{
    if (handle < 1 || handle > PENDING_FILES || !pending_files[handle - 1] || length < 0)
        return -1;
    return (int)SDL_WriteIO(pending_files[handle - 1], bytes, (size_t)length);
}

int KaFileLoadBuffer(const char *name, void *buffer, int room)
{
    int h = KaFileOpen(name, 0);
    if (!h)
        return 0;
    Sint64 size = SDL_GetIOSize(pending_files[h - 1]);
    // A file larger than room is not read, yet its size is returned, so a result above room means
    // the buffer is untouched.
    if (size > 0 && size <= room)
        SDL_ReadIO(pending_files[h - 1], buffer, (size_t)size);
    KaFileClose(h);
    return size > 0 ? (int)size : 0;
}
