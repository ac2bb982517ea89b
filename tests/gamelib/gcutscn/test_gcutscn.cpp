// Cutscene files: a hand-made image with every system (cameras, locators,
// rigid objects, characters, triggers, bounds) and new-format animations
// rebuilt as host records, name references resolved, the animations
// evaluated through the loaded pointers, and every address, count and name
// that leaves the file refused with its offset.
#include "gamelib/gcutscn.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

#include "ka3d/kaanim.h"
#include "port/data/om_heap.h"
#include "tests/port/assets/console_image.h"
#include "tests/support/om_seeds.h"

using console_image::fatal_of;
using console_image::Image;

namespace {

// The fixture image and the offsets of its records.
struct Cut {
    Image im;
    // Offsets rather than pointers are kept, because the image is a growing string and a later put
    // can move its bytes. They also stay valid for copies of the image, which is how the tests
    // patch one fixture in many ways.
    size_t hdr, names, cams, camsys, anim, slots, flags, setflags, cdh, cds, maskh, ixsh, keysh, masks, ixss, keyss;
    size_t state, times, values, locsys, locs, types, rigsys, rigids, charsys, chars, trigsys, trigs, trigname,
        bounds, tail;
};

// Lays out the records first and fills in their addresses as it goes, with the header last because
// it points at the system records. One animation and one state animation are shared by several
// systems, so damage to either reaches every system that refers to it.
Cut cut()
{
    Cut c;
    Image &im = c.im;
    c.hdr = im.put(40);
    im.put(1); // the byte before the names block
    // Name references are one-based: the stored number is added to the address of the byte before
    // this block. So 1 gives "box" at offset 0, 5 gives "hero" at offset 4 and 10 gives "fx" at
    // offset 9.
    c.names = im.put_str(std::string("box\0hero\0fx\0", 12));

    // One animation of one set of three channels over two chunks: a
    // constant, a Hermite curve and a step curve.
    c.anim = im.put(24);
    c.slots = im.put(12);
    c.flags = im.put(3);
    c.setflags = im.put(1);
    c.cdh = im.put(12);
    c.maskh = im.put(8);
    c.ixsh = im.put(4);
    // Room for the four Hermite keys that the chunks count. The loader also asks for a fifth, the
    // key after the last; here that is simply the 16 bytes that follow, which belong to the step
    // curve's records.
    c.keysh = im.put(4 * 16);
    c.cds = im.put(12);
    c.masks = im.put(8);
    c.ixss = im.put(4);
    c.keyss = im.put(4 * 8);
    // One set of three curves needs three slots of 4 bytes, the 12 bytes reserved above. Two
    // chunks of 32 frames cover the length of 40.
    im.wf(c.anim, 40.0f).w16(c.anim + 4, 1).w16(c.anim + 6, 3).w16(c.anim + 8, 2);
    im.ptr(c.anim + 12, c.slots).ptr(c.anim + 16, c.flags).ptr(c.anim + 20, c.setflags);
    float k = 1.5f;
    uint32_t kb;
    memcpy(&kb, &k, 4);
    // The constant's slot holds the bits of the float itself, while the two other slots hold
    // addresses of curve records. The key type of the curve decides which of the two a slot is, so
    // a wrong type would turn a value into an address.
    im.w32(c.slots, kb).ptr(c.slots + 4, c.cdh).ptr(c.slots + 8, c.cds);
    im.w8(c.flags, KAANIMKEYTYPE_CONSTANT).w8(c.flags + 1, KAANIMKEYTYPE_HERMITE).w8(c.flags + 2, KAANIMKEYTYPE_STEP);
    im.w8(c.setflags, KAANIMSET_ROTATE | KAANIMSET_TRANSLATE);
    // Keys on frames 10 and 32 of chunk 0 and frame 40 (8 of chunk 1); one
    // key before each chunk's first: 1 + 2 and 3 + 1 keys are read.
    for (size_t cd : {c.cdh, c.cds}) {
        size_t mask = cd == c.cdh ? c.maskh : c.masks, ixs = cd == c.cdh ? c.ixsh : c.ixss;
        im.ptr(cd, mask).ptr(cd + 4, ixs).ptr(cd + 8, cd == c.cdh ? c.keysh : c.keyss);
        // Bit n of a chunk's mask marks a key on the chunk's frame n + 1: bits 9 and 31 are frames
        // 10 and 32, and bit 7 of the second mask is frame 32 + 8 = 40.
        im.w32(mask, (1u << 9) | (1u << 31)).w32(mask + 4, 1u << 7);
        im.w16(ixs, 1).w16(ixs + 2, 3);
    }
    // The step values are 5, 6, 7 and 8, so the value that comes back tells which key was picked.
    for (int i = 0; i < 4; i++)
        im.wf(c.keyss + 8 * i, 5.0f + (float)i);
    // Hermite keys {time, 1 / dt, value, tangent}.
    const float hk[4][4] = {{0.5f, 1 / 9.5f, 1, 0}, {10, 1 / 22.0f, 2, 0.1f}, {32, 1 / 8.0f, 4, -0.2f}, {40, 1, 3, 0}};
    // The second number is the inverse of the distance to the next key: 10 - 0.5 = 9.5, 32 - 10 =
    // 22 and 40 - 32 = 8. The last key has no successor among the four and carries 1.
    for (int i = 0; i < 4; i++)
        for (int f = 0; f < 4; f++)
            im.wf(c.keysh + 16 * i + 4 * f, hk[i][f]);

    c.state = im.put(12);
    c.times = im.put(12);
    c.values = im.put(3);
    // Three entries: the count, then the addresses of three floats and of three bytes. The middle
    // byte is not written here.
    im.w32(c.state, 3).ptr(c.state + 4, c.times).ptr(c.state + 8, c.values);
    im.wf(c.times, 1.0f).wf(c.times + 4, 20.0f).wf(c.times + 8, 30.0f).w8(c.values, 1).w8(c.values + 2, 1);

    // The fixture reserves 28 bytes, but the loader wants room for 32, as the limit cases below
    // show. The bytes that follow in the image make up the difference.
    c.camsys = im.put(28);
    c.cams = im.put(160);
    im.w32(c.camsys, 2).ptr(c.camsys + 4, c.cams).ptr(c.camsys + 8, c.anim).ptr(c.camsys + 12, c.state);
    // Distinct marker words in the 12 bytes from offset 16, which must come through the load
    // unchanged; a shifted or swapped copy would show in the comparison.
    im.w32(c.camsys + 16, 0xA1A2A3A4u).w32(c.camsys + 24, 0xB1B2B3B4u);
    // A camera takes 80 bytes, so this is the first float of the second camera, which played()
    // reads back as the first matrix element.
    im.wf(c.cams + 80, 2.5f);

    c.locsys = im.put(12);
    c.locs = im.put(100);
    c.types = im.put(24);
    im.ptr(c.locsys, c.locs).ptr(c.locsys + 4, c.types).w8(c.locsys + 8, 1).w8(c.locsys + 9, 2);
    // The address at offset 80 becomes a host pointer, so the locator can't be used in place. The
    // bytes before it and the 16 after it are copied, and the marker in the last word shows that
    // the copy reaches the end.
    im.wf(c.locs, 1.0f).ptr(c.locs + 80, c.anim).w32(c.locs + 96, 0xC1C2C3C4u);
    // Of the two 12-byte types, the first refers to "fx" and the second stores a 0 as its name.
    // For a locator type that 0 still resolves to an address, unlike the 0 of a rigid object.
    im.w32(c.types, 10).w8(c.types + 4, 7).w8(c.types + 6, 1).w8(c.types + 7, 2).w8(c.types + 8, 3);
    im.w32(c.types + 12, 0);

    c.rigsys = im.put(8);
    c.rigids = im.put(2 * 92);
    im.ptr(c.rigsys, c.rigids).w16(c.rigsys + 4, 2);
    size_t r0 = c.rigids, r1 = c.rigids + 92;
    // The two rigid objects complement one another: this one has a name and a state animation but
    // no animation, the next has an animation but neither name nor state animation. Both the
    // present and the absent form of these fields are covered that way.
    im.wf(r0 + 60, 9.0f).w32(r0 + 64, 1).w32(r0 + 68, 0x11111111u).w32(r0 + 72, 0x22222222u);
    im.ptr(r0 + 80, c.state).w32(r0 + 84, 0x33333333u).w32(r0 + 88, 0xD1D2D3D4u);
    im.w32(r1 + 64, 0).ptr(r1 + 76, c.anim);

    c.charsys = im.put(8);
    c.chars = im.put(100);
    im.ptr(c.charsys, c.chars).w16(c.charsys + 4, 1);
    // The word at offset 72, between the two animation addresses, stays unset, so the joint
    // animation must load as null while its neighbours do not.
    im.w32(c.chars + 64, 5).ptr(c.chars + 68, c.anim).ptr(c.chars + 76, c.anim);
    im.w32(c.chars + 80, 0x44444444u).w32(c.chars + 84, 0x55555555u).w32(c.chars + 96, 0xE1E2E3E4u);

    c.trigsys = im.put(8);
    c.trigs = im.put(12);
    c.trigname = im.put_str(std::string("door\0", 5));
    im.w32(c.trigsys, 1).ptr(c.trigsys + 4, c.trigs);
    im.w32(c.trigs, 0x66666666u).ptr(c.trigs + 4, c.trigname).ptr(c.trigs + 8, c.state);

    c.bounds = im.put(24);
    // The first and the last float of the box, read back as min.x and max.z.
    im.wf(c.bounds, -1.0f).wf(c.bounds + 20, 4.0f);

    // The header is 40 bytes: version, base, length, the names block and then the six addresses.
    // Stored addresses count from the base, so an address minus the base is an offset in the file.
    im.w32(c.hdr, 1).w32(c.hdr + 4, im.base).wf(c.hdr + 8, 300.0f).ptr(c.hdr + 12, c.names);
    im.ptr(c.hdr + 16, c.camsys).ptr(c.hdr + 20, c.rigsys).ptr(c.hdr + 24, c.charsys);
    im.ptr(c.hdr + 28, c.locsys).ptr(c.hdr + 32, c.bounds).ptr(c.hdr + 36, c.trigsys);
    c.tail = im.put_str("zz"); // the file ends without a zero byte
    return c;
}

// Loads images through the real file path and offers two ways to look at the outcome: load() for
// files that must be accepted and error() for the text of the fatal error. Tests compare loaded
// pointers with at(), which turns a fixture offset into an address in the loaded image.
class CutFile : public console_image::LoaderTest {
protected:
    // Registers the bytes as a file under the name, then loads it into the buffer between start()
    // and end(). The cursor check makes sure that the load takes up exactly the size of the file,
    // so whatever is loaded next would begin right behind it.
    KAGCUTSCENE_s *load(const std::string &name, const std::string &bytes)
    {
        kafile_host0::file(name, bytes);
        void *cursor = start();
        KAGCUTSCENE_s *s = KaGCutSceneLoad(name.c_str(), &cursor, end());
        EXPECT_EQ(cursor, image() + bytes.size()) << "the cursor lies after the file";
        return s;
    }
    // Returns the text of the fatal error, or an empty string if the file loads, so that a caller
    // can also use it to assert that an image is accepted.
    std::string error(const std::string &name, const std::string &bytes)
    {
        kafile_host0::file(name, bytes);
        return fatal_of([&] {
            void *cursor = start();
            KaGCutSceneLoad(name.c_str(), &cursor, end());
        });
    }
    template <class T> const T *at(size_t off) { return (const T *)(image() + off); }
    // Checks one rebuilt animation against the fixture, for whichever system refers to it. The
    // ASSERT lines leave only this helper, so the calling test goes on after a failure here.
    void check_anim(const kaanimdata2_s *a, const Cut &c)
    {
        ASSERT_TRUE(a);
        EXPECT_EQ(a->length, 40.0f);
        EXPECT_EQ(a->nsets, 1);
        EXPECT_EQ(a->ncurves, 3);
        EXPECT_EQ(a->nchunks, 2);
        // The byte arrays are expected inside the loaded image and not in a copy, hence the
        // comparison of pointers instead of contents.
        EXPECT_EQ(a->curveflags, at<char>(c.flags));
        EXPECT_EQ(a->curvesetflags, at<char>(c.setflags));
        ASSERT_TRUE(a->curves);
        EXPECT_EQ(a->curves[0].value, 1.5f) << "a constant slot holds the stored bits";
        // A slot is 4 bytes in the file but 8 in the host record, since it can also hold a
        // pointer. The half that the constant does not fill has to be zero rather than leftover
        // memory.
        uint64_t whole;
        memcpy(&whole, &a->curves[0], 8);
        EXPECT_EQ(whole >> 32, 0u);
        const kaanimcurvedata2_s *h = a->curves[1].data;
        EXPECT_EQ((const void *)h->mask, at<void>(c.maskh));
        EXPECT_EQ((const void *)h->key_ixs, at<void>(c.ixsh));
        EXPECT_EQ((const void *)h->keys, at<void>(c.keysh));
        EXPECT_EQ((const void *)a->curves[2].data->keys, at<void>(c.keyss));
        // Evaluated through the loaded pointers: frame 20 lies after the key
        // on frame 10, the second key of the array.
        kaanimtime_s t;
        KaAnimData2CalcTime(a, 20.0f, &t);
        // Chunk 0 starts at index 1 and one key, on frame 10, lies before frame 20. That picks key
        // 1 of the array, whose value is 6.
        EXPECT_EQ(KaAnimCurve2CalcVal(&a->curves[2], &t, KAANIMKEYTYPE_STEP), 6.0f);
        EXPECT_EQ(KaAnimCurve2CalcVal(&a->curves[0], &t, KAANIMKEYTYPE_CONSTANT), 1.5f);
        // Frame 39 lies in chunk 1 before its key on frame 40: the chunk's
        // first-key index alone picks the third key.
        KaAnimData2CalcTime(a, 39.0f, &t);
        // Chunk 1 starts at index 3 and none of its own keys has been reached, so the key before
        // it applies: key 2, with the value 7. An index array read from the wrong place would show
        // here.
        EXPECT_EQ(KaAnimCurve2CalcVal(&a->curves[2], &t, KAANIMKEYTYPE_STEP), 7.0f);
    }
};

// Walks the whole scene once. Fields without addresses are compared as raw bytes with the image,
// addresses as pointers into it, and the animation through check_anim for each system that uses
// it.
TEST_F(CutFile, EverySystemIsRebuiltOverTheLoadedImage)
{
    Cut c = cut();
    KAGCUTSCENE_s *s = load("intro.cut", c.im.b);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->version, 1);
    EXPECT_EQ(s->base, c.im.base);
    EXPECT_EQ(s->length, 300.0f);
    EXPECT_EQ(s->names, at<char>(c.names));
    EXPECT_EQ((const void *)s->bounds, at<void>(c.bounds));
    const om_heap_rec_s *rec = om_heap_find(s);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->retail, 0u) << "plain side-heap records, not filed under a key";

    KAGCUTCAMSYS_s *cams = s->camdef;
    ASSERT_TRUE(cams);
    EXPECT_EQ(cams->numcams, 2u);
    EXPECT_EQ((const void *)cams->cutcams, at<void>(c.cams));
    EXPECT_EQ(memcmp(&cams->initialcam, c.im.b.data() + c.camsys + 16, 12), 0);
    check_anim(cams->camanim, c);
    KASTATEANIM_s *st = cams->camchanges;
    ASSERT_TRUE(st);
    EXPECT_EQ(st->count, 3);
    EXPECT_EQ(st->times, at<float>(c.times));
    EXPECT_EQ(st->values, at<uint8_t>(c.values));

    KAGCUTLOCATORSYS_s *ls = s->locatordef;
    ASSERT_TRUE(ls);
    EXPECT_EQ(ls->numlocators, 1);
    EXPECT_EQ(ls->numtypes, 2);
    EXPECT_EQ(memcmp(&ls->locators[0].mtx, c.im.b.data() + c.locs, 80), 0);
    // Begins at 84, right after the 4-byte address at 80. The host pointer is wider, so the
    // offsets of the file and of the host record differ from here on and the two parts need
    // separate comparisons.
    EXPECT_EQ(memcmp(&ls->locators[0].kind, c.im.b.data() + c.locs + 84, 16), 0);
    check_anim(ls->locators[0].anim, c);
    EXPECT_STREQ(ls->types[0].name, "fx");
    EXPECT_EQ(ls->types[0].flags, 7);
    // Two bytes are compared, so the byte after the index is covered as well: 1 and 2 in the
    // fixture.
    EXPECT_EQ(memcmp(&ls->types[0].index, c.im.b.data() + c.types + 6, 2), 0);
    EXPECT_EQ(ls->types[0].raw8, 3);
    EXPECT_EQ(ls->types[1].name, at<char>(c.names - 1)) << "a stored 0 is the byte before the names";

    KAGCUTRIGIDSYS_s *rs = s->rigiddef;
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->numrigids, 2);
    KAGCUTRIGID_s *r0 = &rs->rigids[0], *r1 = &rs->rigids[1];
    EXPECT_EQ(memcmp(&r0->mtx, c.im.b.data() + c.rigids, 64), 0);
    EXPECT_EQ(r0->name, at<char>(c.names)) << "a stored 1 is the names block's first byte";
    EXPECT_STREQ(r0->name, "box");
    EXPECT_EQ((uintptr_t)r0->special.scene, 0x11111111u) << "kept raw for the fix-up by name";
    EXPECT_EQ((uintptr_t)r0->special.special, 0x22222222u);
    EXPECT_EQ((uintptr_t)r0->locators, 0x33333333u);
    EXPECT_EQ(r0->anim, nullptr);
    ASSERT_TRUE(r0->visibiltyanim);
    EXPECT_EQ(r0->visibiltyanim->times, at<float>(c.times));
    EXPECT_EQ(r1->name, nullptr) << "a stored 0: no name";
    check_anim(r1->anim, c);
    EXPECT_EQ(r1->visibiltyanim, nullptr);

    KAGCUTCHARSYS_s *cs = s->chardef;
    ASSERT_TRUE(cs);
    ASSERT_EQ(cs->numchars, 1);
    KAGCUTCHAR_s *ch = &cs->chars[0];
    EXPECT_STREQ(ch->name, "hero");
    check_anim(ch->char_anim, c);
    EXPECT_EQ(ch->joint_anim, nullptr);
    check_anim(ch->face_anim, c);
    EXPECT_EQ((uintptr_t)ch->character, 0x44444444u);
    EXPECT_EQ((uintptr_t)ch->locators, 0x55555555u);
    EXPECT_EQ(memcmp(&ch->extravalue, c.im.b.data() + c.chars + 88, 12), 0);

    KAGCUTTRIGGERSYS_s *ts = s->triggerdef;
    ASSERT_TRUE(ts);
    EXPECT_EQ(ts->numtriggers, 1);
    EXPECT_EQ(memcmp(&ts->triggers[0].index, c.im.b.data() + c.trigs, 4), 0);
    EXPECT_EQ(ts->triggers[0].triggername, at<char>(c.trigname));
    EXPECT_STREQ(ts->triggers[0].triggername, "door");
    EXPECT_EQ(ts->triggers[0].enableflag1anim->values, at<uint8_t>(c.values));
}

TEST_F(CutFile, AbsentSystemsAndEmptyCountsStayEmpty)
{
    // A header alone, with the version and the base set and all addresses zero. A zero address
    // means an absent system and must load as null, not as an address below the image.
    Image im;
    size_t hdr = im.put(40);
    im.w32(hdr, 1).w32(hdr + 4, im.base);
    KAGCUTSCENE_s *s = load("bare.cut", im.b);
    EXPECT_EQ(s->names, nullptr);
    EXPECT_EQ(s->camdef, nullptr);
    EXPECT_EQ(s->rigiddef, nullptr);
    EXPECT_EQ(s->chardef, nullptr);
    EXPECT_EQ(s->locatordef, nullptr);
    EXPECT_EQ(s->bounds, nullptr);
    EXPECT_EQ(s->triggerdef, nullptr);

    // A negative trigger count: the array's address need only lie in the
    // file, and no trigger is read.
    Cut c = cut();
    // The array's address is the very end of the file, which is accepted because a count of -1
    // asks for no bytes. The count itself is passed on unchanged, so code that loops over the
    // triggers must compare it as a signed number.
    c.im.w32(c.trigsys, (uint32_t)-1).ptr(c.trigsys + 4, c.im.size());
    s = load("neg.cut", c.im.b);
    EXPECT_NE(s->triggerdef->triggers, nullptr);
    EXPECT_EQ(s->triggerdef->numtriggers, -1);

    // No cameras in the array and no animation slots.
    c = cut();
    // Zero counts go together with zero addresses here. With no sets there are no slots, although
    // the curve count is still 3 and the key types are still present, so a null slot array is
    // valid.
    c.im.w32(c.camsys, 0).w32(c.camsys + 4, 0).w16(c.anim + 4, 0).w32(c.anim + 12, 0);
    s = load("empty.cut", c.im.b);
    EXPECT_EQ(s->camdef->cutcams, nullptr);
    EXPECT_EQ(s->camdef->camanim->curves, nullptr);
    EXPECT_EQ(s->camdef->camanim->curveflags, at<char>(c.flags));
}

// Covers what can go wrong before any system is read: an unsupported version, a header cut short,
// a missing file and a buffer that is too small.
TEST_F(CutFile, BadVersionsAndMissingFilesAreFatal)
{
    Cut c = cut();
    Image v2 = c.im;
    // The header lies at offset 0 and the version is its first word.
    v2.w32(0, 2);
    EXPECT_EQ(error("old.cut", v2.b), "gcutscn| Out of date version of cutscene <old.cut>, you have version <2>");
    EXPECT_EQ(error("short.cut", c.im.b.substr(0, 39)), "gcutscn| cutscene <short.cut>: header at 0x0 outside the file");
    EXPECT_EQ(fatal_of([&] {
                  void *cursor = start();
                  KaGCutSceneLoad("gone.cut", &cursor, end());
              }),
              "gcutscn| Could not read from cutscene <fname>, either file is not there or the buffer may be full");
    // The file exists this time, but the buffer's end is given one byte too early. The loader
    // reports that with the same message as a missing file.
    kafile_host0::file("big.cut", c.im.b);
    EXPECT_EQ(fatal_of([&] {
                  void *cursor = start();
                  KaGCutSceneLoad("big.cut", &cursor, image() + c.im.size() - 1);
              }),
              "gcutscn| Could not read from cutscene <fname>, either file is not there or the buffer may be full")
        << "one byte short of room";
}

// Damages one or two fields of a sound image per case and expects the exact message, including the
// offset. The offset matters: it shows which check refused the file, not merely that one did.
TEST_F(CutFile, AddressesCountsAndNamesOutsideTheFileAreRefused)
{
    Cut c = cut();
    const uint32_t size = (uint32_t)c.im.size();
    const uint32_t names = (uint32_t)c.names;
    struct Patch {
        size_t at;
        uint32_t value;
        int width; // 4, 2 or 1
    };
    struct Case {
        const char *what;
        // Up to two patches. A case that needs only one leaves the other zeroed, and its width of
        // 0 makes the loop below skip it.
        Patch p[2];
        const char *kind;
        uint32_t offset;
    };
    auto A = [&](size_t off) { return c.im.addr(off); };
    // Some values are picked for their arithmetic. 0x40000000 state times of 4 bytes are 2^32
    // bytes, which a 32-bit product would turn into 0 and let pass. A name reference of minus the
    // names offset resolves to offset -1, reported as 0xffffffff. A name found through a reference
    // is refused as "name" even past the end, while a trigger's name, stored as an address, is
    // first checked as a "record" and only then for its closing zero.
    const Case cases[] = {
        {"a camera system 28 bytes before the end", {{c.hdr + 16, A(size - 28), 4}}, "record", size - 28},
        {"a camera system 31 bytes before the end", {{c.hdr + 16, A(size - 31), 4}}, "record", size - 31},
        {"more cameras than the file holds", {{c.camsys, 0x01000000u, 4}}, "record", (uint32_t)c.cams},
        {"names beyond the end", {{c.hdr + 12, A(size + 1), 4}}, "record", size + 1},
        {"a locator type without a names block", {{c.hdr + 12, 0, 4}}, "names", 0},
        {"a name without a zero before the end", {{c.rigids + 64, (uint32_t)c.tail - names + 1, 4}}, "name",
         (uint32_t)c.tail},
        {"a name past the end", {{c.rigids + 64, size - names + 1, 4}}, "name", size},
        {"a name before the file", {{c.chars + 64, (uint32_t)-(int32_t)names, 4}}, "name", 0xFFFFFFFFu},
        {"too many locators", {{c.locsys + 8, 200, 1}}, "record", (uint32_t)c.locs},
        {"too many rigid objects", {{c.rigsys + 4, 60000, 2}}, "record", (uint32_t)c.rigids},
        {"too many characters", {{c.charsys + 4, 60000, 2}}, "record", (uint32_t)c.chars},
        {"too many triggers", {{c.trigsys, 0x7FFFFFFF, 4}}, "record", (uint32_t)c.trigs},
        {"a trigger name past the end", {{c.trigs + 4, A(size), 4}}, "record", size},
        {"a trigger name without a zero", {{c.trigs + 4, A(c.tail), 4}}, "name", (uint32_t)c.tail},
        {"bounds cut by the end", {{c.hdr + 32, A(size - 23), 4}}, "record", size - 23},
        {"a state animation cut by the end", {{c.camsys + 12, A(size - 8), 4}}, "record", size - 8},
        {"state times beyond the end", {{c.state, 0x40000000u, 4}}, "record", (uint32_t)c.times},
        {"slots but no slot array", {{c.anim + 12, 0, 4}}, "anim curves", (uint32_t)c.anim},
        {"keyed slots but no key types", {{c.anim + 16, 0, 4}}, "anim curves", (uint32_t)c.anim},
        {"a keyed slot without its record", {{c.slots + 4, 0, 4}}, "anim curve", (uint32_t)c.slots + 4},
        {"a slot record cut by the end", {{c.slots + 8, A(size - 8), 4}}, "record", size - 8},
        {"more slots than the file holds", {{c.anim + 4, 0x7FFF, 2}}, "record", (uint32_t)c.slots},
        {"masks of more chunks than the file holds", {{c.anim + 8, 0x7FFF, 2}}, "record", (uint32_t)c.maskh},
        {"key arrays beyond the end", {{c.cdh + 8, A(size + 4), 4}}, "record", size + 4},
        // The file carries no key counts: each chunk's first-key index and its
        // mask bits bound them. Four Hermite keys (two step keys) fit before the end.
        {"a chunk whose first-key index runs past the end",
         {{c.cdh + 8, A(size - 64), 4}, {c.ixsh + 2, 4, 2}},
         "record",
         size - 64},
        {"a chunk mask of one key more than follow",
         {{c.cdh + 8, A(size - 64), 4}, {c.maskh + 4, (1u << 7) | (1u << 8), 4}},
         "record",
         size - 64},
        {"step keys past the end", {{c.cds + 8, A(size - 16), 4}}, "record", size - 16},
        // A Hermite segment also reads the key after the last one counted.
        {"a Hermite curve without the key after its last", {{c.cdh + 8, A(size - 64), 4}}, "record", size - 64},
        {"a Hermite slot without a mask", {{c.cdh, 0, 4}}, "anim curve", (uint32_t)c.cdh},
        {"a step slot without first-key indices", {{c.cds + 4, 0, 4}}, "anim curve", (uint32_t)c.cds},
        {"an animation without chunks still reads chunk 0",
         {{c.anim + 8, 0, 2}, {c.cdh, A(size), 4}},
         "record",
         size},
    };
    for (const Case &k : cases) {
        // A fresh copy for each case, so that no patch carries over into the next one.
        Image im = c.im;
        for (const Patch &p : k.p) {
            if (p.width == 4)
                im.w32(p.at, p.value);
            else if (p.width == 2)
                im.w16(p.at, (uint16_t)p.value);
            else if (p.width == 1)
                im.w8(p.at, (uint8_t)p.value);
        }
        char text[160];
        snprintf(text, sizeof text, "gcutscn| cutscene <bad.cut>: %s at 0x%x outside the file", k.kind, k.offset);
        EXPECT_EQ(error("bad.cut", im.b), text) << k.what;
    }

    // At the edges: keys that end exactly at the end of the file are whole
    // (five Hermite keys: the last chunk's one and the one after it), and an
    // on-off slot needs its mask only.
    Image im = c.im;
    // The alignment matters for the two pointer checks: keys at an unaligned address would be read
    // from a copy, and the pointers would no longer lie in the image.
    im.put(0); // an end aligned for the keys
    const uint32_t end = (uint32_t)im.size();
    // The keys now lie over whatever the image happens to end with, so only their addresses are
    // checked and nothing is evaluated.
    im.ptr(c.cdh + 8, end - 80).ptr(c.cds + 8, end - 32);
    KAGCUTSCENE_s *s = load("edge.cut", im.b);
    EXPECT_EQ((const void *)s->camdef->camanim->curves[1].data->keys, at<void>(end - 80));
    EXPECT_EQ((const void *)s->camdef->camanim->curves[2].data->keys, at<void>(end - 32));
    im = c.im;
    // The second curve changes from Hermite to on-off and loses its index and key addresses. The
    // same two zeroes would be refused for a keyed curve; here they load as null and the
    // evaluation must work from the mask.
    im.w8(c.flags + 1, KAANIMKEYTYPE_ONOFF).w32(c.cdh + 4, 0).w32(c.cdh + 8, 0);
    s = load("onoff.cut", im.b);
    EXPECT_EQ(s->camdef->camanim->curves[1].data->keys, nullptr);
    kaanimtime_s t;
    KaAnimData2CalcTime(s->camdef->camanim, 20.0f, &t);
    EXPECT_EQ(KaAnimCurve2CalcVal(&s->camdef->camanim->curves[1], &t, KAANIMKEYTYPE_ONOFF), 1.0f);
}

// Everything the cutscene player reads of a loaded file: each channel at a
// few times, the state animation's times, a camera word and the bounds.
std::vector<float> played(const KAGCUTSCENE_s *s)
{
    std::vector<float> out;
    const kaanimdata2_s *a = s->camdef->camanim;
    // The times fall before, on and between the keys, in both chunks, and at 100 past the length
    // and the last chunk. The results are stored time by time with three channels each, so channel
    // k at the i-th time is entry 3 * i + k.
    for (float t : {1.0f, 5.0f, 10.0f, 20.0f, 33.0f, 39.5f, 100.0f}) {
        kaanimtime_s tm;
        KaAnimData2CalcTime(a, t, &tm);
        for (int k = 0; k < a->ncurves; k++)
            out.push_back(KaAnimCurve2CalcVal(&a->curves[k], &tm, a->curveflags[k]));
    }
    const KASTATEANIM_s *st = s->camdef->camchanges;
    for (int i = 0; i < st->count; i++)
        out.push_back(st->times[i]);
    out.push_back(s->camdef->cutcams[1].mtx.m[0]);
    out.push_back(s->bounds->min.x);
    out.push_back(s->bounds->max.z);
    return out;
}

bool aligned(const void *p, size_t a)
{
    // Works for powers of two only: for 4 the mask is 3, and any of the two low bits makes the
    // address unaligned.
    return ((uintptr_t)p & (a - 1)) == 0;
}

TEST_F(CutFile, ArraysAtUnalignedAddressesAreReadFromAlignedCopies)
{
    Cut c = cut();
    // The values are gathered before the second load, so the comparison at the end does not depend
    // on the first scene.
    const std::vector<float> want = played(load("aligned.cut", c.im.b));
    // Entry 10 is the fourth time, frame 20, of channel 1. It guards the comparison below, which
    // two all-zero results would pass as well.
    EXPECT_NE(want[3 * 3 + 1], 0.0f) << "the Hermite channel at frame 20";

    // The same arrays again at the end of the file, each at an address one
    // to three bytes past a multiple of four.
    Image im = c.im;
    // The skew runs 2, 3, 1 and repeats. Both index arrays are moved second in their group of
    // three and so get 3, an odd address, which they need because 2-byte values would still be
    // aligned at a skew of 2. Keep that in mind when adding or reordering moves.
    int skew = 0;
    auto move = [&](size_t field, size_t from, size_t n) {
        im.put(0);
        im.b.append((size_t)(++skew % 3 + 1), '\0');
        size_t to = im.size();
        // Copies from the untouched fixture, whose offsets stay valid while the patched image
        // grows.
        im.b.append(c.im.b, from, n);
        im.ptr(field, to);
    };
    move(c.cdh, c.maskh, 8);
    move(c.cdh + 4, c.ixsh, 4);
    // Five keys for the four counted ones: the evaluation past the last key can read the one after
    // it, so that key has to move along for the results to stay equal.
    move(c.cdh + 8, c.keysh, 5 * 16);
    move(c.cds, c.masks, 8);
    move(c.cds + 4, c.ixss, 4);
    move(c.cds + 8, c.keyss, 4 * 8);
    move(c.state + 4, c.times, 12);
    move(c.camsys + 4, c.cams, 160);
    move(c.hdr + 32, c.bounds, 24);
    KAGCUTSCENE_s *s = load("unaligned.cut", im.b);
    const kaanimdata2_s *a = s->camdef->camanim;
    for (int k = 1; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(aligned(a->curves[k].data->mask, 4));
        EXPECT_TRUE(aligned(a->curves[k].data->key_ixs, 2));
        EXPECT_TRUE(aligned(a->curves[k].data->keys, 4));
    }
    EXPECT_TRUE(aligned(s->camdef->camchanges->times, 4));
    EXPECT_TRUE(aligned(s->camdef->cutcams, 4));
    EXPECT_TRUE(aligned(s->bounds, 4));
    // Exact equality is intended, as the same bits go through the same calculation and only their
    // addresses differ.
    EXPECT_EQ(played(s), want);
}

// ------------------------------------------------------------ every bound at its limit

std::string refused(const char *what, uint32_t offset)
{
    char text[160];
    snprintf(text, sizeof text, "gcutscn| cutscene <bad.cut>: %s at 0x%x outside the file", what, offset);
    return text;
}

uint32_t stored(const Image &im, size_t field)
{
    // Copied out byte by byte, since the field may lie at any position in the string.
    uint32_t v;
    memcpy(&v, &im.b[field], 4);
    return v;
}

// Moves the n bytes that the address at field names to the image's end and
// ends the file right behind them, or one byte short (p): the bytes past a
// short file are still in the buffer, so only the check can refuse them.
std::string to_end(Image &im, size_t field, size_t n, int p)
{
    // The offset is taken from the field before the image grows. The copy stops where the new
    // block begins, so a block whose size reaches beyond the old end does not copy from its own
    // destination. With p = 1 the last byte is cut off and the returned text names the block's new
    // offset; with p = 0 the empty string stands for a file that loads.
    size_t from = stored(im, field) - im.base;
    size_t at = im.put(n);
    memmove(&im.b[at], &im.b[from], std::min(n, at - from));
    im.ptr(field, at);
    im.b.resize(im.b.size() - (size_t)p);
    return p ? refused("record", (uint32_t)at) : "";
}

// One limit and the function that builds it. For p = 0 the function patches the image so that the
// data just fits, for p = 1 so that it is one byte over, and it returns the error text to expect.
// Empty means that the file loads, and "~" that it may fail, but not at this limit.
struct cut_bound_s {
    const char *what;
    std::string (*set)(Image &im, const Cut &c, int p);
};

const cut_bound_s kCutBounds[] = {
    {"the camera system", [](Image &im, const Cut &c, int p) { return to_end(im, c.hdr + 16, 32, p); }},
    {"the cameras", [](Image &im, const Cut &c, int p) { return to_end(im, c.camsys + 4, 160, p); }},
    {"an animation record", [](Image &im, const Cut &c, int p) { return to_end(im, c.camsys + 8, 24, p); }},
    {"an animation's slots", [](Image &im, const Cut &c, int p) {
         // First gives the cameras an animation record of their own at the end of the image, so
         // the other systems keep the shared one. It is then the last 24 bytes, and its slot
         // address is the field at 12 within them. This first move must pass 0, or the record
         // would lose a byte and the offset would be wrong.
         to_end(im, c.camsys + 8, 24, 0);
         return to_end(im, im.size() - 24 + 12, 12, p);
     }},
    {"an animation's key types", [](Image &im, const Cut &c, int p) {
         // Key types take one byte per curve, so three bytes for the three curves.
         to_end(im, c.camsys + 8, 24, 0);
         return to_end(im, im.size() - 24 + 16, 3, p);
     }},
    {"an animation's set flags", [](Image &im, const Cut &c, int p) {
         to_end(im, c.camsys + 8, 24, 0);
         return to_end(im, im.size() - 24 + 20, 1, p);
     }},
    {"a slot's curve record", [](Image &im, const Cut &c, int p) { return to_end(im, c.slots + 4, 12, p); }},
    {"a curve's chunk masks", [](Image &im, const Cut &c, int p) { return to_end(im, c.cdh, 8, p); }},
    {"a curve's first-key indices", [](Image &im, const Cut &c, int p) { return to_end(im, c.cdh + 4, 4, p); }},
    // Without chunks the evaluation still reads chunk 0's mask and index.
    {"chunk 0's mask of an animation without chunks", [](Image &im, const Cut &c, int p) {
         // With no chunks only one 4-byte mask is required, not the 8 bytes of the two-chunk case
         // above.
         im.w16(c.anim + 8, 0);
         return to_end(im, c.cdh, 4, p);
     }},
    {"chunk 0's first-key index of an animation without chunks", [](Image &im, const Cut &c, int p) {
         // Likewise one 2-byte index instead of two.
         im.w16(c.anim + 8, 0);
         return to_end(im, c.cdh + 4, 2, p);
     }},
    {"a Hermite curve's keys and the one after", [](Image &im, const Cut &c, int p) {
         // Four keys follow from the last chunk, whose index of 3 and single mask bit make 3 + 1;
         // the Hermite evaluation needs one more.
         return to_end(im, c.cdh + 8, 5 * 16, p);
     }},
    {"a step curve's keys", [](Image &im, const Cut &c, int p) { return to_end(im, c.cds + 8, 4 * 8, p); }},
    {"a state animation", [](Image &im, const Cut &c, int p) { return to_end(im, c.camsys + 12, 12, p); }},
    {"a state animation's times", [](Image &im, const Cut &c, int p) { return to_end(im, c.state + 4, 12, p); }},
    {"a state animation's values", [](Image &im, const Cut &c, int p) { return to_end(im, c.state + 8, 3, p); }},
    {"the locator system", [](Image &im, const Cut &c, int p) { return to_end(im, c.hdr + 28, 12, p); }},
    {"the locators", [](Image &im, const Cut &c, int p) { return to_end(im, c.locsys, 100, p); }},
    {"the locator types", [](Image &im, const Cut &c, int p) { return to_end(im, c.locsys + 4, 24, p); }},
    {"the rigid object system", [](Image &im, const Cut &c, int p) { return to_end(im, c.hdr + 20, 8, p); }},
    {"the rigid objects", [](Image &im, const Cut &c, int p) { return to_end(im, c.rigsys, 2 * 92, p); }},
    {"the character system", [](Image &im, const Cut &c, int p) { return to_end(im, c.hdr + 24, 8, p); }},
    {"the characters", [](Image &im, const Cut &c, int p) { return to_end(im, c.charsys, 100, p); }},
    {"the trigger system", [](Image &im, const Cut &c, int p) { return to_end(im, c.hdr + 36, 8, p); }},
    {"the triggers", [](Image &im, const Cut &c, int p) { return to_end(im, c.trigsys + 4, 12, p); }},
    {"the bounds", [](Image &im, const Cut &c, int p) { return to_end(im, c.hdr + 32, 24, p); }},
    {"a trigger's name ending with the file", [](Image &im, const Cut &c, int p) {
         // One byte short cuts off the closing zero of "door". The name still starts inside the
         // file, so the refusal is for the name and not for the record, and its new offset is read
         // back from the patched field.
         std::string r = to_end(im, c.trigs + 4, 5, p);
         return p ? refused("name", (uint32_t)(stored(im, c.trigs + 4) - im.base)) : r;
     }},
    {"a trigger's name at the file's end", [](Image &im, const Cut &c, int p) {
         // The last byte of the file is a zero, which makes a valid empty name. One further, the
         // address equals the file size and is refused before any search for a zero.
         im.b.push_back('\0');
         im.ptr(c.trigs + 4, im.size() - 1 + (size_t)p);
         return p ? refused("record", (uint32_t)im.size()) : "";
     }},
    {"a name ending with the file", [](Image &im, const Cut &c, int p) {
         size_t at = im.put_str(std::string("abc\0", 4));
         // Turns an offset in the file into a one-based name reference, the reverse of what the
         // loader does.
         im.w32(c.rigids + 64, (uint32_t)(at - c.names + 1));
         im.b.resize(im.b.size() - (size_t)p);
         return p ? refused("name", (uint32_t)at) : "";
     }},
    {"a name at the file's end", [](Image &im, const Cut &c, int p) {
         im.b.push_back('\0');
         // The same empty name as for the trigger, but reached through a reference: one past the
         // end is reported as a name here, not as a record.
         im.w32(c.rigids + 64, (uint32_t)(im.size() - 1 - c.names + 1 + (size_t)p));
         return p ? refused("name", (uint32_t)im.size()) : "";
     }},
    {"the names block at the file's end", [](Image &im, const Cut &c, int p) {
         // Names at the end leave the locator types' names outside; one byte
         // further the block itself is.
         im.ptr(c.hdr + 12, im.size() + (size_t)p);
         return p ? refused("record", (uint32_t)im.size() + 1) : "~";
     }},
};

// Runs each entry twice, at the limit and one past it. The pair pins the check from both sides: a
// check that is too strict fails the first run and one that is too lax the second.
TEST_F(CutFile, EveryBoundHoldsAtItsLimitAndRefusesOnePast)
{
    const Cut c = cut();
    for (const cut_bound_s &r : kCutBounds) {
        std::string beyond;
        for (int p = 0; p <= 1; p++) {
            Image im = c.im;
            // Has to run before the load, as it patches the image as well as returning the
            // expected text.
            std::string want = r.set(im, c, p);
            if (p)
                beyond = want;
            om_seed("cut", r.what, p, im.b);
            std::string got = error("bad.cut", im.b);
            const char *side = p ? "one past" : "at the limit";
            // The names block itself is accepted at the limit, but names looked up in it then fall
            // outside. The only thing to rule out is the message that belongs to one byte further.
            if (want == "~")
                EXPECT_NE(got, refused("record", (uint32_t)im.size() + 1)) << r.what << ", " << side;
            else
                EXPECT_EQ(got, want) << r.what << ", " << side;
        }
    }
    // The header must be whole.
    Image im = c.im;
    // Cut down to the header alone, so all its addresses are cleared first; otherwise they would
    // point past the new end and hide what is tested. 40 bytes load, 39 do not.
    im.b.resize(40);
    im.w32(c.hdr + 12, 0).w32(c.hdr + 16, 0).w32(c.hdr + 20, 0).w32(c.hdr + 24, 0).w32(c.hdr + 28, 0);
    im.w32(c.hdr + 32, 0).w32(c.hdr + 36, 0);
    EXPECT_EQ(error("bad.cut", im.b), "");
    im.b.resize(39);
    EXPECT_EQ(error("bad.cut", im.b), refused("header", 0));
}

} // namespace
