// Stand-ins for the services the check, scene, capture, dump and boot-check
// modes call in families not in this build yet (boot preparation and its
// readers, saves, overlay, game flow, 60 Hz patches, state dumps). Each goes
// when its own body lands. The readers follow their real rules, so that the
// disc checks work now; the rest say that their part is missing.
#include <stdio.h>
#include <string.h>

#include "port/data/om_paths.h"
#include "port/data/om_rnc.h"
#include "port/data/om_sha256.h"
#include "port/data/om_vfs.h"
#include "port/host/om_game.h"
#include "port/host/om_log.h"
#include "port/host/om_main.h"
#include "port/host/om_pending_f14.h"
#include "sdk/sceio.h"

// Reads the disc's program and scene files through the virtual file system and checks them against
// the manifest, while the save, level, dump and rate calls give fixed answers. om_boot_prepare
// mounts the data root, proves the boot program with om_read_elf, then hands the file system to
// the file shim and starts the clock. Both readers load through om_pending_read, which insists on
// the listed size; the program must also match its SHA-256, and scenes go on to om_unpack_rnc.
// Returned buffers belong to the caller and are freed with SDL_free.
enum { OM_PENDING_RNC_MAX = 67108864 };

// A writable array, because argv entries are char * and a string literal cannot be one in C++.
char om_pending_boot_path[] = "cdrom0:\\SLES_591.47;1";
char *om_game_argv[] = {om_pending_boot_path, nullptr};

static om_vfs_s om_pending_vfs;

// The file system, the disc's program and the vblank clock; no data image,
// saves, overlays or sound yet.
int om_boot_prepare(const char *data_folder, bool stepped, bool hardware_speed)
{
    (void)hardware_speed;
    // Returns 0 when ready, 2 when the program cannot be read or verified, and 1 when the clock
    // does not start.
    char *root = om_data_root(data_folder);
    size_t size = 0;
    void *elf = nullptr;
    if (root && om_vfs_init(&om_pending_vfs, root))
        elf = om_read_elf(&om_pending_vfs, &size);
    SDL_free(root);
    if (!elf) {
        SDL_LogError(OM_LOG_LOAD, "no data image: %s", SDL_GetError());
        om_vfs_shutdown(&om_pending_vfs);
        return 2;
    }
    // The program was read only to prove that the disc is the right one; its bytes are not used
    // further.
    SDL_free(elf);
    om_shim_file_init(&om_pending_vfs);
    if (!om_game_init(stepped, 50)) {
        SDL_LogError(OM_LOG_APP, "no vblank clock: %s", SDL_GetError());
        return 1;
    }
    return 0;
}

bool om_window_ready(om_window_s *window, const char *data_folder)
{
    (void)window;
    (void)data_folder;
    return true;
}

// A whole file of the manifest's size; false with the reason.
static void *om_pending_read(const om_vfs_s *vfs, const char *path, uint64_t expect, size_t *size)
{
    om_vfs_file_s *f = om_vfs_open(vfs, path, OM_VFS_READ);
    if (!f)
        return nullptr;
    int64_t n = om_vfs_size(f);
    // A negative size is ruled out before the cast, which would turn it into a huge unsigned
    // number. The extra byte keeps the request above zero for an empty file.
    void *buf = n >= 0 && (uint64_t)n == expect ? SDL_malloc((size_t)n + 1) : nullptr;
    bool ok = buf && om_vfs_read(f, buf, n) == n;
    om_vfs_close(f);
    if (!ok) {
        SDL_free(buf);
        return nullptr;
    }
    *size = (size_t)n;
    return buf;
}

void *om_read_elf(const om_vfs_s *vfs, size_t *size)
{
    const om_manifest_s *m = vfs->manifest;
    if (!m)
        return nullptr;
    const om_manifest_entry_s *entry = om_manifest_find(m, m->boot);
    char path[OM_VFS_PATH + 16];
    SDL_snprintf(path, sizeof path, "cdrom0:\\%s;1", m->boot);
    if (!entry)
        return nullptr;
    void *bytes = om_pending_read(vfs, path, entry->size, size);
    uint8_t digest[OM_SHA256_DIGEST];
    char hex[OM_SHA256_HEX];
    if (bytes) {
        om_sha256(bytes, *size, digest);
        om_sha256_hex(digest, hex);
        // The comparison is exact, so the manifest's hash must use the same letter case as
        // om_sha256_hex.
        if (strcmp(hex, entry->sha256) == 0)
            return bytes;
        SDL_free(bytes);
    }
    // Reached both when the read failed and when the hash differs, so this message replaces any
    // earlier error.
    SDL_SetError("%s is not the %s ELF (run --verify)", m->boot, m->label);
    return nullptr;
}

void *om_read_scene(const om_vfs_s *vfs, const om_manifest_entry_s *entry, size_t *size)
{
    char path[OM_VFS_PATH + 16];
    int n = SDL_snprintf(path, sizeof path, "cdrom0:\\%s;1", entry->path);
    // Manifest paths use slashes and the disc path backslashes: "A/B.DAT" becomes
    // "cdrom0:\A\B.DAT;1".
    for (char *p = path; *p; p++)
        if (*p == '/')
            *p = '\\';
    size_t got = 0;
    // SDL_snprintf returns the length it needed, so a path that was cut short is refused instead
    // of opening another name.
    void *bytes = n > 0 && (size_t)n < sizeof path ? om_pending_read(vfs, path, entry->size, &got) : nullptr;
    if (!bytes) {
        SDL_SetError("missing or not the size the manifest lists (run --verify)");
        return nullptr;
    }
    return om_unpack_rnc(bytes, got, size);
}

// Takes ownership of buffer: without an RNC header the same pointer comes back, otherwise it is
// freed on success and failure alike. The size is set even on failure, so callers must test the
// pointer.
void *om_unpack_rnc(void *buffer, size_t size, size_t *size_out)
{
    uint32_t unpacked = 0, packed = 0;
    if (!om_rnc_header(buffer, size, &unpacked, &packed)) {
        *size_out = size;
        return buffer;
    }
    *size_out = unpacked;
    uint8_t *out = nullptr;
    // The packed data must fit in what follows the header, and the limit on the unpacked size also
    // keeps it within int for the comparison below.
    if (size - OM_RNC_HEADER_SIZE >= packed && unpacked <= OM_PENDING_RNC_MAX)
        out = (uint8_t *)SDL_malloc((size_t)unpacked + 1);
    if (!out) {
        SDL_SetError("RNC header of %u bytes for %u", packed, unpacked);
        SDL_free(buffer);
        return nullptr;
    }
    const uint8_t *in = (const uint8_t *)buffer + OM_RNC_HEADER_SIZE;
    int got = om_rnc_unpack(in, in + packed, out, out + unpacked);
    SDL_free(buffer);
    if (got != (int)unpacked) {
        // A negative result leaves the SDL error as it is; only a wrong length is reported here.
        if (got >= 0)
            SDL_SetError("RNC data of %u bytes unpacked to %d", unpacked, got);
        SDL_free(out);
        return nullptr;
    }
    return out;
}

void om_check_dat_path(void *names, int index, const char *path)
{
    ((char **)names)[index] = SDL_strdup(path);
}

void om_saves_finish(void) {}
void om_autosave_finish(void) {}
void om_save_worker_shutdown(void) {}
void om_debug_shutdown(void) {}

int om_game_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    om_game_fatal("the game is not in this build yet");
}

int32_t om_level_arrival(void) { return -1; }
bool om_level_arrived(void) { return false; }
size_t om_level_arrivals(om_level_arrival_s *records, size_t capacity)
{
    (void)records;
    (void)capacity;
    return 0;
}

int om_hz_patch(void) { return 0; }

bool om_dump_start(const char *list, const char *folder, bool heap)
{
    (void)list;
    (void)folder;
    (void)heap;
    return SDL_SetError("the dump writer is not in this build yet");
}
bool om_dump_finished(void) { return false; }
unsigned om_dump_written(unsigned *failed)
{
    // The caller may pass null when it does not want the failure count.
    if (failed)
        *failed = 0;
    return 0;
}
