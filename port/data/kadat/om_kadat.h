// The engine's archive calls on the DAT reader: an archive opened through the
// engine file layer becomes a header record (kadathdr_s) and an archive slot;
// its members open as engine file handles 2048 to 2067, and loose files of an
// overlay folder can replace members. Also the load-size capping and the
// fatal load error shared with the RNC loader.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kacore/kafile.h"
#include "port/data/om_dat.h"

enum {
    OM_KADATS = 8,
    OM_DATFILES = 20,
    OM_LOAD_NAME = 256,
    OM_KADAT_SRC_LINE_ALLOC = 193,
    OM_KADAT_SRC_LINE_FREE = 253,
    OM_KADAT_SRC_LINE_FAIL = 344,
};
// Loose files of this size or more cannot stand for a member.
constexpr int64_t OM_KADAT_LOOSE_MAX = 2147483648LL;

typedef struct om_kadat_loose_s {
    uint32_t index; // file entry
    char *host;     // owned
} om_kadat_loose_s;

typedef struct om_kadat_s {
    kadathdr_s *hdr;        // null for a free slot
    om_dat_s dat;           // the directory tables
    om_kadat_loose_s *loose;
    uint32_t nloose;
} om_kadat_s;

typedef struct om_datfile_s {
    kadathdr_s *hdr;
    int32_t start;   // in the archive file; 0 for a loose file
    int32_t size;    // stored
    int32_t unpacked;
    int32_t flags;
    int32_t used;
    SDL_IOStream *loose;
} om_datfile_s;

typedef struct om_kadat_ctx_s {
    om_kadat_s *slot;
    kadathdr_s *hdr;
} om_kadat_ctx_s;

extern om_kadat_s om_kadats[OM_KADATS];
extern om_datfile_s om_datfiles[OM_DATFILES];
extern char om_load_name[OM_LOAD_NAME];

kadathdr_s *KaDatOpenEx(const char *path, void **cursor, int *size, int mode);
void KaDatClose(kadathdr_s *hdr);
int KaDatFileFindTree(kadathdr_s *hdr, const char *path);
int KaDatFileOpen(kadathdr_s *hdr, const char *path, int mode);
int KaDatFileRead(int handle, void *dest, int length);
int KaDatFileSeek(int handle, int offset, int origin);
int KaDatFilePos(int handle);
int KaDatFileOpenSize(int handle);
void KaDatFileClose(int handle);
int KaDatFileLoadBuffer(kadathdr_s *hdr, const char *path, void *dest, int room);

int om_load_room(const char *name, void *dest, int length);
__attribute__((noreturn)) void om_load_fail(const char *message, unsigned first, unsigned second);
void om_kadat_overlay_entry(void *context, const char *member, const char *host);

// Loads the RNC-packed file or member open as `handle` (`size` bytes stored)
// whole into dest and unpacks it, in place when the room allows; every
// problem is a fatal load error. Returns the unpacked size.
int om_load_packed(int handle, int size, void *dest, int room);

