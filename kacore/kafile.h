// kacore/kafile: the engine's one door to files. An engine file handle is an
// int: 0 failure, 1 to 16 real files (console descriptor + 1), 1024 to 1043
// memory files over a caller's buffer, 2048 and up members of the archive in
// force (the archive calls, port/data/kadat/om_kadat.h). Also the IFF block reader
// and writers and the address fix-ups for writing such files.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "port/data/om_xrec.h"

enum {
    KAFILE_REAL_FILES = 16,
    KAFILE_MEM_FILES = 20,
    KAFILE_DAT_FILES = 20,
    KAFILE_BUFFERS = 4,
    KAFILE_BUFFER_SIZE = 65536,
    KAFILE_PATH = 256,         // device paths hold at most 255 characters
    KAFILE_STRING = 1024,      // KaFileWriteStringV's buffer
    KAFILE_MEM_HANDLE = 1024,  // first memory-file handle
    KAFILE_DAT_HANDLE = 2048,  // first archive-member handle
    // A failing seek, close or whole-file read is repeated this many times
    // before the engine's fatal error: a disc that never reads again would
    // otherwise hang the game with no word.
    KAFILE_RETRIES = 64,
    KAFILE_BLOCKS = 1024,      // IFF depth records (record 0 unused)
    KAFILE_BLOCK_HEADER = 8,
};

// Open modes and the console seek origins they are given with.
enum { KAFILE_READ = 0, KAFILE_WRITE = 1, KAFILE_APPEND = 2, KAFILE_READ_NOWAIT = 3 };
enum { KAFILE_SEEK_SET = 0, KAFILE_SEEK_CUR = 1, KAFILE_SEEK_END = 2 };

// The archive records. Console-memory layouts: each field's console offset,
// then the host offset where it differs.

// One entry of an archive's file table, as the directory holds it.
struct KADATFINFO_s {
    int32_t offset;   // 0 the member's first byte in the archive file
    int32_t size;     // 4 stored size
    int32_t unpacked; // 8
    int32_t flags;    // 12 bit 0 RNC-packed
};
OM_LAYOUT(struct KADATFINFO_s, 16, 4, 16, 4);

// A node of the engine's name tree (this program searches the archive
// slot's tree instead and leaves the header's tree null).
struct KADFNODE_s {
    int32_t link; // 0
    char *txt;    // 4 (host 8)
};
OM_LAYOUT(struct KADFNODE_s, 8, 4, 16, 8);

// An open archive's header, built by the archive calls and never converted
// (its converters refuse at data). In the host layout the block that holds
// it takes 68 + 16 N bytes: these fields (60 bytes), the directory's first 8
// bytes again (data[0..1]) and the file table (finfo == data + 2). The
// record's host size, 64, rounds the fields up to the pointers' alignment;
// the directory copy does not wait for that padding.
struct kadathdr_s {
    int32_t magic;               // 0 -1
    int32_t count;               // 4 N
    struct KADATFINFO_s *finfo;  // 8
    int32_t nodes;               // 12 (host 16) M
    struct KADFNODE_s *filetree; // 16 (host 24) null
    int32_t unused;              // 20 (host 32) 0
    char *leafnames;             // 24 (host 40) owned by the archive slot
    int32_t open;                // 28 (host 48) the open member handle, or 0
    int32_t handle;              // 32 (host 52) the archive's engine file handle
    int16_t allocated;           // 36 (host 56) 1 when the block came from the engine allocator
    int16_t mode;                // 38 (host 58) the open mode
    int32_t data[];              // 40 (host 60) the directory copy, built when the archive opens
};
OM_LAYOUT(struct kadathdr_s, 40, 4, 64, 8);
// The host block: the fields, then the directory copy.
enum { KADAT_HEADER_FIELDS = 60, KADAT_HEADER_BLOCK = KADAT_HEADER_FIELDS + 8 };
static_assert(offsetof(struct kadathdr_s, data) == (sizeof(void *) == 4 ? 40 : KADAT_HEADER_FIELDS),
              "the directory copy follows the header's fields");

typedef struct kafileinfo_s {
    int fd;
    int pos;         // buffered mode only
    int fdpos;       // buffered mode only
    int size;        // taken at open
    int bufstart;    // file position of the first buffered byte
    int buflen;
    int buffered;
    struct kafilebuff_s *buff;
} kafileinfo_s;

typedef struct kafilebuff_s {
    kafileinfo_s *owner;
    int stamp;
    uint8_t data[KAFILE_BUFFER_SIZE];
} kafilebuff_s;

typedef struct kamemfile_s {
    uint8_t *first;
    uint8_t *last;   // first + length - 1
    uint8_t *cursor;
    int open;
} kamemfile_s;

// The engine's own member table; the archive calls keep theirs.
typedef struct kadatfile_s {
    kadathdr_s *hdr;
    int start, size, unpacked, flags, used;
} kadatfile_s;

typedef struct kafileblk_s {
    int32_t id;
    int32_t size;   // reader: stored positive; writer: the sign, +1 or -1
    int32_t start;  // file position of the header
} kafileblk_s;

typedef struct kafileaddr_s {
    int32_t key;
    int32_t pos;
} kafileaddr_s;

extern char filesys_root[4][16];
extern int kafile_deviceid;
extern char working_dir[KAFILE_PATH];
extern int fmode[4];
extern int forig[3];
extern kafileinfo_s file_info[KAFILE_REAL_FILES];
extern kamemfile_s memfiles[KAFILE_MEM_FILES];
extern kafilebuff_s file_buff[KAFILE_BUFFERS];
extern int file_time_count;
extern kadathdr_s *curr_dat;
extern int kafile_buffering_enabled;
extern int kafile_try_packed;
extern char iop_img_name[];
extern kadatfile_s datfiles[KAFILE_DAT_FILES];

extern kafileblk_s kafile_blkinfo[KAFILE_BLOCKS];
extern int blkcnt;
extern kafileblk_s kafile_wblkinfo[KAFILE_BLOCKS];
extern int wblkcnt;
extern int iff_padsize;
extern int MAX_FILE_ADDRESS;
extern kafileaddr_s *addr_ref;
extern kafileaddr_s *addr_pos;
extern int ref_count;
extern int pos_count;

// Opening, closing and whole files.
int KaFileOpen(const char *name, int mode);
void KaFileClose(int handle);
int KaFileSize(const char *name);
int KaFileOpenSize(int handle);
void *KaFileLoad(const char *name);
int KaFileLoadBuffer(const char *name, void *buffer, int room);
int KaFileStatus(int handle);
kadathdr_s *KaDatOpen(const char *name, void **cursor, int *size);
void KaDatSet(kadathdr_s *hdr);
int KaMemFileOpen(void *buffer, int length, int mode);
void KaMemFileClose(int handle);
int KaMemFilePos(int handle);
int KaMemFileRead(int handle, void *dest, int length);
int KaMemFileSeek(int handle, int offset, int origin);
void *KaMemFileAddr(int handle);

// Reading, writing and positioning.
int KaFileRead(int handle, void *dest, int length);
int KaFileSeek(int handle, int offset, int origin);
int KaFilePos(int handle);
int KaFileWrite(int handle, const void *bytes, int length);
int KaFileAlign(int handle, int mask);
int KaFileWriteStringV(int handle, const char *fmt, va_list ap);

float KaFileReadFloat(int handle);
int KaFileReadInt(int handle);
unsigned int KaFileReadUnsignedInt(int handle);
int KaFileReadShort(int handle);
int KaFileReadChar(int handle);
int KaFileWriteFloat(int handle, float value);
int KaFileWriteInt(int handle, int value);
int KaFileWriteUnsignedInt(int handle, unsigned int value);
int KaFileWriteShort(int handle, int value);
int KaFileWriteChar(int handle, int value);
int KaFileWriteString(int handle, const char *text);

// Set-up and paths.
void KaFileInitEx(int device, int reboot);
void KaFileInit(int device);
void KaFileSetCurrentDirectory(const char *folder);
void KaFileGetCurrentPath(char *out);
int KaFileSifLoadModule(const char *name, int arg_length, const char *args);
int KaFileAppendPath(char *out, const char *first, const char *second);
int KaFileExtractPath(char *out, const char *path);
int KaFileExtractFilename(char *out, const char *path);
int KaFileExtractFile(char *out, const char *path);
int KaFileExtractExt(char *out, const char *path);

// IFF blocks.
int KaFileBeginBlkRead(int handle, int expected);
void KaFileEndBlkRead(int handle);
int KaFileGetBlkSize(void);
void KaFileBeginBlkWrite(int handle, int id, int negate);
void KaFileEndBlkWrite(int handle);
void KaFileInitAddress(int capacity);
int KaFileWriteAddress(int handle, int key);
void KaFileSetAddress(int handle, int key);
void KaFilePatchAddress(int handle);
void KaFileTidyAddress(void);
