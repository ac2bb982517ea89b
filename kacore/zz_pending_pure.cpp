// Temporary stand-ins for calls whose owners have not landed yet: the engine
// file layer (host files by path, handles 1 to 16).
// Removed when the real units are merged.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "port/host/om_host.h"
#include "port/host/om_sd.h"

// Serves the engine's file calls from stdio streams held in a table that the handle indexes
// directly; slot 0 stays unused because handle 0 means a failed open. The length is measured once,
// at open, and kept in zz_sizes for the size query and the whole-file load.
enum { ZZ_FILES = 16 };
static FILE *zz_files[ZZ_FILES + 1];
static int zz_sizes[ZZ_FILES + 1];

static FILE *zz_file(int handle)
{
    return handle >= 1 && handle <= ZZ_FILES ? zz_files[handle] : nullptr;
}

int KaFileOpen(const char *name, int mode)
{
    for (int h = 1; h <= ZZ_FILES; h++) {
        if (zz_files[h])
            continue;
        FILE *f = fopen(name, mode == 0 ? "rb" : "wb");
        if (!f)
            return 0;
        zz_sizes[h] = 0;
        // Only a file opened for reading is measured, and it must be rewound before its first
        // read. One opened for writing keeps size 0 however much is written.
        if (mode == 0 && fseek(f, 0, SEEK_END) == 0) {
            zz_sizes[h] = (int)ftell(f);
            fseek(f, 0, SEEK_SET);
        }
        zz_files[h] = f;
        return h;
    }
    return 0;
}

void KaFileClose(int handle)
{
    if (FILE *f = zz_file(handle)) {
        fclose(f);
        zz_files[handle] = nullptr;
    }
}

int KaFileOpenSize(int handle)
{
    return zz_file(handle) ? zz_sizes[handle] : 0;
}

int KaFileRead(int handle, void *dest, int length)
{
    FILE *f = zz_file(handle);
    if (!f || length <= 0)
        return 0;
    return (int)fread(dest, 1, (size_t)length, f);
}

int KaFileSeek(int handle, int offset, int origin)
{
    FILE *f = zz_file(handle);
    if (!f)
        return -1;
    // Any origin other than 1 or 2 counts from the start. The result is the new position, so a
    // rewind returns 0.
    fseek(f, offset, origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET);
    return (int)ftell(f);
}

int KaFileWrite(int handle, const void *src, int length)
{
    FILE *f = zz_file(handle);
    if (!f || length < 0)
        return 0;
    return (int)fwrite(src, 1, (size_t)length, f);
}

int KaFileLoadBuffer(const char *name, void *buffer, int room)
{
    int h = KaFileOpen(name, 0);
    if (!h)
        return 0;
    int size = zz_sizes[h];
    // An oversized file skips the read and returns its full size, above room; otherwise the result
    // is the count really read.
    if (size > 0 && size <= room)
        size = KaFileRead(h, buffer, size);
    KaFileClose(h);
    return size > 0 ? size : 0;
}
