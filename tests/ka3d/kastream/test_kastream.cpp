// Render streams: the drain order, the flush into the building packet (each
// snapshot once per packet, every piece a record carries), the ordering
// table's sort and budget, the publish's material table, the render state
// setters and the console chain links.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "ka3d/kacamera.h"
#include "ka3d/kamtl.h"
#include "ka3d/kastream.h"
#include "ka3d/kavport.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/data/om_image.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_key.h"
#include "port/render/front/om_stream.h"
#include "port/render/om_vif.h"
#include "tests/kacore/fatal_catch.h"
#include "tests/port/render/support/front_fixture.h"

namespace {

// The packages the streams name, as a data image would hold them.
const om_vu_prog_s kProgs[] = {
    {"vu_load_tric_mpg", 0x281600, 0x100},  {"vu_load_tricu_mpg", 0x281700, 0x100},
    {"vu_load_faceon_mpg", 0x281800, 0x100}, {"vu_load_ptl_mpg", 0x281900, 0x100},
    {"vu_load_fx_mpg", 0x281A00, 0x100},    {"vu_load_fx2_mpg", 0x281B00, 0x100},
};
// Only the package list and its length are filled; the rest of the table set stays zeroed. The
// length comes from the array itself, so adding a package to kProgs needs no second edit.
om_image_tables_s progs_only()
{
    om_image_tables_s t = {};
    t.progs = kProgs;
    t.nprogs = (uint32_t)(sizeof kProgs / sizeof kProgs[0]);
    return t;
}
const om_image_tables_s kTables = progs_only();

// Stands in for a loaded package by returning the address of its kProgs entry, so tests check
// which package was chosen by comparing pointers. The cast drops const only to match the pointer
// type: nothing may write through the result. An unknown name gives null, which would then compare
// equal to a stream that has no package.
uint8_t *token(const char *name)
{
    for (const om_vu_prog_s &p : kProgs)
        if (strcmp(p.name, name) == 0)
            return (uint8_t *)&p;
    return nullptr;
}

// A material record with the bytes the publish reads, at their host offsets.
struct alignas(16) mtl_bytes {
    kamtl_s m;
};
// Builds the record by raw byte offset inside the caller's buffer and returns a pointer into it.
// The buffer must therefore outlive every stream that holds the material. A second call on the
// same buffer wipes the first record.
kamtl_s *material(mtl_bytes &b, bool in_use = true, int32_t tid = 0, uint8_t uvmode = 0)
{
    memset(&b, 0, sizeof b);
    uint8_t *p = (uint8_t *)&b.m;
    // The first 64 bytes get the values 1 to 64, so a comparison of the published head with this
    // record fails on a shifted or partly copied block.
    for (int i = 0; i < 64; i++)
        p[i] = (uint8_t)(i + 1);
    // Two distinct values, one of them negative, show up swapped components and a lost sign.
    int32_t scroll[2] = {4096, -8192};
    memcpy(p + 68, scroll, sizeof scroll);
    memcpy(p + 488, &tid, sizeof tid);
    p[499] = uvmode;
    // This byte is the in-use mark: with 0 here KaRndrStreamAddMtl refuses the material and
    // returns 0.
    p[288] = in_use ? 1 : 0;
    return &b.m;
}

// Only id 7 has a texture. The pointer is a bare marker that is compared and must not be
// dereferenced.
om_tex *fake_texture(int32_t tid)
{
    return tid == 7 ? (om_tex *)0x7000 : nullptr;
}

// For an id other than 7 both outputs are left untouched, so the zero surface expected for such a
// material has to come from the publishing side.
void fake_surface(int32_t tid, uint64_t *surface, uint32_t *word)
{
    if (tid == 7) {
        *surface = 0x0100020000000001ull;
        *word = 1;
    }
}

// The render streams live in globals, so each test starts from emptied packets, zeroed view and
// light blocks and freshly initialised streams, and the teardown puts the replaceable hooks back.
// State that a test changes beyond these, such as vpCurrent or spec_light_dir, it has to restore
// itself.
class Streams : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The package table has to be in place before KaRndrStreamInit below, because the streams
        // take their package pointers from it.
        om_image.tables = &kTables;
        // The texture hook is saved before a test can replace it, and TearDown writes it back. The
        // surface hook has no saved value and simply goes back to null.
        texture_seam = om_stream_texture;
        for (om_packet_s &p : om_slots)
            om_packet_reset(&p);
        KaMtxSetIdentity(&global_camera.mtx);
        global_camera.scale = {1.0f, 1.0f, 1.0f};
        om_view = om_view_s{};
        om_local = kamtx_s{};
        om_lights = om_spec = om_fx = om_light_s{};
        // The ordering table is emptied as well as the streams, so the batch budget is full and no
        // bin holds a record when the test body begins.
        KaRndrOTInit();
        KaRndrStreamInit(kOutbuf);
    }
    void TearDown() override
    {
        KaRndrOTInit();
        omtest::front_teardown();
        // The arrays are freed before the struct that holds their pointers is cleared. In the
        // other order the pointers would be lost and the memory leaked.
        SDL_free(om_ik.occ_keys);
        SDL_free(om_ik.occ_counts);
        om_ik = om_ik_s{};
        om_stream_texture = texture_seam;
        om_stream_surface = nullptr;
        om_image.tables = nullptr;
    }
    // Size in bytes of the output buffer requested from KaRndrStreamInit; the overflow test places
    // the output position relative to it.
    static constexpr int kOutbuf = 4096;
    om_tex *(*texture_seam)(int32_t) = nullptr;
    // Looks the building packet up on each call. A pointer kept from before a publish names the
    // old packet, so tests that publish must call this again afterwards.
    om_packet_s *packet() { return om_packet_building(); }
};

// Follows the next links from the stream's first record and collects them in list order. It only
// reads the list, so the stream can still be flushed afterwards. An empty stream gives an empty
// vector.
std::vector<om_drawrec_s *> records(const rndrstream_s *s)
{
    std::vector<om_drawrec_s *> out;
    for (om_drawrec_s *r = (om_drawrec_s *)s->t_base.voidptr; r; r = r->next)
        out.push_back(r);
    return out;
}

// ---------------------------------------------------------------- streams

TEST_F(Streams, NamedStreamsDrainInPriorityOrderAndNewOnesGoBeforeEqualOnes)
{
    rndrstream_s *const order[] = {rndrstream_system, rndrstream_3d_l,    rndrstream_3d_u,
                                   rndrstream_faceon, rndrstream_mtl_sort, rndrstream_ot_sort,
                                   rndrstream_fx,     rndrstream_ptl,      rndrstream_2d};
    // The count is asserted first because the loop below indexes nine entries of the sorted list.
    ASSERT_EQ(rndrstream_count, 9);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(rndrstream_sorted[i], order[i]) << i;
    struct row {
        rndrstream_s *s;
        uint32_t flags;
        const char *mpg;
    } rows[] = {
        {rndrstream_system, 0, nullptr},
        {rndrstream_mtl_sort, 0x3D, nullptr},
        {rndrstream_faceon, 0x3C, "vu_load_faceon_mpg"},
        {rndrstream_3d_u, 0x3C, "vu_load_tricu_mpg"},
        {rndrstream_3d_l, 0x3D, "vu_load_tric_mpg"},
        {rndrstream_2d, 0x10, nullptr},
        {rndrstream_ptl, 0x3C, "vu_load_ptl_mpg"},
        {rndrstream_fx, 0x3C, "vu_load_fx_mpg"},
        {rndrstream_ot_sort, 0x3D, nullptr},
    };
    for (const row &r : rows) {
        EXPECT_EQ(r.s->flags, r.flags);
        EXPECT_EQ(r.s->mpg, r.mpg ? token(r.mpg) : nullptr);
        // The value 0xFFFFFFFE, and 0xFFFE for the 16-bit slots, is what a full reset leaves in
        // the cached state, so it also holds right after initialisation.
        EXPECT_EQ(r.s->state, 0xFFFFFFFEu);
        EXPECT_EQ(r.s->state16[2], 0xFFFE);
    }
    EXPECT_EQ(rndrstream_fx_microcode, token("vu_load_fx_mpg"));

    // Same priority as the 3D streams: drains before them.
    rndrstream_s *mine = KaRndrStreamAllocStream(0x10000000, nullptr, 0);
    EXPECT_EQ(rndrstream_sorted[1], mine);
    EXPECT_EQ(rndrstream_sorted[2], rndrstream_3d_l);
    // Unsigned: 0x80000000 is above the system stream.
    EXPECT_EQ(KaRndrStreamAllocStream(0x80000000u, nullptr, 0), rndrstream_sorted[0]);
    // Nine named streams and the two allocated above make eleven, so this loop fills pool entries
    // 11 up to the last one. The next allocation must then give null.
    while (rndrstream_count < KASTREAM_POOL)
        ASSERT_NE(KaRndrStreamAllocStream(1, nullptr, 0), nullptr);
    EXPECT_EQ(KaRndrStreamAllocStream(1, nullptr, 0), nullptr);
    // Below the 2D stream, newest first.
    EXPECT_EQ(rndrstream_sorted[10], rndrstream_2d);
    EXPECT_EQ(rndrstream_sorted[11], &rndrstream_pool[KASTREAM_POOL - 1]);
    EXPECT_EQ(rndrstream_sorted[KASTREAM_POOL - 1], &rndrstream_pool[11]);
}

TEST_F(Streams, ResetKeepsTheCachedStateUnlessFull)
{
    rndrstream_s *s = rndrstream_2d;
    s->state = 5;
    s->state16[0] = 6;
    // Any non-null pointer will do here; the stream's own address is only a value that the reset
    // can be seen to clear or keep.
    s->misc_addr.voidptr = s;
    s->lastword = 9;
    s->t_base.voidptr = s->t_ptr.voidptr = s;
    // With 0 the recorded list is dropped while the cached state survives; with 1, below, the
    // cached state is cleared too.
    KaRndrStreamResetStream(s, 0);
    EXPECT_EQ(s->t_base.voidptr, nullptr);
    EXPECT_EQ(s->state, 5u);
    EXPECT_EQ(s->lastword, 9u);
    KaRndrStreamResetStream(s, 1);
    EXPECT_EQ(s->state, 0xFFFFFFFEu);
    EXPECT_EQ(s->state16[0], 0xFFFE);
    EXPECT_EQ(s->misc_addr.voidptr, nullptr);
    EXPECT_EQ(s->lastword, 0u);
}

TEST_F(Streams, MaterialsBecomeCurrentOnlyWhenInUse)
{
    mtl_bytes a, b;
    EXPECT_EQ(KaRndrStreamAddMtl(rndrstream_2d, material(a, true)), 1);
    EXPECT_EQ(rndrstream_2d->mtl, &a.m);
    EXPECT_EQ(KaRndrStreamAddMtl(rndrstream_2d, material(b, false)), 0);
    EXPECT_EQ(KaRndrStreamAddMtl(rndrstream_2d, nullptr), 0);
    // The two refused calls, one for a material not in use and one for null, leave the earlier
    // material current instead of clearing it.
    EXPECT_EQ(rndrstream_2d->mtl, &a.m);
}

TEST_F(Streams, AllocationsComeZeroedInUnitsOf32Bytes)
{
    uint8_t *a = (uint8_t *)KaRndrStreamAlloc(3);
    uint8_t *b = (uint8_t *)KaRndrStreamAlloc(1);
    // The argument counts units of 32 bytes, so a request for 3 moves the next allocation on by 3
    // * 32 = 96 bytes.
    EXPECT_EQ(b - a, 96);
    for (int i = 0; i < 96; i++)
        ASSERT_EQ(a[i], 0);
    uint8_t *c = (uint8_t *)KaRndrStreamAlloc(0);
    // Zero and negative counts take no space: the output position stays put, so both calls return
    // the same address. A negative count must not move it backwards.
    EXPECT_EQ((uint8_t *)KaRndrStreamAlloc(-5), c); // both empty
    KaRndrStreamFxMPG(1);
    EXPECT_EQ(rndrstream_fx_microcode, token("vu_load_fx2_mpg"));
    KaRndrStreamFxMPG(2);
    EXPECT_EQ(rndrstream_fx_microcode, token("vu_load_fx_mpg"));
    // The second package is selected again so that the reset has something to undo; the package is
    // already the first one at this point.
    KaRndrStreamFxMPG(1);
    KaRndrStreamResetStreams(1);
    EXPECT_EQ(rndrstream_fx_microcode, token("vu_load_fx_mpg"));
}

TEST_F(Streams, TheCameraPublishesItsViewsThroughTheStreams)
{
    // The camera calls the streams through function pointers, so comparing addresses is enough to
    // show that the hooks are connected.
    EXPECT_EQ(om_camera_set_view_mtx, &KaRndrSetViewMtx);
    EXPECT_EQ(om_camera_face_y_dir, &FaceYDirStream);
    EXPECT_EQ(om_camera_set_specular_light, &KaRndrSetSpecularLight);
}

// ---------------------------------------------------------------- console chains

TEST_F(Streams, LinkJoinsTheChainToTheOutputPosition)
{
    uint8_t *buf = stream_outbuf[rndrstream_buffid];
    // Copying the word out with memcpy avoids reading the byte buffer through a pointer of another
    // type.
    auto word = [](const uint8_t *p, int at) {
        uint32_t w;
        memcpy(&w, p + at, 4);
        return w;
    };
    rndrstream_s *s = rndrstream_fx;
    // No chain yet: it starts at the output position.
    rndrstream_free = buf;
    KaRndrStreamLink(s);
    EXPECT_EQ(s->base.voidptr, buf);
    EXPECT_EQ(s->ptr.voidptr, buf);
    // A lone bare NEXT tag is replaced.
    uint32_t next = KASTREAM_TAG_NEXT;
    memcpy(buf, &next, 4);
    rndrstream_free = buf + 64;
    KaRndrStreamLink(s);
    EXPECT_EQ(s->base.voidptr, buf + 64);
    EXPECT_EQ(s->ptr.voidptr, buf + 64);
    // A tag with data: its address word points on; ptr moves unless the new
    // position is the very next tag.
    uint32_t cnt = 0x10000002;
    memcpy(buf + 64, &cnt, 4);
    rndrstream_free = buf + 80;
    KaRndrStreamLink(s);
    // The address word sits 4 bytes into the tag and keeps only the low 32 bits of the host
    // pointer, hence the cast. Position 80 is 64 + 16, the slot right after the tag, so ptr stays
    // at 64.
    EXPECT_EQ(word(buf, 64 + 4), (uint32_t)(uintptr_t)(buf + 80));
    EXPECT_EQ(s->ptr.voidptr, buf + 64);
    rndrstream_free = buf + 256;
    KaRndrStreamLink(s);
    EXPECT_EQ(word(buf, 64 + 4), (uint32_t)(uintptr_t)(buf + 256));
    // Position 256 is not adjacent to the tag at 64, so ptr moves there, while base keeps naming
    // the start of the chain.
    EXPECT_EQ(s->ptr.voidptr, buf + 256);
    EXPECT_EQ(s->base.voidptr, buf + 64);
}

TEST_F(Streams, FlushReportsStreamsHoldingConsolePacketsOnce)
{
    uint8_t *buf = stream_outbuf[rndrstream_buffid];
    uint32_t before = om_rndr_raw_streams();
    // The pointers are set again on every pass because each flush resets them. Three passes still
    // add just one entry, since a stream is reported once. The fx stream, whose base and ptr are
    // equal, holds no data and is not reported.
    for (int i = 0; i < 3; i++) {
        rndrstream_2d->base.voidptr = buf;
        rndrstream_2d->ptr.voidptr = buf + 32;
        rndrstream_fx->base.voidptr = rndrstream_fx->ptr.voidptr = buf + 64; // a single bare tag
        KaRndrStreamFlush();
    }
    EXPECT_EQ(om_rndr_raw_streams(), before + 1);
    EXPECT_EQ(om_raw[om_rndr_raw_streams() - 1], rndrstream_2d);
    EXPECT_EQ(rndrstream_2d->base.voidptr, nullptr); // reset by the flush
}

TEST_F(Streams, OutputBeyondTheBufferStopsTheGame)
{
    // A position exactly at the end means a full buffer and is accepted, so the caught message is
    // empty. One step further is the first position that stops the game.
    rndrstream_free = stream_outbuf[rndrstream_buffid] + kOutbuf;
    EXPECT_EQ(fatal_catch::of([] { KaRndrStreamFlush(); }), "");
    rndrstream_free++;
    EXPECT_EQ(fatal_catch::of([] { KaRndrStreamFlush(); }), "KaError - kastream(804) : stream buffer overflow");
}

// ---------------------------------------------------------------- flush

TEST_F(Streams, FlushDrainsStreamsByPriorityAndEmptiesThem)
{
    mtl_bytes a;
    // The material is made current before the command is recorded, because the record takes the
    // one its stream holds at that moment. The commands are then recorded out of drain order, so
    // the order found in the packet must come from the priorities.
    rndrstream_2d->mtl = material(a);
    om_rndr_cmd(rndrstream_2d, OM_CMD_RECT);
    om_rndr_cmd(rndrstream_system, OM_CMD_CLEAR);
    om_rndr_cmd(rndrstream_3d_l, OM_CMD_DRAW);
    KaRndrStreamFlush();
    om_packet_s *p = packet();
    ASSERT_EQ(p->commands.count, 3u);
    EXPECT_EQ(om_packet_cmds(p)[0].kind, OM_CMD_CLEAR);
    EXPECT_EQ(om_packet_cmds(p)[1].kind, OM_CMD_DRAW);
    EXPECT_EQ(om_packet_cmds(p)[2].kind, OM_CMD_RECT);
    EXPECT_EQ(om_packet_cmds(p)[2].mtl, &a.m);
    EXPECT_EQ(om_packet_cmds(p)[1].package, token("vu_load_tric_mpg"));
    // The flush clears the current material as well as the list. Code that records after a flush
    // has to set its material again.
    for (int i = 0; i < rndrstream_count; i++) {
        EXPECT_EQ(rndrstream_pool[i].t_base.voidptr, nullptr);
        EXPECT_EQ(rndrstream_pool[i].mtl, nullptr);
    }
    // Nothing recorded since: nothing appended.
    KaRndrStreamFlush();
    EXPECT_EQ(p->commands.count, 3u);
    EXPECT_EQ(p->views.count, 1u);
}

TEST_F(Streams, ViewAndLightBlocksAreWrittenOncePerPacket)
{
    // Scene one.
    om_rndr_cmd(rndrstream_3d_l, OM_CMD_DRAW); // lights (0x3D & 0x43 = 1)
    om_rndr_cmd(rndrstream_3d_u, OM_CMD_DRAW); // flags 0x3C: no light block
    KaRndrStreamFlush();
    // Scene two with the same view and lights.
    om_rndr_cmd(rndrstream_3d_l, OM_CMD_DRAW);
    KaRndrStreamFlush();
    om_packet_s *p = packet();
    // The snapshots outlive the flush: the second scene reuses block 0 of each kind because no
    // setter ran in between and the packet is still the same.
    EXPECT_EQ(p->views.count, 1u);
    EXPECT_EQ(p->lights.count, 1u);
    // A new view and new lights for a third scene.
    KaRndrSetXYOffset(100, 200);
    kavec_s amb = {0.25f, 0.5f, 0.75f};
    KaRndrSetAmbientLight(&amb);
    om_rndr_cmd(rndrstream_3d_l, OM_CMD_DRAW);
    KaRndrStreamFlush();
    ASSERT_EQ(p->commands.count, 4u);
    ASSERT_EQ(p->views.count, 2u);
    ASSERT_EQ(p->lights.count, 2u);
    const om_cmd_s *c = om_packet_cmds(p);
    // One entry for each command in drain order. The second comes from the 3d_u stream and carries
    // no light block, hence -1, yet it still has a view.
    int32_t lights[] = {0, -1, 0, 1};
    uint32_t views[] = {0, 0, 0, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(c[i].light_index, lights[i]) << i;
        EXPECT_EQ(c[i].view, views[i]) << i;
    }
    EXPECT_EQ(om_packet_views(p)[1].offset[1], 200);
    EXPECT_EQ(om_packet_lights(p)[1].ambient.z, 0.75f);
}

TEST_F(Streams, EveryPieceOfARecordIsCopied)
{
    om_packet_s *p = packet();
    // Vertices, a depth colour table.
    om_vert_s *v;
    // The call makes the record and hands back its vertex storage through v, for the caller to
    // fill before the flush.
    om_drawrec_s *verts = om_rndr_verts(rndrstream_fx, OM_VERTS_WORLD, 3, &v);
    for (int i = 0; i < 3; i++)
        v[i] = om_vert_s{(float)i, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};
    om_rndr_zclut(verts)->bytes[1055] = 0xAB;
    // A wave table.
    om_rndr_waves(rndrstream_fx)->w[127] = 2.5f;
    // Particles.
    om_ptllist_s *list;
    om_ptl_s *ptls;
    om_rndr_particles(rndrstream_ptl, 2, &list, &ptls);
    // The list header is cleared by hand so that every field not set below has a known value.
    memset(list, 0, sizeof *list);
    list->word5 = 55;
    ptls[1].w[7] = 77;
    // Two skins sharing one joint snapshot, one with weights.
    kamtx_s *j = om_rndr_joints(2);
    KaMtxSetIdentity(&j[0]);
    KaMtxSetIdentity(&j[1]);
    j[1].m[12] = 9.0f;
    om_drawrec_s *skin1 = om_rndr_cmd(rndrstream_3d_u, OM_CMD_SKIN);
    // Room for the 24-byte header and three 4-byte weights, 36 bytes in all, aligned for the
    // struct it is used as.
    alignas(16) uint8_t blend[24 + 3 * 4] = {};
    om_blend_s *w = (om_blend_s *)blend;
    w->count = 3;
    om_blend_weights(w)[2] = 0.5f;
    // The weights apply to the skin recorded next, not to the one before: the first skin ends up
    // with a weight count of 0 and the second with 3.
    om_rndr_blend(w);
    om_drawrec_s *skin2 = om_rndr_cmd(rndrstream_3d_u, OM_CMD_SKIN);
    (void)skin1;
    (void)skin2;
    KaRndrStreamFlush();

    // Drain order: 3d_u, fx, ptl.
    ASSERT_EQ(p->commands.count, 5u);
    const om_cmd_s *c = om_packet_cmds(p);
    EXPECT_EQ(c[0].kind, OM_CMD_SKIN);
    EXPECT_EQ(c[0].first, 0u);
    EXPECT_EQ(c[0].count, 2u);
    EXPECT_EQ(c[0].weight_count, 0u);
    EXPECT_EQ(c[1].count, 2u);
    EXPECT_EQ(c[1].first, 0u); // the same joints
    EXPECT_EQ(c[1].weight_count, 3u);
    // Two skins with two joints each still give 2 joints and not 4, because the shared snapshot is
    // copied once and both commands start at index 0.
    EXPECT_EQ(p->joints.count, 2u);
    EXPECT_EQ(om_packet_jointv(p)[1].m[12], 9.0f);
    EXPECT_EQ(om_packet_weightv(p)[c[1].first_weight + 2], 0.5f);

    EXPECT_EQ(c[2].kind, OM_CMD_VERTS);
    EXPECT_EQ(c[2].count, 3u);
    EXPECT_EQ(c[2].vertex_mode, OM_VERTS_WORLD);
    EXPECT_EQ(om_packet_vertv(p)[c[2].first + 2].x, 2.0f);
    // The field counts from one: the value 1 names the table at index 0 of the packet.
    EXPECT_EQ(c[2].zclut, 1u);
    EXPECT_EQ(om_packet_zcluts(p)[0].bytes[1055], 0xAB);

    EXPECT_EQ(c[3].kind, OM_CMD_WAVES);
    EXPECT_EQ(om_packet_wavev(p)[c[3].first].w[127], 2.5f);

    EXPECT_EQ(c[4].kind, OM_CMD_PTLS);
    EXPECT_EQ(c[4].count, 2u);
    EXPECT_EQ(om_packet_ptllists(p)[c[4].ptllist].word5, 55u);
    EXPECT_EQ(om_packet_ptlv(p)[c[4].first + 1].w[7], 77u);
}

// ---------------------------------------------------------------- ordering table

// A triangle block of console layout and its decoded mesh: triangle k at
// depth z[k] (all three vertices), indices 3k, 3k + 1, 3k + 2.
struct ot_block {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> indices;
    om_mesh mesh = {};
    // A 16-byte header starting with the triangle count is followed by 160 bytes for each
    // triangle: 16 bytes, then three vertices of 48. Vertex 2 of triangle 1 thus has its position
    // at 16 + 160 + 16 + 96 = 288.
    explicit ot_block(const std::vector<float> &z)
    {
        uint32_t n = (uint32_t)z.size();
        bytes.assign(16 + (size_t)n * 160, 0);
        memcpy(bytes.data(), &n, 4);
        for (uint32_t k = 0; k < n; k++)
            for (int v = 0; v < 3; v++) {
                float pos[4] = {0, 0, z[k], 1};
                memcpy(&bytes[16 + k * 160 + 16 + v * 48], pos, sizeof pos);
                indices.push_back(k * 3 + v);
            }
        // The pointer is taken only after the last push_back, since growing the vector may move
        // its storage. A copy of this struct would still point at the source's indices, so blocks
        // are built in place.
        mesh.indices = indices.data();
        mesh.triangle_count = n;
    }
};

// The triangle numbers in the order a command's indices name them.
std::vector<uint32_t> triangles(const om_packet_s *p, const om_cmd_s &c)
{
    std::vector<uint32_t> out;
    // Three indices make a triangle, and triangle k owns 3k to 3k + 2, so dividing the first index
    // of each group by 3 gives k back.
    for (uint32_t i = 0; i < c.count; i += 3)
        out.push_back(om_packet_indices(p)[c.first + i] / 3);
    return out;
}

TEST_F(Streams, BatchesSortTheirTrianglesAndDrainFarToNear)
{
    mtl_bytes a;
    kamtl_s *m = material(a);
    // The sorting stream has no package of its own, so the one expected on the command below must
    // come from the material.
    m->rs.mpg = token("vu_load_tricu_mpg");
    kamtx_s id;
    KaMtxSetIdentity(&id);
    // Keys are 9z; z = 10 and 10.05 share bucket 90.
    ot_block near_block({100.0f, 10.0f, 300.0f, 10.05f, 50.0f});
    ot_block far_block({400.0f});
    // The near batch goes in first, so the far one coming out first shows that depth decides and
    // not the order of the calls.
    om_rndr_ot_batch(&id, m, &near_block.mesh, near_block.bytes.data());
    om_rndr_ot_batch(&id, m, &far_block.mesh, far_block.bytes.data());
    EXPECT_EQ(ot_batch_free, OM_OT_BUDGET - 2);
    // The records take the view current when the table is emptied.
    KaRndrSetXYOffset(3, 4);
    KaRndrOTFlush();
    EXPECT_EQ(ot_batch_free, OM_OT_BUDGET);
    KaRndrStreamFlush();
    om_packet_s *p = packet();
    ASSERT_EQ(p->commands.count, 2u);
    const om_cmd_s *c = om_packet_cmds(p);
    EXPECT_EQ(c[0].kind, OM_CMD_OT);
    EXPECT_EQ(c[0].m.payload.object, &far_block.mesh);
    EXPECT_EQ(c[1].m.payload.object, &near_block.mesh);
    EXPECT_EQ(c[1].package, token("vu_load_tricu_mpg"));
    EXPECT_EQ(c[1].light_index, 0);
    EXPECT_EQ(om_packet_views(p)[c[1].view].offset[0], 3);
    // The keys are 900, 90, 2700, 90 and 450 for triangles 0 to 4. Sorted far to near that gives
    // 2, 0, 4, and the tie in bucket 90 keeps its input order, 1 before 3.
    EXPECT_EQ(triangles(p, c[1]), (std::vector<uint32_t>{2, 0, 4, 1, 3}));
    // Emptied: a second flush of the table does nothing.
    KaRndrOTFlush();
    KaRndrStreamFlush();
    EXPECT_EQ(p->commands.count, 2u);
}

TEST_F(Streams, BatchSizeAndBudgetLimits)
{
    kamtx_s id;
    KaMtxSetIdentity(&id);
    struct row {
        size_t tris;
        // An empty block makes no batch, 2048 triangles is the largest that is taken, and one more
        // drops the whole batch instead of cutting it short.
        int32_t drawn;
    } rows[] = {{0, 0}, {2048, 1}, {2049, 0}};
    for (const row &r : rows) {
        ot_block b(std::vector<float>(r.tris, 1.0f));
        om_rndr_ot_batch(&id, nullptr, &b.mesh, b.bytes.data());
        EXPECT_EQ(OM_OT_BUDGET - ot_batch_free, r.drawn) << r.tris;
        // Empties the table so that the next row counts from a full budget.
        KaRndrOTInit();
    }
    // A mesh that holds fewer triangles than its block is not read.
    ot_block b({1.0f, 2.0f});
    // The block's own header still says 2, so the two counts disagree and the batch is refused
    // without using any budget.
    b.mesh.triangle_count = 1;
    om_rndr_ot_batch(&id, nullptr, &b.mesh, b.bytes.data());
    EXPECT_EQ(ot_batch_free, OM_OT_BUDGET);

    ot_block one({1.0f});
    // The last five calls find the budget used up and are dropped, so the counter stops at 0 and
    // does not go negative.
    for (int i = 0; i < OM_OT_BUDGET + 5; i++)
        om_rndr_ot_batch(&id, nullptr, &one.mesh, one.bytes.data());
    EXPECT_EQ(ot_batch_free, 0);
    KaRndrOTFlush();
    om_rndr_ot_batch(&id, nullptr, &one.mesh, one.bytes.data());
    EXPECT_EQ(ot_batch_free, OM_OT_BUDGET - 1);
    KaRndrOTFlush();
    KaRndrStreamFlush();
    // One full budget before the table was emptied and one batch after it. Records moved out by
    // the two table flushes pile up in the stream until the stream flush.
    EXPECT_EQ(packet()->commands.count, (uint32_t)OM_OT_BUDGET + 1);
}

TEST_F(Streams, BinsClampTheDepth)
{
    om_drawrec_s *deep = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, 0);
    om_drawrec_s *behind = om_rndr_record(OM_CMD_CLEAR, nullptr, nullptr, 0);
    om_rndr_ot_insert(deep, 1e9f);
    om_rndr_ot_insert(behind, -5.0f);
    // Depths beyond either end land in the outermost of the 4096 bins instead of being dropped or
    // indexing outside the array.
    EXPECT_EQ(ot_bins[4095], deep);
    EXPECT_EQ(ot_bins[0], behind);
    KaRndrOTFlush();
    EXPECT_EQ(records(rndrstream_ot_sort), (std::vector<om_drawrec_s *>{deep, behind}));
}

TEST_F(Streams, BinsAreTwiceTheDepthTruncated)
{
    const struct {
        float depth;
        int bin;
    } rows[] = {
        {0.0f, 0},    {0.49f, 0},   {0.5f, 1},        {1.0f, 2},        {1.7f, 3},        {1.8f, 3},
        {100.25f, 200}, {1000.0f, 2000}, {2047.0f, 4094}, {2047.49f, 4094}, {2047.5f, 4095}, {-0.4f, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.depth);
        om_drawrec_s *rec = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, 0);
        om_rndr_ot_insert(rec, r.depth);
        // The whole table is searched so that a record linked into a second bin is noticed too.
        for (int bin = 0; bin < 4096; bin++)
            if (ot_bins[bin] == rec) {
                EXPECT_EQ(bin, r.bin);
            }
        EXPECT_EQ(ot_bins[r.bin], rec);
        KaRndrOTInit();
    }
    // Farther bins drain first; within a bin the last inserted goes first.
    om_drawrec_s *a = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, 0);
    om_drawrec_s *b = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, 0);
    om_drawrec_s *c = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, 0);
    om_drawrec_s *d = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, 0);
    // The bins are 20 for a, 1400 for b, 20 for c and 2 for d. So b leads, c goes ahead of a as
    // the later insert, and d comes last.
    om_rndr_ot_insert(a, 10.0f);
    om_rndr_ot_insert(b, 700.0f);
    om_rndr_ot_insert(c, 10.2f);
    om_rndr_ot_insert(d, 1.0f);
    KaRndrOTFlush();
    EXPECT_EQ(records(rndrstream_ot_sort), (std::vector<om_drawrec_s *>{b, c, a, d}));
}

// ---------------------------------------------------------------- publish

TEST_F(Streams, MaterialTablesAreSizedFromTheCommandCount)
{
    struct row {
        uint32_t commands, size;
    } rows[] = {{0, 64}, {20, 64}, {32, 64}, {33, 128}, {40, 128}, {1000, 2048}};
    for (const row &r : rows)
        EXPECT_EQ(om_stream_snap_size(r.commands), r.size) << r.commands;
    // Tables left by earlier tests are released and the capacity set to 0, so the sizes seen below
    // come from this test's own commands. Pointers and capacity have to be cleared together.
    SDL_free(om_snap_key);
    SDL_free(om_snap_index);
    om_snap_key = nullptr;
    om_snap_index = nullptr;
    om_snap_cap = 0;
    for (int i = 0; i < 20; i++)
        om_rndr_cmd(rndrstream_2d, OM_CMD_RECT);
    KaRndrStreamFlush();
    KaRndrVu1Draw();
    EXPECT_EQ(om_snap_cap, 64u);
    // Moves on to the next frame, so the 40 commands below are counted apart from the first 20.
    KaRndrSwapStreamBuffers();
    for (int i = 0; i < 40; i++)
        om_rndr_cmd(rndrstream_2d, OM_CMD_RECT);
    KaRndrStreamFlush();
    KaRndrVu1Draw();
    EXPECT_EQ(om_snap_cap, 128u);
}

TEST_F(Streams, EachMaterialIsPublishedOnce)
{
    om_stream_texture = fake_texture;
    om_stream_surface = fake_surface;
    mtl_bytes a, b;
    kamtl_s *ma = material(a, true, 7, 0x22), *mb = material(b, true, 3, 0x12);
    kamtl_s *order[] = {ma, mb, nullptr, ma, mb, ma};
    for (kamtl_s *m : order) {
        // Each record takes the material current at that moment, so it is switched before every
        // command. The null entry stands for a command without a material.
        rndrstream_2d->mtl = m;
        om_rndr_cmd(rndrstream_2d, OM_CMD_RECT);
    }
    KaRndrStreamFlush();
    KaRndrVu1Draw();
    const om_packet_s *p = om_packet_take();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sequence, om_seq);
    ASSERT_EQ(p->materials.count, 2u);
    // Indices are given in the order materials are first seen, repeats reuse theirs, and a command
    // without a material gets -1.
    int32_t want[] = {0, 1, -1, 0, 1, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(om_packet_cmds(p)[i].mtl_index, want[i]) << i;
    const om_packet_mtl_s &pa = om_packet_mtls(p)[0], &pb = om_packet_mtls(p)[1];
    EXPECT_EQ(pa.mtl, ma);
    EXPECT_EQ(memcmp(pa.head, ma, 64), 0);
    EXPECT_EQ(pa.scroll[0], 4096);
    EXPECT_EQ(pa.scroll[1], -8192);
    EXPECT_EQ(pa.tex, (om_tex *)0x7000);
    EXPECT_EQ(pa.surface, 0x0100020000000001ull);
    EXPECT_EQ(pa.surface_word, 1u);
    // The mode byte holds U in its low four bits and V in its high four. With 0x22 both are 2,
    // which sets bit 0 for U and bit 1 for V, giving 3; with 0x12 only U counts, giving 1.
    EXPECT_EQ(pa.scroll_flags, 3);
    EXPECT_EQ(pb.tex, nullptr);
    EXPECT_EQ(pb.surface, 0u);
    EXPECT_EQ(pb.scroll_flags, 1); // U mode 2 wraps; V mode 1 does not
    uint8_t zero[16] = {};
    EXPECT_EQ(memcmp(&pb.gem, zero, 16), 0);
}

TEST_F(Streams, DrawingAgainAfterAPublishWritesTheViewIntoTheNewPacket)
{
    // A loading screen: publish, then draw and publish again without a
    // frame start in between.
    om_rndr_cmd(rndrstream_2d, OM_CMD_RECT);
    KaRndrStreamFlush();
    KaRndrVu1Draw();
    om_rndr_cmd(rndrstream_2d, OM_CMD_RECT);
    KaRndrStreamFlush();
    // Fetched after the publish, so this is the new packet. The old view snapshot was written into
    // the published one, and an index into that packet would be meaningless here.
    om_packet_s *p = packet();
    ASSERT_EQ(p->commands.count, 1u);
    EXPECT_EQ(p->views.count, 1u);
    EXPECT_EQ(om_packet_cmds(p)[0].view, 0u);
}

// ---------------------------------------------------------------- state setters

TEST_F(Streams, ViewSettersFillTheViewBlock)
{
    kamtx_s view;
    KaMtxSetIdentity(&view);
    view.m[14] = 5.0f;
    global_camera.mtx.m[12] = 7.0f;
    global_camera.scale = {1.0f, 2.0f, 3.0f};
    // Recording a command makes a view snapshot exist. Without it the null check after the setter
    // would prove nothing, which is why the earlier pointer is checked at the end.
    om_rndr_cmd(rndrstream_2d, OM_CMD_RECT);
    om_view_snap_s *before = om_view_snap;
    KaRndrSetViewMtx(&view, nullptr, nullptr);
    EXPECT_EQ(om_view_snap, nullptr);
    EXPECT_EQ(om_view.view.m[14], 5.0f);
    EXPECT_EQ(om_view.camera.m[12], 7.0f);
    EXPECT_EQ(om_view.camera_scale[2], 3.0f);
    uint32_t id = om_view.id;
    KaRndrSetViewMtx(&view, nullptr, nullptr);
    // The id goes up on every call, even with the same matrix, so a changed id does not mean that
    // the view itself changed.
    EXPECT_EQ(om_view.id, id + 1);
    KaRndrSetScissor(1, 2, 639, 447);
    EXPECT_EQ(om_view.scissor[2], 639);
    EXPECT_NE(before, nullptr);

    KaTrigInit();
    vpCurrent.width = 10240;
    vpCurrent.height = 7168;
    float wide = om_wide.x_scale;
    om_wide.x_scale = 2.0f;
    FaceYDirStream(0x4000); // a quarter turn
    // The scale is a global that the fixture does not reset, so it is put back before the checks.
    om_wide.x_scale = wide;
    EXPECT_NEAR(om_view.face_y[0], 0.0f, 1e-6f);
    EXPECT_EQ(om_view.face_y[1], 0.5f);
    EXPECT_EQ(om_view.face_y[2], -1.0f);
    EXPECT_FLOAT_EQ(om_view.face_y[3], 2.0f);
    vpCurrent = kaviewport_s{};
}

TEST_F(Streams, LightSettersFillTheLightBlocks)
{
    kavec_s d[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, c[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    // Takes the light snapshot now, so that the null check below shows the setter dropping it.
    om_misc_now(OM_SEL_LIGHTS);
    KaRndrSetDirectionalLights(&d[0], &c[0], &d[1], &c[1], &d[2], &c[2]);
    EXPECT_EQ(om_light_snap, nullptr);
    // Viewed as plain floats, each vector takes three with no padding. The directions fill 0 to 8
    // and the colours 9 to 17, so direction 2's y is 3 + 1 = 4 and colour 3's z is 15 + 2 = 17.
    const float *f = (const float *)&om_lights;
    EXPECT_EQ(f[4], 1.0f);  // direction 2's y
    EXPECT_EQ(f[17], 3.0f); // colour 3's z
    kamtx_s fx;
    KaMtxSetIdentity(&fx);
    fx.m[13] = 4.0f;
    om_misc_now(OM_SEL_FX);
    KaRndrSetFxMtx(&fx);
    EXPECT_EQ(om_fx_snap, nullptr);
    EXPECT_EQ(om_fx.mtx.m[13], 4.0f);
    KaRndrSetLocalMtx(&fx);
    EXPECT_EQ(om_local.m[13], 4.0f);
}

TEST_F(Streams, SpecularMatrixLooksHalfwayBetweenLightAndView)
{
    kavec_s up = {0.0f, 1.0f, 0.0f};
    om_misc_now(OM_SEL_SPEC);
    KaRndrSetSpecularLight(&up, 0);
    EXPECT_EQ(om_spec_snap, nullptr);
    EXPECT_EQ(spec_light_dir.y, 1.0f);
    const float *m = om_spec.mtx.m;
    // Halfway between (0, 1, 0) and (0, 0, -1), normalised; the third row
    // points against it.
    float h = 1.0f / sqrtf(2.0f);
    EXPECT_NEAR(m[8], 0.0f, 1e-5f);
    EXPECT_NEAR(m[9], -h, 1e-5f);
    EXPECT_NEAR(m[10], h, 1e-5f);
    // These are the entries outside the three axes: the fourth column, then the last row, whose
    // 0.5 offsets move the centre of a -0.5 to 0.5 range to the middle of 0 to 1.
    float fourth[] = {m[3], m[7], m[11], m[12], m[13], m[14], m[15]};
    float want[] = {0, 0, 0, 0.5f, 0.5f, 0, 1};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(fourth[i], want[i]) << i;
    // None keeps the last direction.
    KaRndrSetSpecularLight(nullptr, 0);
    EXPECT_NEAR(om_spec.mtx.m[9], -h, 1e-5f);
    // The stored direction outlives the fixture's reset, so it is set back by hand for the tests
    // that follow.
    spec_light_dir = {0.0f, 0.0f, 1.0f};
}

} // namespace
