// Old-format animation files: a whole record tree rebuilt on the side heap
// over a hand-made image, the records filed under the image bytes they stand
// for, the buffer range claimed, and every address or count that leaves the
// file refused with its offset.
#include "port/assets/om_ani.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "tests/port/assets/console_image.h"

using console_image::fatal_of;
using console_image::Image;

namespace {

// Offsets of the records of the fixture tree.
struct Tree {
    Image im;
    size_t root, names, chunks, chunk0, sets, set0, consts, curves, curve0, keys;
};

// Header, root (two chunks, the second absent), one chunk with two node
// slots (the second absent), a set of two channels (the second constant),
// one curve of two keys.
Tree tree()
{
    Tree t;
    Image &im = t.im;
    size_t hdr = im.put(12);
    t.root = im.put(16);
    t.names = im.put_str(std::string("root\0hip\0", 9));
    t.chunks = im.put(8);
    t.chunk0 = im.put(20);
    t.sets = im.put(8);
    t.set0 = im.put(16);
    t.consts = im.put(8);
    t.curves = im.put(8);
    t.curve0 = im.put(16);
    t.keys = im.put(32);
    im.w32(hdr, 1).w32(hdr + 4, im.base).ptr(hdr + 8, t.root);
    im.wf(t.root, 64.0f).ptr(t.root + 4, t.names).w32(t.root + 8, 2).ptr(t.root + 12, t.chunks);
    im.ptr(t.chunks, t.chunk0);
    im.w32(t.chunk0, 2).w32(t.chunk0 + 4, 7).ptr(t.chunk0 + 8, t.sets).w32(t.chunk0 + 12, 0x1234).w32(t.chunk0 + 16,
                                                                                                     0x5678);
    im.ptr(t.sets, t.set0);
    im.w32(t.set0, 3).ptr(t.set0 + 4, t.consts).ptr(t.set0 + 8, t.curves).w8(t.set0 + 12, 2);
    im.wf(t.consts, 1.5f).wf(t.consts + 4, -2.0f);
    im.ptr(t.curves, t.curve0);
    im.w32(t.curve0, 0x80000001u).ptr(t.curve0 + 4, t.keys).w32(t.curve0 + 8, 2).w32(t.curve0 + 12, 1);
    im.wf(t.keys, 1.0f).wf(t.keys + 12, 10.0f).wf(t.keys + 16, 33.0f).wf(t.keys + 28, 20.0f);
    return t;
}

class AniFile : public console_image::LoaderTest {
protected:
    kaanimdata_s *load(const std::string &name, const std::string &bytes)
    {
        kafile_host0::file(name, bytes);
        void *cursor = start();
        kaanimdata_s *d = KaAnimDataLoadBuff(name.c_str(), &cursor, end());
        EXPECT_EQ(cursor, image() + bytes.size()) << "the cursor lies after the file";
        return d;
    }
    // room: the bytes from the aligned image to the end of the buffer.
    std::string error(const std::string &name, const std::string &bytes, size_t room = 1 << 15)
    {
        kafile_host0::file(name, bytes);
        return fatal_of([&] {
            void *cursor = start();
            KaAnimDataLoadBuff(name.c_str(), &cursor, image() + room);
        });
    }
    uintptr_t key_of(const void *record)
    {
        const om_heap_rec_s *rec = om_heap_find(record);
        return rec && rec->addr == record ? rec->retail : 0;
    }
};

TEST_F(AniFile, TheTreeIsRebuiltOverTheLoadedImage)
{
    Tree t = tree();
    kaanimdata_s *d = load("walk.anm", t.im.b);
    ASSERT_TRUE(d);
    uint8_t *img = image();
    EXPECT_EQ(d->length, 64.0f);
    EXPECT_EQ(d->node_names, (char *)img + t.names) << "names are read in place";
    EXPECT_STREQ(d->node_names + 5, "hip");
    ASSERT_EQ(d->nchunks, 2);
    ASSERT_TRUE(d->chunks);
    EXPECT_EQ(d->chunks[1], nullptr) << "a stored 0 in the chunk array";
    kaanimdatachunk_s *c = d->chunks[0];
    ASSERT_TRUE(c);
    EXPECT_EQ(c->numnodes, 2);
    EXPECT_EQ(c->numcurves, 7);
    EXPECT_EQ((uintptr_t)c->keys, 0x1234u) << "stream-form fields keep their stored values";
    EXPECT_EQ((uintptr_t)c->curves, 0x5678u);
    EXPECT_EQ(c->animcurvesets[1], nullptr);
    kaanimcurveset_s *s = c->animcurvesets[0];
    ASSERT_TRUE(s);
    EXPECT_EQ(s->flags, 3u);
    EXPECT_EQ(s->ncurves, 2);
    EXPECT_EQ(s->constants, (float *)(img + t.consts));
    EXPECT_EQ(s->constants[1], -2.0f);
    EXPECT_EQ(s->set[1], nullptr);
    kaanimcurve_s *k = s->set[0];
    ASSERT_TRUE(k);
    EXPECT_EQ(k->mask, 0x80000001u);
    EXPECT_EQ(k->numkeys, 2u);
    EXPECT_EQ(k->flags, 1u);
    EXPECT_EQ(k->animkeys, (kaanimkey_s *)(img + t.keys));
    EXPECT_EQ(k->animkeys[1].value, 20.0f);

    // Each host record is filed under the console bytes it stands for.
    EXPECT_EQ(key_of(d), (uintptr_t)(img + t.root));
    EXPECT_EQ(key_of(d->chunks), (uintptr_t)(img + t.chunks));
    EXPECT_EQ(key_of(c), (uintptr_t)(img + t.chunk0));
    EXPECT_EQ(key_of(c->animcurvesets), (uintptr_t)(img + t.sets));
    EXPECT_EQ(key_of(s), (uintptr_t)(img + t.set0));
    EXPECT_EQ(key_of(s->set), (uintptr_t)(img + t.curves));
    EXPECT_EQ(key_of(k), (uintptr_t)(img + t.curve0));
    EXPECT_EQ(isBitCountTable, 1);
}

TEST_F(AniFile, ALaterLoadOverTheSameBytesFreesTheOldRecords)
{
    Tree t = tree();
    kaanimdata_s *first = load("a.anm", t.im.b);
    ASSERT_TRUE(om_heap_find(first));
    uint32_t live = om_heap_sides(nullptr);
    kaanimdata_s *second = load("b.anm", t.im.b);
    EXPECT_EQ(om_heap_sides(nullptr), live) << "the old side heap died with the new claim";
    const om_heap_rec_s *rec = om_heap_find(second);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->addr, (void *)second);

    // A load just past the first file's end leaves it alone.
    void *cursor = image() + t.im.size();
    kafile_host0::file("c.anm", t.im.b);
    KaAnimDataLoadBuff("c.anm", &cursor, end());
    EXPECT_EQ(om_heap_find(second)->addr, (void *)second);
}

TEST_F(AniFile, EmptyAndNegativeCountsMakeEmptyArrays)
{
    Tree t = tree();
    t.im.w8(t.set0 + 12, 0); // no channels
    kaanimdata_s *d = load("zero.anm", t.im.b);
    kaanimcurveset_s *s = d->chunks[0]->animcurvesets[0];
    EXPECT_EQ(s->constants, (float *)(image() + t.consts)) << "a zero-length array is still placed";
    EXPECT_NE(s->set, nullptr) << "an empty array, not none";

    t = tree();
    t.im.w8(t.set0 + 12, 0xFF); // -1 channels
    t.im.w32(t.chunk0, (uint32_t)-5);
    d = load("neg.anm", t.im.b);
    EXPECT_NE(d->chunks[0]->animcurvesets, nullptr);
    EXPECT_EQ(d->chunks[0]->numnodes, -5) << "the stored count is kept";

    // No chunks at all, the chunk array at the very end of the file.
    t = tree();
    t.im.w32(t.root + 8, (uint32_t)-1).ptr(t.root + 12, t.im.size());
    d = load("none.anm", t.im.b);
    EXPECT_NE(d->chunks, nullptr) << "an empty chunk array";

    t = tree();
    t.im.w32(t.root + 12, 0);
    d = load("nochunks.anm", t.im.b);
    EXPECT_EQ(d->chunks, nullptr);
}

TEST_F(AniFile, RecordsOutsideTheFileAreRefusedWithTheirOffset)
{
    const std::string unit = "kaanim| ";
    auto outside = [&](const char *name, uint32_t off) {
        char text[128];
        snprintf(text, sizeof text, "<%s>: record at 0x%x outside the file", name, off);
        return unit + text;
    };
    Tree t = tree();
    uint32_t size = (uint32_t)t.im.size();

    EXPECT_EQ(error("short.anm", t.im.b.substr(0, 11)), outside("short.anm", 0));
    Image v2 = t.im;
    v2.w32(0, 2);
    EXPECT_EQ(error("new.anm", v2.b), unit + "KaAnimDataLoadBuff: Is in new format, expecting old format.");
    Image noroot = t.im;
    noroot.w32(8, 0);
    EXPECT_EQ(error("noroot.anm", noroot.b), outside("noroot.anm", 8));

    // A root record of 16 bytes ending at the file's end is whole; one byte later it is not.
    Image late = t.im;
    late.put(16);
    late.w32(late.size() - 16 + 8, 0).w32(late.size() - 16 + 12, 0);
    late.ptr(8, late.size() - 16);
    EXPECT_NE(load("late.anm", late.b), nullptr);
    late.ptr(8, late.size() - 15);
    EXPECT_EQ(error("late.anm", late.b), outside("late.anm", (uint32_t)late.size() - 15));
    Image below = t.im;
    below.w32(8, below.base - 16);
    EXPECT_EQ(error("below.anm", below.b), outside("below.anm", 0xFFFFFFF0u)) << "offsets are 32-bit";

    struct Case {
        const char *what;
        size_t field;
        uint32_t value;
        uint32_t offset; // 0: the stored value's own offset
    };
    const Case cases[] = {
        {"keys one byte past the end", t.curve0 + 4, t.im.addr(size - 31), 0},
        {"more keys than the file holds", t.curve0 + 8, 3, (uint32_t)t.keys},
        {"a chunk array longer than the file", t.root + 8, 0x40000000u, (uint32_t)t.chunks},
        {"a chunk record cut by the end", t.chunks, t.im.addr(size - 19), 0},
        {"a set array of too many nodes", t.chunk0, 1u << 20, (uint32_t)t.sets},
        {"a set record past the end", t.sets, t.im.addr(size + 4), 0},
        {"constants beyond the end", t.set0 + 4, t.im.addr(size - 4), 0},
        {"a curve array beyond the end", t.set0 + 8, t.im.addr(size), 0},
        {"a curve record past the end", t.curves, t.im.addr(size - 8), 0},
        {"node names past the end", t.root + 4, t.im.addr(size + 1), 0},
    };
    for (const Case &c : cases) {
        Image im = t.im;
        im.w32(c.field, c.value);
        uint32_t off = c.offset ? c.offset : c.value - im.base;
        EXPECT_EQ(error("bad.anm", im.b), outside("bad.anm", off)) << c.what;
    }
    // Names that end exactly at the end of the file are in it.
    Image names = t.im;
    names.ptr(t.root + 4, size);
    EXPECT_EQ(load("names.anm", names.b)->node_names, (char *)image() + size);
}

TEST_F(AniFile, AFileThatIsNotThereOrDoesNotFitIsFatal)
{
    const std::string full = "kaanim| Could not read from <%s>, either file is not there or the buffer may be full";
    auto msg = [&](const char *name) {
        char text[160];
        snprintf(text, sizeof text, full.c_str(), name);
        return std::string(text);
    };
    EXPECT_EQ(fatal_of([&] {
                  void *cursor = start();
                  KaAnimDataLoadBuff("gone.anm", &cursor, end());
              }),
              msg("gone.anm"));
    Tree t = tree();
    EXPECT_EQ(error("big.anm", t.im.b, t.im.size() - 1), msg("big.anm")) << "one byte short of room";
    EXPECT_EQ(error("behind.anm", t.im.b, 0), msg("behind.anm")) << "the buffer ends before the aligned image";
    EXPECT_EQ(error("empty.anm", ""), msg("empty.anm"));
}

// Every region the tree names, moved to the file's end: whole there, and
// refused with its offset when the file ends one byte sooner (the bytes
// past it are still in the buffer, so only the check can tell).
TEST_F(AniFile, EveryRegionHoldsAtTheFilesEndAndRefusesOneByteShort)
{
    const Tree t = tree();
    struct row_s {
        const char *what;
        size_t field, bytes;
    };
    const row_s rows[] = {
        {"the root", 8, 16},
        {"the chunk array", t.root + 12, 8},
        {"a chunk", t.chunks, 20},
        {"a chunk's set array", t.chunk0 + 8, 8},
        {"a set", t.sets, 16},
        {"a set's constants", t.set0 + 4, 8},
        {"a set's curve array", t.set0 + 8, 8},
        {"a curve", t.curves, 16},
        {"a curve's keys", t.curve0 + 4, 32},
    };
    for (const row_s &r : rows)
        for (int p = 0; p <= 1; p++) {
            Image im = t.im;
            uint32_t from;
            memcpy(&from, &im.b[r.field], 4);
            from -= im.base;
            size_t at = im.put(r.bytes);
            memcpy(&im.b[at], &t.im.b[from], r.bytes);
            im.ptr(r.field, at);
            im.b.resize(im.b.size() - (size_t)p);
            char want[128] = "";
            if (p)
                snprintf(want, sizeof want, "kaanim| <bad.anm>: record at 0x%x outside the file", (unsigned)at);
            EXPECT_EQ(error("bad.anm", im.b), want) << r.what << (p ? ", one byte short" : ", at the end");
        }
    // The header is read whole: 12 bytes get as far as the root they name.
    EXPECT_EQ(error("bad.anm", t.im.b.substr(0, 12)), "kaanim| <bad.anm>: record at 0xc outside the file");
    // The file fits the room to the byte.
    EXPECT_EQ(error("bad.anm", t.im.b, t.im.size()), "");
}

} // namespace
