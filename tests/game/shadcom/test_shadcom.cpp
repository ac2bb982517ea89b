// The shadow file's reader on the engine's file layer over a host folder:
// every offset is checked against the loaded length, the loading buffer's
// end bounds both the file and the zero bytes behind it, and the drawing
// picks its cell by texture coordinates and its bit plane by palette.
#define OM_TEST_SERVICES_HEAP
#include "tests/fuzz/fuzz_host0.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/shadcom.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "kamath/kamtx.h"
#include "port/render/front/om_ps2tx.h"
#include "port/render/front/om_rndr.h"
#include "port/render/om_tex.h"
#include "tests/kacore/fatal_catch.h"
#include "tests/port/render/tex/tex_record.h"

using texrec::bytes;

// The strip recorder: the last square drawn, with a record of its own for
// the palette the drawing gives it.
static om_evtx_s g_square[4];
static kamtx_s g_mtx;
static int g_strips;
static om_drawrec_s g_rec;
om_drawrec_s *spy_strip(const om_evtx_s *vtx, int count, const kamtx_s *m, rndrstream_s *stream)
    __asm__("__wrap__Z13om_rndr_stripPK9om_evtx_siPK7kamtx_sP12rndrstream_s");
om_drawrec_s *spy_strip(const om_evtx_s *vtx, int count, const kamtx_s *m, rndrstream_s *)
{
    if (count == 4)
        memcpy(g_square, vtx, sizeof g_square);
    g_mtx = *m;
    g_strips++;
    g_rec = {};
    return &g_rec;
}

namespace {

enum : size_t { ROOM = 1 << 20 };
alignas(16) uint8_t g_buffer[ROOM];

std::string hex(size_t v)
{
    char h[24];
    snprintf(h, sizeof h, "0x%zx", v);
    return h;
}

void set16(bytes &b, size_t at, int v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

void set32(bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

// A 4-bit image of 4 x 2 pixels as a console texture record, `gap` bytes
// between its level's header and pixels.
bytes image4(uint32_t gap = 0)
{
    texrec::header h;
    h.width = 4;
    h.height = 2;
    h.type = 4;
    h.psm = h.upload_psm = OM_PSMT4;
    bytes r = texrec::head(h);
    texrec::append(r, texrec::clut_block(texrec::upload(8, 2, bytes(64, 0))));
    texrec::append(r, texrec::level(1, 1, 1, texrec::upload(4, 2, {0x21, 0x43, 0x65, 0x87}), gap));
    return r;
}

// A file of `count` entries with `body` zero bytes after its table; the
// caller sets the offsets.
bytes table(int count, size_t body)
{
    bytes b(4 + 8 * (size_t)count + body, 0);
    set16(b, 0, count);
    return b;
}

// An entry's 32 bytes at `at`, its image a record of a version that no
// decoder takes (no texture, so no material).
void entry(bytes &b, size_t at, int cols = 1, int rows = 1, uint32_t value = 0)
{
    set16(b, at, cols);
    set16(b, at + 2, rows);
    set32(b, at + 4, value);
    b[at + 16 + 2] = 9;
}

// One entry named "idle" holding the image (cut by `cut` bytes at the end
// of the file).
bytes with_image(int cols, int rows, size_t cut = 0, uint32_t gap = 0)
{
    bytes img = image4(gap);
    bytes b = table(1, 8 + 16 + img.size() - cut);
    memcpy(&b[12], "idle", 5);
    set32(b, 4, 20);
    set32(b, 8, 12);
    entry(b, 20, cols, rows, 5);
    memcpy(&b[36], img.data(), img.size() - cut);
    return b;
}

struct host_entry {
    int16_t cols, rows;
    int32_t value;
    kamtl_s *mtl;
    int32_t tid;
};

host_entry *host(shadentry_s *e)
{
    return (host_entry *)(void *)e;
}

class Shadows : public ::testing::Test {
protected:
    void SetUp() override
    {
        fuzz_host0::setup("test_shadcom");
        om_test_services_real_heap();
        KaTexInit();
        KaMtlInit();
    }
    shaddata_s *load(const bytes &b, size_t room = ROOM)
    {
        fuzz_host0::file("shadow.shd", b.data(), b.size());
        cursor = g_buffer;
        return ShadDataLoad("shadow.shd", &cursor, g_buffer + room);
    }
    // The fatal message after "KaError - shadcom(299) : ", "" when it loaded.
    std::string fails(const bytes &b, size_t room = ROOM)
    {
        std::string t = fatal_catch::of([&] { load(b, room); });
        const std::string head = "KaError - shadcom(299) : ";
        return t.rfind(head, 0) == 0 ? t.substr(head.size()) : t;
    }
    void *cursor = nullptr;
};

TEST_F(Shadows, TheTableAndEachEntryAreCheckedAgainstTheLoadedLength)
{
    shaddata_s *set = load(table(0, 0));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ShadFindData(set, nullptr), nullptr);
    EXPECT_EQ((uint8_t *)cursor, g_buffer + 16); // the zero bytes' place is aligned

    bytes three = table(3, 0);
    three.resize(27);
    EXPECT_EQ(fails(three), "shadow data <shadow.shd>: table at 0x0 outside the file");
    bytes negative = table(0, 4);
    set16(negative, 0, -1);
    EXPECT_EQ(fails(negative), "shadow data <shadow.shd>: table at 0x0 outside the file");
    bytes short_entry = table(1, 8); // 20 bytes: no room for a 32-byte entry
    set32(short_entry, 4, 12);
    EXPECT_EQ(fails(short_entry), "shadow data <shadow.shd>: entry at 0xc outside the file");

    // Offset L - 32 is the last that leaves the entry whole.
    bytes b = table(1, 64);
    size_t L = b.size();
    set32(b, 8, 12); // its name: the zero byte after the table
    set32(b, 4, (uint32_t)(L - 32));
    entry(b, L - 32);
    EXPECT_EQ(fails(b), "");
    set32(b, 4, (uint32_t)(L - 31));
    EXPECT_EQ(fails(b), "shadow data <shadow.shd>: entry at " + hex(L - 31) + " outside the file");
    set32(b, 4, 0xFFFFFFF0u);
    EXPECT_EQ(fails(b), "shadow data <shadow.shd>: entry at 0xfffffff0 outside the file");
}

TEST_F(Shadows, ANameMustEndInsideTheFile)
{
    bytes b = table(1, 40);
    size_t L = b.size();
    set32(b, 4, 12);
    entry(b, 12);
    memcpy(&b[L - 3], "RU", 3); // its terminator is the file's last byte
    set32(b, 8, (uint32_t)(L - 3));
    ASSERT_EQ(fails(b), "");

    b[L - 1] = 'N';
    EXPECT_EQ(fails(b), "shadow data <shadow.shd>: name at " + hex(L - 3) + " outside the file");
    set32(b, 8, (uint32_t)L);
    EXPECT_EQ(fails(b), "shadow data <shadow.shd>: name at " + hex(L) + " outside the file");
}

TEST_F(Shadows, FindMatchesWithoutCaseAndElseGivesTheFirst)
{
    bytes b = table(2, 80);
    set32(b, 4, 20);
    set32(b, 8, 52);
    set32(b, 12, 84);
    set32(b, 16, 89);
    entry(b, 20, 1, 1, 1);
    entry(b, 52, 2, 2, 2);
    memcpy(&b[84], "IDLE", 5);
    memcpy(&b[89], "run", 4);
    shaddata_s *set = load(b);
    ASSERT_NE(set, nullptr);
    static const struct {
        const char *name;
        int32_t value;
    } cases[] = {{"Run", 2}, {"idle", 1}, {"walk", 1}, {nullptr, 1}, {"", 1}};
    for (const auto &c : cases) {
        shadentry_s *e = ShadFindData(set, c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(host(e)->value, c.value) << (c.name ? c.name : "(none)");
    }
    // Entries whose image makes no texture have no material: nothing drawn.
    EXPECT_EQ(host(ShadFindData(set, "run"))->mtl, nullptr);
    kamtx_s m = kamtx_identity;
    g_strips = 0;
    ShadRndr(&m, ShadFindData(set, "run"), 1.0f, 1.0f);
    EXPECT_EQ(g_strips, 0);
    ShadDataDestroy(set);
}

TEST_F(Shadows, AnImageThatRunsPastTheFileLeavesItsEntryWithoutAMaterial)
{
    shaddata_s *whole = load(with_image(2, 1));
    ASSERT_NE(whole, nullptr);
    host_entry *e = host(ShadFindData(whole, "idle"));
    ASSERT_NE(e->mtl, nullptr);
    EXPECT_NE(e->tid, 0);
    EXPECT_EQ(e->mtl->tid, e->tid);
    EXPECT_EQ(e->mtl->priority, 100);
    // A blended decal that leaves the depth test and write of the ground on.
    uint64_t a = kamtl_attrib(e->mtl);
    EXPECT_EQ(a >> 12 & 0xF, 2u);
    EXPECT_EQ(a & 0x3F, 0x13u);
    EXPECT_EQ(e->mtl->alpha, 0.999f);
    EXPECT_EQ(e->mtl->diffuse[0], 1.0f);
    ShadDataDestroy(whole);
    EXPECT_EQ(katex_alloc_cnt, 0);

    // Cut by a byte, with and without a gap before the level's pixels.
    for (uint32_t gap : {0u, 16u}) {
        SCOPED_TRACE(gap);
        shaddata_s *cut = load(with_image(2, 1, 1, gap));
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(host(ShadFindData(cut, "idle"))->mtl, nullptr);
        EXPECT_EQ(katex_alloc_cnt, 0);
    }
    shaddata_s *gapped = load(with_image(2, 1, 0, 16));
    ASSERT_NE(gapped, nullptr);
    EXPECT_NE(host(ShadFindData(gapped, "idle"))->mtl, nullptr);
    ShadDataDestroy(gapped);
}

TEST_F(Shadows, TheFileAndItsZeroBytesMustFitTheLoadingBuffer)
{
    bytes b = with_image(2, 1);
    size_t file = (b.size() + 15) & ~(size_t)15;
    // Room for the file but not for the 464 zero bytes of its entry.
    EXPECT_EQ(fails(b, b.size() + 100), "shadow data <shadow.shd>: " + hex(file + 464) +
                                            " bytes do not fit the " + hex(b.size() + 100) +
                                            " bytes left in the loading buffer");
    // A file larger than the room is refused by its size, never read past it.
    EXPECT_EQ(fails(b, 16), "shadow data <shadow.shd>: " + hex(b.size()) +
                                " bytes do not fit the 0x10 bytes left in the loading buffer");
    // Enough room: the cursor passes the file and the zero bytes.
    memset(g_buffer, 0xAB, file + 464);
    ASSERT_NE(load(b), nullptr);
    EXPECT_EQ((uint8_t *)cursor, g_buffer + file + 464);
    EXPECT_EQ(g_buffer[file], 0);
    EXPECT_EQ(g_buffer[file + 463], 0);
}

TEST_F(Shadows, TheFramePicksItsCellByCoordinatesAndItsPlaneByPalette)
{
    ShadComInit();
    for (int k = 0; k < 4; k++) {
        om_tex *t = om_rndr_texture(palids[k]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->pal_size, 16u);
        // Colour i is faint white exactly when bit k of i is set.
        for (int i = 0; i < 16; i++) {
            SCOPED_TRACE(i);
            bool on = (i >> k) & 1;
            EXPECT_EQ(t->palette[i][0], on ? 255 : 0);
            EXPECT_EQ(t->palette[i][3], on ? 32 : 0);
        }
    }
    shaddata_s *set = load(with_image(2, 3)); // 2 columns, 3 rows: 24 frames
    ASSERT_NE(set, nullptr);
    shadentry_s *e = ShadFindData(set, "idle");
    static const struct {
        float frame;
        float uL, uR, vT, vB;
        int plane;
    } cases[] = {
        {1.0f, 0.0f, 0.5f, 0.0f, 1.0f / 3, 0},       // cell 0, plane 0
        {6.0f, 0.5f, 1.0f, 0.0f, 1.0f / 3, 1},       // cell 1, plane 1
        {11.5f, 0.0f, 0.5f, 1.0f / 3, 2.0f / 3, 2},  // cell 2, plane 2
        {99.0f, 0.5f, 1.0f, 2.0f / 3, 1.0f, 3},      // past the last: the last frame
        {0.0f, 0.0f, 0.5f, 0.0f, 1.0f / 3, 0},       // before the first: the first
    };
    kamtx_s m = kamtx_identity;
    m.m[12] = 5.0f;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frame);
        g_strips = 0;
        ShadRndr(&m, e, c.frame, 2.0f);
        ASSERT_EQ(g_strips, 1);
        EXPECT_FLOAT_EQ(g_square[0].u, c.uL);
        EXPECT_FLOAT_EQ(g_square[1].u, c.uR);
        EXPECT_FLOAT_EQ(g_square[0].v, c.vT);
        EXPECT_FLOAT_EQ(g_square[3].v, c.vB);
        EXPECT_EQ(g_rec.cmd.tex_override, om_rndr_texture(palids[c.plane]));
    }
    // The corners lie on the ground plane; the scale grows the axes only.
    EXPECT_EQ(g_square[3].pos.x, 1.0f);
    EXPECT_EQ(g_square[3].pos.z, -1.0f);
    EXPECT_EQ(g_square[0].colour, 0x7FFFFFFFu);
    EXPECT_EQ(g_mtx.m[0], 2.0f);
    EXPECT_EQ(g_mtx.m[10], 2.0f);
    EXPECT_EQ(g_mtx.m[12], 5.0f);
    ShadDataDestroy(set);

    // The widest grid a file can name holds more frames than an int counts:
    // a late frame still lands on its own cell.
    set = load(with_image(32767, 32767));
    ASSERT_NE(set, nullptr);
    g_strips = 0;
    ShadRndr(&m, ShadFindData(set, "idle"), 99.0f, 1.0f);
    ASSERT_EQ(g_strips, 1);
    EXPECT_FLOAT_EQ(g_square[0].u, 24.0f / 32767);
    EXPECT_EQ(g_rec.cmd.tex_override, om_rndr_texture(palids[2]));
    ShadDataDestroy(set);
}

} // namespace
