// The IFF scene reader on files the tests write: node scenes with materials,
// geometry, names and splines, unknown blocks skipped, the stubbed readers,
// includes (closed, cycles, long paths, nesting), texture numbers without
// textures, damaged counts and indices refused with the file's name, and
// instanced scenes with instances, animation records and named splines.
#include "ka3d/kascene.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/kanode.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "port/host/om_log.h"
#include "port/host/om_stubs.h"
#include "sdk/sceio.h"
#include "tests/ka3d/kascene/scene_file.h"
#include "tests/kacore/fatal_catch.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/support/om_test_stubs.h"

using namespace scene_file;

namespace {

// Debug texts collected by output() since the fixture's SetUp last cleared the list. A test that
// loads several scenes sees the lines of them together.
std::vector<std::string> g_lines;

// SDL log callback. It keeps debug messages of the one category and drops the rest, so a line
// logged at another priority is not found by logged().
void output(void *, int category, int priority, const char *message)
{
    if (category != OM_LOG_DECOMP || priority != SDL_LOG_PRIORITY_DEBUG)
        return;
    // The text after the first ") : " is kept, which takes off the source position. The 4 is the
    // length of that separator, and a message without it is kept whole.
    std::string l = message;
    size_t at = l.find(") : ");
    if (at != std::string::npos)
        l = l.substr(at + 4);
    // Line ends come off so that logged() can compare whole strings.
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
        l.pop_back();
    g_lines.push_back(l);
}

// Matches a whole line, not a part of it, so an expected text must include its numbers and final
// punctuation.
bool logged(const std::string &line)
{
    for (const std::string &l : g_lines)
        if (l == line)
            return true;
    return false;
}

// A debug line is cut at its buffer: a long one is known by its start.
bool logged_start(const std::string &head)
{
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    for (const std::string &l : g_lines)
        if (l.rfind(head, 0) == 0)
            return true;
    return false;
}

// The unit's fatal text after "KaError - kascene.c(<line>) : ".
template <class F> std::string fatal_of(F fn)
{
    // An empty result means fn ended without a fatal. A fatal in another form comes back in angle
    // brackets, so it fails the comparison but still shows its text in the report.
    std::string t = fatal_catch::of(fn);
    size_t k = t.find(") : ");
    if (t.find("KaError - ") != 0 || k == std::string::npos)
        return t.empty() ? t : "<" + t + ">";
    return t.substr(k + 4);
}

// Counts the used slots of the shim's descriptor table. Tests compare it with base_files to see
// that a load closed what it opened, includes too.
int open_files()
{
    int n = 0;
    for (int i = 0; i < OM_SHIM_FDS; i++)
        n += om_shim_fds[i] != nullptr;
    return n;
}

// Gives each test its own file directory, a log capture and freshly initialised material and
// object systems. Loaded scenes belong to the test, which destroys them itself.
class Scene : public ::testing::Test {
protected:
    void SetUp() override
    {
        kafile_host0::setup("test_kascene");
        KaErrorLogInit();
        allow_printf = 1;
        SDL_SetLogOutputFunction(output, nullptr);
        // SDL drops messages below a category's priority before the callback runs, so without this
        // output() would get no debug lines.
        SDL_SetLogPriority(OM_LOG_DECOMP, SDL_LOG_PRIORITY_DEBUG);
        g_lines.clear();
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        curr_dat = nullptr;
        KaFileInitEx(0, 0);
        // The damaged-file loops set this back to 1 before each row too, since a fatal leaves a
        // read half way through its blocks.
        blkcnt = 1;
        om_stub_set_continue(true);
        KaMtlInit();
        KaGobjInit();
        // Taken last, so that files held open by the initialisation above count as part of the
        // baseline.
        base_files = open_files();
    }
    void TearDown() override
    {
        KaGobjClose();
        // Handles start at 1 while the shim table starts at 0, hence h - 1. Files left open by a
        // load that ended in a fatal are closed here.
        for (int h = 1; h <= KAFILE_REAL_FILES; h++)
            if (om_shim_fds[h - 1])
                KaFileClose(h);
    }
    // Writes the bytes under the name and loads them by that name. The caller owns the returned
    // scene. On a damaged file the call ends in the fatal and returns nothing, so it has to run
    // inside fatal_of().
    kascene_s *load(const std::string &name, const std::string &bytes)
    {
        kafile_host0::file(name, bytes);
        return KaSceneLoad(name.c_str());
    }
    int base_files = 0;
};

// A triangle with corners (0,0,0), (4,0,0) and (0,2,0), so its bounding box ends at x 4 and y 2.
// mtl is an index into the file's materials and must exist there, or the load is refused.
Geom triangle(int32_t mtl = 0)
{
    Geom g;
    g.mtl = mtl;
    g.pos = {0, 0, 0, 4, 0, 0, 0, 2, 0};
    g.prims = {{KAPRIM_IDXLIST, {0, 1, 2}}};
    return g;
}

TEST_F(Scene, AMissingFileIsNullAndAnotherTopBlockAnEmptyScene)
{
    EXPECT_EQ(KaSceneLoad("absent.ka"), nullptr);
    EXPECT_TRUE(logged("Failed to open scene file absent.ka!"));
    // The top block's id decides whether its contents are read: under this one the material inside
    // is passed over and the scene stays empty, without a fatal.
    kascene_s *s = load("other.ka", top("HGOF", materials({-1})));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nmtls, 0);
    EXPECT_EQ(s->gscene, nullptr);
    EXPECT_TRUE(logged("Reading scene file other.ka..."));
    KaSceneDestroy(s);
    EXPECT_EQ(open_files(), base_files);
}

TEST_F(Scene, ANodeSceneReadsItsBlocksAndSkipsUnknownOnes)
{
    // The hit counters run on across tests, so only the difference from these values says what
    // this load did.
    uint32_t node_reads = om_test_stub_hits("KaNodeRead"), tex_reads = om_test_stub_hits("ReadKaIFFTextureSet");
    std::string spline_recs = ints({2});
    // Each 60-byte record starts with its point count. The records want 2 and 1 points, which
    // matches the 3 stored after them, so the second spline starts at point 2 and its z is the
    // ninth float.
    for (int32_t n : {2, 1}) {
        std::string r(60, '\0');
        memcpy(&r[0], &n, 4);
        r[8] = 0x5A; // carried
        spline_recs += r;
    }
    std::string splines = block("SST0", spline_recs + ints({3}) + floats({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The materials come before the geometry because each geometry's material number is checked
    // against them as it is read. The unknown block sits in the middle: the sets after it are only
    // found if it is skipped by its exact size.
    std::string blocks = block("TST0", ints({0})) + materials({-1, 0}) + block("ZZZ9", ints({1, 2, 3})) +
                         gobj_set({gobj_list({{triangle(1)}, {triangle(0), triangle(1)}})}) +
                         names({"arm", "head", "leg"}) + splines + block("NNR0", ints({0}));
    // Taken before the load, so the check at the end covers whatever the scene allocated.
    int before = totalloc;
    kascene_s *s = load("scene.ka", top("KA20", blocks));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(logged("Unknown block type ZZZ9"));
    EXPECT_EQ(om_test_stub_hits("KaNodeRead"), node_reads + 1);
    EXPECT_EQ(om_test_stub_hits("ReadKaIFFTextureSet"), tex_reads + 1);
    EXPECT_EQ(s->root, nullptr);

    ASSERT_EQ(s->nmtls, 2);
    EXPECT_EQ(s->mtls[0]->tid, 0);
    EXPECT_EQ(s->mtls[0]->next, specmtl);

    ASSERT_EQ(s->ngobjs, 1);
    kagobj_s *o = s->gobjs[0];
    // The first object of a list carries the list's length and the later ones carry 0, so count
    // must be read from the head.
    EXPECT_EQ(o->count, 2);
    ASSERT_NE(o->next_gobj, nullptr);
    EXPECT_EQ(o->next_gobj->count, 0);
    EXPECT_EQ(o->geom->mtl, s->mtls[1]);
    EXPECT_EQ(o->next_gobj->geom->next->mtl, s->mtls[1]);
    EXPECT_EQ(o->geom->vtxcnt, 3);
    EXPECT_FLOAT_EQ(o->bbox_max.x, 4.0f);
    EXPECT_FLOAT_EQ(o->bbox_max.y, 2.0f);
    // The colour follows 12 bytes of position and 12 more bytes. In memory 01 02 03 04 becomes 03
    // 02 01 04, which reads as 0x04010203 in a little-endian word.
    uint32_t colour;
    memcpy(&colour, (const uint8_t *)o->geom->vtxptr + 24, 4);
    EXPECT_EQ(colour, 0x04010203u) << "the colour's first and third bytes trade places";
    ASSERT_NE(o->geom->prim, nullptr);
    EXPECT_EQ(o->geom->prim->type, KAPRIM_IDXLIST);
    EXPECT_EQ(o->geom->prim->vid[2], 2);

    ASSERT_EQ(s->nnames, 3);
    EXPECT_STREQ(s->names[1], "head");
    ASSERT_EQ(s->nsplines, 2);
    // The splines share one point array and cvs points into it, so a spline's points live only as
    // long as splinedata.
    EXPECT_EQ(s->splines[0].cvs, s->splinedata);
    EXPECT_EQ(s->splines[1].cvs, s->splinedata + 2);
    EXPECT_FLOAT_EQ(s->splines[1].cvs->z, 9.0f);
    EXPECT_EQ(s->splines[1].raw8[0], 0x5A);

    KaSceneDestroy(s);
    EXPECT_EQ(open_files(), base_files);
    // What is left is the second object of the list, on the system list.
    KaGobjClose();
    EXPECT_EQ(totalloc, before);
}

// The search relies on the names being stored in ascending order, as they are here. The index of
// the name found is also the index of the node returned.
TEST_F(Scene, NamesAreFoundByBinarySearch)
{
    kascene_s *empty = load("empty.ka", top("KA20", ""));
    EXPECT_EQ(KaSceneFindNodeByName(empty, "arm"), nullptr);
    KaSceneDestroy(empty);

    kascene_s *s = load("names.ka", top("KA20", names({"arm", "body", "head", "leg", "tail"})));
    ASSERT_EQ(s->nnames, 5);
    // Stand-alone nodes: only their addresses are compared, to show which slot of s->nodes was
    // chosen.
    kanode_s nodes[5];
    for (int i = 0; i < 5; i++)
        s->nodes[i] = &nodes[i];
    // The first, middle and last names cover both ends of the search range. "Head" misses because
    // case counts and it sorts before "arm"; "hand" misses between "body" and "head".
    EXPECT_EQ(KaSceneFindNodeByName(s, "arm"), &nodes[0]);
    EXPECT_EQ(KaSceneFindNodeByName(s, "head"), &nodes[2]);
    EXPECT_EQ(KaSceneFindNodeByName(s, "tail"), &nodes[4]);
    EXPECT_EQ(KaSceneFindNodeByName(s, "Head"), nullptr);
    EXPECT_EQ(KaSceneFindNodeByName(s, "hand"), nullptr);
    KaSceneDestroy(s);
}

// The file holds no textures. -1 asks for none and gives no message, while 0 and 7 are both
// outside an empty set; they are logged and the material falls back to tid 0.
TEST_F(Scene, TextureNumbersOnlyIndexTexturesThatExist)
{
    kascene_s *s = load("tex.ka", top("KA20", materials({-1, 0, 7})));
    ASSERT_EQ(s->nmtls, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(s->mtls[i]->tid, 0) << i;
    EXPECT_TRUE(logged("Material 1: texture 0 of 0 does not exist"));
    EXPECT_TRUE(logged("Material 2: texture 7 of 0 does not exist"));
    KaSceneDestroy(s);
}

TEST_F(Scene, IncludesAreReadIntoTheSceneAndClosed)
{
    kafile_host0::file("part.ka", top("KA20", materials({-1, -1, -1})));
    // "PART.KA" finds part.ka, so the case of an include path does not matter. A missing include
    // is only logged, and reading goes on with the next block.
    kascene_s *s = load("main.ka", top("KA20", include("PART.KA") + include("nothere.ka") + names({"x"})));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nmtls, 3) << "the included file's materials";
    EXPECT_EQ(s->nnames, 1) << "the blocks after the include";
    EXPECT_TRUE(logged("Failed to include file nothere.ka!"));
    EXPECT_EQ(open_files(), base_files);
    KaSceneDestroy(s);
}

TEST_F(Scene, IncludeCyclesDeepNestingAndLongPathsAreSkipped)
{
    // a includes b, b includes a and itself: each file is read once.
    kafile_host0::file("b.ka", top("KA20", include("a.ka") + include("B.KA") + names({"from b"})));
    // Both repeats are caught while their files are still being read, "B.KA" under its lower-case
    // name. The single name comes from b.ka, which shows that the blocks after the skipped
    // includes are still read.
    kascene_s *s = load("a.ka", top("KA20", include("b.ka")));
    EXPECT_EQ(s->nnames, 1);
    EXPECT_TRUE(logged("Include of a.ka is already being read: skipped"));
    EXPECT_TRUE(logged("Include of b.ka is already being read: skipped"));
    EXPECT_EQ(open_files(), base_files);
    KaSceneDestroy(s);

    // A chain of distinct files deeper than the bound ends there.
    for (int i = 1; i <= KASCENE_INCLUDE_DEPTH + 2; i++)
        kafile_host0::file("n" + std::to_string(i) + ".ka",
                           top("KA20", include("n" + std::to_string(i + 1) + ".ka")));
    // n0.ka itself is not counted as a level. The files n1 up to the bound are read, the next one
    // is refused, and the last file written is never reached.
    s = load("n0.ka", top("KA20", include("n1.ka")));
    std::string deepest = "n" + std::to_string(KASCENE_INCLUDE_DEPTH + 1) + ".ka";
    EXPECT_TRUE(logged("Includes nested deeper than " + std::to_string(KASCENE_INCLUDE_DEPTH) + ": " + deepest +
                       " skipped"));
    EXPECT_EQ(open_files(), base_files);
    KaSceneDestroy(s);

    // A path that fills the buffer with its terminator is taken; one byte
    // more is refused before anything is read into the buffer.
    std::string fits(KASCENE_INCLUDE_PATH - 1, 'p'), longer(KASCENE_INCLUDE_PATH, 'p');
    // The buffer is 1024 bytes, so 1023 characters and the terminator fit. That path gets as far
    // as the open and fails there, while the longer one is refused for its length. The name after
    // them proves that the refused path's bytes were stepped over.
    s = load("long.ka", top("KA20", include(fits) + include(longer) + names({"after"})));
    EXPECT_TRUE(logged_start("Failed to include file " + fits.substr(0, 900)));
    EXPECT_TRUE(logged("Include path of 1024 bytes is longer than 1023: skipped"));
    EXPECT_EQ(s->nnames, 1);
    KaSceneDestroy(s);

    // An included file of another kind stops the read.
    kafile_host0::file("wrong.ka", top("GSC0", ""));
    // An included file must have the top block its includer expects. Unlike a missing include, a
    // mismatch is fatal.
    EXPECT_EQ(fatal_of([&] { load("w.ka", top("KA20", include("wrong.ka"))); }),
              "KaFileBeginBlkRead : Block header mismatch!");
}

// Each row damages one count, index or offset, and the load must stop with that row's exact text.
// The sound parts around it matter too: most geometry rows bring one material so that the material
// check passes first.
TEST_F(Scene, DamagedFilesStopWithTheirName)
{
    Geom bad_prim = triangle();
    bad_prim.prims = {{7, {0, 1, 2}}};
    // Three vertices allow indices 0 to 2, so 3 is the smallest index that must be refused.
    Geom bad_index = triangle();
    bad_index.prims = {{KAPRIM_IDXSTRIP, {0, 1, 3}}};
    // After the count, the zero byte selects skins. This one starts at vertex 1 and covers 3, so
    // it ends at 4, past the 3 vertices.
    Geom big_skin = triangle();
    big_skin.skin = ints({1}) + std::string(1, '\0') + ints({1, 3, 0});
    // 2 + 0x7FFFFFFF is 2147483649, which would turn negative in 32 signed bits and pass a plain
    // comparison. The sum has to be made in a wider type.
    Geom huge_skin = triangle();
    huge_skin.skin = ints({1}) + std::string(1, '\0') + ints({2, 0x7FFFFFFF, 0});
    // Each of the two targets takes 12 bytes for each of 3 vertices, 36 in all. The first uses up
    // the 36 stored, so the second, number 1, would need them to reach 72.
    Geom targets = triangle();
    targets.blend = ints({2, 0, 1}) + ints({36}) + std::string(36, '\0') + std::string("\1\1", 2);
    // A vertex takes 36 bytes, and 36 times 0x40000000 is 0 in 32 bits, so a size check in 32 bits
    // would let this count through. The bytes after the count are far too few for it.
    std::string huge_vtx = ints({1, 0}) + floats({0, 0, 0}) + ints({1, 0, 0x40000000}) + std::string(32, '\0');
    // The numbers in the wanted texts follow from the bytes. For the vertex row, 148 is the top
    // header (8), the material block (96), the set's header (8) and 36 bytes up to and including
    // the vertex count. The name row has a text of 2 bytes and an offset of 2, the first one
    // outside it.
    struct row {
        const char *what;
        std::string blocks, want;
    } table[] = {
        {"two geometry sets", gobj_set({}) + gobj_set({}), "ReadKaIFFGobjSet : Object already defined!"},
        {"a primitive of type 7", materials({-1}) + gobj_set({gobj_list({{bad_prim}})}), "Unknown primitive type"},
        {"an index past the vertices", materials({-1}) + gobj_set({gobj_list({{bad_index}})}),
         "\"bad.ka\": vertex 3 of 3"},
        {"a material that is not there", materials({-1}) + gobj_set({gobj_list({{triangle(1)}})}),
         "\"bad.ka\": material 1 of 1"},
        {"more vertices than the block holds", materials({-1}) + block("GST0", ints({1}) + huge_vtx),
         "\"bad.ka\": 1073741824 vertices at offset 148 do not fit their block"},
        {"a skin past the vertices", materials({-1}) + gobj_set({gobj_list({{big_skin}})}),
         "\"bad.ka\": a skin of vertices 1 to 4 covers more than the 3 vertices"},
        {"a skin whose end passes INT32_MAX", materials({-1}) + gobj_set({gobj_list({{huge_skin}})}),
         "\"bad.ka\": a skin of vertices 2 to 2147483649 covers more than the 3 vertices"},
        {"blend targets past their offsets", materials({-1}) + gobj_set({gobj_list({{targets}})}),
         "\"bad.ka\": blend target 1 needs 72 bytes of offsets past the 36 stored"},
        {"a name offset past the text", block("NST0", ints({1, 2}) + std::string("a\0", 2) + ints({2})),
         "\"bad.ka\": name offset 2 of 2"},
        {"splines wanting more points than stored",
         block("SST0", ints({1}) + ints({5}) + std::string(56, '\0') + ints({4}) + std::string(48, '\0')),
         "\"bad.ka\": spline 0 needs 5 points, 4 are left"},
    };
    for (const row &r : table) {
        // The rows share one fixture, so the state a fatal leaves behind is put right by hand: the
        // block count here, the open files after the check.
        blkcnt = 1;
        EXPECT_EQ(fatal_of([&] { load("bad.ka", top("KA20", r.blocks)); }), r.want) << r.what;
        for (int h = 1; h <= KAFILE_REAL_FILES; h++)
            if (om_shim_fds[h - 1])
                KaFileClose(h);
    }
}

// The byte after the skin count chooses the form: 1 for one 16-byte record per vertex, 0 for skins
// with matrix numbers and weights. A geometry gets one of the two pointers and the other stays
// null.
TEST_F(Scene, SkinInfoRecordsTakeThePlaceOfSkins)
{
    Geom g = triangle();
    // The count of 2 does not size this form: 3 records are stored because the geometry has 3
    // vertices.
    g.skin = ints({2}) + std::string(1, '\1') + std::string(3 * 16, '\x33');
    Geom s2 = triangle();
    // Vertices 1 and 2 with two matrices, 4 and 5, need 2 x 2 = 4 weights. The range ends at 3,
    // exactly the vertex count, so it is still accepted.
    s2.skin = ints({1}) + std::string(1, '\0') + ints({1, 2, 2, 4, 5}) + floats({0.5f, 0.5f, 0.5f, 0.5f});
    kascene_s *s = load("skin.ka", top("KA20", materials({-1}) + gobj_set({gobj_list({{g}, {s2}})})));
    kageom_s *a = s->gobjs[0]->geom, *b = s->gobjs[0]->next_gobj->geom;
    ASSERT_NE(a->vtxskininfo, nullptr);
    EXPECT_EQ(a->skin, nullptr);
    EXPECT_EQ(a->vtxskininfo[2].raw[3], 0x33333333);
    ASSERT_NE(b->skin, nullptr);
    EXPECT_EQ(b->skin->vtxoffset, 1);
    EXPECT_EQ(b->skin->mtxid[1], 5);
    EXPECT_FLOAT_EQ(b->skin->weights[3], 0.5f);
    KaSceneDestroy(s);
}

// An instanced scene: two instances, the second animated; names before the
// splines; the geometry and materials moved into the scene record.
TEST_F(Scene, AnInstancedSceneFillsTheGscRecord)
{
    // The geometry, materials and splines end up in s->gscene rather than in the node-scene
    // fields, so the checks below go through g.
    uint32_t texanims = om_test_stub_hits("ReadKaIFFTexAnimSet");
    std::string inst = ints({2});
    for (int i = 0; i < 2; i++) {
        inst += floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, (float)(10 * (i + 1)), 0, 0, 1});
        // The third word is 0 or 1 and marks the second instance as animated. The last word sits
        // at byte 76, after the 64-byte matrix and three words, and its low half 0xFFFF is read as
        // -1.
        inst += ints({0, 5, i, 0x0201FFFF});
    }
    // One 96-byte animation record for the one animated instance. Its matrix is stored as zeros,
    // so the 20 found there later can only have come from the instance.
    inst += ints({1}) + std::string(64, '\0') + floats({2.0f}) + std::string(28, '\0');
    std::string sdata;
    // A spline is a 16-bit point count, two bytes of padding, a name offset and then the points.
    // Offset 5 is where "cam1" starts, after "rail" and its terminator.
    for (int i = 0; i < 2; i++) {
        std::string one;
        int16_t n = (int16_t)(i + 1);
        one.append((const char *)&n, 2);
        one.append(2, '\0');
        one += ints({i == 0 ? 0 : 5});
        for (int k = 0; k < n; k++)
            one += floats({(float)k, (float)i, 3});
        sdata += one;
    }
    // The order matters: names come before the splines that point into them, and materials before
    // the geometry that uses them. The index block packs two 16-bit values into one word, 0 in the
    // low half and 1 in the high half.
    std::string blocks = block("NTBL", ints({10}) + std::string("rail\0cam1\0", 10)) + materials({-1, 3}) +
                         block("TAS0", ints({0})) + gobj_set({gobj_list({{triangle(1)}})}) +
                         block("SST0", ints({2, (int32_t)sdata.size()}) + sdata) +
                         block("ALIB", std::string("\2\0\0", 3)) + block("INID", ints({2}) + ints({0x00010000})) +
                         block("INST", inst) + block("TST0", ints({0}));
    kascene_s *s = load("inst.gsc", top("GSC0", blocks));
    ASSERT_NE(s->gscene, nullptr);
    kagscn_s *g = s->gscene;
    EXPECT_EQ(om_test_stub_hits("ReadKaIFFTexAnimSet"), texanims + 1);
    EXPECT_EQ(s->nmtls, 0) << "the materials belong to the instanced part";
    EXPECT_EQ(g->nummtls, 2);
    ASSERT_EQ(g->numgobjs, 1);
    EXPECT_EQ(g->gobjs[0]->geom->mtl, g->mtls[1]);
    EXPECT_EQ(g->numtids, 0);
    ASSERT_EQ(g->numinstances, 2);
    EXPECT_EQ(g->instances[0].anim, nullptr);
    ASSERT_NE(g->instances[1].anim, nullptr);
    EXPECT_FLOAT_EQ(g->instances[1].anim->mtx.m[12], 20.0f) << "the instance's matrix copied into its record";
    EXPECT_FLOAT_EQ(g->instances[1].anim->rate, 2.0f);
    EXPECT_EQ(g->instances[1].flags.bits, 5u);
    EXPECT_EQ(g->instances[1].word76, -1);
    EXPECT_EQ(g->numinstanceixs, 2);
    EXPECT_EQ(g->instanceixs[1], 1);
    ASSERT_NE(g->instanimdata, nullptr);
    EXPECT_EQ(g->instanimdata[0], nullptr);
    ASSERT_EQ(g->numsplines, 2);
    EXPECT_STREQ(g->splines[1].name, "cam1");
    EXPECT_EQ(g->splines[1].len, 2);
    EXPECT_EQ(g->splines[1].ptsize, 12);
    // pts is a byte pointer, so 12 steps over one point of three floats. The second point of the
    // second spline was written as (1, 1, 3).
    float p[3];
    memcpy(p, g->splines[1].pts + 12, 12);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 1.0f);
    KaSceneDestroy(s);
    EXPECT_EQ(open_files(), base_files);
}

TEST_F(Scene, InstancedScenesRefuseWhatTheirTablesCannotHold)
{
    // Both instances have the animated word set while one 96-byte record follows, so the second
    // would have no record to take.
    std::string two_animated = ints({2});
    for (int i = 0; i < 2; i++)
        two_animated += std::string(64, '\0') + ints({0, 0, 1, 0});
    two_animated += ints({1}) + std::string(96, '\0');
    // The smallest spline record: no points, so its 8 bytes are the count, the padding and a name
    // offset of 0. Even offset 0 is refused when no name table has been read, because the table's
    // size is then 0.
    std::string spline = ints({1, 8});
    int16_t n = 0;
    spline.append((const char *)&n, 2);
    spline.append(2, '\0');
    spline += ints({0});
    // In the index row, five 16-bit indices need 10 bytes and 4 are there. Its offset 20 is two
    // 8-byte headers and the count.
    struct row {
        const char *what;
        std::string blocks, want;
    } table[] = {
        {"more animated instances than records", block("INST", two_animated),
         "\"bad.gsc\": 2 instances are animated, 1 animation records are stored"},
        {"a spline named before the name table", block("SST0", spline), "\"bad.gsc\": spline name offset 0 of 0"},
        {"more instance indices than bytes", block("INID", ints({5, 0})),
         "\"bad.gsc\": 5 instance indices at offset 20 do not fit their block"},
        // The splines' names point into the first table: a second one
        // would leave them pointing into freed memory.
        {"a second name table after the splines",
         block("NTBL", ints({4}) + std::string("cam", 4)) + block("SST0", spline) +
             block("NTBL", ints({4}) + std::string("xyz", 4)),
         "\"bad.gsc\": a second name table"},
    };
    for (const row &r : table) {
        blkcnt = 1;
        EXPECT_EQ(fatal_of([&] { load("bad.gsc", top("GSC0", r.blocks)); }), r.want) << r.what;
        for (int h = 1; h <= KAFILE_REAL_FILES; h++)
            if (om_shim_fds[h - 1])
                KaFileClose(h);
    }
}

} // namespace

namespace {

// One 80-byte special object: a matrix whose first word is tag, its
// instance index and its name offset, then eight bytes the reader leaves.
std::string special(float tag, int32_t instance, int32_t name)
{
    // The matrix fills bytes 0 to 63, the instance index is at 64 and the name offset at 68. The
    // filler is not zero, so flags of 0 after the read show that it was not copied from the file.
    std::string s = floats({tag}) + std::string(60, '\0') + ints({instance, name}) + std::string(8, '\x5A');
    return s;
}

// Calls the reader directly on a scene record built by hand, so each file starts with the object
// count and has no block header.
TEST_F(Scene, SpecialObjectsNameTheirInstancesUpToTheTablesLastEntries)
{
    kainstance_s inst[3] = {};
    char names[] = "door\0lamp";
    kagscn_s g = {};
    g.instances = inst;
    g.numinstances = 3;
    g.nametable = names;
    const int table = (int)sizeof names; // 10 bytes, the last the terminator
    // Each limit is tried on both sides: instance 2 and name offset 9 are read, 3 and 10 are
    // refused. The last row's second record is 79 bytes, one short of its 80.
    struct row {
        const char *what;
        std::string body;
        std::string fatal; // "" when read
    } rows[] = {
        {"none", ints({0}), ""},
        {"the last instance and the table's last byte", ints({2}) + special(1, 0, 5) + special(2, 2, table - 1), ""},
        {"an instance one past the array", ints({1}) + special(1, 3, 0),
         "special object's instance 3 of 3"},
        {"a negative instance", ints({1}) + special(1, -1, 0), "special object's instance -1 of 3"},
        {"a name one past the table", ints({1}) + special(1, 0, table),
         "special object's name offset 10 of 10"},
        {"one record more than the file holds", ints({2}) + special(1, 0, 0) + std::string(79, '\0'),
         "2 special objects at offset 4 do not fit their block"},
    };
    for (const row &r : rows) {
        kafile_host0::file("spec.bin", r.body);
        int h = KaFileOpen("spec.bin", KAFILE_READ);
        ASSERT_GT(h, 0);
        blkcnt = 1;
        // Values a successful read has to replace. With no objects the pointer must stay null.
        g.specials = nullptr;
        g.numspecials = -1;
        // The message names the file of the scene being loaded: none here.
        std::string text = fatal_of([&] { ReadKaIFFSpecialObjects(h, &g, table); });
        // Drops the message up to its first ": ", which is the quoted file name. A text without
        // that separator, such as the empty one of a good read, is compared whole.
        EXPECT_EQ(text.substr(text.find(": ") == std::string::npos ? 0 : text.find(": ") + 2), r.fatal) << r.what;
        KaFileClose(h);
        // Refused rows and the one holding just a count stop here, so the checks below apply to
        // the row with two records.
        if (!r.fatal.empty() || r.body.size() == 4) {
            if (r.fatal.empty())
                EXPECT_EQ(g.specials, nullptr) << r.what;
            continue;
        }
        ASSERT_EQ(g.numspecials, 2) << r.what;
        EXPECT_EQ(g.specials[0].mtx.m[0], 1.0f);
        EXPECT_EQ(g.specials[0].instance, &inst[0]);
        EXPECT_STREQ(g.specials[0].name, "lamp");
        EXPECT_EQ(g.specials[1].mtx.m[0], 2.0f);
        EXPECT_EQ(g.specials[1].instance, &inst[2]);
        // The name is empty text here, so comparing pointers is what shows that it lies on the
        // table's last byte.
        EXPECT_EQ(g.specials[1].name, names + table - 1);
        EXPECT_EQ(g.specials[1].flags, 0u);
        // The reader allocated the array, and no scene destroy runs for this hand-made record. The
        // instances and names it points to belong to the test's own arrays and are not freed.
        KaMemFreeFn(g.specials, "test", __LINE__);
    }
}

} // namespace
