// The engine's text operations and their return values, which differ from
// the C library's.

#include <gtest/gtest.h>

#include <cstring>

#include "kacore/kastring.h"

TEST(KaString, CopyCountsTheTerminator)
{
    char buf[8];
    // The filler shows how far the copy writes: "abc" and its terminator take bytes 0 to 3, so
    // buf[4] must stay 'x'.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(KaStrCpy(buf, "abc"), 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'x');
    EXPECT_EQ(KaStrCpy(buf, ""), 1);
    EXPECT_EQ(buf[0], 0);
}

TEST(KaString, CatReturnsTheAppendedPart)
{
    char buf[16] = "ab";
    // The result points at the join, where the old terminator stood, not at the start of the
    // buffer as strcat's does.
    EXPECT_EQ(KaStrCat(buf, "cd"), buf + 2);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(KaStrLen(buf), 4);
    EXPECT_EQ(KaStrLen(""), 0);
}

TEST(KaString, Search)
{
    const char *abc = "abc", *level = "Level1";
    struct {
        const char *text, *pattern;
        bool fold;
        int at;  // -1: not found
    } rows[] = {
        {"", "", false, -1},  // an empty text finds nothing, even an empty pattern
        {"", "", true, -1},
        {"", "a", false, -1},
        {abc, "", false, 0},
        {abc, "", true, 0},
        {abc, "bc", false, 1},
        {abc, "c", false, 2},
        {abc, "cd", false, -1},
        {abc, "abcd", false, -1},
        {abc, "B", false, -1},
        {abc, "B", true, 1},
        {level, "EVEL", false, -1},
        {level, "EVEL", true, 1},
        {"aab", "ab", false, 1},
        {"[x]", "{X}", true, -1},  // only letters fold
    };
    for (auto &r : rows) {
        // Rows with fold set go through KaStrIStr, the others through KaStrStr.
        const char *got = r.fold ? KaStrIStr(r.text, r.pattern) : KaStrStr(r.text, r.pattern);
        // Matches are compared as pointers, so the result must lie inside r.text at that index:
        // "ab" in "aab" gives text + 1.
        if (r.at < 0)
            EXPECT_EQ(got, nullptr) << r.text << " / " << r.pattern;
        else
            EXPECT_EQ(got, r.text + r.at) << r.text << " / " << r.pattern;
    }
}
