// Animation data: the time calculation of both formats, the bit-count table,
// creation and destruction, the engine stream forms read from hand-made bytes
// (and the damaged ones refused), the writers read back, and the small
// utilities and loaders.
#include "ka3d/kaanim.h"

#include <gtest/gtest.h>

#include <float.h>
#include <string.h>
#include <string>
#include <vector>

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "port/host/om_stubs.h"
#include "tests/kacore/fatal_catch.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/support/om_console_float.h"

using om_test::bits;

namespace {

// Turns the text from fatal_catch into the bare message: "KaError - kaanim(12) : assert" becomes
// "assert". Text without that prefix comes back in angle brackets, so it can't equal an expected
// message, and an empty string stays empty.
template <class F> std::string fatal_of(F fn)
{
    std::string t = fatal_catch::of(fn);
    size_t k = t.find(") : ");
    // rfind with position 0 matches at the start of the text alone, which makes it a prefix test.
    // The 4 added to k below skips the four characters of the separator.
    if (t.rfind("KaError - kaanim(", 0) != 0 || k == std::string::npos)
        return t.empty() ? t : "<" + t + ">";
    return t.substr(k + 4);
}

// Little-endian bytes of a stream.
struct Bytes {
    std::string s;
    // Copies the host's own representation, so the stream is little-endian because the host is.
    // Each appender returns the object, and a chained call lists the fields in stream order.
    Bytes &i32(int32_t v) { return raw(&v, 4); }
    Bytes &f32(float v) { return raw(&v, 4); }
    Bytes &u8(int v)
    {
        s.push_back((char)v);
        return *this;
    }
    Bytes &raw(const void *p, size_t n)
    {
        s.append((const char *)p, n);
        return *this;
    }
    // One key is 16 bytes in the member order of kaanimkey_s, so keys appended back to back form
    // the image of a key array.
    Bytes &key(float time, float inv_dt, float tangent, float value)
    {
        return f32(time).f32(inv_dt).f32(tangent).f32(value);
    }
    // The host image of a curve record, as the stream stores it; the stored
    // pointer is junk the reader must not keep.
    Bytes &curve(uint32_t mask, uint32_t numkeys, uint32_t flags)
    {
        kaanimcurve_s c;
        // Clears padding as well as members, since the whole record goes into the stream byte for
        // byte.
        memset(&c, 0, sizeof c);
        c.mask = mask;
        c.animkeys = (kaanimkey_s *)(uintptr_t)0xDEADBEEF0ull;
        c.numkeys = numkeys;
        c.flags = flags;
        return raw(&c, sizeof c);
    }
};

class KaAnim : public ::testing::Test {
protected:
    // The file layer is set to plain unbuffered host files with no packed lookup and no current
    // dat before KaFileInitEx runs, so state left by an earlier test doesn't carry over.
    void SetUp() override
    {
        kafile_host0::setup("test_kaanim");
        KaErrorLogInit();
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        curr_dat = nullptr;
        KaFileInitEx(0, 0);
    }
    // Runs fn on a memory file over the bytes and closes it again.
    template <class F> auto over(const Bytes &b, F fn)
    {
        // The memory file is opened on this member and not on the argument, so the bytes stay in
        // place for as long as the handle is open.
        buf = b.s;
        int h = KaMemFileOpen(buf.data(), (int)buf.size(), 0);
        EXPECT_GT(h, 0);
        // Closes the handle when over returns, after the result of fn has been computed. Whatever
        // fn returns must therefore not depend on the open file.
        struct Close {
            int h;
            ~Close() { KaMemFileClose(h); }
        } close{h};
        return fn(h);
    }
    std::string buf;
};

// Stands in a set's constants array where a channel is keyed: the reader gives that channel the
// chunk's next curve instead of a fixed value.
const float M = KAANIM_CURVE_MARKER;

// --- time --------------------------------------------------------------------------

TEST(KaAnimTime, BothFormatsClampAndCutTimeIntoChunks)
{
    // Frames count from 1 and a chunk spans 32 of them. At t = 40 the chunk is (40 - 1) / 32 = 1
    // and the time inside it 40 - 32 = 8. At t = 70 with two chunks the index stops at 1, so the
    // chunk time grows to 38, past the 32 frames of a mask.
    struct Row {
        const char *what;
        float length;
        int nchunks;
        float t;
        float time, chunktime;
        int chunk;
        // keybyte is the mask byte holding the current frame, and keybits covers the bits of that
        // byte up to and including it. Chunk time 9.2 is frame 9, bit 0 of byte 1, giving 0x01;
        // chunk time 38 is bit 5 of byte 4, giving 0x3F. The return value repeats keybits except
        // at the end of a length 1 animation, where it is 0 while keybits is 1.
        uint32_t keybyte, keybits, ret;
    } rows[] = {
        {"length 1 at its end", 1.0f, 1, 1.0f, 1.0f, -7.0f, 0, 0, 1, 0},
        {"length 1 past its end", 1.0f, 1, 5.0f, 1.0f, -7.0f, 0, 0, 1, 0},
        {"before frame 1", 100.0f, 4, 0.5f, 1.0f, 1.0f, 0, 0, 0x01, 0x01},
        {"late in the first byte", 100.0f, 4, 8.7f, 8.7f, 8.7f, 0, 0, 0xFF, 0xFF},
        {"first frame of the second byte", 100.0f, 4, 9.2f, 9.2f, 9.2f, 0, 1, 0x01, 0x01},
        {"last frame of a chunk", 100.0f, 4, 32.5f, 32.5f, 32.5f, 0, 3, 0xFF, 0xFF},
        {"second chunk", 100.0f, 4, 40.0f, 40.0f, 8.0f, 1, 0, 0xFF, 0xFF},
        {"first frame of the second chunk", 100.0f, 4, 33.0f, 33.0f, 1.0f, 1, 0, 0x01, 0x01},
        {"beyond the last chunk", 100.0f, 2, 70.0f, 70.0f, 38.0f, 1, 4, 0x3F, 0x3F},
        {"no chunks at all", 100.0f, 0, 10.0f, 10.0f, 10.0f, 0, 1, 0x03, 0x03},
    };
    // The same rows go through both formats, so the two calculations have to agree on every field.
    for (int fmt = 0; fmt < 2; fmt++)
        for (const Row &r : rows) {
            kaanimtime_s out;
            memset(&out, 0, sizeof out);
            out.chunktime = -7.0f; // not written by the end case
            uint32_t ret;
            om_test::on_console_thread([&] {
                if (fmt == 0) {
                    kaanimdata_s a = {};
                    a.length = r.length;
                    a.nchunks = r.nchunks;
                    ret = KaAnimDataCalcTime(&a, r.t, &out);
                } else {
                    kaanimdata2_s a = {};
                    a.length = r.length;
                    a.nchunks = (int16_t)r.nchunks;
                    ret = KaAnimData2CalcTime(&a, r.t, &out);
                }
            });
            std::string what = std::string(r.what) + (fmt ? " (new format)" : " (old format)");
            EXPECT_EQ(out.time, r.time) << what;
            EXPECT_EQ(out.chunktime, r.chunktime) << what;
            EXPECT_EQ(out.chunk, r.chunk) << what;
            EXPECT_EQ(out.keybyte, r.keybyte) << what;
            EXPECT_EQ(out.keybits, r.keybits) << what;
            EXPECT_EQ(ret, r.ret) << what;
        }
}

TEST(KaAnimTime, TheEndIsAHundredthBeforeTheLengthInConsoleRounding)
{
    om_test::Rz rz;
    for (float length : {50.0f, 2.0f, 33.0f, 1000.0f}) {
        kaanimdata_s a = {};
        a.length = length;
        // 40 chunks cover 1280 frames, more than the longest length here, so the limit on the
        // chunk index can't hide an error in the end time.
        a.nchunks = 40;
        kaanimtime_s out = {};
        om_test::on_console_thread([&] { KaAnimDataCalcTime(&a, length + 3.0f, &out); });
        // The difference is compared bit for bit with a subtraction rounded toward zero; the
        // host's default rounding could differ in the last bit.
        EXPECT_EQ(bits(out.time), bits(rz.sub(length, 0.01f))) << length;
        // The cast applies before the division, so this is whole frames divided by 32. Length 33
        // ends near 32.99, which gives 31 / 32 = 0: the end stays in the first chunk.
        EXPECT_EQ(out.chunk, (int)(out.time - 1.0f) / 32) << length;
    }
}

TEST(KaAnimTime, TheBitCountTableCountsEveryByte)
{
    // No byte has more than 8 bits set, so an entry still holding this filler can't pass for a
    // count.
    memset(BitCountTable, 0xAA, sizeof BitCountTable);
    isBitCountTable = 0;
    buildBitCountTable();
    EXPECT_EQ(isBitCountTable, 1);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(BitCountTable[i], __builtin_popcount(i)) << i;
}

// --- create and destroy ---------------------------------------------------------

TEST(KaAnimCreate, RecordsAreZeroedWithTheirArraysAndAllFreed)
{
    kaanimdata_s *anim = KaAnimDataCreate(2);
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->nchunks, 2);
    // Record and pointer array share one allocation, which is why the list of blocks below has no
    // separate entry for anim->chunks.
    EXPECT_EQ((void *)anim->chunks, (void *)(anim + 1)) << "the chunk pointers follow the record";
    EXPECT_EQ(anim->chunks[0], nullptr);
    EXPECT_EQ(anim->chunks[1], nullptr);
    EXPECT_EQ(anim->node_names, nullptr);

    kaanimdatachunk_s *chunk = KaAnimDataChunkCreate(3);
    EXPECT_EQ(chunk->numnodes, 3);
    EXPECT_EQ(chunk->numcurves, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(chunk->animcurvesets[i], nullptr);
    // Leaving chunk 0 null also makes KaAnimDataDestroy pass over an empty slot.
    anim->chunks[1] = chunk; // chunk 0 stays empty

    kaanimcurveset_s *set = KaAnimCurveSetCreate(9);
    EXPECT_EQ(set->ncurves, 9);
    EXPECT_EQ(set->flags, 0u);
    for (int k = 0; k < 9; k++) {
        EXPECT_EQ(set->set[k], nullptr);
        EXPECT_EQ(set->constants[k], 0.0f);
    }
    chunk->animcurvesets[2] = set;
    kaanimcurve_s *curve = KaAnimCurveCreate(4);
    EXPECT_EQ(curve->numkeys, 4u);
    EXPECT_EQ(curve->mask, 0u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(curve->animkeys[i].value, 0.0f);
    set->set[5] = curve;

    // The addresses are gathered while the records are still alive; following chunk or set after
    // the destroy would read freed memory.
    std::vector<void *> blocks = {anim, chunk, chunk->animcurvesets, set, set->set, set->constants, curve,
                                  curve->animkeys};
    for (void *b : blocks)
        EXPECT_TRUE(om_kamem_live(b));
    KaAnimDataDestroy(anim);
    for (void *b : blocks)
        EXPECT_FALSE(om_kamem_live(b)) << "a built chunk frees its curves with its sets";

    // Zero channels gives null and no fatal error, unlike zero nodes or zero keys, and destroying
    // a null set is allowed.
    EXPECT_EQ(KaAnimCurveSetCreate(0), nullptr);
    KaAnimCurveSetDestroy(nullptr, 1);

    // Without freecurves the curves outlive their set.
    kaanimcurveset_s *s2 = KaAnimCurveSetCreate(2);
    kaanimcurve_s *c2 = KaAnimCurveCreate(1);
    s2->set[1] = c2;
    // With 0 as the second argument the caller keeps ownership of the curves, so c2 has to be
    // destroyed separately below.
    KaAnimCurveSetDestroy(s2, 0);
    EXPECT_TRUE(om_kamem_live(c2));
    KaAnimCurveDestroy(c2);
    EXPECT_FALSE(om_kamem_live(c2));
}

TEST(KaAnimCreate, CountsBelowOneAreFatal)
{
    EXPECT_EQ(fatal_of([] { KaAnimDataChunkCreate(0); }), "assert");
    EXPECT_EQ(fatal_of([] { KaAnimDataChunkCreate(-4); }), "assert");
    EXPECT_EQ(fatal_of([] { KaAnimCurveCreate(0); }), "assert");
    EXPECT_EQ(fatal_of([] { KaAnimCurveCreate(-1); }), "assert");
    // Counts the records cannot hold.
    EXPECT_EQ(fatal_of([] { KaAnimDataCreate(-1); }), "assert");
    EXPECT_EQ(fatal_of([] { KaAnimCurveSetCreate(-3); }), "assert");
    // The channel count has an upper limit too, unlike the other cases here, which are all zero or
    // negative.
    EXPECT_EQ(fatal_of([] { KaAnimCurveSetCreate(128); }), "assert");
}

// --- the stream form ---------------------------------------------------------------

// One chunk of two nodes: node 0 has nine channels with channels 1 and 4
// keyed (two and one keys), node 1 none.
Bytes stream_one_chunk()
{
    Bytes b;
    // The name length counts the terminator: four letters and a zero byte make 5.
    b.i32(5).raw("root", 5);
    b.f32(64.0f).i32(1);
    b.i32(2);
    // All keys of the chunk lie in one block ahead of the curves. The first two belong to the
    // first curve and the third to the second, by the key counts in the curve records that follow.
    b.i32(3).key(1, 1, 0.5f, 10).key(33, 0, 0, 20).key(1, 0.5f, 0, -1);
    b.i32(2).curve(0x1, 2, 0).curve(0x3, 1, KAANIMCURVE_STEP);
    // A node starts with its channel count in one byte, then the flags word, then one float per
    // channel.
    b.u8(9).i32(0x0B);
    float constants[9] = {1, M, 3, 4, M, 6, 7, 8, 9};
    for (float c : constants)
        b.f32(c);
    // A count of zero ends the node at once; no flags or constants follow it.
    b.u8(0);
    return b;
}

TEST_F(KaAnim, AStreamGetsItsCurvesAttachedByTheMarker)
{
    kaanimdata_s *anim = over(stream_one_chunk(), [](int h) { return KaAnimDataRead(h); });
    ASSERT_TRUE(anim);
    EXPECT_EQ(isBitCountTable, 1);
    EXPECT_STREQ(anim->node_names, "root");
    EXPECT_EQ(anim->length, 64.0f);
    ASSERT_EQ(anim->nchunks, 1);
    kaanimdatachunk_s *c = anim->chunks[0];
    ASSERT_TRUE(c);
    EXPECT_EQ(c->numnodes, 2);
    EXPECT_EQ(c->numcurves, 2);
    EXPECT_EQ(c->animcurvesets[1], nullptr) << "byte 0: no set";
    kaanimcurveset_s *s = c->animcurvesets[0];
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ncurves, 9);
    EXPECT_EQ(s->flags, 0x0Bu);
    EXPECT_EQ(s->constants[8], 9.0f);
    for (int k : {0, 2, 3, 5, 6, 7, 8})
        EXPECT_EQ(s->set[k], nullptr) << k;
    // Markers take curves in channel order: channel 1 meets the first marker and gets curve 0,
    // channel 4 gets curve 1. The sets point into the chunk's block and own no curve themselves.
    ASSERT_EQ(s->set[1], &c->curves[0]);
    ASSERT_EQ(s->set[4], &c->curves[1]);
    EXPECT_EQ(s->set[1]->animkeys, &c->keys[0]);
    // Curve 0 used keys 0 and 1, so curve 1 starts at key 2. This also shows that the junk pointer
    // stored in the record was replaced.
    EXPECT_EQ(s->set[4]->animkeys, &c->keys[2]);
    EXPECT_EQ(s->set[4]->flags, (uint32_t)KAANIMCURVE_STEP);
    EXPECT_EQ(c->keys[1].time, 33.0f);
    EXPECT_EQ(c->keys[0].tangent, 0.5f);
    EXPECT_EQ(c->keys[0].value, 10.0f);

    // The blocks go with the chunk; the curves are not freed one by one.
    std::vector<void *> blocks = {anim, c, c->keys, c->curves, c->animcurvesets, s, anim->node_names};
    // set[4] points into the middle of the c->curves block, so it can't be freed as a block of its
    // own the way a curve from KaAnimCurveCreate is.
    KaAnimDataDestroy(anim);
    for (void *b : blocks)
        EXPECT_FALSE(om_kamem_live(b));
}

TEST_F(KaAnim, DamagedStreamsAreRefused)
{
    // Runs the reader inside fatal_of, so the result is the refusal message, or an empty string if
    // the stream was accepted.
    auto read = [&](const Bytes &b) { return fatal_of([&] { over(b, [](int h) { return KaAnimDataRead(h); }); }); };
    // A chunk header with the given counts, then the given rest.
    auto chunk = [](int numnodes, int nkeys, int ncurves) {
        Bytes b;
        b.i32(0).f32(10).i32(1).i32(numnodes).i32(nkeys);
        // At most four keys are really written, so a large nkeys claims far more data than the
        // stream has.
        for (int i = 0; i < nkeys && i < 4; i++)
            b.key(1, 1, 1, 1);
        b.i32(ncurves);
        return b;
    };
    EXPECT_EQ(read(chunk(0, 0, 0)), "assert");
    EXPECT_EQ(read(chunk(-2, 0, 0)), "assert");

    // A million keys of 16 bytes each is the 16000000 in the message, while the stream holds four.
    Bytes keys = chunk(1, 1000000, 0);
    EXPECT_NE(read(keys).find("KaAnimDataRead : the keys needs 16000000 bytes"), std::string::npos) << read(keys);
    Bytes names;
    names.i32(0x7FFFFFF0);
    EXPECT_NE(read(names).find("the node names needs"), std::string::npos) << read(names);
    Bytes chunks;
    // With 8-byte pointers this many chunks need 2^31 bytes, one more than a signed 32-bit size
    // can express.
    chunks.i32(0).f32(10).i32(0x10000000);
    EXPECT_NE(read(chunks).find("the chunks needs"), std::string::npos) << read(chunks);

    // Two keyed channels, one curve.
    Bytes more = chunk(1, 1, 1);
    // The first marker takes the single curve and the second finds none left.
    more.curve(1, 1, 0).u8(2).i32(0).f32(M).f32(M);
    EXPECT_EQ(read(more), "KaAnimDataRead : chunk 0 has more keyed channels than its 1 curves");
    // A curve asking for more keys than the block holds.
    Bytes few = chunk(1, 3, 1);
    few.curve(1, 5, 0).u8(1).i32(0).f32(M);
    EXPECT_EQ(read(few), "KaAnimDataRead : curve 0 of chunk 0 needs 5 keys, 3 are left");
    // Cut short inside the constants.
    Bytes cut = stream_one_chunk();
    // The stream ends with 36 bytes of constants and one byte for node 1. Without the last 10
    // bytes 27 remain, which is six whole floats and the 3 bytes named in the message.
    cut.s.resize(cut.s.size() - 10);
    EXPECT_NE(read(cut).find("a curve set's constants needs 4 bytes, the file has 3 left"), std::string::npos)
        << read(cut);
    // Names stored without a terminator still end inside their block.
    Bytes bare;
    // The same stream shows that an animation with no chunks is accepted.
    bare.i32(3).raw("abc", 3).f32(2).i32(0);
    kaanimdata_s *a = over(bare, [](int h) { return KaAnimDataRead(h); });
    EXPECT_STREQ(a->node_names, "abc");
    KaAnimDataDestroy(a);
}

// An animation built as the level objects build theirs, written and read back.
TEST_F(KaAnim, TheWriterGivesWhatTheReaderTakes)
{
    kaanimdata_s *anim = KaAnimDataCreate(2);
    anim->length = 40.0f;
    // KaAnimDataDestroy frees the names too, so they must come from the engine's allocator and
    // can't be a string literal.
    anim->node_names = (char *)KaMemAllocFn(6, "test", 1);
    memcpy(anim->node_names, "joint", 6);
    for (int c = 0; c < 2; c++) {
        kaanimdatachunk_s *chunk = KaAnimDataChunkCreate(3);
        anim->chunks[c] = chunk;
        // Different channel counts on different nodes show that this form stores each set's own
        // count, and that nodes without a set keep their place.
        kaanimcurveset_s *s = KaAnimCurveSetCreate(c == 0 ? 9 : 4);
        chunk->animcurvesets[c == 0 ? 0 : 2] = s;
        s->flags = 0x21u + (uint32_t)c;
        for (int k = 0; k < s->ncurves; k++)
            s->constants[k] = (float)(k + 10 * c);
        for (int k : {2, 3}) {
            kaanimcurve_s *cv = KaAnimCurveCreate(k);
            cv->mask = 0x10001u * (uint32_t)k;
            cv->flags = (uint32_t)(k & 1);
            // Key times are absolute, so those of the second chunk start at 33 and not at 1.
            for (int i = 0; i < k; i++)
                cv->animkeys[i] = {(float)(1 + i + 32 * c), 0.25f * (float)i, -1.0f, 100.0f * (float)k + (float)i};
            s->set[k] = cv;
            // Replaces the number the loop above put here. The reader attaches curves by the
            // marker, so a keyed channel without it would read back as a constant.
            s->constants[k] = M;
        }
    }
    int w = KaFileOpen("anim.bin", 1);
    ASSERT_GT(w, 0);
    KaAnimDataWrite(w, anim);
    KaFileClose(w);
    std::string bytes = kafile_host0::read("anim.bin");
    // Five letters and the terminator give the leading 6, low byte first.
    EXPECT_EQ(bytes.substr(0, 10), std::string("\x06\0\0\0joint\0", 10));

    int r = KaFileOpen("anim.bin", 0);
    ASSERT_GT(r, 0);
    kaanimdata_s *back = KaAnimDataRead(r);
    EXPECT_EQ(KaFilePos(r), (int)bytes.size()) << "read to its end";
    KaFileClose(r);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->node_names, "joint");
    EXPECT_EQ(back->length, 40.0f);
    ASSERT_EQ(back->nchunks, 2);
    for (int c = 0; c < 2; c++) {
        kaanimdatachunk_s *a = anim->chunks[c], *b = back->chunks[c];
        ASSERT_EQ(b->numnodes, 3);
        // The built chunk has 0 in numcurves, as KaAnimDataChunkCreate leaves it, so the 2 read
        // back was counted from the curves in the sets.
        EXPECT_EQ(b->numcurves, 2);
        for (int i = 0; i < 3; i++) {
            kaanimcurveset_s *sa = a->animcurvesets[i], *sb = b->animcurvesets[i];
            ASSERT_EQ(sa == nullptr, sb == nullptr) << "chunk " << c << " node " << i;
            if (!sa)
                continue;
            EXPECT_EQ(sb->flags, sa->flags);
            ASSERT_EQ(sb->ncurves, sa->ncurves);
            for (int k = 0; k < sa->ncurves; k++) {
                EXPECT_EQ(sb->constants[k], sa->constants[k]);
                ASSERT_EQ(sb->set[k] == nullptr, sa->set[k] == nullptr) << k;
                if (!sa->set[k])
                    continue;
                EXPECT_EQ(sb->set[k]->mask, sa->set[k]->mask);
                EXPECT_EQ(sb->set[k]->flags, sa->set[k]->flags);
                ASSERT_EQ(sb->set[k]->numkeys, sa->set[k]->numkeys);
                EXPECT_EQ(memcmp(sb->set[k]->animkeys, sa->set[k]->animkeys, sa->set[k]->numkeys * 16), 0);
            }
        }
    }
    // The two copies are laid out differently: here each curve is a separate allocation freed with
    // its set, while those of back lie in one block per chunk. The same call has to handle both.
    KaAnimDataDestroy(anim);
    KaAnimDataDestroy(back);
}

TEST_F(KaAnim, CurvesAndSetsInTheCurveStreamForm)
{
    kaanimcurve_s *cv = KaAnimCurveCreate(2);
    cv->mask = 0x81;
    cv->flags = 1;
    cv->animkeys[0] = {1, 0.5f, 2, 3};
    cv->animkeys[1] = {3, 0, 4, 5};
    int w = KaFileOpen("curve.bin", 1);
    KaAnimCurveWrite(w, cv);
    KaAnimCurveWrite(w, nullptr);
    KaAnimKeyWrite(w, nullptr);
    KaFileClose(w);
    Bytes want;
    // A curve is a presence word of 1, the key count, the mask, the keys, and the flags after the
    // keys. A null curve is the single word 0, which ends this stream.
    want.i32(1).i32(2).i32(0x81).key(1, 0.5f, 2, 3).key(3, 0, 4, 5).i32(1).i32(0);
    EXPECT_EQ(kafile_host0::read("curve.bin"), want.s) << "a null key writes nothing";

    // b starts as a non-null value, so finding null later proves that the reader returned it.
    kaanimcurve_s *a = nullptr, *b = (kaanimcurve_s *)1;
    over(want, [&](int h) {
        a = KaAnimCurveRead(h);
        b = KaAnimCurveRead(h);
        return 0;
    });
    ASSERT_TRUE(a);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->mask, 0x81u);
    EXPECT_EQ(a->flags, 1u);
    ASSERT_EQ(a->numkeys, 2u);
    EXPECT_EQ(memcmp(a->animkeys, cv->animkeys, 32), 0);
    KaAnimCurveDestroy(a);

    Bytes none;
    // Marked present but with no keys, which is refused; an absent curve has to be written as the
    // word 0.
    none.i32(1).i32(0);
    EXPECT_EQ(fatal_of([&] { over(none, [](int h) { return KaAnimCurveRead(h); }); }), "assert");
    Bytes huge;
    // The count asks for 1600000 bytes of keys where only the mask word is left.
    huge.i32(1).i32(100000).i32(0);
    EXPECT_NE(fatal_of([&] { over(huge, [](int h) { return KaAnimCurveRead(h); }); }).find("KaAnimCurveRead : "),
              std::string::npos);

    // A set: nine constants and nine curves, whatever its own channel count.
    kaanimcurveset_s *s = KaAnimCurveSetCreate(3);
    s->flags = 0x1B;
    s->constants[0] = 7;
    s->constants[2] = 9;
    // The set takes over cv here, and the destroy with freecurves at the end of the test releases
    // it.
    s->set[1] = cv;
    w = KaFileOpen("set.bin", 1);
    KaAnimCurveSetWrite(w, s);
    KaAnimCurveSetWrite(w, nullptr);
    KaFileClose(w);
    Bytes set;
    // Presence word, flags, then the three constants the set has. The loop below pads them with
    // zeros up to nine.
    set.i32(1).i32(0x1B).f32(7).f32(0).f32(9);
    for (int k = 3; k < 9; k++)
        set.f32(0);
    // Channel 0 has no curve and takes one word, then comes the curve of channel 1 in the form
    // checked above. Seven more absent curves bring the number to nine.
    set.i32(0).i32(1).i32(2).i32(0x81).key(1, 0.5f, 2, 3).key(3, 0, 4, 5).i32(1);
    for (int k = 2; k < 9; k++)
        set.i32(0);
    // The null set written second is one word of 0, with no constants or curves after it.
    set.i32(0);
    EXPECT_EQ(kafile_host0::read("set.bin"), set.s);
    KaAnimCurveSetDestroy(s, 1);
}

// --- utilities ------------------------------------------------------------------------

TEST_F(KaAnim, FindVersionReadsTheFirstWord)
{
    // A missing file is reported as all bits set, not as a fatal error.
    EXPECT_EQ(KaAnimDataFindVersion("none.anm"), 0xFFFFFFFFu);
    kafile_host0::file("v2.anm", std::string("\x02\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0\0\0", 18));
    EXPECT_EQ(KaAnimDataFindVersion("v2.anm"), 2u);
    kafile_host0::file("short.anm", std::string("\x01\x02", 2));
    EXPECT_EQ(KaAnimDataFindVersion("short.anm"), 0x0201u) << "the rest of the zeroed buffer";
}

TEST(KaAnimScale, KeysMoveInTimeAndSlopesFollow)
{
    kaanimcurve_s *cv = KaAnimCurveCreate(2);
    cv->animkeys[0] = {1, 0.5f, 3, 7};
    cv->animkeys[1] = {3, 0.25f, -6, 8};
    // Times become time * 2 + 5, so 1 and 3 turn into 7 and 11. Stretching time by 2 halves inv_dt
    // and the tangents, while the values stay as they are.
    om_test::on_console_thread([&] { KaAnimCurveScale(cv, 2.0f, 5.0f); });
    EXPECT_EQ(cv->animkeys[0].time, 7.0f);
    EXPECT_EQ(cv->animkeys[1].time, 11.0f);
    EXPECT_EQ(cv->animkeys[0].inv_dt, 0.25f);
    EXPECT_EQ(cv->animkeys[1].inv_dt, 0.125f);
    EXPECT_EQ(cv->animkeys[0].tangent, 1.5f);
    EXPECT_EQ(cv->animkeys[1].tangent, -3.0f);
    EXPECT_EQ(cv->animkeys[1].value, 8.0f);
    // Works on the keys already scaled once. Every time collapses to the offset, and the divisions
    // by zero give the largest float with the sign of the dividend instead of infinity.
    om_test::on_console_thread([&] { KaAnimCurveScale(cv, 0.0f, 1.0f); });
    EXPECT_EQ(cv->animkeys[0].time, 1.0f);
    EXPECT_EQ(cv->animkeys[0].inv_dt, FLT_MAX) << "the console's division by zero";
    EXPECT_EQ(cv->animkeys[1].tangent, -FLT_MAX);
    KaAnimCurveDestroy(cv);
}

TEST_F(KaAnim, TheOldLoaderIsObsolete)
{
    // The test never creates a.anm, yet the message is about the loader and not about a missing
    // file.
    EXPECT_EQ(fatal_of([] { KaAnimDataLoad("a.anm"); }), "Obsolete - do not use!!!");
}

TEST_F(KaAnim, TheBufferLoaderChecksTheNewFormatAndEndsInTheStub)
{
    // version 2, base 0x100000, data 0x100010, then a body.
    Bytes file;
    file.i32(2).i32(0x100000).i32(0x100010).raw("body", 4);
    kafile_host0::file("cut.anm", file.s);
    std::vector<char> mem(256, 'x');
    // Starting three bytes into the buffer makes the loader align the cursor itself.
    char *start = mem.data() + 3;
    void *cursor = start;
    om_stub_set_continue(true);
    EXPECT_EQ(KaAnimData2LoadBuff("cut.anm", &cursor, mem.data() + mem.size()), nullptr);
    // Rounds up to the next multiple of 16: an address ending in 3 gives 3 + 15 = 18, cut down to
    // 16.
    char *image = (char *)(((uintptr_t)start + 15) & ~(uintptr_t)15);
    EXPECT_EQ(cursor, image + 16) << "aligned, then past the file";
    uint32_t words[3];
    memcpy(words, image, 12);
    EXPECT_EQ(words[0], 2u);
    // The stored base is replaced by the distance between where the image was loaded and the base
    // it was built for, kept to 32 bits.
    EXPECT_EQ(words[1], (uint32_t)((uintptr_t)image - 0x100000));
    EXPECT_EQ(words[2], 0u) << "data cleared";
    EXPECT_EQ(std::string(image + 12, 4), "body");

    Bytes old;
    old.i32(1).i32(0).i32(0);
    kafile_host0::file("old.anm", old.s);
    auto load = [&](const char *name, size_t room) {
        // Each call gets a fresh cursor at the start of the buffer, so room is the exact space
        // offered whatever earlier loads used.
        void *c = mem.data();
        return fatal_of([&] { KaAnimData2LoadBuff(name, &c, mem.data() + room); });
    };
    EXPECT_EQ(load("old.anm", 256), "KaAnimDataLoadBuff: Is in old format, expecting new format.");
    EXPECT_EQ(load("none.anm", 256),
              "Could not read from <none.anm>, either file is not there or the buffer may be full");
    // The file is 16 bytes and the room 10; the message is the same as for a missing file.
    EXPECT_EQ(load("cut.anm", 10),
              "Could not read from <cut.anm>, either file is not there or the buffer may be full")
        << "a file larger than the room is not loaded";
    // The first byte matches the new version, but two bytes can't fill the three-word header, so
    // the file is refused as old.
    kafile_host0::file("tiny.anm", std::string("\x02\0", 2));
    EXPECT_EQ(load("tiny.anm", 256), "KaAnimDataLoadBuff: Is in old format, expecting new format.")
        << "shorter than its header";
}

} // namespace
