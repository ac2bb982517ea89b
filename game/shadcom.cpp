// Pre-drawn character shadows: a shadow file holds, per animation, a grid of
// small frames packed four to a cell in the four bit planes of a 4-bit
// image. Drawing picks the cell by texture coordinates and the plane by one
// of four shared palettes that show only that plane's bit, as a faint white
// shape on a flat square under the character.
#include "game/shadcom.h"

#include <string.h>

#include "ka3d/kamtl.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kaps2/ps2txtr.h"
#include "port/data/om_heap.h"
#include "port/render/front/om_ps2tx.h"
#include "port/render/front/om_rndr.h"
#include "port/render/om_drawcmd.h"
#include "port/render/om_tex.h"

#define SHADCOM_SRC "shadcom"
#define SHADCOM_FATAL KaErrorProlog(SHADCOM_SRC, 299)

enum {
    SHD_ENTRY_BYTES = 32,    // an entry's fixed part, its image after byte 16
    SHD_IMAGE = 16,
    SHD_ENTRY_ZERO = 464,    // zero bytes a loaded entry leaves behind the file
    SHD_ENTRY_HOST = 24,
};

int palids[4];
static int32_t pal0[16], pal1[16], pal2[16], pal3[16];
static int32_t *const pals[4] = {pal0, pal1, pal2, pal3};
static const uint32_t shadcol = 0x7FFFFFFFu; // (255, 255, 255, 127), red first

namespace {

// The host entry record: grid, the copied word, material, texture id.
struct shad_entry_host {
    int16_t cols, rows;
    int32_t value;
    kamtl_s *mtl;
    int32_t tid;
    int32_t pad;
};
static_assert(sizeof(shad_entry_host) == SHD_ENTRY_HOST, "an entry's host record is 24 bytes");
static_assert(sizeof(shadentry_s) == SHD_ENTRY_HOST, "the entry layout and its host record agree");

struct shad_set_host {
    int16_t count;
    uint16_t buffer;
    uint32_t pad;
    void *slot[1]; // count entries, then count names
};

shad_entry_host *host_of(shadentry_s *e) { return (shad_entry_host *)(void *)e; }
shad_set_host *host_of(shaddata_s *s) { return (shad_set_host *)(void *)s; }

uintptr_t align_up(uintptr_t p, uintptr_t a) { return (p + a - 1) & ~(a - 1); }

int32_t s32_at(const uint8_t *p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

int16_t s16_at(const uint8_t *p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

[[noreturn]] void outside(const char *path, const char *what, int64_t at)
{
    SHADCOM_FATAL("shadow data <%s>: %s at 0x%x outside the file", path, what, (unsigned)at);
    __builtin_unreachable();
}

[[noreturn]] void no_room(const char *path, uint64_t need, uint64_t room)
{
    SHADCOM_FATAL("shadow data <%s>: 0x%llx bytes do not fit the 0x%llx bytes left in the loading buffer", path,
                  (unsigned long long)need, (unsigned long long)room);
    __builtin_unreachable();
}

kamtl_s *entry_material(int tid)
{
    kamtl_s *m = KaMtlCreate(1);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    // A blended (alpha mode 3), filtered decal, depth-tested and written
    // like the ground it lies on; bits 12-13 at 2 as every shadow has them.
    uint64_t a = kamtl_attrib(m);
    a = (a & ~(0x3ull << 12)) | (2ull << 12);
    a &= ~(0x3ull << 14);
    a = (a & ~0xFull) | 3ull;
    a = (a & ~(0x3ull << 4)) | (1ull << 4);
    kamtl_set_attrib(m, a);
    const uint32_t alpha_bits = 0x3F7FBE77; // 0.999
    memcpy(&m->alpha, &alpha_bits, sizeof m->alpha);
    m->tid = tid;
    m->priority = 100;
    KaMtlUpdate(m);
    return m;
}

} // namespace

void ShadComInit(void)
{
    for (int k = 0; k < 4; k++) {
        for (int i = 0; i < 16; i++) {
            const uint8_t on[4] = {255, 255, 255, 32}, off[4] = {0, 0, 0, 0};
            memcpy(&pals[k][i], (i >> k) & 1 ? on : off, 4);
        }
        katex_s desc = {4, 1, 1, 1, nullptr, pals[k]};
        palids[k] = KaTexCreate(&desc);
    }
}

shaddata_s *ShadDataLoad(const char *path, void **cursor, void *end)
{
    if (KaFileSize(path) <= 0)
        return nullptr;
    if (!cursor || !*cursor)
        SHADCOM_FATAL("shadow data <%s>: no buffer", path);
    uint8_t *file = (uint8_t *)align_up((uintptr_t)*cursor, 16);
    // The file and what follows it must fit the loading buffer: a file
    // larger than the room is left unread and refused by its size.
    uint64_t room = end && (uintptr_t)end > (uintptr_t)file ? (uintptr_t)end - (uintptr_t)file : 0;
    int got = KaFileLoadBuffer(path, file, room > 0x7FFFFFFF ? 0x7FFFFFFF : (int)room);
    if (got > 0 && (uint64_t)got > room)
        no_room(path, (uint64_t)got, room);
    int64_t L = got > 0 ? got : 0;
    *cursor = file + L;

    int16_t count = L >= 4 ? s16_at(file) : 0;
    if (L < 4 || count < 0 || (L - 4) / 8 < count)
        outside(path, "table", 0);
    if (count > 0 && L < SHD_ENTRY_BYTES)
        outside(path, "entry", s32_at(file + 4));

    uint8_t *zeros = (uint8_t *)align_up((uintptr_t)*cursor, 16);
    uint64_t zbytes = (uint64_t)count * SHD_ENTRY_ZERO;
    if ((uintptr_t)zeros > (uintptr_t)end || zbytes > (uintptr_t)end - (uintptr_t)zeros)
        no_room(path, (uint64_t)((uintptr_t)zeros - (uintptr_t)file) + zbytes, room);
    memset(zeros, 0, (size_t)zbytes);
    *cursor = zeros + zbytes;

    om_heap_side_s *side = om_heap_side();
    om_heap_side_own(side, file, *cursor);
    shad_set_host *set =
        (shad_set_host *)om_heap_side_at(side, 8 + 16 * (size_t)count, 8, (uintptr_t)file);
    set->count = count;
    set->buffer = 1;
    for (int i = 0; i < count; i++) {
        int32_t o = s32_at(file + 4 + 4 * i);
        if (o < 0 || o > L - SHD_ENTRY_BYTES)
            outside(path, "entry", o);
        int32_t m = s32_at(file + 4 + 4 * count + 4 * i);
        if (m < 0 || m >= L || !memchr(file + m, 0, (size_t)(L - m)))
            outside(path, "name", m);
        shad_entry_host *e =
            (shad_entry_host *)om_heap_side_at(side, SHD_ENTRY_HOST, 8, (uintptr_t)(file + o));
        e->cols = s16_at(file + o);
        e->rows = s16_at(file + o + 2);
        e->value = s32_at(file + o + 4);
        // The image may not run past the file: one that would leaves its
        // entry without a material, as an image the decoder refuses does.
        const uint8_t *image = file + o + SHD_IMAGE;
        size_t left = (size_t)(L - o - SHD_IMAGE);
        e->tid = om_ps2tx_native_fits(image, left) ? om_ps2tx_native(image, left) : 0;
        if (e->tid != 0)
            e->mtl = entry_material(e->tid);
        set->slot[i] = e;
        set->slot[count + i] = file + m;
    }
    return (shaddata_s *)(void *)set;
}

shadentry_s *ShadFindData(shaddata_s *data, const char *name)
{
    if (!data)
        return nullptr;
    shad_set_host *set = host_of(data);
    if (set->count <= 0)
        return nullptr;
    if (name)
        for (int i = 0; i < set->count; i++)
            if (SDL_strcasecmp((const char *)set->slot[set->count + i], name) == 0)
                return (shadentry_s *)set->slot[i];
    return (shadentry_s *)set->slot[0];
}

void ShadDataDestroy(shaddata_s *data)
{
    if (!data)
        return;
    shad_set_host *set = host_of(data);
    for (int i = 0; i < set->count; i++) {
        shad_entry_host *e = (shad_entry_host *)set->slot[i];
        if (!e || !e->mtl)
            continue;
        KaTexDestroy(e->mtl->tid);
        KaMtlDestroy(e->mtl);
        e->mtl = nullptr;
    }
    // Sets of the loading buffer die with its side heap.
    if (set->buffer == 0)
        SDL_free(set);
}

void ShadRndr(kamtx_s *m, shadentry_s *data, float time, float size)
{
    if (!data || !m)
        return;
    shad_entry_host *e = host_of(data);

    if (!e->mtl || e->cols <= 0 || e->rows <= 0)
        return;
    int K = e->cols, R = e->rows;
    // A grid of 32767 x 32767 cells holds more frames than an int counts.
    int64_t last = 4 * (int64_t)K * R - 1;
    int f = (int)time - 1;
    if (f > last)
        f = (int)last;
    if (f < 0)
        f = 0;
    int g = (f / 4) % K, l = (f / 4) / K;
    float uL = (float)g / (float)K, uR = (float)(g + 1) / (float)K;
    float vT = (float)l / (float)R, vB = (float)(l + 1) / (float)R;
    om_evtx_s v[4] = {
        {{-1.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 0.0f, shadcol, uL, vT},
        {{1.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 0.0f, shadcol, uR, vT},
        {{-1.0f, 0.0f, -1.0f}, 0.0f, 0.0f, 0.0f, shadcol, uL, vB},
        {{1.0f, 0.0f, -1.0f}, 0.0f, 0.0f, 0.0f, shadcol, uR, vB},
    };
    kamtx_s mm = *m;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            mm.m[r * 4 + c] *= size;
    KaRndrStreamAddMtl(&e->mtl->rs, e->mtl);
    om_drawrec_s *rec = om_rndr_strip(v, 4, &mm, &e->mtl->rs);
    int pal = palids[f % 4];
    if (rec)
        rec->cmd.tex_override = pal ? om_rndr_texture(pal) : nullptr;
}
