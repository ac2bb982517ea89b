// kacore/kafile: handles, device paths, read-ahead buffers, typed reads and
// writes, whole-file loads, IFF blocks and address fix-ups.
//
// Two changes from the console's file layer, both for damaged or failing
// files. A seek of a memory file or of a buffered real file is bounded to the
// file: the console let the cursor leave the buffer, and the next read copied
// from outside it. A failing seek, close or whole-file read is repeated
// KAFILE_RETRIES times, each with its debug line, and then stops the game
// with the engine's fatal error instead of hanging it forever.
#include "kacore/kafile.h"

#include <stdio.h>
#include <string.h>

#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kacore/rnc.h"
#include "port/host/om_services.h"
#include "sdk/sceio.h"
#include "sdk/scesif.h"

static const char KAFILE_SRC[] = "kacore\\kafile";

char filesys_root[4][16] = {"host0:", "cdrom0:\\", "host0:", "cdrom0:\\"};
int kafile_deviceid;
char working_dir[KAFILE_PATH];
int fmode[4] = {0x0001, 0x0602, 0x0103, 0x8001};
int forig[3] = {0, 1, 2};
kafileinfo_s file_info[KAFILE_REAL_FILES];
kamemfile_s memfiles[KAFILE_MEM_FILES];
kafilebuff_s file_buff[KAFILE_BUFFERS];
int file_time_count;
kadathdr_s *curr_dat;
int kafile_buffering_enabled;
int kafile_try_packed = 1;
char iop_img_name[] = "cdrom0:\\SYS\\IOPRP23.IMG;1";
kadatfile_s datfiles[KAFILE_DAT_FILES];

kafileblk_s kafile_blkinfo[KAFILE_BLOCKS];
int blkcnt = 1;
kafileblk_s kafile_wblkinfo[KAFILE_BLOCKS];
int wblkcnt;
int iff_padsize = 16;
int MAX_FILE_ADDRESS;
kafileaddr_s *addr_ref;
kafileaddr_s *addr_pos;
int ref_count;
int pos_count;

enum { KAFILE_IOCTL_STATUS = 1, KAFILE_PAD_BYTE = 0xFE };

#define KAFILE_DEBUG KaDebugMsgProlog(KAFILE_SRC, __LINE__)
#define KAFILE_FATAL KaErrorProlog(KAFILE_SRC, __LINE__)

// ---------------------------------------------------------------- handles

static bool kafile_is_disc(int device)
{
    return device == 1 || device == 3;
}

static kafileinfo_s *kafile_real(int handle)
{
    if (handle < 1 || handle > KAFILE_REAL_FILES)
        return nullptr;
    return &file_info[handle - 1];
}

static kamemfile_s *kafile_mem(int handle)
{
    int slot = handle - KAFILE_MEM_HANDLE;
    if (slot < 0 || slot >= KAFILE_MEM_FILES)
        return nullptr;
    return &memfiles[slot];
}

static int kafile_clamp(int64_t at, int64_t size)
{
    if (at < 0)
        return 0;
    return (int)(at > size ? size : at);
}

// Gives up on a disc that keeps failing: the caller's loop counts the tries.
static void kafile_tried(int *tries, const char *what)
{
    if (++*tries >= KAFILE_RETRIES)
        KAFILE_FATAL("%s - gave up after %d failures", what, *tries);
}

// A console seek repeated until it succeeds; fmt (with the failure value for
// its %d, when it has one) is the debug line after each failure, none when null.
static int kafile_seek_retry(int fd, int offset, int origin, const char *fmt, const char *what)
{
    int tries = 0;
    for (;;) {
        int at = sceLseek(fd, offset, origin);
        if (at >= 0)
            return at;
        if (fmt)
            KAFILE_DEBUG(fmt, at);
        kafile_tried(&tries, what);
    }
}

static void kafile_wait_idle(int fd)
{
    for (;;) {
        int status = 0;
        if (sceIoctl(fd, KAFILE_IOCTL_STATUS, &status) < 0)
            KAFILE_FATAL("assert");
        if (status == 0)
            return;
    }
}

// ---------------------------------------------------------------- paths

// Appends text to out (length *n), cut to room - 1 characters.
static void kafile_append(char *out, size_t *n, size_t room, const char *text)
{
    while (*text && *n + 1 < room)
        out[(*n)++] = *text++;
    out[*n] = '\0';
}

// Device prefix, working folder and name, upper-cased after the prefix when
// asked, with the disc devices' version suffix; cut to 255 characters.
static void kafile_device_path(char *out, const char *name, bool upper)
{
    const char *prefix = filesys_root[kafile_deviceid];
    bool disc = kafile_is_disc(kafile_deviceid);
    size_t room = KAFILE_PATH - (disc ? 2 : 0), n = 0;
    out[0] = '\0';
    kafile_append(out, &n, room, prefix);
    kafile_append(out, &n, room, working_dir);
    kafile_append(out, &n, room, name ? name : "");
    if (upper)
        for (char *p = out + strlen(prefix); *p; p++)
            if (*p >= 'a' && *p <= 'z')
                *p = (char)(*p - 'a' + 'A');
    if (disc)
        strcat(out, ";1");
}

void KaFileSetCurrentDirectory(const char *folder)
{
    if (!folder || !folder[0]) {
        working_dir[0] = '\0';
        return;
    }
    size_t n = 0;
    kafile_append(working_dir, &n, sizeof working_dir - 1, folder);
    kafile_append(working_dir, &n, sizeof working_dir, "\\");
}

void KaFileGetCurrentPath(char *out)
{
    const char *prefix = filesys_root[kafile_deviceid];
    size_t n = 0;
    out[0] = '\0';
    kafile_append(out, &n, KAFILE_PATH, prefix);
    kafile_append(out, &n, KAFILE_PATH, working_dir);
    for (char *p = out + strlen(prefix); *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 'a' + 'A');
}

int KaFileAppendPath(char *out, const char *first, const char *second)
{
    size_t n = strlen(first);
    bool sep = n > 0 && first[n - 1] == '\\';
    return sprintf(out, "%s%s%s", first, sep ? "" : "\\", second);
}

int KaFileExtractPath(char *out, const char *path)
{
    const char *slash = strrchr(path, '\\');
    int n = slash ? (int)(slash - path) + 1 : 0;
    memcpy(out, path, (size_t)n);
    out[n] = '\0';
    return n;
}

int KaFileExtractFilename(char *out, const char *path)
{
    const char *slash = strrchr(path, '\\');
    return sprintf(out, "%s", slash ? slash + 1 : path);
}

int KaFileExtractFile(char *out, const char *path)
{
    const char *slash = strrchr(path, '\\');
    const char *name = slash ? slash + 1 : path;
    const char *dot = strrchr(name, '.');
    int n = dot ? (int)(dot - name) : (int)strlen(name);
    memcpy(out, name, (size_t)n);
    out[n] = '\0';
    return n;
}

int KaFileExtractExt(char *out, const char *path)
{
    const char *dot = strrchr(path, '.');
    return sprintf(out, "%s", dot ? dot + 1 : path);
}

// ---------------------------------------------------------------- set-up

void KaFileInitEx(int device, int reboot)
{
    if (device < 0 || device > 3)
        KAFILE_FATAL("assert");
    kafile_deviceid = device;
    if (kafile_is_disc(device)) {
        sceSifInitRpc(0);
        sceCdInit(0);
        if (reboot) {
            while (!sceSifRebootIop(iop_img_name)) {
            }
            while (!sceSifSyncIop()) {
            }
            sceSifInitRpc(0);
            sceCdInit(0);
        }
        sceCdMmode(device == 1 ? 1 : 2);
        sceFsReset();
        sceCdDiskReady(0);
    }
    memset(memfiles, 0, sizeof memfiles);
    memset(datfiles, 0, sizeof datfiles);
}

void KaFileInit(int device)
{
    KaFileInitEx(device, 1);
}

int KaFileSifLoadModule(const char *name, int arg_length, const char *args)
{
    char path[KAFILE_PATH];
    kafile_device_path(path, name, kafile_is_disc(kafile_deviceid));
    int r = sceSifLoadModule(path, arg_length, args);
    if (r >= 0) {
        KAFILE_DEBUG("Successfully loaded IRX Module: %s", path);
        return r;
    }
    KAFILE_DEBUG("Unable to load SIF module \"%s\"", path);
    switch (r) {
    case -65540:
        KAFILE_DEBUG("The IOP module version does not match");
        break;
    case -65537:
        KAFILE_DEBUG("RPC to the IOP mailed");
        break;
    case -65536:
        KAFILE_DEBUG("Binding the IOP module failed");
        break;
    default:
        KAFILE_DEBUG("Unknown error code %d", r);
        break;
    }
    return r;
}

// ---------------------------------------------------------------- open and close

int KaFileOpen(const char *name, int mode)
{
    if (curr_dat) {
        int h = om_archive_services.file_open(curr_dat, name, mode);
        if (h)
            return h;
    }
    char path[KAFILE_PATH];
    kafile_device_path(path, name, true);
    if (mode < 0 || mode > 3)
        KAFILE_FATAL("assert");
    int fd = sceOpen(path, fmode[mode]);
    if (fd < 0 || fd >= KAFILE_REAL_FILES) {
        KAFILE_DEBUG("!!!!!!!!!!!!!!!!!!! opening file %s failed!!!!!!!!!!!!!!!!!!!!1", path);
        return 0;
    }
    KAFILE_DEBUG("opening file %s ok!(%d)", path, fd + 1);
    kafileinfo_s *f = &file_info[fd];
    memset(f, 0, sizeof *f);
    f->fd = fd;
    if (mode == KAFILE_WRITE)
        return fd + 1;
    f->size = kafile_seek_retry(fd, 0, forig[2], "KaFileOpen - size seek failed - retrying", "KaFileOpen");
    if (mode == KAFILE_READ_NOWAIT)
        kafile_wait_idle(fd);
    kafile_seek_retry(fd, 0, forig[0], "KaFileOpen - size seek restore failed - retrying", "KaFileOpen");
    if (mode == KAFILE_READ_NOWAIT)
        kafile_wait_idle(fd);
    if (mode == KAFILE_READ)
        f->buffered = kafile_buffering_enabled;
    return fd + 1;
}

void KaFileClose(int handle)
{
    KAFILE_DEBUG("closing file (%d)", handle);
    if (handle < KAFILE_MEM_HANDLE) {
        kafileinfo_s *f = kafile_real(handle);
        if (!f)
            return;
        int tries = 0;
        while (sceClose(f->fd) < 0) {
            KAFILE_DEBUG("KaFileClose - close failed, retrying");
            kafile_tried(&tries, "KaFileClose");
        }
        if (f->buff && f->buff->owner == f)
            f->buff->owner = nullptr;
        memset(f, 0, sizeof *f);
    } else if (handle < KAFILE_DAT_HANDLE) {
        KaMemFileClose(handle);
    } else {
        om_archive_services.file_close(handle);
    }
}

int KaFileOpenSize(int handle)
{
    if (handle < KAFILE_MEM_HANDLE) {
        kafileinfo_s *f = kafile_real(handle);
        return f ? f->size : 0;
    }
    if (handle < KAFILE_DAT_HANDLE) {
        kamemfile_s *m = kafile_mem(handle);
        return m && m->open ? (int)(m->last - m->first + 1) : 0;
    }
    return om_archive_services.file_size(handle);
}

int KaFileStatus(int handle)
{
    if (handle >= KAFILE_MEM_HANDLE)
        return 0;
    int status = 0;
    if (sceIoctl(handle - 1, KAFILE_IOCTL_STATUS, &status) < 0)
        KAFILE_FATAL("assert");
    return status;
}

kadathdr_s *KaDatOpen(const char *name, void **cursor, int *size)
{
    return om_archive_services.open(name, cursor, size, 0);
}

void KaDatSet(kadathdr_s *hdr)
{
    curr_dat = hdr;
}

// ---------------------------------------------------------------- memory files

int KaMemFileOpen(void *buffer, int length, int mode)
{
    if (mode != 0 || length <= 0)
        return 0;
    for (int i = 0; i < KAFILE_MEM_FILES; i++) {
        kamemfile_s *m = &memfiles[i];
        if (m->open)
            continue;
        m->first = (uint8_t *)buffer;
        m->last = m->first + length - 1;
        m->cursor = m->first;
        m->open = 1;
        return KAFILE_MEM_HANDLE + i;
    }
    return 0;
}

void KaMemFileClose(int handle)
{
    if (handle >= KAFILE_DAT_HANDLE) {
        om_archive_services.file_close(handle);
        return;
    }
    if (kamemfile_s *m = kafile_mem(handle))
        m->open = 0;
}

int KaMemFilePos(int handle)
{
    if (handle >= KAFILE_DAT_HANDLE)
        return om_archive_services.file_pos(handle);
    kamemfile_s *m = kafile_mem(handle);
    return m ? (int)(m->cursor - m->first) : 0;
}

int KaMemFileRead(int handle, void *dest, int length)
{
    if (handle >= KAFILE_DAT_HANDLE)
        return om_archive_services.file_read(handle, dest, length);
    kamemfile_s *m = kafile_mem(handle);
    if (!m || length <= 0)
        return 0;
    int64_t left = m->last - m->cursor + 1;
    int n = left < length ? (int)left : length;
    if (n <= 0)
        return 0;
    memcpy(dest, m->cursor, (size_t)n);
    m->cursor += n;
    return n;
}

// The end origin counts back from the last byte: offset 0 is length - 1.
int KaMemFileSeek(int handle, int offset, int origin)
{
    if (handle >= KAFILE_DAT_HANDLE)
        return om_archive_services.file_seek(handle, offset, origin);
    kamemfile_s *m = kafile_mem(handle);
    if (!m)
        return 0;
    int64_t length = m->last - m->first + 1;
    int64_t at = origin == 1 ? (m->cursor - m->first) + (int64_t)offset
               : origin == 2 ? length - 1 - (int64_t)offset
                             : (int64_t)offset;
    int pos = kafile_clamp(at, length);
    m->cursor = m->first + pos;
    return pos;
}

void *KaMemFileAddr(int handle)
{
    kamemfile_s *m = kafile_mem(handle);
    return m ? m->cursor : nullptr;
}

// ---------------------------------------------------------------- reads

// The buffer taken longest ago goes first (ties to the lower index). A file
// that had bytes in the buffer it lost reads them again into the new one.
static kafilebuff_s *kafile_take_buffer(kafileinfo_s *f)
{
    int best = 0;
    for (int i = 1; i < KAFILE_BUFFERS; i++)
        if (file_buff[i].stamp < file_buff[best].stamp)
            best = i;
    kafilebuff_s *b = &file_buff[best];
    if (b->owner)
        b->owner->buff = nullptr;
    b->owner = f;
    b->stamp = file_time_count++;
    f->buff = b;
    if (f->buflen > 0) {
        sceLseek(f->fd, -f->buflen, forig[1]);
        if (sceRead(f->fd, b->data, f->buflen) != f->buflen)
            KAFILE_FATAL("assert");
    }
    return b;
}

static int kafile_read_buffered(kafileinfo_s *f, uint8_t *dest, int length)
{
    kafilebuff_s *b = f->buff ? f->buff : kafile_take_buffer(f);
    if (length <= 0)
        return 0;
    int copied = 0;
    while (length > 0 && f->pos < f->size) {
        if (f->pos < f->bufstart || f->pos >= f->bufstart + f->buflen) {
            if (f->fdpos != f->pos) {
                int at = sceLseek(f->fd, f->pos, forig[0]);
                if (at != f->pos) {
                    f->buflen = 0;
                    return copied ? copied : (at < 0 ? at : 0);
                }
                f->fdpos = f->pos;
            }
            // A read that fails or finds nothing ends the copy: the console
            // went on with a negative or empty buffer, looping or copying from
            // outside it.
            int got = sceRead(f->fd, b->data, KAFILE_BUFFER_SIZE);
            if (got <= 0) {
                f->buflen = 0;
                return copied ? copied : got;
            }
            f->bufstart = f->fdpos;
            f->buflen = got;
            f->fdpos += got;
        }
        int avail = f->buflen - (f->pos - f->bufstart);
        int n = avail < length ? avail : length;
        memcpy(dest + copied, b->data + (f->pos - f->bufstart), (size_t)n);
        f->pos += n;
        copied += n;
        length -= n;
    }
    return copied;
}

int KaFileRead(int handle, void *dest, int length)
{
    if (handle >= KAFILE_DAT_HANDLE)
        return om_archive_services.file_read(handle, dest, length);
    if (handle >= KAFILE_MEM_HANDLE)
        return KaMemFileRead(handle, dest, length);
    kafileinfo_s *f = kafile_real(handle);
    if (!f)
        return SCE_EBADF;
    if (!f->buffered)
        return sceRead(f->fd, dest, length);
    return kafile_read_buffered(f, (uint8_t *)dest, length);
}

int KaFileSeek(int handle, int offset, int origin)
{
    if (handle >= KAFILE_MEM_HANDLE)
        return KaMemFileSeek(handle, offset, origin);
    kafileinfo_s *f = kafile_real(handle);
    if (!f)
        return SCE_EBADF;
    if (!f->buffered)
        return sceLseek(f->fd, offset, forig[origin == 1 || origin == 2 ? origin : 0]);
    int64_t at = origin == 1 ? (int64_t)f->pos + offset : origin == 2 ? (int64_t)f->size - offset : (int64_t)offset;
    f->pos = kafile_clamp(at, f->size);
    return f->pos;
}

int KaFilePos(int handle)
{
    if (handle >= KAFILE_MEM_HANDLE)
        return KaMemFilePos(handle);
    kafileinfo_s *f = kafile_real(handle);
    if (!f)
        return SCE_EBADF;
    if (f->buffered)
        return f->pos;
    return kafile_seek_retry(f->fd, 0, forig[1], "KaFilePos - seek failed %d - retrying", "KaFilePos");
}

// Back to the file's start after a failed whole-file read.
static void kafile_rewind(int handle)
{
    kafileinfo_s *f = handle < KAFILE_MEM_HANDLE ? kafile_real(handle) : nullptr;
    if ((f && !f->buffered) || handle >= KAFILE_DAT_HANDLE) {
        int tries = 0;
        while (KaFileSeek(handle, 0, 0) < 0) {
            KAFILE_DEBUG("KaFileLoadBuffer - recoverable seek failure - retrying");
            kafile_tried(&tries, "KaFileLoadBuffer");
        }
    } else {
        KaFileSeek(handle, 0, 0);
    }
}

int KaFileSize(const char *name)
{
    int saved = kafile_buffering_enabled;
    kafile_buffering_enabled = 0;
    int result = -1;
    int index = curr_dat && name ? om_archive_services.find(curr_dat, name) : -1;
    if (index >= 0) {
        result = curr_dat->finfo[index].size;
    } else if (name && name[0]) {
        int h = KaFileOpen(name, 0);
        if (h) {
            int tries = 0;
            while (KaFileSeek(h, 0, 2) < 0)
                kafile_tried(&tries, "KaFileSize");
            result = KaFilePos(h);
            KaFileClose(h);
        }
    }
    kafile_buffering_enabled = saved;
    return result;
}

void *KaFileLoad(const char *name)
{
    int saved = kafile_buffering_enabled;
    kafile_buffering_enabled = 0;
    void *block = nullptr;
    int h = KaFileOpen(name, 0);
    if (h) {
        int size = KaFileOpenSize(h);
        if (size > 0) {
            block = KaMemAllocFn(size, KAFILE_SRC, __LINE__);
            KaFileRead(h, block, size);
        }
        KaFileClose(h);
    }
    kafile_buffering_enabled = saved;
    return block;
}

int KaFileLoadBuffer(const char *name, void *buffer, int room)
{
    room = om_archive_services.load_room(name, buffer, room);
    if (curr_dat) {
        int got = om_archive_services.load(curr_dat, name, buffer, room);
        if (got)
            return got;
    }
    int h = KaFileOpen(name, 0);
    if (!h)
        return 0;
    int size;
    if (kafile_try_packed) {
        size = KaPPLoadBuffer(h, buffer, room);
    } else {
        size = KaFileOpenSize(h);
        if (size != 0 && size <= room) {
            int tries = 0;
            while (KaFileRead(h, buffer, size) < 0) {
                KAFILE_DEBUG("KaFileLoadBuffer - recoverable read failure - retrying");
                kafile_tried(&tries, "KaFileLoadBuffer");
                kafile_rewind(h);
            }
        }
    }
    KaFileClose(h);
    return size;
}

// ---------------------------------------------------------------- typed reads

float KaFileReadFloat(int handle)
{
    float v = 0;
    KaFileRead(handle, &v, 4);
    return v;
}

int KaFileReadInt(int handle)
{
    int32_t v = 0;
    KaFileRead(handle, &v, 4);
    return v;
}

unsigned int KaFileReadUnsignedInt(int handle)
{
    uint32_t v = 0;
    KaFileRead(handle, &v, 4);
    return v;
}

int KaFileReadShort(int handle)
{
    uint16_t v = 0;
    KaFileRead(handle, &v, 2);
    return v;
}

int KaFileReadChar(int handle)
{
    uint8_t v = 0;
    KaFileRead(handle, &v, 1);
    return v;
}

// ---------------------------------------------------------------- writes

int KaFileWrite(int handle, const void *bytes, int length)
{
    return sceWrite(handle - 1, bytes, length);
}

int KaFileWriteFloat(int handle, float value)
{
    return sceWrite(handle - 1, &value, 4);
}

int KaFileWriteInt(int handle, int value)
{
    int32_t v = value;
    return sceWrite(handle - 1, &v, 4);
}

int KaFileWriteUnsignedInt(int handle, unsigned int value)
{
    uint32_t v = value;
    return sceWrite(handle - 1, &v, 4);
}

int KaFileWriteShort(int handle, int value)
{
    uint16_t v = (uint16_t)value;
    return sceWrite(handle - 1, &v, 2);
}

int KaFileWriteChar(int handle, int value)
{
    uint8_t v = (uint8_t)value;
    return sceWrite(handle - 1, &v, 1);
}

int KaFileWriteString(int handle, const char *text)
{
    return sceWrite(handle - 1, text, (int)strlen(text));
}

int KaFileWriteStringV(int handle, const char *fmt, va_list ap)
{
    char text[KAFILE_STRING];
    int n = vsnprintf(text, sizeof text, fmt, ap);
    if (n < 0)
        n = 0;
    if (n > KAFILE_STRING - 1)
        n = KAFILE_STRING - 1;
    return sceWrite(handle - 1, text, n);
}

int KaFileAlign(int handle, int mask)
{
    int pos = KaFilePos(handle);
    int pad = 0;
    static const uint8_t fill = KAFILE_PAD_BYTE;
    while (((pos + pad) & mask) != 0) {
        sceWrite(handle - 1, &fill, 1);
        pad++;
    }
    return pad;
}

// ---------------------------------------------------------------- IFF blocks
//
// Two changes from the console's reader, both for damaged files: a block
// whose size is below its 8-byte header (the console looped forever on a
// size of 0), a header cut short by the file's end, and nesting deeper than
// the depth records (the console wrote past them) stop the game with the
// engine's fatal error.

int KaFileBeginBlkRead(int handle, int expected)
{
    int level = blkcnt;
    if (level < 1 || level >= KAFILE_BLOCKS)
        KAFILE_FATAL("KaFileBeginBlkRead : Blocks nested deeper than %d!", KAFILE_BLOCKS - 1);
    blkcnt = level + 1;
    int pos = KaFilePos(handle);
    if (level >= 2) {
        const kafileblk_s *parent = &kafile_blkinfo[level - 1];
        if ((int64_t)pos >= (int64_t)parent->start + parent->size) {
            blkcnt = level;
            return 0;
        }
    }
    kafileblk_s *b = &kafile_blkinfo[level];
    b->start = pos;
    uint8_t head[KAFILE_BLOCK_HEADER];
    int got = KaFileRead(handle, head, KAFILE_BLOCK_HEADER);
    if (got != KAFILE_BLOCK_HEADER)
        KAFILE_FATAL("KaFileBeginBlkRead : Block header cut short (%d bytes)!", got);
    memcpy(&b->id, head, 4);
    int32_t size;
    memcpy(&size, head + 4, 4);
    if (size == INT32_MIN || (size < 0 ? -size : size) < KAFILE_BLOCK_HEADER)
        KAFILE_FATAL("KaFileBeginBlkRead : Block size %d is smaller than its header!", size);
    b->size = size < 0 ? -size : size;
    if (expected != 0 && expected != b->id)
        KAFILE_FATAL("KaFileBeginBlkRead : Block header mismatch!");
    return b->id;
}

void KaFileEndBlkRead(int handle)
{
    blkcnt = blkcnt - 1;
    int level = blkcnt;
    if (level < 1 || level >= KAFILE_BLOCKS)
        KAFILE_FATAL("assert");
    const kafileblk_s *b = &kafile_blkinfo[level];
    int64_t end = (int64_t)b->start + b->size;
    int pos = KaFilePos(handle);
    if (pos == end)
        return;
    if (pos > end)
        KAFILE_DEBUG("KaFileendBlockRead : read past end of block");
    KaFileSeek(handle, end > INT32_MAX ? INT32_MAX : (int)end, 0);
}

int KaFileGetBlkSize(void)
{
    return blkcnt >= 0 && blkcnt < KAFILE_BLOCKS ? kafile_blkinfo[blkcnt].size : 0;
}

static void kafile_write32(int handle, int32_t v)
{
    sceWrite(handle - 1, &v, 4);
}

void KaFileBeginBlkWrite(int handle, int id, int negate)
{
    int level = wblkcnt;
    if (level < 0 || level >= KAFILE_BLOCKS)
        KAFILE_FATAL("KaFileBeginBlkWrite : Blocks nested deeper than %d!", KAFILE_BLOCKS);
    wblkcnt = level + 1;
    kafileblk_s *b = &kafile_wblkinfo[level];
    b->id = id;
    b->size = negate == 1 ? -1 : 1;
    b->start = KaFilePos(handle);
    kafile_write32(handle, id);
    kafile_write32(handle, id);
    uint8_t c[4];
    memcpy(c, &id, 4);
    KAFILE_DEBUG("KaFileBeginBlkWrite : writing block... (id %c%c%c%c)", c[0], c[1], c[2], c[3]);
}

void KaFileEndBlkWrite(int handle)
{
    wblkcnt = wblkcnt - 1;
    int level = wblkcnt;
    if (level < 0 || level >= KAFILE_BLOCKS)
        KAFILE_FATAL("assert");
    const kafileblk_s *b = &kafile_wblkinfo[level];
    int pos = KaFilePos(handle);
    int size = pos - b->start;
    if (iff_padsize > 0 && size % iff_padsize != 0) {
        static const uint8_t zeros[64] = {0};
        int pad = iff_padsize - size % iff_padsize;
        for (int left = pad; left > 0;) {
            int n = left < (int)sizeof zeros ? left : (int)sizeof zeros;
            sceWrite(handle - 1, zeros, n);
            left -= n;
        }
        size += pad;
        pos += pad;
    }
    int32_t stored = b->size < 0 ? -size : size;
    sceLseek(handle - 1, b->start + 4, forig[0]);
    kafile_write32(handle, stored);
    sceLseek(handle - 1, pos, forig[0]);
    uint8_t c[4];
    memcpy(c, &b->id, 4);
    KAFILE_DEBUG("KaFileEndBlkWrite : ...close block (id %c%c%c%c, size %d)", c[0], c[1], c[2], c[3], size);
}

// ---------------------------------------------------------------- address fix-ups

void KaFileInitAddress(int capacity)
{
    if (capacity != MAX_FILE_ADDRESS) {
        if (addr_ref)
            KaMemFreeFn(addr_ref, KAFILE_SRC, __LINE__);
        if (addr_pos)
            KaMemFreeFn(addr_pos, KAFILE_SRC, __LINE__);
        addr_ref = (kafileaddr_s *)KaMemAllocFn(capacity * (int)sizeof(kafileaddr_s), KAFILE_SRC, __LINE__);
        addr_pos = (kafileaddr_s *)KaMemAllocFn(capacity * (int)sizeof(kafileaddr_s), KAFILE_SRC, __LINE__);
        MAX_FILE_ADDRESS = capacity;
    }
    ref_count = 0;
    pos_count = 0;
}

int KaFileWriteAddress(int handle, int key)
{
    if (key != 0) {
        if (ref_count >= MAX_FILE_ADDRESS)
            KAFILE_FATAL("KaFileWriteAddress:- Need to expand MAX_FILE_ADDRESS");
        addr_ref[ref_count].key = key;
        addr_ref[ref_count].pos = KaFilePos(handle);
        ref_count++;
    }
    int32_t zero = 0;
    return sceWrite(handle - 1, &zero, 4);
}

void KaFileSetAddress(int handle, int key)
{
    if (key == 0)
        return;
    int i = 0;
    while (i < pos_count && addr_pos[i].key != key)
        i++;
    if (i == pos_count) {
        if (i >= MAX_FILE_ADDRESS)
            KAFILE_FATAL("KaFileSetAddress:- Need to expand MAX_FILE_ADDRESS");
        addr_pos[i].key = key;
        pos_count++;
    }
    addr_pos[i].pos = KaFilePos(handle);
}

void KaFilePatchAddress(int handle)
{
    for (int r = 0; r < ref_count; r++)
        for (int p = 0; p < pos_count; p++)
            if (addr_pos[p].key == addr_ref[r].key) {
                sceLseek(handle - 1, addr_ref[r].pos, forig[0]);
                kafile_write32(handle, addr_pos[p].pos - addr_ref[r].pos);
            }
    sceLseek(handle - 1, 0, forig[2]);
}

void KaFileTidyAddress(void)
{
    if (addr_ref)
        KaMemFreeFn(addr_ref, KAFILE_SRC, __LINE__);
    if (addr_pos)
        KaMemFreeFn(addr_pos, KAFILE_SRC, __LINE__);
    addr_ref = nullptr;
    addr_pos = nullptr;
    MAX_FILE_ADDRESS = 0;
    ref_count = 0;
    pos_count = 0;
}
