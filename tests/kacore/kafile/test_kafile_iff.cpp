// IFF blocks through memory files and host0 files: sizes, ends, children,
// the read-past-end line, the writers' padding, address fix-ups, and the
// fatal refusals of damaged trees.

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "port/host/om_log.h"
#include "tests/kacore/fatal_catch.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/kacore/log_capture.h"

namespace {

// Copies the four characters in memory order, as they lie in a block header, so the result
// compares equal to the id that KaFileBeginBlkRead returns.
int id_of(const char *four)
{
    int v;
    memcpy(&v, four, 4);
    return v;
}

void put32(std::string &s, int32_t v)
{
    s.append((const char *)&v, 4);
}

// One block: id, size (the real one unless given), body.
std::string blk(const char *id, const std::string &body, int64_t size = INT64_MIN)
{
    // The size counts the 8-byte header too, so a 4-byte body gives 12. INT64_MIN marks "not
    // given" because it lies outside int32_t, which leaves even INT32_MIN free to be passed as a
    // damaged size.
    std::string s(id, 4);
    put32(s, size == INT64_MIN ? (int32_t)(8 + body.size()) : (int32_t)size);
    return s + body;
}

class KaFileIff : public ::testing::Test {
protected:
    std::string file;
    int h = 0;
    void SetUp() override
    {
        kafile_host0::setup("test_kafile_iff");
        KaErrorLogInit();
        log_capture::install();
        // The read depth rests at 1 and the write depth at 0. A fatal error thrown out of a begin
        // leaves them wherever they were, so they are reset before each test.
        blkcnt = 1;
        wblkcnt = 0;
        KaFileInitEx(0, 0);
    }
    void open(const std::string &bytes)
    {
        // A memory file reads straight from this buffer without a copy, so the bytes are kept in
        // the fixture, where they outlive the handle. Assigning to file while h is in use would
        // pull the data from under it.
        file = bytes;
        h = KaMemFileOpen(&file[0], (int)file.size(), 0);
        ASSERT_NE(h, 0);
    }
    std::vector<std::string> lines()
    {
        std::vector<std::string> r;
        for (const std::string &l : log_capture::take()) {
            size_t at = l.find(") : ");
            r.push_back(at == std::string::npos ? l : l.substr(at + 4));
        }
        return r;
    }
};

TEST_F(KaFileIff, BlocksEndWhereTheirSizeSaysWhateverTheLoaderRead)
{
    std::string body(56, 'b');
    open(blk("NEGS", std::string(32, 'n'), -40) + blk("PART", body) + blk("OVER", body) + "tail");
    EXPECT_EQ(KaFileBeginBlkRead(h, 0), id_of("NEGS")) << "0 accepts any block";
    EXPECT_EQ(kafile_blkinfo[1].size, 40) << "a negative size means its absolute value";
    KaFileEndBlkRead(h);
    EXPECT_EQ(KaFilePos(h), 40);

    EXPECT_EQ(KaFileBeginBlkRead(h, id_of("PART")), id_of("PART"));
    char buf[80];
    KaFileRead(h, buf, 4);
    KaFileEndBlkRead(h);
    EXPECT_EQ(KaFilePos(h), 104);
    EXPECT_TRUE(lines().empty()) << "a short read of a block is no fault";

    EXPECT_EQ(KaFileBeginBlkRead(h, 0), id_of("OVER"));
    // The body ends at 112 + 56 = 168 and the file at 172, so this read stops four bytes into
    // "tail". Closing the block reports that and moves back to 168.
    KaFileRead(h, buf, 62);
    KaFileEndBlkRead(h);
    EXPECT_EQ(lines(), std::vector<std::string>{"KaFileendBlockRead : read past end of block"});
    EXPECT_EQ(KaFilePos(h), 168);
    EXPECT_EQ(blkcnt, 1);
}

TEST_F(KaFileIff, ChildrenAreReadUntilTheParentsEnd)
{
    std::string kids = blk("KID1", "aaaa") + blk("KID2", "") + blk("KID3", std::string(8, 'c'));
    open(blk("ROOT", kids) + blk("NEXT", ""));
    ASSERT_EQ(KaFileBeginBlkRead(h, id_of("ROOT")), id_of("ROOT"));
    std::vector<int> seen;
    // At the parent's end a begin returns 0 and opens nothing, so it must not be matched by an
    // end; the KaFileEndBlkRead after the loop closes ROOT.
    while (int id = KaFileBeginBlkRead(h, 0)) {
        seen.push_back(id);
        KaFileEndBlkRead(h);
    }
    EXPECT_EQ(seen, (std::vector<int>{id_of("KID1"), id_of("KID2"), id_of("KID3")}));
    EXPECT_EQ(blkcnt, 2) << "a begin at the parent's end leaves the depth";
    KaFileEndBlkRead(h);
    EXPECT_EQ(KaFileBeginBlkRead(h, 0), id_of("NEXT"));
    KaFileEndBlkRead(h);
}

TEST_F(KaFileIff, DamagedTreesAreFatalInsteadOfLoopingOrOverrunning)
{
    std::string deep;
    // Bare headers with a huge size: none of these blocks ends before the next header, so each
    // begin goes one level deeper until the table is full.
    for (int i = 0; i < KAFILE_BLOCKS; i++)
        deep += blk("DEEP", "", 0x7FFFFFFF);
    struct {
        const char *name;
        std::string bytes;
        int expected;
        const char *text;
    } rows[] = {
        {"size 0", blk("ZERO", "", 0), 0, "KaFileBeginBlkRead : Block size 0 is smaller than its header!"},
        {"size 7", blk("SEVN", "", 7), 0, "KaFileBeginBlkRead : Block size 7 is smaller than its header!"},
        {"size -4", blk("NEG4", "", -4), 0, "KaFileBeginBlkRead : Block size -4 is smaller than its header!"},
        {"lowest size", blk("LOWS", "", INT32_MIN), 0,
         "KaFileBeginBlkRead : Block size -2147483648 is smaller than its header!"},
        {"header cut", "ABCDEF", 0, "KaFileBeginBlkRead : Block header cut short (6 bytes)!"},
        {"at the end", "", 0, "KaFileBeginBlkRead : Block header cut short (0 bytes)!"},
        {"mismatch", blk("SOME", ""), id_of("ELSE"), "KaFileBeginBlkRead : Block header mismatch!"},
        {"too deep", deep, 0, "KaFileBeginBlkRead : Blocks nested deeper than 1023!"},
    };
    for (auto &r : rows) {
        blkcnt = 1;
        static std::string bytes;
        // The eight zero bytes lie beyond the length given to the memory file, so "header cut"
        // still counts 6 bytes.
        bytes = r.bytes + std::string(8, '\0');
        // A memory file of length 0 is refused, so the empty row opens one byte and seeks past it,
        // leaving 0 to read.
        int mh = KaMemFileOpen(&bytes[0], (int)r.bytes.size() ? (int)r.bytes.size() : 1, 0);
        if (r.bytes.empty())
            KaFileSeek(mh, 1, 0);
        int expected = r.expected;
        std::string text = fatal_catch::of([&] {
            // A single damaged header stops the first begin; the deep row needs the loop to reach
            // the limit.
            for (;;)
                KaFileBeginBlkRead(mh, expected);
        });
        EXPECT_NE(text.find(std::string(") : ") + r.text), std::string::npos) << r.name << ": " << text;
        KaMemFileClose(mh);
    }
    blkcnt = 1;
}

TEST_F(KaFileIff, WrittenBlocksArePaddedAndSizedAndAddressesPatched)
{
    int w = KaFileOpen("out.iff", KAFILE_WRITE);
    ASSERT_GT(w, 0);
    KaFileBeginBlkWrite(w, id_of("OUTR"), 0);
    KaFileBeginBlkWrite(w, id_of("BODY"), 1);
    // BODY is 8 + 21 = 29 bytes and is padded to 32. The padding follows the block's own size and
    // not the file position: BODY starts at 8 and so ends at 40.
    KaFileWrite(w, "twenty-one bytes here", 21);
    KaFileEndBlkWrite(w);
    KaFileInitAddress(4);
    // Writes a 4-byte placeholder at 40 and remembers it under key 7. KaFilePatchAddress fills it
    // once KaFileSetAddress has given the key a position, as the distance from the placeholder
    // itself.
    KaFileWriteAddress(w, 7);
    KaFileWriteAddress(w, 0);
    KaFileSetAddress(w, 7);
    KaFileWrite(w, "xyz", 3);
    KaFileSetAddress(w, 7); // the last position wins
    KaFilePatchAddress(w);
    KaFileEndBlkWrite(w);
    std::vector<std::string> l = lines();
    KaFileClose(w);
    EXPECT_EQ(wblkcnt, 0);
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[1], "KaFileBeginBlkWrite : writing block... (id OUTR)");
    EXPECT_EQ(l[3], "KaFileEndBlkWrite : ...close block (id BODY, size 32)");

    std::string out = kafile_host0::read("out.iff");
    ASSERT_EQ(out.size(), 64u);
    int32_t v[16];
    // v[i] is the word at offset 4 * i, so v[10] is the placeholder at 40 and v[11] the one at 44.
    memcpy(v, out.data(), 64);
    EXPECT_EQ(v[0], id_of("OUTR"));
    EXPECT_EQ(v[1], 64);
    EXPECT_EQ(v[2], id_of("BODY"));
    EXPECT_EQ(v[3], -32) << "the negate flag";
    EXPECT_EQ(out.substr(16, 21), "twenty-one bytes here");
    EXPECT_EQ(out.substr(37, 3), std::string(3, '\0'));
    EXPECT_EQ(v[10], 11) << "target 51 minus reference 40";
    EXPECT_EQ(v[11], 0) << "key 0 writes only the placeholder";
    EXPECT_EQ(out.substr(48, 16), "xyz" + std::string(13, '\0')) << "padded to 64";

    // Running out of fix-up records is fatal.
    int f = KaFileOpen("more.iff", KAFILE_WRITE);
    // One record allows one reference and one target, counted apart: the first call of either kind
    // fits and the second is fatal.
    KaFileInitAddress(1);
    KaFileWriteAddress(f, 1);
    KaFileSetAddress(f, 1);
    EXPECT_NE(fatal_catch::of([&] { KaFileWriteAddress(f, 2); }).find("KaFileWriteAddress:- Need to expand MAX_FILE_ADDRESS"),
              std::string::npos);
    EXPECT_NE(fatal_catch::of([&] { KaFileSetAddress(f, 2); }).find("KaFileSetAddress:- Need to expand MAX_FILE_ADDRESS"),
              std::string::npos);
    KaFileTidyAddress();
    EXPECT_EQ(MAX_FILE_ADDRESS, 0);
    KaFileClose(f);
}

} // namespace
