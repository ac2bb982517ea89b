// The intrusive list: links after each operation, the neighbours the
// operations return, and the link check.

#include <gtest/gtest.h>
#include <unistd.h>

#include "port/host/om_game.h"

#include <vector>

#include "kacore/kalist.h"

namespace {

// The link must stay the first member: the list calls take the node's own address as the link, and
// the tests cast a link back to its node.
struct node_s {
    kalstlnk_s link;
    int id;
};

// The ids from head to tail, checking each prev on the way.
std::vector<int> ids(kalsthdr_s *list)
{
    std::vector<int> out;
    kalstlnk_s *before = nullptr;
    for (kalstlnk_s *n = list->head; n; n = n->next) {
        EXPECT_EQ(n->prev, before);
        out.push_back(((node_s *)n)->id);
        before = n;
    }
    // The last node visited must be the tail; for an empty list both are null.
    EXPECT_EQ(list->tail, before);
    return out;
}

struct ListTest : ::testing::Test {
    // A zeroed header is an empty list. The nodes are members of the fixture, which gtest builds
    // anew for each case, so every case starts unlinked and nothing needs freeing.
    kalsthdr_s list{};
    node_s n[5] = {{{}, 0}, {{}, 1}, {{}, 2}, {{}, 3}, {{}, 4}};
};

}  // namespace

TEST_F(ListTest, AppendAndInsertReturnTheOldEnd)
{
    EXPECT_EQ(KaListAppend(&list, &n[1]), nullptr);
    EXPECT_EQ(list.head, &n[1].link);
    EXPECT_EQ(KaListAppend(&list, &n[2]), &n[1]);
    // Inserting at the head returns the old head, as appending returns the old tail; both give
    // null on an empty list.
    EXPECT_EQ(KaListInsert(&list, &n[0]), &n[1]);
    EXPECT_EQ(ids(&list), (std::vector<int>{0, 1, 2}));
    kalsthdr_s other{};
    EXPECT_EQ(KaListInsert(&other, &n[3]), nullptr);
    EXPECT_EQ(other.head, &n[3].link);
    EXPECT_EQ(other.tail, &n[3].link);
}

TEST_F(ListTest, InsertBeforeAndAfter)
{
    KaListAppend(&list, &n[1]);
    KaListAppend(&list, &n[3]);
    // Inserting before a node returns the new node's predecessor, inserting after one returns its
    // successor; null means the new node became an end.
    EXPECT_EQ(KaListInsertBefore(&list, &n[3], &n[2]), &n[1]);
    EXPECT_EQ(KaListInsertBefore(&list, &n[1], &n[0]), nullptr) << "before the head";
    EXPECT_EQ(ids(&list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(KaListInsertAfter(&list, &n[3], &n[4]), nullptr) << "after the tail";
    EXPECT_EQ(ids(&list), (std::vector<int>{0, 1, 2, 3, 4}));

    kalsthdr_s b{};
    // These nodes are still linked in the first list, which must not be walked after this point
    // because their links now belong to b.
    KaListAppend(&b, &n[1]);
    KaListAppend(&b, &n[2]);
    // A null existing node means the head (before) or the tail (after).
    EXPECT_EQ(KaListInsertBefore(&b, nullptr, &n[0]), &n[1]);
    // With a null position the call returns the old tail, as an append does, although the new node
    // has no successor.
    EXPECT_EQ(KaListInsertAfter(&b, nullptr, &n[3]), &n[2]);
    EXPECT_EQ(KaListInsertAfter(&b, &n[1], &n[4]), &n[2]);
    EXPECT_EQ(ids(&b), (std::vector<int>{0, 1, 4, 2, 3}));
}

TEST_F(ListTest, RemoveReturnsTheNextAndKeepsTheNodesLinks)
{
    for (int i = 0; i < 3; i++)
        KaListAppend(&list, &n[i]);
    // The return value lets a walk go on after a removal.
    EXPECT_EQ(KaListRemove(&list, &n[1]), &n[2]);
    EXPECT_EQ(n[1].link.next, &n[2].link) << "a removed node keeps its links";
    EXPECT_EQ(n[1].link.prev, &n[0].link);
    EXPECT_EQ(KaListRemove(&list, &n[2]), nullptr);
    EXPECT_EQ(ids(&list), (std::vector<int>{0}));
    EXPECT_EQ(KaListRemove(&list, &n[0]), nullptr);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(KaListCheck(&list), 0);
}

TEST_F(ListTest, WalkingFromNull)
{
    for (int i = 0; i < 3; i++)
        KaListAppend(&list, &n[i]);
    std::vector<int> fwd, back;
    // Null is both the start and the end of a walk: passed in it yields the first node, returned
    // it means there are no more.
    for (void *p = KaListGetNext(&list, nullptr); p; p = KaListGetNext(&list, p))
        fwd.push_back(((node_s *)p)->id);
    for (void *p = KaListGetPrev(&list, nullptr); p; p = KaListGetPrev(&list, p))
        back.push_back(((node_s *)p)->id);
    EXPECT_EQ(fwd, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(back, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(KaListGetHead(&list), &n[0]);
    EXPECT_EQ(KaListGetTail(&list), &n[2]);
    // The check returns the number of nodes it walked.
    EXPECT_EQ(KaListCheck(&list), 3);
}

// The engine's fatal error parks the game thread; here its hook ends the
// child process so that the death test sees the report.
void exit_on_fatal(const char *) { _exit(3); }

TEST_F(ListTest, CheckStopsOnBrokenLinks)
{
    for (int i = 0; i < 3; i++)
        KaListAppend(&list, &n[i]);
    // The next links stay whole; only the last node's prev is wrong, skipping the middle node.
    n[2].link.prev = &n[0].link;
    // The hook is set inside the death test's statement, so it takes effect in the child process
    // and not in this one.
    EXPECT_EXIT((om_game_on_fatal(exit_on_fatal), KaListCheck(&list)), testing::ExitedWithCode(3), "assert");
    // The first damage is mended so that only the wrong tail can stop the second check.
    n[2].link.prev = &n[1].link;
    list.tail = &n[1].link;
    EXPECT_EXIT((om_game_on_fatal(exit_on_fatal), KaListCheck(&list)), testing::ExitedWithCode(3), "assert");
}
