// The scene checker's reader: see om_gsc.h. Every number of the file is read
// through a cursor bounded by its block, so a damaged file fails with a text
// instead of reading outside the image.
#include "port/render/om_gsc.h"

#include <string.h>

#include "port/data/om_sha256.h"
#include "port/host/sdl3/om_sdl3.h"

// Indexes a scene image in memory, then reports on it. Opening walks the chain of blocks into a
// table, picks the blocks it needs from that table, and fills in texture, material, instance and
// object tables that hold offsets into the image instead of copies. Materials have to be located
// before objects, because the object walk checks each geom's material number against them. A
// failed open releases what it had built, and its reason is left in the SDL error. Reporting needs
// an opened reader and adds its counts to totals that the caller prints at the end.
enum { OM_GSC_BLOCKS_START = 16, OM_GSC_BATCHES_START = 256 };

// Packs the first character into the lowest byte, the same order in which om_gsc_word reads an id
// from the image, so the two compare as plain numbers. "TST0" becomes 0x30545354.
static uint32_t om_gsc_id(const char id[4])
{
    return (uint32_t)(uint8_t)id[0] | (uint32_t)(uint8_t)id[1] << 8 | (uint32_t)(uint8_t)id[2] << 16 |
           (uint32_t)(uint8_t)id[3] << 24;
}

// The block ids the reader knows; any other raises the unknown count.
static const char om_gsc_known[][5] = {"NTBL", "TST0", "TST2", "MS00", "MS02", "OBJ0", "TAS0",
                                       "SST0", "ALIB", "INST", "SPEC", "INID", "IABL"};

// Keeps at <= end, so end - at is the number of bytes left and cannot wrap. Once failed is set
// nothing here clears it, which lets a caller make several reads and test it once afterwards.
struct om_gsc_cursor_s {
    const uint8_t *image;
    uint32_t at, end;
    bool failed;
};

static bool om_gsc_skip(om_gsc_cursor_s *c, uint32_t n)
{
    // Compares with the bytes left instead of testing at + n, which could wrap for a huge n taken
    // from the file. With at = 100 and end = 120, n = 20 passes and n = 21 fails.
    if (c->end - c->at < n) {
        c->at = c->end;
        c->failed = true;
        return false;
    }
    c->at += n;
    return true;
}

// Returns 0 when fewer than four bytes are left. Since 0 is also a valid value, callers check
// failed before they trust a number that matters.
static uint32_t om_gsc_int(om_gsc_cursor_s *c)
{
    if (c->end - c->at < 4) {
        c->at = c->end;
        c->failed = true;
        return 0;
    }
    const uint8_t *p = c->image + c->at;
    c->at += 4;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Has no bounds check: the caller must already know that the four bytes at this offset lie inside
// the image.
static uint32_t om_gsc_word(const uint8_t *image, uint32_t at)
{
    const uint8_t *p = image + at;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Makes room for one more element, not for a given number, so it is called before each append.
// Capacity goes from start by doubling: 16, 32, 64 for blocks. When memory runs out, the old table
// and its room stay as they were and still belong to the reader.
static bool om_gsc_grow(void **table, uint32_t *room, uint32_t count, size_t element, uint32_t start)
{
    if (count < *room)
        return true;
    uint32_t next = *room ? *room * 2 : start;
    void *p = SDL_realloc(*table, (size_t)next * element);
    if (!p)
        return SDL_SetError("gsc: out of memory");
    *table = p;
    *room = next;
    return true;
}

// Searches backwards, so when a block occurs more than once the last one wins. With zero set, a
// block whose id is 0 matches as well. The result points into the block table and would go stale
// if that table grew.
static const om_gsc_block_s *om_gsc_last(const om_gsc_reader *r, const char *a, const char *b, bool zero)
{
    for (uint32_t i = r->block_count; i-- > 0;) {
        uint32_t id = r->blocks[i].id;
        if (id == om_gsc_id(a) || (b && id == om_gsc_id(b)) || (zero && id == 0))
            return &r->blocks[i];
    }
    return nullptr;
}

// Expects the error text to be set already. Callers join the two with a comma operator, so the
// returned value is this function's false.
static bool om_gsc_fail(om_gsc_reader *r)
{
    om_gsc_close(r);
    return false;
}

// A table of fixed records: count first, records from data offset + 8.
static bool om_gsc_table(const om_gsc_reader *r, const om_gsc_block_s *b, uint32_t record, uint32_t *offset,
                         uint32_t *count)
{
    // A scene may lack the block: offset and count then keep the zeros that om_gsc_open put there.
    if (!b)
        return true;
    uint32_t n = b->size >= 8 ? om_gsc_word(r->image, b->offset) : 4294967295u;
    // Dividing the space avoids the overflow that multiplying count by record size could cause.
    // With 16-byte records, a block of 48 data bytes has room for (48 - 8) / 16 = 2, so a count of
    // 3 is refused.
    if (b->size < 8 || (b->size - 8) / record < n)
        return SDL_SetError("gsc: block %.4s of %u bytes has %u records", (const char *)r->image + b->offset - 8,
                            b->size, n);
    *offset = b->offset + 8;
    *count = n;
    return true;
}

static bool om_gsc_textures(om_gsc_reader *r, const om_gsc_block_s *b)
{
    const char *id = (const char *)r->image + b->offset - 8;
    om_gsc_cursor_s c = {r->image, b->offset, b->offset + b->size, false};
    uint32_t n = b->size < 4 ? 0 : om_gsc_int(&c);
    // Limits the count before it sizes an allocation: a block of 160 bytes may claim at most 10
    // textures.
    if (b->size < 4 || c.end - c.at < 4 || n > b->size / 16)
        return SDL_SetError("gsc: %.4s of %u bytes has %u textures", id, b->size, n);
    r->textures = (om_gsc_texture_s *)SDL_calloc(n ? n : 1, sizeof *r->textures);
    if (!r->textures)
        return SDL_SetError("gsc: out of memory");
    r->texture_count = n;
    om_gsc_skip(&c, 4);
    for (uint32_t i = 0; i < n && !c.failed; i++) {
        uint32_t size = om_gsc_int(&c);
        uint32_t skip = om_gsc_int(&c);
        // A stored skip of 0 stands for 8 bytes; other values are taken as they are.
        om_gsc_skip(&c, skip ? skip : 8);
        // Recorded before the size is known to fit. If it does not, the check after the loop
        // rejects the whole scene, so the entry is never used.
        r->textures[i] = {c.at, size};
        om_gsc_skip(&c, size);
    }
    if (c.failed)
        return SDL_SetError("gsc: %.4s runs past its block", id);
    return true;
}

static bool om_gsc_objset(om_gsc_reader *r, const om_gsc_block_s *b)
{
    om_gsc_cursor_s c = {r->image, b->offset, b->offset + b->size, false};
    uint32_t groups = b->size < 4 ? 0 : om_gsc_int(&c);
    // Has to be worked out before the next read, which moves the cursor.
    bool enough = b->size >= 4 && c.end - c.at >= 4;
    uint32_t blend = om_gsc_int(&c);
    if (!enough || groups > b->size / 16)
        return SDL_SetError("gsc: OBJ0 of %u bytes has %u objects", b->size, groups);
    r->objects = (om_gsc_object_s *)SDL_calloc(groups ? groups : 1, sizeof *r->objects);
    if (!r->objects)
        return SDL_SetError("gsc: out of memory");
    r->object_count = groups;
    for (uint32_t i = 0; i < groups && !c.failed; i++) {
        uint32_t records = om_gsc_int(&c);
        om_gsc_skip(&c, 12);
        // Batches of all objects share one array, and an object owns a consecutive run of it
        // starting here.
        r->objects[i].first = r->batch_count;
        for (uint32_t k = 0; k < records && !c.failed; k++) {
            uint32_t type = om_gsc_int(&c);
            uint32_t entries = om_gsc_int(&c);
            if (!c.failed && type > 1)
                return SDL_SetError("gsc: OBJ0 object %u has a sub-object of type %u", i, type);
            om_gsc_skip(&c, type == 0 ? 24 : 8);
            // A damaged entry count cannot run away: each entry uses up at least 16 bytes, and the
            // loop ends once the cursor fails.
            for (uint32_t e = 0; e < entries && !c.failed; e++) {
                uint32_t material, size;
                if (type == 0) {
                    om_gsc_skip(&c, 4);
                    uint32_t skip = om_gsc_int(&c);
                    material = om_gsc_int(&c);
                    om_gsc_skip(&c, skip);
                    size = om_gsc_int(&c);
                    if (!c.failed && size % 16 != 0)
                        return SDL_SetError("gsc: OBJ0 object %u has a geom of %u bytes", i, size);
                } else {
                    material = om_gsc_int(&c);
                    om_gsc_skip(&c, 8);
                    size = om_gsc_int(&c);
                }
                // After a failed read the material may be a made-up 0, so it must not reach the
                // checks and the append below.
                if (c.failed)
                    break;
                // Keeps the attribute read below inside the material table. Without a material
                // block the count is 0, and the first geom fails here.
                if (material >= r->material_count)
                    return SDL_SetError("gsc: OBJ0 geom of material %u of %u", material, r->material_count);
                uint32_t attr = om_gsc_word(r->image, r->materials + material * OM_GSC_MATERIAL_SIZE +
                                                          OM_GSC_MATERIAL_ATTR_HI);
                if (!om_gsc_grow((void **)&r->batches, &r->batch_room, r->batch_count, sizeof *r->batches,
                                 OM_GSC_BATCHES_START))
                    return false;
                r->batches[r->batch_count++] = {c.at, size, material, (uint8_t)(type == 1),
                                                (uint8_t)(type == 0 && (attr & 8u) != 0), 0};
                om_gsc_skip(&c, size);
            }
            om_gsc_skip(&c, 32);
        }
        // Only this value adds a trailing part to each object: a size, 12 more bytes, then that
        // many bytes of data.
        if (blend == 1) {
            uint32_t size = om_gsc_int(&c);
            om_gsc_skip(&c, 12);
            om_gsc_skip(&c, size);
        }
        // The run's length is what was appended since first: from 5 to 9 gives 4 batches.
        r->objects[i].count = r->batch_count - r->objects[i].first;
    }
    if (c.failed)
        return SDL_SetError("gsc: OBJ0 runs past its block");
    return true;
}

// The reader keeps the image pointer without copying, so the image must outlive it. On failure the
// reader is left zeroed.
bool om_gsc_open(om_gsc_reader *r, const void *image, size_t size)
{
    // Comes before the first possible failure, because om_gsc_fail frees whatever pointers the
    // reader holds.
    memset(r, 0, sizeof *r);
    r->image = (const uint8_t *)image;
    r->size = size;
    // Offsets are stored in 32 bits, so larger images cannot be addressed.
    if ((uint64_t)size >= 4294967296ull)
        return SDL_SetError("gsc: %zu bytes", size), om_gsc_fail(r);
    if (size < OM_GSC_HEADER || memcmp(image, OM_GSC_MAGIC, 4) != 0)
        return SDL_SetError("gsc: not an KA20 scene"), om_gsc_fail(r);
    uint32_t version = om_gsc_word(r->image, 8);
    if (version != OM_GSC_VERSION)
        return SDL_SetError("gsc: scene version %u", version), om_gsc_fail(r);
    for (uint64_t at = OM_GSC_HEADER; at < size;) {
        if (size - at < OM_GSC_BLOCK_HEADER) {
            r->truncated = true;
            break;
        }
        int32_t stored = (int32_t)om_gsc_word(r->image, (uint32_t)at + 4);
        // The sign is dropped: -32 and 32 both mean 32 bytes. Negating as unsigned also copes with
        // the lowest 32-bit value, which has no positive counterpart.
        uint32_t m = stored < 0 ? 0u - (uint32_t)stored : (uint32_t)stored;
        // The size includes the 8-byte block header. A smaller one would make m - 8 wrap, and 0
        // would keep the walk at the same place forever.
        if (m <= 7)
            return SDL_SetError("gsc: block at 0x%zx of %d bytes", (size_t)at, (int)stored), om_gsc_fail(r);
        // A block cut off by the end of the image is not an error: it is left out, and the blocks
        // before it are still used.
        if (size - at < m) {
            r->truncated = true;
            break;
        }
        if (!om_gsc_grow((void **)&r->blocks, &r->block_room, r->block_count, sizeof *r->blocks, OM_GSC_BLOCKS_START))
            return om_gsc_fail(r);
        uint32_t id = om_gsc_word(r->image, (uint32_t)at);
        // Stores the data without its header: a block of 40 bytes at 100 becomes offset 108, size
        // 32.
        r->blocks[r->block_count++] = {id, (uint32_t)at + 8, m - 8};
        bool known = false;
        for (const char *k : om_gsc_known)
            known = known || id == om_gsc_id(k);
        if (!known)
            r->unknown++;
        at += m;
    }
    const om_gsc_block_s *objects = om_gsc_last(r, "OBJ0", nullptr, true);
    const om_gsc_block_s *textures = om_gsc_last(r, "TST0", "TST2", false);
    if (textures && !om_gsc_textures(r, textures))
        return om_gsc_fail(r);
    if (!om_gsc_table(r, om_gsc_last(r, "MS00", "MS02", false), OM_GSC_MATERIAL_SIZE, &r->materials,
                      &r->material_count) ||
        !om_gsc_table(r, om_gsc_last(r, "INST", nullptr, true), OM_GSC_INSTANCE_SIZE, &r->instances,
                      &r->instance_count))
        return om_gsc_fail(r);
    if (objects && !om_gsc_objset(r, objects))
        return om_gsc_fail(r);
    return true;
}

// Leaves the image to the caller. Zeroing the reader makes a second close harmless.
void om_gsc_close(om_gsc_reader *r)
{
    SDL_free(r->blocks);
    SDL_free(r->objects);
    SDL_free(r->batches);
    SDL_free(r->textures);
    memset(r, 0, sizeof *r);
}

// The report decodes geometry and textures with the renderer's decoders.
// Until they are part of the build, a batch or texture that needs decoding
// fails with that reason; scenes with nothing to decode report in full.
#define OM_GSC_NO_DECODER "the decoder is not in this build yet"

bool om_gsc_report(om_gsc_reader *r, const char *name, FILE *stream, om_gsc_totals *totals)
{
    uint8_t digest[OM_SHA256_DIGEST];
    char empty[OM_SHA256_HEX];
    om_sha256("", 0, digest);
    om_sha256_hex(digest, empty);
    bool failed = false;
    char line[256];
    for (uint32_t i = 0; i < r->object_count && !failed; i++) {
        const om_gsc_object_s *o = &r->objects[i];
        for (uint32_t k = 0; k < o->count; k++) {
            const om_gsc_batch_s *b = &r->batches[o->first + k];
            // Batches with either flag are passed over, so an object made up only of these still
            // gets its line.
            if (b->face_on || b->depth_sorted)
                continue;
            SDL_SetError("object %u geom at 0x%x: %s", i, b->offset, OM_GSC_NO_DECODER);
            failed = true;
            break;
        }
        SDL_snprintf(line, sizeof line, "OBJ %u batches=%u verts=%u tris=%u vtx=%s idx=%s", i, 0u, 0u, 0u, empty, empty);
        fprintf(stream, "%s\n", line);
    }
    // Skipped after a geometry failure, so that the first reason stays in the SDL error.
    if (!failed && r->texture_count > 0) {
        SDL_SetError("texture %u at 0x%x: %s", 0u, r->textures[0].offset, OM_GSC_NO_DECODER);
        failed = true;
    }
    // Failed scenes are counted too, and their summary line is still written below.
    totals->files++;
    totals->failed += failed ? 1 : 0;
    totals->unknown += r->unknown;
    totals->truncated += r->truncated ? 1 : 0;
    totals->objects += r->object_count;
    totals->textures += r->texture_count;
    fprintf(stream, "GSC %s chunks=%u unknown=%u truncated=%d objects=%u batches=%u verts=%u tris=%u textures=%u\n",
            name, r->block_count, r->unknown, r->truncated ? 1 : 0, r->object_count, 0u, 0u, 0u, r->texture_count);
    return !failed;
}

void om_gsc_report_total(const om_gsc_totals *t, FILE *stream)
{
    // The casts make the arguments match %llu whatever type the platform uses for the wide
    // counters.
    fprintf(stream, "TOTAL files=%u failed=%u unknown=%u truncated=%u objects=%llu batches=%llu verts=%llu tris=%llu "
                    "textures=%llu\n",
            t->files, t->failed, t->unknown, t->truncated, (unsigned long long)t->objects,
            (unsigned long long)t->batches, (unsigned long long)t->verts, (unsigned long long)t->tris,
            (unsigned long long)t->textures);
}
