// The GSC scene loader on hand-made files: the version and buffer refusals,
// materials with their textures and next passes, objects with decoded
// geometry, bounds and empty groups, instances, specials, names, instance
// animations and splines, and every count, index and offset that leaves its
// table or the file refused with the file's name; and the fixture disc's
// level scene as its tool writes it.
#include "ka3d/kagscn.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#include "ka3d/kagobj.h"
#include "ka3d/kaanim.h"
#include "ka3d/kamtl.h"
#include "ka3d/katexanm.h"
#include "port/assets/om_gscn.h"
#include "port/render/om_gpu.h"
#include "port/render/om_vif.h"
#include "port/host/om_stubs.h"
#include "tests/kacore/log_capture.h"
#include "tests/port/assets/console_image.h"
#include "tests/ka3d/kagscn/gsc_builder.h"
#include "tests/port/render/vif/vif_fixture.h"

using console_image::fatal_of;

namespace {

using namespace gsc_builder;


// Tests write a scene as bytes, hand it to the loader through the host file table and look at the
// records that come back. The loader works on globals (the block stack, the job queue, the
// material and animation lists), so SetUp gives the first two a known state, and a test that
// switches another global must put it back itself.
class GScn : public console_image::LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        // When a later load reuses a buffer, the old scene's side heap is released through this
        // hook, and the tests that load twice rely on it to take the old scene's materials and
        // animations off the engine's lists.
        om_heap_services.side_free = om_gscn_side_free;
        // The shadow masks' pick-up of the splines has no body yet.
        om_stub_set_continue(true);
        KaMtlInit();
        KaTexAnimProgSysInit();
        // One is the resting depth of the block stack. A refusal leaves the loader inside its
        // blocks, so a test that goes on after one sets this back to 1 before the next load.
        blkcnt = 1;
        om_njobs = 0;
    }
    void TearDown() override
    {
        // Nothing here runs the queue, so a mesh handed to an upload job is still held by that job
        // and is released here. Free jobs are passed over: they name the same mesh as an upload,
        // and releasing both would free it twice.
        for (uint32_t i = 0; i < om_njobs; i++)
            if (om_jobs[i].kind == OM_JOB_UPLOAD_MESH) {
                om_vif_free((om_mesh *)om_jobs[i].object);
                SDL_free(om_jobs[i].object);
            }
        om_njobs = 0;
    }
    // Where the loader puts the file's image: the buffer's start rounded up to 128 bytes. A start
    // ending in 0x01 moves up to 0x80, and one already on a multiple of 128 stays. Tests add file
    // offsets to this to get the addresses they expect.
    uint8_t *image() { return (uint8_t *)(((uintptr_t)start() + 127) & ~(uintptr_t)127); }
    // The cursor begins at start() on each call, so a second load overwrites the first one's
    // buffer and takes that scene down. Check a scene before loading the next one, since its
    // pointers do not outlive that.
    kagscn_s *load(const std::string &bytes, const char *name = "scene.gsc")
    {
        kafile_host0::file(name, bytes);
        void *cursor = start();
        return KaGScnRead(&cursor, end(), name);
    }
    // Returns the text of the fatal message, or an empty string if the load went through. The room
    // is counted from the aligned image and not from start(), so that the limit does not depend on
    // how the buffer happens to be aligned.
    std::string error(const std::string &bytes, size_t room = 1 << 15)
    {
        kafile_host0::file("bad.gsc", bytes);
        return fatal_of([&] {
            void *cursor = start();
            KaGScnRead(&cursor, image() + room, "bad.gsc");
        });
    }
    // The texture id is read by its byte offset within the record, which the scene unit reports
    // itself.
    int32_t tid(kamtl_s *m) { return *(int32_t *)((uint8_t *)m + om_gscn_mtl_tid()); }
};

TEST_F(GScn, MissingFileGivesNoSceneAndOnlyRoundsTheFreePointer)
{
    void *cursor = start();
    // The free pointer has moved to the 128-byte boundary even though nothing was read, so a
    // caller must not expect it back unchanged.
    EXPECT_EQ(KaGScnRead(&cursor, end(), "none.gsc"), nullptr);
    EXPECT_EQ(cursor, image());
}

TEST_F(GScn, AnEmptySceneIsReservedBehindItsImage)
{
    // The seven payload bytes are padded to eight, so the block takes 16 bytes and the file 32.
    // The scene record then starts at image + 32, ends at image + 140, and the cursor is rounded
    // up to image + 144.
    std::string f = gsc(block("ZZZZ", "skipped"));
    kafile_host0::file("empty.gsc", f);
    void *cursor = start();
    kagscn_s *s = KaGScnRead(&cursor, end(), "empty.gsc");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->numinstances, 0);
    EXPECT_EQ(s->instances, nullptr);
    // The image, then the scene record's 108 bytes, then 16-byte rounding.
    uintptr_t after = ((uintptr_t)image() + f.size() + 15) / 16 * 16 + 108;
    EXPECT_EQ((uintptr_t)cursor, (after + 15) / 16 * 16);
    const om_heap_rec_s *rec = om_heap_find(s);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->retail, ((uintptr_t)image() + f.size() + 15) / 16 * 16) << "filed under its reservation";
}

TEST_F(GScn, Refusals)
{
    struct row_s {
        const char *what;
        std::string file;
        const char *text;
    };
    std::vector<uint8_t> forty(40, 0);
    // Next values count from 1, so a next of 3 is reported as index 2, one past a table of two.
    // Counts are read as signed: 0xFFFFFFFF comes out as -1. The animation offset's place, 0x20,
    // is the 16-byte file header, the 8-byte block header and two words before it.
    const row_s rows[] = {
        {"version 5", gsc("", 5), "kagscn| GSC File out of date - need newer \"bad.gsc\" file"},
        {"version 7", gsc("", 7), "kagscn| Loader out of date - need newer 3D"},
        {"texture index = count", materials({{0, 0}}), "kagscn| \"bad.gsc\": index 0 of 0"},
        {"next past the block", materials({{-1, 3}, {-1, 0}}), "kagscn| \"bad.gsc\": index 2 of 2"},
        {"chain of 40 bytes", materials({{-1, 0}}) + geomobj(forty), "kagscn| invalid qwc"},
        {"geom of a missing material", geomobj(strip()), "kagscn| \"bad.gsc\": index 0 of 0"},
        {"unknown geom type", block("OBJ0", ints({1, 0, 1, 0, 0, 0, 2}) + std::string(48, '\0')), "kagscn| Unknown geom type"},
        {"instances past the end", block("INST", ints({1000, 0})),
         "kagscn| \"bad.gsc\": 1000 records past the file's end"},
        {"negative count", block("SPEC", ints({0xFFFFFFFF, 0})), "kagscn| \"bad.gsc\": -1 records past the file's end"},
        {"special of a missing instance", instances({{0, 0}}) + block("SPEC", ints({1, 0}) + matrix(0) + ints({1, 0, 0, 0})),
         "kagscn| \"bad.gsc\": index 1 of 1"},
        {"name without a name table", instances({{0, 0}}) + block("SPEC", ints({1, 0}) + matrix(0) + ints({0, 4, 0, 0})),
         "kagscn| \"bad.gsc\": 1 records past the file's end"},
        {"name table past the end", block("NTBL", ints({4096})), "kagscn| \"bad.gsc\": 4096 records past the file's end"},
        {"animation offset outside", block("ALIB", ints({1, 0, 0x100000})),
         "kagscn| \"bad.gsc\": animation offset at 0x20 leads outside the file"},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // The row before stopped inside its blocks, so the stack depth is put back before each
        // load.
        blkcnt = 1;
        // Rows that hold only blocks are wrapped in a file header here; the version rows bring
        // their own, which the prefix test recognises.
        EXPECT_EQ(error(r.file.rfind("KA20", 0) == 0 ? r.file : gsc(r.file)), r.text);
    }
    // The file is 96 bytes: 16 of header, 8 of block header, 8 of counts and 64 of padding. With
    // 64 bytes of room the image itself cannot be placed, and the load stops before any block is
    // read.
    EXPECT_EQ(error(gsc(block("INST", ints({0, 0}) + std::string(64, '\0'))), 64),
              "kagscn| KaGScnBufferAllocAligned failed, scene buffer overrun. ")
        << "an image that does not fit the buffer";
}

TEST_F(GScn, MaterialsTakeTheirTexturesAndNextPasses)
{
    // The four next values cover the cases: -1 and 0 name nothing, 3 names the record at index 2
    // because the values count from 1, and 70000 lies past the 16-bit range. The third material
    // therefore links to itself, which the loader accepts.
    kagscn_s *s = load(gsc(block("TST0", ints({0, 0})) + materials({{-1, -1}, {-1, 0}, {-1, 3}, {-1, 70000}})));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->nummtls, 4);
    EXPECT_EQ(s->numtids, 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(tid(s->mtls[i]), 0) << "texture -1 is none";
    EXPECT_EQ(s->mtls[0]->next, nullptr);
    EXPECT_EQ(s->mtls[1]->next, nullptr);
    EXPECT_EQ(s->mtls[2]->next, s->mtls[2]) << "3 names the third material";
    EXPECT_EQ(s->mtls[3]->next, nullptr) << "past 65535 names none";
    const om_heap_rec_s *rec = om_heap_find(s->mtls[1]);
    ASSERT_TRUE(rec);
    // The second record's place in the file: 16 bytes of file header, 16 for the empty texture
    // block, 8 of block header, 8 of counts and the first record's 464, which makes image + 512.
    EXPECT_EQ(rec->retail, (uintptr_t)image() + 16 + 16 + 8 + 8 + 464) << "filed under its file record";
}

} // namespace
// The texture-animation unit's list head; its record is the unit's own.
struct katexanimlist_s;
// Declared outside the unnamed namespace on purpose: inside it, both the type and the variable
// would be private to this file and would not link to the unit's own.
extern katexanimlist_s *ntal_first;
namespace {

// Walks the whole list and compares addresses only. The material asked about is never followed, so
// it may belong to a scene that has already been removed.
bool listed(const kamtl_s *m)
{
    for (const kamtl_s *at = smlist; at; at = at->snext)
        if (at == m)
            return true;
    return false;
}

// A return of 1 tells the loader that the handler has dealt with the material, so the usual update
// is left out. The material still joins the list.
int refuse_update(kamtl_s *, int) { return 1; }

// The removal lines logged since the last call.
int removals(void)
{
    int n = 0;
    // The count of two is part of the text searched for, so only the removal of a scene with
    // exactly two materials is seen. Scenes in a test that uses this need that many.
    for (const std::string &l : log_capture::take())
        n += l.find(" : Removed 2 scene materials") != std::string::npos;
    return n;
}

TEST_F(GScn, MaterialsJoinTheMaterialSystemWhenItIsSwitchedOn)
{
    // The first material's next value of 2 names the second one, counted from 1.
    kagscn_s *s = load(gsc(materials({{-1, 2}, {-1, 0}})));
    ASSERT_TRUE(s);
    EXPECT_TRUE(listed(s->mtls[0]));
    EXPECT_TRUE(listed(s->mtls[1]));
    EXPECT_NE(s->mtls[0]->vuattr.voidptr, nullptr) << "updated: its state block was built";
    EXPECT_EQ(s->mtls[0]->next, s->mtls[1]);
    EXPECT_EQ(in_protected_bit, 0);
    om_gscn_remove(s);

    // Setting a handler returns the one it replaces, which is put back below before the next scene
    // is loaded.
    KaMtlReadEventFn old = KaMtlReadEventSetHandler(refuse_update);
    s = load(gsc(materials({{-1, 0}})));
    ASSERT_TRUE(s);
    EXPECT_TRUE(listed(s->mtls[0]));
    EXPECT_EQ(s->mtls[0]->vuattr.voidptr, nullptr) << "the handler took the update";
    KaMtlReadEventSetHandler(old);
    om_gscn_remove(s);

    kagscn_mtlupdate_enabled = 0;
    s = load(gsc(materials({{-1, 0}})));
    // Switched on again before the assertion: ASSERT_TRUE leaves the test at once when it fails,
    // and the switch would otherwise stay off for the tests after it.
    kagscn_mtlupdate_enabled = 1;
    ASSERT_TRUE(s);
    EXPECT_FALSE(listed(s->mtls[0]));
    om_gscn_remove(s);
}

// A scene's materials and texture animations leave the engine's lists when
// it is removed, and also when a later load reuses its buffer and so frees
// its side heap: walking the lists then must meet nothing freed.
TEST_F(GScn, ScenesLeaveTheEngineListsBeforeTheirRecordsAreFreed)
{
    // The length is given because the text holds zero bytes, and without it the string would end
    // after the first name. "Flow" sits at offset 0 and "Scroll" at offset 5, and 5 + 7 makes the
    // 12 bytes.
    std::string names("Flow\0Scroll\0", 12);
    std::string tex = ints({1, 0}) + ints({16, 0, 0, 0}) + std::string(16, '\0');
    std::string tas = ints({1, 0}) + ints({0, 0, 0, 0x00010001u, 0, 0, 0, 5}) + ints({0}) + std::string(4, '\0');
    std::string file = gsc(block("NTBL", ints({12}) + names) + block("TST0", tex) + materials({{0, 0}, {-1, 0}}) +
                           block("TAS0", tas));
    log_capture::install();
    // The removals are counted from captured log lines, so printing is switched on for this test
    // and the two settings are restored at its end.
    int printf_was = allow_printf, to_file_was = errmsg_to_file;
    allow_printf = 1;
    errmsg_to_file = 0;
    kagscn_s *a = load(file, "a.gsc");
    ASSERT_TRUE(a);
    kamtl_s *a0 = a->mtls[0], *a1 = a->mtls[1];
    ASSERT_TRUE(listed(a0) && listed(a1));
    ASSERT_NE(ntal_first, nullptr);

    // Loading b frees one side heap and makes another, so an unchanged count is what shows that
    // a's was released; one left behind would raise it by one.
    uint32_t sides = om_heap_sides(nullptr);
    kagscn_s *b = load(file, "b.gsc"); // the same buffer: a's records go
    ASSERT_TRUE(b);
    EXPECT_EQ(om_heap_sides(nullptr), sides) << "a's side heap was freed";
    int n = 0;
    for (const kamtl_s *m = smlist; m; m = m->snext, n++)
        EXPECT_TRUE(m == b->mtls[0] || m == b->mtls[1] || m == kamtl_defaultmtl3d || m == kamtl_defaultmtl2d);
    // The list may also hold the two default materials, each only if it exists. Two more are b's,
    // so anything left over from a would make the count too high.
    EXPECT_EQ(n, 2 + (kamtl_defaultmtl3d ? 1 : 0) + (kamtl_defaultmtl2d ? 1 : 0));
    KaTexAnimProcess(); // walks the listed animations: only b's are left
    EXPECT_EQ(removals(), 1);

    om_gscn_remove(a); // gone with its buffer already: nothing to do
    // Taken out before the removal, because b's own record must not be read once it is gone.
    kamtl_s *b0 = b->mtls[0], *b1 = b->mtls[1];
    om_gscn_remove(b);
    EXPECT_FALSE(listed(b0) || listed(b1));
    EXPECT_EQ(ntal_first, nullptr);
    EXPECT_EQ(removals(), 1);
    allow_printf = printf_was;
    errmsg_to_file = to_file_was;
}

// A second texture, material or texture-animation block would replace the
// scene's table and strand what the first had registered: once the scene's
// buffer is reused the material list or the animation list would still lead
// into it. Such a file is refused, and a refused load leaves nothing listed.
TEST_F(GScn, ASecondRegisteringBlockIsRefused)
{
    std::string names("Flow\0Scroll\0", 12);
    std::string tex = block("TST0", ints({1, 0}) + ints({16, 0, 0, 0}) + std::string(16, '\0'));
    std::string tas = block("TAS0", ints({1, 0}) + ints({0, 0, 0, 0x00010001u, 0, 0, 0, 5}) + ints({0}) +
                                        std::string(4, '\0'));
    std::string head = block("NTBL", ints({12}) + names);
    struct row_s {
        const char *what;
        std::string blocks;
        const char *text;
    };
    // Each row repeats a block that registers something. The row of both forms shows that MS00 and
    // MS02 count as the same kind, so one of each is refused just like two of one.
    const row_s rows[] = {
        {"textures twice", head + tex + tex, "kagscn| \"bad.gsc\": a second texture block"},
        {"materials twice", head + tex + materials({{0, 0}}) + materials({{-1, 0}, {-1, 0}}),
         "kagscn| \"bad.gsc\": a second material block"},
        {"materials in both forms", materials({{-1, 0}}) + block("MS02", ints({1, 0}) + material(-1, 0)),
         "kagscn| \"bad.gsc\": a second material block"},
        {"texture animations twice", head + tex + materials({{0, 0}}) + tas + tas,
         "kagscn| \"bad.gsc\": a second texture animation block"},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        blkcnt = 1;
        EXPECT_EQ(error(gsc(r.blocks)), r.text);
        blkcnt = 1; // the refusal stopped inside its blocks
        kagscn_s *next = load(gsc(materials({{-1, 0}}))); // takes the refused scene down
        ASSERT_TRUE(next);
        int n = 0;
        // Counts the listed materials other than the two defaults. The next scene has one, so a
        // count of 2 or more would mean that the refused scene left some behind.
        for (const kamtl_s *m = smlist; m; m = m->snext)
            n += m != kamtl_defaultmtl3d && m != kamtl_defaultmtl2d;
        EXPECT_EQ(n, 1) << "only the next scene's material is listed";
        EXPECT_EQ(ntal_first, nullptr);
        om_gscn_remove(next);
    }
}

// A material record carries the exporting run's addresses in its links, its
// stream header, its state-block pointer and its callback, and that run's
// allocation bits. Nothing may follow or trust them: not the update, not the
// removal when the next load reuses the buffer, whether the material system
// took the material, was switched off, or the load stopped at a texture.
TEST_F(GScn, AMaterialsStoredAddressesAreNeverFollowed)
{
    std::string stale = material(-1, 0);
    stale[288] = 0x07; // in use, pool and heap
    // Each field gets its own false address, made from its offset: the one at 292, or 0x124, holds
    // 0x7FFF0124. If one is followed after all, the faulting address tells which field it came
    // from.
    for (uint32_t at : {292u, 296u, 300u, 304u, 312u, 316u, 336u, 348u, 352u, 356u, 448u, 460u}) {
        uint32_t v = 0x7FFF0000u + at;
        memcpy(&stale[at], &v, 4);
    }
    std::string stale_tex = stale;
    const int32_t five = 5;
    // Texture index 5 in a file without textures, so that the load stops at this very record while
    // its stale fields are still those of the file.
    memcpy(&stale_tex[420], &five, 4);
    struct row_s {
        const char *what;
        int update;
        std::string records;
        int count;
        const char *refusal;
    };
    // The rows cover the states in which a removal can find a stale record: updated and listed,
    // loaded with the material system off, already handled when the next record is refused, and
    // refused itself.
    const row_s rows[] = {
        {"updated", 1, stale, 1, nullptr},
        {"material system off", 0, stale, 1, nullptr},
        {"refused at the next texture", 1, stale + material(5, 0), 2, "kagscn| \"bad.gsc\": index 5 of 0"},
        {"refused at the next texture, system off", 0, stale + material(5, 0), 2,
         "kagscn| \"bad.gsc\": index 5 of 0"},
        {"refused at its own texture", 1, stale_tex, 1, "kagscn| \"bad.gsc\": index 5 of 0"},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // Put together by hand, because materials() would build fresh records without the stale
        // fields.
        std::string file = gsc(block("MS00", ints({(uint32_t)r.count, 0}) + r.records));
        kagscn_mtlupdate_enabled = r.update;
        if (r.refusal) {
            EXPECT_EQ(error(file), r.refusal);
        } else {
            kagscn_s *s = load(file);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->mtls[0]->callback, nullptr);
            EXPECT_EQ(s->mtls[0]->heap, 0u);
            EXPECT_EQ(listed(s->mtls[0]), r.update != 0);
        }
        // Back on before the next load, so that the old scene is taken down and the new material
        // listed under the usual setting, whatever the row had switched off.
        kagscn_mtlupdate_enabled = 1;
        kagscn_s *next = load(gsc(materials({{-1, 0}}))); // takes the first scene down
        ASSERT_TRUE(next);
        int n = 0;
        for (const kamtl_s *m = smlist; m; m = m->snext)
            n += m != kamtl_defaultmtl3d && m != kamtl_defaultmtl2d;
        EXPECT_EQ(n, 1) << "only the next scene's material is listed";
        om_gscn_remove(next);
    }
}

TEST_F(GScn, GeometryIsDecodedOnceAndItsBoundsComputed)
{
    std::vector<uint8_t> chain = strip();
    // The strip holds one triangle while its record states 7. Both numbers are checked below: the
    // object keeps the stated count, and the mesh has the count that was decoded.
    kagscn_s *s = load(gsc(materials({{-1, 0}}) + geomobj(chain)));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->numgobjs, 1);
    kagobj_s *o = s->gobjs[0];
    EXPECT_EQ(o->count, 1);
    EXPECT_EQ(o->type, KAGOBJ_GEOM);
    EXPECT_EQ(o->origin.x, 1.0f);
    EXPECT_EQ(o->origin.z, 3.0f);
    EXPECT_EQ(o->tricount, 7);
    EXPECT_EQ(o->bbox_centre.x, 1.0f);
    EXPECT_EQ(o->bbox_centre.y, 0.0f);
    // Squared distance from the model's zero point to the box's farthest corner, (3, 2, 2): 9 + 4
    // + 4 = 17. The stored origin (1, 2, 3) plays no part in it.
    EXPECT_EQ(o->rsq, 17.0f);
    EXPECT_EQ(o->radius, sqrtf(17.0f));
    // The same measured from the box's centre, (1, 0, 0): the half extents are 2, 2 and 2, so 4 +
    // 4 + 4 = 12.
    EXPECT_EQ(o->centre_rsq, 12.0f);
    EXPECT_EQ(o->centre_radius, sqrtf(12.0f));
    ASSERT_TRUE(o->geom);
    kageom_s *g = o->geom;
    EXPECT_EQ(g->next, nullptr);
    EXPECT_EQ(g->mtl, s->mtls[0]);
    EXPECT_EQ(g->tristream, nullptr);
    // After loading, the stream field leads to the decoded mesh and no longer to the DMA chain of
    // the file.
    om_mesh *mesh = (om_mesh *)g->dmastream;
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangle_count, 1u);
    ASSERT_EQ(om_njobs, 1u);
    EXPECT_EQ(om_jobs[0].kind, (uint32_t)OM_JOB_UPLOAD_MESH);
    EXPECT_EQ(om_jobs[0].object, mesh);
    // The side heap remembers what must happen when the scene goes: the mesh has a free job
    // waiting there, and the chain's bytes, no longer needed once decoded, are noted as a hole of
    // the same size.
    const om_heap_side_s *side = gscene_side;
    ASSERT_EQ(side->ngpu, 1u);
    EXPECT_EQ(side->gpu[0].kind, (uint32_t)OM_JOB_FREE_MESH);
    EXPECT_EQ(side->gpu[0].object, mesh);
    ASSERT_EQ(side->nholes, 1u);
    EXPECT_STREQ(side->holes[0].name, "geometry DMA chain");
    EXPECT_EQ(side->holes[0].size, chain.size());
}

TEST_F(GScn, AnEmptyGroupStillHasOneRecord)
{
    // Two groups with blend data. Each group is four words, the first being its record count of 0,
    // then four words of blend header that start with the size. The first blend has size 0 and the
    // second size 4, followed by its four bytes "blnd".
    kagscn_s *s = load(gsc(block("OBJ0", ints({2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}) + "blnd")));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->numgobjs, 2);
    EXPECT_EQ(s->gobjs[0]->count, 0);
    EXPECT_EQ(s->gobjs[0]->geom, nullptr);
    EXPECT_EQ(s->gobjs[0]->blend, nullptr) << "a blend of size 0";
    EXPECT_EQ(s->gobjs[1]->tricount, 4) << "the blend size";
    ASSERT_TRUE(s->gobjs[1]->blend);
    EXPECT_EQ(memcmp(s->gobjs[1]->blend, "blnd", 4), 0);
}

// An object set is read as the memory file reads it: fields past the
// image's end read as zero (a field cut in two keeps the bytes there), and
// a set that runs past the size its block states leaves the file where the
// set ends, so that the block's end reports the overrun.
TEST_F(GScn, AnObjectSetCutShortReadsAsTheFileDoes)
{
    const float origin[3] = {1, 2, 3}, lo[3] = {-1.1f, 2.2f, -3.3f}, hi[3] = {4.4f, 5.5f, 6.6f};
    const std::string head = materials({{-1, 0}});
    const std::string obj = objset({objgroup(strip(), 0, origin, 7, lo, hi)});
    const std::string whole = gsc(head + obj);
    // The box is the last thing in the file: six floats and two spare words, 32 bytes in all.
    const size_t box_at = whole.size() - 32;
    // The file's first block ends at cut; the object set's block keeps its size.
    auto cut_at = [&](size_t cut) {
        std::string f = whole.substr(0, cut);
        uint32_t size = (uint32_t)cut;
        // The file's own size word is brought down to the cut length, so that only the object
        // set's block claims more than there is.
        memcpy(&f[4], &size, 4);
        return f;
    };
    // The object set's block states 4 bytes less than it holds.
    std::string over = whole;
    // Both sizes are lowered by 4 while the bytes stay in place, so the set can be read in full
    // but ends 4 bytes past its block. The block's size word follows the file header, the
    // materials and the 4-byte id.
    uint32_t stated = (uint32_t)obj.size() - 4, outer = (uint32_t)whole.size() - 4;
    memcpy(&over[16 + head.size() + 4], &stated, 4);
    memcpy(&over[4], &outer, 4);
    // Cutting 6 bytes into the box leaves x whole and the two low bytes of y. In little-endian
    // order these are the low half of the value: 2.2f is 0x400CCCCD, so the field reads as
    // 0x0000CCCD.
    const uint32_t y_part = vif::bits(2.2f) & 0xFFFF;
    struct row_s {
        const char *what;
        std::string file;
        uint32_t min[3], max[3];
        bool overrun;
    } rows[] = {
        {"cut before the box", cut_at(box_at), {0, 0, 0}, {0, 0, 0}, false},
        {"cut in the box's second field", cut_at(box_at + 6), {vif::bits(-1.1f), y_part, 0}, {0, 0, 0}, false},
        {"cut after the box's minimum", cut_at(box_at + 16), {vif::bits(-1.1f), vif::bits(2.2f), vif::bits(-3.3f)},
         {vif::bits(4.4f), 0, 0}, false},
        {"past the block's stated size", over, {vif::bits(-1.1f), vif::bits(2.2f), vif::bits(-3.3f)},
         {vif::bits(4.4f), vif::bits(5.5f), vif::bits(6.6f)}, true},
    };
    int printf_was = allow_printf, to_file_was = errmsg_to_file;
    allow_printf = 1;
    errmsg_to_file = 0;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        log_capture::install();
        blkcnt = 1;
        kagscn_s *s = load(r.file);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->numgobjs, 1);
        const kagobj_s *o = s->gobjs[0];
        ASSERT_EQ(o->count, 1);
        // The records before the box are whole in each row, so the stated count and the mesh must
        // come out unchanged by the cut.
        EXPECT_EQ(o->tricount, 7);
        ASSERT_TRUE(o->geom);
        EXPECT_EQ(((const om_mesh *)o->geom->dmastream)->triangle_count, 1u);
        const float got_min[3] = {o->bbox_min.x, o->bbox_min.y, o->bbox_min.z};
        const float got_max[3] = {o->bbox_max.x, o->bbox_max.y, o->bbox_max.z};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(vif::bits(got_min[k]), r.min[k]) << "min " << k;
            EXPECT_EQ(vif::bits(got_max[k]), r.max[k]) << "max " << k;
        }
        // Only a set that ends past its block's stated size is logged. Where the file is cut
        // short, the block still states the full size, so its end is not overrun.
        int overruns = 0;
        for (const std::string &l : log_capture::take())
            overruns += l.find("KaFileendBlockRead : read past end of block") != std::string::npos;
        EXPECT_EQ(overruns, r.overrun ? 1 : 0);
    }
    allow_printf = printf_was;
    errmsg_to_file = to_file_was;
}

TEST_F(GScn, InstancesSpecialsNamesAndAnimations)
{
    std::string names("Door\0LIFT\0", 10);
    // The special carries values that the load must not keep: a matrix moved by 99, where the
    // instance it names stands at 20, and flags of 1, which are expected to be cleared. Its name
    // offset of 5 leads to "LIFT".
    std::string spec = ints({1, 0}) + matrix(99) + ints({1, 5, 1, 0xABCD});
    // One animation record of 96 bytes filled with 0x11, so that a value left as stored is easy to
    // tell from one the loader wrote.
    std::string iabl = ints({0, 0}) + std::string(96, '\x11');
    kagscn_s *s = load(gsc(block("NTBL", ints({(uint32_t)names.size()}) + names) +
                           instances({{10, 0}, {20, 1}, {30, 0}}) + block("SPEC", spec) + block("IABL", iabl)));
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->nametable, "door");
    EXPECT_STREQ(s->nametable + 5, "lift") << "names are lower-cased in place";
    ASSERT_EQ(s->numinstances, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s->instances[i].flags.bits, 0x10u | KAINST_VISIBLE);
        EXPECT_EQ(s->instances[i].mtx.m[12], 10.0f * (i + 1));
        // These three checks split the last word of the record, 0x0201FFFF: its low half at byte
        // 76 is -1, byte 78 is 1 and byte 79 is 2.
        EXPECT_EQ(s->instances[i].word76, -1);
        EXPECT_EQ(s->instances[i].byte78, 1);
        EXPECT_EQ(s->instances[i].byte79, 2);
    }
    EXPECT_EQ(s->instances[0].anim, nullptr);
    EXPECT_EQ(s->instances[2].anim, nullptr);
    kainstanim_s *a = s->instances[1].anim;
    // Records are dealt out in order to the instances that carry a marker, not by instance index:
    // the second instance is the first with a marker and so gets record 0.
    ASSERT_EQ(a, s->instanimblock) << "the first animated instance takes the first record";
    // The matrix is the instance's, not the fill bytes of the stored record.
    EXPECT_EQ(a->mtx.m[12], 20.0f);
    EXPECT_EQ(a->animnum, 0x11);

    ASSERT_EQ(s->numspecials, 1);
    kaspecial_s *sp = &s->specials[0];
    EXPECT_EQ(sp->instance, &s->instances[1]);
    EXPECT_EQ(sp->mtx.m[12], 20.0f) << "the special follows its instance";
    EXPECT_STREQ(sp->name, "lift");
    EXPECT_EQ(sp->flags, 0u);
    EXPECT_EQ(sp->word76, 0xABCD);
}

TEST_F(GScn, AnimationMarkersWithoutAnAnimationBlockLeadNowhere)
{
    kagscn_s *s = load(gsc(instances({{1, 1}})));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->instances[0].anim, nullptr);

    // The opposite case: an animation block that holds no record is harmless as long as no
    // instance has a marker.
    kagscn_s *t = load(gsc(instances({{1, 0}}) + block("IABL", ints({0, 0}))));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->instances[0].anim, nullptr) << "no marker, no record";
}

TEST_F(GScn, SplinesCopyTheirPointsIntoTheBuffer)
{
    std::string names("Path\0", 5);
    std::string data;
    // The spline's head is its point count, 2, and its name's offset, 0. Six floats follow, so the
    // data is 32 bytes and each point takes 12.
    data += ints({2, 0});
    for (float f : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f})
        putf(data, f);
    kagscn_s *s = load(gsc(block("NTBL", ints({5}) + names) + block("SST0", ints({1, (uint32_t)data.size()}) + data)));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->numsplines, 1);
    kagspline_s *sp = &s->splines[0];
    EXPECT_EQ(sp->len, 2);
    EXPECT_EQ(sp->ptsize, 12);
    EXPECT_STREQ(sp->name, "path");
    float p[6];
    memcpy(p, sp->pts, sizeof p);
    EXPECT_EQ(p[3], 4.0f);
    EXPECT_EQ(p[5], 6.0f);
    EXPECT_TRUE((uint8_t *)sp->pts > image() + 16) << "a copy behind the image";

    blkcnt = 1;
    // The block states 8 bytes of data and the spline's head uses them all, so neither of its 2
    // points has any bytes left.
    std::string cut = ints({1, 8}) + ints({2, 0});
    EXPECT_EQ(error(gsc(block("NTBL", ints({5}) + names) + block("SST0", cut))),
              "kagscn| \"bad.gsc\": 2 records past the file's end")
        << "points past the spline data";
}

TEST_F(GScn, ABlockOfZeroIdIsSkippedLikeAnyUnknownBlock)
{
    // block() copies exactly four id bytes, so an id of zeros arrives whole and is not taken for
    // an empty string.
    kagscn_s *s = load(gsc(block("\0\0\0\0", "zero") + instances({{5, 0}})));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->numinstances, 1) << "blocks after it are read";
    EXPECT_EQ(blkcnt, 1) << "the block stack is back at its start";
}

TEST_F(GScn, RemovalFreesTheSceneSideHeap)
{
    kagscn_s *s = load(gsc(materials({{-1, 0}}) + geomobj(strip())));
    ASSERT_TRUE(s);
    // Taken out before the removal, after which the scene's records must not be read.
    om_mesh *mesh = (om_mesh *)s->gobjs[0]->geom->dmastream;
    om_gscn_remove(s);
    EXPECT_EQ(om_heap_find(s), nullptr);
    // The upload queued by the load has not run, so the free job from the removal stands behind
    // it, in the order in which the two must happen.
    ASSERT_EQ(om_njobs, 2u);
    EXPECT_EQ(om_jobs[1].kind, (uint32_t)OM_JOB_FREE_MESH);
    EXPECT_EQ(om_jobs[1].object, mesh);
    om_njobs = 1; // the upload's object is released at tear-down
}

TEST_F(GScn, TextureAnimationsAreBuiltAndLinked)
{
    std::string names("Flow\0Scroll\0", 12);
    std::string tex = ints({1, 0}) + ints({16, 0, 0, 0}) + std::string(16, '\0');
    std::string recs;
    for (uint32_t i = 0; i < 2; i++)
        recs += ints({0xAAAA, 0xBBBB, i, 0x00010001u, 0, 0xCCCC, 0, 5});
    // The last four bytes are the texture table, two 16-bit indexes that are both 0, one for each
    // record.
    std::string tas = ints({2, 0}) + recs + ints({0}) + std::string(4, '\0');
    kagscn_s *s = load(gsc(block("NTBL", ints({12}) + names) + block("TST0", tex) + materials({{-1, 0}}) +
                           block("TAS0", tas)));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->numtids, 1);
    ASSERT_EQ(s->numtexanims, 2);
    katexanim_s *a = s->texanims;
    EXPECT_EQ(a[0].succ, &a[1]);
    EXPECT_EQ(a[0].prev, nullptr);
    EXPECT_EQ(a[1].prev, &a[0]);
    EXPECT_EQ(a[1].succ, nullptr);
    EXPECT_EQ(a[1].tids, a[0].tids + 1) << "the stored index into the block's table";
    // The table's stored index 0 has been replaced by the id of the scene's first texture.
    EXPECT_EQ(a[0].tids[0], (int16_t)s->tids[0]);
    EXPECT_EQ(a[0].mtl, s->mtls[0]);
    EXPECT_STREQ(a[0].ntaname, "flow");
    EXPECT_STREQ(a[0].scriptname, "scroll");
    EXPECT_EQ(a[0].flag, 0);
    ASSERT_TRUE(a[0].env);
    EXPECT_EQ(a[0].env->mtl, s->mtls[0]);
    EXPECT_EQ(a[0].env->tids, a[0].tids);

    blkcnt = 1;
    // Here the table begins with index 1, while the scene has one texture and so only index 0.
    std::string bad = ints({1, 0}) + ints({0, 0, 0, 1, 0, 0, 0, 5}) + ints({0}) + std::string("\x01\0\0\0", 4);
    EXPECT_EQ(error(gsc(block("NTBL", ints({12}) + names) + block("TST0", tex) + materials({{-1, 0}}) +
                        block("TAS0", bad))),
              "kagscn| \"bad.gsc\": index 1 of 1")
        << "a texture index past the scene's textures";
}

TEST_F(GScn, TheAnimationLibraryReadsTreesAtSelfRelativeOffsets)
{
    // Two entries, whose offsets count from the offset word itself. The first is 0 and means no
    // animation. The second sits 12 bytes into the payload and holds 4, so it leads to byte 16,
    // where the tree starts with its length.
    std::string lib = ints({2, 0, 0, 4});
    putf(lib, 48.0f);
    lib += ints({0x1234, 0, 0});
    kagscn_s *s = load(gsc(block("ALIB", lib)));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->instanimdata);
    EXPECT_EQ(s->instanimdata[0], nullptr);
    kaanimdata_s *d = s->instanimdata[1];
    ASSERT_TRUE(d);
    EXPECT_EQ(d->length, 48.0f);
    EXPECT_EQ((uintptr_t)d->node_names, 0x1234u) << "names keep their stored value";
    EXPECT_EQ(d->chunks, nullptr);
}

// The animation number is a byte of the file: one past the library's
// entries names no animation, and the update leaves that instance alone
// instead of reading past the library's table.
TEST_F(GScn, AnAnimationNumberPastTheLibraryNamesNoAnimation)
{
    // One whole record: a matrix of 64 bytes, the rate, three words, the play flag with two more,
    // and the animation number. The number is 1, and a library of one entry only has number 0.
    std::string iabl = ints({0, 0}) + matrix(0);
    putf(iabl, 1.0f); // rate
    iabl += ints({0, 0, 0}) + ints({KAINSTANIM_PLAY, 0, 0}) + ints({1});
    // The instances are the records behind the one-entry library, where a
    // read of its entry 1 would land.
    kagscn_s *s = load(gsc(block("ALIB", ints({1, 0, 0})) + instances({{5, 1}, {6, 0}, {7, 0}}) + block("IABL", iabl)));
    ASSERT_TRUE(s);
    kainstanim_s *a = s->instances[0].anim;
    ASSERT_TRUE(a);
    ASSERT_EQ(a->animnum, 1);
    // Enabled as well as playing, so that the missing animation is the only thing left to keep the
    // time from advancing.
    for (int i = 0; i < s->numinstances; i++)
        s->instances[i].flags.bits |= KAINST_ENABLED;
    KaGScnUpdate(s, 1.0f);
    EXPECT_EQ(a->time, 0.0f) << "not advanced: it has no animation";
    EXPECT_EQ(a->flags, KAINSTANIM_PLAY);
    om_gscn_remove(s);
}

// The unit's older IFF readers, on a file handle: a vertex block grows the
// running box and swaps each colour's first and third bytes; a count of two
// or less is logged, none reads nothing; counts are held to the file's end
// exactly. The skin reader drops what it reads and refuses per-vertex records.
TEST_F(GScn, OlderIffReadersOfVerticesAndSkins)
{
    // A vertex takes 36 bytes: a position of 12, then 12 zero bytes, the colour at offset 24 and 8
    // more zero bytes.
    auto vertex = [](float x, float y, float z) {
        std::string v;
        putf(v, x);
        putf(v, y);
        putf(v, z);
        v += std::string(12, '\0') + std::string("\x11\x22\x33\x44", 4) + std::string(8, '\0');
        return v;
    };
    // Gives back the fatal text, empty when there was none, and the file position at the end. The
    // handle is closed after a refusal too, so that one row does not leave a file open for the
    // next.
    auto run = [](const std::string &bytes, void (*reader)(int)) {
        kafile_host0::file("old.iff", bytes);
        int h = KaFileOpen("old.iff", KAFILE_READ);
        EXPECT_GT(h, 0);
        std::string text = fatal_of([&] { reader(h); });
        int pos = KaFilePos(h);
        KaFileClose(h);
        return std::make_pair(text, pos);
    };
    log_capture::install();
    int printf_was = allow_printf, to_file_was = errmsg_to_file;
    allow_printf = 1;
    errmsg_to_file = 0;
    // The reader only widens these globals, so they are set first. From zero the three vertices
    // give x from -1 to 4, y from -5 to 2 and z from -7 to 6.
    kagscn_gobj_min = {0, 0, 0};
    kagscn_gobj_max = {0, 0, 0};
    std::string three = ints({3}) + vertex(-1, 2, 3) + vertex(4, -5, 6) + vertex(0, 0, -7);
    EXPECT_EQ(run(three, ReadKaIFFGeomVtx__kagscn), std::make_pair(std::string(), 4 + 3 * 36));
    EXPECT_EQ(cvtvtxcnt, 3);
    ASSERT_NE(cvtvtx, nullptr);
    EXPECT_EQ(cvtvtx[2].pos.z, -7.0f);
    EXPECT_EQ(memcmp((uint8_t *)&cvtvtx[1] + 24, "\x33\x22\x11\x44", 4), 0);
    EXPECT_EQ(kagscn_gobj_min.x, -1.0f);
    EXPECT_EQ(kagscn_gobj_min.y, -5.0f);
    EXPECT_EQ(kagscn_gobj_min.z, -7.0f);
    EXPECT_EQ(kagscn_gobj_max.x, 4.0f);
    EXPECT_EQ(kagscn_gobj_max.y, 2.0f);
    EXPECT_EQ(kagscn_gobj_max.z, 6.0f);
    std::vector<std::string> lines = log_capture::take();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string &l) { return l.find("vtx cnt < 3") != std::string::npos; }));

    // The bounds are tried one byte short. Three vertices need 4 + 108 = 112 bytes and the file
    // has 111. The short skin has its joints and weights at 17, after the count, one flag byte and
    // three words: one joint and two weights make 12 bytes, and 11 are there.
    struct row {
        const char *what;
        std::string bytes;
        void (*reader)(int);
        std::string fatal;
        bool short_logged;
    } rows[] = {
        {"two vertices", ints({2}) + vertex(0, 0, 0) + vertex(1, 1, 1), ReadKaIFFGeomVtx__kagscn, "", true},
        {"none", ints({0}), ReadKaIFFGeomVtx__kagscn, "", true},
        {"a vertex past the file", ints({3}) + vertex(0, 0, 0) + vertex(1, 1, 1) + std::string(35, '\0'),
         ReadKaIFFGeomVtx__kagscn, "kagscn| 108 bytes of vertices at offset 4 pass the file's end", false},
        {"no skins", ints({0}), ReadKaIFFGeomSkin__kagscn, "", false},
        {"per-vertex skin records", ints({1}) + std::string(1, '\1'), ReadKaIFFGeomSkin__kagscn,
         "kagscn| Skin in a scene !", false},
        {"two skins that fill the file", ints({2}) + std::string(1, '\0') + ints({0, 2, 1, 7}) + std::string(8, '\0') +
                                             ints({0, 1, 2, 3, 4}) + std::string(8, '\0'),
         ReadKaIFFGeomSkin__kagscn, "", false},
        {"weights one byte short", ints({1}) + std::string(1, '\0') + ints({0, 2, 1, 7}) + std::string(7, '\0'),
         ReadKaIFFGeomSkin__kagscn, "kagscn| 12 bytes of skin joints and weights at offset 17 pass the file's end",
         false},
        {"a negative vertex count", ints({1}) + std::string(1, '\0') + ints({0, 0xFFFFFFFFu, 0}), ReadKaIFFGeomSkin__kagscn,
         "kagscn| a skin of -1 vertices and 0 joints", false},
    };
    for (const row &r : rows) {
        auto got = run(r.bytes, r.reader);
        EXPECT_EQ(got.first, r.fatal) << r.what;
        // The position is compared only when the reader finished; it must then have used the file
        // to its last byte.
        if (r.fatal.empty()) {
            EXPECT_EQ(got.second, (int)r.bytes.size()) << r.what;
        }
        lines = log_capture::take();
        bool short_logged = std::any_of(lines.begin(), lines.end(), [](const std::string &l) {
            return l.find("vtx cnt < 3") != std::string::npos;
        });
        EXPECT_EQ(short_logged, r.short_logged) << r.what;
    }
    EXPECT_EQ(cvtvtxcnt, 3); // the refused block's count
    allow_printf = printf_was;
    errmsg_to_file = to_file_was;
    // The vertex buffer hangs on a global and stays there after reading, so the test releases it
    // and clears the pointer, which would otherwise lead to freed memory.
    KaMemFreeFn(cvtvtx, "test", __LINE__);
    cvtvtx = nullptr;
}

} // namespace

// The fixture disc's level scene, as its tool writes it: the main route's
// rail of 12 segments and a camera area, found by name.
TEST_F(GScn, TheFixtureLevelCarriesItsCameraRailAndArea)
{
    FILE *f = fopen(OM_FIXTURE_DISC "/root/LEVELS/A/AVALANCH/AVALANCH.GSC", "rb");
    ASSERT_NE(f, nullptr) << "the fixture disc is written by the om_fixture_disc target";
    std::string bytes;
    char chunk[4096];
    // Reads until fread returns nothing, so that the file may have any length.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.append(chunk, n);
    fclose(f);
    kagscn_s *s = load(bytes, "avalanch.gsc");
    ASSERT_TRUE(s);
    // One name is in capitals here and in small letters below, and both must be found, so the
    // lookup does not depend on case. A rail of 12 segments has 13 points.
    for (const char *name : {"weecam_left_00", "WEECAM_MID_00", "weecam_right_00"}) {
        kagspline_s *sp = KaSplineFind(s, name);
        ASSERT_NE(sp, nullptr) << name;
        EXPECT_EQ(sp->len, 13) << name;
    }
    kagspline_s *mid = KaSplineFind(s, "weecam_mid_00");
    float last[3];
    // Points are addressed in bytes, so the last of the 13 starts at 12 times the point size. It
    // is copied out as floats, of which y and z are checked.
    memcpy(last, mid->pts + 12 * (size_t)mid->ptsize, sizeof last);
    EXPECT_EQ(last[1], 1.5f);
    EXPECT_EQ(last[2], 14.0f);
    kagspline_s *area = KaSplineFind(s, "moocam_00");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->len, 5);
    EXPECT_EQ(KaSplineFind(s, "weecam_mid_01"), nullptr);
    // Taken down again, so that the image's range holds nothing of it.
    om_gscn_remove(s);
    // These globals would still lead to the removed scene and its side heap, so they are cleared
    // for the tests that follow.
    gscene = nullptr;
    gscene_side = nullptr;
}
