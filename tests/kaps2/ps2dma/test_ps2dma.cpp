// The console packet builders and the scratchpad: the exact bytes of tags,
// DIRECT blocks, particle sets and effect lists, and the scratchpad stack
// with its two fatal errors.
#include "kaps2/ps2dma.h"

#include "kamath/katrig.h"
#include "tests/kacore/fatal_catch.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

// Runs the packet builders on a 16-byte aligned buffer and compares the raw words they leave at
// fixed offsets. The builders share two globals, the open DMA tag and the open DIRECT block: a
// begin call records its header there, and the matching close computes a count from the end
// pointer and patches it into that header. The scratchpad tests drive a third global, the stack
// pointer, up and down. The fixture resets all three before each test and fills the buffer with
// 0xAA, so an untouched byte can be told from a written zero.
struct alignas(16) Buf {
    uint8_t b[4096];
};

uint32_t word(const void *p, size_t at)
{
    uint32_t v;
    memcpy(&v, (const uint8_t *)p + at, 4);
    return v;
}

// Comparing bit patterns is stricter than comparing floats: -0.0f equals 0.0f as a float but fails
// here.
uint32_t bits(float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

float flt(const void *p, size_t at)
{
    float f;
    memcpy(&f, (const uint8_t *)p + at, 4);
    return f;
}

class Ps2Dma : public ::testing::Test {
protected:
    Buf buf;
    void SetUp() override
    {
        memset(buf.b, 0xAA, sizeof buf.b);
        // Null means that no tag is open. A pointer left by an earlier test would aim into that
        // test's dead buffer, and the next close would write its count there.
        om_dmatag_curr = nullptr;
        om_direct_curr = nullptr;
        om_scratch_ptr = om_scratch;
        KaTrigInit();
    }
    void TearDown() override
    {
        // One test overwrites entries of KaTrigTable, so the real table is rebuilt here as well,
        // for whatever runs next in the same program.
        om_scratch_ptr = om_scratch;
        KaTrigInit();
    }
};

TEST_F(Ps2Dma, EveryTagWritesItsFourWordsAndIsRemembered)
{
    // Starting at 32 leaves bytes in front of the tag, so the check of byte 31 can catch a write
    // before it; the tag covers 32 to 47 and byte 48 guards the other side.
    void *at = buf.b + 32;
    const void *addr = (const void *)(uintptr_t)0x00123450;
    struct row_s {
        const char *name;
        // Lambdas without captures convert to plain function pointers, so builders with different
        // argument lists fit one column; a row ignores the arguments its builder does not take.
        void *(*make)(void *, const void *);
        uint32_t w[4];
    } rows[] = {
        {"Cnt", [](void *p, const void *) { return vpDmaTag_Cnt(p); }, {0x10000000, 0, 0, 0}},
        {"CntEx", [](void *p, const void *) { return vpDmaTag_CntEx(p, 0x11, 0x22); }, {0x10000000, 0, 0x11, 0x22}},
        {"Next", [](void *p, const void *a) { return vpDmaTag_Next(p, a); }, {0x20000000, 0x123450, 0, 0}},
        {"Next 0", [](void *p, const void *) { return vpDmaTag_Next(p, nullptr); }, {0x20000000, 0, 0, 0}},
        {"RefEx", [](void *p, const void *a) { return vpDmaTag_RefEx(p, a, 3, 4); }, {0x30000000, 0x123450, 3, 4}},
        {"Call", [](void *p, const void *a) { return vpDmaTag_Call(p, a); }, {0x50000000, 0x123450, 0, 0}},
        {"CallEx", [](void *p, const void *a) { return vpDmaTag_CallEx(p, a, 5, 6); }, {0x50000000, 0x123450, 5, 6}},
        {"Ret", [](void *p, const void *) { return vpDmaTag_Ret(p); }, {0x60000000, 0, 0, 0}},
        {"RetEx", [](void *p, const void *) { return vpDmaTag_RetEx(p, 0x11000000, 0x6C01003C); },
         {0x60000000, 0, 0x11000000, 0x6C01003C}},
    };
    for (const row_s &r : rows) {
        // Refilled for each row, so that no word can pass on a value the previous builder left
        // behind.
        memset(buf.b, 0xAA, sizeof buf.b);
        om_dmatag_curr = nullptr;
        EXPECT_EQ(r.make(at, addr), buf.b + 48) << r.name;
        EXPECT_EQ((void *)om_dmatag_curr, at) << r.name;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(word(at, 4 * i), r.w[i]) << r.name << " word " << i;
        EXPECT_EQ(buf.b[31], 0xAA) << r.name;
        EXPECT_EQ(buf.b[48], 0xAA) << r.name;
    }
}

TEST_F(Ps2Dma, CopiesLeaveTheOpenTagAlone)
{
    vpDmaTag_CntEx(buf.b, 7, 8);
    DmaTag *open = om_dmatag_curr;
    EXPECT_EQ(vpDmaTag_Copy(buf.b + 64, buf.b), buf.b + 80);
    EXPECT_EQ(memcmp(buf.b + 64, buf.b, 16), 0);
    // The repointed copy differs from its source in word 1 alone: the address becomes 0xBEEF0,
    // while the id in word 0 and the data words 7 and 8 are carried over.
    EXPECT_EQ(vpDmaTag_RepointCopy(buf.b + 96, buf.b, (const void *)(uintptr_t)0xBEEF0), buf.b + 112);
    EXPECT_EQ(word(buf.b, 96), 0x10000000u);
    EXPECT_EQ(word(buf.b, 100), 0xBEEF0u);
    EXPECT_EQ(word(buf.b, 104), 7u);
    EXPECT_EQ(word(buf.b, 108), 8u);
    // If a copy became the open tag, the next close would put its count into the copy and leave
    // the original at 0.
    EXPECT_EQ(om_dmatag_curr, open);
}

TEST_F(Ps2Dma, CloseCountsTheQuadwordsAfterTheTagAndPads)
{
    struct row_s {
        size_t end;       // bytes after the tag's start, word-aligned
        size_t padded;    // where the closed chain ends
        // The tag itself is not counted: count = (padded - 16) / 16. An end at 20 pads to 32 and
        // gives 1; an end at 16 gives 0.
        uint32_t count;
    } rows[] = {
        {16, 16, 0},   // right after the tag: no payload
        {20, 32, 1},   // 4 bytes past a boundary: 12 zero bytes
        {28, 32, 1},
        {32, 32, 1},
        {16 + 16 * 200, 16 + 16 * 200, 200},
    };
    for (const row_s &r : rows) {
        memset(buf.b, 0xAA, sizeof buf.b);
        // CALL has a nonzero id, so the check of word 0 also shows that writing the count keeps
        // the id bits.
        vpDmaTag_Call(buf.b, nullptr);
        EXPECT_EQ(vpDmaTag_Close(buf.b + r.end), buf.b + r.padded) << r.end;
        EXPECT_EQ(word(buf.b, 0), 0x50000000u | r.count) << r.end;
        for (size_t i = r.end; i < r.padded; i++)
            EXPECT_EQ(buf.b[i], 0) << r.end << " byte " << i;
        EXPECT_EQ(buf.b[r.padded], 0xAA) << r.end;
    }
    // A count already in the tag is replaced; the id stays.
    vpDmaTag_Ret(buf.b);
    // This close stores (80 - 16) / 16 = 4. The next one ends at 48 and must store 2; adding or
    // OR-ing into the old count would both give 6. It also shows that a tag stays open after its
    // close.
    vpDmaTag_Close(buf.b + 16 * 5);
    EXPECT_EQ(vpDmaTag_Close(buf.b + 16 * 3), buf.b + 48);
    EXPECT_EQ(word(buf.b, 0), 0x60000002u);
}

TEST_F(Ps2Dma, CloseWithNoTagOpenOnlyPads)
{
    EXPECT_EQ(vpDmaTag_Close(buf.b + 4), buf.b + 16);
    EXPECT_EQ(word(buf.b, 4), 0u);
    EXPECT_EQ(word(buf.b, 0), 0xAAAAAAAAu);
}

TEST_F(Ps2Dma, DirectBlocksCountTheirQuadwords)
{
    // The DIRECT word sits in the last 4 bytes of a quadword, so that its data starts on a 16-byte
    // boundary: 12 + 4 = 16. The close at 96 then counts (96 - 16) / 16 = 5.
    EXPECT_EQ(vtBeginDirect(buf.b + 12, 0), buf.b + 16);
    EXPECT_EQ(word(buf.b, 12), 0x50000000u);
    EXPECT_EQ(vtCloseDirect(buf.b + 16 + 16 * 5), buf.b + 96);
    EXPECT_EQ(word(buf.b, 12), 0x50000005u);

    EXPECT_EQ(vtBeginDirect(buf.b + 124, 1), buf.b + 128);
    EXPECT_EQ(vtCloseDirect(buf.b + 128), buf.b + 128);
    EXPECT_EQ(word(buf.b, 124), 0xD0000000u) << "asked for: bit 31; nothing follows";
    EXPECT_EQ(word(buf.b, 12), 0x50000005u) << "the earlier block is closed already";
}

TEST_F(Ps2Dma, AParticleSetHoldsThirtyTwoFreshParticles)
{
    int size = -1;
    // Opened at 2048, well beyond the 1072 bytes the set takes, so that the two cannot overlap.
    vpDmaTag_Cnt(buf.b + 2048);
    EXPECT_EQ(CreateDmaParticleSet(buf.b, &size), buf.b);
    // 16 bytes of tag, 16 of giftag, 32 particles of 32 bytes and a last quadword: 16 + 16 + 1024
    // + 16 = 1072. The count in the tag leaves the tag out: 1056 / 16 = 66 = 0x42.
    EXPECT_EQ(size, 1072);
    EXPECT_EQ((void *)om_dmatag_curr, buf.b + 2048) << "the caller's open tag stays open";
    EXPECT_EQ(word(buf.b, 0), 0x60000042u);
    EXPECT_EQ(word(buf.b, 4), 0u);
    EXPECT_EQ(word(buf.b, 8), 0u);
    EXPECT_EQ(word(buf.b, 12), 0x6C418000u);
    static const uint8_t giftag[16] = {0x20, 0x80, 0, 0, 0, 0x40, 0x02, 0x90, 0x31, 0x35, 0x35, 0x35, 5, 0, 0, 0};
    EXPECT_EQ(memcmp(buf.b + 16, giftag, 16), 0);
    for (int i = 0; i < 32; i++) {
        const uint8_t *p = buf.b + 32 + 32 * i;
        const float want[8] = {0, 0, 0, -1.0f, 0, 0, 0, 128.0f};
        for (int k = 0; k < 8; k++)
            EXPECT_EQ(word(p, 4 * k), bits(want[k])) << "particle " << i << " word " << k;
    }
    EXPECT_EQ(word(buf.b, 1056), 0x17000000u);
    for (int i = 1060; i < 1072; i++)
        EXPECT_EQ(buf.b[i], 0) << i;
    EXPECT_EQ(buf.b[1072], 0xAA);
}

TEST_F(Ps2Dma, AnEffectListHasItsTagsCornersAndDefaultLook)
{
    // Fixture angles where the entries below read the table, so that every
    // value is exact.
    KaTrigTable[0x4000 + 0x200 * 10] = 0.5f;
    // Entry i reads its sine at 0x200 * i and its cosine 0x4000 further on. Halves and quarters
    // have exact float values, so the products below can be compared without a tolerance.
    KaTrigTable[0x200 * 10] = 0.25f;
    KaTrigTable[0x4000 + 0x200 * 50] = 0.75f;
    KaTrigTable[0x200 * 50] = -0.5f;
    int size = -1;
    EXPECT_EQ(CreateDmaPartEffectList(buf.b, &size), buf.b);
    // Two tags with their first quadwords take 96 bytes, then come 64 entries of 32 bytes and a
    // last quadword: 96 + 2048 + 16 = 2160. The second tag starts at 32, so its count is (2160 -
    // 48) / 16 = 132 = 0x84.
    EXPECT_EQ(size, 2160);
    const uint32_t head[4] = {0x60000001, 0, 0x11000000, 0x6C01003C};
    const uint32_t body[4] = {0x60000084, 0, 0x11000000, 0x6C83003D};
    const uint32_t corners[8] = {56, 72, 200, 72, 56, 184, 200, 184};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(word(buf.b, 4 * k), head[k]) << k;
        EXPECT_EQ(word(buf.b, 32 + 4 * k), body[k]) << k;
    }
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(word(buf.b, 48 + 4 * k), corners[k]) << k;
    EXPECT_EQ(word(buf.b, 20), 0u);
    for (int at : {16, 24, 28})
        EXPECT_EQ(word(buf.b, at), 0xAAAAAAAAu) << "the game's own word at " << at;
    for (int at = 80; at < 96; at++)
        EXPECT_EQ(buf.b[at], 0xAA) << at;

    struct row_s {
        int i;
        // The rows fit a scale of 128 + 2 * i with c and s as cosine and sine: -10(c + s), 4(c -
        // s), 20s, -8c, 10(c - s), 4(c + s). Entry 10 has scale 148, c = 0.5 and s = 0.25, so word
        // 0 is -7.5 * 148 = -1110.
        float w[6];
        uint32_t low[4];
    } rows[] = {
        // cos 0 = 1, sin 0 = 0 from the real table.
        {0, {-1280.0f, 512.0f, 0.0f, -1024.0f, 1280.0f, 512.0f}, {128, 80, 0, 16}},
        {10, {-1110.0f, 148.0f, 740.0f, -592.0f, 370.0f, 444.0f}, {118, 70, 0, 16}},
        {50, {-570.0f, 1140.0f, -2280.0f, -1368.0f, 2850.0f, 228.0f}, {78, 30, 0, 14}},
    };
    for (const row_s &r : rows) {
        const uint8_t *p = buf.b + 96 + 32 * r.i;
        // The first four words carry a byte in the lowest 8 bits of the float, which costs it some
        // mantissa bits. Words 4 and 5 are whole floats and are compared as such.
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(word(p, 4 * k), (bits(r.w[k]) & ~0xFFu) | r.low[k]) << "entry " << r.i << " word " << k;
        EXPECT_EQ(flt(p, 16), r.w[4]) << "entry " << r.i;
        EXPECT_EQ(flt(p, 20), r.w[5]) << "entry " << r.i;
    }
    for (int i = 0; i < 64; i++) {
        const uint8_t *p = buf.b + 96 + 32 * i;
        EXPECT_EQ(p[0], 128 - i);
        EXPECT_EQ(p[4], 80 - i);
        EXPECT_EQ(p[8], 0);
        // The last byte holds 16 up to entry 48, where 64 - i is 16 as well, then falls by one per
        // entry to 1 at entry 63.
        EXPECT_EQ(p[12], i < 49 ? 16 : 64 - i) << i;
        EXPECT_EQ(word(p, 24), 0xAAAAAAAAu) << "word 6 of entry " << i << " is not written";
        EXPECT_EQ(word(p, 28), 0xAAAAAAAAu) << "word 7 of entry " << i << " is not written";
    }
    EXPECT_EQ(word(buf.b, 2144), 0x14000302u);
    for (int i = 2148; i < 2160; i++)
        EXPECT_EQ(buf.b[i], 0) << i;
    EXPECT_EQ(buf.b[2160], 0xAA);
}

TEST_F(Ps2Dma, LinkedSetsChainInArrayOrderAndTheLastReturns)
{
    // One vector keeps both buffers in a single array, which makes the pointer differences below
    // well defined. Set b starts at 1072 = 67 * 16, so it stays aligned.
    std::vector<Buf> mem(2);
    uint8_t *a = mem[0].b, *b = mem[0].b + 1072, *c = mem[1].b;
    int size;
    for (uint8_t *s : {a, b, c})
        CreateDmaParticleSet(s, &size);

    uint8_t *one[] = {b};
    LinkDmaParticalSets(one, 1);
    EXPECT_EQ(word(b, 0), 0x60000042u);
    EXPECT_EQ(word(b, 4), 0u);

    // Array order, not memory order: c lies after a and b, so the step from
    // c back to a is negative.
    uint8_t *three[] = {b, c, a};
    // Word 1 receives the byte distance from a set to its successor, not an address: b to c is
    // 4096 - 1072 = 3024, and c to a is -4096, stored as 0xFFFFF000.
    LinkDmaParticalSets(three, 3);
    EXPECT_EQ(word(b, 0), 0x20000042u) << "NEXT, the count kept";
    EXPECT_EQ(word(b, 4), (uint32_t)(c - b));
    EXPECT_EQ(word(c, 0), 0x20000042u);
    EXPECT_EQ(word(c, 4), (uint32_t)(int32_t)(a - c));
    EXPECT_EQ(word(a, 0), 0x60000042u);
    EXPECT_EQ(word(a, 4), 0u);
    EXPECT_EQ(word(b, 12), 0x6C418000u) << "the data words stay";

    // A set that was a NEXT returns again when it ends a chain.
    uint8_t *two[] = {a, b};
    LinkDmaParticalSets(two, 2);
    EXPECT_EQ(word(b, 0), 0x60000042u);
    EXPECT_EQ(word(b, 4), 0u);
    EXPECT_EQ(word(a, 4), 1072u);

    LinkDmaParticalSets(three, 0);
    LinkDmaParticalSets(three, -1);
    EXPECT_EQ(word(b, 0), 0x60000042u) << "n below 1 does nothing";
    EXPECT_EQ(word(c, 0), 0x20000042u);
}

TEST_F(Ps2Dma, ScratchBlocksStackAndReleaseInReverse)
{
    uint8_t *start = om_scratch;
    // A request is rounded up to 8 bytes and 8 more hold the link: 1 takes 16, 8 takes 16, 4416
    // takes 4424 and 0 still takes 8. Blocks are therefore aligned to 8, not to 16.
    EXPECT_EQ(KaScratchAlloc32(1), start);
    EXPECT_EQ(om_scratch_ptr, start + 16);
    EXPECT_EQ(KaScratchAlloc32(8), start + 16);
    EXPECT_EQ(om_scratch_ptr, start + 32) << "8 bytes and the link";
    EXPECT_EQ(KaScratchAlloc32(4416), start + 32);
    EXPECT_EQ(om_scratch_ptr, start + 32 + 4416 + 8);
    EXPECT_EQ(KaScratchAlloc32(0), start + 32 + 4416 + 8);
    EXPECT_EQ(om_scratch_ptr, start + 32 + 4416 + 16);

    // A release returns the start of the block it drops, which is also the new top.
    EXPECT_EQ(KaScratchRelease(), start + 32 + 4416 + 8);
    EXPECT_EQ(KaScratchRelease(), start + 32);
    EXPECT_EQ(KaScratchRelease(), start + 16);
    EXPECT_EQ(KaScratchRelease(), start);
    EXPECT_EQ(om_scratch_ptr, start);
}

TEST_F(Ps2Dma, TheScratchpadIsFullAtItsLastLinkSlot)
{
    // The largest block leaves its link in the last 8 bytes.
    EXPECT_EQ(fatal_catch::of([] { KaScratchAlloc32(0xFFF8); }), "");
    EXPECT_EQ(om_scratch_ptr, om_scratch + OM_SCRATCH_BYTES);
    EXPECT_EQ(KaScratchRelease(), om_scratch);

    KaScratchAlloc32(100);
    uint8_t *top = om_scratch_ptr;
    // The 100-byte block uses 104 + 8 = 112, leaving 65424. The second size, 65420, fits before
    // rounding but needs 65424 + 8. The last size would wrap to 0 if rounded up in 32 bits, so it
    // must be caught as well.
    for (uint32_t n : {0xFFF9u, 0xFFF0u - 100u, 0x10000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(fatal_catch::of([&] { KaScratchAlloc32(n); }),
                  "KaError - ps2dma(0) : KaScratchAlloc32: " + std::to_string(n) + " bytes overflow the scratchpad")
            << n;
        // A refused request leaves the stack as it was, so the same top serves all four sizes.
        EXPECT_EQ(om_scratch_ptr, top) << n;
    }
}

TEST_F(Ps2Dma, ReleasingAnEmptyScratchpadStopsTheGame)
{
    EXPECT_EQ(fatal_catch::of([] { KaScratchRelease(); }), "KaError - ps2dma(0) : KaScratchRelease: no block to release");
    EXPECT_EQ(om_scratch_ptr, om_scratch);
    KaPs2InitVU();
    EXPECT_EQ(om_scratch_ptr, om_scratch);
}

} // namespace
