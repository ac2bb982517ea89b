// Disc images: format probe, cue sheets and sector reads.
#include "port/data/om_disc.h"

#include <string.h>

// Opens a disc image and hands out the user data of its sectors, whatever form they are stored in.
// om_disc_open goes by the file name: a .cue sheet is parsed for the image's name and track
// format, while other files are probed for this sync pattern at sector 16. Both ways end in
// om_disc_setup, which fixes the geometry and then reads the volume descriptor through
// om_disc_read, the route that later reads take too. The steps leave what they acquired in the
// handle even when they fail, and om_disc_open releases it in one place.
const uint8_t om_disc_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Magic words of other consoles' disc images, so that a user who picked the
// wrong file is told what it is.
enum { OM_DISC_HEAD = 32 };
typedef struct om_disc_foreign_s {
    // Offset plus the four magic bytes must stay within OM_DISC_HEAD, the part of the image that
    // is read: 28 + 4 = 32 just fits.
    uint32_t offset;
    uint8_t magic[4];
    const char *text; // %.6s: the image's first six bytes, its game code
} om_disc_foreign_s;
static const om_disc_foreign_s om_disc_foreign[] = {
    {28, {0xC2, 0x33, 0x9F, 0x3D}, "GameCube disc image (%.6s), not a PS2 disc"},
    {24, {0x5D, 0x1C, 0x9E, 0xA3}, "Wii disc image (%.6s), not a PS2 disc"},
};

// How to find the user data in a stored sector. The table below is indexed by om_disc_format_e, so
// its rows must keep the order of that enum.
typedef struct om_disc_layout_s {
    int32_t sector_size;
    int32_t data_offset;
    const char *name;
} om_disc_layout_s;
static const om_disc_layout_s om_disc_layouts[] = {
    {OM_DISC_SECTOR, 0, "2048-byte sectors"},
    {OM_DISC_RAW_SECTOR, OM_DISC_MODE1_DATA, "raw 2352 Mode 1"},
    {OM_DISC_RAW_SECTOR, OM_DISC_MODE2_DATA, "raw 2352 Mode 2 Form 1"},
};

// Ties a cue sheet's track mode to a format; modes not in this table are refused.
typedef struct om_disc_cue_mode_s {
    const char *mode;
    int32_t format;
} om_disc_cue_mode_s;
static const om_disc_cue_mode_s om_disc_cue_modes[] = {
    {"MODE2/2352", OM_DISC_MODE2},
    {"MODE1/2352", OM_DISC_MODE1},
    {"MODE1/2048", OM_DISC_ISO},
};

const char *om_disc_format_name(int32_t format)
{
    if (format < 0 || format >= (int32_t)SDL_arraysize(om_disc_layouts))
        return "?";
    return om_disc_layouts[format].name;
}

// Works on a handle that was opened only in part, and zeroes it, so closing twice does no harm.
void om_disc_close(om_disc_s *disc)
{
    if (disc->io)
        SDL_CloseIO(disc->io);
    SDL_free(disc->buffer);
    SDL_zerop(disc);
}

// Names images of other consoles; anything else is "not an ISO9660 image".
static bool om_disc_not_iso(om_disc_s *disc)
{
    uint8_t head[OM_DISC_HEAD];
    // A file too short for the header, or one that cannot be read, falls through to the general
    // message.
    if (SDL_SeekIO(disc->io, 0, SDL_IO_SEEK_SET) == 0 && SDL_ReadIO(disc->io, head, sizeof head) == sizeof head) {
        for (const om_disc_foreign_s &f : om_disc_foreign) {
            // The table text is the format string. Its precision of six matters, because head has
            // no terminating NUL.
            if (!memcmp(head + f.offset, f.magic, sizeof f.magic))
                return SDL_SetError(f.text, (const char *)head);
        }
    }
    return SDL_SetError("not an ISO9660 image");
}

// Steps shared by plain images and cue sheets once the format is known:
// geometry, the sector buffer, and the primary volume descriptor.
static bool om_disc_setup(om_disc_s *disc, int32_t format, Sint64 size)
{
    disc->format = format;
    disc->sector_size = om_disc_layouts[format].sector_size;
    disc->data_offset = om_disc_layouts[format].data_offset;
    // The division drops an incomplete last sector: 20 raw sectors and 100 extra bytes count as
    // 20.
    Uint64 count = (Uint64)size / (Uint64)disc->sector_size;
    if (count > 0xFFFFFFFFull)
        return SDL_SetError("image is too large");
    disc->sector_count = (uint32_t)count;
    // The buffer must exist before the descriptor is read below, since om_disc_read gathers raw
    // sectors in it. Plain images are read straight into the caller's memory and need none.
    if (format != OM_DISC_ISO) {
        disc->buffer = (uint8_t *)SDL_malloc((size_t)OM_DISC_RUN * OM_DISC_RAW_SECTOR);
        if (!disc->buffer)
            return SDL_OutOfMemory(), false;
    }
    // An image that ends before sector 16 is reported as a wrong kind of file here, rather than as
    // a truncated one by om_disc_read.
    if (disc->sector_count <= OM_DISC_PVD_SECTOR)
        return om_disc_not_iso(disc);
    uint8_t pvd[OM_DISC_SECTOR];
    if (!om_disc_read(disc, OM_DISC_PVD_SECTOR, 1, pvd))
        return false;
    // A primary volume descriptor has type 1, the identifier "CD001" and version 1.
    if (pvd[0] != 1 || memcmp(pvd + 1, "CD001", 5) != 0 || pvd[6] != 1)
        return om_disc_not_iso(disc);
    return true;
}

// Failures return with the stream still in the handle, for om_disc_open to close.
static bool om_disc_open_plain(om_disc_s *disc, const char *path)
{
    disc->io = SDL_IOFromFile(path, "rb");
    if (!disc->io)
        return false;
    Sint64 size = SDL_GetIOSize(disc->io);
    if (size < 0)
        return false;
    int32_t format = OM_DISC_ISO;
    // Raw sector 16 starts at 16 * 2352 = 37632, so its first 16 bytes end at 37648, well inside
    // the minimum size. A shorter file is taken as a plain image.
    if (size >= OM_DISC_PROBE_MIN) {
        uint8_t head[16];
        if (SDL_SeekIO(disc->io, (Sint64)OM_DISC_PVD_SECTOR * OM_DISC_RAW_SECTOR, SDL_IO_SEEK_SET) < 0)
            return false;
        if (SDL_ReadIO(disc->io, head, sizeof head) != sizeof head)
            return false;
        // Without the sync pattern the image stays a plain one. With it, the mode byte decides
        // whether the user data starts at 16 or at 24.
        if (!memcmp(head, om_disc_sync, sizeof om_disc_sync)) {
            if (head[OM_DISC_RAW_MODE] == 1)
                format = OM_DISC_MODE1;
            else if (head[OM_DISC_RAW_MODE] == 2)
                format = OM_DISC_MODE2;
            else
                return SDL_SetError("raw sector 16 has mode %u, expected 1 or 2", (unsigned)head[OM_DISC_RAW_MODE]);
        }
    }
    return om_disc_setup(disc, format, size);
}

static bool om_disc_blank(char c) { return c == ' ' || c == '\t'; }

// A keyword at p, without regard to case, followed by a blank or the end.
static const char *om_disc_keyword(const char *p, const char *end, const char *word)
{
    size_t n = strlen(word);
    // The length is tested first, because the line is a slice of the sheet and the comparison must
    // not run past its end.
    if ((size_t)(end - p) < n || SDL_strncasecmp(p, word, n) != 0)
        return nullptr;
    // A longer word is no match: "FILES" is not "FILE". The result points just after the word,
    // where om_disc_cue_value goes on.
    if (p + n < end && !om_disc_blank(p[n]))
        return nullptr;
    return p + n;
}

// One value of a cue line: a quoted text or a bare word. False when there is
// no value or the quote is not closed.
static bool om_disc_cue_value(const char **pp, const char *end, const char **val, size_t *len)
{
    // The caller's position moves only on success, so repeated calls take the values of a line one
    // by one. From ' "GAME DISC.BIN" BINARY' the first call gives the 13 characters between the
    // quotes and leaves ' BINARY'.
    const char *p = *pp;
    while (p < end && om_disc_blank(*p))
        p++;
    if (p >= end)
        return false;
    if (*p == '"') {
        // The closing quote must be on the same line. An empty pair of quotes is a value of length
        // 0, which the callers refuse.
        const char *q = (const char *)memchr(p + 1, '"', (size_t)(end - p - 1));
        if (!q)
            return false;
        *val = p + 1;
        *len = (size_t)(q - p - 1);
        *pp = q + 1;
        return true;
    }
    const char *q = p;
    while (q < end && !om_disc_blank(*q))
        q++;
    *val = p;
    *len = (size_t)(q - p);
    *pp = q;
    return true;
}

// What a sheet yields: the image name as written, ended by a NUL, and the format of track 1. Both
// are set only once parsing has succeeded.
typedef struct om_disc_cue_s {
    char file[1024];
    int32_t format;
} om_disc_cue_s;

// Reads line by line up to the first TRACK and stops there, so later tracks are not looked at.
// Lines with other keywords are passed over.
static bool om_disc_parse_cue(const char *text, size_t size, om_disc_cue_s *cue)
{
    const char *p = text, *end = text + size;
    // Skips a UTF-8 byte order mark, which would otherwise hide the keyword of the first line.
    if (size >= 3 && !memcmp(p, "\xEF\xBB\xBF", 3))
        p += 3;
    bool have_file = false;
    while (p < end) {
        while (p < end && (*p == '\r' || *p == '\n'))
            p++;
        const char *eol = p;
        while (eol < end && *eol != '\r' && *eol != '\n')
            eol++;
        const char *s = p;
        // The position moves to the line's end before the line is examined; the next round skips
        // the line break, whether it is CR, LF or both.
        p = eol;
        while (s < eol && om_disc_blank(*s))
            s++;
        const char *after;
        if ((after = om_disc_keyword(s, eol, "FILE")) != nullptr) {
            // Parsing ends at the first TRACK, so a second FILE means that the first one had none.
            if (have_file)
                return SDL_SetError("cue sheet has no TRACK 01");
            const char *val;
            size_t len;
            // The name must leave room for its NUL. The file type after it is not examined.
            if (!om_disc_cue_value(&after, eol, &val, &len) || len == 0 || len >= sizeof cue->file)
                return SDL_SetError("cue sheet: bad FILE line");
            memcpy(cue->file, val, len);
            cue->file[len] = 0;
            have_file = true;
        } else if ((after = om_disc_keyword(s, eol, "TRACK")) != nullptr) {
            if (!have_file)
                return SDL_SetError("cue sheet: TRACK before FILE");
            const char *num, *mode;
            size_t num_len, mode_len;
            // The limits of 7 and 31 characters are those of the two buffers below, less their
            // NULs.
            if (!om_disc_cue_value(&after, eol, &num, &num_len) || num_len < 1 || num_len > 7 ||
                !om_disc_cue_value(&after, eol, &mode, &mode_len) || mode_len < 1 || mode_len > 31)
                return SDL_SetError("cue sheet: bad TRACK line");
            while (after < eol && om_disc_blank(*after))
                after++;
            if (after != eol)
                return SDL_SetError("cue sheet: bad TRACK line");
            char num_text[8], mode_text[32];
            memcpy(num_text, num, num_len);
            num_text[num_len] = 0;
            memcpy(mode_text, mode, mode_len);
            mode_text[mode_len] = 0;
            char *num_end;
            long n = strtol(num_text, &num_end, 10);
            // Both "1" and "01" pass. The end pointer refuses "1x", and the test of the first
            // character refuses "+1", which strtol would accept.
            if (n != 1 || *num_end != 0 || num_text[0] < '0' || num_text[0] > '9')
                return SDL_SetError("cue sheet: the first track is %s, expected 01", num_text);
            for (const om_disc_cue_mode_s &m : om_disc_cue_modes) {
                if (!SDL_strcasecmp(mode_text, m.mode)) {
                    cue->format = m.format;
                    return true;
                }
            }
            return SDL_SetError("cue sheet: track mode %s is not supported (MODE2/2352, MODE1/2352 or MODE1/2048)",
                                mode_text);
        }
    }
    return SDL_SetError(have_file ? "cue sheet has no TRACK 01" : "cue sheet has no FILE line");
}

// True when a FILE name would reach outside the cue sheet's folder.
static bool om_disc_cue_escapes(const char *f)
{
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "C:" and "c:" both count
    // as a drive.
    bool drive = ((f[0] | 0x20) >= 'a' && (f[0] | 0x20) <= 'z') && f[1] == ':';
    if (f[0] == '/' || f[0] == '\\' || drive)
        return true;
    for (const char *p = f;;) {
        size_t n = strcspn(p, "/\\");
        // Only a component of exactly two dots climbs: "a/../b" escapes, "..a/b" does not. Both
        // slashes separate, on every platform.
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return true;
        if (!p[n])
            return false;
        p += n + 1;
    }
}

static bool om_disc_open_cue(om_disc_s *disc, const char *path)
{
    SDL_IOStream *io = SDL_IOFromFile(path, "rb");
    if (!io)
        return false;
    Sint64 size = SDL_GetIOSize(io);
    // An unknown size is negative and passes here; the length is tested again once the file is
    // loaded.
    if (size > OM_DISC_CUE_MAX) {
        SDL_CloseIO(io);
        return SDL_SetError("%s is too large for a cue sheet", path);
    }
    size_t len = 0;
    // The last argument makes SDL close the stream, on failure too, so it is not closed again
    // below.
    char *text = (char *)SDL_LoadFile_IO(io, &len, true);
    if (!text)
        return false;
    if (len > OM_DISC_CUE_MAX) {
        SDL_free(text);
        return SDL_SetError("%s is too large for a cue sheet", path);
    }
    om_disc_cue_s cue;
    bool ok = om_disc_parse_cue(text, len, &cue);
    SDL_free(text);
    if (!ok)
        return false;

    // The image is looked for only inside the cue sheet's folder: a sheet
    // from elsewhere may name any file of the machine. A name that is
    // absolute, has a drive part or climbs out with ".." (often a ripping
    // machine's own path) keeps only its last part, the image's file name.
    const char *f = cue.file;
    bool escapes = om_disc_cue_escapes(f);
    if (escapes) {
        // A drive part goes first, since "C:GAME.BIN" has no slash that would separate it from the
        // name.
        if (f[0] && f[1] == ':')
            f += 2;
        // Each slash moves the start of the name behind it, so "D:\rips\GAME.BIN" ends as
        // "GAME.BIN".
        for (const char *s = f; *s; s++) {
            if (*s == '/' || *s == '\\')
                f = s + 1;
        }
    }
    // A last part that names no file goes straight to the fallback below.
    bool named = !escapes || (*f && strcmp(f, ".") != 0 && strcmp(f, "..") != 0);
    // The length of the sheet's folder with its final slash, or 0 when the path has none. For
    // "discs/game.cue" it is 6, and the image name is put after "discs/".
    size_t folder = 0;
    for (size_t i = 0; path[i]; i++) {
        if (path[i] == '/' || path[i] == '\\')
            folder = i + 1;
    }
    char *image = nullptr;
    if (SDL_asprintf(&image, "%.*s%s", (int)folder, path, f) < 0)
        image = nullptr;
    if (!image)
        return SDL_OutOfMemory(), false;
    disc->io = named ? SDL_IOFromFile(image, "rb") : nullptr;
    if (!disc->io) {
        // The sheet may name the image as it was called when it was ripped;
        // the image beside the sheet under the sheet's own name is the usual
        // copy.
        size_t n = strlen(path);
        char *beside = nullptr;
        // The last four characters are the ".cue" that om_disc_open tested for, so
        // "discs/game.cue" gives "discs/game.bin".
        if (SDL_asprintf(&beside, "%.*s.bin", (int)(n >= 4 ? n - 4 : 0), path) < 0) {
            SDL_free(image);
            return SDL_OutOfMemory(), false;
        }
        disc->io = SDL_IOFromFile(beside, "rb");
        // The message uses both names, so it is made before they are freed.
        if (!disc->io)
            SDL_SetError("cannot open %s (named in the cue sheet) or %s", image, beside);
        SDL_free(beside);
    }
    SDL_free(image);
    if (!disc->io)
        return false;
    Sint64 image_size = SDL_GetIOSize(disc->io);
    if (image_size < 0)
        return false;
    // The format comes from the sheet and is not probed; a wrong one shows up when the volume
    // descriptor is checked.
    return om_disc_setup(disc, cue.format, image_size);
}

bool om_disc_open(om_disc_s *disc, const char *path)
{
    // The old contents are dropped without being released, so an open image must be closed first.
    // After a failure the handle is zeroed again.
    SDL_zerop(disc);
    size_t n = strlen(path);
    bool cue = n >= 4 && !SDL_strcasecmp(path + n - 4, ".cue");
    bool ok = cue ? om_disc_open_cue(disc, path) : om_disc_open_plain(disc, path);
    if (!ok)
        om_disc_close(disc);
    return ok;
}

bool om_disc_read(om_disc_s *disc, uint32_t first, uint32_t count, void *dst)
{
    // The subtraction avoids a sum of first and count that could wrap. With 100 sectors, a read of
    // 3 from sector 98 fails as 2 < 3, and sector 100 is named as the first one absent.
    if (first > disc->sector_count || disc->sector_count - first < count)
        return SDL_SetError("sector %u is past the end of the image (%u sectors): truncated dump?",
                            first > disc->sector_count ? first : disc->sector_count, disc->sector_count);
    if (count == 0)
        return true;
    uint8_t *out = (uint8_t *)dst;
    if (disc->format == OM_DISC_ISO) {
        size_t bytes = (size_t)count * OM_DISC_SECTOR;
        if (SDL_SeekIO(disc->io, (Sint64)first * OM_DISC_SECTOR, SDL_IO_SEEK_SET) < 0 ||
            SDL_ReadIO(disc->io, out, bytes) != bytes)
            return SDL_SetError("read error at sector %u", first);
        return true;
    }
    uint32_t sector = first, left = count;
    while (left > 0) {
        // Raw sectors go through the buffer in runs of at most 64: a read of 150 takes 64, 64 and
        // 22.
        uint32_t run = left < (uint32_t)OM_DISC_RUN ? left : (uint32_t)OM_DISC_RUN;
        size_t bytes = (size_t)run * OM_DISC_RAW_SECTOR;
        if (SDL_SeekIO(disc->io, (Sint64)sector * OM_DISC_RAW_SECTOR, SDL_IO_SEEK_SET) < 0 ||
            SDL_ReadIO(disc->io, disc->buffer, bytes) != bytes)
            return SDL_SetError("read error at sector %u", sector);
        for (uint32_t i = 0; i < run; i++) {
            const uint8_t *raw = disc->buffer + (size_t)i * OM_DISC_RAW_SECTOR;
            // Form 2 sectors have a different layout, so the read stops at the first one. The
            // sectors before it have already been copied to the destination.
            if (disc->format == OM_DISC_MODE2 && (raw[OM_DISC_RAW_SUBMODE] & OM_DISC_SUBMODE_FORM2))
                return SDL_SetError("sector %u is Mode 2 Form 2, not file data", sector + i);
            // Leaves out the header in front of the user data and the check bytes behind it, so
            // the sectors lie end to end in the output.
            memcpy(out, raw + disc->data_offset, OM_DISC_SECTOR);
            out += OM_DISC_SECTOR;
        }
        sector += run;
        left -= run;
    }
    return true;
}
