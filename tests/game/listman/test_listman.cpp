#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "game/listman.h"

namespace {

kalstnode_s *node_of(void *data)
{
    return (kalstnode_s *)data - 1;
}

// What the pool must look like: the used list from head to tail and the free
// chain from its first node, both as node indices.
struct model_s {
    std::vector<int> used;
    std::deque<int> free;
};

int index_of(void *data)
{
    return node_of(data)->index;
}

// Compares the pool with the model: both walks of the used list, the free
// chain through next, every node's flag and owner, and the index lookup.
void check(kalst_s *list, const model_s &m, int count)
{
    std::vector<int> forward, backward, chain;
    for (void *d = KaLstGetNext(list, nullptr); d && forward.size() <= (size_t)count; d = KaLstGetNext(list, d))
        forward.push_back(index_of(d));
    for (void *d = KaLstGetPrev(list, nullptr); d && backward.size() <= (size_t)count; d = KaLstGetPrev(list, d))
        backward.push_back(index_of(d));
    std::reverse(backward.begin(), backward.end());
    for (kalstnode_s *n = list->free; n && chain.size() <= (size_t)count; n = n->next)
        chain.push_back(n->index);
    ASSERT_EQ(forward, m.used);
    ASSERT_EQ(backward, m.used);
    ASSERT_EQ(chain, std::vector<int>(m.free.begin(), m.free.end()));
    ASSERT_EQ(list->head == nullptr, m.used.empty());
    ASSERT_EQ(list->tail == nullptr, m.used.empty());
    if (!m.used.empty()) {
        EXPECT_EQ(list->head->prev, nullptr);
        EXPECT_EQ(list->tail->next, nullptr);
    }
    for (int i = 0; i < count; i++) {
        bool in_use = std::find(m.used.begin(), m.used.end(), i) != m.used.end();
        void *d = KaLstGetByIdx(list, i);
        ASSERT_EQ(d != nullptr, in_use) << "node " << i;
        if (d) {
            EXPECT_EQ(node_of(d)->flags & KALST_INUSE, KALST_INUSE);
            EXPECT_EQ(node_of(d)->list, list);
        }
    }
}

// Every element's data lies in the block, apart from every other element's,
// with its node header aligned for the host.
TEST(Listman, ElementsDoNotOverlapAndHeadersStayAligned)
{
    for (int size : {1, 3, 16, 52}) {
        const int count = 7;
        kalst_s *list = KaLstCreate(count, size);
        std::vector<uint8_t *> all;
        for (int i = 0; i < count; i++)
            all.push_back((uint8_t *)KaLstAlloc(list));
        EXPECT_EQ(KaLstAlloc(list), nullptr) << "size " << size;
        for (uint8_t *d : all) {
            EXPECT_EQ((uintptr_t)node_of(d) % alignof(kalstnode_s), 0u) << "size " << size;
            memset(d, 0xA5, (size_t)size);
        }
        // Writing every element's bytes leaves every header intact.
        // Each allocation goes to the head: the newest comes first.
        check(list, {{6, 5, 4, 3, 2, 1, 0}, {}}, count);
        KaLstDestroy(list);
    }
}

TEST(Listman, RandomAddsAndRemovesKeepTheChainAndTheListAsTheModelSays)
{
    for (uint32_t seed : {1u, 7u, 2024u}) {
        std::mt19937 rng(seed);
        const int count = 9;
        kalst_s *list = KaLstCreate(count, 12);
        model_s m;
        for (int i = 0; i < count; i++)
            m.free.push_back(i);
        check(list, m, count);
        for (int step = 0; step < 3000; step++) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            int op = (int)(rng() % 4);
            if (m.used.empty())
                op = 0;
            size_t at = m.used.empty() ? 0 : rng() % m.used.size();
            void *d = nullptr;
            if (op < 3 && !m.used.empty())
                d = KaLstGetByIdx(list, m.used[at]);
            void *got = nullptr;
            switch (op) {
            case 0: got = KaLstAlloc(list); break;
            case 1: got = KaLstAllocBefore(d); break;
            case 2: got = KaLstAllocAfter(d); break;
            default: KaLstFree(KaLstGetByIdx(list, m.used[at])); break;
            }
            if (op == 3) {
                m.free.push_front(m.used[at]);
                m.used.erase(m.used.begin() + (long)at);
            } else if (m.free.empty()) {
                ASSERT_EQ(got, nullptr);
            } else {
                ASSERT_NE(got, nullptr);
                int taken = m.free.front();
                m.free.pop_front();
                ASSERT_EQ(index_of(got), taken);
                size_t where = op == 0 ? 0 : op == 1 ? at : at + 1;
                m.used.insert(m.used.begin() + (long)where, taken);
            }
            check(list, m, count);
        }
        KaLstDestroy(list);
    }
}

TEST(Listman, EdgesOfASmallPool)
{
    kalst_s *one = KaLstCreate(1, 4);
    EXPECT_EQ(KaLstGetNext(one, nullptr), nullptr);
    EXPECT_EQ(KaLstGetPrev(one, nullptr), nullptr);
    void *a = KaLstAlloc(one);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(KaLstAlloc(one), nullptr);
    EXPECT_EQ(KaLstAllocBefore(a), nullptr);
    EXPECT_EQ(KaLstAllocAfter(a), nullptr);
    KaLstFree(a);
    check(one, {{}, {0}}, 1);
    // The last freed node comes back first.
    EXPECT_EQ(KaLstAlloc(one), a);
    KaLstDestroy(one);

    kalst_s *list = KaLstCreate(4, 8);
    void *x = KaLstAlloc(list), *y = KaLstAlloc(list); // y, x
    void *n = KaLstAllocAfter(y);                       // y, n, x
    EXPECT_EQ(KaLstGetNext(list, y), n);
    EXPECT_EQ(KaLstGetPrev(list, x), n);
    KaLstFree(y); // the head
    EXPECT_EQ(KaLstGetNext(list, nullptr), n);
    KaLstFree(x); // the tail
    EXPECT_EQ(KaLstGetPrev(list, nullptr), n);
    EXPECT_EQ(KaLstGetByIdx(list, 0), nullptr);
    EXPECT_EQ(KaLstGetByIdx(list, 4), nullptr);
    EXPECT_EQ(KaLstGetByIdx(list, -1), nullptr);
    KaLstDestroy(list);
}

} // namespace
