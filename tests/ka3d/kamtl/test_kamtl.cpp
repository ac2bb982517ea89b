// Materials: the sorted list and its keys, pool and heap allocation, the
// defaults, destruction, updates (microprogram, depth writes, re-sorting),
// texture-coordinate animation, the older files' 84-byte record and the
// render list. The texture unit is the engine's own, over a small table.
#include "ka3d/kamtl.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "ka3d/kafont.h"
#include "ka3d/katex.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "kamath/katrig.h"
#include "port/data/om_image.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_mtlstate.h"
#include "port/host/om_stubs.h"
#include "tests/support/om_test_stubs.h"
#include "tests/kacore/fatal_catch.h"

namespace {

// A small texture table whose every texture is held once, outside the engine
// (nothing to free), with no decoded levels.
enum { kTextures = 16 };
// The table has static storage, so every fixture lays out the same bytes afresh, and the 16 bytes
// past the last slot leave slack at the end.
alignas(16) uint8_t tex_table[kTextures * sizeof(struct katexslot_s) + 16];

// Every slot starts with a reference count of 1 in the low bits of its flags. unrefs() measures
// against that 1, so the two must change together.
void textures_init()
{
    void *cursor = tex_table;
    KaTexInitEx(&cursor, kTextures);
    for (int i = 0; i < kTextures; i++)
        tinfo[i].flags = KATEX_INUSE | KATEX_EXTERNAL | 1;
}

// Handles count from 1 and the table from 0, so handle 3 is tinfo[2].
void set_levels(int h, int levels) { tinfo[h - 1].ps2tex.levels = (uint8_t)levels; }

// The handles whose reference was dropped, once for each drop.
std::vector<int> unrefs()
{
    // A count still at its starting 1 gives 1 - 1 = 0 and adds nothing, while a count dropped to 0
    // gives 1 and lists the handle once. The mask removes the flag bits that share the word with
    // the count.
    std::vector<int> out;
    for (int h = 1; h <= kTextures; h++)
        for (uint32_t n = (1 - tinfo[h - 1].flags) & KATEX_REFMASK; n; n--)
            out.push_back(h);
    return out;
}

// Strips the "KaError - kamtl(<line>) : " prefix, so that expected texts don't depend on source
// lines. An empty result means that nothing fatal happened. A fatal from elsewhere comes back
// whole in angle brackets, so it can't match an expected text and shows up in the failure.
template <class F> std::string fatal_of(F fn)
{
    std::string t = fatal_catch::of(fn);
    size_t k = t.find(") : ");
    if (t.rfind("KaError - kamtl(", 0) != 0 || k == std::string::npos)
        return t.empty() ? t : "<" + t + ">";
    return t.substr(k + 4);
}

std::vector<kamtl_s *> listed()
{
    std::vector<kamtl_s *> out;
    for (kamtl_s *m = smlist; m; m = m->snext)
        out.push_back(m);
    return out;
}

// The sort key that the tests expect: priority in the high half, texture in the low half, with
// negative textures counted as 0. The arithmetic is unsigned because priority 32768 times 65536 is
// 2^31, which a signed int can't hold.
uint32_t key(const kamtl_s *m)
{
    return (uint32_t)m->priority * 65536u + (uint32_t)(m->tid > 0 ? m->tid : 0);
}

// The list links agree both ways and the keys ascend.
void expect_sound_list()
{
    kamtl_s *prev = nullptr;
    for (kamtl_s *m = smlist; m; m = m->snext) {
        // At the head prev is still null, so the first material must have no predecessor.
        EXPECT_EQ(m->slast, prev);
        if (prev) {
            // Equal keys are allowed, since both defaults share priority 32767 and texture 0.
            EXPECT_LE(key(prev), key(m));
        }
        prev = m;
    }
}

uint32_t stream_flags(const kamtl_s *m)
{
    return m->rs.flags;
}

// A material without a microprogram gives an empty name, so a comparison fails instead of reading
// through null.
const char *package(const kamtl_s *m)
{
    return m->rs.mpg ? ((const om_vu_prog_s *)m->rs.mpg)->name : "";
}

// Reads a value by byte offset from the start of the material, which is also where its state block
// starts. Copying the bytes avoids any demand on alignment or type at that offset.
template <class T> T at(const kamtl_s *m, size_t offset)
{
    T v;
    memcpy(&v, (const uint8_t *)m + offset, sizeof v);
    return v;
}

class Mtl : public ::testing::Test {
protected:
    void SetUp() override
    {
        KaErrorLogInit();
        KaTrigInit();
        // These switches are globals, and some tests end with them on
        // (SwitchesForceLightingAndColour leaves both force switches set), so they are cleared
        // before each test.
        kamtl_lighting_disabled = kamtl_force_colour = kamtl_force_lit = 0;
        kamtl_force_mipmap = kamtl_force_mtlsize = 0;
        textures_init();
        KaMtlInit();
    }
    void TearDown() override
    {
        // Materials close before the textures, because destroying a material drops its reference
        // in the texture table.
        KaMtlClose();
        KaTexClose();
    }
};

// A material of the given priority and texture, listed again by its key.
kamtl_s *make(int priority, int tid)
{
    kamtl_s *m = KaMtlCreate(1);
    m->priority = priority;
    m->tid = tid;
    // KaMtlCreate has already listed the material under priority 32767 and texture 0. Writing the
    // fields doesn't move it, so it has to be unlinked and inserted again to reach the place of
    // its new key.
    KaMtlRemove(m);
    KaMtlInsert(m);
    return m;
}

// --- the list -----------------------------------------------------------------

TEST_F(Mtl, ListRunsByPriorityThenTextureAndNewGoesFirstAmongEquals)
{
    kamtl_s *a = make(5, 3);
    kamtl_s *b = make(5, 0);
    EXPECT_EQ(key(a), 327683u);
    EXPECT_EQ(key(b), 327680u);
    kamtl_s *c = make(5, -1); // sorts as texture 0, before b
    // Priority outweighs any texture here: 4 * 65536 + 900 = 263044 is still below b's 327680.
    kamtl_s *d = make(4, 900);
    kamtl_s *e = make(32768, 0); // beyond the new-material priority: last
    std::vector<kamtl_s *> l = listed();
    // Five materials made here and the two defaults.
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0], d);
    EXPECT_EQ(l[1], c);
    EXPECT_EQ(l[2], b);
    EXPECT_EQ(l[3], a);
    // the two defaults keep priority 32767, the one made second going first
    EXPECT_EQ(l[4], kamtl_defaultmtl2d);
    EXPECT_EQ(l[5], kamtl_defaultmtl3d);
    EXPECT_EQ(l[6], e);
    expect_sound_list();
}

// The debug display reaches the rectangle's stub (no port body draws it yet)
// for a listed material, and draws nothing past the list's end. Without the
// system font it prints no line.
TEST_F(Mtl, DisplayDrawsOnlyAListedMaterial)
{
    // The run has to go on after the stub is reached, or its hits could not be compared.
    om_stub_set_continue(true);
    ASSERT_EQ(kafnt_init, 0);
    // The hit count may already hold earlier calls, so the checks compare against this starting
    // value.
    uint32_t before = om_test_stub_hits("KaRndrRect");
    EXPECT_EQ(KaMtlDisplayMtl(0), 1) << "the list head";
    EXPECT_EQ(om_test_stub_hits("KaRndrRect"), before + 1);
    EXPECT_EQ(KaMtlDisplayMtl(1000), 0);
    EXPECT_EQ(om_test_stub_hits("KaRndrRect"), before + 1);
}

// An argument of 1 starts again at the head and 0 steps on. Once the walk has ended, further steps
// keep giving null, and with both defaults unlinked a fresh start gives null too.
TEST_F(Mtl, IterateWalksTheListAndEndsInNull)
{
    std::vector<kamtl_s *> seen;
    for (kamtl_s *m = KaMtlIterate(1); m; m = KaMtlIterate(0))
        seen.push_back(m);
    EXPECT_EQ(seen, listed());
    EXPECT_EQ(KaMtlIterate(0), nullptr);
    KaMtlRemove(kamtl_defaultmtl2d);
    KaMtlRemove(kamtl_defaultmtl3d);
    EXPECT_EQ(KaMtlIterate(1), nullptr);
    EXPECT_EQ(KaMtlIterate(0), nullptr);
}

// After a is returned, b is next in line. Destroying b frees its heap block, so a walk still
// holding a pointer to it would read freed memory; the next step has to give c instead.
TEST_F(Mtl, RemovingTheRememberedMaterialKeepsTheIterationOnTheList)
{
    kamtl_s *a = make(1, 0), *b = make(2, 0), *c = make(3, 0);
    EXPECT_EQ(KaMtlIterate(1), a);
    KaMtlDestroy(b);
    EXPECT_EQ(KaMtlIterate(0), c);
}

// --- creation and the defaults ------------------------------------------------

TEST_F(Mtl, NewMaterialValues)
{
    kamtl_s *m = KaMtlCreate(1);
    // The low four bits are 0, so the material doesn't blend. Bits 4-5 hold filter 1, bits 14-15
    // are 0, so depth is written, and bits 16-18 are 0, which selects the first microprogram of
    // the update test.
    EXPECT_EQ(kamtl_attrib(m), 0x133FD00010ull);
    EXPECT_EQ(m->alpha, 1.0f);
    EXPECT_EQ(m->mm_k, -90);
    EXPECT_EQ(m->mm_l, 0);
    EXPECT_EQ(m->uval, 0.0f);
    EXPECT_EQ(m->vfreq, 1.0f);
    EXPECT_EQ(m->priority, 32767);
    EXPECT_EQ(m->tid, 0);
    EXPECT_EQ(stream_flags(m), 61u);
    EXPECT_EQ(m->rs.mtl, m);
    EXPECT_EQ(m->next, nullptr);
    EXPECT_EQ(m->inuse, 1);
    // Without a pool the material comes from the heap, and this flag is what separates it from a
    // pool slot or from a record that the caller owns.
    EXPECT_EQ(m->heap, 1);
    EXPECT_EQ(m->pool, 0);
    EXPECT_EQ(KaMtlValid(m), -1);
    // The state block is the front of the material itself, which is why at() counts its offsets
    // from m.
    EXPECT_EQ(KaMtlGetStateBlockDma(m), m);
    EXPECT_EQ(KaMtlGetSysBuffSize(3), 3 * (int)sizeof(kamtl_s));
}

TEST_F(Mtl, CreateCountReturnsTheLastAndListsAll)
{
    // Three new ones and two defaults make five. All five share one key, so the last one made
    // stands at the head.
    kamtl_s *m = KaMtlCreate(3);
    EXPECT_EQ(listed().size(), 5u);
    EXPECT_EQ(smlist, m); // the newest of equal keys leads
}

TEST_F(Mtl, DefaultsDifferInTheirDepthAndBlendBits)
{
    // Bits in set must all be 1 and bits in clear must all be 0. Both rows need bits 14 and 15 set
    // and the four alpha mode bits clear; the 2D default also needs bit 13 set and bit 12 clear.
    struct Row {
        kamtl_s *m;
        uint64_t set, clear;
    } rows[] = {
        {kamtl_defaultmtl3d, 3ull << 14, 0xFull},
        {kamtl_defaultmtl2d, 7ull << 13, 0xFull | 1ull << 12},
    };
    for (const Row &r : rows) {
        uint64_t a = kamtl_attrib(r.m);
        EXPECT_EQ(a & r.set, r.set);
        EXPECT_EQ(a & r.clear, 0u);
        EXPECT_EQ(r.m->mm_k, -100);
        EXPECT_EQ(r.m->diffuse[1], 0.5f);
        // committed: colour x128 in the state area, the VU block pointed at
        EXPECT_EQ(at<float>(r.m, 16), 64.0f);
        EXPECT_EQ(at<float>(r.m, 28), 128.0f);
        // Committing a material points this at byte 32 of its own record. KaMtlAnimate passes over
        // materials where it is still null.
        EXPECT_EQ(r.m->vuattr.voidptr, (uint8_t *)r.m + 32);
        EXPECT_EQ(KaMtlGetZupd(r.m), 0); // no depth writes
    }
}

// Both calls destroy the listed materials and leave two new defaults, but KaMtlClose also marks
// the unit as not initialised, so calling it again does nothing.
TEST_F(Mtl, CloseAndReleaseLeaveOnlyFreshDefaults)
{
    KaMtlCreate(2);
    KaMtlRelease__retail();
    EXPECT_EQ(listed().size(), 2u);
    KaMtlCreate(1);
    KaMtlClose();
    std::vector<kamtl_s *> l = listed();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], kamtl_defaultmtl2d);
    EXPECT_EQ(l[1], kamtl_defaultmtl3d);
    KaMtlClose(); // not initialised: nothing
    EXPECT_EQ(listed().size(), 2u);
    // Initialised again so that the KaMtlClose in TearDown has something to close.
    KaMtlInit();
}

// --- the pool -----------------------------------------------------------------

class MtlPool : public Mtl {
protected:
    // Puts a pool over the heap materials that the base fixture has made. The two extra records'
    // worth of bytes cover the offset of 3 and the rounding up to 16, and the 0xEE filling shows
    // that cleared fields were written by the unit and not found as zeros.
    void init(int slots)
    {
        buf.assign((size_t)(slots + 2) * sizeof(kamtl_s), 0xEE);
        start = buf.data() + 3; // unaligned: the pool starts at the next 16
        free = start;
        KaMtlInitEx(&free, slots);
    }
    kamtl_s *slot(int i) { return &mtl_store[i]; }
    // Holds the slots themselves. As a member it outlives TearDown, where KaMtlClose still works
    // on them.
    std::vector<uint8_t> buf;
    uint8_t *start = nullptr;
    void *free = nullptr;
};

TEST_F(MtlPool, CarvesAlignedSlotsAndReplacesTheHeapDefaults)
{
    init(4);
    // Rounds up to a multiple of 16: an address ending in hex 3 becomes one ending in 2 after
    // adding 15, and clearing the low four bits leaves the next boundary.
    uintptr_t s = ((uintptr_t)start + 15) & ~(uintptr_t)15;
    EXPECT_EQ((uintptr_t)mtl_store, s);
    // KaMtlInitEx moves the caller's pointer to just past the last slot, so the next user of the
    // buffer can go on from there.
    EXPECT_EQ((uintptr_t)free, s + 4 * sizeof(kamtl_s));
    EXPECT_EQ(mtl_allocmax, 4);
    // the defaults come from slots 1 and 2; nothing from the heap is listed
    EXPECT_EQ(kamtl_defaultmtl3d, slot(1));
    EXPECT_EQ(kamtl_defaultmtl2d, slot(2));
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_EQ(slot(0)->pool, 1);
    // Slot 0 stays free because the search begins with the slot after the cursor, which starts at
    // 0.
    EXPECT_EQ(slot(0)->inuse, 0);
    EXPECT_EQ(slot(1)->inuse, 1);
    EXPECT_EQ(slot(1)->heap, 0);
}

TEST_F(MtlPool, SearchWrapsAndNeverLooksAtTheSlotUsedLast)
{
    // The defaults take slots 1 and 2, so the next search finds slot 3, and the one after wraps
    // round to slot 0.
    init(4);
    EXPECT_EQ(KaMtlCreate(1), slot(3));
    EXPECT_EQ(KaMtlCreate(1), slot(0));
    EXPECT_EQ(fatal_of([] { KaMtlCreate(1); }), "Unable to allocate material");
    // With all four in use KaMtlAlloc merely returns null; the fatal belongs to KaMtlCreate.
    EXPECT_EQ(KaMtlAlloc(), nullptr);
    // the slot used last freed, the other three in use: still none
    KaMtlDestroy(slot(0));
    EXPECT_EQ(fatal_of([] { KaMtlCreate(1); }), "Unable to allocate material");
    // another one freed: found, even behind the cursor
    KaMtlDestroy(slot(2));
    // The cursor is at slot 0, so the search tries slot 1, which is in use, and then finds slot 2.
    EXPECT_EQ(KaMtlCreate(1), slot(2));
    expect_sound_list();
}

// With a single slot the one after the cursor is the cursor's own, which the search leaves out, so
// the first default already fails.
TEST_F(MtlPool, OneSlotNeverYields)
{
    // not even the defaults fit
    EXPECT_EQ(fatal_of([&] { init(1); }), "Unable to allocate material");
    EXPECT_EQ(KaMtlAlloc(), nullptr);
    // back to the heap, so that closing can make its defaults
    mtl_store = nullptr;
    mtl_allocmax = 0;
}

TEST_F(MtlPool, DestroyingAFreeSlotOnlyLogs)
{
    init(4);
    kamtl_s *m = KaMtlCreate(1);
    m->tid = 7;
    KaMtlDestroy(m);
    EXPECT_EQ(unrefs(), std::vector<int>{7});
    EXPECT_EQ(m->inuse, 0);
    // The pool mark outlasts the destruction: the slot still belongs to the pool and must not go
    // to the heap.
    EXPECT_EQ(m->pool, 1);
    // The log's message count shows that the second destroy reports exactly one line and does
    // nothing else.
    int lines = dbg_msg_cnt;
    KaMtlDestroy(m);
    EXPECT_EQ(dbg_msg_cnt, lines + 1);
    EXPECT_EQ(unrefs().size(), 1u); // no second reference dropped
    EXPECT_EQ(listed().size(), 2u);
    expect_sound_list();
}

TEST_F(MtlPool, CloseFreesEverySlotAndMakesDefaultsFromThePool)
{
    // Two defaults and three materials fill five of the six slots. Closing frees them all and then
    // takes two again for the new defaults.
    init(6);
    KaMtlCreate(3);
    KaMtlClose();
    EXPECT_EQ(listed().size(), 2u);
    int used = 0;
    for (int i = 0; i < 6; i++)
        used += slot(i)->inuse;
    EXPECT_EQ(used, 2);
    KaMtlInit();
}

// --- destruction --------------------------------------------------------------

TEST_F(Mtl, DestroyDropsTheTextureAndFreesHeapBlocks)
{
    kamtl_s *m = make(3, 12);
    KaMtlDestroy(m);
    EXPECT_EQ(unrefs(), std::vector<int>{12});
    EXPECT_FALSE(om_kamem_live(m));
    EXPECT_EQ(listed().size(), 2u);
    // Texture 0 means no texture, so destroying this one drops no reference and the count stays at
    // one.
    kamtl_s *z = make(3, 0);
    KaMtlDestroy(z);
    EXPECT_EQ(unrefs().size(), 1u);
}

TEST_F(Mtl, AddedRecordsAreListedAndOnlyUnlinkedOnDestroy)
{
    alignas(16) static kamtl_s own;
    // The filling makes every zero or null checked below one that KaMtlAdd has written.
    memset(&own, 0x5A, sizeof own);
    own.priority = 1;
    own.tid = 0;
    KaMtlAdd(&own);
    EXPECT_EQ(smlist, &own);
    EXPECT_EQ(own.inuse, 1);
    EXPECT_EQ(own.pool, 0);
    EXPECT_EQ(own.heap, 0);
    EXPECT_EQ(own.mode, 0);
    EXPECT_EQ(own.vuattr.voidptr, nullptr);
    EXPECT_EQ(own.next, nullptr);
    EXPECT_EQ(own.rs.mtl, &own);
    EXPECT_EQ(own.rs.t_base.voidptr, nullptr);
    // With neither the pool nor the heap mark set, the record is unlinked and marked unused, but
    // its memory stays with the caller. Freeing it would hand static storage to the heap.
    KaMtlDestroy(&own);
    EXPECT_EQ(own.inuse, 0);
    EXPECT_EQ(listed().size(), 2u);
}

// --- update -------------------------------------------------------------------

TEST_F(Mtl, UpdateChoosesTheMicroprogram)
{
    struct Row {
        uint64_t bits; // lighting mode, bit 18, bits 6-7
        const char *package;
        uint32_t number;
    } rows[] = {
        {0, "vu_load_tri_mpg", 61},
        {1ull << 18, "vu_load_tric_mpg", 61},
        {1ull << 16, "vu_load_xformuv_mpg", 62},
        {2ull << 16, "vu_load_tricu_mpg", 60},
        {3ull << 16, "vu_load_trica_mpg", 61},
        {0x40 | 2ull << 16, "vu_load_xformuv_mpg", 124},
        {0xC0, "vu_load_tri_mpg", 61}, // bits 6-7 = 3 is not the UV program
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.package);
        kamtl_s *m = KaMtlCreate(1);
        // Clears the UV, lighting and colour bits before setting the row's own. The row with 0x40
        // also asks for lighting mode 2, which alone gives vu_load_tricu_mpg, so it shows that the
        // UV program takes precedence.
        kamtl_set_attrib(m, (kamtl_attrib(m) & ~(0xC0ull | 7ull << 16)) | r.bits);
        KaMtlUpdate(m);
        EXPECT_STREQ(package(m), r.package);
        EXPECT_EQ(stream_flags(m), r.number);
    }
}

TEST_F(Mtl, SwitchesForceLightingAndColour)
{
    kamtl_s *m = KaMtlCreate(1);
    // The switch is written into the material: bits 16-17 of its attribute word become 2.
    kamtl_lighting_disabled = 1;
    KaMtlUpdate(m);
    EXPECT_EQ((kamtl_attrib(m) >> 16) & 3, 2u);
    // Turning the first switch off is not enough to undo mode 2; forced lighting puts mode 0 back,
    // and forced colour sets bit 18, which together select vu_load_tric_mpg.
    kamtl_lighting_disabled = 0;
    kamtl_force_lit = 1;
    kamtl_force_colour = 1;
    KaMtlUpdate(m);
    EXPECT_EQ((kamtl_attrib(m) >> 16) & 3, 0u);
    EXPECT_NE(kamtl_attrib(m) & 1ull << 18, 0u);
    EXPECT_STREQ(package(m), "vu_load_tric_mpg");
}

TEST_F(Mtl, DepthWritesFollowBit14ForItselfAndItsCallbackMaterial)
{
    kamtl_s *m = KaMtlCreate(1), *other = KaMtlCreate(1);
    m->callback = other;
    // The other material gets the opposite bits, so the two answers differ in each round. With z =
    // 1, m has bit 14 set and writes no depth, while the other has 3 - 1 = 2, bit 14 clear, and
    // does write.
    for (uint64_t z = 0; z < 4; z++) {
        kamtl_set_attrib(m, (kamtl_attrib(m) & ~(3ull << 14)) | z << 14);
        kamtl_set_attrib(other, (kamtl_attrib(other) & ~(3ull << 14)) | (3 - z) << 14);
        // Only m is updated; the other one is reached through m's callback pointer.
        KaMtlUpdate(m);
        EXPECT_EQ(KaMtlGetZupd(m), z == 0 || z == 2 ? -1 : 0) << z;
        EXPECT_EQ(KaMtlGetZupd(other), z == 3 || z == 1 ? -1 : 0) << z;
    }
}

TEST_F(Mtl, UpdateResortsOnlyWithFlagBit0)
{
    kamtl_s *a = make(10, 0), *b = make(20, 0);
    // Changing the priority leaves b where it was, behind a, until an update with bit 0 set moves
    // it.
    b->priority = 5;
    KaMtlUpdateEx(b, 0);
    EXPECT_EQ(listed()[0], a);
    KaMtlUpdateEx(b, 1);
    EXPECT_EQ(listed()[0], b);
    expect_sound_list();
}

TEST_F(Mtl, UpdateBuildsTheStateAreaAndKeepsTheAnimationBlockOnRequest)
{
    set_levels(3, 5);
    kamtl_s *m = make(1, 3);
    // Alpha mode 1 and filter 2, the mipmapped one, in place of the new material's values.
    kamtl_set_attrib(m, (kamtl_attrib(m) & ~(0xFull | 0x30ull)) | 1 | 2 << 4);
    m->diffuse[0] = 1.0f;
    m->alpha = 0.5f;
    m->mm_k = 0x123;
    m->mm_l = 6;
    uint8_t *b = (uint8_t *)m;
    // Fills bytes 32 to 131, past the end of what the state block writes, so that the checks can
    // tell cleared bytes from untouched ones.
    memset(b + 32, 0x77, 100);
    // Flag bit 1 keeps the animation block in bytes 32-63; without it, as in the second update
    // below, that block is cleared as well.
    KaMtlUpdateEx(m, 2);
    EXPECT_EQ(b[0], 1);    // blending
    EXPECT_EQ(b[1], 0x44); // mode 1
    EXPECT_EQ(b[9], 5);    // mipmapped
    EXPECT_EQ(b[10], 4);   // five levels: highest 4
    EXPECT_EQ(b[11], 2);   // L AND 3
    EXPECT_EQ(at<uint16_t>(m, 12), 0x123);
    // Colours and alpha are stored times 128: 1.0 becomes 128 and the alpha of 0.5 becomes 64.
    EXPECT_EQ(at<float>(m, 16), 128.0f);
    EXPECT_EQ(at<float>(m, 28), 64.0f);
    EXPECT_EQ(b[32], 0x77); // kept
    EXPECT_EQ(b[63], 0x77);
    EXPECT_EQ(b[64], 0); // always cleared
    EXPECT_EQ(b[83], 0);
    EXPECT_EQ(b[84], 0x77); // beyond what the state block writes
    KaMtlUpdateEx(m, 0);
    EXPECT_EQ(b[32], 0);
    EXPECT_EQ(b[84], 0); // the whole state area zeroed first
    // the global mipmap values replace the material's
    kamtl_force_mipmap = 1;
    sys_mm_k = 0x456;
    sys_mm_l = 1;
    KaMtlUpdate(m);
    EXPECT_EQ(at<uint16_t>(m, 12), 0x456);
    EXPECT_EQ(b[11], 1);
    // SetUp doesn't reset these two globals, so they go back to 0 here.
    sys_mm_k = 0;
    sys_mm_l = 0;
}

TEST_F(Mtl, UpdateAllIsRefused)
{
    EXPECT_EQ(fatal_of([] { KaMtlUpdateAll(); }), "Potentially dangerous - do not use");
}

// A handler that can be told from the default by its address and its answer of 1.
int handled(kamtl_s *, int)
{
    return 1;
}

TEST_F(Mtl, ReadEventHandler)
{
    EXPECT_EQ(KaMtlReadEventSetHandler(handled), &KaMtlReadEventDefault);
    EXPECT_EQ(KaMtlReadEvent(nullptr, 0), 1);
    // Passing null puts the default back and still returns the handler it replaces.
    EXPECT_EQ(KaMtlReadEventSetHandler(nullptr), &handled);
    EXPECT_EQ(KaMtlReadEvent, &KaMtlReadEventDefault);
}

// --- animation ----------------------------------------------------------------

TEST_F(Mtl, ScrollAddsTheRateAndKeepsTheFraction)
{
    kamtl_s *m = KaMtlCreate(1);
    // The update sets the pointer to the animation block; without it KaMtlAnimate would write
    // nothing for this material.
    KaMtlUpdate(m);
    m->uvmode = 0x12; // U scrolls, V is fixed
    m->uval = 0.9f;
    m->ufreq = 0.5f;
    m->vval = 0.25f;
    KaMtlAnimate(0.4f);
    // 0.9 + 0.5 * 0.4 = 1.1, of which only the fraction 0.1 is kept.
    EXPECT_NEAR(m->uval, 0.1f, 1e-6f);
    EXPECT_EQ(at<float>(m, 32), m->uval);
    // The integer copy is the value times 4096, cut off: 0.1 gives 409.6 and so 409, and V's 0.25
    // gives 1024.
    EXPECT_EQ(at<int32_t>(m, 68), 409);
    EXPECT_EQ(at<float>(m, 36), 0.25f);
    EXPECT_EQ(at<int32_t>(m, 72), 1024);
}

TEST_F(Mtl, WavesReadTheSineTableAtTheClock)
{
    kamtl_s *s = KaMtlCreate(1), *c = KaMtlCreate(1), *none = KaMtlCreate(1);
    KaMtlUpdate(s);
    KaMtlUpdate(c);
    KaMtlUpdate(none);
    // The low four bits choose U's mode and the high four V's: 3 is a sine on U, and 0x40 a cosine
    // on V.
    s->uvmode = 0x03;
    c->uvmode = 0x40;
    none->uvmode = 0x55; // unknown modes leave both axes alone
    s->uval = 2.0f;
    s->ufreq = 0.25f;
    c->vval = 3.0f;
    c->vfreq = 0.125f;
    memset((uint8_t *)none + 32, 0x33, 48);
    sinetime = 0.5f;
    KaMtlAnimate(0.5f); // clock 1.0: angles 0x4000 and 0x2000
    EXPECT_EQ(at<float>(s, 32), KaTrigTable[0x4000] * 2.0f);
    // A full turn is 65536 steps, so clock 1.0 times 0.25 is 0x4000, a quarter turn. Its sine is
    // 1, and 1 * 2 * 4096 = 8192.
    EXPECT_EQ(at<int32_t>(s, 68), 8192);
    // The cosine is read from the sine table a quarter turn ahead: 0x2000 + 0x4000 = 0x6000.
    EXPECT_EQ(at<float>(c, 36), KaTrigTable[0x6000] * 3.0f);
    EXPECT_EQ(at<int32_t>(c, 72), (int32_t)(KaTrigTable[0x6000] * 3.0f * 4096.0f));
    EXPECT_EQ(((uint8_t *)none)[32], 0x33);
    EXPECT_EQ(((uint8_t *)none)[68], 0x33);
    // a clock far beyond the angle range saturates rather than overflowing
    sinetime = 3.0e9f;
    KaMtlAnimate(0.0f);
    EXPECT_EQ(at<float>(s, 32), KaTrigTable[0x7FFFFFFF & 0xFFFF] * 2.0f);
    // The clock is a global that SetUp leaves alone, so it is put back for the tests that follow.
    sinetime = 0.0f;
}

TEST_F(Mtl, AnimatingAMaterialNeverUpdatedWritesNothing)
{
    kamtl_s *m = KaMtlCreate(1);
    m->uvmode = 0x11;
    m->uval = 0.5f;
    KaMtlAnimate(0.1f);
    EXPECT_EQ(m->vuattr.voidptr, nullptr);
    EXPECT_EQ(at<float>(m, 32), 0.0f);
}

// --- the older files' record ------------------------------------------------

struct Rec {
    uint8_t b[84] = {};
    // Both setters return the record, so calls can be chained. Bytes that no call sets stay zero.
    Rec &u32(size_t o, uint32_t v)
    {
        memcpy(b + o, &v, 4);
        return *this;
    }
    Rec &f32(size_t o, float v)
    {
        memcpy(b + o, &v, 4);
        return *this;
    }
};

kamtl_s *read_rec(const void *bytes, int n)
{
    // The memory file wants writable bytes, so it gets a copy, which lives until after the file is
    // closed.
    std::vector<uint8_t> copy((const uint8_t *)bytes, (const uint8_t *)bytes + n);
    int h = KaMemFileOpen(copy.data(), n, 0);
    EXPECT_GT(h, 0);
    kamtl_s *m = KaMtlRead(h);
    KaMemFileClose(h);
    return m;
}

TEST_F(Mtl, RecordFieldsGoWhereTheyBelong)
{
    Rec r;
    // The first two words are junk that must not end up in the material's link, which is checked
    // to be null.
    r.u32(0, 0xDEADBEEF).u32(4, 0xDEADBEEF).u32(8, 0);
    r.u32(12, 0x11).u32(16, 0x22).u32(20, 0x33);
    r.f32(24, 0.5f).f32(28, 1.0f).f32(32, 0.25f);
    r.u32(40, 0x41).u32(44, 0xFFFFFFFF).u32(48, 0x42).u32(56, 0x43).u32(64, 0x44);
    r.u32(72, 0x72).f32(76, 0.75f).u32(80, 3);
    kamtl_s *m = read_rec(r.b, 84);
    EXPECT_EQ(m->next, nullptr);
    EXPECT_EQ(m->attribx[0], 0x11u);
    EXPECT_EQ(m->attribx[2], 0x33u);
    EXPECT_EQ(m->diffuse[0], 0.25f); // halved: a texture index was given
    EXPECT_EQ(m->diffuse[1], 0.5f);
    EXPECT_EQ(m->fx1.value, 0x41u);
    EXPECT_EQ(m->fx2.value, 0x42u);
    EXPECT_EQ(m->fx4.value, 0x44u);
    EXPECT_EQ(m->prealpha, 0x72u);
    EXPECT_EQ(m->alpha, 0.75f);
    EXPECT_EQ(m->tid, 3);
    EXPECT_EQ(m->priority, 32767); // opaque
    EXPECT_EQ(m->mm_k, -90);
    EXPECT_EQ(m->vfreq, 1.0f);

    Rec none;
    none.f32(24, 0.5f).u32(80, 0xFFFFFFFF);
    EXPECT_EQ(read_rec(none.b, 84)->diffuse[0], 0.5f); // -1: not halved
}

TEST_F(Mtl, RecordAttributeWordIsMovedIntoPlace)
{
    // The expected words always have bit 36 set, and the low two bits stay in place. In the long
    // row 0x71 moves to bits 0, 6, 7 and 8, of which 6 and 7 are cleared; the test field's low
    // three bits, 5, stay at bits 20-22.
    struct Row {
        uint32_t d;
        uint64_t attrib;
    } rows[] = {
        {0x00000000, 1ull << 36},
        {0x00000003, 1ull << 36 | 3},
        {0x0003FFFC, 1ull << 36 | 0xFFFFull << 4}, // bits 2-17 up by two
        {0x1FFC0000, 1ull << 36 | 0x7FFull << 20}, // bits 18-28 up by two
        {0x20000000, 1ull << 36 | 3ull << 32},     // alpha-fail 1 becomes 3
        {0x40000000, 1ull << 36 | 2ull << 32},
        {0x80000000, 1ull << 36 | 1ull << 34},
        // test field 0x7FD with blending: depth-sorted, bits 2, 3, 6, 7 and
        // 23-30 cleared, 23-29 set
        {0x7FDu << 18 | 0x71, 1ull << 36 | 1ull << 35 | 0x7Full << 23 | 5ull << 20 | 1ull << 8 | 1},
        {0x7FDu << 18, 1ull << 36 | 0x7FDull << 20}, // without blending: kept
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.d);
        Rec r;
        r.u32(8, row.d).u32(80, 0xFFFFFFFF);
        EXPECT_EQ(kamtl_attrib(read_rec(r.b, 84)), row.attrib);
    }
}

TEST_F(Mtl, RecordSettingsAfterTheRead)
{
    Rec r;
    r.u32(8, 1).u32(80, 0xFFFFFFFF); // alpha mode 1
    // Blending raises the usual 32767 by one, so the material sorts behind the opaque ones.
    EXPECT_EQ(read_rec(r.b, 84)->priority, 32768);
    kamtl_lighting_disabled = 1;
    kamtl_force_mipmap = 1;
    kamtl_s *m = read_rec(r.b, 84);
    EXPECT_EQ((kamtl_attrib(m) >> 16) & 3, 2u);
    EXPECT_EQ((kamtl_attrib(m) >> 4) & 3, 2u);
}

TEST_F(Mtl, ShortRecordReadsAsZeros)
{
    Rec r;
    r.u32(8, 1);
    // The twelve bytes end just after the attribute word, so the texture index is read as 0 from
    // the missing part.
    kamtl_s *m = read_rec(r.b, 12);
    EXPECT_EQ(kamtl_attrib(m), 1ull << 36 | 1);
    EXPECT_EQ(m->tid, 0);
}

TEST_F(Mtl, WholeRecordsReadOverTheHostRecordKeepTheListSound)
{
    kamtl_s *first = make(100, 0);
    std::vector<uint8_t> junk(2 * sizeof(kamtl_s), 0xA5);
    kamtl_s *src = (kamtl_s *)junk.data();
    src->priority = 50;
    src->tid = 2;
    kamtl_force_mtlsize = (int)junk.size(); // larger than the record: bounded
    kamtl_s *m = read_rec(junk.data(), (int)junk.size());
    kamtl_force_mtlsize = 0;
    // The low four bits of 0xA5 are 5, a blending mode, so 50 becomes 51.
    EXPECT_EQ(m->priority, 51); // the record's alpha mode 5 raises it
    EXPECT_EQ(m->tid, 2);
    EXPECT_EQ(m->inuse, 1);
    EXPECT_EQ(m->heap, 1);
    EXPECT_EQ(m->rs.mtl, m);
    // The links in the record are junk bytes, so the read must replace them before anything
    // follows them.
    EXPECT_EQ(m->next, nullptr);
    EXPECT_EQ(m->callback, nullptr);
    EXPECT_EQ(smlist, m);
    EXPECT_EQ(m->snext, first);
    EXPECT_EQ(listed().size(), 4u);
    expect_sound_list();
}

// --- the render list ----------------------------------------------------------

class MtlList : public Mtl {
protected:
    void SetUp() override
    {
        Mtl::SetUp();
        om_arena_reset(1);
        om_arena_reset(0);
        sorted = rndrstream_s{};
        saved = rndrstream_mtl_sort;
        // The unit appends to whatever stream this global names, so the test can look at its own.
        rndrstream_mtl_sort = &sorted;
    }
    void TearDown() override
    {
        // The global must stop pointing at the member before the fixture goes away.
        rndrstream_mtl_sort = saved;
        om_arena_reset(1);
        om_arena_reset(0);
        Mtl::TearDown();
    }
    // Queues a record on the material's own stream and tags it with the material, which order()
    // later reads back.
    void draw(kamtl_s *m) { om_rndr_push(&m->rs, om_rndr_record(OM_CMD_DRAW, m, nullptr, 0)); }
    std::vector<kamtl_s *> order()
    {
        std::vector<kamtl_s *> out;
        for (om_drawrec_s *r = (om_drawrec_s *)sorted.t_base.voidptr; r; r = r->next)
            out.push_back(r->cmd.mtl);
        return out;
    }
    rndrstream_s sorted = {};
    rndrstream_s *saved = nullptr;
};

TEST_F(MtlList, RecordsReachTheSortedStreamGroupedInListOrder)
{
    kamtl_s *b = make(20, 0), *a = make(10, 0), *c = make(30, 0);
    draw(c);
    draw(a);
    draw(b);
    draw(a);
    draw(c);
    KaMtlBuildRenderList();
    EXPECT_EQ(order(), (std::vector<kamtl_s *>{a, a, b, c, c}));
    for (kamtl_s *m : {a, b, c}) {
        // Moving the records empties the material's stream but keeps its owner, so the second
        // build finds nothing to add.
        EXPECT_EQ(m->rs.t_base.voidptr, nullptr);
        EXPECT_EQ(m->rs.mtl, m);
    }
    KaMtlBuildRenderList(); // nothing drawn since: nothing moves
    EXPECT_EQ(order().size(), 5u);
}

} // namespace
