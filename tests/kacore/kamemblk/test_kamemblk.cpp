/*
 * Tests two allocators: a pool that hands out equal elements from a free list, and a high arena
 * that carves blocks from the end of its free space. The pool tests create and destroy their own
 * pools. The High tests share g_arena and the free list behind freep, and the first three give
 * back what they took, so the next one finds a single free block of 100 units. FatalRequests runs
 * its cases on a game thread and ends with a block still taken, so it has to stay the last test on
 * the arena.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string.h>
#include <vector>

#include "kacore/kamem.h"
#include "kacore/kamemblk.h"
#include "kacore/kamemhi.h"
#include "tests/kacore/log_capture.h"

namespace {

// Checks the half-open range [from, to), so from == to passes without reading a byte.
bool all_bytes(const void *p, int from, int to, unsigned char v)
{
    for (int i = from; i < to; i++)
        if (((const unsigned char *)p)[i] != v)
            return false;
    return true;
}

TEST(Pool, HandsOutLastFreedFirstAndMarksBytes)
{
    // The last argument is the alignment less one: (12 + 15) & ~15 gives elements of 16 bytes,
    // each at a multiple of 16.
    kamemblk_s *pool = KaMemBlkCreate(12, 10, 15);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->size, 16) << "12 bytes rounded to the 16-byte alignment";
    std::set<void *> seen;
    void *e[10];
    for (void *&x : e) {
        x = KaMemBlkAlloc(pool);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ((uintptr_t)x % 16, 0u);
        EXPECT_TRUE(all_bytes(x, 0, 16, 0xFF));
        seen.insert(x);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ((char *)e[1] - (char *)e[0], 16) << "address order at first";
    EXPECT_EQ(KaMemBlkAlloc(pool), nullptr);
    // Freed in the order 2, 7, 4, so the list runs 4, 7, 2 and the next allocation must return
    // e[4].
    KaMemBlkFree(pool, e[2]);
    KaMemBlkFree(pool, e[7]);
    KaMemBlkFree(pool, e[4]);
    // A free element keeps the link to the next one in its first bytes, so the 0xFE mark starts
    // after sizeof(void *).
    EXPECT_TRUE(all_bytes(e[4], sizeof(void *), 16, 0xFE)) << "all but the link";
    EXPECT_EQ(KaMemBlkCheckFreeList(pool), 3);
    EXPECT_EQ(KaMemBlkAlloc(pool), e[4]);
    KaMemBlkDestroy(pool);
    EXPECT_FALSE(om_kamem_live(pool));

    kamemblk_s *tiny = KaMemBlkCreate(1, 2, 0);
    EXPECT_EQ(tiny->size, (int)sizeof(void *)) << "at least one link wide";
    KaMemBlkDestroy(tiny);
}

// A pool against a model: a stack of free elements (last freed on top).
TEST(Pool, RandomUseMatchesAStackModel)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 50; trial++) {
        int size = 1 + (int)(rng() % 40), count = 1 + (int)(rng() % 30);
        int mask = (1 << (rng() % 6)) - 1;
        kamemblk_s *pool = KaMemBlkCreate(size, count, mask);
        ASSERT_NE(pool, nullptr);
        std::vector<void *> model_free, taken;
        char *first = (char *)pool->free;
        EXPECT_EQ((uintptr_t)first & (uintptr_t)mask, 0u);
        // Pushed from the highest address down, so that the lowest element is on top and comes out
        // first.
        for (int i = count - 1; i >= 0; i--)
            model_free.push_back(first + (size_t)i * pool->size);
        for (int step = 0; step < 200; step++) {
            if (rng() % 2 && !taken.empty()) {
                size_t k = rng() % taken.size();
                void *x = taken[k];
                taken.erase(taken.begin() + (long)k);
                KaMemBlkFree(pool, x);
                model_free.push_back(x);
            } else {
                void *x = KaMemBlkAlloc(pool);
                if (model_free.empty()) {
                    ASSERT_EQ(x, nullptr);
                    continue;
                }
                ASSERT_EQ(x, model_free.back()) << "trial " << trial << " step " << step;
                model_free.pop_back();
                ASSERT_TRUE(all_bytes(x, 0, pool->size, 0xFF));
                taken.push_back(x);
            }
            ASSERT_EQ(pool->free_count, (int)model_free.size());
        }
        EXPECT_EQ(KaMemBlkCheckFreeList(pool), (int)model_free.size());
        KaMemBlkDestroy(pool);
    }
}

// One high arena per run (a second initialisation is fatal).
alignas(64) char g_arena[1600];
// Sets the arena up on the first call and does nothing later, so each High test can call it first
// and also run alone.
void ensure_arena(void)
{
    static bool done;
    if (!done)
        KaAllocHighInit(g_arena, sizeof g_arena);
    done = true;
}

// Walks the circular free list once from freep; returns the number of blocks and adds up their
// sizes in 16-byte units, headers included. An empty list gives 0 and 0. The limit of 1000 ends
// the walk when a damaged list doesn't lead back to freep.
int free_blocks(uint32_t *units)
{
    *units = 0;
    if (!freep)
        return 0;
    int n = 0;
    KaHighBlock *p = freep;
    do {
        n++;
        *units += p->size;
        p = p->next;
    } while (p != freep && n < 1000);
    return n;
}

TEST(High, CarvesFromTheEndOfTheFirstFit)
{
    ensure_arena();
    uint32_t units;
    ASSERT_EQ(free_blocks(&units), 1);
    EXPECT_EQ(units, 100u);
    EXPECT_EQ(freep, (KaHighBlock *)g_arena);
    // One byte needs one unit plus one for the header, so 100 - 2 = 98 units stay free and the
    // header lies at unit 98.
    char *p = (char *)KaAllocHigh(1);
    EXPECT_EQ(freep->size, 98u);
    EXPECT_EQ(p, g_arena + 98 * 16 + 16) << "16 bytes after the taken block's header";
    EXPECT_EQ(((KaHighBlock *)p - 1)->size, 2u);
    KaFreeHigh(p);
    ASSERT_EQ(free_blocks(&units), 1);
    EXPECT_EQ(units, 100u);
}

TEST(High, TheWholeArenaIsHandedOutOnce)
{
    ensure_arena();
    void *all = KaAllocHigh(99 * 16); // 99 units and the header: an exact fit
    ASSERT_EQ(all, g_arena + 16);
    EXPECT_EQ(KaAllocHigh(1), nullptr) << "nothing is left to hand out again";
    KaFreeHigh(all);
    uint32_t units;
    ASSERT_EQ(free_blocks(&units), 1);
    EXPECT_EQ(units, 100u);
}

TEST(High, AnyFreeOrderEndsInOneFreeBlock)
{
    ensure_arena();
    std::mt19937 rng(11);
    for (int trial = 0; trial < 500; trial++) {
        std::vector<char *> taken;
        for (;;) {
            int bytes = 1 + (int)(rng() % (trial % 2 ? 40 : 200));
            char *p = (char *)KaAllocHigh(bytes);
            if (!p)
                break;
            ASSERT_GE(p, g_arena + 16);
            ASSERT_LE(p + bytes, g_arena + sizeof g_arena);
            // Fills each byte asked for, so a block overlapping a neighbour's header would spoil
            // the list that the frees rebuild.
            memset(p, trial & 0xFF, (size_t)bytes);
            taken.push_back(p);
            // A block takes at least two units, so the 100 units hold 50 blocks at most; more than
            // 100 means the loop might not end.
            if (taken.size() > 100)
                FAIL() << "the arena handed out more than it holds";
        }
        std::shuffle(taken.begin(), taken.end(), rng);
        for (char *p : taken)
            KaFreeHigh(p);
        uint32_t units;
        ASSERT_EQ(free_blocks(&units), 1) << "trial " << trial;
        ASSERT_EQ(units, 100u) << "trial " << trial;
    }
}

TEST(High, FatalRequests)
{
    log_capture::install();
    struct Case {
        void (*fn)(void);
        const char *text;
    };
    const Case cases[] = {
        {[] { KaAllocHigh(0); }, "KaAllocHigh : request for 0 bytes of memory denied"},
        {[] { KaAllocHigh(-4); }, "KaAllocHigh : request for 0 bytes of memory denied"},
        {[] {
             ensure_arena();
             KaAllocHighInit(g_arena, 64);
         },
         "KaAllocHighInit : Already initialised\n"},
        {[] {
             // 215 bytes take 15 units from the end of the whole arena: the
             // pool would start at unit 86, 32 bytes past a 64-byte boundary.
             // (Its block stays taken: keep this case last.)
             ensure_arena();
             KaMemBlkCreateHigh(16, 2, 63);
         },
         "assert"},
    };
    for (const Case &c : cases) {
        std::string text = log_capture::fatal_of(c.fn);
        // The text names the source and line first; the comparison starts 4 characters on, after
        // ") : ". Without that mark the whole text is compared, so an empty result shows up as a
        // mismatch.
        size_t at = text.find(") : ");
        EXPECT_EQ(at == std::string::npos ? text : text.substr(at + 4), c.text);
    }
}

} // namespace
