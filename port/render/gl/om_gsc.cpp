// The scene checker's reader: see om_gsc.h. Every number of the file is read
// through a cursor bounded by its block, so a damaged file fails with a text
// instead of reading outside the image.
#include "port/render/gl/om_gsc.h"

#include <string.h>

#include "port/data/om_sha256.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_tex.h"
#include "port/render/om_vif.h"

// Checks a scene image held in memory, indexes it as tables of offsets and prints digests of what
// those offsets decode to. om_gsc_open walks the blocks, then picks the last block of each needed
// kind and reads textures, materials, instances and objects. Materials have to come before
// objects, since each geom's material index is checked against that table. The image is not
// copied, so it must outlive the reader. A failed open releases its tables itself; after a
// successful one the caller ends with om_gsc_close.
enum { OM_GSC_BLOCKS_START = 16, OM_GSC_BATCHES_START = 256 };

// Packs the first character into the lowest byte, the order om_gsc_word reads, so the result
// compares directly with a block's stored id. The uint8_t casts keep a signed char from filling
// the upper bits.
static uint32_t om_gsc_id(const char id[4])
{
    return (uint32_t)(uint8_t)id[0] | (uint32_t)(uint8_t)id[1] << 8 | (uint32_t)(uint8_t)id[2] << 16 |
           (uint32_t)(uint8_t)id[3] << 24;
}

// The block ids the reader knows; any other raises the unknown count.
static const char om_gsc_known[][5] = {"NTBL", "TST0", "TST2", "MS00", "MS02", "OBJ0", "TAS0",
                                       "SST0", "ALIB", "INST", "SPEC", "INID", "IABL"};

// The position never passes end, so end - at cannot wrap. The failed flag stays set once raised,
// which lets a caller make several reads and test it once afterwards.
struct om_gsc_cursor_s {
    const uint8_t *image;
    uint32_t at, end;
    bool failed;
};

static bool om_gsc_skip(om_gsc_cursor_s *c, uint32_t n)
{
    // Compares n with the room left instead of computing at + n, which could wrap for a large n
    // taken from the file. On failure the cursor moves to the end, so later reads fail as well.
    if (c->end - c->at < n) {
        c->at = c->end;
        c->failed = true;
        return false;
    }
    c->at += n;
    return true;
}

// Returns 0 when fewer than 4 bytes are left; only the failed flag tells that from a stored 0.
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

// Has no bound of its own: the caller must already know that 4 bytes exist at this offset.
static uint32_t om_gsc_word(const uint8_t *image, uint32_t at)
{
    const uint8_t *p = image + at;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Makes sure one more element fits after count, doubling the capacity when it is full: from a
// start of 16 it goes to 32, then 64. Growing may move the table, so pointers into it do not
// survive a call.
static bool om_gsc_grow(void **table, uint32_t *room, uint32_t count, size_t element, uint32_t start)
{
    if (count < *room)
        return true;
    uint32_t next = *room ? *room * 2 : start;
    // The result goes into a separate pointer first, so on failure the old table still belongs to
    // the reader and om_gsc_close can free it.
    void *p = SDL_realloc(*table, (size_t)next * element);
    if (!p)
        return SDL_SetError("gsc: out of memory");
    *table = p;
    *room = next;
    return true;
}

// Searches from the end, so of several matching blocks the last one counts. The second id may be
// null, and zero also accepts a block whose id is 0. The result points into the block table and is
// usable only once that table has stopped growing.
static const om_gsc_block_s *om_gsc_last(const om_gsc_reader *r, const char *a, const char *b, bool zero)
{
    for (uint32_t i = r->block_count; i-- > 0;) {
        uint32_t id = r->blocks[i].id;
        if (id == om_gsc_id(a) || (b && id == om_gsc_id(b)) || (zero && id == 0))
            return &r->blocks[i];
    }
    return nullptr;
}

// Callers set the error text before this call, in the same return statement, so the reason is
// already stored when the tables go.
static bool om_gsc_fail(om_gsc_reader *r)
{
    om_gsc_close(r);
    return false;
}

// A table of fixed records: count first, records from data offset + 8.
bool om_gsc_table(const om_gsc_reader *r, const om_gsc_block_s *b, uint32_t record, uint32_t *offset,
                         uint32_t *count)
{
    // A missing block counts as success and leaves the outputs alone; om_gsc_open relies on this,
    // having zeroed them beforehand.
    if (!b)
        return true;
    uint32_t n = b->size >= 8 ? om_gsc_word(r->image, b->offset) : 4294967295u;
    // Divides the room instead of multiplying the count, which could overflow. With 464-byte
    // records a block of 936 bytes holds (936 - 8) / 464 = 2, so a count of 3 is refused.
    if (b->size < 8 || (b->size - 8) / record < n)
        return SDL_SetError("gsc: block %.4s of %u bytes has %u records", (const char *)r->image + b->offset - 8,
                            b->size, n);
    *offset = b->offset + 8;
    *count = n;
    return true;
}

static bool om_gsc_textures(om_gsc_reader *r, const om_gsc_block_s *b)
{
    // The block's offset lies past its 8-byte header, so the id characters start 8 bytes earlier.
    // They have no terminator, hence the %.4s in the messages.
    const char *id = (const char *)r->image + b->offset - 8;
    om_gsc_cursor_s c = {r->image, b->offset, b->offset + b->size, false};
    uint32_t n = b->size < 4 ? 0 : om_gsc_int(&c);
    // Limits the count by the block's size before anything is allocated: a block of 1600 bytes may
    // claim at most 100 textures, whatever number it stores.
    if (b->size < 4 || c.end - c.at < 4 || n > b->size / 16)
        return SDL_SetError("gsc: %.4s of %u bytes has %u textures", id, b->size, n);
    // Asks for at least one record, so that a null result can only mean that memory ran out.
    r->textures = (om_gsc_texture_s *)SDL_calloc(n ? n : 1, sizeof *r->textures);
    if (!r->textures)
        return SDL_SetError("gsc: out of memory");
    r->texture_count = n;
    om_gsc_skip(&c, 4);
    for (uint32_t i = 0; i < n && !c.failed; i++) {
        uint32_t size = om_gsc_int(&c);
        uint32_t skip = om_gsc_int(&c);
        // A skip word of 0 stands for 8 bytes. The data then starts 16 bytes into the entry; with
        // a skip of 24 it starts at byte 32.
        om_gsc_skip(&c, skip ? skip : 8);
        r->textures[i] = {c.at, size};
        om_gsc_skip(&c, size);
    }
    if (c.failed)
        return SDL_SetError("gsc: %.4s runs past its block", id);
    return true;
}

// Walks objects, their sub-objects and the geoms of each, and flattens all geoms into one batch
// table. Each object keeps only a first index and a count into it.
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
        // An object's batches lie next to each other, so its count is the growth of the table:
        // starting at 5 batches and ending at 9 gives first 5, count 4.
        r->objects[i].first = r->batch_count;
        for (uint32_t k = 0; k < records && !c.failed; k++) {
            uint32_t type = om_gsc_int(&c);
            uint32_t entries = om_gsc_int(&c);
            // When the record itself is cut off, the final "runs past its block" error is reported
            // instead of one about its type.
            if (!c.failed && type > 1)
                return SDL_SetError("gsc: OBJ0 object %u has a sub-object of type %u", i, type);
            om_gsc_skip(&c, type == 0 ? 24 : 8);
            for (uint32_t e = 0; e < entries && !c.failed; e++) {
                uint32_t material, size;
                if (type == 0) {
                    om_gsc_skip(&c, 4);
                    // The skip length is stored before the material index but applies to the bytes
                    // after it.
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
                // After a failed read material and size mean nothing and must not reach the table
                // lookup below.
                if (c.failed)
                    break;
                if (material >= r->material_count)
                    return SDL_SetError("gsc: OBJ0 geom of material %u of %u", material, r->material_count);
                // The unchecked read is allowed here because the index is below the count and
                // om_gsc_table has shown that all counted records lie inside their block.
                uint32_t attr = om_gsc_word(r->image, r->materials + material * OM_GSC_MATERIAL_SIZE +
                                                          OM_GSC_MATERIAL_ATTR_HI);
                if (!om_gsc_grow((void **)&r->batches, &r->batch_room, r->batch_count, sizeof *r->batches,
                                 OM_GSC_BATCHES_START))
                    return false;
                // The batch is stored before its data is known to fit. If the skip below fails,
                // the whole open fails and the table is freed with it.
                r->batches[r->batch_count++] = {c.at, size, material, (uint8_t)(type == 1),
                                                (uint8_t)(type == 0 && (attr & 8u) != 0), 0};
                om_gsc_skip(&c, size);
            }
            om_gsc_skip(&c, 32);
        }
        // When the second header word is 1, each object ends with a further chunk that has its own
        // size. It must be stepped over, or the next object would be read from the wrong place.
        if (blend == 1) {
            uint32_t size = om_gsc_int(&c);
            om_gsc_skip(&c, 12);
            om_gsc_skip(&c, size);
        }
        r->objects[i].count = r->batch_count - r->objects[i].first;
    }
    if (c.failed)
        return SDL_SetError("gsc: OBJ0 runs past its block");
    return true;
}

bool om_gsc_open(om_gsc_reader *r, const void *image, size_t size)
{
    // Old contents are dropped without being freed, so a reader that is still open must be closed
    // first. The zeroed pointers also let every failure path below call om_gsc_fail.
    memset(r, 0, sizeof *r);
    r->image = (const uint8_t *)image;
    r->size = size;
    // Block offsets are kept in 32 bits, and the narrowing casts below depend on this limit.
    if ((uint64_t)size >= 4294967296ull)
        return SDL_SetError("gsc: %zu bytes", size), om_gsc_fail(r);
    if (size < OM_GSC_HEADER || memcmp(image, OM_GSC_MAGIC, 4) != 0)
        return SDL_SetError("gsc: not an KA20 scene"), om_gsc_fail(r);
    uint32_t version = om_gsc_word(r->image, 8);
    if (version != OM_GSC_VERSION)
        return SDL_SetError("gsc: scene version %u", version), om_gsc_fail(r);
    for (uint64_t at = OM_GSC_HEADER; at < size;) {
        if (size - at < OM_GSC_BLOCK_HEADER) {
            // A cut-off tail is not an error: the walk stops, the flag is set and the blocks found
            // so far are still indexed.
            r->truncated = true;
            break;
        }
        int32_t stored = (int32_t)om_gsc_word(r->image, (uint32_t)at + 4);
        // The sign of the stored size is ignored. Negating as unsigned also handles the lowest
        // 32-bit value, which has no positive counterpart. A stored -24 gives m = 24, of which 16
        // bytes are data.
        uint32_t m = stored < 0 ? 0u - (uint32_t)stored : (uint32_t)stored;
        // A size below 8 would not cover its own header, and a size of 0 would keep the walk on
        // the same block forever.
        if (m <= 7)
            return SDL_SetError("gsc: block at 0x%zx of %d bytes", (size_t)at, (int)stored), om_gsc_fail(r);
        if (size - at < m) {
            r->truncated = true;
            break;
        }
        if (!om_gsc_grow((void **)&r->blocks, &r->block_room, r->block_count, sizeof *r->blocks, OM_GSC_BLOCKS_START))
            return om_gsc_fail(r);
        uint32_t id = om_gsc_word(r->image, (uint32_t)at);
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
    // A scene without an object block opens successfully with zero objects.
    if (objects && !om_gsc_objset(r, objects))
        return om_gsc_fail(r);
    return true;
}

void om_gsc_close(om_gsc_reader *r)
{
    SDL_free(r->blocks);
    SDL_free(r->objects);
    SDL_free(r->batches);
    SDL_free(r->textures);
    // Clearing the pointers makes a second close, or a close after a failed open, do nothing, as
    // SDL_free accepts null.
    memset(r, 0, sizeof *r);
}

static void om_gsc_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Stores the float's bits lowest byte first, so the digest does not depend on the host's byte
// order.
static void om_gsc_putf(uint8_t *p, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    om_gsc_put32(p, v);
}

// The digests that let two builds or two discs be compared line by line:
// positions, texcoords as floats and colours per vertex; three indices per
// triangle. Hashed in pieces so a large mesh needs no second copy.
static void om_gsc_mesh_digests(const om_mesh *m, char vtx[OM_SHA256_HEX], char idx[OM_SHA256_HEX])
{
    uint8_t digest[OM_SHA256_DIGEST];
    // Holds 128 vertices of 24 bytes: five floats make 20, the colour 4. The index pass reuses it
    // for 768 indices of 4 bytes.
    uint8_t buf[24 * 128];
    om_sha256_s ctx;
    om_sha256_init(&ctx);
    for (uint32_t i = 0; i < m->vertex_count;) {
        uint32_t n = 0;
        for (; n < 128 && i < m->vertex_count; n++, i++) {
            const om_mesh_vertex *v = &m->vertices[i];
            uint8_t *p = buf + n * 24;
            om_gsc_putf(p, v->x);
            om_gsc_putf(p + 4, v->y);
            om_gsc_putf(p + 8, v->z);
            // Texture coordinates are stored scaled by 4096, so an s of 2048 is hashed as 0.5.
            om_gsc_putf(p + 12, (float)v->s / 4096.0f);
            om_gsc_putf(p + 16, (float)v->t / 4096.0f);
            p[20] = v->r;
            p[21] = v->g;
            p[22] = v->b;
            p[23] = v->a;
        }
        om_sha256_update(&ctx, buf, (size_t)n * 24);
    }
    om_sha256_final(&ctx, digest);
    om_sha256_hex(digest, vtx);
    om_sha256_init(&ctx);
    uint64_t indices = (uint64_t)m->triangle_count * 3;
    for (uint64_t i = 0; i < indices;) {
        uint32_t n = 0;
        for (; n < sizeof buf / 4 && i < indices; n++, i++)
            om_gsc_put32(buf + n * 4, m->indices[i]);
        om_sha256_update(&ctx, buf, (size_t)n * 4);
    }
    om_sha256_final(&ctx, digest);
    om_sha256_hex(digest, idx);
}

static bool om_gsc_tex_line(const om_tex *t, uint32_t index, char *line, size_t room)
{
    // A texture without levels is reported as 0x0 with the digest of no data.
    uint32_t w = t->level_count ? t->levels[0].width : 0, h = t->level_count ? t->levels[0].height : 0;
    uint8_t *row = (uint8_t *)SDL_malloc(w ? (size_t)w * 4 : 1);
    if (!row)
        return SDL_SetError("gsc: out of memory");
    om_sha256_s ctx;
    om_sha256_init(&ctx);
    for (uint32_t y = 0; y < h; y++) {
        om_tex_rgba(t, y, row);
        om_sha256_update(&ctx, row, (size_t)w * 4);
    }
    SDL_free(row);
    uint8_t digest[OM_SHA256_DIGEST];
    char hex[OM_SHA256_HEX];
    om_sha256_final(&ctx, digest);
    om_sha256_hex(digest, hex);
    SDL_snprintf(line, room, "TEX %u %ux%u type=%u version=%u levels=%u rgba=%s", index, w, h, t->type, t->version,
                 t->level_count, hex);
    return true;
}

// Prints one line per object and per texture, then a summary. The first failure ends the decoding,
// but the totals and the summary line are still written; the caller learns of it from the false
// return and the SDL error.
bool om_gsc_report(om_gsc_reader *r, const char *name, FILE *stream, om_gsc_totals *totals)
{
    om_mesh mesh;
    memset(&mesh, 0, sizeof mesh);
    bool failed = false;
    char line[256];
    uint32_t batches = 0, verts = 0, tris = 0;
    for (uint32_t i = 0; i < r->object_count && !failed; i++) {
        const om_gsc_object_s *o = &r->objects[i];
        // One mesh serves all objects: only its counts go back to zero here, and a single
        // om_vif_free follows the loop.
        mesh.vertex_count = mesh.triangle_count = mesh.batch_count = 0;
        for (uint32_t k = 0; k < o->count; k++) {
            const om_gsc_batch_s *b = &r->batches[o->first + k];
            // Face-on and depth-sorted batches are left out, so the printed batches, vertices and
            // triangles can be fewer than the reader has indexed.
            if (b->face_on || b->depth_sorted)
                continue;
            if (!om_vif_decode(&mesh, r->image + b->offset, b->size)) {
                SDL_SetError("object %u geom at 0x%x: %s", i, b->offset, SDL_GetError());
                failed = true;
                break;
            }
        }
        char vtx[OM_SHA256_HEX], idx[OM_SHA256_HEX];
        om_gsc_mesh_digests(&mesh, vtx, idx);
        SDL_snprintf(line, sizeof line, "OBJ %u batches=%u verts=%u tris=%u vtx=%s idx=%s", i, mesh.batch_count,
                     mesh.vertex_count, mesh.triangle_count, vtx, idx);
        fprintf(stream, "%s\n", line);
        batches += mesh.batch_count;
        verts += mesh.vertex_count;
        tris += mesh.triangle_count;
    }
    om_vif_free(&mesh);
    if (!failed) {
        om_tex *tex = (om_tex *)SDL_calloc(1, sizeof *tex);
        if (!tex) {
            SDL_SetError("gsc: out of memory");
            // Without textures there was nothing to decode, so the failed allocation does not fail
            // the file.
            failed = r->texture_count > 0;
        }
        for (uint32_t i = 0; tex && i < r->texture_count; i++) {
            const om_gsc_texture_s *t = &r->textures[i];
            bool ok = om_tex_decode(tex, r->image + t->offset, t->size);
            if (ok) {
                ok = om_gsc_tex_line(tex, i, line, sizeof line);
                om_tex_free(tex);
            } else {
                SDL_SetError("texture %u at 0x%x: %s", i, t->offset, SDL_GetError());
            }
            if (!ok) {
                failed = true;
                break;
            }
            fprintf(stream, "%s\n", line);
        }
        SDL_free(tex);
    }
    // A failed file is counted too, with all its indexed objects and textures but only the
    // batches, vertices and triangles reached before the failure.
    totals->files++;
    totals->failed += failed ? 1 : 0;
    totals->unknown += r->unknown;
    totals->truncated += r->truncated ? 1 : 0;
    totals->objects += r->object_count;
    totals->batches += batches;
    totals->verts += verts;
    totals->tris += tris;
    totals->textures += r->texture_count;
    fprintf(stream, "GSC %s chunks=%u unknown=%u truncated=%d objects=%u batches=%u verts=%u tris=%u textures=%u\n",
            name, r->block_count, r->unknown, r->truncated ? 1 : 0, r->object_count, batches, verts, tris,
            r->texture_count);
    return !failed;
}

bool om_gsc_texture(const om_gsc_reader *r, uint32_t index, om_tex *out)
{
    // Cleared before the check, so a refused index leaves the output all zero.
    memset(out, 0, sizeof *out);
    if (index >= r->texture_count)
        return SDL_SetError("gsc: texture %u of %u", index, r->texture_count);
    return om_tex_decode(out, r->image + r->textures[index].offset, r->textures[index].size);
}

static float om_gsc_float(const uint8_t *image, uint32_t at)
{
    uint32_t v = om_gsc_word(image, at);
    float f;
    memcpy(&f, &v, 4);
    return f;
}

bool om_gsc_mtl(om_gsc_mtl_s *out, const om_gsc_reader *r, uint32_t index)
{
    memset(out, 0, sizeof *out);
    if (index >= r->material_count)
        return SDL_SetError("gsc: material %u of %u", index, r->material_count);
    uint32_t at = r->materials + index * OM_GSC_MATERIAL_SIZE;
    const uint8_t *p = r->image + at;
    out->attrib = (uint64_t)om_gsc_word(r->image, at + 364) | (uint64_t)om_gsc_word(r->image, at + 368) << 32;
    out->r = om_gsc_float(r->image, at + 384);
    out->g = om_gsc_float(r->image, at + 388);
    out->b = om_gsc_float(r->image, at + 392);
    out->alpha = om_gsc_float(r->image, at + 416);
    out->texture = om_gsc_word(r->image, at + 420);
    // Two bytes, low one first, read as signed: 0xF0 0xFF gives -16.
    out->mm_k = (int16_t)(p[428] | p[429] << 8);
    out->mm_l = p[430];
    // One byte carries both modes: 0x21 gives u_mode 1 and v_mode 2.
    out->u_mode = p[431] & 15;
    out->v_mode = p[431] >> 4;
    memcpy(out->uv, p + 432, 16);
    return true;
}

bool om_gsc_inst(uint8_t out[72], const om_gsc_reader *r, uint32_t index)
{
    memset(out, 0, 72);
    if (index >= r->instance_count)
        return SDL_SetError("gsc: instance %u of %u", index, r->instance_count);
    // Copies the first 72 bytes of the 80-byte record; the last 8 are not handed out.
    memcpy(out, r->image + r->instances + index * OM_GSC_INSTANCE_SIZE, 72);
    return true;
}

const char *om_gsc_mtl_package(uint64_t attrib)
{
    // This test outranks the two-bit field below: 0x20040 has 2 in that field but still yields
    // vu_load_xformuv_mpg.
    if ((attrib & 0xC0) == 0x40)
        return "vu_load_xformuv_mpg";
    switch ((attrib >> 16) & 3) {
    case 0:
        // Bit 18 matters only when the field is 0: 0x40000 gives vu_load_tric_mpg, while 0x60000
        // goes to case 2.
        return attrib & (1u << 18) ? "vu_load_tric_mpg" : "vu_load_tri_mpg";
    case 1:
        return "vu_load_xformuv_mpg";
    case 2:
        return "vu_load_tricu_mpg";
    default:
        return "vu_load_trica_mpg";
    }
}

void om_gsc_report_total(const om_gsc_totals *t, FILE *stream)
{
    // The casts match %llu on platforms where uint64_t is not unsigned long long.
    fprintf(stream, "TOTAL files=%u failed=%u unknown=%u truncated=%u objects=%llu batches=%llu verts=%llu tris=%llu "
                    "textures=%llu\n",
            t->files, t->failed, t->unknown, t->truncated, (unsigned long long)t->objects,
            (unsigned long long)t->batches, (unsigned long long)t->verts, (unsigned long long)t->tris,
            (unsigned long long)t->textures);
}
