/*
 * Checks the engine's allocator through its debug lines, its block list and its totals. One
 * allocation call serves three sources: an external arena or a discardable buffer when one is set,
 * and otherwise the host heap, where blocks get guards, an id and a place in the list. The chosen
 * source, the list and the counters are global, so the fixture clears the sources and the list
 * around each case, and the cases compare the counters with values read beforehand. Captured debug
 * lines are taken after each step, which leaves the capture empty for the next. Fatal errors are
 * tested apart, without the fixture.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "tests/kacore/log_capture.h"

namespace {

// The debug lines' messages without their numbered heads.
std::vector<std::string> messages(void)
{
    std::vector<std::string> r;
    for (const std::string &l : log_capture::take()) {
        // The head ends at the first ") : " and holds a number that moves with the code, so the
        // tests do not compare it. A line without that mark is kept whole and shows up in the
        // mismatch.
        size_t at = l.find(") : ");
        r.push_back(at == std::string::npos ? l : l.substr(at + 4));
    }
    return r;
}

class Kamem : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With both other sources off, allocations go to the heap. The flush then drops blocks
        // left by an earlier case, but not the totals.
        KaMemSetExternal(nullptr, nullptr);
        KaMemSetDiscardable(nullptr);
        KaMemFlushFn();
        // The run's first debug line empties the error file first, with
        // debug lines of the file layer's own; have that done here.
        KaErrorLogInit();
        // Installed last, so that lines written during the setup are not taken for the case's own.
        log_capture::install();
    }
    void TearDown() override
    {
        // Also reached when an ASSERT ends a case early, where the allocator would otherwise keep
        // the addresses of that case's local cursor variables.
        KaMemSetExternal(nullptr, nullptr);
        KaMemSetDiscardable(nullptr);
        KaMemFlushFn();
    }
};

TEST_F(Kamem, HeapBlocksAreZeroedGuardedAndTracked)
{
    // Read before the allocation because the block takes the current count as its id.
    int total = totalloc, id = alloccnt;
    unsigned char *p = (unsigned char *)KaMemAllocFn(100, "src\\game.c", 42);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(memcmp(p + 100, "MEMBLKTAIL01", 12), 0) << "the tail guard directly after the bytes";
    // The caller's file name follows the guard: 100 bytes plus 12 guard bytes puts it at 112.
    EXPECT_STREQ((const char *)p + 112, "src\\game.c");
    EXPECT_EQ(totalloc, total + 100);
    // The header ends where the caller's bytes begin, so stepping back by its size finds it.
    KaMemHeader *h = (KaMemHeader *)(p - sizeof(KaMemHeader));
    EXPECT_EQ(h->id, id);
    EXPECT_EQ(h->line, 42);
    EXPECT_EQ(memcmp(h->guard, "MEMBLKHEADER", 12), 0);
    EXPECT_EQ(alloc_list, h);
    // A non-null result is no sign of damage: an intact block also yields the address of its tail
    // guard, and the result is null once the list is empty.
    EXPECT_EQ(KaMemValidateFn(), p + 100);
    KaMemFreeFn(p, "x", 1);
    EXPECT_EQ(alloc_list, nullptr) << "the only block freed";
    EXPECT_EQ(totalloc, total);
    EXPECT_EQ(KaMemValidateFn(), nullptr);
    EXPECT_TRUE(messages().empty()) << "no already-free line for the only block";
}

TEST_F(Kamem, FreeChecksGuardsAndRefusesSecondFrees)
{
    struct Case {
        const char *what;
        // In a block of 24 bytes, offset 24 is the first byte of the tail guard; offset -10 lies
        // in the header guard before the caller's bytes.
        int poke;       // offset from the caller's bytes to overwrite, or 0 for none
        bool twice;     // free it a second time
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"clean", 0, false, {}},
        {"one byte past the block", 24, false, {"Mem Block tail overwritten free.c (9)"}},
        {"the header guard", -10, false, {"Mem Block header overwritten free.c (9)"}},
        {"a second free reads nothing of the released block", 0, true,
         {"Attempted to free already free memory free.c (9)"}},
    };
    for (const Case &c : cases) {
        // The block under test is allocated between two others, so its free has to join a
        // neighbour on each side. The list runs newer, p, keep.
        char *keep = (char *)KaMemAllocFn(8, "older", 1);
        char *p = (char *)KaMemAllocFn(24, "alloc.c", 5);
        char *newer = (char *)KaMemAllocFn(8, "newer", 1);
        int total = totalloc;
        // XOR with a value other than zero changes the byte whatever it held.
        if (c.poke)
            p[c.poke] ^= 0x5A;
        KaMemFreeFn(p, "free.c", 9);
        if (c.twice)
            KaMemFreeFn(p, "free.c", 9);
        EXPECT_EQ(messages(), c.lines) << c.what;
        // Holds for the double free as well: the second call must not subtract the 24 again.
        EXPECT_EQ(totalloc, total - 24) << c.what << ": damaged guards do not stop the free";
        EXPECT_FALSE(om_kamem_live(p)) << c.what;
        // The neighbours are linked to each other again.
        KaMemHeader *hk = (KaMemHeader *)(keep - sizeof(KaMemHeader));
        KaMemHeader *hn = (KaMemHeader *)(newer - sizeof(KaMemHeader));
        // Next leads to the older block, prev to the newer one.
        EXPECT_EQ(hn->next, hk) << c.what;
        EXPECT_EQ(hk->prev, hn) << c.what;
        // A debug line from these two frees would turn up in the messages of the following step.
        KaMemFreeFn(keep, "t", 1);
        KaMemFreeFn(newer, "t", 1);
    }
    // A null pointer has a message of its own, apart from the one for blocks already freed.
    KaMemFreeFn(nullptr, "null.c", 3);
    EXPECT_EQ(messages(), std::vector<std::string>{"Invalid Free attempted at : null.c (3)"});
}

TEST_F(Kamem, ValidateDumpAndFlush)
{
    int id = alloccnt;
    char *a = (char *)KaMemAllocFn(10, "a.c", 1);
    KaMemAllocFn(300, "b.c", 2);
    char *c = (char *)KaMemAllocFn(20, "c.c", 3);
    int total = totalloc;
    // Overwrites the first letter of the tail guard, just past the 20 bytes.
    c[20] = 'X';
    char *tail = (char *)KaMemValidateFn();
    EXPECT_EQ(tail, c + 20);
    char want[96];
    // The message prints the address as an int, so the expected text cuts the pointer down in the
    // same way.
    snprintf(want, sizeof want, "Mem Block tail overwritten (@%d) [c.c(3)]", (int)(uintptr_t)tail);
    EXPECT_EQ(messages(), std::vector<std::string>{want});
    // Puts the guard's first letter back, so that the block is whole for the steps below.
    c[20] = 'M';
    KaMemDumpFn(0);
    std::vector<std::string> dump = {
        "Mem block not released c.c(3)[CNT:" + std::to_string(id + 2) + "] ->20 bytes",
        "Mem block not released b.c(2)[CNT:" + std::to_string(id + 1) + "] ->300 bytes",
        "Mem block not released a.c(1)[CNT:" + std::to_string(id) + "] ->10 bytes",
        "Total allocated memory " + std::to_string(total),
    };
    EXPECT_EQ(messages(), dump) << "newest first";
    // The argument is a size threshold: of 20, 300 and 10 bytes only the 300 are listed, while the
    // last line still gives the total of all blocks.
    KaMemDumpFn(100);
    EXPECT_EQ(messages(), (std::vector<std::string>{dump[1], dump[3]}));
    KaMemFlushFn();
    EXPECT_EQ(alloc_list, nullptr);
    EXPECT_EQ(totalloc, total) << "flush keeps the totals";
    EXPECT_EQ(alloccnt, id + 3);
    EXPECT_FALSE(om_kamem_live(a));
}

TEST_F(Kamem, ReallocKeepsBytesAndIdAndBecomesNewest)
{
    char *a = (char *)KaMemAllocFn(16, "a.c", 1);
    char *b = (char *)KaMemAllocFn(16, "b.c", 2);
    // Fills the 16 bytes exactly; a terminating zero would land on the tail guard.
    memcpy(a, "0123456789abcdef", 16);
    KaMemHeader *ha = (KaMemHeader *)(a - sizeof(KaMemHeader));
    // Read before the reallocation, after which the old header may be released memory.
    int id = ha->id, total = totalloc;
    char *n = (char *)KaMemReAllocFn(a, 4000, "grow.c", 77);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(memcmp(n, "0123456789abcdef", 16), 0);
    KaMemHeader *hn = (KaMemHeader *)(n - sizeof(KaMemHeader));
    EXPECT_EQ(hn->id, id);
    EXPECT_EQ(hn->line, 77);
    // The guard and the file name are written anew behind the larger size, the name at 4000 + 12.
    EXPECT_EQ(memcmp(n + 4000, "MEMBLKTAIL01", 12), 0);
    EXPECT_STREQ(n + 4012, "grow.c");
    EXPECT_EQ(totalloc, total + 4000 - 16);
    // Although a was older than b, the reallocated block moves to the front and b follows it.
    EXPECT_EQ(alloc_list, hn);
    EXPECT_EQ(hn->next, (KaMemHeader *)(b - sizeof(KaMemHeader)));
    EXPECT_EQ(hn->next->next, nullptr) << "taken out of its old place";
    KaMemFreeFn(n, "t", 1);
    KaMemFreeFn(b, "t", 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Kamem, ReallocatedBlocksAreFreedOnce)
{
    struct Case {
        const char *what;
        int from, to;
    };
    // glibc shrinks a large block where it lies and moves a growing one.
    const Case cases[] = {{"shrunk in place", 4000, 100}, {"grown elsewhere", 16, 64000}};
    for (const Case &c : cases) {
        char *old = (char *)KaMemAllocFn(c.from, "a.c", 1);
        int total = totalloc;
        char *n = (char *)KaMemReAllocFn(old, c.to, "re.c", 2);
        ASSERT_NE(n, nullptr) << c.what;
        EXPECT_TRUE(om_kamem_live(n)) << c.what;
        // Whether the block moves is up to the host heap. If it stayed, old and new are one
        // address, which must be live.
        if (n != old) {
            EXPECT_FALSE(om_kamem_live(old)) << c.what << ": the old address is no block any more";
        }
        KaMemFreeFn(n, "free.c", 3);
        // The new size cancels out: going from 4000 to 100 takes 3900 off the total and the free
        // takes the last 100, which is 4000 in all.
        EXPECT_EQ(totalloc, total - c.from) << c.what;
        // A block still listed after its free would be handed to the host
        // heap a second time below.
        ASSERT_FALSE(om_kamem_live(n)) << c.what;
        KaMemFreeFn(n, "free.c", 4);
        EXPECT_EQ(messages(), std::vector<std::string>{"Attempted to free already free memory free.c (4)"})
            << c.what;
        EXPECT_EQ(totalloc, total - c.from) << c.what;
    }
}

// The live table starts at 1024 slots and doubles as blocks pile up: blocks
// from before and after each growth are found and freed.
TEST_F(Kamem, ManyLiveBlocksAreAllFound)
{
    // These counts lie at and just past half of the first 1024 slots, at and just past all of
    // them, and beyond one doubling to 2048.
    const int counts[] = {512, 513, 1024, 1025, 3000};
    for (int count : counts) {
        int total = totalloc;
        std::vector<char *> blocks;
        // Sizes cycle from 8 to 12 bytes, so the tail guards do not all start at an aligned
        // offset.
        for (int i = 0; i < count; i++)
            blocks.push_back((char *)KaMemAllocFn(8 + i % 5, "many.c", i));
        for (char *b : blocks)
            EXPECT_TRUE(om_kamem_live(b)) << count;
        // Freeing every second block leaves gaps throughout the table; looking up the others must
        // not stop short at a gap.
        for (int i = 0; i < count; i += 2)
            KaMemFreeFn(blocks[i], "even.c", count);
        for (int i = 1; i < count; i += 2)
            EXPECT_TRUE(om_kamem_live(blocks[i])) << count << ": block " << i;
        for (int i = 1; i < count; i += 2)
            KaMemFreeFn(blocks[i], "odd.c", count);
        // No line at all means that each free found its block.
        EXPECT_EQ(messages(), std::vector<std::string>{}) << count << " live blocks";
        EXPECT_EQ(totalloc, total) << count;
        EXPECT_EQ(alloc_list, nullptr) << count;
    }
}

// Freeing a pointer that was never a block looks it up in the live table; a
// table filled to its last slot would search for ever. The child process
// bounds the search.
TEST_F(Kamem, StrayFreesEndAtAnyLoad)
{
    // 1023 blocks would leave one of the first 1024 slots empty and 1024 none, had the table not
    // grown by then.
    const int counts[] = {1, 512, 1023, 1024, 2048};
    for (int count : counts) {
        // Each count fills a table in its own child process, so nothing carries over to the next.
        // An endless search is ended by the alarm signal after 5 seconds, and death by a signal is
        // not exit code 0.
        EXPECT_EXIT(
            {
                alarm(5);
                std::vector<void *> blocks;
                for (int i = 0; i < count; i++)
                    blocks.push_back(KaMemAllocFn(8, "fill.c", i));
                static char stray[64];
                KaMemFreeFn(stray + 32, "stray.c", 1);
                bool ok = messages() == std::vector<std::string>{"Attempted to free already free memory stray.c (1)"};
                for (void *b : blocks)
                    KaMemFreeFn(b, "t", 1);
                _exit(ok && alloc_list == nullptr ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << count << " live blocks";
    }
}

TEST_F(Kamem, NewBlocksReadZeroOverReusedMemory)
{
    const int sizes[] = {24, 100, 4000};
    for (int size : sizes) {
        // Released memory that the host heap is likely to hand out again.
        for (int i = 0; i < 4; i++) {
            // Filling blocks and freeing them leaves nonzero bytes behind, so a new block that was
            // not cleared would be likely to show them.
            unsigned char *d = (unsigned char *)KaMemAllocFn(size, "dirty.c", i);
            memset(d, 0xA5, (size_t)size);
            KaMemFreeFn(d, "dirty.c", i);
        }
        unsigned char *p = (unsigned char *)KaMemAllocFn(size, "fresh.c", 1);
        // Counted instead of checked byte by byte, so a failure gives one line with the number of
        // dirty bytes.
        int dirty = 0;
        for (int i = 0; i < size; i++)
            dirty += p[i] != 0;
        EXPECT_EQ(dirty, 0) << size << " bytes";
        KaMemFreeFn(p, "t", 1);
    }
}

TEST_F(Kamem, ExternalArenaCarvesAlignedWithoutTracking)
{
    // The arena is aligned to 16 so that the start at offset 8 is sure to need rounding.
    alignas(16) static char arena[256];
    void *cursor = arena + 8;
    void *end = arena + 200;
    // The allocator gets the addresses of the two variables and advances the test's own cursor.
    KaMemSetExternal(&cursor, &end);
    KaMemHeader *list = alloc_list;
    char *p = (char *)KaMemAllocFn(100, "t", 1);
    EXPECT_EQ(p, arena + 16) << "a cursor ending in 8 is rounded up by 8";
    EXPECT_EQ(cursor, (void *)(arena + 116));
    // The cursor at 116 rounds up to 128, which leaves 72 of the 200 bytes. The refused request
    // still moves the cursor to 128.
    EXPECT_EQ(KaMemAllocFn(73, "t", 1), nullptr) << "one byte more than is left";
    EXPECT_EQ(cursor, (void *)(arena + 128)) << "the cursor stays rounded";
    EXPECT_EQ(KaMemAllocFn(72, "t", 1), arena + 128) << "a request that reaches the end exactly";
    EXPECT_EQ(cursor, end);
    EXPECT_EQ(alloc_list, list) << "nothing tracked";
    KaMemSetExternal(nullptr, nullptr);
}

TEST_F(Kamem, DiscardableBufferNeverGivesItsLastByteAndIsReused)
{
    KaDiscardable *d = KaMemCreateDiscardable(64);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->size, 64);
    EXPECT_EQ(d->remaining, 64);
    EXPECT_EQ(discardbuff, nullptr) << "not made current";
    EXPECT_EQ(KaMemSetDiscardable(d), nullptr);
    // A request is rounded up to a multiple of 16 and must then be smaller than what remains, not
    // equal to it. So 64 and 49 both fail on 64 bytes, while 48 fits and leaves 16.
    EXPECT_EQ(KaMemAllocFn(64, "t", 1), nullptr);
    EXPECT_EQ(KaMemAllocFn(49, "t", 1), nullptr) << "rounded to 64";
    char *first = (char *)KaMemAllocFn(48, "t", 1);
    // The buffer's bytes start directly after its header.
    EXPECT_EQ(first, (char *)(d + 1));
    EXPECT_EQ(d->remaining, 16);
    EXPECT_EQ(KaMemAllocFn(1, "t", 1), nullptr) << "16 left: rounded 16 is not below 16";
    KaMemFlushDiscardable(d);
    EXPECT_EQ(KaMemAllocFn(32, "t", 1), first) << "flushed: the same bytes again";
    // The 32 bytes just taken leave 32, so the 16 come from offset 32. A caller who needs the old
    // contents has to copy them.
    EXPECT_EQ(KaMemReAllocFn(first, 16, "t", 1), first + 32) << "reallocation takes new bytes, copies none";
    // Setting a buffer returns the previous one, so a caller can put it back later. The buffer is
    // taken out of use before it is destroyed.
    EXPECT_EQ(KaMemSetDiscardable(nullptr), d);
    KaMemDestroyDiscardable(d);
    EXPECT_FALSE(om_kamem_live(d));
    EXPECT_TRUE(messages().empty());
}

TEST_F(Kamem, UntrackedCalls)
{
    int total = totalloc;
    char *p = (char *)KaMemAlloc(40);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(p[i], 0);
    // A block from this call has no place in the list but still counts in the total.
    EXPECT_EQ(totalloc, total + 40);
    p = (char *)KaMemReAlloc(p, 4000);
    ASSERT_NE(p, nullptr);
    KaMemFree(p);
}

TEST(KamemFatal, ArenaFreesAndNegativeSizesStopTheGame)
{
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas cannot capture and each declares what it needs
        // itself.
        void (*fn)(void);
        const char *text; // after "KaError - kamem(<line>) : "
    };
    const Case cases[] = {
        {"free during an arena",
         [] {
             // Static because the allocator keeps the addresses of the cursor and the end, which
             // are still set after the lambda is left.
             static char arena[64];
             static void *cur = arena, *end = arena + 64;
             KaMemSetExternal(&cur, &end);
             // The arena address was never a heap block, yet the message is about the arena: that
             // check comes before any lookup of the pointer.
             KaMemFreeFn(arena, "t", 1);
         },
         "cannot free while memexternal active"},
        {"realloc during an arena",
         [] {
             static char arena[64];
             static void *cur = arena, *end = arena + 64;
             KaMemSetExternal(&cur, &end);
             KaMemReAllocFn(arena, 8, "t", 1);
         },
         "cannot realloc while memexternal active"},
        {"a negative size", [] { KaMemAllocFn(-5, "neg.c", 9); }, "Alloc failed -5 requested at : neg.c (9)"},
        {"a negative size in an arena",
         [] {
             static char arena[64];
             static void *cur = arena, *end = arena + 64;
             KaMemSetExternal(&cur, &end);
             // Already a multiple of 16, so rounding does not change it. Taken as a size that
             // fits, it would move the cursor back by 16.
             KaMemAllocFn(-16, "neg.c", 10);
         },
         "Alloc failed -16 requested at : neg.c (10)"},
        {"a negative reallocation",
         [] { KaMemReAllocFn(KaMemAllocFn(8, "t", 1), -1, "neg.c", 11); },
         "Alloc failed -1 requested at : neg.c (11)"},
        {"an untracked negative size", [] { KaMemAlloc(-3); }, "KaMemAlloc : Failed to alloc -3 bytes!"},
        {"an untracked request the buffer cannot meet",
         [] {
             // 20 rounds to 32, which is not below the 32 that remain. The message reports the
             // rounded size.
             KaMemSetDiscardable(KaMemCreateDiscardable(32));
             KaMemAlloc(20);
         },
         "KaMemAlloc : Failed to alloc 32 bytes!"},
    };
    // This test does not use the fixture, so it installs the capture and resets the sources
    // itself.
    log_capture::install();
    for (const Case &c : cases) {
        std::string text = log_capture::fatal_of(c.fn);
        // A row may leave an arena or a buffer set, and the next row's allocation would then be
        // served from it.
        KaMemSetExternal(nullptr, nullptr);
        KaMemSetDiscardable(nullptr);
        // Only the start of the head is compared, because the line number after it changes with
        // the allocator's code.
        EXPECT_EQ(text.rfind("KaError - kamem(", 0), 0u) << c.what << ": " << text;
        size_t at = text.find(") : ");
        EXPECT_EQ(at == std::string::npos ? text : text.substr(at + 4), c.text) << c.what;
    }
}

} // namespace
