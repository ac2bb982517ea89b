// The console's VU1 geometry chains run once at load time into host arrays.
// The geom bytes come from a file: every tag, code, count and address read
// from them is checked against the bytes that are really there before use.
#include "port/render/om_vif.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "port/host/sdl3/om_sdl3.h"

uint32_t om_vif_rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t om_vif_rd16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

static float om_vif_float(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// Infinite or not a number: the strip program's clipper drops such triangles.
static bool om_vif_nonfinite(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u;
}

// ---------------------------------------------------------------- codes

// The decoders' loops take the code's fields apart in registers: a code or
// unpack record passed through the stack cost a stalled load per code.
static inline uint32_t om_vif_cmd(uint32_t w)
{
    return (w >> 24) & 0x7F;
}

om_vif_code om_vif_code_at(const uint8_t *p)
{
    uint32_t w = om_vif_rd32(p);
    return {om_vif_cmd(w), (w >> 16) & 0xFF, w & 0xFFFF};
}

uint32_t om_vif_width(uint32_t vl)
{
    return vl == 3 ? 5 : 32 >> vl;
}

// Bits of one element by the code's low four bits (vn << 2 | vl). A 5-bit
// element is one packed halfword; the console defines no 5-bit format but
// V4-5, so the other vn are sized the same way.
static const uint8_t om_vif_element_bits[16] = {
    32, 16, 8, 16, 64, 32, 16, 16, 96, 48, 24, 16, 128, 64, 32, 16,
};

// The data behind an unpack of num elements, padded to whole words. A table
// rather than the widths' arithmetic: the next code's place waits on this.
static inline size_t om_vif_unpack_bytes(uint32_t cmd, uint32_t num)
{
    return ((size_t)num * om_vif_element_bits[cmd & 15] + 31) / 32 * 4;
}

static inline void om_vif_unpack_fill(om_vif_unpack *u, uint32_t cmd, uint32_t num, uint32_t immediate,
                                      const uint8_t *data)
{
    u->cmd = cmd;
    u->vl = cmd & 3;
    u->vn = (cmd >> 2) & 3;
    u->masked = (cmd & 0x10) != 0;
    u->usn = (immediate & OM_VIF_UNPACK_USN) != 0;
    u->address = immediate & 0x3FF;
    u->num = num ? num : 256;
    u->bytes = om_vif_unpack_bytes(cmd, u->num);
    u->data = data;
}

// The unpack of the code word w, whose data starts at data.
static inline void om_vif_unpack_word(om_vif_unpack *u, uint32_t w, const uint8_t *data)
{
    om_vif_unpack_fill(u, om_vif_cmd(w), (w >> 16) & 0xFF, w & 0xFFFF, data);
}

om_vif_unpack om_vif_unpack_of(om_vif_code c, const uint8_t *data)
{
    om_vif_unpack u;
    om_vif_unpack_fill(&u, c.cmd, c.num, c.immediate, data);
    return u;
}

static bool om_vif_is(const om_vif_unpack *u, uint32_t components, uint32_t width)
{
    return u->vn + 1 == components && om_vif_width(u->vl) == width;
}

// Data bytes behind the non-UNPACK codes that carry any.
static size_t om_vif_code_data(uint32_t cmd)
{
    switch (cmd) {
    case OM_VIF_STMASK:
        return 4;
    case OM_VIF_STROW:
    case OM_VIF_STCOL:
        return 16;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- arrays

bool om_vif_reserve(void **array, uint32_t *capacity, uint64_t needed, size_t element_size)
{
    if (needed >= (uint64_t)1 << 31)
        return SDL_SetError("vif: mesh too large");
    if (needed <= *capacity)
        return true;
    uint64_t cap = *capacity ? *capacity : 256;
    while (cap < needed)
        cap *= 2;
    void *grown = SDL_realloc(*array, (size_t)cap * element_size);
    if (!grown) {
        SDL_OutOfMemory();
        return false;
    }
    *array = grown;
    *capacity = (uint32_t)cap;
    return true;
}

// The decoders' reserve: room that is already there is checked in line,
// without a call per batch.
static inline bool om_vif_room(void **array, uint32_t *capacity, uint64_t needed, size_t element_size)
{
    if (needed <= *capacity && needed < (uint64_t)1 << 31)
        return true;
    return om_vif_reserve(array, capacity, needed, element_size);
}

void om_vif_free(om_mesh *mesh)
{
    if (!(mesh->inline_arrays & OM_MESH_INLINE_VERTICES))
        SDL_free(mesh->vertices);
    if (!(mesh->inline_arrays & OM_MESH_INLINE_INDICES))
        SDL_free(mesh->indices);
    mesh->inline_arrays = 0;
    mesh->vertices = NULL;
    mesh->indices = NULL;
    mesh->vertex_count = mesh->triangle_count = mesh->batch_count = 0;
    mesh->vertex_capacity = mesh->index_capacity = 0;
}

void om_vif_sprites_free(om_sprite_set *set)
{
    SDL_free(set->sprites);
    set->sprites = NULL;
    set->count = set->capacity = 0;
    set->face_y = false;
}

// ---------------------------------------------------------------- chain

// Flattens the chain into out, which holds size bytes: the chain may not
// send more than the geom holds, so the geom's size bounds the stream, and a
// chain that loops runs into that bound.
static bool om_vif_flatten(const uint8_t *g, size_t size, uint8_t *out, size_t *stream_size)
{
    size_t len = 0, at = 0;
    for (;;) {
        if (at % OM_VIF_DMA_TAG_SIZE || size < OM_VIF_DMA_TAG_SIZE || at > size - OM_VIF_DMA_TAG_SIZE) {
            SDL_SetError("vif: DMA tag at 0x%zx outside the geom", at);
            break;
        }
        uint32_t lo = om_vif_rd32(g + at);
        uint32_t id = (lo >> 28) & 7;
        size_t data = (size_t)(lo & 0xFFFF) * 16;
        if (data > size - at - OM_VIF_DMA_TAG_SIZE) {
            SDL_SetError("vif: DMA tag at 0x%zx runs past the geom", at);
            break;
        }
        if (size - len < data + 8) {
            SDL_SetError("vif: DMA chain at 0x%zx sends more than the geom holds", at);
            break;
        }
        memcpy(out + len, g + at + 8, 8);
        memcpy(out + len + 8, g + at + OM_VIF_DMA_TAG_SIZE, data);
        len += 8 + data;
        if (id == OM_VIF_DMA_ID_RET || id == OM_VIF_DMA_ID_END) {
            *stream_size = len;
            return true;
        }
        if (id == OM_VIF_DMA_ID_CNT) {
            at += OM_VIF_DMA_TAG_SIZE + data;
        } else if (id == OM_VIF_DMA_ID_NEXT) {
            at = om_vif_rd32(g + at + 4);
        } else {
            SDL_SetError("vif: DMA tag id %u at 0x%zx", id, at);
            break;
        }
    }
    return false;
}

uint8_t *om_vif_chain(const void *geom, size_t size, size_t *stream_size)
{
    uint8_t *out = (uint8_t *)SDL_malloc(size ? size : 1);
    if (!out) {
        SDL_OutOfMemory();
        return NULL;
    }
    if (om_vif_flatten((const uint8_t *)geom, size, out, stream_size))
        return out;
    SDL_free(out);
    return NULL;
}

// A geom's stream in a buffer on the stack when it fits, else on the heap:
// most geoms are a few kilobytes, and a scene has thousands of them.
enum { OM_VIF_LOCAL_STREAM = 8192 };

typedef struct om_vif_stream {
    const uint8_t *bytes;
    size_t len;
    bool owned; // bytes is a flattened copy on the heap
    uint8_t local[OM_VIF_LOCAL_STREAM];
} om_vif_stream;

static bool om_vif_stream_open(om_vif_stream *st, const void *geom, size_t size)
{
    // A chain of one END or RET tag is already one stream in the geom: the
    // tag's two codes run straight into its data.
    const uint8_t *g = (const uint8_t *)geom;
    if (size >= OM_VIF_DMA_TAG_SIZE) {
        uint32_t lo = om_vif_rd32(g);
        uint32_t id = (lo >> 28) & 7;
        size_t data = (size_t)(lo & 0xFFFF) * 16;
        if ((id == OM_VIF_DMA_ID_RET || id == OM_VIF_DMA_ID_END) && data <= size - OM_VIF_DMA_TAG_SIZE) {
            st->bytes = g + 8;
            st->len = 8 + data;
            st->owned = false;
            return true;
        }
    }
    st->owned = false;
    if (size <= sizeof st->local) {
        st->bytes = st->local;
        return om_vif_flatten(g, size, st->local, &st->len);
    }
    uint8_t *copy = om_vif_chain(geom, size, &st->len);
    st->bytes = copy;
    st->owned = copy != NULL;
    return copy != NULL;
}

static void om_vif_stream_close(om_vif_stream *st)
{
    if (st->owned)
        SDL_free((void *)st->bytes);
}

// ---------------------------------------------------------------- strips

enum { OM_VIF_NO_MODE = -1 };

// A fresh mesh's strips are decoded into arrays on the stack and copied out
// at their exact size at the end: most geoms are a few small batches, for
// which arrays doubled from 256 stayed mostly empty and cost two large
// allocations per geom.
enum { OM_VIF_LOCAL_VERTICES = 512, OM_VIF_LOCAL_TRIANGLES = 512 };

typedef struct om_vif_local {
    om_mesh_vertex vertices[OM_VIF_LOCAL_VERTICES];
    uint32_t indices[3 * OM_VIF_LOCAL_TRIANGLES];
} om_vif_local;

// STCYCL's immediate, WL << 8 | CL: one word, so that the test for CL 3 and
// WL 1 reads what one store wrote.
enum { OM_VIF_CYCLE_POSITIONS = 1 << 8 | 3 };

typedef struct om_vif_strip {
    om_vif_local *local; // the fresh mesh's arrays on the stack, or null
    uint32_t cycle;
    uint32_t stmod;
    uint32_t row[4];
    bool has_header;
    float header[4]; // [1..3]: biases subtracted from 16-bit x, y, z
    int texmode;     // STMOD of the first texcoords, or OM_VIF_NO_MODE
    bool has_nloop;
    uint32_t nloop;
    // The open batch: its vertices sit past the mesh's vertex count until
    // the kick counts them in.
    bool open;
    uint32_t n;
    bool texcoords, colours;
    // Per vertex of the open batch, written by its positions before its
    // kick reads them: OM_VIF_NOKICK, OM_VIF_NONFINITE.
    uint8_t flags[256];
} om_vif_strip;

// Room for needed elements of size bytes in *array, which holds count: an
// array that is still the local one moves to the heap when it fills, at the
// capacity doubling from nothing would have reached.
static bool om_vif_strip_grow(void **array, uint32_t *capacity, uint64_t needed, size_t size, const void *local,
                              uint32_t count)
{
    if (!local || *array != local)
        return om_vif_reserve(array, capacity, needed, size);
    void *heap = NULL;
    uint32_t cap = 0;
    if (!om_vif_reserve(&heap, &cap, needed, size))
        return false;
    memcpy(heap, local, (size_t)count * size);
    *array = heap;
    *capacity = cap;
    return true;
}

static inline bool om_vif_strip_room(void **array, uint32_t *capacity, uint64_t needed, size_t size,
                                     const void *local, uint32_t count)
{
    if (needed <= *capacity && needed < (uint64_t)1 << 31)
        return true;
    return om_vif_strip_grow(array, capacity, needed, size, local, count);
}

// Moves an array that is still the local one to the heap at its exact size
// (none when empty), or drops it when the decode failed.
static bool om_vif_local_out(void **array, uint32_t *capacity, uint32_t count, size_t size, const void *local,
                             bool keep)
{
    if (*array != local)
        return true;
    *array = NULL;
    *capacity = 0;
    if (!keep || count == 0)
        return true;
    void *heap = SDL_malloc((size_t)count * size);
    if (!heap) {
        SDL_OutOfMemory();
        return false;
    }
    memcpy(heap, local, (size_t)count * size);
    *array = heap;
    *capacity = count;
    return true;
}

enum {
    OM_VIF_NOKICK = 1,    // the vertex closes no triangle
    OM_VIF_NONFINITE = 2, // a coordinate is infinite or not a number
};

static bool om_vif_strip_positions(om_mesh *mesh, om_vif_strip *st, const om_vif_unpack *u)
{
    if (st->open)
        return SDL_SetError("vif: second position unpack in a batch");
    bool v4_32 = om_vif_is(u, 4, 32), v4_16 = om_vif_is(u, 4, 16);
    if (!v4_32 && !v4_16)
        return SDL_SetError("vif: position unpack V%u-%u", u->vn + 1, om_vif_width(u->vl));
    if (v4_16 && (st->stmod != 1 || !st->has_header))
        return SDL_SetError("vif: V4-16 positions without STMOD 1 and a VU 2 header");
    if (v4_32 && st->stmod != 0)
        return SDL_SetError("vif: V4-32 positions under STMOD %u", st->stmod);
    if (!om_vif_strip_room((void **)&mesh->vertices, &mesh->vertex_capacity, (uint64_t)mesh->vertex_count + u->num,
                           sizeof(om_mesh_vertex), st->local ? st->local->vertices : NULL, mesh->vertex_count))
        return false;
    // Each vertex is written whole, zeroes for what the texcoords and
    // colours do not fill: a memset of a few vertices cost more than the
    // stores themselves.
    om_mesh_vertex *v = mesh->vertices + mesh->vertex_count;
    uint8_t *flags = st->flags;
    // Non-finite coordinates are judged once per vertex here rather than for
    // each of the up to three triangles it is part of.
    if (v4_32) {
        for (uint32_t i = 0; i < u->num; i++) {
            om_mesh_vertex out = {};
            const uint8_t *p = u->data + 16 * i;
            out.x = om_vif_float(om_vif_rd32(p));
            out.y = om_vif_float(om_vif_rd32(p + 4));
            out.z = om_vif_float(om_vif_rd32(p + 8));
            uint32_t w = om_vif_rd32(p + 12);
            out.w = om_vif_float(w);
            uint8_t f = (w & 0x8000) != 0 ? OM_VIF_NOKICK : 0;
            if (om_vif_nonfinite(out.x) || om_vif_nonfinite(out.y) || om_vif_nonfinite(out.z))
                f |= OM_VIF_NONFINITE;
            flags[i] = f;
            v[i] = out;
        }
    } else {
        // Offset mode: the console adds the row to the widened integer and
        // the program reads the sum as a float, biased by the header.
        for (uint32_t i = 0; i < u->num; i++) {
            om_mesh_vertex out = {};
            const uint8_t *p = u->data + 8 * i;
            float c[3];
            for (int k = 0; k < 3; k++) {
                uint16_t h = om_vif_rd16(p + 2 * k);
                uint32_t wide = u->usn ? (uint32_t)h : (uint32_t)(int32_t)(int16_t)h;
                c[k] = om_vif_float(wide + st->row[k]) - st->header[k + 1];
            }
            out.x = c[0];
            out.y = c[1];
            out.z = c[2];
            uint8_t f = om_vif_rd16(p + 6) != 0 ? OM_VIF_NOKICK : 0;
            if (om_vif_nonfinite(out.x) || om_vif_nonfinite(out.y) || om_vif_nonfinite(out.z))
                f |= OM_VIF_NONFINITE;
            flags[i] = f;
            v[i] = out;
        }
    }
    st->open = true;
    st->n = u->num;
    st->texcoords = st->colours = false;
    return true;
}

static bool om_vif_strip_texcoords(om_mesh *mesh, om_vif_strip *st, const om_vif_unpack *u)
{
    if (st->texcoords || u->num != st->n)
        return SDL_SetError("vif: texcoord unpack of %u for a batch of %u", u->num, st->n);
    bool two = om_vif_is(u, 2, 16), four = om_vif_is(u, 4, 16);
    if ((!two && !four) || u->usn)
        return SDL_SetError("vif: texcoord unpack V%u-%u%s", u->vn + 1, om_vif_width(u->vl),
                            u->usn ? " unsigned" : "");
    if (st->texmode == OM_VIF_NO_MODE)
        st->texmode = (int)st->stmod;
    else if (st->texmode != (int)st->stmod)
        return SDL_SetError("vif: texcoords under STMOD 0 and 1 in one geom");
    om_mesh_vertex *v = mesh->vertices + mesh->vertex_count;
    size_t stride = four ? 8 : 4;
    for (uint32_t i = 0; i < u->num; i++) {
        const uint8_t *p = u->data + stride * i;
        v[i].s = (int16_t)om_vif_rd16(p);
        v[i].t = (int16_t)om_vif_rd16(p + 2);
        if (four) {
            v[i].p = (int16_t)om_vif_rd16(p + 4);
            v[i].q = (int16_t)om_vif_rd16(p + 6);
        }
    }
    st->texcoords = true;
    return true;
}

static bool om_vif_strip_colours(om_mesh *mesh, om_vif_strip *st, const om_vif_unpack *u)
{
    if (st->colours || u->num != st->n)
        return SDL_SetError("vif: colour unpack of %u for a batch of %u", u->num, st->n);
    if (!om_vif_is(u, 4, 8))
        return SDL_SetError("vif: colour unpack V%u-%u", u->vn + 1, om_vif_width(u->vl));
    // r, g, b and a sit in the vertex in the order of the unpacked bytes.
    static_assert(offsetof(om_mesh_vertex, a) == offsetof(om_mesh_vertex, r) + 3, "rgba together");
    om_mesh_vertex *v = mesh->vertices + mesh->vertex_count;
    for (uint32_t i = 0; i < u->num; i++)
        memcpy(&v[i].r, u->data + 4 * i, 4);
    st->colours = true;
    return true;
}

static bool om_vif_strip_kick(om_mesh *mesh, om_vif_strip *st, uint32_t target)
{
    if (target != OM_VIF_STRIP_PROGRAM)
        return SDL_SetError("vif: batch kicked at 0x%x", target);
    if (!st->texcoords)
        return SDL_SetError("vif: batch without %s", "texcoords");
    if (!st->colours)
        return SDL_SetError("vif: batch without %s", "colours");
    uint32_t n = st->n;
    if (!st->has_nloop || st->nloop != n)
        return SDL_SetError("vif: batch of %u vertices under a GIF tag of NLOOP %u", n,
                            st->has_nloop ? st->nloop : 0u);
    if (!om_vif_strip_room((void **)&mesh->indices, &mesh->index_capacity, (uint64_t)mesh->triangle_count + n,
                           3 * sizeof(uint32_t), st->local ? st->local->indices : NULL, mesh->triangle_count))
        return false;
    const uint32_t b = mesh->vertex_count;
    const uint8_t *flags = st->flags;
    uint32_t *out = mesh->indices + 3 * (size_t)mesh->triangle_count;
    uint32_t triangles = 0;
    for (uint32_t j = 2; j < n; j++) {
        if (flags[j] & OM_VIF_NOKICK)
            continue;
        if ((flags[j - 2] | flags[j - 1] | flags[j]) & OM_VIF_NONFINITE)
            continue;
        // Alternate the winding so that every triangle of the strip faces the same way.
        out[0] = b + j - 2;
        out[1] = (j & 1) ? b + j : b + j - 1;
        out[2] = (j & 1) ? b + j - 1 : b + j;
        out += 3;
        triangles++;
    }
    mesh->triangle_count += triangles;
    mesh->vertex_count += n;
    mesh->batch_count++;
    st->open = false;
    st->has_nloop = false;
    return true;
}

static bool om_vif_strip_unpack(om_mesh *mesh, om_vif_strip *st, const om_vif_unpack *u)
{
    switch (u->address) {
    case OM_VIF_STRIP_POSITION:
        if (st->cycle == OM_VIF_CYCLE_POSITIONS)
            return om_vif_strip_positions(mesh, st, u);
        return true;
    case OM_VIF_STRIP_TEXCOORD:
        return st->open ? om_vif_strip_texcoords(mesh, st, u) : true;
    case OM_VIF_STRIP_COLOUR:
        return st->open ? om_vif_strip_colours(mesh, st, u) : true;
    case OM_VIF_STRIP_HEADER:
        if (om_vif_is(u, 4, 32)) {
            for (int k = 0; k < 4; k++)
                st->header[k] = om_vif_float(om_vif_rd32(u->data + 4 * k));
            st->has_header = true;
        }
        return true;
    case OM_VIF_STRIP_GIFTAG:
        if (om_vif_is(u, 4, 32) && u->num == 1) {
            st->nloop = om_vif_rd32(u->data) & 0x7FFF;
            st->has_nloop = true;
        }
        return true;
    default:
        return true;
    }
}

// The shape nearly every batch has: positions, at most one STCYCL,
// texcoords, colours, the GIF tag and the kick, back to back. Such a batch
// is checked whole first and then written in one pass that stores each
// vertex once and closes the strip's triangles as it goes; a batch of any
// other shape, or one that a check would refuse, leaves the state as it was
// and runs code by code, which gives the same bytes and the same reasons.
// at is the position code's offset; returns the offset past the kick, 0
// when the batch is not taken, and SIZE_MAX when a reserve failed (its
// reason left).
enum : uint32_t {
    OM_VIF_CODE_V2_16 = 0x65,
    OM_VIF_CODE_V4_32 = 0x6C,
    OM_VIF_CODE_V4_16 = 0x6D,
    OM_VIF_CODE_V4_8 = 0x6E,
};

static inline uint32_t om_vif_num(uint32_t w)
{
    uint32_t n = (w >> 16) & 0xFF;
    return n ? n : 256;
}

// The data of a batch taken whole: positions, texcoords and colours.
typedef struct om_vif_batch_in {
    const uint8_t *positions, *texcoords, *colours;
    bool usn; // the 16-bit positions are unsigned
} om_vif_batch_in;

static inline bool om_vif_nonfinite_bits(uint32_t bits)
{
    return (bits & 0x7F800000u) == 0x7F800000u;
}

// Writes the batch's n vertices from v (the mesh's vertex b) field by field
// and its triangles from out; returns the end of the triangles. One loop of
// its own for each kind of positions and texcoords.
template <bool V4_32, bool FOUR>
static uint32_t *om_vif_batch_vertices(om_mesh_vertex *v, uint32_t b, uint32_t n, uint32_t *out,
                                       const om_vif_batch_in *in, const om_vif_strip *st)
{
    // Non-finite flags of the two vertices before this one.
    uint32_t bad1 = 0, bad2 = 0;
    for (uint32_t i = 0; i < n; i++) {
        om_mesh_vertex *o = v + i;
        uint32_t bad;
        bool nokick;
        if (V4_32) {
            // The four words are the vertex's x, y, z and w as they are.
            const uint8_t *p = in->positions + 16 * (size_t)i;
            uint32_t x = om_vif_rd32(p), y = om_vif_rd32(p + 4), z = om_vif_rd32(p + 8), w = om_vif_rd32(p + 12);
            static_assert(offsetof(om_mesh_vertex, w) == 12, "x, y, z, w together");
            memcpy(&o->x, p, 16);
            nokick = (w & 0x8000) != 0;
            bad = om_vif_nonfinite_bits(x) | om_vif_nonfinite_bits(y) | om_vif_nonfinite_bits(z);
        } else {
            // Offset mode: the row added to the widened integer, read as a
            // float and biased by the header, as the console did.
            const uint8_t *p = in->positions + 8 * (size_t)i;
            float c[3];
            for (int k = 0; k < 3; k++) {
                uint16_t h = om_vif_rd16(p + 2 * k);
                uint32_t wide = in->usn ? (uint32_t)h : (uint32_t)(int32_t)(int16_t)h;
                c[k] = om_vif_float(wide + st->row[k]) - st->header[k + 1];
            }
            o->x = c[0];
            o->y = c[1];
            o->z = c[2];
            o->w = 0.0f;
            nokick = om_vif_rd16(p + 6) != 0;
            bad = om_vif_nonfinite(c[0]) | om_vif_nonfinite(c[1]) | om_vif_nonfinite(c[2]);
        }
        const uint8_t *t = in->texcoords + (FOUR ? 8 : 4) * (size_t)i;
        o->s = (int16_t)om_vif_rd16(t);
        o->t = (int16_t)om_vif_rd16(t + 2);
        o->p = FOUR ? (int16_t)om_vif_rd16(t + 4) : (int16_t)0;
        o->q = FOUR ? (int16_t)om_vif_rd16(t + 6) : (int16_t)0;
        memcpy(&o->r, in->colours + 4 * (size_t)i, 4);
        if (i >= 2 && !nokick && !(bad | bad1 | bad2)) {
            // Alternate the winding so that every triangle of the strip faces the same way.
            out[0] = b + i - 2;
            out[1] = (i & 1) ? b + i : b + i - 1;
            out[2] = (i & 1) ? b + i - 1 : b + i;
            out += 3;
        }
        bad2 = bad1;
        bad1 = bad;
    }
    return out;
}

static size_t om_vif_strip_batch(om_mesh *mesh, om_vif_strip *st, const uint8_t *s, size_t len, size_t at)
{
    const uint32_t pw = om_vif_rd32(s + at);
    const uint32_t pcmd = om_vif_cmd(pw);
    const bool v4_32 = pcmd == OM_VIF_CODE_V4_32;
    if (!(v4_32 ? st->stmod == 0 : pcmd == OM_VIF_CODE_V4_16 && st->stmod == 1 && st->has_header))
        return 0;
    const uint32_t n = om_vif_num(pw);
    const uint8_t *pdata = s + at + 4;
    size_t pos = at + 4;
    const size_t pbytes = (size_t)n * (v4_32 ? 16 : 8);
    if (pbytes > len - pos)
        return 0;
    pos += pbytes;
    if (len - pos < 4)
        return 0;
    uint32_t w = om_vif_rd32(s + pos);
    uint32_t cycle = st->cycle;
    if (om_vif_cmd(w) == OM_VIF_STCYCL) {
        cycle = w & 0xFFFF;
        pos += 4;
        if (len - pos < 4)
            return 0;
        w = om_vif_rd32(s + pos);
    }
    // Texcoords: two or four signed 16-bit components to VU 4.
    const uint32_t tcmd = om_vif_cmd(w);
    const bool four = tcmd == OM_VIF_CODE_V4_16;
    if ((!four && tcmd != OM_VIF_CODE_V2_16) || (w & 0x3FF) != OM_VIF_STRIP_TEXCOORD || (w & OM_VIF_UNPACK_USN) ||
        om_vif_num(w) != n)
        return 0;
    int texmode = st->texmode;
    if (texmode == OM_VIF_NO_MODE)
        texmode = (int)st->stmod;
    else if (texmode != (int)st->stmod)
        return 0;
    pos += 4;
    const uint8_t *tdata = s + pos;
    const size_t tbytes = (size_t)n * (four ? 8 : 4);
    if (tbytes > len - pos)
        return 0;
    pos += tbytes;
    // Colours: V4-8 to VU 5.
    if (len - pos < 4)
        return 0;
    w = om_vif_rd32(s + pos);
    if (om_vif_cmd(w) != OM_VIF_CODE_V4_8 || (w & 0x3FF) != OM_VIF_STRIP_COLOUR || om_vif_num(w) != n)
        return 0;
    pos += 4;
    const uint8_t *cdata = s + pos;
    if ((size_t)n * 4 > len - pos)
        return 0;
    pos += (size_t)n * 4;
    // The GIF tag: one V4-32 to VU 210 whose NLOOP is the batch's size.
    if (len - pos < 4)
        return 0;
    w = om_vif_rd32(s + pos);
    if (om_vif_cmd(w) != OM_VIF_CODE_V4_32 || (w & 0x3FF) != OM_VIF_STRIP_GIFTAG || ((w >> 16) & 0xFF) != 1)
        return 0;
    pos += 4;
    if (len - pos < 16 || (om_vif_rd32(s + pos) & 0x7FFF) != n)
        return 0;
    pos += 16;
    // The kick of the strip program.
    if (len - pos < 4)
        return 0;
    w = om_vif_rd32(s + pos);
    const uint32_t kcmd = om_vif_cmd(w);
    if ((kcmd != OM_VIF_MSCAL && kcmd != OM_VIF_MSCALF) || (w & 0xFFFF) != OM_VIF_STRIP_PROGRAM)
        return 0;
    pos += 4;

    // The reserves in the order the positions and the kick make them, when
    // the arrays have no room already.
    const uint64_t vneed = (uint64_t)mesh->vertex_count + n, tneed = (uint64_t)mesh->triangle_count + n;
    if (!(vneed <= mesh->vertex_capacity && tneed <= mesh->index_capacity && vneed < (uint64_t)1 << 31 &&
          tneed < (uint64_t)1 << 31) &&
        (!om_vif_strip_room((void **)&mesh->vertices, &mesh->vertex_capacity, vneed, sizeof(om_mesh_vertex),
                            st->local ? st->local->vertices : NULL, mesh->vertex_count) ||
         !om_vif_strip_room((void **)&mesh->indices, &mesh->index_capacity, tneed, 3 * sizeof(uint32_t),
                            st->local ? st->local->indices : NULL, mesh->triangle_count)))
        return SIZE_MAX;
    const uint32_t b = mesh->vertex_count;
    uint32_t *out = mesh->indices + 3 * (size_t)mesh->triangle_count;
    const uint32_t *first = out;
    om_vif_batch_in in = {pdata, tdata, cdata, (pw & OM_VIF_UNPACK_USN) != 0};
    om_mesh_vertex *v = mesh->vertices + b;
    if (v4_32)
        out = four ? om_vif_batch_vertices<true, true>(v, b, n, out, &in, st)
                   : om_vif_batch_vertices<true, false>(v, b, n, out, &in, st);
    else
        out = four ? om_vif_batch_vertices<false, true>(v, b, n, out, &in, st)
                   : om_vif_batch_vertices<false, false>(v, b, n, out, &in, st);
    mesh->triangle_count += (uint32_t)((size_t)(out - first) / 3u);
    mesh->vertex_count += n;
    mesh->batch_count++;
    // What the code-by-code path leaves after the same batch.
    st->cycle = cycle;
    st->texmode = texmode;
    st->n = n;
    st->nloop = n;
    st->texcoords = st->colours = true;
    st->open = false;
    st->has_nloop = false;
    return pos;
}

static bool om_vif_strip_run(om_mesh *mesh, om_vif_strip *st, const uint8_t *s, size_t len)
{
    size_t pos = 0;
    while (len - pos >= 4) {
        const size_t at = pos;
        const uint32_t w = om_vif_rd32(s + at);
        const uint32_t cmd = om_vif_cmd(w), immediate = w & 0xFFFF;
        pos += 4;
        if (cmd >= OM_VIF_UNPACK) {
            if ((w & 0x3FF) == OM_VIF_STRIP_POSITION && !st->open && st->cycle == OM_VIF_CYCLE_POSITIONS) {
                size_t past = om_vif_strip_batch(mesh, st, s, len, at);
                if (past == SIZE_MAX)
                    return false;
                if (past) {
                    pos = past;
                    continue;
                }
            }
            om_vif_unpack u;
            om_vif_unpack_word(&u, w, s + pos);
            if (u.masked)
                return SDL_SetError("vif: masked unpack at 0x%zx", at);
            if (u.vl == 3 && u.vn != 3)
                return SDL_SetError("vif: unpack 0x%02x at 0x%zx", u.cmd, at);
            if (u.bytes > len - pos)
                return SDL_SetError("vif: unpack at 0x%zx runs past the end", at);
            if (!om_vif_strip_unpack(mesh, st, &u))
                return false;
            pos += u.bytes;
            continue;
        }
        const size_t data = om_vif_code_data(cmd);
        if (data > len - pos)
            return SDL_SetError("vif: VIF command 0x%02x at 0x%zx runs past the end", cmd, at);
        switch (cmd) {
        case OM_VIF_NOP:
        case OM_VIF_OFFSET:
        case OM_VIF_BASE:
        case OM_VIF_ITOP:
        case OM_VIF_MSKPATH3:
        case OM_VIF_MARK:
        case OM_VIF_FLUSHE:
        case OM_VIF_FLUSH:
        case OM_VIF_FLUSHA:
        case OM_VIF_STMASK:
        case OM_VIF_STCOL:
            break;
        case OM_VIF_STCYCL:
            st->cycle = immediate;
            break;
        case OM_VIF_STMOD:
            st->stmod = immediate & 3;
            if (st->stmod >= 2)
                return SDL_SetError("vif: STMOD %u at 0x%zx", st->stmod, at);
            break;
        case OM_VIF_STROW:
            for (int k = 0; k < 4; k++)
                st->row[k] = om_vif_rd32(s + pos + 4 * k);
            break;
        case OM_VIF_MSCAL:
        case OM_VIF_MSCALF:
            if (st->open && !om_vif_strip_kick(mesh, st, immediate))
                return false;
            break;
        case OM_VIF_MSCNT:
            if (st->open)
                return SDL_SetError("vif: batch closed by VIF command 0x%02x", cmd);
            break;
        default:
            return SDL_SetError("vif: VIF command 0x%02x at 0x%zx", cmd, at);
        }
        pos += data;
    }
    if (st->open)
        return SDL_SetError("vif: batch not kicked");
    return true;
}

// Runs the geom's strips into the mesh. A fresh mesh (no arrays, no
// capacities) starts on local's arrays, which it may still use when this
// returns (*fresh says so); the counts are put back on failure and
// *offset_mode says whether the texcoords came under STMOD 1.
static bool om_vif_decode_in(om_mesh *mesh, const void *geom, size_t size, om_vif_local *local, bool *fresh,
                             bool *offset_mode)
{
    *fresh = false;
    om_vif_stream stream;
    if (!om_vif_stream_open(&stream, geom, size))
        return false;
    const uint32_t vertices = mesh->vertex_count, triangles = mesh->triangle_count, batches = mesh->batch_count;
    // Everything but the vertex flags starts zero; those are not cleared,
    // a batch's positions set them all before its kick.
    om_vif_strip st;
    memset(&st, 0, offsetof(om_vif_strip, flags));
    st.texmode = OM_VIF_NO_MODE;
    if (!mesh->vertices && !mesh->indices && !mesh->vertex_capacity && !mesh->index_capacity) {
        *fresh = true;
        st.local = local;
        mesh->vertices = local->vertices;
        mesh->vertex_capacity = OM_VIF_LOCAL_VERTICES;
        mesh->indices = local->indices;
        mesh->index_capacity = OM_VIF_LOCAL_TRIANGLES;
    }
    bool ok = om_vif_strip_run(mesh, &st, stream.bytes, stream.len);
    om_vif_stream_close(&stream);
    if (!ok) {
        mesh->vertex_count = vertices;
        mesh->triangle_count = triangles;
        mesh->batch_count = batches;
    }
    *offset_mode = st.texmode == 1;
    return ok;
}

// Arrays inside a one-block mesh move to heap arrays of their own before
// the mesh grows: the block has no room past its counts.
static bool om_vif_detach(om_mesh *mesh)
{
    if (!mesh->inline_arrays)
        return true;
    om_mesh_vertex *v = NULL;
    uint32_t *ix = NULL;
    size_t vbytes = (size_t)mesh->vertex_count * sizeof *v, ibytes = (size_t)mesh->triangle_count * 3 * sizeof *ix;
    if ((mesh->inline_arrays & OM_MESH_INLINE_VERTICES) && vbytes && !(v = (om_mesh_vertex *)SDL_malloc(vbytes)))
        return SDL_OutOfMemory(), false;
    if ((mesh->inline_arrays & OM_MESH_INLINE_INDICES) && ibytes && !(ix = (uint32_t *)SDL_malloc(ibytes))) {
        SDL_free(v);
        return SDL_OutOfMemory(), false;
    }
    if (mesh->inline_arrays & OM_MESH_INLINE_VERTICES) {
        if (v)
            memcpy(v, mesh->vertices, vbytes);
        mesh->vertices = v;
    }
    if (mesh->inline_arrays & OM_MESH_INLINE_INDICES) {
        if (ix)
            memcpy(ix, mesh->indices, ibytes);
        mesh->indices = ix;
    }
    mesh->inline_arrays = 0;
    return true;
}

bool om_vif_decode(om_mesh *mesh, const void *geom, size_t size)
{
    if (!om_vif_detach(mesh))
        return false;
    om_vif_local local;
    bool fresh, offset_mode;
    const uint32_t vertices = mesh->vertex_count, triangles = mesh->triangle_count, batches = mesh->batch_count;
    bool ok = om_vif_decode_in(mesh, geom, size, &local, &fresh, &offset_mode);
    if (fresh) {
        // Whatever happens, no array of the mesh is left on the stack.
        bool kept = om_vif_local_out((void **)&mesh->vertices, &mesh->vertex_capacity, mesh->vertex_count,
                                     sizeof(om_mesh_vertex), local.vertices, ok);
        kept = om_vif_local_out((void **)&mesh->indices, &mesh->index_capacity, mesh->triangle_count,
                                3 * sizeof(uint32_t), local.indices, ok && kept) && kept;
        if (ok && !kept) {
            // The copy that failed leaves no half mesh behind.
            SDL_free(mesh->vertices);
            SDL_free(mesh->indices);
            mesh->vertices = NULL;
            mesh->indices = NULL;
            mesh->vertex_capacity = mesh->index_capacity = 0;
            mesh->vertex_count = vertices;
            mesh->triangle_count = triangles;
            mesh->batch_count = batches;
            ok = false;
        }
    }
    if (ok)
        mesh->texcoord_offset = offset_mode;
    return ok;
}

// The mesh record rounded to 16 bytes: the vertex array follows it.
static const size_t OM_VIF_MESH_HEAD = (sizeof(om_mesh) + 15) & ~(size_t)15;

om_mesh *om_vif_decode_new(const void *geom, size_t size)
{
    om_mesh m;
    memset(&m, 0, sizeof m);
    om_vif_local local;
    bool fresh, offset_mode;
    if (!om_vif_decode_in(&m, geom, size, &local, &fresh, &offset_mode)) {
        // Arrays that outgrew the stack went to the heap.
        if (m.vertices != local.vertices)
            SDL_free(m.vertices);
        if (m.indices != local.indices)
            SDL_free(m.indices);
        return NULL;
    }
    // Arrays still on the stack go into the block at their exact size (none
    // when empty); arrays that outgrew it stay where they are.
    bool vin = m.vertices == local.vertices, iin = m.indices == local.indices;
    size_t vbytes = vin ? (size_t)m.vertex_count * sizeof(om_mesh_vertex) : 0;
    size_t ibytes = iin ? (size_t)m.triangle_count * 3 * sizeof(uint32_t) : 0;
    om_mesh *mesh = (om_mesh *)SDL_malloc(OM_VIF_MESH_HEAD + vbytes + ibytes);
    if (!mesh) {
        SDL_OutOfMemory();
        if (!vin)
            SDL_free(m.vertices);
        if (!iin)
            SDL_free(m.indices);
        return NULL;
    }
    *mesh = m;
    uint8_t *at = (uint8_t *)mesh + OM_VIF_MESH_HEAD;
    if (vin) {
        mesh->vertices = vbytes ? (om_mesh_vertex *)at : NULL;
        mesh->vertex_capacity = m.vertex_count;
        mesh->inline_arrays |= vbytes ? OM_MESH_INLINE_VERTICES : 0;
        memcpy(at, local.vertices, vbytes);
        at += vbytes;
    }
    if (iin) {
        mesh->indices = ibytes ? (uint32_t *)at : NULL;
        mesh->index_capacity = m.triangle_count;
        mesh->inline_arrays |= ibytes ? OM_MESH_INLINE_INDICES : 0;
        memcpy(at, local.indices, ibytes);
    }
    mesh->texcoord_offset = offset_mode;
    return mesh;
}

// ---------------------------------------------------------------- ordering-table blocks

static int32_t om_vif_clamp16(int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

bool om_vif_otbatch(om_mesh *mesh, const void *block, size_t size)
{
    if (!om_vif_detach(mesh))
        return false;
    const uint8_t *p = (const uint8_t *)block;
    uint32_t n = size >= 4 ? om_vif_rd32(p) : 0;
    if (size < OM_VIF_OT_HEADER || (size - OM_VIF_OT_HEADER) / OM_VIF_OT_TRIANGLE < n)
        return SDL_SetError("vif: %u triangles in an OT batch of %zu bytes", n, size);
    const uint32_t b = mesh->vertex_count;
    if (!om_vif_room((void **)&mesh->vertices, &mesh->vertex_capacity, (uint64_t)b + 3 * (uint64_t)n,
                        sizeof(om_mesh_vertex)) ||
        !om_vif_room((void **)&mesh->indices, &mesh->index_capacity, 3 * ((uint64_t)mesh->triangle_count + n),
                        sizeof(uint32_t)))
        return false;
    om_mesh_vertex *v = mesh->vertices + b;
    uint32_t *index = mesh->indices + 3 * (size_t)mesh->triangle_count;
    for (uint32_t k = 0; k < n; k++) {
        const uint8_t *tri = p + OM_VIF_OT_HEADER + (size_t)OM_VIF_OT_TRIANGLE * k + 16;
        for (int c = 0; c < 3; c++) {
            const uint8_t *src = tri + OM_VIF_OT_VERTEX * c;
            om_mesh_vertex *d = v + 3 * (size_t)k + c;
            d->x = om_vif_float(om_vif_rd32(src));
            d->y = om_vif_float(om_vif_rd32(src + 4));
            d->z = om_vif_float(om_vif_rd32(src + 8));
            d->w = om_vif_float(om_vif_rd32(src + 12));
            int32_t tex[4], col[4];
            for (int i = 0; i < 4; i++) {
                tex[i] = (int32_t)om_vif_rd32(src + 16 + 4 * i);
                col[i] = (int32_t)om_vif_rd32(src + 32 + 4 * i);
            }
            bool bad = tex[0] != om_vif_clamp16(tex[0]) || tex[1] != om_vif_clamp16(tex[1]);
            for (int i = 0; i < 4; i++)
                bad = bad || col[i] < 0 || col[i] > 255;
            if (bad)
                return SDL_SetError("vif: OT triangle %u vertex %d out of range", k, c);
            d->s = (int16_t)tex[0];
            d->t = (int16_t)tex[1];
            d->p = (int16_t)om_vif_clamp16(tex[2]);
            d->q = (int16_t)om_vif_clamp16(tex[3]);
            d->r = (uint8_t)col[0];
            d->g = (uint8_t)col[1];
            d->b = (uint8_t)col[2];
            d->a = (uint8_t)col[3];
            *index++ = b + 3 * k + (uint32_t)c;
        }
    }
    mesh->vertex_count += 3 * n;
    mesh->triangle_count += n;
    mesh->batch_count++;
    return true;
}

// ---------------------------------------------------------------- sprites

enum { OM_VIF_GOT_POINTS = 1, OM_VIF_GOT_SIZES = 2, OM_VIF_GOT_COLOURS = 4, OM_VIF_GOT_ALL = 7 };

typedef struct om_vif_facing {
    uint32_t cl, wl;
    bool open;
    uint32_t first, n; // the open batch's sprites, from first
    uint32_t got;
    bool kicked;
    bool face_y; // kind of the batches kicked so far
} om_vif_facing;

static bool om_vif_facing_unpack(om_sprite_set *set, om_vif_facing *st, const om_vif_unpack *u, size_t at)
{
    if (u->address == OM_VIF_SPRITE_HEADER && om_vif_is(u, 4, 16)) {
        uint32_t n = om_vif_rd16(u->data) / 3u;
        if (!om_vif_room((void **)&set->sprites, &set->capacity, (uint64_t)set->count + n, sizeof(om_sprite)))
            return false;
        if (n)
            memset(set->sprites + set->count, 0, n * sizeof(om_sprite));
        st->open = true;
        st->first = set->count;
        st->n = n;
        st->got = 0;
        return true;
    }
    if (u->address < OM_VIF_SPRITE_POINT || u->address > OM_VIF_SPRITE_COLOUR)
        return true;
    if (!st->open || st->cl != 3 || st->wl != 1 || u->num != st->n)
        return SDL_SetError("vif: face-on unpack at 0x%zx outside a batch of %u", at, st->open ? st->n : 0u);
    om_sprite *sp = set->sprites + st->first;
    if (u->address == OM_VIF_SPRITE_POINT && om_vif_is(u, 3, 32)) {
        for (uint32_t i = 0; i < u->num; i++) {
            const uint8_t *p = u->data + 12 * i;
            sp[i].x = om_vif_float(om_vif_rd32(p));
            sp[i].y = om_vif_float(om_vif_rd32(p + 4));
            sp[i].z = om_vif_float(om_vif_rd32(p + 8));
        }
        st->got |= OM_VIF_GOT_POINTS;
    } else if (u->address == OM_VIF_SPRITE_SIZE && om_vif_is(u, 2, 32)) {
        for (uint32_t i = 0; i < u->num; i++) {
            const uint8_t *p = u->data + 8 * i;
            sp[i].size_x = om_vif_float(om_vif_rd32(p));
            sp[i].size_y = om_vif_float(om_vif_rd32(p + 4));
        }
        st->got |= OM_VIF_GOT_SIZES;
    } else if (u->address == OM_VIF_SPRITE_COLOUR && om_vif_is(u, 4, 8)) {
        for (uint32_t i = 0; i < u->num; i++) {
            const uint8_t *p = u->data + 4 * i;
            sp[i].r = p[0];
            sp[i].g = p[1];
            sp[i].b = p[2];
            sp[i].a = p[3];
        }
        st->got |= OM_VIF_GOT_COLOURS;
    } else {
        return SDL_SetError("vif: face-on unpack 0x%02x to VU %u", u->cmd, u->address);
    }
    return true;
}

static bool om_vif_facing_kick(om_sprite_set *set, om_vif_facing *st, uint32_t target)
{
    if ((target & ~2u) != OM_VIF_SPRITE_FACEON)
        return SDL_SetError("vif: face-on batch kicked at 0x%x", target);
    bool face_y = target == OM_VIF_SPRITE_FACEY;
    if (st->kicked && st->face_y != face_y)
        return SDL_SetError("vif: faceon and facey batches in one geom");
    if (!st->open || st->got != OM_VIF_GOT_ALL)
        return SDL_SetError("vif: face-on batch kicked before its points, sizes and colours");
    st->kicked = true;
    st->face_y = face_y;
    set->face_y = face_y;
    set->count += st->n;
    st->open = false;
    return true;
}

static bool om_vif_facing_run(om_sprite_set *set, om_vif_facing *st, const uint8_t *s, size_t len)
{
    size_t pos = 0;
    while (len - pos >= 4) {
        const size_t at = pos;
        const uint32_t w = om_vif_rd32(s + at);
        const uint32_t cmd = om_vif_cmd(w), immediate = w & 0xFFFF;
        pos += 4;
        if (cmd >= OM_VIF_UNPACK) {
            // The sprite programs' data never came masked; the mask bit is
            // not looked at.
            om_vif_unpack u;
            om_vif_unpack_word(&u, w, s + pos);
            if (u.bytes > len - pos)
                return SDL_SetError("vif: unpack at 0x%zx runs past the end", at);
            if (!om_vif_facing_unpack(set, st, &u, at))
                return false;
            pos += u.bytes;
            continue;
        }
        switch (cmd) {
        case OM_VIF_NOP:
            break;
        case OM_VIF_STCYCL:
            st->cl = immediate & 0xFF;
            st->wl = immediate >> 8;
            break;
        case OM_VIF_MSCAL:
            if (!om_vif_facing_kick(set, st, immediate))
                return false;
            break;
        default:
            return SDL_SetError("vif: VIF command 0x%02x at 0x%zx in a face-on geom", cmd, at);
        }
    }
    if (st->open)
        return SDL_SetError("vif: face-on batch not kicked");
    return true;
}

bool om_vif_sprites(om_sprite_set *set, const void *geom, size_t size)
{
    // A set handed in with sprites still held gives them back instead of
    // losing them under the zeroing.
    SDL_free(set->sprites);
    memset(set, 0, sizeof *set);
    om_vif_stream stream;
    if (!om_vif_stream_open(&stream, geom, size))
        return false;
    om_vif_facing st;
    memset(&st, 0, sizeof st);
    st.cl = 1;
    st.wl = 1;
    bool ok = om_vif_facing_run(set, &st, stream.bytes, stream.len);
    om_vif_stream_close(&stream);
    if (!ok) {
        SDL_free(set->sprites);
        memset(set, 0, sizeof *set);
    }
    return ok;
}
