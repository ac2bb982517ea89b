// The engine's archive calls: archives opened through the engine file layer,
// member handles, loose overlay files in place of members, whole-member
// loads, and the fatal load error.
//
// Changes from the console's archive code. The header block goes into the
// caller's buffer only when the buffer is known (a load buffer or a data
// image object) to hold it and the cursor suits its pointers; otherwise it
// comes from the engine allocator, so a file count read from a damaged
// archive cannot write past the caller's buffer. Failing reads and seeks are
// repeated KAFILE_RETRIES times, not forever: an open then fails with a log
// line, a member load is a fatal load error. Loose overlay files were never
// verified against a manifest, so packed members are always unpacked with
// the checked decoder.
#include "port/data/kadat/om_kadat.h"

#include "port/data/om_image.h"

#include <string.h>

#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "port/data/om_heap.h"
#include "port/data/om_rnc.h"
#include "port/host/om_log.h"
#include "sdk/sceio.h"

// Turns an archive's directory into a header record for the engine and a slot in om_kadats that
// owns the parsed tables. The header's address is the key that finds the slot again in later
// calls. Opening a member takes a row of om_datfiles, and the row number gives the handle that the
// read, seek and close calls decode. Members inside the archive share its one file handle and
// position, so an archive has at most one member open at a time, recorded in hdr->open. The
// loaders at the end either take a member whole or stop with a fatal error that names
// om_load_name.
static const char OM_KADAT_SRC[] = "kadat.c";
enum { OM_KADAT_STATUS_IDLE = 0, OM_KADAT_POINTER_ALIGN = 8 };

om_kadat_s om_kadats[OM_KADATS];
om_datfile_s om_datfiles[OM_DATFILES];
char om_load_name[OM_LOAD_NAME];

// ---------------------------------------------------------------- helpers

static om_kadat_s *om_kadat_slot(const kadathdr_s *hdr)
{
    // Free slots hold a null header, so without this test a null argument would match the first
    // free slot.
    if (!hdr)
        return nullptr;
    for (om_kadat_s &s : om_kadats)
        if (s.hdr == hdr)
            return &s;
    return nullptr;
}

// Maps a handle back to its row: 2048 is row 0 and 2067 is row 19. Handle 0, other engine handles
// and closed rows give null.
static om_datfile_s *om_kadat_row(int handle)
{
    int row = handle - KAFILE_DAT_HANDLE;
    if (row < 0 || row >= OM_DATFILES || !om_datfiles[row].used)
        return nullptr;
    return &om_datfiles[row];
}

// Spins until the file layer reports idle, and returns at once for modes other than
// KAFILE_READ_NOWAIT.
static void om_kadat_wait(int handle, int mode)
{
    if (mode != KAFILE_READ_NOWAIT)
        return;
    while (KaFileStatus(handle) != OM_KADAT_STATUS_IDLE) {
    }
}

// Reads length bytes at offset, repeating a failed read after seeking back
// there; the count read, or -1 when every try failed.
static int om_kadat_read_at(int handle, int mode, int offset, void *dest, int length)
{
    // The first try reads from the current position, so the caller must already stand at offset;
    // the seek here serves the repeats. A short read counts as success and is returned as it is.
    for (int tries = 0; tries < KAFILE_RETRIES; tries++) {
        int got = KaFileRead(handle, dest, length);
        om_kadat_wait(handle, mode);
        if (got >= 0)
            return got;
        KaFileSeek(handle, offset, KAFILE_SEEK_SET);
    }
    return -1;
}

static bool om_kadat_seek(int handle, int offset)
{
    for (int tries = 0; tries < KAFILE_RETRIES; tries++)
        if (KaFileSeek(handle, offset, KAFILE_SEEK_SET) >= 0)
            return true;
    return false;
}

// Frees what the slot owns and zeroes it, which also clears hdr and so marks the slot free. It
// works on a half-opened slot too, as KaDatOpenEx uses it after a failed parse.
static void om_kadat_release(om_kadat_s *slot)
{
    om_dat_free(&slot->dat);
    for (uint32_t i = 0; i < slot->nloose; i++)
        SDL_free(slot->loose[i].host);
    SDL_free(slot->loose);
    SDL_zerop(slot);
}

// The shared way out of KaDatOpenEx after the header check: logs why, closes the archive and
// restores the buffering flag. Memory and slot contents are the caller's to release first.
static kadathdr_s *om_kadat_fail_open(int handle, int saved, const char *path, const char *why)
{
    SDL_LogWarn(OM_LOG_LOAD, "KaDatOpenEx: %s: %s", path, why);
    KaFileClose(handle);
    kafile_buffering_enabled = saved;
    return nullptr;
}

// Whether the block can be placed at the caller's cursor: the cursor lies in
// a buffer whose room is known and that room holds the block.
static bool om_kadat_fits(void *at, size_t bytes)
{
    // The header record holds pointers, so a cursor that is not a multiple of 8 is refused
    // whatever the room.
    if ((uintptr_t)at % OM_KADAT_POINTER_ALIGN != 0)
        return false;
    size_t left = 0;
    uint64_t image_left = 0;
    // A load buffer's answer is final; the data image is asked when the address is in no load
    // buffer. An address known to neither does not fit.
    if (om_load_buffer_room(at, &left))
        return bytes <= left;
    return om_image_room(at, &image_left) && bytes <= image_left;
}

// ---------------------------------------------------------------- archives

void om_kadat_overlay_entry(void *context, const char *member, const char *host)
{
    // Called for each overlay file under the archive's path. It can replace an existing member but
    // not add one: a name the directory lacks is ignored.
    om_kadat_ctx_s *ctx = (om_kadat_ctx_s *)context;
    char path[OM_DAT_PATH + 1];
    SDL_strlcpy(path, member, sizeof path);
    // The lookup is given backslash separators, so a/b.bin is searched as a\b.bin.
    for (char *p = path; *p; p++)
        if (*p == '/')
            *p = '\\';
    int index = om_dat_find(&ctx->slot->dat, path);
    if (index < 0 || (uint32_t)index >= ctx->slot->dat.file_count)
        return;
    SDL_PathInfo info;
    if (!SDL_GetPathInfo(host, &info))
        return;
    // The sizes below are stored as int32_t, so 2147483647 bytes is the largest file accepted.
    if ((int64_t)info.size >= OM_KADAT_LOOSE_MAX) {
        SDL_LogWarn(OM_LOG_LOAD, "overlay: %s: too large, the archive's entry stays", host);
        return;
    }
    // The first file for a member wins; a later one for the same index is ignored, which keeps one
    // loose entry per member.
    for (uint32_t i = 0; i < ctx->slot->nloose; i++)
        if (ctx->slot->loose[i].index == (uint32_t)index)
            return;
    om_kadat_loose_s *grown =
        (om_kadat_loose_s *)SDL_realloc(ctx->slot->loose, (ctx->slot->nloose + 1) * sizeof(om_kadat_loose_s));
    char *copy = SDL_strdup(host);
    if (!grown || !copy) {
        SDL_free(copy);
        // A successful realloc may have freed the old array, so the new pointer must be kept even
        // when the string copy failed. The count is unchanged, so the extra element stays unused.
        if (grown)
            ctx->slot->loose = grown;
        return;
    }
    ctx->slot->loose = grown;
    grown[ctx->slot->nloose++] = {(uint32_t)index, copy};
    // The header's entry must describe the loose file, since member opens take their sizes from
    // it. Both sizes are the file's length, and zero flags make KaDatFileLoadBuffer read it
    // without unpacking.
    KADATFINFO_s *e = &ctx->hdr->finfo[index];
    e->size = (int32_t)info.size;
    e->unpacked = (int32_t)info.size;
    e->flags = 0;
}

// The disc path of an archive name as the engine file layer would open it,
// for the overlay lookup; false when the name is not on the disc device.
static bool om_kadat_disc_path(const char *path, char *mapped)
{
    char device_path[KAFILE_PATH];
    SDL_snprintf(device_path, sizeof device_path, "%s%s%s", filesys_root[kafile_deviceid], working_dir, path);
    int device;
    return om_vfs_map(device_path, &device, mapped) && device == OM_VFS_CDROM;
}

kadathdr_s *KaDatOpenEx(const char *path, void **cursor, int *size, int mode)
{
    // Buffering is off for the duration of the open, and each return path puts the saved value
    // back.
    int saved = kafile_buffering_enabled;
    kafile_buffering_enabled = 0;
    int h = KaFileOpen(path, mode);
    if (!h) {
        kafile_buffering_enabled = saved;
        return nullptr;
    }
    om_kadat_wait(h, mode);
    uint8_t head[sizeof(om_dat_header_s)];
    int got = om_kadat_read_at(h, mode, 0, head, (int)sizeof head);
    int file_size = KaFileOpenSize(h);
    om_dat_header_s hd = {};
    // Whatever part of the header arrived is decoded, so that the warning below can show the
    // directory offset even for a short file.
    if (got >= 4)
        memcpy(&hd.dir_offset, head, 4);
    if (got >= 8)
        memcpy(&hd.dir_size, head + 4, 4);
    // The directory must start after the 8-byte header and end within the file: in a file of 1000
    // bytes with the directory at 900, up to 100 bytes are allowed. The offset is tested before
    // the subtraction, which therefore cannot wrap.
    if (got != 8 || hd.dir_offset < 8 || (int64_t)hd.dir_offset > file_size || hd.dir_size == 0 ||
        hd.dir_size > (uint64_t)file_size - hd.dir_offset || hd.dir_size > OM_DAT_MAX_DIR) {
        SDL_LogWarn(OM_LOG_LOAD, "KaDatOpenEx: %s: not an archive (header %d bytes, directory at %d of %d)", path,
                    got, got >= 4 ? (int)hd.dir_offset : -1, file_size);
        KaFileClose(h);
        kafile_buffering_enabled = saved;
        return nullptr;
    }
    // Needed because om_kadat_read_at makes its first try from the current position.
    if (!om_kadat_seek(h, (int)hd.dir_offset))
        return om_kadat_fail_open(h, saved, path, "the directory cannot be reached");
    om_kadat_s *slot = nullptr;
    for (om_kadat_s &s : om_kadats)
        if (!s.hdr && !slot)
            slot = &s;
    if (!slot) {
        KaFileClose(h);
        kafile_buffering_enabled = saved;
        return nullptr;
    }
    uint8_t *dir = (uint8_t *)SDL_malloc(hd.dir_size);
    if (!dir)
        return om_kadat_fail_open(h, saved, path, "out of memory for the directory");
    // A short read returns a smaller count rather than -1, so the full length is compared.
    if (om_kadat_read_at(h, mode, (int)hd.dir_offset, dir, (int)hd.dir_size) != (int)hd.dir_size) {
        SDL_free(dir);
        return om_kadat_fail_open(h, saved, path, "the directory cannot be read");
    }
    if (!om_dat_parse(&slot->dat, dir, hd.dir_size, file_size)) {
        char why[256];
        // The message is copied first, because the SDL calls made while cleaning up may replace
        // the error text.
        SDL_strlcpy(why, SDL_GetError(), sizeof why);
        SDL_free(dir);
        om_kadat_release(slot);
        return om_kadat_fail_open(h, saved, path, why);
    }
    SDL_free(dir);

    uint32_t n = slot->dat.file_count;
    // One block holds the header and a 16-byte entry per file, so 100 files add 1600 bytes to
    // KADAT_HEADER_BLOCK.
    size_t block_size = KADAT_HEADER_BLOCK + (size_t)16 * n;
    uint8_t *block;
    int16_t allocated;
    // Placing the block at the cursor moves the cursor past it and reports its size. A block from
    // the allocator leaves both the cursor and size untouched.
    if (cursor && *cursor && om_kadat_fits(*cursor, block_size)) {
        block = (uint8_t *)*cursor;
        *cursor = block + block_size;
        if (size)
            *size = (int)block_size;
        allocated = 0;
    } else {
        if (cursor && *cursor)
            SDL_LogWarn(OM_LOG_LOAD, "KaDatOpenEx: %s: the directory's %u bytes do not fit the caller's buffer",
                        path, (unsigned)block_size);
        block = (uint8_t *)KaMemAllocFn((int)block_size, OM_KADAT_SRC, OM_KADAT_SRC_LINE_ALLOC);
        allocated = 1;
    }
    kadathdr_s *hdr = (kadathdr_s *)block;
    hdr->magic = OM_DAT_MAGIC;
    hdr->count = (int32_t)n;
    hdr->finfo = (KADATFINFO_s *)(block + KADAT_HEADER_BLOCK);
    hdr->nodes = (int32_t)slot->dat.node_count;
    hdr->filetree = nullptr;
    hdr->unused = 0;
    // Borrowed from the slot's tables, so the names are valid until KaDatClose releases the slot.
    hdr->leafnames = slot->dat.names;
    hdr->open = 0;
    hdr->handle = h;
    // Tells KaDatClose whether the block is its own to free; a block in the caller's buffer stays
    // with the caller.
    hdr->allocated = allocated;
    hdr->mode = (int16_t)mode;
    int32_t copy[2] = {OM_DAT_MAGIC, (int32_t)n};
    memcpy(block + KADAT_HEADER_FIELDS, copy, sizeof copy);
    for (uint32_t i = 0; i < n; i++) {
        const om_dat_entry_s *e = &slot->dat.files[i];
        KADATFINFO_s f = {(int32_t)e->offset, (int32_t)e->size, (int32_t)e->unpacked_size, (int32_t)e->flags};
        memcpy(block + KADAT_HEADER_BLOCK + 16 * (size_t)i, &f, sizeof f);
    }

    const om_vfs_s *vfs = om_shim_file_vfs();
    char mapped[OM_VFS_PATH];
    if (vfs && om_kadat_disc_path(path, mapped)) {
        char prefix[OM_VFS_PATH + 1];
        // The trailing slash limits the prefix to names below the archive's path, not names that
        // merely begin with it.
        SDL_snprintf(prefix, sizeof prefix, "%s/", mapped);
        om_kadat_ctx_s ctx = {slot, hdr};
        // Runs after the entries are written, because the callback overwrites the sizes and flags
        // of replaced members.
        om_vfs_overlay_each(vfs, prefix, om_kadat_overlay_entry, &ctx);
    }
    // Set last: a non-null header marks the slot as taken, so the failures above leave it free.
    slot->hdr = hdr;
    kafile_buffering_enabled = saved;
    return hdr;
}

void KaDatClose(kadathdr_s *hdr)
{
    if (!hdr)
        return;
    KaFileClose(hdr->handle);
    // KaDatFileClose writes to the header through its row, so an open member must be closed while
    // the header still exists.
    if (hdr->open) {
        KaDatFileClose(hdr->open);
        hdr->open = 0;
    }
    if (om_kadat_s *slot = om_kadat_slot(hdr))
        om_kadat_release(slot);
    if (curr_dat == hdr)
        curr_dat = nullptr;
    // Freed last, since the steps above still read the handle and the open member from it.
    if (hdr->allocated == 1)
        KaMemFreeFn(hdr, OM_KADAT_SRC, OM_KADAT_SRC_LINE_FREE);
}

// Gives -1 both for a header without a slot and for a path that is not found.
int KaDatFileFindTree(kadathdr_s *hdr, const char *path)
{
    om_kadat_s *slot = om_kadat_slot(hdr);
    return slot ? om_dat_find(&slot->dat, path) : -1;
}

// ---------------------------------------------------------------- members

int KaDatFileOpen(kadathdr_s *hdr, const char *path, int mode)
{
    // A second open is refused while one member is open, because it would move the shared file
    // position under the first.
    if (mode != 0 || !hdr || hdr->open)
        return 0;
    int row = 0;
    while (row < OM_DATFILES && om_datfiles[row].used)
        row++;
    if (row == OM_DATFILES)
        return 0;
    om_kadat_s *slot = om_kadat_slot(hdr);
    if (!slot)
        return 0;
    int index = om_dat_find(&slot->dat, path);
    if (index < 0 || index >= hdr->count)
        return 0;
    om_datfile_s *f = &om_datfiles[row];
    // The row is cleared now but marked used at the end, so a failed open below leaves it free.
    SDL_zerop(f);
    const char *host = nullptr;
    // A loose file takes the place of the archive's bytes for this member; its own stream then
    // starts at 0.
    for (uint32_t i = 0; i < slot->nloose; i++)
        if (slot->loose[i].index == (uint32_t)index)
            host = slot->loose[i].host;
    const KADATFINFO_s *e = &hdr->finfo[index];
    if (host) {
        f->loose = SDL_IOFromFile(host, "rb");
        if (!f->loose)
            return 0;
        f->start = 0;
    } else {
        f->start = e->offset;
        if (!om_kadat_seek(hdr->handle, f->start)) {
            SDL_LogWarn(OM_LOG_LOAD, "KaDatFileOpen: %s: the member cannot be reached", path);
            return 0;
        }
    }
    f->hdr = hdr;
    f->size = e->size;
    f->unpacked = e->unpacked;
    f->flags = e->flags;
    f->used = 1;
    // The row number becomes the handle, for example row 3 gives 2051, and the header remembers it
    // so that KaDatClose can close it.
    hdr->open = KAFILE_DAT_HANDLE + row;
    return hdr->open;
}

int KaDatFileRead(int handle, void *dest, int length)
{
    om_datfile_s *f = om_kadat_row(handle);
    if (!f)
        return -1;
    if (!f->loose)
        return KaFileRead(f->hdr->handle, dest, length);
    if (length <= 0)
        return 0;
    size_t n = SDL_ReadIO(f->loose, dest, (size_t)length);
    // A short count at the end of a loose file is a normal result; the stream status tells it
    // apart from a real error, which gives -1.
    if (n < (size_t)length && SDL_GetIOStatus(f->loose) == SDL_IO_STATUS_ERROR)
        return -1;
    return (int)n;
}

// The end origin counts back from the member's end by the offset.
int KaDatFileSeek(int handle, int offset, int origin)
{
    om_datfile_s *f = om_kadat_row(handle);
    if (!f)
        return -1;
    // Positions are worked out in the underlying file, so for an archive member they include its
    // start; the result is made relative to the member again below.
    int64_t current = f->loose ? SDL_TellIO(f->loose) : (int64_t)KaFilePos(f->hdr->handle);
    // With start 1000 and size 300, origin 2 and offset 20 give 1280 in the archive, returned as
    // 280. Origins other than 1 and 2 count from the start.
    int64_t at = origin == 1   ? current + offset
               : origin == 2 ? (int64_t)f->start + f->size - offset
                             : (int64_t)f->start + offset;
    // The file layer takes an int, so a target outside that range is refused before the cast.
    if (at < 0 || at > INT32_MAX)
        return -1;
    if (f->loose) {
        int64_t r = SDL_SeekIO(f->loose, at, SDL_IO_SEEK_SET);
        return r < 0 ? -1 : (int)r;
    }
    int r = KaFileSeek(f->hdr->handle, (int)at, KAFILE_SEEK_SET);
    return r < 0 ? r : r - f->start;
}

int KaDatFilePos(int handle)
{
    om_datfile_s *f = om_kadat_row(handle);
    if (!f)
        return -1;
    // A loose stream starts at 0, so its position needs no correction.
    if (f->loose)
        return (int)SDL_TellIO(f->loose);
    return KaFilePos(f->hdr->handle) - f->start;
}

int KaDatFileOpenSize(int handle)
{
    // This is the stored size, which for a packed member differs from what a load produces. A bad
    // handle gives 0.
    om_datfile_s *f = om_kadat_row(handle);
    return f ? f->size : 0;
}

void KaDatFileClose(int handle)
{
    om_datfile_s *f = om_kadat_row(handle);
    if (!f)
        return;
    if (f->loose)
        SDL_CloseIO(f->loose);
    // Done before the row is cleared, as it reads the header from it. Resetting open lets the
    // archive open its next member.
    if (f->hdr && f->hdr->open == handle)
        f->hdr->open = 0;
    SDL_zerop(f);
}

// Returns the bytes placed in dest, or 0 when the member cannot be opened, is empty or does not
// fit. A failed read or damaged packed data is fatal instead.
int KaDatFileLoadBuffer(kadathdr_s *hdr, const char *path, void *dest, int room)
{
    int h = KaDatFileOpen(hdr, path, 0);
    if (!h)
        return 0;
    om_datfile_s *f = om_kadat_row(h);
    int mode = hdr->mode;
    // The open may have left a seek running on the archive's handle in the no-wait mode.
    om_kadat_wait(hdr->handle, mode);
    int result;
    if (f->flags != 0) {
        // Tested here first, because om_load_packed treats a buffer that is too small as fatal,
        // while this call reports it with 0.
        if (f->unpacked <= 0 || f->unpacked > room) {
            SDL_LogWarn(OM_LOG_LOAD, "KaDatFileLoadBuffer: %s: %d bytes do not fit its buffer of %d", path,
                        f->unpacked, room);
            KaDatFileClose(h);
            return 0;
        }
        // The fatal errors print om_load_name, so it must be set before the loader runs.
        SDL_strlcpy(om_load_name, path, sizeof om_load_name);
        int expected = f->unpacked;
        result = om_load_packed(h, f->size, dest, room);
        // The archive's directory and the RNC header each give an unpacked size, and the two must
        // agree.
        if (result != expected)
            om_load_fail("unpacked size differs from the archive's", 0, (unsigned)expected);
    } else {
        result = f->size;
        if (result <= 0) {
            KaDatFileClose(h);
            return 0;
        }
        if (result > room) {
            SDL_LogWarn(OM_LOG_LOAD, "KaDatFileLoadBuffer: %s: %d bytes do not fit its buffer of %d", path, result,
                        room);
            KaDatFileClose(h);
            return 0;
        }
        // The member was opened just above and stands at its start, which is the position the
        // first try needs.
        if (om_kadat_read_at(h, mode, 0, dest, result) < 0) {
            SDL_strlcpy(om_load_name, path, sizeof om_load_name);
            om_load_fail("read failed", (unsigned)result, (unsigned)result);
        }
    }
    om_kadat_wait(hdr->handle, mode);
    // Frees the row and clears hdr->open; without it the next member open on this archive would be
    // refused.
    KaDatFileClose(h);
    return result;
}

// ---------------------------------------------------------------- loads

int om_load_room(const char *name, void *dest, int length)
{
    // Keeps the name for a later fatal error as well as capping the length; a null name is stored
    // as empty text.
    SDL_strlcpy(om_load_name, name ? name : "", sizeof om_load_name);
    if (length <= 0)
        return length;
    size_t left = 0;
    uint64_t image_left = 0;
    // A request of 5000 bytes with 4096 left gives 4096. The cast cannot overflow, since the room
    // is chosen when it is no larger than length.
    if (om_load_buffer_room(dest, &left))
        return (size_t)length < left ? length : (int)left;
    if (om_image_room(dest, &image_left))
        return (uint64_t)length < image_left ? length : (int)image_left;
    // A destination in no known buffer has no limit to apply, so the length is returned as asked.
    return length;
}

void om_load_fail(const char *message, unsigned first, unsigned second)
{
    KaErrorProlog(OM_KADAT_SRC, OM_KADAT_SRC_LINE_FAIL)("%s: %s (%u, %u)", om_load_name, message, first, second);
}

int om_load_packed(int handle, int size, void *dest, int room)
{
    uint8_t head[OM_RNC_HEADER_SIZE];
    uint32_t unpacked = 0, packed = 0;
    // The size test comes first, so that a file shorter than the header is not read and the
    // subtraction below cannot wrap.
    if (size < OM_RNC_HEADER_SIZE || KaFileSeek(handle, 0, KAFILE_SEEK_SET) != 0 ||
        KaFileRead(handle, head, OM_RNC_HEADER_SIZE) != OM_RNC_HEADER_SIZE ||
        !om_rnc_header(head, sizeof head, &unpacked, &packed))
        om_load_fail("not an RNC file", (unsigned)size, 0);
    if (packed > (uint32_t)size - OM_RNC_HEADER_SIZE)
        om_load_fail("packed bytes past the file's end", packed, (unsigned)size);
    // The negative test must come first, because the cast would turn a negative room into a very
    // large one.
    if (room < 0 || unpacked > (uint32_t)room)
        om_load_fail("unpacked size larger than its buffer", unpacked, (unsigned)room);
    // The read begins OM_RNC_STORED_SKIP bytes ahead of the packed stream, so the count includes
    // them and the unpacker starts past them.
    uint32_t stored = packed + OM_RNC_STORED_SKIP;
    int64_t at = om_rnc_place(unpacked, packed, room);
    uint8_t *out = (uint8_t *)dest;
    // A place of zero or more puts the packed bytes inside dest itself; a negative one means they
    // need a temporary buffer, which this function must free.
    uint8_t *bytes = at >= 0 ? out + at : (uint8_t *)SDL_malloc(stored);
    if (!bytes)
        om_load_fail("out of memory for the packed bytes", packed + OM_RNC_HEADER_SIZE, 0);
    if (KaFileSeek(handle, OM_RNC_STORED_OFFSET, KAFILE_SEEK_SET) != OM_RNC_STORED_OFFSET ||
        KaFileRead(handle, bytes, (int)stored) != (int)stored) {
        // Bytes placed in dest belong to the caller, so the temporary buffer alone is freed.
        if (at < 0)
            SDL_free(bytes);
        om_load_fail("read failed", packed + OM_RNC_HEADER_SIZE, (unsigned)size);
    }
    // When unpacking in place the output can overwrite the packed bytes, so they are not used
    // after this call.
    int got = om_rnc_unpack(bytes + OM_RNC_STORED_SKIP, bytes + stored, out, out + unpacked);
    if (at < 0)
        SDL_free(bytes);
    // A negative result is reported as 0 bytes. A stream that unpacks to a different length than
    // its header gives is fatal too.
    if (got != (int)unpacked)
        om_load_fail("damaged RNC stream", got < 0 ? 0u : (unsigned)got, unpacked);
    return (int)unpacked;
}
